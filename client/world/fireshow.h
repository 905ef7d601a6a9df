// The firework show: one sprite sheet holding a rising spark and a few burst clips (its
// layout is the install's, rules/install/fireshow.h), and the schedule of when, where and
// which clip each shell bursts. Pure data; the show player of the spell effects draws it.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "rules/install/fireshow.h"
#include "rules/items/chests.h"

namespace ks2::client::world::fireshow {

using rules::install::fireshow::SHEET;
inline constexpr int BANK = 900;
// Frames a second the burst clips are drawn for (and played at).
inline constexpr int FPS = 15;
// A show lasts a firework's length.
inline constexpr double SECONDS = rules::items::FIREWORK_SECONDS;
inline constexpr int MAX_LIVE = 3;
inline constexpr int MAX_SOUNDS = 2;
using rules::install::fireshow::SPARK_FRAMES;

// The burst clips in the order their frames follow the spark in the sheet, and their
// frames' places there.
using rules::install::fireshow::Clip;
using rules::install::fireshow::clip_ranges;
using rules::install::fireshow::CLIPS;

// One shell: launched at t0 seconds, toward the point `distance` pixels away along
// `heading` degrees (counter-clockwise from the screen's right; negative is below the
// horizontal), where `clip` plays.
struct Shot {
  double t0;
  int heading;
  int distance;
  std::string_view clip;
};
inline constexpr Shot SHOTS[] = {
    {0.0, 92, 195, "gold_peony"},      {0.22, 28, 240, "cyan_ring"},    {0.45, 152, 250, "pink_peony"},
    {0.8, 200, 245, "gold_willow"},    {1.0, -18, 250, "green_double"}, {1.3, 62, 195, "violet_crackle"},
    {1.5, 122, 200, "red_chrys"},      {1.8, -58, 190, "cyan_ring"},    {2.0, -122, 190, "gold_peony"},
    {2.3, 8, 310, "pink_peony"},       {2.5, 172, 315, "green_double"}, {2.75, 90, 205, "gold_willow"},
    {3.0, -90, 165, "violet_crackle"}, {3.25, 42, 235, "red_chrys"},    {3.28, 138, 235, "cyan_ring"},
    {3.3, -32, 240, "gold_peony"},     {3.32, 212, 240, "pink_peony"},
};

// Seconds a shell climbs before it opens: 0.3 + distance / 1000.
double rise_seconds(double distance);

}  // namespace ks2::client::world::fireshow
