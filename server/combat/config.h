// The battle engine's settings from the environment, read once by an explicit load when
// the server starts (never during static initialisation):
//   KS2_LEVEL_GAP_PER_LEVEL  the level-gap factor per level (1.05)
//   KS2_OVER_GAP_CURVE       "linear" adds the steeper factor level by level; any other
//                            text, taken as it is, compounds it ("compound")
//   KS2_OVER_GAP_PER_LEVEL   the steeper factor per level over a wild monster (1.08)
// A factor that is set but is not a positive number (the empty text included) stops the
// load with core::ValueError naming the variable, so the server does not start on it.
#pragma once

#include <string>

namespace ks2::server::combat {

struct Config {
  double level_gap_per_level = 1.05;
  std::string over_gap_curve = "compound";
  double over_gap_per_level = 1.08;

  bool over_gap_linear() const { return over_gap_curve == "linear"; }

  // The settings as the environment holds them now.
  static Config load();
};

// Puts `config` in force for the level-gap figures (level_gap, over_gap). Until a config
// is put in force, the first figure asked for loads one from the environment.
void use_config(const Config& config);

}  // namespace ks2::server::combat
