/*
 * Covers giving allocated attribute points back to the unspent pool, either from one attribute or
 * from all four at once. Points move and are not created, so the pool grows by exactly what the
 * allocation loses. An unknown character or attribute yields no record.
 */
#include "server/accounts/character/stat_refunds.h"

#include <gtest/gtest.h>

#include "tests/server/accounts/bag_fixture.h"

namespace ks2::server::accounts {
namespace {

using namespace test_fixture;

Json alloc(std::int64_t str, std::int64_t vit, std::int64_t dex, std::int64_t in) {
  return Json{{"str", str}, {"vit", vit}, {"dex", dex}, {"int", in}};
}

struct StatRefunds : BagRig {};

TEST_F(StatRefunds, RefundingOneAttribute) {
  struct Case {
    const char* name;
    std::string stat;
    std::optional<std::int64_t> count;
    std::int64_t moved;
  };
  const std::vector<Case> cases{
      {"a stat gem's four", "vit", 4, 4},
      {"more than allocated", "vit", 40, 10},
      {"a Mooncake takes all", "vit", std::nullopt, 10},
      {"a count of 0", "vit", 0, 0},
      {"a count of -1", "vit", -1, 0},
      {"an attribute with none", "dex", 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    live()["allocated"] = alloc(2, 10, 0, 1);
    live()["unspent_points"] = 3;
    // Health of 0 shows whether the bars were touched: a refund that moves points lifts it to 1,
    // and one that moves none leaves it at 0.
    live()["hp"] = 0;
    const auto saves_before = saves();
    const Refunded got = refund_stat_points(*rig, id, CHAR, c.stat, c.count);
    ASSERT_TRUE(got.record);
    EXPECT_EQ(got.moved, c.moved);
    EXPECT_EQ(live()["unspent_points"], 3 + c.moved);
    EXPECT_EQ(live()["allocated"][c.stat], (c.stat == "vit" ? 10 : 0) - c.moved);
    EXPECT_EQ(saves() > saves_before, c.moved > 0);
    EXPECT_EQ(live()["hp"], c.moved > 0 ? 1 : 0);
  }
  EXPECT_FALSE(refund_stat_points(*rig, id, CHAR, "luck", 1).record);
  EXPECT_FALSE(refund_stat_points(*rig, id, 42, "vit", 1).record);
  live().erase("allocated");
  // Nothing moves, yet the missing allocation is filled in with four zeros.
  EXPECT_EQ(refund_stat_points(*rig, id, CHAR, "str", 1).moved, 0);
  EXPECT_EQ(live()["allocated"], alloc(0, 0, 0, 0));
}

TEST_F(StatRefunds, ResettingEveryAttributeHoldsTheBars) {
  // The rig's bars do not read the allocation: a lower maximum comes from the level.
  live()["allocated"] = alloc(2, 10, 0, 1);
  live()["unspent_points"] = 3;
  live()["hp"] = 5000;
  live().erase("mp");
  const Refunded got = reset_stat_points(*rig, id, CHAR);
  // 2 + 10 + 0 + 1 = 13 points come back, making 3 + 13 = 16 unspent.
  EXPECT_EQ(got.moved, 13);
  EXPECT_EQ(live()["allocated"], alloc(0, 0, 0, 0));
  EXPECT_EQ(live()["unspent_points"], 16);
  // Health is cut to the maximum, and the missing mana is stored as full.
  EXPECT_EQ(live()["hp"], 1200);
  EXPECT_EQ(live()["mp"], 600);
  const auto saves_before = saves();
  EXPECT_EQ(reset_stat_points(*rig, id, CHAR).moved, 0);
  // Unlike a single refund, a reset asks for a save even when no points move.
  EXPECT_EQ(saves(), saves_before + 1);
  EXPECT_FALSE(reset_stat_points(*rig, id, 42).record);
}

}  // namespace
}  // namespace ks2::server::accounts
