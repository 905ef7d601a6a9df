// Monster instances, skill loadouts, level rolls, level gaps and capture chance.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "core/error.h"
#include "rules/common/table_value.h"
#include "rules/skills/skills.h"
#include "server/combat/config.h"
#include "server/combat/detail.h"
#include "server/combat/encounters.h"
#include "server/combat/values.h"

namespace ks2::server::combat {

using namespace values;

namespace {

// Held for every read and write of g_gap in this file.
std::mutex g_gap_mutex;
std::optional<GapSettings> g_gap;

}  // namespace

// The first call loads the configuration; later ones answer from what is held.
const GapSettings& gap_settings() {
  {
    std::lock_guard lock(g_gap_mutex);
    if (g_gap) return *g_gap;
  }
  // Called with the lock released, because std::mutex is not recursive and set_gaps takes the same
  // one. The last line reads g_gap without a test, so use_config has to leave it set.
  use_config(Config::load());
  std::lock_guard lock(g_gap_mutex);
  return *g_gap;
}

// Works on a copy, so the definition itself is untouched.
Json monster_instance(const Json& mdef, std::int64_t level) {
  if (!mdef.is_object()) throw core::ValueError("a monster definition is not an object");
  Json out = mdef;
  auto base = mdef.find("base");
  // A definition without "base" has fixed figures: the level asked for is ignored and its own is
  // used, or 1.
  if (base == mdef.end()) {
    out["level"] = int_or(mdef, "level", 1);
    return out;
  }
  // Growth counts from level 1, so level 1 has the bare base figures, and 0 or less is treated as
  // 1.
  const std::int64_t lvl = std::max<std::int64_t>(1, level);
  const double steps = static_cast<double>(lvl - 1);
  const Json& growth = core::member(mdef, "growth");
  out["level"] = lvl;
  for (const char* key : {"hp", "atk", "spd", "exp"}) {
    // A base of 100 with growth 12.5 at level 5 gives 100 + 12.5 * 4 = 150. The result is never
    // below 1.
    out[key] =
        std::max<std::int64_t>(1, nearest(real_or(*base, key, 1.0) + real_or(growth, key, 0.0) * steps));
  }
  // Written only when the base names it, and here 0 is allowed.
  if (base->is_object() && base->contains("mp")) {
    out["mp"] =
        std::max<std::int64_t>(0, nearest(real_or(*base, "mp", 0.0) + real_or(growth, "mp", 0.0) * steps));
  }
  return out;
}

// All skills share the one skill_level, at least 1, and a repeated id is kept once.
std::map<std::int64_t, std::int64_t> monster_loadout(const Json& mdef) {
  std::map<std::int64_t, std::int64_t> out;
  const std::int64_t level = std::max<std::int64_t>(1, int_or(mdef, "skill_level", 1));
  const Json& skills = core::member(mdef, "skills");
  if (!skills.is_array()) return out;
  for (const Json& id : skills) {
    const std::optional<std::int64_t> key = rules::table_value::integer_part(id);
    // A skill the table no longer knows is never cast.
    if (key && rules::skills::get(*key)) out[*key] = level;
  }
  return out;
}

std::int64_t roll_level(const Json& table, std::optional<std::int64_t> player_level,
                        rules::rng::Source* rng) {
  // With no band the range is 1 to 1.
  std::int64_t lo = 1;
  std::int64_t hi = 1;
  const Json& band = core::member(table, "level_range");
  if (core::truthy(band)) {
    if (!band.is_array() || band.size() < 2) throw core::ValueError("level_range is not a [low, high] pair");
    lo = int_of(band[0], "level_range");
    hi = int_of(band[1], "level_range");
  }
  const Json& bias_value = core::member(table, "level_bias");
  const std::string bias = bias_value.is_string() ? bias_value.get<std::string>() : "player";
  // "exact" without a player's level falls through to the uniform roll below.
  if (bias == "exact" && player_level) return std::max(lo, std::min(hi, *player_level));
  if (bias == "uniform" || !player_level) {
    if (lo > hi) return lo;  // an upside-down band answers its low end
    return rules::rng::or_default(rng).randint(lo, hi);
  }
  double weights[std::size(LEVEL_OFFSETS)];
  for (std::size_t i = 0; i < std::size(LEVEL_OFFSETS); ++i) weights[i] = LEVEL_OFFSETS[i].second;
  // The index drawn from the weights picks the offset in the same table, so the two arrays must
  // keep one order.
  const std::int64_t offset = LEVEL_OFFSETS[rules::rng::or_default(rng).weighted_index(weights)].first;
  // A player at 20 with offset 2 in a band of 10 to 21 gives 21. The min and max are nested
  // because std::clamp is undefined when the low end is above the high one; here such a band
  // answers its low end.
  return std::max(lo, std::min(hi, add_sat(*player_level, offset)));
}

double level_gap(std::int64_t attacker_level, std::int64_t defender_level) {
  // Raising the lowest 64-bit value by one lets it be negated without overflow. The difference is
  // then held both ways, so the power below stays bounded; equal levels give 1.
  const std::int64_t diff = std::clamp(add_sat(attacker_level, -std::max(defender_level, -INT64_MAX)),
                                       -LEVEL_GAP_MAX_LEVELS, LEVEL_GAP_MAX_LEVELS);
  return std::pow(gap_settings().level_gap_per_level, static_cast<double>(diff));
}

// Differs from level_gap only when the attacker is the higher, and then has its own cap and rate.
double over_gap(std::int64_t attacker_level, std::int64_t defender_level) {
  std::int64_t diff = add_sat(attacker_level, -std::max(defender_level, -INT64_MAX));
  if (diff <= 0) return level_gap(attacker_level, defender_level);
  diff = std::min(diff, OVER_GAP_MAX_LEVELS);
  const GapSettings& s = gap_settings();
  // With a rate of 1.1 and 3 levels the linear form gives 1.3, the power below 1.331.
  if (s.over_gap_linear) return 1.0 + (s.over_gap_per_level - 1.0) * static_cast<double>(diff);
  return std::pow(s.over_gap_per_level, static_cast<double>(diff));
}

// A logistic curve over the level gap: at CATCH_MIDPOINT the exponent is 0 and p is 0.5. The rate
// multiplies p before the floor and ceiling apply, so no rate can push the chance past them.
double catch_chance(std::int64_t monster_level, std::int64_t player_level, double catch_rate) {
  const double gap = static_cast<double>(monster_level) - static_cast<double>(player_level);
  const double p = 1.0 / (1.0 + std::exp((gap - CATCH_MIDPOINT) / CATCH_SCALE));
  return std::max(CATCH_FLOOR, std::min(CATCH_CEILING, p * catch_rate));
}

namespace detail {
// Once emptied, the next gap_settings call loads the configuration again.
void reset_gaps() {
  std::lock_guard lock(g_gap_mutex);
  g_gap.reset();
}
void set_gaps(const GapSettings& settings) {
  std::lock_guard lock(g_gap_mutex);
  g_gap = settings;
}
}  // namespace detail

}  // namespace ks2::server::combat
