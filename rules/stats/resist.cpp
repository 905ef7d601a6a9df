// The rank chart, the swing figures of a fight, and resistances and reborn-path bonuses.
#include <algorithm>
#include <cmath>

#include "core/arith.h"
#include "rules/stats/stats.h"

namespace ks2::rules::stats {

namespace {

// Row figures are built as text from whole numbers, so nothing passed here can show a decimal
// part.
std::string num(Int v) {
  return std::to_string(v);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Rank chart

std::string_view rank_for(Int level, Int reborn) {
  // The tier is held to 0..MAX_REBORN, then searched downward: a level that no row of tier 2
  // covers is looked up in tier 1, then in tier 0. A level that no row covers at all gets the name
  // of the chart's first row, so the caller always receives a name.
  Int tier = std::max<Int>(0, std::min(reborn, MAX_REBORN));
  for (Int t = tier; t >= 0; --t) {
    for (const RankRow& row : RANK_CHART) {
      if (row.tier == t && row.first <= level && level <= row.last) return row.name;
    }
  }
  return RANK_CHART.front().name;
}

// ---------------------------------------------------------------------------------------
// Critical, berserk and combo figures

double crit_share(Int hit, bool monster) {
  double base = monster ? MONSTER_CRIT_HP_SHARE : CRIT_HP_SHARE;
  // The first hit keeps the whole base share and each later one gives up CRIT_COMBO_FALL, so hit 3
  // loses it twice. Hits of 0 or below count as the first, and the share stops at 0.
  return std::max(0.0, base - CRIT_COMBO_FALL * static_cast<double>(std::max<Int>(0, hit - 1)));
}

double berserk_multiplier(double dmg, bool monster) {
  double d = std::max(0.0, dmg);
  // Monsters grow in a straight line (a dmg of 50 adds half of BERSERK_PER_POINT), characters with
  // the square of dmg. A negative dmg was already raised to 0, which gives exactly 1.0.
  if (monster) return 1.0 + static_cast<double>(BERSERK_PER_POINT) * d / 100.0;
  return 1.0 + BERSERK_SQUARE * d * d;
}

double combo_factor(Int hit) {
  // Hit 1 raises COMBO_KEEP to the power 0 and so stays at 1.0; hit 3 gives its square.
  return std::pow(COMBO_KEEP, static_cast<double>(std::max<Int>(0, hit - 1)));
}

Int combo_count(std::optional<Int> points) {
  Int p = points.value_or(0);
  return std::max<Int>(0, std::min(p, COMBO_MAX));
}

// ---------------------------------------------------------------------------------------
// Resistances and reborn-path bonuses

std::optional<std::string_view> element_label(std::string_view element) {
  // ELEMENTS and ELEMENT_LABELS are matched by position, so a change of order in one needs the
  // same change in the other.
  for (std::size_t i = 0; i < ELEMENTS.size(); ++i) {
    if (ELEMENTS[i] == element) return ELEMENT_LABELS[i];
  }
  return std::nullopt;
}

Int cap_resist(std::optional<double> value) {
  double v = value.value_or(0.0);
  if (v == 0.0) return 0;
  // Only the upper side is limited: 12.9 drops to 12 before it meets the ceiling, while a negative
  // bonus passes through as a negative resistance.
  return std::min(RESIST_CEILING, core::trunc_to<Int>(v));
}

// Class, level, reborn and allocation have no influence: the figure comes from gear alone, through
// the shorter overload.
Int element_resistance(std::string_view element, Int /*class_byte*/, Int /*level*/, Int /*reborn*/,
                       const Allocation& /*allocated*/, const BonusMap& gear) {
  return element_resistance(element, gear);
}

Int element_resistance(std::string_view element, const BonusMap& gear) {
  return cap_resist(bonus_value(gear, "res_" + std::string(element)));
}

ReflectFigures reflect_figures(const BonusMap& bonus) {
  auto v = [&](std::string_view key) { return bonus_int(bonus, key); };
  ReflectFigures out;
  // Physical reflection adds two families of keys, so a phys rate of 5 and a melee rate of 3 show
  // as 8; magic reads a single family.
  out.physical = {v("phys_reflect_rate") + v("melee_reflect_rate"),
                  v("phys_reflect_dmg") + v("melee_reflect_dmg")};
  out.magic = {v("magic_reflect_rate"), v("magic_reflect_dmg")};
  return out;
}

ResistanceRows resistances(Int class_byte, Int level, Int reborn, const Allocation& allocated,
                           const BonusMap& gear) {
  const BonusMap& g = gear;
  auto v = [&](std::string_view key) { return bonus_int(g, key); };
  // Rate and value share one cell: 12 and 30 become "12% 30".
  auto pair = [](Int rate, Int value) { return num(rate) + "% " + num(value); };
  ReflectFigures reflect = reflect_figures(g);

  ResistanceRows rows;
  // Crit Resist sums two keys and stops at 100, so 70 and 45 show 100%, but it has no lower limit.
  // Drain and death go through cap_resist under their bare keys, without the "res_" prefix that
  // the elements use.
  rows.combat = {
      {"Hit Rate", num(BASE_HIT_RATE + v("hit")) + "%"},
      {"Dodge", num(BASE_DODGE + v("dodge")) + "%"},
      {"Drain Resistance", num(cap_resist(bonus_value(g, "drain")))},
      {"Berserk Rate/Dmg", pair(v("berserk_rate"), v("berserk_dmg"))},
      {"Critical Rate/Dmg", pair(CRIT_RATE + v("crit_rate"), CRIT_DAMAGE + v("crit_dmg"))},
      {"Crit Resist", num(std::min<Int>(100, v("res_crit") + v("crit"))) + "%"},
      {"Combo Rate/Count", pair(v("combo_rate"), combo_count(v("combo_count")))},
      {"Counter Rate/Dmg", pair(v("counter_rate"), v("counter_dmg"))},
      {"Pierce Rate/Dmg", pair(v("pierce_rate"), v("pierce_dmg"))},
      {"Pierce Resist", num(v("res_pierce"))},
      {"Magic Reflect", pair(reflect.magic.rate, reflect.magic.value)},
      {"Melee Reflect", pair(reflect.physical.rate, reflect.physical.value)},
      {"Death Resist", num(cap_resist(bonus_value(g, "death"))) + "%"},
  };
  for (std::size_t i = 0; i < ELEMENTS.size(); ++i) {
    rows.elements.push_back({std::string(ELEMENT_LABELS[i]) + " Resistance",
                             num(element_resistance(ELEMENTS[i], class_byte, level, reborn, allocated, g))});
  }
  return rows;
}

BonusMap path_resistances(std::span<const Pick> path) {
  BonusMap out;
  for (const Pick& p : path) {
    // Clamping comes first because the code indexes the table: class 2, gender 1 gives code 6 and
    // so index 5. A pick that occurs twice in the path adds its block twice.
    Pick clamped = _pick(p.cls, p.gender);
    const ResistBlock& block =
        PICK_RESIST[static_cast<std::size_t>(pick_code(clamped.cls, clamped.gender) - 1)];
    for (const BonusEntry& e : block.items()) {
      double& slot = out[e.key];
      slot = static_cast<double>(core::checked_add(core::trunc_to<Int>(slot), e.value));
    }
  }
  return out;
}

BonusMap merge_bonus(std::span<const BonusMap* const> maps) {
  BonusMap out;
  for (const BonusMap* m : maps) {
    // A null entry counts as an empty map, so a caller may leave a source out without shortening
    // the list.
    if (m == nullptr) continue;
    for (const auto& [key, value] : *m) {
      double& slot = out[key];
      // Fractions are dropped from each value before it is added, not from the sum: 1.5 and 1.5
      // merge to 2. Even a key found in one map only loses its fraction.
      slot = static_cast<double>(core::checked_add(core::trunc_to<Int>(slot), core::trunc_to<Int>(value)));
    }
  }
  return out;
}

}  // namespace ks2::rules::stats
