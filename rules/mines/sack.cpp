/*
 * Turns elapsed mining time into a count of gems, and a count of gems into rolled item types. The
 * length of a gem-minute is read from the environment once and kept in an optional behind a mutex;
 * minutes_due takes it from there, so its value holds until reset_gem_seconds clears it.
 */
#include "rules/mines/sack.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string>

#include "core/log.h"
#include "rules/gems/table.h"
#include "rules/items/sacks.h"

namespace ks2::rules::mines {

namespace {

std::mutex seconds_mutex;
std::optional<double> seconds_read;

}  // namespace

std::optional<double> parse_gem_seconds(std::string_view text) {
  double v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The end check refuses trailing text, so "60s" yields nothing; isfinite is needed because
  // from_chars also reads "inf" and "nan".
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(v) || v <= 0)
    return std::nullopt;
  return v;
}

double gem_seconds() {
  std::scoped_lock lock(seconds_mutex);
  if (!seconds_read) {
    const char* env = std::getenv("KS2_GEM_MINE_SECONDS");
    const std::string_view text = env ? env : "";
    const auto parsed = parse_gem_seconds(text);
    if (!parsed && !text.empty())
      core::log::get("ks2.mines")
          ->warn("KS2_GEM_MINE_SECONDS \"{}\" is not a positive number of seconds; 60 stands", text);
    seconds_read = parsed.value_or(60.0);
  }
  return *seconds_read;
}

void reset_gem_seconds() {
  std::scoped_lock lock(seconds_mutex);
  seconds_read.reset();
}

bool is_gem_sack(std::int64_t item_type) {
  for (const auto& row : items::SACKS)
    if (row.type == item_type) return row.kind == items::SACK_GEM;
  return false;
}

std::int64_t mined_cap(std::int64_t sack_type) {
  return items::sack_capacity(sack_type);
}

std::int64_t minutes_due(double since, double now) {
  const double minutes = std::floor((now - since) / gem_seconds());
  // The negated test also sends a NaN to 0. At 60 seconds a minute, 150 seconds give floor(2.5) =
  // 2.
  if (!(minutes > 0)) return 0;
  // Clamped before the cast, since converting a double beyond the 64-bit range is undefined.
  if (minutes >= 9.0e18) return INT64_MAX;
  return static_cast<std::int64_t>(minutes);
}

std::vector<std::int64_t> roll_identified(std::int64_t n, rng::Source* source) {
  std::vector<std::int64_t> out;
  if (n <= 0) return out;
  rng::Source& r = rng::or_default(source);
  std::array<double, GRADE_ODDS.size()> weights{};
  for (std::size_t i = 0; i < GRADE_ODDS.size(); ++i) weights[i] = GRADE_ODDS[i].second;
  for (std::int64_t i = 0; i < n; ++i) {
    // Swapping the two draws would change what a seeded source yields.
    const std::int64_t kind = r.randrange(gems::GEM_KINDS_PER_GRADE);
    const std::int64_t grade = GRADE_ODDS[r.weighted_index(weights)].first;
    out.push_back(gems::item_for("gem", kind, grade));
  }
  return out;
}

}  // namespace ks2::rules::mines
