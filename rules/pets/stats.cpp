/*
 * Computes a pet's combat figures, experience needs and stat points from its level, allocation,
 * growth and species entry. compute_stats is the centre: it settles the growth, adds level and
 * allocation into raw attributes, weights those by the species' rates, and derives Health, Mana,
 * Attack and Speed from the two sets. stats_for feeds it from a stored record. The experience,
 * point and wild-fight functions stand apart from that path and work from levels and rebirth
 * counts.
 */
#include "rules/pets/stats.h"

#include <algorithm>
#include <cmath>

#include "core/arith.h"
#include "core/error.h"
#include "rules/common/table_value.h"

namespace ks2::rules::pets {

namespace {

using stats::ATTRS;

Int rounded(double x) {
  return core::round_to<Int>(x);
}

// The growth figure: the given growth when it is not 0, else the species' lowest.
double growth_of(const Json& spec, std::optional<double> growth) {
  if (growth && *growth != 0.0) return *growth;
  return growth_range(spec).first;
}

// The species' base rate of an attribute, RATE_REF's when the entry has none.
double rate_of(const Json& spec, std::string_view key) {
  if (spec.is_object()) {
    auto rates = spec.find("rates");
    if (rates != spec.end() && rates->is_object()) {
      auto r = rates->find(std::string(key));
      if (r != rates->end()) return table_value::require_real(*r, "rate " + std::string(key));
    }
  }
  // Callers divide by this same reference, so a missing rate gives a ratio of 1 and leaves the
  // figure unscaled.
  return RATE_REF[key];
}

// A missing tier, or one that is not text, matches no table entry and scales by 1.0.
double tier_scale(const Json& spec) {
  std::string tier;
  if (spec.is_object()) {
    auto t = spec.find("tier");
    if (t != spec.end() && t->is_string()) tier = t->get<std::string>();
  }
  for (const auto& [name, scale] : TIER_ATK_SCALE) {
    if (name == tier) return scale;
  }
  return 1.0;
}

stats::Weights weighted_attributes(const Json& spec, const stats::Attributes& raw, double g) {
  stats::Weights out;
  for (std::size_t i = 0; i < ATTRS.size(); ++i) {
    const std::string_view k = ATTRS[i];
    // With raw Strength 100, a rate of 78 and growth 1.5: 100 * 78 / 65 * 1.5 * 1.2 = 216.
    out.values[i] = static_cast<double>(raw.values[i]) * rate_of(spec, k) / RATE_REF[k] * g * GROWTH_SCALE[k];
  }
  return out;
}

Int whole_of(const Json& v, std::string_view what) {
  if (auto n = table_value::integer_part(v, {.booleans = true})) return *n;
  throw core::ValueError(std::string(what) + ": not a number: " + v.dump());
}

}  // namespace

// Negative points pass through unchanged; compute_stats later rejects those that push the weighted
// Strength below 0.
stats::Allocation allocation_of(const Json& allocated) {
  stats::Allocation out;
  if (allocated.is_null()) return out;
  if (!allocated.is_object()) throw core::ValueError("allocated: not a record: " + allocated.dump());
  for (const auto& [key, v] : allocated.items()) out[key] = whole_of(v, "allocated " + key);
  return out;
}

stats::Attributes total_attributes(Int level, const Json& allocated) {
  return stats::total_attributes(0, level, allocation_of(allocated));
}

PetStats compute_stats(const Json& spec, Int level, const Json& allocated, std::optional<double> growth) {
  const double g = growth_of(spec, growth);
  const stats::Attributes raw = total_attributes(level, allocated);
  const stats::Weights a = weighted_attributes(spec, raw, g);
  const Int lvl = std::max<Int>(1, level);
  const Int raw_int = raw["int"];
  // Splits off the share of weighted Intelligence that comes from level alone, since it earns 54
  // Mana a point against 27 for the rest. At level 50 with 150 allocated and neutral weights,
  // natural is 50, giving 50 * 54 + 150 * 27 = 6750 on top of base and floor. Raw Intelligence of
  // 0 would divide by zero, hence the test.
  const double natural =
      raw_int == 0 ? 0.0 : a["int"] * static_cast<double>(lvl) / static_cast<double>(raw_int);
  const double floor = static_cast<double>(stats::mp_floor_at(MP_FLOOR_TOP, lvl));
  const double mp = MP_BASE + floor + natural * MP_PER_NATURAL_INT + (a["int"] - natural) * MP_PER_INT;
  const double sta_pts =
      static_cast<double>(raw["vit"]) + stats::STR_TO_STA * static_cast<double>(raw["str"]);
  // The Vitality rate enters Health by its square root, and only on the per-point part: a rate
  // four times the reference doubles that part. This is why Health uses the raw attributes and not
  // the weighted ones, which already hold the full rate.
  const double pull = std::sqrt(rate_of(spec, "vit") / RATE_REF["vit"]);
  const double hp = HP_BASE + PET_HP_LEVEL * static_cast<double>(lvl) * g +
                    PET_HP_STA_SCALE * HP_PER_VIT * GROWTH_SCALE["vit"] * g * pull * sta_pts;
  // Must come before the power below: a negative base with a fractional exponent gives NaN, which
  // cannot be rounded to an Int.
  if (a["str"] < 0) throw core::ValueError("the allocation leaves the weighted Strength below 0");
  const double atk =
      (ATK_BASE + ATK_CURVE_K * std::pow(a["str"], ATK_CURVE_POWER)) * PET_ATK_SCALE * tier_scale(spec);
  PetStats out;
  out.level = lvl;
  out.max_hp = std::max<Int>(1, rounded(hp));
  out.max_mp = std::max<Int>(0, rounded(mp));
  // Arranged so that, before rounding, full Mana equals MP_BASE + mp_floor + weighted Intelligence
  // * MP_PER_INT; a natural share of 50 adds 50 * 27 = 1350 here.
  out.mp_floor = rounded(floor + natural * (MP_PER_NATURAL_INT - MP_PER_INT));
  out.mp_ref = std::max<Int>(0, rounded(MP_BASE + floor + natural * MP_PER_NATURAL_INT));
  out.atk = std::max<Int>(1, rounded(atk));
  out.spd = std::max<Int>(
      1, rounded(SPD_BASE + PET_SPD_LEVEL * static_cast<double>(lvl) * g + a["dex"] * stats::SPD_PER_DEX));
  return out;
}

PetStats stats_for(const Json& pet) {
  auto field = [&](const char* key) -> const Json* {
    if (!pet.is_object()) return nullptr;
    auto it = pet.find(key);
    return it == pet.end() || it->is_null() ? nullptr : &*it;
  };
  const Json* sid = field("species");
  const Int species_id = sid ? whole_of(*sid, "species") : 0;
  const auto entry = species(species_id);
  static const Json empty = Json::object();
  const Json* level = field("level");
  const Json* allocated = field("allocated");
  const Json* growth = field("growth");
  return compute_stats(
      entry ? *entry : empty, level ? whole_of(*level, "level") : 1, allocated ? *allocated : Json(nullptr),
      growth ? std::optional<double>(table_value::require_real(*growth, "growth")) : std::nullopt);
}

Int exp_to_next(Int level, Int reborn) {
  return rounded(static_cast<double>(stats::exp_to_next(level, reborn)) * EXP_CURVE);
}

Int reborn_bonus_points(Int reborn) {
  // Keeps the index inside the three-entry table: 0 reads the first entry and 4 the last.
  const Int r = std::clamp<Int>(reborn, 1, 3);
  return PET_REBORN_BONUS_POINTS[static_cast<std::size_t>(r - 1)];
}

Int point_allowance(Int level, Int reborn) {
  const Int lvl = std::max<Int>(1, level);
  const Int r = std::clamp<Int>(reborn, 0, stats::MAX_REBORN);
  if (r == 0) return core::checked_mul(lvl, stats::FREE_POINTS_PER_LEVEL);
  // The rebirth pool replaces the first level's points, so at rebirth 2 a level 1 pet has exactly
  // 350. The level has no upper bound here, hence the checked arithmetic.
  return core::checked_add(reborn_bonus_points(r), core::checked_mul(lvl - 1, stats::FREE_POINTS_PER_LEVEL));
}

stats::Attributes roll_points(Int level, rng::Source* rng) {
  // The clamp also keeps the plain multiplication small. The result holds only the random points,
  // without the level's own share of each attribute.
  const Int points = stats::FREE_POINTS_PER_LEVEL * std::clamp<Int>(level, 1, ROLL_LEVEL_MAX);
  rng::Source& source = rng::or_default(rng);
  stats::Attributes out;
  for (Int i = 0; i < points; ++i) ++out.values[static_cast<std::size_t>(source.below(ATTRS.size()))];
  return out;
}

bool wild_exp_applies(Int pet_level, Int owner_level) {
  // Equal levels do not qualify.
  return pet_level < owner_level;
}

double wild_catch_up(Int pet_level, Int owner_level) {
  const Int gap = owner_level - pet_level;
  if (gap <= 0) return 1.0;
  // A pet 10 levels behind gets 1.5; from 40 levels on the cap of 3 holds.
  return std::min(WILD_CATCH_UP_MAX, 1.0 + static_cast<double>(gap) / WILD_CATCH_UP_STEP);
}

}  // namespace ks2::rules::pets
