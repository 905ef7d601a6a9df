/*
 * Reads the level-gap settings from the environment and hands them to the gap figures.
 * Config::load just builds a value; nothing takes effect until use_config turns it into
 * GapSettings, with the curve's text reduced to one flag, and passes that to detail::set_gaps.
 */
#include "server/combat/config.h"

#include <cstdlib>
#include <optional>
#include <string_view>

#include "core/error.h"
#include "rules/common/table_value.h"
#include "server/combat/detail.h"

namespace ks2::server::combat {

namespace {

double factor_from_env(const char* name, double fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr) return fallback;
  const std::optional<double> x = rules::table_value::real_text(text);
  if (!x || *x <= 0.0) {
    throw core::ValueError(std::string(name) + " is not a positive number: \"" + text +
                           "\"; set it to a factor such as 1.05 or unset it");
  }
  return *x;
}

}  // namespace

Config Config::load() {
  Config c;
  // The struct's own defaults serve as fallbacks, so an unset variable leaves its field unchanged.
  c.level_gap_per_level = factor_from_env("KS2_LEVEL_GAP_PER_LEVEL", c.level_gap_per_level);
  if (const char* curve = std::getenv("KS2_OVER_GAP_CURVE")) c.over_gap_curve = curve;
  c.over_gap_per_level = factor_from_env("KS2_OVER_GAP_PER_LEVEL", c.over_gap_per_level);
  return c;
}

void use_config(const Config& config) {
  GapSettings s;
  s.level_gap_per_level = config.level_gap_per_level;
  s.over_gap_linear = config.over_gap_linear();
  s.over_gap_per_level = config.over_gap_per_level;
  detail::set_gaps(s);
}

}  // namespace ks2::server::combat
