/*
 * Rolls quest drops for a character on a map with every random draw scripted. A row fixes the
 * entry, the bag and the draws, then checks both what dropped and that each scripted draw was
 * used, so a case that should not roll is told apart from one that rolled and missed. The second
 * test does the same with the environment switch for deific fragments.
 */
#include "server/accounts/quests/drops.h"

#include <gtest/gtest.h>

#include <functional>

#include "rules/common/rng.h"
#include "tests/server/accounts/quest_fixture.h"
#include "tests/support/temp_dir.h"

namespace ks2::server::accounts {
namespace {

using namespace test_fixture;

// 300 collects three red on map 12 at the default chance; 301 any of red or blue, once,
// uncapped; 302 a Deific fragment round.
constexpr const char* DROPS = R"({"quests": [
  {"id": 300, "stages": [{"kind": "collect", "item": 20001, "count": 3, "drop": {"map": 12}}]},
  {"id": 301, "stages": [{"kind": "collect", "item": [20001, 20002], "drop": {"map": 12, "uncapped": true}}]},
  {"id": 302, "deific": {}, "stages": [{"kind": "deific"}]}
]})";

// The base SetUp writes the shared quest table, so this one must put its own afterwards and reset
// the rules again.
struct QuestDrops : QuestRig {
  void SetUp() override {
    QuestRig::SetUp();
    put("quests.json", DROPS);
    rules::quests::testing::reset();
  }
};

TEST_F(QuestDrops, TheDropsAsOneTableWithTheDrawsScripted) {
  using V = rules::rng::Scripted::Value;
  struct Case {
    const char* name;
    std::function<void(QuestDrops&)> setup;
    std::int64_t map;
    // Served in order. An empty list means the call must decide without any draw.
    std::vector<V> draws;
    // Quest, item and the number that reached the bag: a drop that goes to the owed queue is still
    // reported, with 0.
    std::vector<QuestDrop> dropped;
  };
  const Json red2 = {{"type", RED}, {"qty", 2}};
  // The default chance is one half and the comparison is strict: 0.49 drops, 0.5 does not.
  const Case cases[] = {
      {"a hit under one half", [](QuestDrops& t) { t.on(300); }, 12, {0.49}, {{300, RED, 1}}},
      {"a miss at one half", [](QuestDrops& t) { t.on(300); }, 12, {0.5}, {}},
      {"another map draws nothing", [](QuestDrops& t) { t.on(300); }, 13, {}, {}},
      {"two held and one owed: no draw",
       [red2](QuestDrops& t) {
         // Owed items count towards the wanted number: 2 in the bag plus 1 queued make the 3 of
         // quest 300, so nothing is rolled.
         t.on(300);
         t.bag()["0"] = red2;
         t.live()["owed_items"] = Json::array({Json{{"type", RED}, {"qty", 1}}});
       },
       12,
       {},
       {}},
      {"two held: the third drops",
       [red2](QuestDrops& t) {
         t.on(300);
         t.bag()["0"] = red2;
       },
       12,
       {0.1},
       {{300, RED, 1}}},
      {"uncapped with ten held",
       [](QuestDrops& t) {
         // Quest 301 is uncapped, so ten held do not stop the roll. One draw yields a single RED,
         // although the stage accepts two types.
         t.on(301);
         t.bag()["0"] = Json{{"type", RED}, {"qty", 10}};
       },
       12,
       {0.1},
       {{301, RED, 1}}},
      {"a full bag queues the drop",
       [](QuestDrops& t) {
         t.on(300);
         t.fill(96);
       },
       12,
       {0.1},
       {{300, RED, 0}}},
      {"a missing fragment on its map",
       [](QuestDrops& t) {
         // The map that matters here is the one in the entry's round; the quest table gives none
         // for 302.
         t.on(302, 0, {{"deific", {{"kind", "fragment"}, {"item", 990}, {"map", 12}}}});
       },
       12,
       {0.3},
       {{302, 990, 1}}},
      {"a fragment held: no draw",
       [](QuestDrops& t) {
         t.on(302, 0, {{"deific", {{"kind", "fragment"}, {"item", 990}, {"map", 12}}}});
         t.bag()["0"] = Json{{"type", 990}, {"qty", 1}};
       },
       12,
       {},
       {}},
      {"a pet round drops nothing",
       [](QuestDrops& t) {
         // The map matches, but a pet round has no item to drop, so no draw is spent.
         t.on(302, 0, {{"deific", {{"kind", "pet"}, {"map", 12}}}});
       },
       12,
       {},
       {}},
      {"a done quest never rolls",
       [](QuestDrops& t) {
         t.log()["300"] = {{"state", "done"}};
       },
       12,
       {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rules::rng::Scripted draws(c.draws);
    // The rig is given this row's draws before the record is cleared and set up.
    reopen_with(&draws);
    log() = Json::object();
    bag() = Json::object();
    live().erase("owed_items");
    c.setup(*this);
    EXPECT_EQ(roll_quest_drops(*rig, id, CHAR, c.map), c.dropped);
    // Catches a roll that was skipped, which the list of drops alone would not show for a miss.
    EXPECT_EQ(draws.left(), 0u);
    // The draws are local to this pass of the loop; the rig must let go of them before they are
    // destroyed.
    reopen_with(nullptr);
  }
  EXPECT_TRUE(roll_quest_drops(*rig, id, CHAR, std::nullopt).empty());
}

// KS2_DEIFIC_DROP "1" makes a missing fragment drop without a draw; any other value leaves
// the chance in force.
TEST_F(QuestDrops, TheDeificDropSwitchForcesTheFragment) {
  using V = rules::rng::Scripted::Value;
  struct Case {
    std::optional<std::string> value;
    std::vector<V> draws;
    std::vector<QuestDrop> dropped;
  };
  // 0.99 misses the normal chance, so a drop can only come from the switch. The rows "true" and
  // "2" show that just the exact text "1" turns it on.
  const Case cases[] = {
      {"1", {}, {{302, 990, 1}}},
      {std::nullopt, {0.99}, {}},
      {"true", {0.99}, {}},
      {"2", {0.99}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.value_or("(unset)"));
    // Holds for one pass of the loop, with nullopt standing for the variable being unset.
    const test::ScopedEnv env("KS2_DEIFIC_DROP", c.value);
    rules::rng::Scripted draws(c.draws);
    reopen_with(&draws);
    log() = Json::object();
    bag() = Json::object();
    on(302, 0, {{"deific", {{"kind", "fragment"}, {"item", 990}, {"map", 12}}}});
    EXPECT_EQ(roll_quest_drops(*rig, id, CHAR, 12), c.dropped);
    EXPECT_EQ(draws.left(), 0u);
    reopen_with(nullptr);
  }
}

}  // namespace
}  // namespace ks2::server::accounts
