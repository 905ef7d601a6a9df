/*
 * Works out the chance and length of prison for a kill count, turns game time into seconds and
 * into words, rolls the dice and builds the notices that name the home town. The length of a game
 * hour is passed into each calculation and defaults to HOUR(), which settles it once per process.
 * Lengths too large for 64 bits are held at the maximum instead of overflowing.
 */
#include "rules/prison/sentence.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "core/log.h"
#include "core/text.h"
#include "rules/common/table_value.h"
#include "rules/maps/zones.h"

namespace ks2::rules::prison {

namespace {

constexpr std::int64_t MAX_SECONDS = std::numeric_limits<std::int64_t>::max();

// Unset and empty stay distinct. The view points into the environment's own storage, so it must be
// used before that variable is changed.
std::optional<std::string_view> env(std::string_view name) {
  const char* v = std::getenv(std::string(name).c_str());
  if (!v) return std::nullopt;
  return std::string_view(v);
}

// a x b, held at MAX_SECONDS (both at least 0).
std::int64_t times(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (__builtin_mul_overflow(a, b, &out)) return MAX_SECONDS;
  return out;
}

std::string home_line(std::string_view head) {
  return std::string(head) + zones::display_label(zones::stem_for_number(HOME_MAP)) + std::string(LOST_TAIL);
}

}  // namespace

std::optional<std::string> hour_problem(std::optional<std::string_view> text) {
  if (!text || text->empty()) return std::nullopt;
  const std::optional<std::int64_t> n = table_value::integer_text(*text);
  if (n && *n >= 1) return std::nullopt;
  return fmt::format("{}=\"{}\" is not a positive whole number of seconds", HOUR_ENV, std::string(*text));
}

std::optional<std::string> hour_problem() {
  return hour_problem(env(HOUR_ENV));
}

std::int64_t hour_from(std::optional<std::string_view> text) {
  if (const auto problem = hour_problem(text)) {
    core::log::get("ks2.prison")
        ->warn("{}; one game hour of prison stays {} seconds", *problem, DEFAULT_HOUR);
    return DEFAULT_HOUR;
  }
  if (!text || text->empty()) return DEFAULT_HOUR;
  // The text has passed hour_problem, which accepts a non-empty text only if it parses to at least
  // 1, so the optional holds a value here.
  return *table_value::integer_text(*text);
}

std::int64_t HOUR() {
  // The static is set once, even with several threads calling, so a bad value warns once and later
  // changes to the variable have no effect.
  static const std::int64_t hour = hour_from(env(HOUR_ENV));
  return hour;
}

Sentence sentence(double kills, std::int64_t hour) {
  if (!(kills >= 1.0)) return {0.0, 0};  // 0 or less, and a count that is not a number
  if (kills < 2.0) return {FIRST_CHANCE, times(FIRST_HOURS, hour)};
  if (kills < 3.0) return {SECOND_CHANCE, times(SECOND_HOURS, hour)};
  const double doublings = std::trunc(kills) - 3.0;
  // At 3600 seconds an hour the third kill gives 14400; 5.9 kills is cut to 5, two doublings,
  // 57600. The loop also ends once the maximum is reached, after 50 doublings at that hour, so a
  // huge count does not keep it running.
  std::int64_t seconds = times(THIRD_HOURS, hour);
  for (double i = 0; i < doublings && seconds < MAX_SECONDS; ++i) seconds = times(seconds, 2);
  return {1.0, seconds};
}

bool roll(double chance, rng::Source* rng) {
  // An unset switch becomes empty text, which matches neither word and leaves the matter to the
  // draw.
  const std::string mode = core::text::lower(core::text::strip(env(SWITCH_ENV).value_or("")));
  if (mode == "always") return true;
  if (mode == "never") return false;
  return rng::or_default(rng).random() < chance;
}

std::int64_t gm_seconds(double minutes, std::int64_t hour) {
  // With the default rounding mode, 2.5 minutes at 60 seconds an hour give 2 seconds.
  const double seconds = std::nearbyint(minutes * static_cast<double>(hour) / 60.0);
  // Written as a negation so that NaN also ends up at 1.
  if (!(seconds >= 1.0)) return 1;
  // 9.2e18 lies just below 2^63; casting a double beyond that range is undefined.
  if (seconds >= 9.2e18) return MAX_SECONDS;
  return static_cast<std::int64_t>(seconds);
}

std::string duration_label(double seconds, std::int64_t hour) {
  // Rounding up keeps a prisoner with a second left from reading "0 minutes": 5401 seconds at 3600
  // an hour is 90.02 minutes, shown as "1 hour 31 minutes".
  double minutes = std::ceil(seconds * 60.0 / static_cast<double>(hour));
  if (!(minutes > 0.0)) minutes = 0.0;
  if (minutes >= 9.2e18) minutes = 9.2e18;
  const auto whole = static_cast<std::int64_t>(minutes);
  const std::int64_t hours = whole / 60, rest = whole % 60;
  std::string out;
  if (hours > 0) out = std::to_string(hours) + (hours == 1 ? " hour" : " hours");
  // Zero minutes are dropped after whole hours but kept when there are no hours, so the label is
  // never empty.
  if (rest > 0 || hours == 0) {
    if (!out.empty()) out += ' ';
    out += std::to_string(rest) + (rest == 1 ? " minute" : " minutes");
  }
  return out;
}

// Only the town is filled in here; {name} and {exp} remain for the caller to replace.
std::string SLAIN() {
  return home_line(SLAIN_HEAD);
}
std::string FLED() {
  return home_line(FLED_HEAD);
}

}  // namespace ks2::rules::prison
