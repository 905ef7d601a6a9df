// The place stamp and the experience figures: bands, stamps, flat steps, shares between
// points and the live events' factor.
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/error.h"
#include "server/combat/encounters.h"
#include "tests/server/combat/battle_fixture.h"
#include "tests/support/combat_probe.h"
#include "tests/support/temp_dir.h"

namespace ks2::server::combat {
namespace {

// An explicit exp_floor or exp_ceiling wins over the matching end of level_range: [10, 20] with
// exp_ceiling 25 gives 10 to 25. A key that is present but null still wins and opens that side, so
// exp_floor null does not fall back to 10. An empty range with no explicit ends gives no band.
TEST(CombatPayout, ExperienceBands) {
  struct Case {
    const char* table;
    const char* band;  // nullptr: none
  };
  const Case cases[] = {
      {R"({"level_range": [10, 20]})", R"({"floor": 10, "ceiling": 20})"},
      {R"({"level_range": [10, 20], "exp_ceiling": 25})", R"({"floor": 10, "ceiling": 25})"},
      {R"({"exp_ceiling": 30})", R"({"floor": null, "ceiling": 30})"},
      {R"({"level_range": [10, 20], "exp_floor": null})", R"({"floor": null, "ceiling": 20})"},
      {R"({"level_range": []})", nullptr},
      {R"({})", nullptr},
  };
  for (const Case& c : cases) {
    const std::optional<Json> band = exp_band(Json::parse(c.table));
    // ASSERT rather than EXPECT: the test must stop here on a mismatch, or Json::parse below could
    // be handed the nullptr of a case that wants no band.
    ASSERT_EQ(band.has_value(), c.band != nullptr) << c.table;
    if (band) {
      EXPECT_EQ(*band, Json::parse(c.band)) << c.table;
    }
  }
}

// The stamp reads figures leniently, taking 7.0 as 7 and the text "40" as 40. Emptiness is judged
// by kind: an empty low_level_exp object is written, while an empty exp_share list is skipped and
// its key stays absent.
TEST(CombatPayout, TheStampWritesWhatTheTableSupplies) {
  Party party(3, Json{{"id", 1}, {"fight_bg", 2}, {"talent_above", 9}});
  const Json table = Json::parse(R"({"level_range": [10, 20], "fight_bg": 7.0, "low_level_exp": {},
      "talent_above": 0, "exp_above": "40", "exp_share": [], "fixed_exp": [[40, 1000]]})");
  Party& same = stamp_zone(party, table);
  EXPECT_EQ(&same, &party);
  for (const Json& m : party) {
    EXPECT_EQ(m["fight_bg"], 7);
    EXPECT_EQ(m["low_level_exp"], Json::object());
    EXPECT_EQ(m["exp_band"], Json({{"floor", 10}, {"ceiling", 20}}));
    EXPECT_EQ(m["talent_above"], 9) << "a zero leaves the member's own";
    EXPECT_EQ(m["exp_above"], 40);
    EXPECT_FALSE(m.contains("exp_share"));
    EXPECT_EQ(m["fixed_exp"], Json::parse("[[40, 1000]]"));
  }
  Party kept(1, Json{{"fight_bg", 2}});
  stamp_zone(kept, Json::object());
  EXPECT_EQ(kept[0], Json({{"fight_bg", 2}}));
  Party untouched(2, Json{{"id", 1}});
  // The level range here is good and only exp_above is unreadable, so a stamp that wrote keys as
  // it read them would leave an exp_band behind on the member.
  EXPECT_THROW(stamp_zone(untouched, Json::parse(R"({"level_range": [1, 2], "exp_above": "lots"})")),
               core::ValueError);
  EXPECT_EQ(untouched[0], Json({{"id", 1}})) << "read whole before any member changes";
}

// The two lookups treat the levels between entries differently. Flat steps hold the last step
// reached, so 49 still pays 1000 and 50 pays 500. Shares run in a straight line between points.
// Below the first entry and above the last, both take the nearest one.
TEST(CombatPayout, FlatStepsAndSharesBetweenPoints) {
  const Json steps = Json::parse("[[40, 1000], [50, 500]]");
  const std::pair<std::int64_t, std::int64_t> fixed[] = {
      {30, 1000}, {40, 1000}, {49, 1000}, {50, 500}, {90, 500}};
  for (auto [level, want] : fixed) EXPECT_EQ(fixed_exp_at(steps, level), want) << level;
  // A bare number serves every level asked for here and loses its fraction: 750.9 pays 750, not
  // 751.
  EXPECT_EQ(fixed_exp_at(Json(750.9), 3), 750);
  EXPECT_EQ(fixed_exp_at(Json(), 3), 0);
  EXPECT_EQ(fixed_exp_at(Json::array(), 3), 0);
  EXPECT_EQ(fixed_exp_at(Json::parse("[[10, 5], [10, 9]]"), 10), 9) << "the larger on one level";

  const Json points = Json::parse("[[40, 0.2], [50, 0.05]]");
  const Json unsorted = Json::parse("[[50, 0.05], [40, 0.2]]");
  // Level 45 is halfway from 40 to 50, so its share is 0.2 - 0.15 * 0.5 = 0.125. The same figures
  // are asked of the unsorted list, because a table's points may come in any order.
  const std::pair<std::int64_t, double> shares[] = {
      {30, 0.2}, {40, 0.2}, {45, 0.125}, {50, 0.05}, {60, 0.05}};
  for (auto [level, want] : shares) {
    EXPECT_DOUBLE_EQ(exp_share_at(points, level), want) << level;
    EXPECT_DOUBLE_EQ(exp_share_at(unsorted, level), want) << level;
  }
  EXPECT_DOUBLE_EQ(exp_share_at(Json(0.1), 7), 0.1);
  EXPECT_DOUBLE_EQ(exp_share_at(Json::array(), 7), 0.0);
  // A step needs both a level and a figure, and a lone number inside a step is refused rather than
  // read as zero.
  EXPECT_THROW(fixed_exp_at(Json::parse("[[1]]"), 1), core::ValueError);
  EXPECT_THROW(exp_share_at(Json("lots"), 1), core::ValueError);
}

// The factor can raise the payout but never cancel or invert it: hook results of 0 and -3 both
// read as 1. The hook is set through a free function and would outlast this test, hence the reset
// at both ends.
TEST(CombatPayout, TheLiveEventsFactor) {
  ks2::test::LogCapture log;
  testing::reset();
  EXPECT_EQ(wild_exp_mult(), 1) << "no live events";
  for (auto [factor, want] : {std::pair{0, 1}, {-3, 1}, {2, 2}}) {
    // The figure is copied into the hook because the hook stays set after this turn of the loop,
    // when the loop's own variable is gone.
    set_wild_exp_hook([f = factor] { return std::int64_t{f}; });
    EXPECT_EQ(wild_exp_mult(), want) << factor;
  }
  set_wild_exp_hook([]() -> std::int64_t { throw std::runtime_error("calendar gone"); });
  EXPECT_EQ(wild_exp_mult(), 1);
  // The capture has been open since the top of the test, so a count of one also shows that the
  // factors 0 and -3 were corrected without a log line.
  EXPECT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.contains("the wild exp factor could not be read", "ks2.combat"));
  testing::reset();
  EXPECT_EQ(wild_exp_mult(), 1);
}

// ---- The per-recipient rules of a won fight

struct ExpRules : test::FieldTest {
  // Builds a fresh fight, then overwrites its payout rules through the probe, so no figure carries
  // over from an earlier call. The text "null" clears the band, the bonus and the share, but fixed
  // stays a Json value whose empty forms are "0" and "[]".
  void zone(const char* band, const char* bonus = "null", std::int64_t above = 0, const char* fixed = "0",
            const char* share = "null") {
    build({});
    const Json range = Json::parse(band);
    probe(*b).exp_band() = range.is_null() ? std::nullopt : std::optional<Json>(range);
    const Json x = Json::parse(bonus);
    probe(*b).exp_bonus() = x.is_null() ? std::nullopt : std::optional<Json>(x);
    probe(*b).exp_above() = above;
    probe(*b).fixed_exp() = Json::parse(fixed);
    const Json sh = Json::parse(share);
    probe(*b).exp_share() = sh.is_null() ? std::nullopt : std::optional<Json>(sh);
  }
};

// Both ends belong to the band, and a missing or null end is open. Being out of the band is not
// the same as being above it: level 9 against 10 to 20 is neither in nor above, which matters
// because exp_above pays only past the ceiling.
TEST_F(ExpRules, BandsAndTheAboveTest) {
  struct Case {
    const char* band;
    std::int64_t level;
    bool in, above;
  };
  const Case cases[] = {
      {"null", 1, true, false},
      {"null", 999, true, false},
      {"{}", 50, true, false},
      {R"({"floor": 10, "ceiling": 20})", 10, true, false},
      {R"({"floor": 10, "ceiling": 20})", 20, true, false},
      {R"({"floor": 10, "ceiling": 20})", 9, false, false},
      {R"({"floor": 10, "ceiling": 20})", 21, false, true},
      {R"({"floor": null, "ceiling": 20})", 1, true, false},
      {R"({"ceiling": 20})", 21, false, true},
      {R"({"floor": 10})", 500, true, false},
  };
  for (const Case& c : cases) {
    zone(c.band);
    EXPECT_EQ(probe(*b)._in_band(c.level), c.in) << c.band << " " << c.level;
    EXPECT_EQ(probe(*b)._above_band(c.level), c.above) << c.band << " " << c.level;
  }
}

// The band is tested first: outside it a recipient gets the token of 40, or exp_above times mult
// when above the ceiling. Inside, a fixed figure beats a share, and a share beats the plain payout
// with its starter boost. Worked: level 15 reaches the step of 90, and 90 * 1.25 = 112.5 rounds to
// the even 112. A share of 0.25 on a need of 1000 gives 250.
TEST_F(ExpRules, WhatARecipientTakes) {
  const char* band = R"({"floor": 10, "ceiling": 20})";
  struct Case {
    const char* name;
    const char* band;
    const char* bonus;
    std::int64_t above;
    const char* fixed;
    const char* share;
    std::int64_t level, base;
    double mult;
    std::optional<std::int64_t> need;
    std::int64_t want;
  };
  const Case cases[] = {
      {"no band: the payout", "null", "null", 0, "0", "null", 99, 300, 1.0, std::nullopt, 300},
      {"below the floor with exp_above set: the token", band, "null", 500, "0", "null", 9, 300, 1.2,
       std::nullopt, 40},
      {"above the ceiling with exp_above 500 x1.2", band, "null", 500, "0", "null", 21, 300, 1.2,
       std::nullopt, 600},
      {"above the ceiling, exp_above 0: the token, never scaled", band, "null", 0, "0", "null", 21, 300, 1.2,
       std::nullopt, 40},
      {"fixed and share both set: the fixed figure", band, "null", 0, "[[1, 70], [15, 90]]", "0.5", 15, 300,
       1.25, 100, 112},
      {"a bare fixed figure, no starter boost", band, R"({"max_level": 30, "multiplier": 3})", 0, "70",
       "null", 12, 300, 1.0, std::nullopt, 70},
      {"the share of the need", band, "null", 0, "0", "0.25", 12, 300, 1.0, 1000, 250},
      {"a share but no need: the payout with the boost", band, R"({"max_level": 30, "multiplier": 3})", 0,
       "0", "0.25", 12, 300, 1.0, std::nullopt, 900},
      {"the starter boost at its last level", "null", R"({"max_level": 5, "multiplier": 3})", 0, "0", "null",
       5, 100, 1.0, std::nullopt, 300},
      {"past it", "null", R"({"max_level": 5, "multiplier": 3})", 0, "0", "null", 6, 100, 1.0, std::nullopt,
       100},
      {"a boost without max_level", "null", R"({"multiplier": 3})", 0, "0", "null", 1, 100, 1.0, std::nullopt,
       100},
      {"a zero payout in the band", band, "null", 0, "0", "null", 15, 0, 1.0, std::nullopt, 0},
      {"halves round to even", "null", "null", 0, "0", "null", 1, 5, 0.5, std::nullopt, 2},
      {"the pet's share", "null", "null", 0, "0", "null", 1, 300, 1.25, std::nullopt, 375},
  };
  for (const Case& c : cases) {
    zone(c.band, c.bonus, c.above, c.fixed, c.share);
    EXPECT_EQ(probe(*b)._exp_for(c.level, c.base, c.mult, c.need), c.want) << c.name;
  }
  // A share alone or a fixed figure alone makes the payout flat, with no band needed. An empty
  // list of steps counts as no fixed figure.
  zone("null", "null", 0, "0", "0.25");
  EXPECT_TRUE(probe(*b).flat_payout());
  zone("null", "null", 0, "[]", "null");
  EXPECT_FALSE(probe(*b).flat_payout());
  zone("null", "null", 0, "40", "null");
  EXPECT_TRUE(probe(*b).flat_payout());
}

// Outside the band the gold is a flat 300. Inside it is 2500 plus one draw, so a draw of 1500
// gives 4000. The roll passed in supplies the draw, and a fight without a band counts each level
// as inside.
TEST_F(ExpRules, WildGold) {
  zone(R"({"floor": 10, "ceiling": 20})");
  EXPECT_EQ(probe(*b).wild_gold(21), 300);
  EXPECT_TRUE(rng->calls().empty()) << "no draw outside the band";
  rules::rng::Scripted roll({std::uint64_t{0}, std::uint64_t{1500}});
  EXPECT_EQ(probe(*b).wild_gold(15, &roll), 2500);
  EXPECT_EQ(probe(*b).wild_gold(15, &roll), 4000);
  EXPECT_EQ(roll.left(), 0u);
  zone("null");
  rules::rng::Scripted own({std::uint64_t{7}});
  EXPECT_EQ(probe(*b).wild_gold(1, &own), 2507);
}

}  // namespace
}  // namespace ks2::server::combat
