/*
 * Computes the amounts for one turn-in from a quest's rewards block and its nested scale, streak
 * and talent_ladder members. The level-dependent exp and streak figures share one straight-line
 * position between from_level and to_level. Exp passes through scaled_exp, then jitter_exp, and
 * swift_exp may double what comes out later. scaled_exp and jitter_exp need the same base and
 * scale, since the second holds the varied figure within the ends that the first ran between.
 */
#include "rules/quests/rewards.h"

#include <algorithm>
#include <chrono>

#include "core/arith.h"
#include "rules/common/table_value.h"
#include "rules/quests/values.h"

namespace ks2::rules::quests {

namespace {

using core::Json;
using core::member;

using values::figure;

// How far `level` lies between lo and hi, held inside [0, 1]; hi > lo.
double along(std::int64_t level, std::int64_t lo, std::int64_t hi) {
  const double t = static_cast<double>(level - lo) / static_cast<double>(hi - lo);
  return std::clamp(t, 0.0, 1.0);
}

// The scale's max_exp; `base` when absent.
std::int64_t top_of(const Json& scale, std::int64_t base) {
  // Tests for null, not for an unset figure, so an explicit max_exp of 0 counts and brings the exp
  // down to 0 at to_level.
  const Json& v = member(scale, "max_exp");
  return v.is_null() ? base : table_value::require_integer_part(v, "max_exp");
}

// A missing id is looked up as 0, so a set that listed 0 would give its bonus to every turn-in
// without an id.
bool named(std::optional<std::int64_t> id, auto const& set) {
  return std::find(set.begin(), set.end(), id.value_or(0)) != set.end();
}

}  // namespace

double streak_step(const Json& rewards, std::int64_t level) {
  const Json& step = member(member(rewards, "streak"), "step");
  if (!core::truthy(step)) return 0.0;
  if (!step.is_array()) return table_value::require_real(step, "streak step");
  // The first and last elements alone count. An empty list has already returned 0.0 above, so both
  // exist here.
  const double low = table_value::require_real(step.front(), "streak step");
  const double high = table_value::require_real(step.back(), "streak step");
  const Json& scale = member(rewards, "scale");
  const std::int64_t lo = figure(scale, "from_level");
  const std::int64_t hi = figure(scale, "to_level");
  if (hi <= lo) return low;
  return low + (high - low) * along(level, lo, hi);
}

std::int64_t scaled_exp(std::int64_t base, std::int64_t level, const Json& scale) {
  if (!core::truthy(scale) || base == 0) return base;
  const std::int64_t lo = figure(scale, "from_level");
  const std::int64_t hi = figure(scale, "to_level");
  const std::int64_t top = top_of(scale, base);
  if (hi <= lo) return base;
  const double t = along(level, lo, hi);
  // With base 100, max_exp 200 and levels 10 to 20, level 15 gives t = 0.5 and 150 exp; level 30
  // is held at t = 1 and gives 200.
  return static_cast<std::int64_t>(
      core::round_half_even(static_cast<double>(base) + static_cast<double>(top - base) * t));
}

double exp_roll(rng::Source* rng) {
  return rng::or_default(rng).uniform(1 - EXP_JITTER, 1 + EXP_JITTER);
}

double quest_exp_bonus(std::optional<std::int64_t> quest_id) {
  return named(quest_id, EXP_BONUS_QUESTS) ? EXP_BONUS : 1.0;
}

double fight_exp_bonus(std::optional<std::int64_t> fight_id) {
  return named(fight_id, EXP_BONUS_FIGHTS) ? EXP_BONUS : 1.0;
}

double effect_left(const Json& character, std::string_view field, std::optional<double> now) {
  const Json& v = member(character, field);
  const double until = core::truthy(v) ? table_value::require_real(v, field) : 0.0;
  // Seconds since the clock's epoch, so the record's moment must be kept in the same unit.
  const double at =
      now ? *now : std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  return std::max(0.0, until - at);
}

std::int64_t swift_exp(const Json& character, std::int64_t exp, const Json& rewards,
                       std::optional<double> now) {
  if (exp <= 0 || core::truthy(member(rewards, "no_swiftness"))) return exp;
  return effect_left(character, SWIFTNESS_UNTIL, now) > 0 ? exp * 2 : exp;
}

std::int64_t jitter_exp(std::int64_t amount, double roll, std::int64_t base, const Json& scale) {
  if (amount <= 0) return 0;
  const auto out = std::max<std::int64_t>(
      1, static_cast<std::int64_t>(core::round_half_even(static_cast<double>(amount) * roll)));
  if (!core::truthy(scale) || base == 0) return out;
  const std::int64_t top = top_of(scale, base);
  // The roll may not push the figure past the scale's ends: with base 100 and max_exp 200, 200
  // rolled at 1.05 gives 210 and comes back to 200. min and max order the bounds because clamp
  // needs low <= high, and max_exp may lie below the base.
  return std::clamp(out, std::min(base, top), std::max(base, top));
}

bool exp_cut_off(const Json& rewards, std::int64_t level) {
  const std::int64_t cut = figure(rewards, "no_exp_from");
  // A cut of 0 means no cut-off; the cut level itself already loses the exp.
  return cut != 0 && level >= cut;
}

std::int64_t talent_due(const Json& rewards, std::int64_t level) {
  const std::int64_t talent = figure(rewards, "talent");
  const std::int64_t floor = figure(rewards, "talent_from");
  return floor != 0 && level < floor ? 0 : talent;
}

std::int64_t ladder_talent(const Json& rewards, std::int64_t done_before) {
  const Json& ladder = member(rewards, "talent_ladder");
  const std::int64_t lo = figure(ladder, "from");
  const std::int64_t hi = figure(ladder, "to");
  const std::int64_t rounds = std::max<std::int64_t>(1, figure(ladder, "rounds", 1));
  const std::int64_t step = core::floor_mod(done_before, rounds);
  // Leaves before the division by rounds - 1. For from 10, to 30 and rounds 5, done_before 0, 2
  // and 4 pay 10, 20 and 30, and 5 starts again at 10.
  if (rounds == 1) return lo;
  const double rise = static_cast<double>(core::checked_mul(hi - lo, step)) / static_cast<double>(rounds - 1);
  return static_cast<std::int64_t>(core::round_half_even(static_cast<double>(lo) + rise));
}

}  // namespace ks2::rules::quests
