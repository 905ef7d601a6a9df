// Prison cells on a 400 x 400 walk grid of 100 walled pockets beside one hall: cells_of
// (labelling, middles and one outward walk per pocket) next to the grid's labelling alone,
// each on a fresh copy of the grid inside every iteration. "ratio" is their time over
// the labelling's (lower is better).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "rules/prison/cells.h"

namespace {

using Clock = std::chrono::steady_clock;
using ks2::rules::walkmap::WalkMap;

WalkMap pockets_grid() {
  constexpr int N = 400;
  std::vector<std::uint16_t> cells(N * N, ks2::rules::walkmap::BLOCKED);
  for (int r = 0; r < 40; ++r)
    for (int c = 0; c < N; ++c) cells[r * N + c] = 0;  // the halls
  for (int pr = 0; pr < 9; ++pr)
    for (int pc = 0; pc < 11; ++pc)
      for (int r = 42 + pr * 39; r < 42 + pr * 39 + 36; ++r)
        for (int c = pc * 36; c < pc * 36 + 34; ++c) cells[r * N + c] = 0;
  return WalkMap(16, 8, N, N, std::move(cells));
}

void BM_CellsVsLabelling(benchmark::State& state) {
  const WalkMap grid = pockets_grid();
  if (ks2::rules::prison::cells_of(WalkMap(grid)).size() != 99) {
    state.SkipWithError("the grid does not hold 99 cells");
    return;
  }
  Clock::duration found{}, plain{};
  for (auto _ : state) {
    WalkMap a(grid), b(grid);
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(ks2::rules::prison::cells_of(a));
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(b.component(0, 0));
    const auto t2 = Clock::now();
    found += t1 - t0;
    plain += t2 - t1;
  }
  state.counters["ratio"] =
      static_cast<double>(found.count()) / static_cast<double>(std::max<Clock::rep>(1, plain.count()));
}
BENCHMARK(BM_CellsVsLabelling)->Unit(benchmark::kMillisecond);

}  // namespace
