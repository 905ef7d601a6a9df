/*
 * Checks the pet arithmetic against worked numbers: attributes from level and allocated points,
 * the combat figures derived from them, experience and point budgets, capture rolls and the wild
 * catch-up factor. Most functions are called directly with their inputs; stats_for alone also
 * needs the data folder and species cache, which its test sets and restores itself.
 */
#include "rules/pets/stats.h"

#include <gtest/gtest.h>

#include <limits>

#include "core/arith.h"
#include "core/error.h"
#include "rules/common/data_dir.h"
#include "tests/support/temp_dir.h"

namespace ks2::rules::pets {
namespace {

using core::Json;

const Json REF_RATES = {{"str", 65.0}, {"vit", 92.0}, {"dex", 140.0}, {"int", 205.0}};

// Each attribute is the level plus its allocated points. Level 0 counts as 1, and fractions are
// cut, so 5 + 2.9 gives 7; text in place of a number throws.
TEST(PetStats, TotalAttributes) {
  EXPECT_EQ(total_attributes(0), (stats::Attributes{{1, 1, 1, 1}}));
  EXPECT_EQ(total_attributes(5, {{"str", 3}}), (stats::Attributes{{8, 5, 5, 5}}));
  EXPECT_EQ(total_attributes(5, {{"str", 2.9}}), (stats::Attributes{{7, 5, 5, 5}}));
  EXPECT_EQ(total_attributes(5, Json::object()), (stats::Attributes{{5, 5, 5, 5}}));
  EXPECT_THROW(total_attributes(5, {{"str", "lots"}}), core::ValueError);
}

TEST(PetStats, WorkedFigures) {
  struct Case {
    const char* what;
    Json spec;
    Int level;
    Json allocated;
    std::optional<double> growth;
    PetStats want;
  };
  const Json tier1 = {{"tier", "tier1"}, {"rates", REF_RATES}};
  const Json plain = {{"rates", REF_RATES}};
  // The two level 100 rows differ in one figure only: tier1 lifts 9769 by a tenth to 10745, with
  // the fraction dropped.
  const Case cases[] = {
      {"an empty entry", Json::object(), 1, nullptr, std::nullopt, {1, 280, 84, 27, 84, 276, 11}},
      {"tier1 at growth 1.15", tier1, 1, nullptr, 1.15, {1, 310, 92, 31, 92, 329, 11}},
      {"level 100, 300 in str",
       plain,
       100,
       {{"str", 300}},
       1.2,
       {100, 26044, 14515, 11245, 14515, 9769, 129}},
      {"the same in tier1", tier1, 100, {{"str", 300}}, 1.2, {100, 26044, 14515, 11245, 14515, 10745, 129}},
      {"a growth of 0 is no growth", Json::object(), 1, nullptr, 0.0, {1, 280, 84, 27, 84, 276, 11}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(compute_stats(c.spec, c.level, c.allocated, c.growth), c.want) << c.what;
  // At level 1 this would bring str to 1 - 5 = -4, which is refused. The next check ends at
  // exactly 0, which is accepted.
  EXPECT_THROW(compute_stats(Json::object(), 1, {{"str", -5}}), core::ValueError);
  EXPECT_EQ(compute_stats(Json::object(), 1, {{"int", -1}}).max_mp, 30)
      << "no displayed Intelligence: no natural Mana";
}

TEST(PetStats, StoredPetOfAnUnknownSpecies) {
  test::TempDir dir;
  data_dir::set(dir.path());
  reset_cache();
  EXPECT_EQ(stats_for({{"species", 424242}}), (PetStats{1, 280, 84, 27, 84, 276, 11}));
  // An unknown species replaces only the species entry; the pet's own level and growth still
  // count.
  EXPECT_EQ(stats_for({{"species", 1}, {"level", 3}, {"growth", 1.0}}),
            compute_stats(Json::object(), 3, nullptr, 1.0));
  data_dir::reset();
  reset_cache();
}

// Levels are held to the range 1 to 160 before the experience lookup, so 0 reads as 1 and 161 as
// 160.
TEST(PetStats, ExperienceAndPoints) {
  EXPECT_EQ(exp_to_next(161), exp_to_next(160));
  EXPECT_EQ(exp_to_next(0), exp_to_next(1));
  EXPECT_EQ(exp_to_next(50), core::round_to<Int>(static_cast<double>(stats::exp_to_next(50)) * 1.1));
  // Without rebirth the budget is 4 points a level. After a rebirth it is 4 * (level - 1) plus a
  // bonus: level 120 with two rebirths gives 476 + 350 = 826. Rebirths above 3 count as 3, and
  // negative ones as none.
  const struct {
    Int level;
    Int reborn;
    Int points;
  } allowances[] = {{1, 0, 4},      {100, 0, 400},  {1, 1, 200},    {100, 1, 596}, {120, 2, 826},
                    {160, 3, 1136}, {160, 5, 1136}, {100, -1, 400}, {0, 0, 4}};
  for (const auto& a : allowances)
    EXPECT_EQ(point_allowance(a.level, a.reborn), a.points) << a.level << "/" << a.reborn;
  EXPECT_EQ(reborn_bonus_points(0), 200);
  EXPECT_EQ(reborn_bonus_points(2), 350);
  EXPECT_EQ(reborn_bonus_points(9), 500);
}

TEST(PetStats, CaptureSpread) {
  auto total = [](const stats::Attributes& a) {
    return a.values[0] + a.values[1] + a.values[2] + a.values[3];
  };
  // Only the sum is fixed, at 4 points a level; how it is split over the four attributes is left
  // open.
  EXPECT_EQ(total(roll_points(90)), 360);
  EXPECT_EQ(total(roll_points(0)), 4);
  // A damaged capture level far past the cap is held to the top of the level table.
  EXPECT_EQ(total(roll_points(std::numeric_limits<Int>::max())), 4 * ROLL_LEVEL_MAX);
}

TEST(PetStats, WildRules) {
  EXPECT_FALSE(wild_exp_applies(50, 50));
  EXPECT_TRUE(wild_exp_applies(49, 50));
  // The factor grows by 0.05 for each level the pet is behind its owner and stops at 3.0: 20
  // levels give 2.0, and 99 levels would give 5.95 without the cap.
  const struct {
    Int pet;
    Int owner;
    double factor;
  } cases[] = {{50, 50, 1.0}, {60, 50, 1.0}, {49, 50, 1.05}, {30, 50, 2.0}, {10, 50, 3.0}, {1, 100, 3.0}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(wild_catch_up(c.pet, c.owner), c.factor) << c.pet;
}

}  // namespace
}  // namespace ks2::rules::pets
