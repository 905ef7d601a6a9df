// The bank ladder over made-up layouts: every rung, the rejected guesses, the per-sheet
// tables in and out of range, and the selection rules it is made of.
#include "client/world/battle/sprite_bank.h"

#include <gtest/gtest.h>

#include "client/world/battle/sheets.h"

namespace ks2::client::world::battle {
namespace {

// n groups of `count` frames each, laid end to end; `odd` groups get count + 1 frames.
std::vector<Bank> layout(int n, int count = 4, std::set<int> odd = {}) {
  std::vector<Bank> out;
  int start = 0;
  for (int g = 0; g < n; ++g) {
    const int c = odd.contains(g) ? count + 1 : count;
    out.push_back({start, c});
    start += c;
  }
  return out;
}

TEST(SpriteBank, SelectionRules) {
  const std::vector<Bank> groups = layout(4);
  EXPECT_EQ(holding_group(groups, 0), 0);
  EXPECT_EQ(holding_group(groups, 5), 1);
  EXPECT_EQ(holding_group(groups, 99), 3);  // inside the last group too
  EXPECT_EQ(holding_group({}, 0), std::nullopt);
  EXPECT_EQ(sized(groups, -1, 4), std::nullopt);
  EXPECT_EQ(sized(groups, 4, 4), std::nullopt);
  EXPECT_EQ(sized(groups, 2, 5), std::nullopt);
  EXPECT_EQ(sized(groups, 2, 4), (Bank{8, 4}));
  EXPECT_EQ(window_offsets({7, 8, 10, 9}), (SlotOrder{0, 1, 3, 2}));
  EXPECT_EQ(window_offsets({7, 7, 8, 9}), std::nullopt);   // two facings on one group
  EXPECT_EQ(window_offsets({7, 8, 9, 11}), std::nullopt);  // a facing away from the run
  std::vector<double> odd{3, 1, 2};
  std::vector<double> even{4, 1, 3, 2};
  EXPECT_DOUBLE_EQ(median_of_middle(odd), 2.0);
  EXPECT_DOUBLE_EQ(median_of_middle(even), 2.5);
}

struct Rung {
  const char* what;
  std::int64_t file;
  int groups;
  std::map<int, int> mc;  // slot -> group
  int win;
  int facing;
  std::optional<int> group;
  std::set<int> odd = {};  // groups one frame longer
};

TEST(SpriteBank, Ladder) {
  const Rung rungs[] = {
      {"no anchors, no table row", 101, 20, {{0, 0}}, 3, 0, std::nullopt},
      {"no anchors, the table's row", 251, 20, {{0, 0}}, NPC_CAST_WIN, 2, 16},
      {"the table's row past the groups", 251, 16, {{0, 0}}, NPC_CAST_WIN, 2, std::nullopt},
      {"the table's row at the edge", 251, 18, {{0, 0}}, NPC_CAST_WIN, 3, 17},
      {"an anchored facing", 101, 8, {{1, 5}}, 0, 1, 5},
      {"an anchor beats a fix", 202, 12, {{1, 5}}, STANCE_WIN, 1, 5},
      {"a fix", 202, 12, {{0, 4}}, STANCE_WIN, 3, 9},
      {"a fix past the groups goes on up the ladder", 202, 9, {{0, 4}}, STANCE_WIN, 3, 7},
      // Window 0 spells the order NE, SW, SE, NW; window 2 names only NW.
      {"slot order", 101, 12, {{0, 0}, {1, 1}, {2, 3}, {3, 2}, {10, 7}}, 2, 0, 4},
      {"slot order, SE", 101, 12, {{0, 0}, {1, 1}, {2, 3}, {3, 2}, {10, 7}}, 2, 3, 6},
      {"slot order rejected by a group's size",
       101,
       12,
       {{0, 0}, {1, 1}, {2, 3}, {3, 2}, {10, 7}},
       2,
       0,
       5,
       {4}},
      {"consecutive facings", 101, 12, {{9, 5}}, 2, 3, 7},
      {"consecutive facings rejected: a neighbour", 101, 12, {{9, 5}}, 2, 3, 4, {7}},
      // Window 0 files NE and SW, window 1 NW and SE (a stance filed under two windows).
      {"another window", 101, 12, {{0, 2}, {1, 6}, {6, 9}, {7, 3}}, 0, 2, 9},
      {"another window of the wrong size", 101, 12, {{0, 2}, {1, 6}, {6, 9}, {7, 3}}, 0, 2, 6, {9}},
      {"same side", 101, 12, {{1, 2}, {3, 8}}, 0, 0, 8},
      {"same side, west", 101, 12, {{1, 2}, {3, 8}}, 0, 2, 2},
      {"the neighbour below", 101, 12, {{0, 5}}, 0, 2, 4, {6, 7, 8}},
      {"the neighbour above", 101, 12, {{0, 5}}, 0, 2, 6, {4, 7, 8}},
      {"the anchor itself", 101, 12, {{0, 5}}, 0, 2, 5, {4, 6, 7, 8}},
  };
  for (const Rung& r : rungs) {
    const BankLadder ladder(layout(r.groups, 4, r.odd), r.mc, r.file);
    EXPECT_EQ(ladder.bank_group(r.win, r.facing), r.group) << r.what;
  }
}

TEST(SpriteBank, SlotOrderIsWorkedOutOnce) {
  const BankLadder none(layout(12), {{0, 0}, {1, 0}, {2, 1}, {3, 2}}, 101);
  EXPECT_EQ(none.slot_order(), std::nullopt);
  EXPECT_EQ(none.slot_order(), std::nullopt);
  const BankLadder order(layout(12), {{0, 4}, {1, 5}, {2, 7}, {3, 6}, {4, 0}}, 101);
  EXPECT_EQ(order.slot_order(), (SlotOrder{0, 1, 3, 2}));
  EXPECT_EQ(order.anchors(0), (std::map<int, int>{{0, 4}, {1, 5}, {2, 7}, {3, 6}}));
  EXPECT_EQ(order.anchored_outside(0), (std::set<Bank>{{0, 4}}));
  EXPECT_EQ(order.anchored_outside(1), (std::set<Bank>{{16, 4}, {20, 4}, {24, 4}, {28, 4}}));
}

TEST(SpriteBank, TwoPose) {
  const struct {
    const char* what;
    std::map<int, int> stance;  // facing -> group
    bool two;
  } cases[] = {
      {"g h h g", {{0, 1}, {1, 0}, {2, 0}, {3, 1}}, true},
      {"g g g g", {{0, 1}, {1, 1}, {2, 1}, {3, 1}}, false},
      {"g h g h", {{0, 1}, {1, 0}, {2, 1}, {3, 0}}, false},
      {"four poses", {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(BankLadder(layout(4), c.stance, 101).two_pose(), c.two) << c.what;
  EXPECT_FALSE(BankLadder(layout(4), {{4, 0}}, 101).two_pose());  // no stance bank at all
  // Anchors on groups the sheet does not have are dropped.
  EXPECT_TRUE(BankLadder(layout(2), {{0, 7}}, 101).commands().empty());
}

}  // namespace
}  // namespace ks2::client::world::battle
