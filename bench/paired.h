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

// Runs `path` and `baseline` once each, adding their times to `path_time` and
// `baseline_time`; on odd turns the baseline goes first. For pairs that each write a large
// file: with a fixed order the first of the two writes measured up to half again slower
// than the same write second (give such a benchmark an even number of iterations).
template <class Path, class Baseline>
void timed_in_turn(int turn, Path&& path, Baseline&& baseline, Clock::duration& path_time,
                   Clock::duration& baseline_time) {
  const auto timed = [](auto&& f, Clock::duration& into) {
    const auto t0 = Clock::now();
    f();
    into += Clock::now() - t0;
  };
  if (turn % 2 == 0) {
    timed(path, path_time);
    timed(baseline, baseline_time);
  } else {
    timed(baseline, baseline_time);
    timed(path, path_time);
  }
}

}  // namespace ks2::bench
