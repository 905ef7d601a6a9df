// The counters both server-load benchmarks report of a run: the bag request's times under
// load against one player's alone, how many players reached the world and when the last
// did, the process's CPU a second and its peak resident size, and the players' failures.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "tests/tools/devserver_load_players.h"

namespace ks2::bench {

struct LoadRun {
  const std::vector<double>& bag_ms;    // each bag request's answer under load
  const std::vector<double>& alone_ms;  // the same request of one player alone
  const std::vector<double>& enter_ms;  // from the start of the run to each player in the world
  const std::vector<std::string>& failures;
  double took = 0, cpu = 0;
  std::size_t peak = 0;
};

inline void load_counters(benchmark::State& state, const LoadRun& r) {
  namespace load = ks2::test::load;
  const double p50 = load::quantile(r.bag_ms, 0.5), alone_p50 = load::quantile(r.alone_ms, 0.5);
  state.counters["bag_p50_ms"] = p50;
  state.counters["bag_p99_ms"] = load::quantile(r.bag_ms, 0.99);
  state.counters["alone_p50_ms"] = alone_p50;
  state.counters["alone_p99_ms"] = load::quantile(r.alone_ms, 0.99);
  state.counters["ratio"] = p50 / std::max(alone_p50, 1e-3);
  state.counters["in_world"] = static_cast<double>(r.enter_ms.size());
  state.counters["last_in_s"] = r.enter_ms.empty() ? 0.0 : *std::ranges::max_element(r.enter_ms) / 1000;
  state.counters["cpu_per_s"] = r.cpu / r.took;
  state.counters["peak_mib"] = static_cast<double>(r.peak) / (1 << 20);
  state.counters["failures"] = static_cast<double>(r.failures.size());
  if (!r.failures.empty()) state.SetLabel("first failure: " + r.failures.front());
}

}  // namespace ks2::bench
