// Spot rolls on a large walk grid: drawing from the grid's kept candidate cells against
// scanning the grid for each roll, as an uncached roll would; reports the ratio.
#include "rules/treasure.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "rules/common/rng.h"
#include "rules/maps/walkmap.h"

namespace {

namespace walkmap = ks2::rules::walkmap;
namespace treasure = ks2::rules::treasure;
using Clock = std::chrono::steady_clock;

// Ground with a blocked ring every 64 cells and an exit strip along the top edge.
treasure::Grid big_grid(int side) {
  std::vector<std::uint16_t> cells(static_cast<std::size_t>(side) * side, 0);
  for (int r = 0; r < side; ++r) {
    for (int c = 0; c < side; ++c) {
      std::uint16_t& f = cells[static_cast<std::size_t>(r) * side + c];
      if (r == 0) f = walkmap::EVENT_FLAG | 1;
      if ((r % 64 == 32 || c % 64 == 32) && (r + c) % 7 != 0) f = walkmap::BLOCKED;
    }
  }
  auto grid = std::make_shared<walkmap::WalkMap>(16, 8, side, side, std::move(cells));
  (void)grid->component(0, 0);
  return grid;
}

void BM_SpotFromKeptCells(benchmark::State& state) {
  const treasure::Grid grid = big_grid(static_cast<int>(state.range(0)));
  ks2::rules::rng::Pcg64Source rng(1);
  (void)treasure::_candidate_cells(grid);  // kept from the first roll on, as in play
  double kept_s = 0, scan_s = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    const treasure::Cells kept = treasure::_candidate_cells(grid);
    const walkmap::Cell a = rng.choice(*kept);
    auto t1 = Clock::now();
    const std::vector<walkmap::Cell> scanned = treasure::_scan_cells(*grid);
    const walkmap::Cell b = rng.choice(scanned);
    auto t2 = Clock::now();
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    kept_s += std::chrono::duration<double>(t1 - t0).count();
    scan_s += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["vs_scan"] = kept_s / scan_s;
}
BENCHMARK(BM_SpotFromKeptCells)->Arg(512)->Arg(2048)->Unit(benchmark::kMicrosecond);

}  // namespace
