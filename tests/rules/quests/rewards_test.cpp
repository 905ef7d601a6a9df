/*
 * Checks the arithmetic of quest rewards: experience scaled by level, a random spread, streak
 * steps, timed doubling and talent. The functions take plain values and JSON blocks, so no data
 * directory or loaded table is needed. Absent or null blocks fall back to a neutral result, while
 * text that is not a number throws. Figures are rounded half to even, so several cases sit exactly
 * on a half.
 */
#include "rules/quests/rewards.h"

#include <gtest/gtest.h>

#include "core/error.h"

namespace ks2::rules::quests {
namespace {

using core::Json;

TEST(QuestRewards, ScaledExp) {
  const Json scale = Json::parse(R"({"from_level": 6, "to_level": 18, "max_exp": 12000})");
  struct Case {
    std::int64_t base, level;
    Json scale;
    std::int64_t want;
  };
  // Between the levels the figure moves linearly from base to max_exp: at 12 it is 5000 + 7000 x 6
  // / 12 = 8500, and at 7 it is 5583.3, cut to 5583. Outside them it stays at the nearer end. A
  // zero base stays 0, and a reversed range or a missing max_exp leaves the base unchanged.
  const Case cases[] = {
      {5000, 12, scale, 8500},
      {5000, 7, scale, 5583},
      {5000, 3, scale, 5000},
      {5000, 30, scale, 12000},
      {10, 1, Json::parse(R"({"from_level": 0, "to_level": 2, "max_exp": 11})"), 10},  // 10.5 to even
      {11, 1, Json::parse(R"({"from_level": 0, "to_level": 2, "max_exp": 12})"), 12},  // 11.5 to even
      {0, 12, scale, 0},
      {5000, 12, Json::parse(R"({"from_level": 18, "to_level": 6, "max_exp": 12000})"), 5000},
      {5000, 12, Json::parse(R"({"from_level": 6, "to_level": 18})"), 5000},
      {5000, 12, nullptr, 5000},
      {5000, 12, Json::object(), 5000},
      {5000, 12, Json::parse(R"({"from_level": "6", "to_level": "18", "max_exp": "12000"})"), 8500},
  };
  for (const Case& c : cases)
    EXPECT_EQ(scaled_exp(c.base, c.level, c.scale), c.want) << c.base << " " << c.level << " " << c.scale;
  // max_exp is missing too, which alone would return the base, but the unreadable level still
  // throws.
  EXPECT_THROW(scaled_exp(5000, 12, Json::parse(R"({"from_level": "six", "to_level": 18})")),
               core::ValueError);
}

TEST(QuestRewards, Jitter) {
  const Json scale = Json::parse(R"({"from_level": 6, "to_level": 18, "max_exp": 12000})");
  // Here max_exp lies below the base of 5000, so the lower limit of the spread becomes 3000.
  const Json down = Json::parse(R"({"from_level": 6, "to_level": 18, "max_exp": 3000})");
  struct Case {
    std::int64_t amount;
    double roll;
    std::int64_t base;
    Json scale;
    std::int64_t want;
  };
  // The result is held between base and max_exp when both are given: 12000 x 1.05 = 12600 is cut
  // to 12000, and 2000 x 0.95 = 1900 is raised to 3000. With base 0 or no scale there is no such
  // limit. A positive amount never drops below 1, so 1 x 0.4 stays 1, and amounts of 0 or less
  // give 0.
  const Case cases[] = {
      {8500, 1.05, 5000, scale, 8925}, {12000, 1.05, 5000, scale, 12000}, {12000, 1.05, 0, nullptr, 12600},
      {0, 1.05, 0, nullptr, 0},        {-7, 1.05, 0, nullptr, 0},         {1, 0.95, 0, nullptr, 1},
      {1, 0.4, 0, nullptr, 1},         {2000, 0.95, 5000, down, 3000},    {12000, 1.05, 0, scale, 12600},
  };
  for (const Case& c : cases)
    EXPECT_EQ(jitter_exp(c.amount, c.roll, c.base, c.scale), c.want) << c.amount << " x " << c.roll;
}

TEST(QuestRewards, StreakStep) {
  const Json over =
      Json::parse(R"({"streak": {"step": [0.5, 1.5]}, "scale": {"from_level": 60, "to_level": 80}})");
  struct Case {
    Json rewards;
    std::int64_t level;
    double want;
  };
  // A list step runs from its first to its last value across the scale's levels: at 70, halfway
  // from 60 to 80, 0.5 and 1.5 give 1.0. The 9 in the middle plays no part. Without a scale the
  // first value is used.
  const Case cases[] = {
      {over, 70, 1.0},
      {over, 50, 0.5},
      {over, 90, 1.5},
      {Json::parse(R"({"streak": {"step": 0.05}})"), 70, 0.05},
      {Json::parse(R"({"streak": {"step": "0.05"}})"), 1, 0.05},
      {Json::parse(R"({"streak": {"step": []}})"), 70, 0.0},
      {Json::parse(R"({"streak": {"step": [0.5, 9, 1.5]}, "scale": {"from_level": 60, "to_level": 80}})"), 70,
       1.0},
      {Json::parse(R"({"streak": {"step": [0.5, 1.5]}})"), 70, 0.5},
      {Json::parse(R"({"streak": {}})"), 70, 0.0},
      {nullptr, 70, 0.0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(streak_step(c.rewards, c.level), c.want) << c.rewards << " at " << c.level;
  EXPECT_THROW(streak_step(Json::parse(R"({"streak": {"step": "fast"}})"), 1), core::ValueError);
}

TEST(QuestRewards, BonusesAndTheRoll) {
  EXPECT_EQ(quest_exp_bonus(24), 1.1);
  EXPECT_EQ(quest_exp_bonus(12), 1.0);
  EXPECT_EQ(quest_exp_bonus(std::nullopt), 1.0);
  // Fight 24 gets no bonus although quest 24 does; the two numberings are separate.
  for (std::int64_t fight : {0, 11, 24, 900}) EXPECT_EQ(fight_exp_bonus(fight), 1.0);
  rng::Scripted low{0.0}, high{0.9999999999};
  EXPECT_EQ(exp_roll(&low), 0.95);
  EXPECT_LE(exp_roll(&high), 1.05);
  // Uses the default source, so only the range can be checked, not exact values.
  for (int i = 0; i < 1000; ++i) {
    const double f = exp_roll();
    ASSERT_GE(f, 0.95);
    ASSERT_LE(f, 1.05);
  }
}

TEST(QuestRewards, Swiftness) {
  // Passing a fixed time keeps these cases independent of the clock.
  const double now = 1'800'000'000;
  const Json running{{"quest_double_exp_until", now + 60}};
  const Json over{{"quest_double_exp_until", now - 1}};
  const Json none = Json::object();
  const Json no_swift{{"no_swiftness", true}};
  EXPECT_EQ(swift_exp(running, 100, nullptr, now), 200);
  EXPECT_EQ(swift_exp(over, 100, nullptr, now), 100);
  EXPECT_EQ(swift_exp(none, 100, nullptr, now), 100);
  EXPECT_EQ(swift_exp(running, 100, no_swift, now), 100);
  EXPECT_EQ(swift_exp(running, 0, nullptr, now), 0);
  // Only positive amounts are doubled; a loss of 5 does not become 10.
  EXPECT_EQ(swift_exp(running, -5, nullptr, now), -5);
  EXPECT_EQ(effect_left(over, "quest_double_exp_until", now), 0.0) << "never below 0";
  EXPECT_EQ(effect_left(running, "quest_double_exp_until", now), 60.0);
  // The present time, when none is given: an effect that ends in 2096 still runs.
  EXPECT_EQ(swift_exp(Json{{"quest_double_exp_until", 4'000'000'000.0}}, 7), 14);
}

TEST(QuestRewards, CutOffAndTalent) {
  const Json cut{{"no_exp_from", 60}};
  EXPECT_FALSE(exp_cut_off(cut, 59));
  EXPECT_TRUE(exp_cut_off(cut, 60));
  EXPECT_TRUE(exp_cut_off(cut, 200));
  // A cut-off level of 0 means there is none, not that it applies from level 0.
  EXPECT_FALSE(exp_cut_off(Json{{"no_exp_from", 0}}, 200));
  EXPECT_FALSE(exp_cut_off(nullptr, 200));

  const Json floored{{"talent", 250}, {"talent_from", 30}};
  EXPECT_EQ(talent_due(floored, 29), 0);
  EXPECT_EQ(talent_due(floored, 30), 250);
  EXPECT_EQ(talent_due(Json{{"talent", 250}}, 1), 250);
  EXPECT_EQ(talent_due(nullptr, 1), 0);
}

TEST(QuestRewards, TalentLadder) {
  const Json up = Json::parse(R"({"talent_ladder": {"from": 400, "to": 2000, "rounds": 10}})");
  const Json down = Json::parse(R"({"talent_ladder": {"from": 2000, "to": 400, "rounds": 4}})");
  // Each step is from + n x (to - from) / (rounds - 1), so the last round pays the full amount: n
  // = 1 gives 400 + 1600 / 9 = 577.8, rounded to 578, and n = 9 gives 2000. At n = 10 the ladder
  // is back at 400.
  const std::pair<std::int64_t, std::int64_t> climb[] = {{0, 400},  {1, 578},  {2, 756},
                                                         {5, 1289}, {9, 2000}, {10, 400}};
  for (const auto& [n, want] : climb) EXPECT_EQ(ladder_talent(up, n), want) << n;
  // A falling ladder uses the same sum: 2000 - 1600 / 3 = 1466.7, rounded to 1467.
  const std::int64_t descent[] = {2000, 1467, 933, 400};
  for (std::int64_t n = 0; n < 4; ++n) EXPECT_EQ(ladder_talent(down, n), descent[n]) << n;
  EXPECT_EQ(ladder_talent(Json::parse(R"({"talent_ladder": {"from": 400, "to": 2000}})"), 7), 400)
      << "no rounds";
  // A negative round count pays the starting figure, like a missing one.
  EXPECT_EQ(ladder_talent(Json::parse(R"({"talent_ladder": {"from": 400, "to": 2000, "rounds": -3}})"), 7),
            400);
  EXPECT_EQ(ladder_talent(nullptr, 3), 0);
  // A half rounds to even on the whole figure: 1 + 1 x 1 / 2 = 1.5 gives 2, 2 + 0.5 gives 2.
  EXPECT_EQ(ladder_talent(Json::parse(R"({"talent_ladder": {"from": 1, "to": 2, "rounds": 3}})"), 1), 2);
  EXPECT_EQ(ladder_talent(Json::parse(R"({"talent_ladder": {"from": 2, "to": 3, "rounds": 3}})"), 1), 2);
}

}  // namespace
}  // namespace ks2::rules::quests
