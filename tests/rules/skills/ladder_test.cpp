// Skill levels and targets, the talent and gold ladders of the Upgrade click, and the
// rebirth wipe, against their worked figures.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "core/error.h"
#include "proto/codes.h"
#include "rules/skills/skills.h"
#include "tests/support/skills_catalog.h"

namespace ks2::rules::skills {
namespace {

using core::Json;

// Each rebirth raises the ceiling by one from 7, up to 10; a negative count is treated as none.
TEST(Levels, CapsAndClamp) {
  const std::pair<Int, Int> caps[] = {{-1, 7}, {0, 7}, {1, 8}, {2, 9}, {3, 10}, {5, 10}};
  for (auto [reborn, cap] : caps) EXPECT_EQ(skill_level_cap(reborn), cap) << reborn;
  const std::pair<Int, Int> clamps[] = {{0, 1}, {1, 1}, {10, 10}, {11, 10}, {-4, 1}};
  for (auto [level, clamped] : clamps) EXPECT_EQ(clamp_level(level), clamped) << level;
}

// Odd ranks reach one target whatever extra_targets says. Even ranks take a count that grows with
// the level and add the extra, up to 9 in all: rank 4 at level 10 gives 6 + 5 = 11, held to 9.
// Null or negative extras add nothing, and the largest integer must meet the cap without
// overflowing the sum.
TEST(Levels, TargetsFor) {
  const Json wide = {{"extra_targets", 2}};
  const struct {
    Int rank, level;
    Json skill;
    Int targets;
  } cases[] = {
      {1, 10, wide, 1},
      {3, 5, {{"extra_targets", 9}}, 1},
      {2, 1, {}, 2},
      {2, 3, {}, 3},
      {2, 10, {}, 5},
      {4, 1, {}, 3},
      {4, 6, {}, 5},
      {4, 10, {}, 6},
      {4, 0, {}, 3},
      {4, 15, {}, 6},
      {2, 10, wide, 7},
      {4, 10, {{"extra_targets", 5}}, 9},
      {4, 1, {{"extra_targets", -2}}, 3},
      {4, 1, {{"extra_targets", nullptr}}, 3},
      {5, 7, wide, 1},
      {6, 1, wide, 3},  // rank 6 reads rank 1's row, but is even
      {4, 1, {{"extra_targets", INT64_MAX}}, 9},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(targets_for(c.rank, c.level, c.skill), c.targets) << c.rank << " " << c.level << " " << c.skill;
  }
}

// Thresholds are running totals, not the price of one level: level 3 stands at 900, of which 600
// is its own step. Levels outside 1 to 10 read the nearer end.
TEST(Talent, ThresholdsAndLevels) {
  const std::pair<Int, Int> thresholds[] = {{-3, 0},    {0, 0},      {1, 0},     {2, 300},   {3, 900},
                                            {4, 2200},  {5, 5200},   {6, 9500},  {7, 15000}, {8, 18000},
                                            {9, 23000}, {10, 28000}, {12, 28000}};
  for (auto [level, total] : thresholds) EXPECT_EQ(talent_threshold(level), total) << level;
  // A level counts from the exact threshold on, so 299 is level 1 and 300 is level 2. The ceiling
  // holds the answer down however much is invested, and a ceiling below 1 still answers 1.
  const struct {
    Int invested, cap, level;
  } levels[] = {{299, 10, 1},  {300, 10, 2},   {899, 10, 2},   {900, 10, 3}, {28000, 10, 10}, {28000, 7, 7},
                {15000, 7, 7}, {15000, 10, 7}, {17999, 10, 7}, {-5, 10, 1},  {5000, 1, 1},    {5000, -3, 1}};
  for (const auto& c : levels)
    EXPECT_EQ(level_for_talent(c.invested, c.cap), c.level) << c.invested << " " << c.cap;
  EXPECT_EQ(level_for_talent(900), 3);
}

// A ceiling far above the last level answers at once, not after one step per unit of it.
TEST(Talent, HugeCeilingIsHeldToTheLastLevel) {
  // The minute is deliberately loose: a slow machine passes, but a loop running up to a ceiling
  // near 2^63 would not finish in time.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(level_for_talent(INT64_MAX, INT64_MAX), 10);
  EXPECT_EQ(level_for_talent(28000, INT64_MAX / 2), 10);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

// The index is the invested talent over 100, rounded up, plus one, so 101 gives 2 + 1 = 3.
// Rounding up holds for negatives too: -150 gives -1 + 1 = 0.
TEST(Talent, ClicksAndClimbs) {
  // A partial step counts as a click made: 150 talent is about to make click 3.
  const std::pair<Int, Int> clicks[] = {
      {0, 1},   {1, 2},  {100, 2},  {101, 3},  {150, 3},
      {200, 3}, {-1, 1}, {-100, 0}, {-150, 0}, {INT64_MIN, INT64_MIN / 100 + 1}};
  for (auto [invested, click] : clicks) EXPECT_EQ(_click_index(invested), click) << invested;
  // One click is 100 talent, so the climb to a ceiling takes its threshold over 100: 15000 / 100 =
  // 150 for level 7.
  const std::pair<Int, Int> climbs[] = {{7, 150}, {8, 180}, {9, 230}, {10, 280}};
  for (auto [cap, n] : climbs) EXPECT_EQ(climb_clicks(cap), n) << cap;
}

// Ranks 3 and 4 cost half as much again as ranks 1 and 2 for the same climb, 3750000 against
// 2500000. Ranks past 4 and ceilings below 7 have no total and are refused.
TEST(Gold, EntryTotalsAndSlopes) {
  EXPECT_EQ(_gold_entry_total(1, 7), 2500000);
  EXPECT_EQ(_gold_entry_total(3, 7), 3750000);
  EXPECT_EQ(_gold_entry_total(2, 10), 20000000);
  EXPECT_EQ(_gold_entry_total(4, 10), 30000000);
  // The slope is compared to ten decimals, hence a tolerance of half a unit in the tenth, where
  // the totals above are exact integers.
  EXPECT_NEAR(_gold_slope(1, 7), 2.2378846715, 5e-11);
  EXPECT_NEAR(_gold_slope(3, 10), 4.1199860405, 5e-11);
  EXPECT_THROW(_gold_entry_total(5, 7), core::ValueError);
  EXPECT_THROW(_gold_entry_total(1, 6), core::ValueError);
}

TEST(Gold, ClickGoldWorkedValues) {
  const struct {
    Int rank, cap;
    std::array<Int, 5> first;
    std::array<Int, 3> last;
  } cases[] = {
      {1, 7, {50, 52, 58, 70, 85}, {48408, 49068, 49813}},
      {3, 7, {50, 53, 63, 80, 103}, {72660, 73651, 74722}},
      {1, 10, {50, 52, 60, 74, 93}, {210749, 212273, 213949}},
      {3, 10, {50, 54, 66, 87, 115}, {316172, 318459, 320899}},
  };
  for (const auto& c : cases) {
    for (Int rank : {c.rank, c.rank + 1}) {
      SCOPED_TRACE(::testing::Message() << "rank " << rank << " ceiling " << c.cap);
      const Int n = climb_clicks(c.cap);
      for (Int k = 1; k <= 5; ++k) EXPECT_EQ(click_gold(rank, k, c.cap), c.first[k - 1]);
      for (Int k = 0; k < 3; ++k) EXPECT_EQ(click_gold(rank, n - 2 + k, c.cap), c.last[k]);
      // Clicks are numbered from 1 to n; one outside the climb costs nothing and does not throw.
      EXPECT_EQ(click_gold(rank, 0, c.cap), 0);
      EXPECT_EQ(click_gold(rank, n + 1, c.cap), 0);
      // Each click is a whole number of gold, yet together they must add up to the entry total
      // exactly. A change in how clicks are rounded shows up here even if the listed ones still
      // agree.
      Int sum = 0;
      for (Int k = 1; k <= n; ++k) sum += click_gold(rank, k, c.cap);
      EXPECT_EQ(sum, _gold_entry_total(rank, c.cap));
    }
  }
  // A click mostly costs more one tier up, but the ramp at ceiling 9 is flatter than at 8.
  EXPECT_EQ(click_gold(1, 100, 8), 25424);
  EXPECT_EQ(click_gold(1, 100, 9), 24346);
  EXPECT_EQ(click_gold(1, 100, 10), 26963);
}

// A level's price is the sum of its clicks. Level 2 needs 300 talent, so at rank 1 and ceiling 7
// it costs the first three clicks, 50 + 52 + 58 = 160. Level 8 can be cheaper than level 7 because
// it spans 30 clicks, not 55.
TEST(Gold, LevelPricesWorkedValues) {
  const struct {
    Int rank, cap;
    std::vector<Int> prices;  // levels 2 to the ceiling
  } cases[] = {
      {1, 7, {160, 742, 7596, 95957, 529754, 1865791}},
      {3, 7, {166, 966, 11085, 143336, 794356, 2800091}},
      {1, 8, {162, 812, 8686, 110777, 612514, 2157946, 2109103}},
      {1, 10, {162, 842, 9175, 117407, 649550, 2288726, 2236893, 5773025, 8924220}},
      {3, 10, {170, 1116, 13442, 175409, 973491, 3432525, 3355379, 8660319, 13388149}},
  };
  for (const auto& c : cases) {
    for (Int rank : {c.rank, c.rank + 1}) {
      SCOPED_TRACE(::testing::Message() << "rank " << rank << " ceiling " << c.cap);
      Int sum = 0;
      for (Int level = 2; level <= c.cap; ++level) {
        EXPECT_EQ(gold_price(rank, level, c.cap), c.prices[static_cast<std::size_t>(level - 2)]) << level;
        sum += gold_price(rank, level, c.cap);
      }
      EXPECT_EQ(sum, _gold_entry_total(rank, c.cap));
      // Level 1 is free, and a level above the ceiling is priced 0, so a zero price does not by
      // itself mean the level can be had.
      EXPECT_EQ(gold_price(rank, 1, c.cap), 0);
      EXPECT_EQ(gold_price(rank, c.cap + 1, c.cap), 0);
    }
  }
}

// The answer is talent, then gold, for the step into the given level. The rebirth count sets the
// ceiling and with it the price ladder: rank 1 level 8 is out of reach with no rebirth and gives
// {0, 0}, while rank 3 level 8 opens at one.
TEST(Gold, UpgradeCostOfAWholeLevel) {
  const struct {
    Int rank, level, reborn;
    std::pair<Int, Int> answer;
  } costs[] = {
      {1, 1, 0, {0, 0}}, {1, 2, 0, {300, 160}},      {1, 7, 0, {5500, 1865791}},
      {1, 8, 0, {0, 0}}, {3, 8, 1, {3000, 3164772}}, {4, 10, 3, {5000, 13388149}},
  };
  for (const auto& c : costs) {
    EXPECT_EQ(upgrade_cost(c.rank, c.level, c.reborn), c.answer)
        << c.rank << " " << c.level << " " << c.reborn;
  }
}

// One click takes talent up to the next full hundred but pays the whole gold of the click it is
// on: 250 invested needs 50 talent, and click 4 costs 70, the same as from 300. At the ceiling the
// step is {0, 0}, and a further rebirth opens it again, as 15000 shows.
TEST(Gold, InvestStepAndRefusals) {
  const struct {
    Int rank, invested, reborn;
    std::pair<Int, Int> answer;
  } steps[] = {
      {1, 0, 0, {100, 50}},        {1, 300, 0, {100, 70}},      {3, 200, 0, {100, 63}},
      {1, 250, 0, {50, 70}},       {1, 14900, 0, {100, 49813}}, {1, 15000, 0, {0, 0}},
      {1, 15000, 3, {100, 61835}}, {3, 15000, 3, {100, 92749}}, {4, 27900, 3, {100, 320899}},
      {4, 28000, 3, {0, 0}},
  };
  for (const auto& c : steps) {
    EXPECT_EQ(invest_step(c.rank, c.invested, c.reborn), c.answer)
        << c.rank << " " << c.invested << " " << c.reborn;
  }
  EXPECT_EQ(upgrade_refusal(proto::UP_NO_GOLD), "Not enough gold.");
  EXPECT_EQ(upgrade_refusal(proto::UP_AT_CAP), "Already at this rebirth's ceiling.");
  // A code without a text of its own gets the general sentence.
  EXPECT_EQ(upgrade_refusal(9), "That upgrade was refused.");
}

// Counts what each skill holds beyond the threshold of its level: level 3 with 1400 gives 1400 -
// 900 = 500. A missing or zero level counts as level 1, whose threshold is 0, and a skill holding
// less than its threshold adds 0, not a negative amount.
TEST(Rebirth, PartLevelTalent) {
  const struct {
    Json character;
    Int refund;
  } cases[] = {
      {{{"skills", {{"3", 3}}}, {"skill_talent", {{"3", 1400}}}}, 500},
      {{{"skills", {{"3", 3}}}, {"skill_talent", {{"3", 900}}}}, 0},
      {{{"skill_talent", {{"9", 200}}}}, 200},
      {{{"skills", {{"3", 4}}}, {"skill_talent", {{"3", 100}}}}, 0},
      {{{"skills", {{"3", 4}}}}, 0},
      {{{"skills", {{"3", 4}}}, {"skill_talent", Json::object()}}, 0},
      {{{"skills", {{"3", 0}}}, {"skill_talent", {{"3", 50}, {"4", nullptr}}}}, 50},
      {{{"skills", {{"12", 5}, {"13", 1}, {"14", 3}}}, {"skill_talent", {{"12", 5300}, {"13", 100}}}}, 200},
  };
  for (const auto& c : cases) EXPECT_EQ(part_level_talent(c.character), c.refund) << c.character;
  EXPECT_THROW(part_level_talent({{"skill_talent", {{"3", "lots"}}}}), core::ValueError);
}

TEST(Rebirth, Wipe) {
  Json c = {{"skills", {{"12", 5}, {"13", 1}, {"14", 3}}},
            {"skill_talent", {{"12", 5300}, {"13", 100}}},
            {"skill_tier", 2},
            {"talent", 40}};
  // The result counts skills whose level fell: 12 and 14 do, while 13 was already at 1. Skill 14
  // had no talent entry and gains none.
  EXPECT_EQ(reborn_wipe(c), 2);
  EXPECT_EQ(c["skills"], Json({{"12", 1}, {"13", 1}, {"14", 1}}));
  EXPECT_EQ(c["skill_talent"], Json({{"12", 0}, {"13", 0}}));
  EXPECT_EQ(c["skill_tier"], 2);
  // The wipe clears the invested talent without paying any back, so a caller that wants the
  // part-level sum has to take it from part_level_talent first.
  EXPECT_EQ(c["talent"], 40);
  EXPECT_EQ(reborn_wipe(c), 0);  // a second wipe moves nothing
  EXPECT_EQ(c["skills"], Json({{"12", 1}, {"13", 1}, {"14", 1}}));

  // Zero and null levels are written as 1 but not counted as moved, and a missing skill_talent is
  // not created.
  Json zero = {{"skills", {{"1", 0}, {"2", nullptr}}}};
  EXPECT_EQ(reborn_wipe(zero), 0);
  EXPECT_EQ(zero["skills"], Json({{"1", 1}, {"2", 1}}));
  EXPECT_FALSE(zero.contains("skill_talent"));

  Json bare = Json::object();
  EXPECT_EQ(reborn_wipe(bare), 0);
  EXPECT_EQ(bare, Json({{"skills", Json::object()}}));

  // The good entry comes first on purpose: a wipe that wrote as it went would have reset skill 1
  // before failing on skill 2.
  Json bad = {{"skills", {{"1", 4}, {"2", "high"}}}, {"skill_talent", {{"1", 900}}}};
  const Json before = bad;
  EXPECT_THROW(reborn_wipe(bad), core::ValueError);
  EXPECT_EQ(bad, before);  // nothing written
}

}  // namespace
}  // namespace ks2::rules::skills
