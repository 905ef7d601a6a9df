/*
 * Checks how step_back answers for a character who lacks a quest item, against quest and NPC
 * tables built for each case. The fixture writes quest 50 and its givers, at() makes the
 * character's entry and holding() counts the wanted items carried. The result pairs an optional
 * stage with a flag: {1, false} when the road at stage 1 opens, {1, true} when it is shut,
 * {nullopt, true} when no road is left, and the default when nothing has to change. The last tests
 * ask the same quest table which items are still needed.
 */
#include "rules/quests/stepback.h"

#include <gtest/gtest.h>

#include <set>

#include "rules/quests/definitions.h"
#include "rules/quests/fetch.h"
#include "tests/support/item_tables.h"

namespace ks2::rules::quests {
namespace {

using core::Json;

constexpr std::int64_t X = 79;  // quest items by themselves
constexpr std::int64_t Y = 93;
constexpr std::int64_t LOCKED = 5000;  // an item no one holds: a rule asking for it never opens

// An NPC whose entry rule `rule` hands `item` out while quest 50 stands at `stage`; the
// rules before it always open first (they ask for nothing).
Json giver(std::int64_t id, std::int64_t stage, std::int64_t item, bool opens, int rule = 0) {
  Json start = Json::array();
  // The first rule that opens wins, so with rule = 1 the unconditional "hello" at index 0 hides
  // the giving rule at index 1 even when its own conditions hold.
  for (int i = 0; i < rule; ++i) start.push_back(Json{{"node", "hello"}});
  Json road{{"if_quest", {{"50", "active:" + std::to_string(stage)}}}, {"node", "give"}};
  if (!opens) road["if_item"] = LOCKED;
  start.push_back(road);
  return Json{{"id", id},
              {"dialogue", {{"start", start}, {"nodes", {{"give", {{"give_item", {{"type", item}}}}}}}}}};
}

class QuestStepBack : public test::ItemTablesTest {
 protected:
  void SetUp() override {
    test::ItemTablesTest::SetUp();
    testing::reset();
    npcgate::testing::reset();
  }
  void TearDown() override {
    // Reverse order of SetUp: both modules are reset before the base undoes its own set-up.
    testing::reset();
    npcgate::testing::reset();
    test::ItemTablesTest::TearDown();
  }
  void quests(const Json& defs) { put_json("quests.json", Json{{"quests", defs}}); }
  void npcs(const Json& list) { put_json("npcs.json", Json{{"npcs", list}}); }
  // Quest 50: talk stages, then a collect stage for each wanted item.
  void quest(const std::vector<std::int64_t>& wanted, int talks = 3, Json extra = Json::object()) {
    Json stages = Json::array();
    // Stages count from 0, so the first collect stage has the number `talks`: with the default 3,
    // stages 0 to 2 are talk and stage 3 collects wanted[0].
    for (int i = 0; i < talks; ++i) stages.push_back(Json{{"kind", "talk"}});
    for (std::int64_t item : wanted) stages.push_back(Json{{"kind", "collect"}, {"item", item}});
    Json def{{"id", 50}, {"name", "The Lost Ring"}, {"stages", stages}};
    for (const auto& [k, v] : extra.items()) def[k] = v;
    quests(Json::array({def}));
  }
  static Json at(std::int64_t stage, std::string state = "active") {
    return Json{{"quests", {{"50", {{"state", state}, {"stage", stage}}}}}};
  }
  static npcgate::Held holding(std::set<std::int64_t> items) {
    // Captures the set by value, so the function outlives the argument. It counts matching types,
    // not pieces held.
    return [items](const std::vector<std::int64_t>& types) {
      std::int64_t n = 0;
      for (std::int64_t t : types) n += items.count(t);
      return n;
    };
  }
};

TEST_F(QuestStepBack, OneItemAndItsRoads) {
  quest({X});  // stage 3 collects X
  struct Case {
    const char* what;
    Json npcs;
    std::int64_t stage;
    std::set<std::int64_t> held;
    StepBack want;
  };
  // Stage 3 cases look back from where X is collected: with roads at 1 and 2 the nearest is 2. At
  // stage 1, a road at that stage needs no step if it opens and leaves nothing if it is shut, but
  // a road at 2, still to come, settles the case even though it is shut now.
  const Case cases[] = {
      {"held", Json::array({giver(1, 1, X, true)}), 3, {X}, {}},
      {"the road at 1 opens", Json::array({giver(1, 1, X, true)}), 3, {}, {1, false}},
      {"another rule opens first", Json::array({giver(1, 1, X, true, 1)}), 3, {}, {1, true}},
      {"the road at 1 stays shut", Json::array({giver(1, 1, X, false)}), 3, {}, {1, true}},
      {"the nearest road below",
       Json::array({giver(1, 1, X, true), giver(2, 2, X, true)}),
       3,
       {},
       {2, false}},
      {"at the road's own stage", Json::array({giver(1, 1, X, true)}), 1, {}, {}},
      {"at the road's stage, shut", Json::array({giver(1, 1, X, false)}), 1, {}, {std::nullopt, true}},
      {"a road ahead", Json::array({giver(1, 1, X, false), giver(2, 2, X, false)}), 1, {}, {}},
      {"no road at all", Json::array(), 3, {}, {std::nullopt, true}},
  };
  for (const Case& c : cases) {
    npcs(c.npcs);
    EXPECT_EQ(step_back(at(c.stage), 50, holding(c.held)), c.want) << c.what;
  }
  npcs(Json::array({giver(1, 1, X, true)}));
  EXPECT_EQ(step_back_stage(at(3), 50, holding({})), 1);
  EXPECT_EQ(step_back(at(3, "done"), 50, holding({})), StepBack{});
  EXPECT_EQ(step_back(Json::object(), 50, holding({})), StepBack{});
  EXPECT_EQ(step_back(at(3), 51, holding({})), StepBack{}) << "no such quest";
}

TEST_F(QuestStepBack, TheStagesOwnDrop) {
  Json def{
      {"id", 50},
      {"stages", Json::parse(R"([{"kind": "talk"}, {"kind": "collect", "item": 79, "drop": {"map": 3}}])")}};
  quests(Json::array({def}));
  npcs(Json::array());
  EXPECT_EQ(step_back(at(1), 50, holding({})), StepBack{}) << "the drop hands it out again";
  // The drop makes stage 1 a source of X with no NPC involved, so the stage is listed while the
  // roads stay empty.
  const StageRoads roads = road_stages(50, def, X);
  EXPECT_EQ(roads.stages, (std::set<std::int64_t>{1}));
  EXPECT_TRUE(roads.roads.empty());
  EXPECT_TRUE(road_stages(50, def, Y).stages.empty());
  // A job's item is not the stage's own: the drop counts only for the stage's item.
  Json job = def;
  job["fetch"] = Json::parse(R"({"jobs": [{"item": 93, "map": 4}]})");
  EXPECT_TRUE(road_stages(50, job, Y).stages.empty());
}

// The gate reads the other quests' conditions from the character's own table.
TEST_F(QuestStepBack, OtherQuestsFromTheCharacter) {
  quest({X});
  Json npc = giver(1, 1, X, true);
  // The rule now asks for two quests: 50 at stage 1, the stage being tried as a place to return
  // to, and 51 at stage 4, taken as it stands in the character's table.
  npc["dialogue"]["start"][0]["if_quest"]["51"] = "active:4";
  npcs(Json::array({npc}));
  Json ch = at(3);
  EXPECT_EQ(step_back(ch, 50, holding({})), (StepBack{1, true})) << "quest 51 not taken";
  ch["quests"]["51"] = Json{{"state", "active"}, {"stage", 4}};
  EXPECT_EQ(step_back(ch, 50, holding({})), (StepBack{1, false}));
  ch["quests"]["51"]["stage"] = nullptr;
  EXPECT_EQ(step_back(ch, 50, holding({})), (StepBack{1, true})) << "a missing stage reads as 0";
}

TEST_F(QuestStepBack, ItemsComingCountForLaterChecks) {
  quest({X, Y}, 3);  // stage 3 collects X, stage 4 collects Y; the entry stands at 2
  // X's only road is at the present stage and shut, which alone would give {nullopt, true}. Going
  // back to 1 for Y puts that road ahead again, so the answer is {1, false}.
  npcs(Json::array({giver(1, 2, X, false), giver(2, 1, Y, true)}));
  EXPECT_EQ(step_back(at(2), 50, holding({})), (StepBack{1, false}));
}

TEST_F(QuestStepBack, ErrandsAndTreasureNeverStepBack) {
  // This giver yields {1, false} for a plain quest, so the default result below comes from the
  // added block alone.
  npcs(Json::array({giver(1, 1, X, true)}));
  for (const char* block : {R"({"errand": {"npcs": [1]}})", R"({"treasure": {"item": 108}})"}) {
    quest({X}, 3, Json::parse(block));
    EXPECT_EQ(step_back(at(3), 50, holding({})), StepBack{}) << block;
  }
}

TEST_F(QuestStepBack, NeededBy) {
  quests(Json::parse(R"([{"id": 50, "stages": [{"kind": "collect", "item": 79}, {"kind": "talk"},
                                                {"kind": "collect", "item": 93}]},
                         {"id": 51, "stages": [{"kind": "equip", "item": 93}]}])"));
  // 51 has no stage, which reads as 0, its equip stage. 50 stands at 1, past the collect of 79 but
  // before that of 93. 52 has no definition and 9 is done, so neither counts. 51 is written before
  // 50, and the result keeps that order instead of sorting.
  const Json ch = Json::parse(R"({"quests": {"51": {"state": "active"}, "50": {"state": "active", "stage": 1},
                                             "52": {"state": "active"}, "9": {"state": "done"}}})");
  EXPECT_EQ(needed_by(ch, 93), (std::vector<std::int64_t>{51, 50})) << "in the table's order";
  EXPECT_TRUE(needed_by(ch, 79).empty()) << "an earlier stage's item is used up";
  EXPECT_TRUE(needed_by(Json::object(), 79).empty());
}

TEST_F(QuestStepBack, DisposalRefusals) {
  quests(Json::parse(R"([{"id": 60, "name": "Ring Errand", "errand": {"parcels": [501, "502"]}},
                         {"id": 61, "name": "Old Map", "treasure": {"item": 700}},
                         {"id": 62, "name": "Tools"}])"));
  // An item is needed if the entry lends it or lists it as a parcel, or if the definition names it
  // as parcel or treasure. Both 62 and 60 lend 900; 62 is first in the table, so the line names
  // Tools. The text "note" is passed over, and 65, with no definition, is called "a quest".
  const Json ch = Json::parse(R"({"quests": {
      "62": {"state": "active", "lend": 900, "parcels": ["note", 503]},
      "60": {"state": "active", "lend": 900},
      "61": {"state": "active"},
      "63": {"state": "active", "lend": 23001},
      "64": {"state": "done", "lend": 901},
      "65": {"state": "active", "parcels": [504]}}})");
  struct Case {
    std::int64_t item;
    std::optional<std::string> want;
  };
  // 23001 is lent by quest 63, yet its fixed line wins over the quest's. 901 is lent only by a
  // finished quest, so nothing holds it back.
  const Case cases[] = {
      {23001, "The Soulstones cannot be thrown away."},
      {975, "The Pickaxe stays with you in the mines."},
      {900, "You still need this for Tools."},
      {503, "You still need this for Tools."},
      {502, "You still need this for Ring Errand."},
      {700, "You still need this for Old Map."},
      {504, "You still need this for a quest."},
      {901, std::nullopt},
      {42, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(dispose_refusal(ch, c.item), c.want) << c.item;
}

}  // namespace
}  // namespace ks2::rules::quests
