// The rank chart, the swing figures of a fight, resistances and reborn-path bonuses.
#include <gtest/gtest.h>

#include "rules/stats/stats.h"

namespace ks2::rules::stats {
namespace {

// ---- rank chart

TEST(StatsRank, WorkedRanks) {
  struct Case {
    Int level, reborn;
    std::string_view want;
  };
  // A rank needs a level within the limit of its rebirth count: 100, 120, 140 and 160 for counts 0
  // to 3. One level beyond falls back to Recruit, as 101/0 and 121/1 show. Counts below 0 read as
  // 0 and above 3 as 3. Many rows come in pairs on either side of a step, such as 14 and 15, 69
  // and 70, or 116 and 117, so a limit moved by one is noticed.
  const Case cases[] = {
      {100, 0, "Master Sergeant"},
      {101, 0, "Recruit"},
      {1, 1, "Recruit"},
      {49, 2, "Lance Corporal"},
      {50, 3, "Second Lieutenant"},
      {70, 3, "Lieutenant Colonel"},
      {116, 1, "Captain"},
      {117, 1, "Major"},
      {140, 2, "Brigadier General"},
      {140, 3, "General"},
      {160, 3, "General of the Army"},
      {160, 2, "Recruit"},
      {160, 5, "General of the Army"},
      {50, -1, "Corporal"},
      {14, 0, "Recruit"},
      {15, 0, "Private"},
      {34, 3, "Private"},
      {35, 1, "Lance Corporal"},
      {69, 0, "Corporal"},
      {70, 0, "Sergeant"},
      {89, 0, "Sergeant"},
      {90, 0, "Staff Sergeant"},
      {99, 0, "Staff Sergeant"},
      {69, 1, "Second Lieutenant"},
      {70, 1, "First Lieutenant"},
      {90, 1, "Captain"},
      {120, 1, "Major"},
      {121, 1, "Recruit"},
      {89, 2, "Lieutenant Colonel"},
      {90, 2, "Colonel"},
      {119, 2, "Colonel"},
      {120, 2, "Brigadier General"},
      {141, 2, "Recruit"},
      {90, 3, "Major General"},
      {119, 3, "Major General"},
      {120, 3, "Lieutenant General"},
      {139, 3, "Lieutenant General"},
      {159, 3, "General"},
      {161, 3, "Recruit"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rank_for(c.level, c.reborn), c.want) << c.level << "/" << c.reborn;
  }
  // Levels below 1 have no rank of their own at any rebirth count, including counts outside 0 to
  // 3.
  for (Int reborn = -1; reborn <= 5; ++reborn) {
    EXPECT_EQ(rank_for(0, reborn), "Recruit");
    EXPECT_EQ(rank_for(-10, reborn), "Recruit");
  }
}

// ---- critical, berserk and combo figures

TEST(StatsSwing, CritShare) {
  // The share does not depend on the hit figure, be it negative, zero or large; only the flag
  // changes it, from 25 to 10.
  for (Int hit : {-3, 0, 1, 7, 100}) {
    EXPECT_EQ(crit_share(hit), 25.0);
    EXPECT_EQ(crit_share(hit, true), 10.0);
  }
  EXPECT_EQ(crit_share(), 25.0);
}

TEST(StatsSwing, Berserk) {
  struct Case {
    double dmg, monster, other;
  };
  // Against a monster the multiplier is a line, 1 + 0.09 * dmg; otherwise it is a square, 1 +
  // 0.00127 * dmg * dmg. For 50 points that gives 5.5 and 1 + 3.175 = 4.175. Zero and negative
  // damage give 1.0 in both, which matters for the square, where -5 would otherwise count like 5.
  const Case cases[] = {
      {-5, 1.0, 1.0}, {0, 1.0, 1.0}, {10, 1.9, 1.127}, {50, 5.5, 4.175}, {100, 10.0, 13.7}, {200, 19.0, 51.8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dmg);
    EXPECT_DOUBLE_EQ(berserk_multiplier(c.dmg, true), c.monster);
    EXPECT_DOUBLE_EQ(berserk_multiplier(c.dmg), c.other);
  }
  // Compared exactly, where the loop above allows for rounding in the last places.
  EXPECT_EQ(berserk_multiplier(100, true), 10.0);
  EXPECT_EQ(berserk_multiplier(-1, true), 1.0);
  EXPECT_EQ(berserk_multiplier(-1), 1.0);
  // The square overtakes the line between 70 and 71 points.
  EXPECT_LT(berserk_multiplier(70), berserk_multiplier(70, true));
  EXPECT_GT(berserk_multiplier(71), berserk_multiplier(71, true));
  // The crossing in figures: at 70 the line gives 7.3 and the square 1 + 0.00127 * 4900 = 7.223;
  // one point later they are 7.39 and 7.40207.
  EXPECT_DOUBLE_EQ(berserk_multiplier(70, true), 7.3);
  EXPECT_DOUBLE_EQ(berserk_multiplier(70), 7.223);
  EXPECT_DOUBLE_EQ(berserk_multiplier(71, true), 7.39);
  EXPECT_DOUBLE_EQ(berserk_multiplier(71), 7.40207);
}

TEST(StatsSwing, Combo) {
  // The first hit counts in full, and numbers below 1 are treated like it.
  EXPECT_EQ(combo_factor(0), 1.0);
  EXPECT_EQ(combo_factor(1), 1.0);
  EXPECT_EQ(combo_factor(-4), 1.0);
  // Each further hit divides by 1.2, so the third has 1 / 1.44 = 0.6944.
  EXPECT_EQ(combo_factor(2), 0.8333333333333334);
  // Indexed by hit number and kept to four decimals, hence the tolerance of half a unit in the
  // last one.
  const double by_hit[] = {1.0, 1.0, 0.8333, 0.6944, 0.5787, 0.4823, 0.4019, 0.3349};
  for (Int hit = 0; hit <= 7; ++hit) {
    EXPECT_NEAR(combo_factor(hit), by_hit[hit], 0.00005) << hit;
  }
  // An absent figure counts as 0, and the rest is held between 0 and 7: 9 becomes 7 and -2 becomes
  // 0.
  EXPECT_EQ(combo_count(std::nullopt), 0);
  EXPECT_EQ(combo_count(0), 0);
  EXPECT_EQ(combo_count(3), 3);
  EXPECT_EQ(combo_count(9), 7);
  EXPECT_EQ(combo_count(-2), 0);
}

// ---- resistances and reborn-path bonuses

TEST(StatsResist, PageWithoutGear) {
  ResistanceRows rows = resistances(0);
  // What a character has without gear: 95 hit, 5 dodge and 10 for both critical figures,
  // everything else zero. Comparing the whole list also pins the order of the rows and which
  // figures carry a percent sign.
  const std::vector<ResistanceRow> combat = {
      {"Hit Rate", "95%"},
      {"Dodge", "5%"},
      {"Drain Resistance", "0"},
      {"Berserk Rate/Dmg", "0% 0"},
      {"Critical Rate/Dmg", "10% 10"},
      {"Crit Resist", "0%"},
      {"Combo Rate/Count", "0% 0"},
      {"Counter Rate/Dmg", "0% 0"},
      {"Pierce Rate/Dmg", "0% 0"},
      {"Pierce Resist", "0"},
      {"Magic Reflect", "0% 0"},
      {"Melee Reflect", "0% 0"},
      {"Death Resist", "0%"},
  };
  EXPECT_EQ(rows.combat, combat);
  const std::vector<ResistanceRow> elements = {
      {"Dark Resistance", "0"},    {"Flash Resistance", "0"}, {"Ice Resistance", "0"},
      {"Fire Resistance", "0"},    {"Melee Resistance", "0"}, {"Poison Resistance", "0"},
      {"Chaos Resistance", "0"},   {"Stun Resistance", "0"},  {"Hypnotize Resistance", "0"},
      {"Frailty Resistance", "0"},
  };
  EXPECT_EQ(rows.elements, elements);
}

// Gives the first row with the label. A label that is not there yields a text no row should hold,
// so the comparison fails and shows the reason.
std::string row_value(const std::vector<ResistanceRow>& rows, std::string_view label) {
  for (const auto& r : rows) {
    if (r.label == label) return r.value;
  }
  return "<missing>";
}

TEST(StatsResist, PageWithGear) {
  struct Case {
    BonusMap gear;
    std::string_view label;
    std::string want;
    bool element;
  };
  // Elements, drain and death stop at 160, but pierce resist does not. Negative figures stay as
  // they are, and fractions are cut, so 12.7 shows as 12. Crit resist adds two keys and stops at
  // 100: 80 + 40 shows 100%, 30 + 40 shows 70%. Melee reflect adds both rate keys, 10 + 5. Hit
  // rate may pass 100 and dodge may fall below 0: 95 + 7 = 102 and 5 - 10 = -5.
  const Case cases[] = {
      {{{"res_fire", 200}}, "Fire Resistance", "160", true},
      {{{"res_fire", -30}}, "Fire Resistance", "-30", true},
      {{{"res_physical", 12.7}}, "Melee Resistance", "12", true},
      {{{"drain", 200}}, "Drain Resistance", "160", false},
      {{{"res_pierce", 200}}, "Pierce Resist", "200", false},
      {{{"res_crit", 80}, {"crit", 40}}, "Crit Resist", "100%", false},
      {{{"res_crit", 30}, {"crit", 40}}, "Crit Resist", "70%", false},
      {{{"combo_count", 9}, {"combo_rate", 15}}, "Combo Rate/Count", "15% 7", false},
      {{{"phys_reflect_rate", 10}, {"melee_reflect_rate", 5}, {"phys_reflect_dmg", 20}},
       "Melee Reflect",
       "15% 20",
       false},
      {{{"magic_reflect_rate", 3}, {"magic_reflect_dmg", 4}}, "Magic Reflect", "3% 4", false},
      {{{"hit", 7}}, "Hit Rate", "102%", false},
      {{{"dodge", -10}}, "Dodge", "-5%", false},
      {{{"crit_rate", 6}, {"crit_dmg", 6}}, "Critical Rate/Dmg", "16% 16", false},
      {{{"berserk_rate", 12}, {"berserk_dmg", 24}}, "Berserk Rate/Dmg", "12% 24", false},
      {{{"counter_rate", 1}, {"counter_dmg", 2}}, "Counter Rate/Dmg", "1% 2", false},
      {{{"pierce_rate", 3}, {"pierce_dmg", 4}}, "Pierce Rate/Dmg", "3% 4", false},
      {{{"death", 300}}, "Death Resist", "160%", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Level, rebirths and allocated points differ from the bare page, yet the same base figures
    // come back: these rows move with gear alone.
    ResistanceRows rows = resistances(2, 50, 1, Allocation{{"int", 5}}, c.gear);
    EXPECT_EQ(row_value(c.element ? rows.elements : rows.combat, c.label), c.want);
  }
  EXPECT_EQ(element_resistance("fire", BonusMap{{"res_fire", 200}}), 160);
  EXPECT_EQ(element_resistance("fire", BonusMap{{"res_fire", -30}}), -30);
  // Fifty points in "int" add nothing; only the 5 from gear counts.
  EXPECT_EQ(element_resistance("fire", 3, 99, 2, Allocation{{"int", 50}}, BonusMap{{"res_fire", 5}}), 5);
  EXPECT_EQ(element_resistance("water"), 0);
}

TEST(StatsResist, Labels) {
  // The name on the page can differ from the one used in code. An unknown element has no label,
  // rather than an empty or made-up one.
  EXPECT_EQ(element_label("light"), "Flash");
  EXPECT_EQ(element_label("sleep"), "Hypnotize");
  EXPECT_EQ(element_label("wind"), std::nullopt);
}

TEST(StatsResist, CapResist) {
  EXPECT_EQ(cap_resist(std::nullopt), 0);
  EXPECT_EQ(cap_resist(0.0), 0);
  EXPECT_EQ(cap_resist(160), 160);
  EXPECT_EQ(cap_resist(161), 160);
  // The limit of 160 works upwards only, and the fraction is cut towards zero, so -950.5 becomes
  // -950 and not -951.
  EXPECT_EQ(cap_resist(-950.5), -950);
  EXPECT_EQ(cap_resist(12.9), 12);
}

TEST(StatsResist, PathBonus) {
  const Pick rodes[] = {{3, 0}, {3, 1}};
  // Both picks lie on path 3, and what they grant is added key by key into one map.
  BonusMap two = path_resistances(rodes);
  EXPECT_EQ(two, (BonusMap{{"drain", 24},
                           {"berserk_rate", 24},
                           {"berserk_dmg", 24},
                           {"crit_rate", 24},
                           {"crit_dmg", 24},
                           {"pierce_rate", 24},
                           {"pierce_dmg", 24},
                           {"combo_rate", 24},
                           {"combo_count", 2}}));
  // Out-of-range picks are pulled back to the nearest valid one: the first number from 5 to 3, the
  // second from 3 to 1. The result therefore equals that of the second entry in rodes alone.
  const Pick clamped[] = {{5, 3}};
  EXPECT_EQ(path_resistances(clamped), path_resistances(std::span<const Pick>(rodes).subspan(1)));
  EXPECT_TRUE(path_resistances({}).empty());

  // Path 1 appears twice with path 2 in between, which shows both the order of keys and the adding
  // up.
  const Pick mixed[] = {{1, 0}, {2, 1}, {1, 1}};
  BonusMap m = path_resistances(mixed);
  // Keys in the order first met; a key granted twice counts twice.
  std::vector<std::string> keys;
  // Walks the map itself, because its order is part of the result: a map sorted by key would fail
  // here.
  for (const auto& [k, v] : m) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"res_chaos", "res_stun", "dodge", "crit_rate", "crit_dmg",
                                            "res_water", "res_light", "res_dark", "death", "res_physical",
                                            "berserk_rate", "berserk_dmg"}));
  // A later grant adds to the earlier one and does not replace it.
  EXPECT_EQ(bonus_value(m, "res_chaos"), 18);
  EXPECT_EQ(bonus_value(m, "res_stun"), 18);
  EXPECT_EQ(bonus_value(m, "dodge"), 20);
}

TEST(StatsResist, MergeBonus) {
  EXPECT_TRUE(merge_bonus().empty());
  BonusMap a{{"hp", 5}};
  BonusMap b{{"hp", 2.9}, {"mp", -1.5}};
  std::optional<BonusMap> none;
  // Absent maps and an empty one are skipped, so callers may pass optional gear without checking
  // it first.
  BonusMap merged = merge_bonus(std::nullopt, a, none, b, BonusMap{});
  // Fractions are cut towards zero: 5 and 2.9 make 7, and -1.5 becomes -1.
  EXPECT_EQ(merged, (BonusMap{{"hp", 7}, {"mp", -1}}));
  // The merge builds a new map and leaves its inputs as they were, fractions included.
  EXPECT_EQ(a, (BonusMap{{"hp", 5}}));
  EXPECT_EQ(b, (BonusMap{{"hp", 2.9}, {"mp", -1.5}}));
  // The merge feeds the derived stats as one gear map.
  Stats s = compute_stats(0, 1, 0, {}, merge_bonus(a, std::optional<BonusMap>(BonusMap{{"hp", 10}})));
  // The merged gear carries 5 + 10 = 15 hp into the derived figure.
  EXPECT_EQ(s.max_hp, 318);
}

TEST(StatsResist, ReflectFigures) {
  ReflectFigures none = reflect_figures();
  // Without gear both pairs are zero, so callers need no special case.
  EXPECT_EQ(none.physical, (ReflectPair{0, 0}));
  EXPECT_EQ(none.magic, (ReflectPair{0, 0}));
  ReflectFigures r = reflect_figures(BonusMap{{"phys_reflect_rate", 10},
                                              {"melee_reflect_rate", 5},
                                              {"phys_reflect_dmg", 20.8},
                                              {"melee_reflect_dmg", 1},
                                              {"magic_reflect_rate", 7},
                                              {"magic_reflect_dmg", 9}});
  // The "phys" and "melee" keys feed one pair: rates 10 + 5 = 15, and damage 20.8 and 1 make 21
  // once the fraction is cut.
  EXPECT_EQ(r.physical, (ReflectPair{15, 21}));
  // Magic has one key for each figure and takes nothing from the physical ones.
  EXPECT_EQ(r.magic, (ReflectPair{7, 9}));
}

TEST(StatsResist, BadValuesReachTheCaller) {
  // NaN has no whole-number value, so the merge throws instead of handing on an arbitrary figure.
  EXPECT_THROW(merge_bonus(BonusMap{{"hp", std::nan("")}}), core::ValueError);
  // 1e300 does not fit an integer. Unlike a resistance above 160 it is not pulled back to a limit;
  // the error reaches whoever asked for the page.
  EXPECT_THROW(resistances(0, 1, 0, {}, BonusMap{{"hit", 1e300}}), core::ValueError);
}

}  // namespace
}  // namespace ks2::rules::stats
