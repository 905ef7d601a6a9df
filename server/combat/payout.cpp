// The place stamp every party carries and the experience figures the payout reads.
#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>

#include "core/error.h"
#include "core/log.h"
#include "server/combat/battle.h"
#include "server/combat/detail.h"
#include "server/combat/encounters.h"
#include "server/combat/values.h"

namespace ks2::server::combat {

using namespace values;

namespace {

using Hook = std::function<std::int64_t()>;
// Guards g_hook, which is replaced whole and never altered in place.
std::mutex g_hook_mutex;
std::shared_ptr<const Hook> g_hook;

// Pairs of a step or point list, sorted by their first and then their second element.
template <class V, class Read>
std::vector<std::pair<std::int64_t, V>> sorted_pairs(const Json& list, const char* what, Read read) {
  if (!list.is_array()) throw core::ValueError(std::string(what) + " is not a number or a list of pairs");
  std::vector<std::pair<std::int64_t, V>> out;
  for (const Json& pair : list) {
    // Elements past the second are ignored; a shorter row throws.
    if (!pair.is_array() || pair.size() < 2)
      throw core::ValueError(std::string(what) + ": a row is not a pair");
    out.emplace_back(int_of(pair[0], what), read(pair[1]));
  }
  // Rows with the same level end up ordered by their second value, so for [10, 80] and [10, 50]
  // fixed_exp_at settles on 80 at level 10.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

// Each end is looked up separately, and its own key wins over level_range: a range of [10, 20]
// with exp_ceiling 25 gives 10 to 25. A key that is present but null also wins and leaves that end
// open. With both ends null there is no band.
std::optional<Json> exp_band(const Json& table) {
  const Json& band = core::member(table, "level_range");
  const bool banded = core::truthy(band) && band.is_array();
  const auto end = [&](const char* key, std::size_t i) -> Json {
    if (table.is_object() && table.contains(key)) return table.at(key);
    return banded && band.size() > i ? band[i] : Json();
  };
  Json floor = end("exp_floor", 0);
  Json ceiling = end("exp_ceiling", 1);
  if (floor.is_null() && ceiling.is_null()) return std::nullopt;
  Json out = Json::object();
  out["floor"] = std::move(floor);
  out["ceiling"] = std::move(ceiling);
  return out;
}

Party& stamp_zone(Party& party, const Json& table) {
  // Everything is read and converted before any member changes.
  const Json& bg = core::member(table, "fight_bg");
  const bool has_bg = !bg.is_null();
  const std::int64_t fight_bg = has_bg ? int_of(bg, "fight_bg") : 0;
  const Json& starter = core::member(table, "low_level_exp");
  const std::optional<Json> band = exp_band(table);
  // A value that is not truthy counts as unset, so the member keeps whatever it already had under
  // that key.
  const auto whole_if_set = [&](const char* key) -> std::optional<std::int64_t> {
    const Json& v = core::member(table, key);
    if (!core::truthy(v)) return std::nullopt;
    return int_of(v, key);
  };
  const std::optional<std::int64_t> talent_above = whole_if_set("talent_above");
  const std::optional<std::int64_t> exp_above = whole_if_set("exp_above");
  const Json& share = core::member(table, "exp_share");
  const Json& fixed = core::member(table, "fixed_exp");
  for (Json& member : party) {
    if (has_bg) member["fight_bg"] = fight_bg;
    // Tested for null only, unlike the figures below, so any other value is stamped as it is.
    if (!starter.is_null()) member["low_level_exp"] = starter;
    if (band) member["exp_band"] = *band;
    if (talent_above) member["talent_above"] = *talent_above;
    if (exp_above) member["exp_above"] = *exp_above;
    if (core::truthy(share)) member["exp_share"] = share;
    if (core::truthy(fixed)) member["fixed_exp"] = fixed;
  }
  return party;
}

// A plain number applies to every level. In a list the highest step not above the level wins, and
// levels below the first step get that first step: with [10, 100] and [20, 300], level 5 gives
// 100, 15 gives 100 and 20 gives 300.
std::int64_t fixed_exp_at(const Json& steps, std::int64_t level) {
  if (steps.is_number()) return int_of(steps, "fixed_exp");
  if (steps.is_null()) return 0;
  const auto pairs =
      sorted_pairs<std::int64_t>(steps, "fixed_exp", [](const Json& v) { return int_of(v, "fixed_exp"); });
  if (pairs.empty()) return 0;
  std::int64_t out = pairs.front().second;
  for (const auto& [from, exp] : pairs) {
    if (from <= level) out = exp;
  }
  return out;
}

// Linear between points and flat beyond both ends: with [10, 0.2] and [20, 0.4], level 5 gives
// 0.2, 15 gives 0.3 and 25 gives 0.4. Null throws here, whereas fixed_exp_at reads it as 0.
double exp_share_at(const Json& points, std::int64_t level) {
  if (points.is_number()) return real_of(points, "exp_share");
  const auto pairs =
      sorted_pairs<double>(points, "exp_share", [](const Json& v) { return real_of(v, "exp_share"); });
  if (pairs.empty()) return 0.0;
  // From here on the level is above the first point, and a later turn of the loop is reached only
  // when it is above that turn's l0. The fraction therefore stays between 0 and 1.
  if (level <= pairs.front().first) return pairs.front().second;
  for (std::size_t i = 0; i + 1 < pairs.size(); ++i) {
    const auto& [l0, s0] = pairs[i];
    const auto& [l1, s1] = pairs[i + 1];
    if (level <= l1) {
      return s0 + (s1 - s0) * static_cast<double>(level - l0) /
                      static_cast<double>(std::max<std::int64_t>(1, l1 - l0));
    }
  }
  return pairs.back().second;
}

std::int64_t wild_exp_mult() {
  std::shared_ptr<const Hook> hook;
  {
    // The lock covers only the pointer copy. The hook runs outside it, so it may itself call
    // set_wild_exp_hook without deadlock, and the copy keeps it alive if it is replaced meanwhile.
    std::lock_guard lock(g_hook_mutex);
    hook = g_hook;
  }
  if (!hook || !*hook) return 1;
  try {
    // A hook answering 0 or less counts as 1, as does one that throws, so the factor can never
    // wipe out or reverse the experience.
    return std::max<std::int64_t>(1, (*hook)());
  } catch (const std::exception& e) {
    detail::logger()->error("the wild exp factor could not be read: {}", e.what());
  } catch (...) {
    detail::logger()->error("the wild exp factor could not be read");
  }
  return 1;
}

void set_wild_exp_hook(std::function<std::int64_t()> hook) {
  // An empty function is stored as a null pointer, which wild_exp_mult reads as a factor of 1.
  auto next = hook ? std::make_shared<const Hook>(std::move(hook)) : nullptr;
  std::lock_guard lock(g_hook_mutex);
  g_hook = std::move(next);
}

void detail::reset_hook() {
  set_wild_exp_hook(nullptr);
}

// ---- The exp and gold rules

namespace {
// A band end: nothing when the band lacks it or holds null.
std::optional<std::int64_t> band_end(const std::optional<Json>& band, const char* key) {
  if (!band || !band->is_object()) return std::nullopt;
  const Json& v = core::member(*band, key);
  if (v.is_null()) return std::nullopt;
  return int_of(v, key);
}
// Decides whether a figure replaces the usual rule: null, 0 and an empty list do not, but a list
// holding only zero figures does.
bool set(const Json& figure) {
  if (figure.is_null()) return false;
  if (figure.is_array() || figure.is_object()) return !figure.empty();
  if (figure.is_number()) return figure.get<double>() != 0.0;
  return core::truthy(figure);
}
}  // namespace

// Both ends belong to the band: for 10 to 20, levels 10 and 20 are inside, 9 and 21 outside. A
// missing end sets no limit.
bool Battle::_in_band(std::int64_t level) const {
  const std::optional<std::int64_t> floor = band_end(exp_band_, "floor");
  const std::optional<std::int64_t> ceiling = band_end(exp_band_, "ceiling");
  return !(floor && level < *floor) && !(ceiling && level > *ceiling);
}

bool Battle::_above_band(std::int64_t level) const {
  const std::optional<std::int64_t> ceiling = band_end(exp_band_, "ceiling");
  return ceiling && level > *ceiling;
}

double Battle::_exp_bonus(std::int64_t level) const {
  if (!exp_bonus_ || !exp_bonus_->is_object() || exp_bonus_->empty()) return 1.0;
  // Without max_level the limit is 0, so levels from 1 up get no bonus.
  if (level > int_or(*exp_bonus_, "max_level", 0)) return 1.0;
  return real_or(*exp_bonus_, "multiplier", 1.0);
}

bool Battle::flat_payout() const {
  return (exp_share_ && set(*exp_share_)) || set(fixed_exp_);
}

// The band is tested first, then the fixed figure, then the share of `need`, and last base_exp
// with its bonus. For example, a need of 1000, a share of 0.3 and a multiplier of 2 give 600.
std::int64_t Battle::_exp_for(std::int64_t level, std::int64_t base_exp, double multiplier,
                              std::optional<std::int64_t> need) const {
  if (!_in_band(level)) {
    // exp_above_ serves only levels over the ceiling; those under the floor get EXP_OUT_OF_BAND,
    // which the multiplier does not touch.
    if (exp_above_ != 0 && _above_band(level)) return nearest(static_cast<double>(exp_above_) * multiplier);
    return EXP_OUT_OF_BAND;
  }
  if (set(fixed_exp_)) return nearest(static_cast<double>(fixed_exp_at(fixed_exp_, level)) * multiplier);
  // Without `need` there is nothing to take a share of, so the payout falls through to base_exp
  // even though flat_payout() is true.
  if (exp_share_ && set(*exp_share_) && need) {
    return nearest(static_cast<double>(*need) * exp_share_at(*exp_share_, level) * multiplier);
  }
  return nearest(static_cast<double>(base_exp) * _exp_bonus(level) * multiplier);
}

std::int64_t Battle::wild_gold(std::int64_t level, rules::rng::Source* rng) const {
  // Returns before any draw, so an out-of-band level does not advance the random source.
  if (!_in_band(level)) return WILD_FIGHT_GOLD;
  return (rng != nullptr ? *rng : *rng_).randint(WILD_GOLD_RANGE[0], WILD_GOLD_RANGE[1]);
}

namespace testing {
void reset() {
  detail::reset_gaps();
  detail::reset_hook();
}
}  // namespace testing

}  // namespace ks2::server::combat
