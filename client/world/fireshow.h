// The firework show: one sprite sheet holding a rising spark and a few burst clips, and
// the schedule of when, where and which clip each shell bursts. Pure data; the show
// player of the spell effects draws it, a developer tool builds the sheet from it.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace ks2::client::world::fireshow {

inline constexpr std::string_view SHEET = "ani/skl900.MDA";
inline constexpr int BANK = 900;
inline constexpr int FPS = 15;
inline constexpr double SECONDS = 5.0;
inline constexpr int MAX_LIVE = 3;
inline constexpr int MAX_SOUNDS = 2;
inline constexpr int SPARK_FRAMES = 4;

struct Clip {
  std::string_view name;
  int frames;
};
// The burst clips in the order their frames follow the spark in the sheet.
inline constexpr Clip CLIPS[] = {
    {"gold_peony", 17},   {"cyan_ring", 15},      {"pink_peony", 17}, {"gold_willow", 21},
    {"green_double", 17}, {"violet_crackle", 18}, {"red_chrys", 17},
};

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
// Clip name -> (first frame in the sheet, frame count); a new map on every call.
std::map<std::string, std::pair<int, int>, std::less<>> clip_ranges();

}  // namespace ks2::client::world::fireshow
