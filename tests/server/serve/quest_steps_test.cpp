// What moves a quest besides its NPC's dialogue, through the router on a real character
// store: a position tick within reach of a treasure quest's spot digs it up (the chart taken
// back, the quest paid, kept over a reopening) while a tick out of reach, on another map, on
// another stage or of a party follower digs nothing; a stage's own rewards paid once a run;
// an errand's delivery paid at each of its advances; and the quest table sending back a
// quest whose needed item left the bag.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "proto/messages.h"
#include "rules/encounters/tables.h"
#include "rules/quests/definitions.h"
#include "rules/quests/kinds.h"
#include "rules/quests/wire.h"
#include "rules/treasure.h"
#include "server/serve/handlers/families.h"
#include "server/world/fights.h"
#include "tests/server/serve/serve_fixture.h"
#include "tests/support/skills_catalog.h"
#include "tests/support/temp_dir.h"

namespace ks2::server::serve {
namespace {

using namespace test_fixture;
using accounts::test_fixture::CHAR;
using core::Json;
namespace qw = rules::quests;
namespace ns = proto;

constexpr std::int64_t CHART = 888, LETTER = 777;
constexpr std::int64_t GIVER = 601;  // NPC 604 hands the letter back while the ring quest stands at stage 1
constexpr std::int64_t DIG = 420, STAGED = 430, ERRAND = 440, RING = 450, TOGETHER = 460;
const Json SPOT{{"map", 1}, {"col", 100}, {"row", 150}};

core::Bytes tick_body(std::int64_t x, std::int64_t y) {
  return core::ByteWriter()
      .u32(static_cast<std::uint32_t>(CHAR))
      .u32(static_cast<std::uint32_t>(CHAR))
      .u16(static_cast<std::uint16_t>(x))
      .u16(static_cast<std::uint16_t>(y))
      .u32(0)
      .take();
}

struct QuestSteps : ServeRig {
  Router router;
  ks2::test::ScopedEnv free_moves{"KS2_MOVES", "free"};

  void SetUp() override {
    ServeRig::SetUp();
    put("npcs.json", R"({"npcs": [
      {"id": 601, "map": "Map001", "x": 1650, "y": 1250, "dialogue": {"start": [{"node": "a"}], "nodes": {
        "a": {"choices": [{"advance_quest": 430}, {"advance_quest": 440}, {"advance_quest": 460}]}}}},
      {"id": 604, "dialogue": {"start": [{"if_quest": {"450": "active:1"}, "node": "give"}],
        "nodes": {"give": {"give_item": {"type": 777}}}}}]})");
    rules::npcgate::testing::reset();
    put("quests.json", R"({"quests": [
      {"id": 420, "name": "Dig", "category": "side", "treasure": {"item": 888, "radius": 1},
       "stages": [{"kind": "treasure"}], "rewards": {"gold": 70}},
      {"id": 430, "name": "Staged", "category": "side",
       "stages": [{"rewards": {"gold": 15}}, {}, {}], "rewards": {"gold": 100}},
      {"id": 440, "name": "Errand", "category": "side", "errand": {"delivery": [{"rewards": {"gold": 9}}]},
       "stages": [{}, {}], "rewards": {"gold": 1}},
      {"id": 450, "name": "Ring", "category": "side", "stages": [{"kind": "talk"}, {"kind": "talk"},
       {"kind": "talk"}, {"kind": "collect", "item": 777}]},
      {"id": 460, "name": "Together", "category": "side", "party_win": true, "stages": [{}, {}],
       "rewards": {"gold": 50}, "member_rewards": {"gold": 20}}]})");
    qw::testing::reset();
    rules::treasure::testing::reset();
    router.add(quest_rows());
    router.add(movement_rows());
    live()["quests"] = Json::object();
    live()["gold"] = 0;
    enter({1, 1500, 1200});
  }
  void TearDown() override {
    qw::testing::reset();
    rules::treasure::testing::reset();
    ServeRig::TearDown();
  }
  void enter(const world::Spot& at, std::optional<std::int64_t> party = std::nullopt) {
    players.leave(CHAR);
    players.enter({.character = CHAR, .account = 1, .name = "Ab", .spot = at, .party = party});
  }
  Json& log() { return live()["quests"]; }
  std::vector<Answer> tick(std::int64_t x, std::int64_t y) {
    return ask(router, ns::OP_WORLD, ns::SUB_POSITION_TICK, tick_body(x, y));
  }
  std::vector<Answer> advance(std::int64_t quest) {
    session.talk = GIVER;
    return ask(router, qw::OP_QUEST, qw::SUB_QUEST_ACTION,
               core::ByteWriter().u32(static_cast<std::uint32_t>(quest)).u32(qw::ACTION_ADVANCE).take());
  }
  static std::vector<std::uint32_t> gold_receipts(const std::vector<Answer>& out) {
    std::vector<std::uint32_t> gold;
    for (const Answer& a : out)
      if (a.sub == qw::SUB_QUEST_REWARD) gold.push_back(qw::parse_reward(a.body)->gold);
    return gold;
  }
  // The treasure quest on its dig stage, the chart it lent in the bag.
  void digging() {
    log()[std::to_string(DIG)] = Json{{"state", "active"}, {"stage", 0}, {"treasure", SPOT}};
    bag()["0"] = Json{{"type", CHART}, {"qty", 1}};
  }
};

TEST_F(QuestSteps, ATickWithinReachOfTheSpotDigsItUpAndThePayIsKept) {
  const auto [cx, cy] = rules::treasure::spot_pixels(SPOT);  // (1608, 1204) in 16 by 8 cells
  struct Case {
    const char* what;
    world::Spot from;
    std::int64_t x, y;
    std::optional<std::int64_t> party;
    const char* stage_kind;
    bool dug;
  };
  const Case cases[] = {
      {"two cells off, beyond the radius", {1, 1500, 1200}, cx + 32, cy, std::nullopt, "treasure", false},
      {"on the spot's cell, on another map", {2, 1500, 1200}, cx, cy, std::nullopt, "treasure", false},
      {"a follower in a party", {1, 1500, 1200}, cx, cy, 77, "treasure", false},
      {"a stage the dig does not leave", {1, 1500, 1200}, cx, cy, std::nullopt, "talk", false},
      {"one cell off, within the radius", {1, 1500, 1200}, cx + 16, cy - 8, std::nullopt, "treasure", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put("quests.json", std::string(R"({"quests": [{"id": 420, "name": "Dig", "category": "side",
        "treasure": {"item": 888, "radius": 1}, "stages": [{"kind": ")") +
                           c.stage_kind + R"("}], "rewards": {"gold": 70}}]})");
    qw::testing::reset();
    digging();
    live()["gold"] = 0;
    enter(c.from, c.party);
    const std::vector<Answer> out = tick(c.x, c.y);
    EXPECT_EQ(gold_receipts(out), c.dug ? std::vector<std::uint32_t>{70} : std::vector<std::uint32_t>{});
    EXPECT_EQ(log()["420"]["state"], c.dug ? "done" : "active");
    EXPECT_EQ(live()["gold"], c.dug ? 70 : 0);
  }
  // The chart went back with the dig; the store keeps the quest done and paid.
  reopen(&random);
  EXPECT_EQ(log()["420"]["state"], "done");
  EXPECT_EQ(live()["gold"], 70);
  EXPECT_FALSE(bag().contains("0"));
  // Walking on over the spot digs nothing more.
  EXPECT_TRUE(gold_receipts(tick(cx, cy)).empty());
}

// A block whose fight always starts: the dig opens that fight, the quest stays on its stage
// until the fight is won, and the win pays the quest into the store.
struct QuestDigFight : QuestSteps {
  ks2::test::SkillCatalog skills;
};

TEST_F(QuestDigFight, ADigThatMeetsItsFightPaysOnTheWin) {
  constexpr std::int64_t DUMMY = 1, GUARD_FIGHT = 9100;
  skills.write(Json::array());
  // A guard that falls to one blow.
  put_json("monsters.json", Json::parse(R"({"monsters": [{"id": 1, "name": "Dummy", "file": 101, "level": 1,
      "hp": 1, "atk": 1, "spd": 1, "exp": 10, "def": 0}]})"));
  put_json("encounters.json",
           Json{{"fights", Json::array({Json{{"id", GUARD_FIGHT}, {"monsters", Json::array({DUMMY})}}})}});
  rules::encounters::testing::reset();
  put("quests.json", R"({"quests": [{"id": 420, "name": "Dig", "category": "side",
      "treasure": {"item": 888, "fight": {"1": 9100}, "fight_chance": 1.0},
      "stages": [{"kind": "treasure"}], "rewards": {"gold": 70}}]})");
  qw::testing::reset();
  world::Fights fights(*rig.store, random, players);
  ctx->fights = &fights;
  digging();
  const auto [cx, cy] = rules::treasure::spot_pixels(SPOT);
  const std::vector<Answer> out = tick(cx, cy);
  ASSERT_TRUE(find(out, ns::OP_ACTION, ns::SUB_FIGHT_START));
  ASSERT_TRUE(session.fight);
  EXPECT_EQ(log()["420"]["state"], "active");
  EXPECT_TRUE(gold_receipts(out).empty());
  // Fought out away: the dummy falls and the win pays the quest.
  players.take(CHAR);
  fights.drop(CHAR);
  rig.advance(5.0);
  fights.tick(world::FightClock::now());
  rig.advance(5.0);
  EXPECT_FALSE(fights.running(*session.fight));
  EXPECT_EQ(log()["420"]["state"], "done");
  EXPECT_EQ(live()["gold"], 70);
  EXPECT_EQ(gold_receipts(players.take(CHAR)), std::vector<std::uint32_t>{70});
  ctx->fights = nullptr;
  rules::encounters::testing::reset();
}

TEST_F(QuestSteps, AStagesOwnRewardsPayOnceARunAndAnErrandPaysEachDelivery) {
  log()[std::to_string(STAGED)] = Json{{"state", "active"}, {"stage", 0}};
  EXPECT_EQ(gold_receipts(advance(STAGED)), std::vector<std::uint32_t>{15});
  EXPECT_EQ(live()["gold"], 15);
  // Sent back to the first stage and walked again: the stage has paid this run.
  log()["430"]["stage"] = 0;
  EXPECT_TRUE(gold_receipts(advance(STAGED)).empty());
  EXPECT_EQ(live()["gold"], 15);
  reopen(&random);
  EXPECT_EQ(log()["430"]["paid"], Json::array({0}));
  EXPECT_EQ(live()["gold"], 15);

  log()[std::to_string(ERRAND)] = Json{{"state", "active"}, {"stage", 0}};
  EXPECT_EQ(gold_receipts(advance(ERRAND)), std::vector<std::uint32_t>{9});
  // The last delivery pays beside the completion.
  EXPECT_EQ(gold_receipts(advance(ERRAND)), (std::vector<std::uint32_t>{1, 9}));
  EXPECT_EQ(log()["440"]["state"], "done");
  reopen(&random);
  EXPECT_EQ(live()["gold"], 15 + 9 + 1 + 9);
}

// A quest the party finishes together: the character's completion carries the other member
// in play past the last stage, accepting it first, and pays it the member's rewards; a
// member standing in a fight of its own is not carried.
TEST_F(QuestSteps, APartyWinCarriesTheOtherMemberAndPaysItsMembersRewards) {
  enter({1, 1500, 1200}, CHAR);
  struct Case {
    const char* name;
    char identity;
    bool fights;
  };
  std::int64_t paid = 0;
  for (const Case& c : {Case{"Bo", 'b', false}, Case{"Cy", 'c', true}}) {
    SCOPED_TRACE(c.name);
    const std::string mate_id = accounts::test_fixture::identity(c.identity);
    const std::int64_t mate =
        accounts::create_character(*rig.store, mate_id, c.name, 0, 0).at("id").get<std::int64_t>();
    players.enter({.character = mate, .account = 2, .name = c.name, .spot = {1, 1510, 1200}, .party = CHAR});
    if (c.fights) players.set_fight(mate, 7);
    log()[std::to_string(TOGETHER)] = Json{{"state", "active"}, {"stage", 1}};
    EXPECT_EQ(gold_receipts(advance(TOGETHER)), std::vector<std::uint32_t>{50});
    paid += 50;
    EXPECT_EQ(gold_receipts(players.take(mate)),
              c.fights ? std::vector<std::uint32_t>{} : std::vector<std::uint32_t>{20});
    players.leave(mate);
    reopen(&random);
    const Json mine = *rig.store->record(mate_id, mate);
    EXPECT_EQ(mine["quests"].contains("460"), !c.fights);
    if (!c.fights) {
      EXPECT_EQ(mine["quests"]["460"]["state"], "done");
    }
    EXPECT_EQ(mine.value("gold", std::int64_t{0}), c.fights ? 0 : 20);
    EXPECT_EQ(live()["gold"], paid);
  }
}

TEST_F(QuestSteps, TheTableSendsBackAQuestWhoseNeededItemLeftTheBag) {
  log()[std::to_string(RING)] = Json{{"state", "active"}, {"stage", 3}};
  bag()["4"] = Json{{"type", LETTER}, {"qty", 1}};
  const auto stage_told = [&] {
    const std::vector<Answer> out = ask(router, qw::OP_QUEST, qw::SUB_QUEST_REQUEST, {});
    return qw::parse_snapshot(out.at(0).body).at(static_cast<std::uint32_t>(RING)).stage;
  };
  EXPECT_EQ(stage_told(), 3u);
  bag().erase("4");  // taken another way than a disposal
  EXPECT_EQ(stage_told(), 1u);
  reopen(&random);
  EXPECT_EQ(log()["450"]["stage"], 1);
}

}  // namespace
}  // namespace ks2::server::serve
