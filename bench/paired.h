// What the paired benchmarks share: the ratio of a path's time to its baseline's, both
// timed inside the same iteration (a baseline that took no time counts as one tick).
#pragma once

#include <algorithm>
#include <chrono>

namespace ks2::bench {

using Clock = std::chrono::steady_clock;

inline double ratio(Clock::duration path, Clock::duration baseline) {
  return static_cast<double>(path.count()) / static_cast<double>(std::max<Clock::rep>(1, baseline.count()));
}

}  // namespace ks2::bench
