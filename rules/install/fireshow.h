// The firework show's sheet (ani/skl900.MDA) as the install lays it out: SPARK_FRAMES
// frames of the rising spark first, then each burst clip's frames in the order of CLIPS.
// The client's show player plays the clips from there; the development world draws the
// sheet in that order.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace ks2::rules::install::fireshow {

inline constexpr std::string_view SHEET = "ani/skl900.MDA";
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

// Clip name -> (first frame in the sheet, frame count); a new map on every call.
std::map<std::string, std::pair<int, int>, std::less<>> clip_ranges();

}  // namespace ks2::rules::install::fireshow
