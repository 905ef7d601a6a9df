/*
 * Drives the pickaxe, gem sack and crystal swing operations against a real character store and
 * checks what they leave on one character's record. Tests write bag slots straight into the live
 * JSON, call an operation, then compare both its answer and the stored record, often with the save
 * count as proof that a refusal wrote nothing. `Mining` passes explicit times to the gem run,
 * while `Swings` takes time from the rig's clock and adds a crystal file and a seeded random
 * source. The seconds per gem and the crystals are held outside the rig, so the fixtures reset
 * them around each test.
 */
#include "server/accounts/crafting/mining.h"

#include <gtest/gtest.h>

#include "rules/items/sacks.h"
#include "rules/mines/mining.h"
#include "rules/mines/sack.h"
#include "rules/mines/table.h"
#include "tests/server/accounts/bag_fixture.h"
#include "tests/support/temp_dir.h"

namespace ks2::server::accounts {
namespace {

using namespace test_fixture;
namespace items = rules::items;
using Slots = std::vector<std::int64_t>;

constexpr std::int64_t SACK = 21085;  // a Gem Sack of 60

struct Mining : BagRig {
  void SetUp() override {
    BagRig::SetUp();
    // The expected counts below rest on 60 seconds a gem (150 seconds give 2), so a value left by
    // another test would break them.
    rules::mines::reset_gem_seconds();
  }
  // The bag is keyed by the slot number as a decimal string. The reference points into the live
  // record, and asking for an absent slot inserts a null entry, so it is used for slots that are
  // being written or are known to exist.
  Json& slot(std::int64_t n) { return bag()[std::to_string(n)]; }
};

TEST_F(Mining, PickaxesInAndOut) {
  EXPECT_FALSE(holds_pickaxe(nullptr));
  EXPECT_FALSE(holds_pickaxe(&live()));
  const PickaxeGiven given = give_pickaxe(*rig, id, CHAR);
  EXPECT_EQ(given.code, "given");
  EXPECT_EQ(given.slots, Slots{0});
  const auto saved = saves();
  EXPECT_EQ(give_pickaxe(*rig, id, CHAR).code, "held");
  // An answer of "held" changes nothing, so it must not queue a save either.
  EXPECT_EQ(saves(), saved);
  // A second pickaxe is planted by hand to show that taking back clears each slot holding one, not
  // just the first found.
  slot(7) = Json{{"type", items::PICKAXE}, {"qty", 1}};
  test::LogCapture log;
  EXPECT_EQ(take_pickaxe(*rig, id, CHAR), (Slots{0, 7}));
  EXPECT_TRUE(log.contains("pickaxe: id=2 taken back from slot(s) [0, 7]"));
  EXPECT_EQ(take_pickaxe(*rig, id, CHAR), Slots{});
  fill(96);
  EXPECT_EQ(give_pickaxe(*rig, id, CHAR).code, "full");
  // Unlike a mined haul, a pickaxe that finds no room is not put in the owed queue.
  EXPECT_EQ(owed_count(&live(), items::PICKAXE), 0);
  EXPECT_EQ(give_pickaxe(*rig, id, 77).code, "full");
}

TEST_F(Mining, AHaulStacksAndQueues) {
  slot(2) = Json{{"type", RED}, {"qty", 1}};
  // Both gems join the stack already in slot 2 (1 + 2 = 3), and the slot is reported once although
  // two items landed in it.
  EXPECT_EQ(mine_haul(*rig, id, CHAR, {RED, RED}), Slots{2});
  EXPECT_EQ(slot(2)["qty"], 3);
  bag() = Json::object();
  fill(96);
  // An empty list and nullopt are different answers: here the haul is accepted but the sword goes
  // to the owed queue, so no slot changed.
  EXPECT_EQ(mine_haul(*rig, id, CHAR, {SWORD}), Slots{});
  EXPECT_EQ(owed_count(&live(), SWORD), 1);
  EXPECT_EQ(mine_haul(*rig, id, 77, {SWORD}), std::nullopt);
}

TEST_F(Mining, ARunCountsWholeGemMinutes) {
  slot(3) = Json{{"type", SACK}, {"qty", 1}, {"mined", 0}};
  EXPECT_EQ(start_gem_mining(*rig, id, CHAR, 34, 0.0), "started");
  // The refused second start must not move the beginning of the run: from 5.0 the settle at 150
  // would leave `since` at 125 instead of 120.
  EXPECT_EQ(start_gem_mining(*rig, id, CHAR, 93, 5.0), "mining");
  const auto saved = saves();
  // Half a gem's time adds nothing, and the run goes on without a save.
  EXPECT_EQ(*settle_gem_mining(*rig, id, CHAR, 30.0),
            Json::parse(R"({"added": 0, "mined": 0, "slots": [], "stopped": null})"));
  EXPECT_EQ(saves(), saved);
  EXPECT_EQ(*settle_gem_mining(*rig, id, CHAR, 150.0),
            Json::parse(R"({"added": 2, "mined": 2, "slots": [3], "stopped": null})"));
  // 150 seconds hold two whole gems, and `since` moves by 120 rather than to 150, so the 30
  // seconds left over count towards the next gem.
  EXPECT_EQ(live()["gem_mine"]["since"], 120.0);
  slot(3)["mined"] = 59;
  // 300 seconds since 120 are worth five gems, but a sack at 59 of 60 has room for one. The rest
  // is dropped and the run ends.
  EXPECT_EQ(*settle_gem_mining(*rig, id, CHAR, 420.0),
            Json::parse(R"({"added": 1, "mined": 60, "slots": [3], "stopped": "full"})"));
  EXPECT_FALSE(live().contains("gem_mine"));
  EXPECT_EQ(settle_gem_mining(*rig, id, CHAR, 500.0), std::nullopt);
  EXPECT_EQ(start_gem_mining(*rig, id, CHAR, 34, 0.0), "full");
  slot(3)["mined"] = 4;
  EXPECT_EQ(start_gem_mining(*rig, id, CHAR, 34, 0.0), "started");
  // The last argument ends the run even before a whole gem is due. The sack's slot is then listed
  // with nothing added, unlike in the plain settle at 30 seconds.
  EXPECT_EQ(*settle_gem_mining(*rig, id, CHAR, 10.0, true),
            Json::parse(R"({"added": 0, "mined": 4, "slots": [3], "stopped": "stop"})"));
}

TEST_F(Mining, AStackOfSacksSetsOneApart) {
  fill(4);
  slot(4) = Json{{"type", SACK}, {"qty", 4}};
  fill(4, 5);  // slots 5..8 taken, 9 the first free
  ASSERT_EQ(start_gem_mining(*rig, id, CHAR, 34, 0.0), "started");
  // A gem count belongs to a single sack, so one is split off the stack into the first free slot
  // before it is filled. Both the stack's slot and the new one are reported.
  EXPECT_EQ((*settle_gem_mining(*rig, id, CHAR, 60.0))["slots"], Json::parse("[4, 9]"));
  EXPECT_EQ(slot(4)["qty"], 3);
  EXPECT_EQ(slot(9)["mined"], 1);
  // The stack in slot 4 is drawn on again, ahead of the sack already begun in slot 9.
  EXPECT_EQ((*settle_gem_mining(*rig, id, CHAR, 120.0))["slots"], Json::parse("[4, 10]"));
  // Slots 0 to 10 are in use, so 85 more fill all 96. The stack, now of two, can no longer be
  // split, and the run ends.
  fill(85, 11);
  EXPECT_EQ((*settle_gem_mining(*rig, id, CHAR, 180.0))["stopped"], "no_sack");
  EXPECT_FALSE(live().contains("gem_mine"));
}

TEST_F(Mining, IdentifyingFillsTheSacksRows) {
  rules::rng::Pcg64Source rng(7);
  slot(0) = Json{{"type", SWORD}, {"qty", 1}};
  slot(1) = Json{{"type", SACK}, {"qty", 1}};
  // An item of another kind and an empty slot get the same answer; a sack with no gem counted gets
  // "none".
  EXPECT_EQ(identify_gems(*rig, id, CHAR, 0, &rng), (Identified{"not_sack", {}, 0}));
  EXPECT_EQ(identify_gems(*rig, id, CHAR, 40, &rng), (Identified{"not_sack", {}, 0}));
  EXPECT_EQ(identify_gems(*rig, id, CHAR, 1, &rng), (Identified{"none", {}, 0}));
  // 57 rows of another kind: room for 3 of 5.
  Json rows = Json::object();
  for (int s = 0; s < 57; ++s) rows[std::to_string(s)] = Json{{"type", 1}, {"qty", 1}};
  slot(1)["sack"] = rows;
  slot(1)["mined"] = 5;
  Identified got = identify_gems(*rig, id, CHAR, 1, &rng);
  EXPECT_EQ(got.code, "ok");
  EXPECT_EQ(got.placed.size(), 3u);
  EXPECT_EQ(got.left, 2);
  // Of 5 gems 3 found a row, and the other 2 stay in the count so that a later call can still
  // identify them.
  EXPECT_EQ(slot(1)["mined"], 2);
  const Json before = live();
  // With all 60 rows taken the call reports the 2 still waiting and leaves the whole record as it
  // was.
  EXPECT_EQ(identify_gems(*rig, id, CHAR, 1, &rng), (Identified{"room", {}, 2}));
  EXPECT_EQ(live(), before);
  slot(1).erase("sack");
  got = identify_gems(*rig, id, CHAR, 1, &rng);
  EXPECT_EQ(got.left, 0);
  // A count that reaches zero is removed, not stored as 0.
  EXPECT_FALSE(slot(1).contains("mined"));
  // A count past the sack's capacity rolls no more than the sack holds.
  slot(1).erase("sack");
  // One roll for each counted gem would practically never end at 2 to the 40th, so the capacity
  // has to bound the work.
  slot(1)["mined"] = std::int64_t{1} << 40;
  test::LogCapture log;
  got = identify_gems(*rig, id, CHAR, 1, &rng);
  EXPECT_EQ(got.placed.size(), 60u);
  EXPECT_TRUE(log.contains("more than its 60 -- rolling 60"));
  EXPECT_EQ(identify_gems(*rig, id, 77, 1, &rng), (Identified{"not_sack", {}, 0}));
}

// A row stored without its count holds one gem: with a gem of its type identified, the sack
// holds two.
TEST_F(Mining, AGemIdentifiedOntoARowWithoutACountMakesTwo) {
  slot(1) = Json{{"type", SACK}, {"qty", 1}, {"mined", 1}};
  // Equal seeds draw the same gem. The first call finds out which type seed 7 gives, and the
  // second repeats that draw onto a row prepared with that type.
  rules::rng::Pcg64Source first(7);
  ASSERT_EQ(identify_gems(*rig, id, CHAR, 1, &first).code, "ok");
  const Json gem = slot(1)["sack"]["0"]["type"];
  slot(1) = Json{{"type", SACK}, {"qty", 1}, {"mined", 1}, {"sack", {{"0", {{"type", gem}}}}}};
  rules::rng::Pcg64Source again(7);
  ASSERT_EQ(identify_gems(*rig, id, CHAR, 1, &again).code, "ok");
  std::int64_t gems = 0;
  // Summing over all rows of the type gives 2 whether the new gem joined the old row or took one
  // of its own.
  for (const auto& [key, row] : slot(1)["sack"].items()) gems += row["type"] == gem ? stack_qty(row) : 0;
  EXPECT_EQ(gems, 2);
}

// The crystals of two mines beside the rig: Copperhill (a sack mine, map 34) and Ironvale
// (map 35), one crystal each at (1000, 1000).
struct Swings : Mining {
  // The crystals are reset after the file is written, so that swings work from it, and again in
  // TearDown so that these positions do not reach other tests.
  void SetUp() override {
    Mining::SetUp();
    put_json("mines.json", Json::parse(R"({"nodes": {"34": [{"x": 1000, "y": 1000}],
                                                     "35": [{"x": 1000, "y": 1000}]}})"));
    rules::mines::reset_nodes();
  }
  void TearDown() override {
    rules::mines::reset_nodes();
    Mining::TearDown();
  }
  MineAnswer swing(std::int64_t map, double x, double y) {
    return swing_pickaxe(*rig, id, CHAR, map, x, y, &dice);
  }
  // A fixed seed makes the draws repeatable, and each test gets a fresh source because the fixture
  // is built anew.
  rules::rng::Pcg64Source dice{3};
};

TEST_F(Swings, OnlyASwingBesideACrystalYields) {
  struct Case {
    const char* name;
    std::int64_t map;
    double x, y;
    std::string notice;
  };
  // The second case stands one unit beyond the reach, while the swing after the loop stands
  // exactly at it, so the limit itself still counts as near. In the third, a swing away from the
  // crystals of a sack mine turns to the gem run, which needs a sack.
  const Case cases[] = {
      {"off the mines", 1, 1000, 1000, std::string(rules::mines::NOT_HERE)},
      {"a mine away from its crystal", 35, 1000, 1000 + rules::mines::REACH + 1,
       std::string(rules::mines::NO_CRYSTAL)},
      {"a sack mine away from its crystal, no sack", 34, 5000, 5000, std::string(rules::mines::SACK_NONE)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Json before = live();
    EXPECT_EQ(swing(c.map, c.x, c.y), (MineAnswer{{c.notice}, false}));
    EXPECT_EQ(live(), before);
  }
  // At the edge of its reach the crystal yields: the bag (or the owed queue) changes.
  const Json before = live();
  EXPECT_TRUE(swing(35, 1000, 1000 + rules::mines::REACH).bag_changed);
  EXPECT_NE(live(), before);
}

TEST_F(Swings, OneSwingEachWaitAndThreeACrystalTillItsRefill) {
  EXPECT_TRUE(swing(35, 1000, 1000).bag_changed);
  // Within the wait nothing is drawn and nothing lands, the crystal's count untouched.
  const Json before = live();
  rig.advance(rules::mines::SWING_SECONDS - 0.5);
  EXPECT_EQ(swing(35, 1000, 1000), (MineAnswer{{std::string(rules::mines::WAIT)}, false}));
  EXPECT_EQ(live(), before);
  // Starts at 1 because the swing above has already used the crystal once.
  for (int k = 1; k < rules::mines::NODE_USES; ++k) {
    rig.advance(rules::mines::SWING_SECONDS);
    EXPECT_TRUE(swing(35, 1000, 1000).bag_changed) << k;
  }
  // The wait has to be over first, or the answer would be WAIT instead of SPENT.
  rig.advance(rules::mines::SWING_SECONDS);
  EXPECT_EQ(swing(35, 1000, 1000), (MineAnswer{{std::string(rules::mines::SPENT)}, false}));
  // Another mine's crystal is its own; the spent one grows back at its mine's next mark.
  rig.advance(rules::mines::SWING_SECONDS);
  EXPECT_TRUE(swing(34, 1000, 1000).bag_changed);
  // The refill mark is on the same clock as `now`, so the difference is the time left, and one
  // more second lands past the mark.
  rig.advance(rules::mines::next_refill(rig->now(), "regular") - rig->now() + 1);
  const MineAnswer regrown = swing(35, 1000, 1000);
  EXPECT_TRUE(regrown.bag_changed);
  // An assertion that stops the test, since `front` on an empty vector is undefined.
  ASSERT_FALSE(regrown.notices.empty());
  EXPECT_EQ(regrown.notices.front(), rules::mines::REFILLED_HERE) << "the swing tells the crystal grew back";
}

TEST_F(Swings, AwayFromTheCrystalsASackMineStartsAndStopsTheRun) {
  slot(3) = Json{{"type", SACK}, {"qty", 1}};
  EXPECT_EQ(swing(34, 5000, 5000), (MineAnswer{{std::string(rules::mines::SACK_START)}, false}));
  EXPECT_EQ(live()["gem_mine"]["map"], 34);
  // Two gems' time and a second to spare, so that the count is 2 and not on the edge of it.
  rig.advance(rules::mines::gem_seconds() * 2 + 1);
  // What the run counted in is kept on the chat as well.
  const std::string stop = "You stop mining. Your Gem Sack holds 2 unidentified gems";
  // The second swing settles the run before ending it, so the bag counts as changed because the
  // sack's gem count rose.
  EXPECT_EQ(swing(34, 5000, 5000), (MineAnswer{{stop}, true, {stop}}));
  EXPECT_FALSE(live().contains("gem_mine"));
  EXPECT_EQ(swing_pickaxe(*rig, id, 77, 34, 1000, 1000), MineAnswer{});
}

TEST_F(Swings, ThePickaxeFollowsTheMap) {
  slot(3) = Json{{"type", SACK}, {"qty", 1}};
  // Started on the store's own clock, since `sync_pickaxe` is given no time.
  ASSERT_EQ(start_gem_mining(*rig, id, CHAR, 34, rig->now()), "started");
  const auto given = MineAnswer{{std::string(rules::mines::GIVEN)}, true};
  EXPECT_EQ(sync_pickaxe(*rig, id, CHAR, 34), given);
  EXPECT_TRUE(holds_pickaxe(&live()));
  // The same map again changes and tells nothing.
  const auto saved = saves();
  EXPECT_EQ(sync_pickaxe(*rig, id, CHAR, 34), MineAnswer{});
  EXPECT_EQ(saves(), saved);
  // Another mine keeps it, and the run begun on the first stops.
  EXPECT_EQ(sync_pickaxe(*rig, id, CHAR, 35).notices,
            (std::vector<std::string>{std::string(rules::mines::SACK_LEFT)}));
  EXPECT_FALSE(live().contains("gem_mine"));
  EXPECT_TRUE(holds_pickaxe(&live()));
  // Off the mines it is taken back.
  EXPECT_EQ(sync_pickaxe(*rig, id, CHAR, 1), (MineAnswer{{}, true}));
  EXPECT_FALSE(holds_pickaxe(&live()));
  // A full bag on a mine map is told once.
  fill(96);
  EXPECT_EQ(sync_pickaxe(*rig, id, CHAR, 37), (MineAnswer{{std::string(rules::mines::FULL)}, false}));
  EXPECT_EQ(sync_pickaxe(*rig, id, CHAR, 37), MineAnswer{});
  EXPECT_EQ(sync_pickaxe(*rig, id, 77, 34), MineAnswer{});
}

}  // namespace
}  // namespace ks2::server::accounts
