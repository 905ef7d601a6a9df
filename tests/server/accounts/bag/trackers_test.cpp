/*
 * Exercises bag items that advance with use: trackers, whose type changes with each ball mounted,
 * and items with charges, which count their uses in a "used" field. A full tracker can then be
 * given up through grant_wish for a prize, leaving an empty tracker. When the item used is part of
 * a stack, one is set apart first, so several cases turn on whether the bag has a free slot.
 * Results are read from the live record, and refusals must leave the bag equal to what was put in.
 */
#include "server/accounts/bag/trackers.h"

#include <gtest/gtest.h>

#include "rules/common/rng.h"
#include "rules/starorbs/starorbs.h"
#include "server/accounts/bag/item_uses.h"
#include "server/accounts/prizes/pools.h"
#include "tests/server/accounts/bag_fixture.h"

namespace ks2::server::accounts {
namespace {

using namespace test_fixture;

// Trackers by the balls they carry.
constexpr std::int64_t T0 = 49025, T3 = 49053, T4 = 49054, T5 = 49055, T6 = 49056, T7 = 49057, T1 = 49051;
constexpr std::int64_t WINDSEEKER = 83017;  // 50 charges
constexpr std::int64_t CRYSTAL = 49080;     // 10 charges

Json plain(std::int64_t type, std::int64_t qty) {
  return Json{{"type", type}, {"qty", qty}};
}

struct Trackers : BagRig {};

TEST_F(Trackers, TheFullestTrackerWithRoomTakesTheBall) {
  struct Case {
    const char* name;
    Json bag;
    // The slot of the tracker that took the ball. For a stack this is where the one set apart
    // landed.
    std::optional<std::int64_t> slot;
    std::int64_t before, after;
  };
  // In the stack case slots 0 to 4 are taken, so the tracker set apart goes to 5. It turns from
  // 49025 into 49051, so the next type cannot be found by adding one.
  const std::vector<Case> cases{
      {"3, 3 and 5: the 5", Json{{"0", plain(T3, 1)}, {"1", plain(T3, 1)}, {"2", plain(T5, 1)}}, 2, T5, T6},
      {"two 4s: the first met in stored order", Json{{"9", plain(T4, 1)}, {"1", plain(T4, 1)}}, 9, T4, T5},
      {"a full tracker is passed over", Json{{"0", plain(T7, 1)}}, std::nullopt, 0, 0},
      {"a stack sets one apart",
       Json{{"0", plain(T0, 2)},
            {"1", plain(RED, 1)},
            {"2", plain(RED, 1)},
            {"3", plain(RED, 1)},
            {"4", plain(RED, 1)}},
       5, T0, T1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bag() = c.bag;
    const Mounted got = mount_star_orb(*rig, id, CHAR);
    EXPECT_EQ(got.slot, c.slot);
    EXPECT_EQ(got.before, c.before);
    EXPECT_EQ(got.after, c.after);
    if (c.slot) {
      EXPECT_EQ(bag()[std::to_string(*c.slot)]["type"], c.after);
    } else {
      EXPECT_EQ(bag(), c.bag);
    }
  }
  bag() = Json{{"0", plain(T0, 2)}};
  EXPECT_EQ(bag()["0"]["qty"], 2);
  // Swords fill slots 1 to 95 beside the stack of two in slot 0, so no tracker can be set apart
  // and the ball is not mounted.
  fill(95, 1);
  const Json full = bag();
  EXPECT_EQ(mount_star_orb(*rig, id, CHAR).slot, std::nullopt);
  EXPECT_EQ(bag(), full);
}

// The wish: the full tracker in the slot named, picks 1 and 2 only, a prize the character
// can take (an Armor of Dreams +5 any class wears; no pet lays an egg here), room for it.
TEST_F(Trackers, TheFullTrackerBuysTheWish) {
  constexpr std::int64_t DREAM = 9105;
  Json dream = ks2::test::ItemTablesTest::entry(DREAM, "Dream Mail +5");
  dream["equip"] = Json{{"slot", "armor"}, {"level", 100}};
  put_items("gear.json", Json::array({dream}));
  // Drops pools built from earlier tables, so that the wish draws from the gear table just
  // written.
  pool_cache::reset();
  fake.items[DREAM] = {"Dream Mail +5"};
  for (const std::int64_t t : rules::starorbs::TRACKERS) fake.items[t] = {"Gem Tracker"};
  struct Case {
    const char* name;
    Json bag;
    std::int64_t pick;
    std::optional<std::string_view> refusal;
    Json after;  // the bag once granted
  };
  Json crowded = Json::object();
  for (int s = 1; s < 96; ++s) crowded[std::to_string(s)] = plain(SWORD, 1);
  Json crowded_stack = crowded;
  crowded_stack["0"] = plain(T7, 2);
  // A single full tracker turns into T0 in its own slot. From a stack of two, one T7 stays in slot
  // 0, the T0 goes to slot 1 and the prize to slot 2.
  const std::vector<Case> cases{
      {"another item", Json{{"0", plain(RED, 1)}}, 1, REFUSE_NO_FULL_TRACKER, {}},
      {"a tracker with room", Json{{"0", plain(T6, 1)}}, 1, REFUSE_NO_FULL_TRACKER, {}},
      {"no such wish", Json{{"0", plain(T7, 1)}}, 3, REFUSE_NO_SUCH_WISH, {}},
      {"no egg for this character", Json{{"0", plain(T7, 1)}}, 2, REFUSE_WISH_EMPTY, {}},
      {"a stack of two with no slot to set one apart", crowded_stack, 1, REFUSE_NO_ROOM, {}},
      {"the armor", Json{{"0", plain(T7, 1)}}, 1, std::nullopt,
       Json{{"0", plain(T0, 1)}, {"1", plain(DREAM, 1)}}},
      {"one of a stack", Json{{"0", plain(T7, 2)}}, 1, std::nullopt,
       Json{{"0", plain(T7, 1)}, {"1", plain(T0, 1)}, {"2", plain(DREAM, 1)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bag() = c.bag;
    // The egg's tier draw, or the armor's choice.
    rules::rng::Scripted rng(c.pick == rules::starorbs::WISH_EGG
                                 ? std::vector<rules::rng::Scripted::Value>{0.5}
                                 : std::vector<rules::rng::Scripted::Value>{std::uint64_t{0}});
    const Wish got = grant_wish(*rig, id, CHAR, 0, c.pick, &rng);
    EXPECT_EQ(got.refusal, c.refusal ? std::optional<std::string>(*c.refusal) : std::nullopt);
    if (c.refusal) {
      EXPECT_EQ(bag(), c.bag);
      continue;
    }
    EXPECT_EQ(got.item, DREAM);
    EXPECT_EQ(got.word, "armor");
    EXPECT_EQ(bag(), c.after);
  }
  // Keeps pools built from this test's gear out of the tests that run after it.
  pool_cache::reset();
}

TEST_F(Trackers, ChargesCountByTheEntrysOwnType) {
  bag() = Json{{"0", plain(WINDSEEKER, 3)}};
  Charge c = spend_charge(*rig, id, CHAR, 0);
  EXPECT_EQ(c.left, 49);
  EXPECT_FALSE(c.spent);
  EXPECT_EQ(bag()["0"]["used"], 1);
  // These 48 uses follow the first, so "used" stands at 49 and the next call is the fiftieth.
  for (int i = 2; i < 50; ++i) spend_charge(*rig, id, CHAR, 0);
  c = spend_charge(*rig, id, CHAR, 0);
  // The fiftieth use takes one item, 3 down to 2, and `left` already tells the full 50 of the next
  // one.
  EXPECT_EQ(c.left, 50);
  EXPECT_TRUE(c.spent);
  EXPECT_EQ(bag()["0"], (Json{{"type", WINDSEEKER}, {"qty", 2}, {"used", 0}}));

  // The larger stack elsewhere gives the item; the named entry's count starts over.
  bag() = Json{{"0", Json{{"type", CRYSTAL}, {"qty", 1}, {"used", 9}}}, {"1", plain(CRYSTAL, 4)}};
  // The tenth use of ten: slot 1 drops from 4 to 3, while slot 0 keeps its single item.
  c = spend_charge(*rig, id, CHAR, 0);
  EXPECT_TRUE(c.spent);
  EXPECT_EQ(bag()["0"]["used"], 0);
  EXPECT_EQ(bag()["1"]["qty"], 3);

  // An item without charges, an empty slot, a missing character: nothing.
  bag() = Json{{"0", plain(RED, 3)}};
  const auto saves_before = saves();
  for (const auto& [who, slot] :
       std::vector<std::pair<std::int64_t, std::int64_t>>{{CHAR, 0}, {CHAR, 5}, {42, 0}}) {
    c = spend_charge(*rig, id, who, slot);
    EXPECT_EQ(c.left, 0);
    EXPECT_FALSE(c.spent);
  }
  EXPECT_EQ(bag(), (Json{{"0", plain(RED, 3)}}));
  EXPECT_EQ(saves(), saves_before);
}

}  // namespace
}  // namespace ks2::server::accounts
