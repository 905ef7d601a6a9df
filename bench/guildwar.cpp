// The Guild War's phase and the mines' next refill mark, per call, each next to the one
// server-clock reading it is built on (servertime::now of the same moment) inside every
// iteration. "ratio" is their time over the reading's (lower is better).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "rules/common/servertime.h"
#include "rules/guildwar/calendar.h"
#include "rules/mines/mining.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double SATURDAY_BATTLE = 1768691700.0;  // 2026-01-17 18:15 EST

template <class F>
void paired(benchmark::State& state, F&& f) {
  Clock::duration path{}, plain{};
  double t = SATURDAY_BATTLE;
  for (auto _ : state) {
    t += 37.0;
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(f(t));
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(ks2::rules::servertime::now(t));
    const auto t2 = Clock::now();
    path += t1 - t0;
    plain += t2 - t1;
  }
  state.counters["ratio"] =
      static_cast<double>(path.count()) / static_cast<double>(std::max<Clock::rep>(1, plain.count()));
}

void BM_PhaseVsReading(benchmark::State& state) {
  paired(state, [](double t) { return ks2::rules::guildwar::phase(t).left; });
}
BENCHMARK(BM_PhaseVsReading);

void BM_NextRefillVsReading(benchmark::State& state) {
  paired(state, [](double t) { return ks2::rules::mines::next_refill(t, "contested"); });
}
BENCHMARK(BM_NextRefillVsReading);

}  // namespace
