// The figures of one cast: its size and bill, its magnitude and the player multipliers;
// status turns and figures; heals, drains and poisons; resistance and status refusal.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/arith.h"
#include "core/error.h"
#include "rules/skills/skills.h"
#include "rules/skills/values.h"
#include "rules/stats/stats.h"

namespace ks2::rules::skills {

using detail::member;
using detail::member_int;
using detail::member_int_set;
using detail::member_text;

namespace {

double real(Int v) {
  return static_cast<double>(v);
}

bool odd(Int v) {
  return v % 2 != 0;
}

// max(1, round(x)).
Int at_least_one(double x) {
  return std::max<Int>(1, core::round_to<Int>(x));
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Cast cost and magnitude

Int mp_cost(Int max_mp, Int skill_level, Int rank) {
  // The level is held to its valid range first, so an out-of-range level is priced like the
  // nearest end. A max_mp of 0 still costs 1 through at_least_one.
  const double lvl = real(clamp_level(skill_level));
  const double pct = MP_BASE_PCT + lvl * (MP_LEVEL_PCT + MP_RANK_PCT * real(rank));
  return at_least_one(real(max_mp) * pct / 100.0);
}

// Same shape as mp_cost but on the BILL_ percentages, and the only one of the two that
// free_casts() turns to 0. pack_row puts this figure in the row.
Int cast_cost(Int max_mp, Int skill_level, Int rank) {
  if (free_casts()) return 0;
  const double lvl = real(clamp_level(skill_level));
  const double pct = BILL_BASE_PCT + lvl * (BILL_LEVEL_PCT + BILL_RANK_PCT * real(rank));
  return at_least_one(real(max_mp) * pct / 100.0);
}

// Discounts only the part of the bar above mp_ref: a bar of 1000 with a reference of 600 is billed
// as 1000 - BILL_REF_SHARE * 400. A bar at or below the reference gets no discount.
Int bill_mp(Int max_mp, std::optional<Int> mp_ref) {
  if (!mp_ref || *mp_ref == 0) return max_mp;
  Int past = 0;
  // A far negative reference could overflow the subtraction, so it throws instead of wrapping.
  if (__builtin_sub_overflow(max_mp, *mp_ref, &past)) throw core::ValueError("MP bar out of range");
  past = std::max<Int>(0, past);
  return at_least_one(real(max_mp) - BILL_REF_SHARE * real(past));
}

// The percentage each skill level adds in mp_cost; magnitude reuses it, so both follow the same
// rank slope.
double rank_factor(Int rank) {
  return MP_LEVEL_PCT + MP_RANK_PCT * real(rank);
}

double level_factor(Int skill_level) {
  return real(clamp_level(skill_level)) / real(MAX_SKILL_LEVEL);
}

// Adds a part grown from caster level and rank to a part grown from the MP cost, then scales the
// sum by level_factor, so a low skill level shrinks both.
Int magnitude(Int cost, Int rank, Int skill_level, Int caster_level, bool partner) {
  Int size_rank = rank;
  double size = real(cost);
  if (partner && odd(size_rank)) {
    // A partner's single-target cast is sized as the next, multi-target rank.
    size_rank = rank + 1;
    const double lvl = real(clamp_level(skill_level));
    // The ratio of mp_cost's percentages at the two ranks restates the cost as if the next rank
    // had been cast; max MP cancels out.
    size = size * ((MP_BASE_PCT + lvl * rank_factor(size_rank)) / (MP_BASE_PCT + lvl * rank_factor(rank)));
  }
  const double base = BASE_PER_LEVEL * real(std::max<Int>(1, caster_level)) * rank_factor(size_rank);
  double out = (base + size * DAMAGE_PER_MP) * level_factor(skill_level);
  // Tests the rank passed in, not size_rank, so a partner's resized cast still gets the
  // single-target bonus.
  if (odd(rank)) out = out * SINGLE_TARGET_BONUS;
  return at_least_one(out);
}

// Flat at PLAYER_SCALE_LOW up to PLAYER_SCALE_FROM, then a straight line to PLAYER_SCALE_HIGH at
// PLAYER_SCALE_TO; the min keeps it flat beyond. Halfway between the two levels, t is 0.5.
double player_damage_scale(Int level) {
  if (level <= PLAYER_SCALE_FROM) return PLAYER_SCALE_LOW;
  const double t = std::min(1.0, real(level - PLAYER_SCALE_FROM) / real(PLAYER_SCALE_TO - PLAYER_SCALE_FROM));
  return PLAYER_SCALE_LOW + t * (PLAYER_SCALE_HIGH - PLAYER_SCALE_LOW);
}

double player_damage_factor(const core::Json& skill) {
  const core::Json* v = member(skill, "player_damage_factor");
  if (!v || !core::truthy(*v)) return 1.0;
  const double f = detail::real_of(*v, "player_damage_factor");
  // A value that passed the truthy test but reads as 0.0 also counts as unset, so it can't wipe
  // out the damage.
  return f == 0.0 ? 1.0 : f;
}

// Odd ranks get the bonus here too; otherwise the cap would cut away what magnitude granted them.
Int player_cap(Int rank) {
  return core::round_to<Int>(real(PLAYER_DAMAGE_CAP) * (odd(rank) ? SINGLE_TARGET_BONUS : 1.0));
}

// ---------------------------------------------------------------------------------------
// Status durations and figures

Int death_fuse(Int skill_level) {
  return DEATH_FUSE_BASE - clamp_level(skill_level);
}

// Level 1 adds nothing, because the division counts from level - 1. Were DURATION_EVERY 3, levels
// 1 to 3 would add 0 and level 4 the first DURATION_STEP.
Int status_rounds(Int base_rounds, Int skill_level) {
  return core::checked_add(
      std::max<Int>(1, base_rounds),
      DURATION_STEP * core::floor_div<Int>(clamp_level(skill_level) - 1, DURATION_EVERY));
}

Int turns_held(std::string_view behaviour, Int rounds) {
  return DISABLES.contains(behaviour) ? rounds - 1 : rounds;
}

// Runs in a straight line from magnitude at level 1 to magnitude_max at the top level: 10 and 30
// give 20 at the midpoint. Without magnitude_max the figure is the same at every level.
Int status_magnitude(const core::Json& block, Int skill_level) {
  const Int lo = member_int(block, "magnitude", 0);
  const Int hi = member_int(block, "magnitude_max", lo);
  const double t = real(clamp_level(skill_level) - 1) / real(MAX_SKILL_LEVEL - 1);
  Int spread = 0;
  if (__builtin_sub_overflow(hi, lo, &spread)) throw core::ValueError("status magnitude out of range");
  return core::round_to<Int>(real(lo) + real(spread) * t);
}

// Level 10 reaches the full ENHANCE_SWING_MAX and level 5 half of it. The clamp comes before the
// cast, so a huge or negative level can't leave the range of Int.
Int enhance_swing_points(Int level) {
  const double points = core::round_half_even(real(ENHANCE_SWING_MAX) * real(level) / 10.0);
  return static_cast<Int>(std::clamp(points, 0.0, real(ENHANCE_SWING_MAX)));
}

// True when the skill either cleanses an UNTARGETABLE status or inflicts one itself.
bool reaches_stoned(const core::Json& skill) {
  if (UNTARGETABLE.contains(member_int_set(skill, "cleanses", 0))) return true;
  return UNTARGETABLE.contains(member_int_set(status_of(skill), "id", 0));
}

std::string turns_line(Int skill_id, Int skill_level) {
  const SkillEntry skill = get(skill_id);
  if (!skill) return "";
  const core::Json block = status_of(*skill);
  if (block.empty()) return "";
  // A doom's length comes from death_fuse, which shrinks with skill level, so the block's rounds
  // are not read.
  if (kind_of(*skill) == K_DOOM) {
    return "Death in " + std::to_string(death_fuse(skill_level)) + " turns";
  }
  const Int n =
      turns_held(member_text(block, "behaviour"), status_rounds(member_int(block, "rounds", 1), skill_level));
  return "Lasts " + std::to_string(n) + " turn" + (n == 1 ? "" : "s");
}

// ---------------------------------------------------------------------------------------
// Heal, drain and poison

double heal_share(Int skill_level) {
  // The max keeps the divisor above 0 even if there were a single skill level.
  const double span = real(std::max<Int>(1, MAX_SKILL_LEVEL - 1));
  const double lvl = real(clamp_level(skill_level));
  return (HEAL_MIN_PCT + (HEAL_MAX_PCT - HEAL_MIN_PCT) * (lvl - 1.0) / span) / 100.0;
}

Int heal_amount(Int max_hp, Int skill_level) {
  return at_least_one(real(max_hp) * heal_share(skill_level));
}

double drain_share(Int skill_level, Int rank) {
  double pct = DRAIN_BASE_PCT + DRAIN_LEVEL_PCT * real(clamp_level(skill_level));
  // The bonus goes on before the cap, so odd ranks stop at DRAIN_MAX_PCT as well.
  if (odd(rank)) pct = pct * DRAIN_SINGLE_BONUS;
  return std::min(DRAIN_MAX_PCT, pct) / 100.0;
}

double poison_share(Int skill_level, Int rank) {
  // Shares are fractions, hence the cap's division by 100. drain_share arrives already capped, so
  // this is a second limit.
  return std::min(POISON_MAX_PCT / 100.0, drain_share(skill_level, rank) * POISON_OF_DRAIN);
}

std::string poison_line(Int skill_id, Int skill_level) {
  const SkillEntry entry = get(skill_id);
  // An unknown id becomes an empty object and goes through the same behaviour test as a known
  // skill.
  const core::Json skill = entry ? *entry : core::Json::object();
  if (member_text(status_of(skill), "behaviour") != B_DOT) return "";
  const double pct = poison_share(skill_level, rank_of(skill)) * 100;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f", pct);
  return std::string(buf) + "% of max HP a turn";
}

// ---------------------------------------------------------------------------------------
// Resistance and status refusal

namespace {

// A figure held to the resistance bounds: RESIST_MIN .. RESIST_MAX, or .. RESIST_CEILING raw.
Int held_resistance(Int figure, bool raw) {
  return std::clamp(figure, stats::RESIST_MIN, raw ? stats::RESIST_CEILING : stats::RESIST_MAX);
}

}  // namespace

// The first entry with the name wins. Bounds apply on reading, so stored figures may lie outside
// them; a missing element gives a plain 0.
Int resistance(const ResistFigures& resists, std::string_view element, bool raw) {
  if (element.empty() || resists.empty()) return 0;
  for (const auto& [name, figure] : resists)
    if (name == element) return held_resistance(figure, raw);
  return 0;
}

// Skill level and the caster's level lead eat into the resistance, and the rest is rescaled so
// that RESIST_MAX still means 1. With a RESIST_MAX of 100, 20 eaten and a resist of 60, the share
// is 40 / 80 = 0.5 before the curve. A higher-level target makes gap negative, which raises the
// share.
double status_refusal(Int resist, Int skill_level, Int caster_level, Int target_level) {
  if (resist >= stats::RESIST_MAX) return 1.0;
  if (resist <= 0) return 0.0;
  const double max_gap = real(STATUS_GAP_MAX_LEVELS);
  const double gap = std::clamp(real(caster_level) - real(target_level), -max_gap, max_gap);
  const double eaten =
      STATUS_RESIST_PER_SKILL_LEVEL * real(clamp_level(skill_level)) + STATUS_RESIST_PER_LEVEL_GAP * gap;
  const double room = real(stats::RESIST_MAX) - eaten;
  // Must precede the division: with everything eaten, room would be 0 or negative.
  if (room <= 0) return 0.0;
  const double share = std::clamp((real(resist) - eaten) / room, 0.0, 1.0);
  return std::pow(share, STATUS_REFUSAL_CURVE);
}

double status_duration_scale(Int resist) {
  if (resist <= 0) return 1.0;
  // However high the resistance, a tenth of the duration remains.
  return std::max(0.1, 1.0 - STATUS_RESIST_DURATION_SHARE * real(resist) / 100.0);
}

}  // namespace ks2::rules::skills
