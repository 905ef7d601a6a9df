// Levels, reborns, attribute points, race weights, reborn paths and derived stats.
#include "rules/stats/stats.h"

#include <gtest/gtest.h>

namespace ks2::rules::stats {
namespace {

using core::Json;

// ---- levels, reborns, point allowance and sprite numbers

TEST(StatsLevels, CapsAndGates) {
  struct Case {
    Int level, reborn;
    bool up, reborn_ok;
  };
  // The cap climbs by 20 with each reborn, from 100 to 160, and then stays there. A negative
  // reborn count is treated as 0.
  EXPECT_EQ(level_cap(-1), 100);
  EXPECT_EQ(level_cap(0), 100);
  EXPECT_EQ(level_cap(1), 120);
  EXPECT_EQ(level_cap(2), 140);
  EXPECT_EQ(level_cap(3), 160);
  EXPECT_EQ(level_cap(7), 160);
  // Levelling stops at the cap and reborn opens there, and it stays open above the cap, as at
  // level 101 with no reborn or 150 with one. From the third reborn on, level 160 is the end and
  // both answers are false.
  const Case cases[] = {
      {99, 0, true, false},  {100, 0, false, true},  {101, 0, false, true},  {119, 1, true, false},
      {120, 1, false, true}, {150, 1, false, true},  {160, 3, false, false}, {159, 3, true, false},
      {140, 2, false, true}, {200, 5, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "level " << c.level << " reborn " << c.reborn);
    EXPECT_EQ(can_level_up(c.level, c.reborn), c.up);
    EXPECT_EQ(can_reborn(c.level, c.reborn), c.reborn_ok);
  }
}

// Reborn counts are held to 1 through 3, so 0 and -4 give the first reborn's level 50 and 320
// points, and 5 gives the third's level 90 and 600 points.
TEST(StatsLevels, RebornStartAndPool) {
  EXPECT_EQ(reborn_start_level(0), 50);
  EXPECT_EQ(reborn_bonus_points(0), 320);
  EXPECT_EQ(reborn_start_level(-4), 50);
  EXPECT_EQ(reborn_start_level(2), 70);
  EXPECT_EQ(reborn_bonus_points(2), 460);
  EXPECT_EQ(reborn_start_level(5), 90);
  EXPECT_EQ(reborn_bonus_points(5), 600);
}

TEST(StatsLevels, PointAllowance) {
  struct Case {
    Int level, reborn, want;
  };
  // Each level is worth 4 points. After a reborn the count starts from that reborn's pool: level
  // 120 with one reborn is 320 + (120 - 50) * 4 = 600. Below the start level the pool still stands
  // whole, as at level 40. The level cap is not applied, so level 101 gives 404.
  const Case cases[] = {
      {0, 0, 0},     {1, 0, 4},    {100, 0, 400}, {101, 0, 404}, {-5, 0, 0},    {40, 1, 320},  {50, 1, 320},
      {120, 1, 600}, {70, 2, 460}, {140, 2, 740}, {90, 3, 600},  {160, 3, 880}, {160, 7, 880}, {10, -1, 40},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(point_allowance(c.level, c.reborn), c.want) << c.level << "/" << c.reborn;
  }
}

TEST(StatsLevels, TotalAttributes) {
  // Level 0 counts as level 1, so no attribute falls below 1.
  EXPECT_EQ(total_attributes(0, 0), (Attributes{{1, 1, 1, 1}}));
  for (Int cls : {0, 1, 2, 3, 9}) {
    // Each attribute is the level plus its allocated points, 37 + 5 = 42 for vit, whatever the
    // class. An allocation key that names no attribute is skipped, while indexing Attributes with
    // the same key throws.
    Attributes a = total_attributes(cls, 37, Allocation{{"vit", 5}, {"luck", 99}});
    EXPECT_EQ(a, (Attributes{{37, 42, 37, 37}}));
    EXPECT_EQ(a["vit"], 42);
  }
  EXPECT_THROW((void)Attributes{}["luck"], core::ValueError);
}

TEST(StatsLevels, ManaFloor) {
  const Int tops[] = {34400, 27520, 43200, 20480};
  for (Int cls = 0; cls < 4; ++cls) {
    EXPECT_EQ(mp_floor(cls, 160), tops[cls]);
    EXPECT_EQ(mp_floor(cls, 1), 0);
    EXPECT_EQ(mp_floor(cls, 0), 0);
  }
  // The figures follow top * (level / 160)^2.5, rounded to nearest. Level 80 gives 34400 * 0.17678
  // = 6081, and level 10 gives 33.59, which becomes 34, so truncating here would break the test.
  EXPECT_EQ(mp_floor(0, 80), 6081);
  // A class outside 0 to 3 takes the top of class 0. It is not clamped to the nearest class, which
  // for 9 would use 20480 and give a lower figure.
  EXPECT_EQ(mp_floor(9, 80), 6081);
  EXPECT_EQ(mp_floor(-1, 80), 6081);
  EXPECT_EQ(mp_floor(0, 6), 9);
  EXPECT_EQ(mp_floor(0, 10), 34);
  EXPECT_EQ(mp_floor(3, 100), 6325);
  EXPECT_GT(mp_floor_at(34400, 200), 34400);  // not capped at 160
}

TEST(StatsLevels, SpriteNumbers) {
  // class, gender -> reborn 0, 1, 2, 3
  for (Int cls = 0; cls < 4; ++cls) {
    for (Int g = 0; g < 2; ++g) {
      Int base = cls * 2 + g + 1;
      EXPECT_EQ(sprite_file(cls, g), base);
      EXPECT_EQ(sprite_file(cls, g, 1), base + 10);
      EXPECT_EQ(sprite_file(cls, g, 2), base + 20);
      // The offset stops at 20, so a third reborn shares the file of the second: class 2, gender 1
      // is 6 + 20 = 26.
      EXPECT_EQ(sprite_file(cls, g, 3), base + 20);
      EXPECT_EQ(sprite_file(cls, g, -1), base);
    }
  }
  EXPECT_EQ(sprite_file(3, 1), 8);
  EXPECT_EQ(sprite_file(0, 0, 1), 11);
  EXPECT_EQ(sprite_file(2, 1, 3), 26);
}

// ---- race weights, reborn paths and picks

TEST(StatsRace, PickClamp) {
  // Class is clamped to 0 through 3 and gender to 0 through 1, each on its own.
  EXPECT_EQ(_pick(5, 2), (Pick{3, 1}));
  EXPECT_EQ(_pick(-1, -1), (Pick{0, 0}));
  EXPECT_EQ(_pick(2, 1), (Pick{2, 1}));
}

TEST(StatsRace, WorkedWeights) {
  // These comparisons are exact on doubles, with no tolerance, so even reordering the
  // multiplications inside race_weights can fail them.
  EXPECT_EQ(race_weights(0, 0), (Weights{{6.0, 7.5, 5.0, 5.0}}));
  Weights kept = race_weights(0, 0, 1);
  EXPECT_EQ(kept, (Weights{{6.0, 8.4, 5.0, 5.0}}));
  // With no previous pick given, the first reborn counts the character's own pick as the previous
  // one. That lifts the inner factor from 1.25 to 1.4, and vit from 7.5 to 8.4.
  EXPECT_EQ(kept["vit"], 5.0 * (1.25 + 0.25 * 0.6) * 1.2);

  Weights rode = race_weights(3, 1, 3, Pick{1, 0});
  EXPECT_EQ(rode["str"], 9.45);
  EXPECT_EQ(rode["vit"], 6.6);
  EXPECT_EQ(rode["dex"], 6.525);
  EXPECT_EQ(rode["int"], 5.5);
  // The weight multiplies level plus points: (100 + 40) * 9.45 = 1323. Gender and reborn come
  // after the allocation here, whereas compute_stats takes reborn as its third argument and gender
  // after the gear.
  Weights scaled = _weighted_attributes(3, 100, Allocation{{"str", 40}}, 1, 3, Pick{1, 0});
  EXPECT_EQ(scaled["str"], 1323.0);

  Weights plain = race_weights(3, 1);
  // This is the double the product really yields, one step below the literal 6.9. The next check
  // makes sure the difference is not rounded away.
  EXPECT_EQ(plain["str"], 6.8999999999999995);
  EXPECT_NE(plain["str"], 6.9);
  EXPECT_EQ(plain["vit"], 6.6);
  EXPECT_EQ(plain["dex"], 5.25);
  EXPECT_EQ(plain["int"], 5.5);
}

TEST(StatsRace, PreviousPickRules) {
  // From the first reborn on, a missing previous pick means the character's own. Before any
  // reborn, a previous pick is ignored even when one is passed, and counts above 3 act as 3.
  EXPECT_EQ(race_weights(0, 0, 1), race_weights(0, 0, 1, Pick{0, 0}));
  EXPECT_EQ(race_weights(0, 0, 0, Pick{1, 0}), race_weights(0, 0));
  EXPECT_EQ(race_weights(2, 0, 2, Pick{9, 9})["int"], 7.25);
  EXPECT_EQ(race_weights(1, 1, 7, Pick{0, 0}), race_weights(1, 1, 3, Pick{0, 0}));
  EXPECT_EQ(race_weights(1, 1, 7, Pick{0, 0})["vit"], 5.0 * (1.3 + 0.85 * 0.6) * 1.2);
}

TEST(StatsRace, WeightedAttributesAtLevelZeroAreTheWeights) {
  for (Int cls = 0; cls < 4; ++cls) {
    // Level 0 is raised to 1 before the multiplication, so the result is the bare weights and not
    // zeros.
    EXPECT_EQ(_weighted_attributes(cls, 0, {}, 1, 2), race_weights(cls, 1, 2));
  }
}

Json path_record(Int reborn, Int cls, Int gender, std::optional<Json> path = std::nullopt) {
  Json r = {{"reborn", reborn}, {"class", cls}, {"gender", gender}};
  // The key is left out when no path is given. A path that is present but null or empty is a
  // separate case, built by hand in the table below.
  if (path) r["path"] = *path;
  return r;
}

TEST(StatsRace, WorkedPaths) {
  struct Case {
    Json record;
    std::vector<Pick> want;
  };
  // The result holds one pick per reborn plus the current one, which comes last and is taken from
  // class and gender. Recorded entries fill the earlier places. Missing ones repeat the last
  // recorded entry, or the current pick if there is none, and surplus ones are dropped. So reborn
  // 2 with only {0, 1} recorded gives {0, 1}, {0, 1}, {2, 0}. The reborn count is held to 0
  // through 3.
  const Case cases[] = {
      {path_record(0, 3, 1), {{3, 1}}},
      {path_record(2, 3, 1), {{3, 1}, {3, 1}, {3, 1}}},
      {path_record(1, 3, 1, Json::array({{1, 0}})), {{1, 0}, {3, 1}}},
      {path_record(2, 2, 0, Json::array({{0, 1}})), {{0, 1}, {0, 1}, {2, 0}}},
      {path_record(1, 0, 0, Json::array({{1, 0}, {2, 1}, {3, 0}})), {{1, 0}, {0, 0}}},
      {path_record(-1, 1, 1, Json::array({{2, 0}, {3, 0}})), {{1, 1}}},
      {path_record(9, 1, 1), {{1, 1}, {1, 1}, {1, 1}, {1, 1}}},
      // Entries are clamped; numeric text and reals count as integers.
      {path_record(1, 0, 1, Json::array({{"7", 4.9}})), {{3, 1}, {0, 1}}},
      {Json::object(), {{0, 0}}},
      {Json{{"reborn", 1}, {"path", nullptr}}, {{0, 0}, {0, 0}}},
      {Json{{"reborn", 1}, {"path", Json::array()}, {"class", 2}}, {{2, 0}, {2, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record.dump());
    EXPECT_EQ(path_of(c.record), c.want);
  }
}

TEST(StatsRace, PathDoesNotChangeTheRecord) {
  Json r = path_record(2, 2, 0, Json::array({{0, 1}}));
  Json before = r;
  (void)path_of(r);
  EXPECT_EQ(r, before);
}

TEST(StatsRace, MalformedPathsFail) {
  // Every entry must be a pair of values readable as integers. The records use reborn 1, so that
  // an earlier pick is needed and the entry is really read.
  const Json bad[] = {
      Json::array({{1, 0, 1}}),           Json::array({{1}}), Json::array({1}), Json::array({{"x", 0}}),
      Json::array({{1, Json::object()}}), Json("not a list"),
  };
  for (const Json& p : bad) {
    SCOPED_TRACE(p.dump());
    EXPECT_THROW(path_of(path_record(1, 0, 0, p)), core::ValueError);
    EXPECT_THROW(prev_pick_of(path_record(1, 0, 0, p)), core::ValueError);
  }
}

TEST(StatsRace, PreviousPickOf) {
  // Without a reborn there is no previous pick, even if the record carries a path. Otherwise the
  // answer is the pick just before the current one, which falls back to the current pick when no
  // path is recorded.
  EXPECT_EQ(prev_pick_of(path_record(0, 1, 0, Json::array({{2, 0}, {3, 0}}))), std::nullopt);
  EXPECT_EQ(prev_pick_of(path_record(1, 3, 1, Json::array({{1, 0}}))), (Pick{1, 0}));
  EXPECT_EQ(prev_pick_of(path_record(2, 3, 1)), (Pick{3, 1}));
}

TEST(StatsRace, PickCodes) {
  // The code is class * 2 + gender + 1 after clamping, so valid codes run from 1 to 8. Zero is
  // left free to mean no pick, and codes outside the range decode to nullopt.
  EXPECT_EQ(pick_code(1, 1), 4);
  EXPECT_EQ(pick_code(7, 3), 8);
  EXPECT_EQ(pick_from_code(4), (Pick{1, 1}));
  EXPECT_EQ(pick_from_code(0), std::nullopt);
  EXPECT_EQ(pick_from_code(9), std::nullopt);
  EXPECT_EQ(pick_from_code(-3), std::nullopt);
  for (Int c = -2; c < 6; ++c) {
    for (Int g = -2; g < 4; ++g) {
      // Going through the code and back gives the clamped pick, including for classes and genders
      // out of range.
      EXPECT_EQ(pick_from_code(pick_code(c, g)), _pick(c, g));
    }
  }
}

// ---- derived stats

struct StatsRow {
  Int level;
  Int max_hp, mp_floor, max_mp, mp_ref, atk, spd;
};

TEST(StatsDerived, WorkedHumanMale) {
  // Levels 0 and -3 must give the level 1 row, and the stats report the raised level as well.
  const StatsRow rows[] = {
      {1, 303, 0, 158, 158, 38, 11}, {6, 1416, 9, 807, 807, 203, 17}, {10, 2308, 34, 1344, 1344, 335, 22},
      {0, 303, 0, 158, 158, 38, 11}, {-3, 303, 0, 158, 158, 38, 11},
  };
  for (const StatsRow& r : rows) {
    SCOPED_TRACE(r.level);
    Stats s = compute_stats(0, r.level);
    EXPECT_EQ(s.level, std::max<Int>(1, r.level));
    EXPECT_EQ(s.reborn, 0);
    EXPECT_EQ(s.max_hp, r.max_hp);
    EXPECT_EQ(s.mp_floor, r.mp_floor);
    EXPECT_EQ(s.max_mp, r.max_mp);
    EXPECT_EQ(s.mp_ref, r.mp_ref);
    EXPECT_EQ(s.atk, r.atk);
    EXPECT_EQ(s.spd, r.spd);
    EXPECT_EQ(s.def, 0);
    EXPECT_TRUE(s.gear.empty());
    EXPECT_EQ(s.growth, 1.05);
  }
}

TEST(StatsDerived, WorkedRodeMale) {
  Allocation alloc{{"str", 100}, {"vit", 100}, {"dex", 100}, {"int", 96}};
  Stats s = compute_stats(3, 100, 0, alloc);
  EXPECT_EQ(s.max_hp, 39284);
  EXPECT_EQ(s.max_mp, 31443);
  EXPECT_EQ(s.mp_floor, 6325);
  EXPECT_EQ(s.mp_ref, 19155);
  EXPECT_EQ(s.atk, 8255);
  EXPECT_EQ(s.spd, 262);
}

TEST(StatsDerived, GearStatPointsCountLikeAllocatedPoints) {
  // Gear points join the allocation before the weights are applied, so 100 vit gives the same
  // health from either source. The gear map itself is still returned as passed.
  Stats by_gear = compute_stats(0, 6, 0, {}, BonusMap{{"vit", 100}});
  Stats by_points = compute_stats(0, 6, 0, Allocation{{"vit", 100}});
  EXPECT_EQ(by_gear.max_hp, 21216);
  EXPECT_EQ(by_points.max_hp, 21216);
  EXPECT_EQ(by_gear.max_mp, by_points.max_mp);
  EXPECT_EQ(by_gear.atk, by_points.atk);
  EXPECT_EQ(by_gear.gear, (BonusMap{{"vit", 100}}));
  EXPECT_TRUE(by_points.gear.empty());
  // The displayed attributes come from the plain allocation.
  EXPECT_EQ(total_attributes(0, 6), (Attributes{{6, 6, 6, 6}}));

  Stats int_gear = compute_stats(0, 6, 0, {}, BonusMap{{"int", 20}});
  Stats int_points = compute_stats(0, 6, 0, Allocation{{"int", 20}});
  EXPECT_EQ(int_gear.max_mp, 3367);
  EXPECT_EQ(int_points.max_mp, 3367);
  // Points in int raise max_mp from 807 to 3367 but leave mp_ref where it was. Points in str and
  // dex do not move it either.
  EXPECT_EQ(int_gear.mp_ref, 807);
  EXPECT_EQ(int_points.mp_ref, 807);
  EXPECT_EQ(compute_stats(0, 6, 0, Allocation{{"str", 9}, {"dex", 3}}).mp_ref, 807);
}

TEST(StatsDerived, FlatAndPercentGear) {
  // The percent part is rounded down and not toward zero: -10% of 303 is -30.3, taken as -31,
  // which leaves 272. Flat gear is added first, so the next case is 1426 + 142 = 1568.
  EXPECT_EQ(compute_stats(0, 1, 0, {}, BonusMap{{"hp_pct", -10}}).max_hp, 272);
  EXPECT_EQ(compute_stats(0, 6, 0, {}, BonusMap{{"hp", 10}, {"hp_pct", 10}}).max_hp, 1568);
  EXPECT_EQ(_pct(377, BonusMap{{"hp_pct", 10}}, "hp_pct"), 414);
  EXPECT_EQ(_pct(105, BonusMap{{"hp_pct", -10}}, "hp_pct"), 94);
  EXPECT_EQ(_pct(1, BonusMap{{"hp_pct", -50}}, "hp_pct"), 0);
  // The percent is cut to a whole number before use. At 0.9 it becomes 0, where the fraction would
  // have added 3.
  EXPECT_EQ(_pct(377, BonusMap{{"hp_pct", 0.9}}, "hp_pct"), 377);
  EXPECT_EQ(_pct(377, BonusMap{}, "hp_pct"), 377);

  Stats s = compute_stats(0, 1, 0, {},
                          BonusMap{{"atk", 2},
                                   {"atk_pct", 50},
                                   {"spd", 1.7},
                                   {"spd_pct", -100},
                                   {"def", 12.9},
                                   {"mp", 2},
                                   {"mp_pct", 100},
                                   {"res_fire", 5}});
  // Flat values lose their fraction too, so 1.7 spd adds 1 and 12.9 def gives 12. Unlike health
  // and mana, spd may end at 0.
  EXPECT_EQ(s.atk, 60);  // (38 + 2) + 20
  EXPECT_EQ(s.spd, 0);   // (11 + 1) - 12
  EXPECT_EQ(s.max_mp, 320);
  EXPECT_EQ(s.def, 12);
  EXPECT_EQ(s.gear.size(), 8U);
}

TEST(StatsDerived, HealthAndManaNeverFallToZero) {
  for (double pct : {-100.0, -101.0, -150.0, -1000.0}) {
    SCOPED_TRACE(pct);
    Stats s = compute_stats(0, 10, 0, {}, BonusMap{{"hp_pct", pct}, {"mp_pct", pct}});
    // The floor of 1 belongs to compute_stats, since _pct on its own can return 0. It also catches
    // percents below -100, which would otherwise go negative.
    EXPECT_EQ(s.max_hp, 1);
    EXPECT_EQ(s.max_mp, 1);
  }
  EXPECT_EQ(compute_stats(0, 10, 0, {}, BonusMap{{"hp", -100000}}).max_hp, 1);
  // The floor does not disturb small results: 2308 less 2285 leaves 23.
  EXPECT_EQ(compute_stats(0, 10, 0, {}, BonusMap{{"hp_pct", -99}}).max_hp, 23);
}

TEST(StatsDerived, ZeroGearStatLeavesTheAllocationAlone) {
  Allocation alloc{{"vit", 3}};
  // A gear entry of 0 must act like no entry, leaving the 3 allocated vit points in force.
  Stats with_zero = compute_stats(1, 20, 1, alloc, BonusMap{{"vit", 0}, {"str", 0}}, 1, Pick{2, 0});
  Stats without = compute_stats(1, 20, 1, alloc, {}, 1, Pick{2, 0});
  EXPECT_EQ(with_zero.max_hp, without.max_hp);
  EXPECT_EQ(with_zero.atk, without.atk);
}

TEST(StatsDerived, ArgumentsAreNotChanged) {
  Allocation alloc{{"str", 4}, {"other", 1}};
  BonusMap gear{{"str", 3}, {"hp", 7}};
  const Allocation alloc_before = alloc;
  const BonusMap gear_before = gear;
  (void)compute_stats(2, 30, 1, alloc, gear, 1, Pick{0, 1});
  EXPECT_EQ(alloc, alloc_before);
  EXPECT_EQ(gear, gear_before);
}

TEST(StatsDerived, GrowthOfAnyClass) {
  EXPECT_EQ(compute_stats(9).growth, 1.05);
  EXPECT_EQ(compute_stats(-1).growth, 1.05);
  EXPECT_EQ(compute_stats(2, 5, 3).reborn, 3);
}

TEST(StatsDerived, BadGearValueReachesTheCaller) {
  // NaN has no integer value, so it has to surface as an error and not turn into an arbitrary
  // health figure.
  EXPECT_THROW(compute_stats(0, 1, 0, {}, BonusMap{{"hp", std::nan("")}}), core::ValueError);
}

}  // namespace
}  // namespace ks2::rules::stats
