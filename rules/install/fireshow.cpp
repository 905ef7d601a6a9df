/*
 * Turns the clips' frame counts into sheet positions by a running sum: gold_peony starts at 4,
 * cyan_ring at 21.
 */
#include "rules/install/fireshow.h"

namespace ks2::rules::install::fireshow {

std::map<std::string, std::pair<int, int>, std::less<>> clip_ranges() {
  std::map<std::string, std::pair<int, int>, std::less<>> out;
  int counter = SPARK_FRAMES;
  for (const Clip& c : CLIPS) {
    out.emplace(std::string(c.name), std::pair{counter, c.frames});
    counter += c.frames;
  }
  return out;
}

}  // namespace ks2::rules::install::fireshow
