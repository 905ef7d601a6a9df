/*
 * Puts item stacks straight into one character's stored bag, mounts a dragon ball or spends a
 * charge there, and compares both the returned value and the bag left behind. The fixture's bag is
 * the same document the operations change, so assigning to it sets the scene and reading it shows
 * the result. Refusals are checked by comparing the bag with its state before the call.
 */
#include "server/accounts/trackers.h"

#include <gtest/gtest.h>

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

// Case "two 4s" lists slot 9 before slot 1 and expects 9, so a tie follows the order of the
// document's entries and not the slot number.
TEST_F(Trackers, TheFullestTrackerWithRoomTakesTheBall) {
  struct Case {
    const char* name;
    Json bag;
    // Empty when no tracker can take the ball; before and after are then 0 and the bag must stay
    // as it was.
    std::optional<std::int64_t> slot;
    std::int64_t before, after;
  };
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
    const Mounted got = mount_dragon_ball(*rig, id, CHAR);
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
  // The 95 other entries leave no free slot for a tracker set apart from the stack of two, so the
  // mount is refused rather than changing both trackers at once.
  fill(95, 1);
  const Json full = bag();
  EXPECT_EQ(mount_dragon_ball(*rig, id, CHAR).slot, std::nullopt);
  EXPECT_EQ(bag(), full);
}

TEST_F(Trackers, ChargesCountByTheEntrysOwnType) {
  bag() = Json{{"0", plain(WINDSEEKER, 3)}};
  Charge c = spend_charge(*rig, id, CHAR, 0);
  EXPECT_EQ(c.left, 49);
  EXPECT_FALSE(c.spent);
  EXPECT_EQ(bag()["0"]["used"], 1);
  // Brings the uses to 49 of 50. The next use is the fiftieth: it takes one item, sets the count
  // to 0, and reports 50 left, the charges of the next item in the stack.
  for (int i = 2; i < 50; ++i) spend_charge(*rig, id, CHAR, 0);
  c = spend_charge(*rig, id, CHAR, 0);
  EXPECT_EQ(c.left, 50);
  EXPECT_TRUE(c.spent);
  EXPECT_EQ(bag()["0"], (Json{{"type", WINDSEEKER}, {"qty", 2}, {"used", 0}}));

  // The larger stack elsewhere gives the item; the named entry's count starts over.
  bag() = Json{{"0", Json{{"type", CRYSTAL}, {"qty", 1}, {"used", 9}}}, {"1", plain(CRYSTAL, 4)}};
  // Nine of ten charges are used already, so this one use finishes an item.
  c = spend_charge(*rig, id, CHAR, 0);
  EXPECT_TRUE(c.spent);
  EXPECT_EQ(bag()["0"]["used"], 0);
  EXPECT_EQ(bag()["1"]["qty"], 3);

  // An item without charges, an empty slot, a missing character: nothing.
  bag() = Json{{"0", plain(RED, 3)}};
  // The count of saves shows that a refused use doesn't write the store either, which an unchanged
  // bag alone would not prove.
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
