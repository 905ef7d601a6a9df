/*
 * Checks the colour and name ladders around their steps and beyond their ends. Skill totals change
 * colour at 32, 64, 96, 112, 128, 144 and 160 and keep the last colour above that; reborn counts
 * and rank numbers outside the ladder take the nearest end.
 */
#include "rules/rank_colors.h"

#include <gtest/gtest.h>

namespace ks2::rules::rank_colors {
namespace {

TEST(RankColors, SkillLadder) {
  const std::pair<std::int64_t, Rgb> cases[] = {
      {-5, TEXT_COLOR},     {0, TEXT_COLOR},      {31, TEXT_COLOR},       {32, {247, 0, 0}},
      {63, {247, 0, 0}},    {64, {247, 140, 0}},  {95, {247, 140, 0}},    {96, {247, 243, 0}},
      {111, {247, 243, 0}}, {112, {0, 247, 0}},   {128, {112, 212, 247}}, {144, {0, 80, 247}},
      {159, {0, 80, 247}},  {160, {128, 0, 208}}, {500, {128, 0, 208}},
  };
  for (const auto& [total, colour] : cases) EXPECT_EQ(skill_color(total), colour) << total;
}

TEST(RankColors, RebornLadderAndRankNamesClamp) {
  EXPECT_EQ(reborn_color(-1), (Rgb{0, 247, 0}));
  EXPECT_EQ(reborn_color(0), (Rgb{0, 247, 0}));
  EXPECT_EQ(reborn_color(1), (Rgb{247, 140, 0}));
  EXPECT_EQ(reborn_color(2), (Rgb{176, 0, 247}));
  EXPECT_EQ(reborn_color(3), (Rgb{112, 212, 247}));
  EXPECT_EQ(reborn_color(9), (Rgb{112, 212, 247}));
  EXPECT_EQ(rank_name(-3), "Recruit");
  EXPECT_EQ(rank_name(7), "Lieutenant");
  EXPECT_EQ(rank_name(16), "General of the Army");
  EXPECT_EQ(rank_name(99), "General of the Army");
}

TEST(RankColors, RankForReadsTheStatChart) {
  EXPECT_EQ(rank_for(20), "Private");
  // The tier counts as well as the value: 75 at tier 1 already gives a higher rank than 100 at
  // tier 0.
  EXPECT_EQ(rank_for(100, 0), "Master Sergeant");
  EXPECT_EQ(rank_for(75, 1), "First Lieutenant");
  EXPECT_EQ(rank_for(160, 3), "General of the Army");
  EXPECT_EQ(rank_for(20, 3), "Private");  // no rung of tier 3 holds 20: the lower tiers do
}

}  // namespace
}  // namespace ks2::rules::rank_colors
