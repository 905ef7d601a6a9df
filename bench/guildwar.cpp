// The Guild War's phase and the mines' next refill mark, per call, each next to the one
// server-clock reading it is built on (servertime::now of the same moment) inside every
// iteration; and the battleground's arena test per call, next to the one nearest-walkable
// search on the same grid it is built on. "ratio" is their time over the baseline's
// (lower is better).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include "core/files.h"
#include "rules/common/servertime.h"
#include "rules/guildwar/arena.h"
#include "rules/guildwar/calendar.h"
#include "rules/mines/mining.h"
#include "tests/support/temp_dir.h"
#include "tests/support/war_ground.h"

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

// Positions across the battleground: the spawns, points on and beside the walls, rock
// deep inside the walls and off the grid.
constexpr std::array<std::pair<double, double>, 8> WAR_POSITIONS{{{1736, 700},
                                                                  {3192, 1540},
                                                                  {700, 2500},
                                                                  {3900, 2600},
                                                                  {1277, 1764},
                                                                  {1266, 1764},
                                                                  {2400, 80},
                                                                  {5000, 2650}}};

void BM_InArenaVsNearestWalkable(benchmark::State& state) {
  namespace gw = ks2::rules::guildwar;
  ks2::test::TempDir dir;
  std::filesystem::create_directories(dir / "map");
  ks2::core::write_atomic(dir / "map" / "Map250.map", ks2::test::war_ground_map());
  ks2::test::ScopedEnv maps("KS2_MAP_DIR", (dir / "map").string());
  gw::reset_arena();
  const auto arena = gw::arena();
  if (!arena || gw::in_arena(std::pair{700.0, 2500.0})) {
    state.SkipWithError("the battleground grid does not read");
    return;
  }
  const ks2::rules::walkmap::WalkMap& grid = arena->grid();
  Clock::duration path{}, plain{};
  std::size_t i = 0;
  for (auto _ : state) {
    const auto [x, y] = WAR_POSITIONS[i++ % WAR_POSITIONS.size()];
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(gw::in_arena(std::pair{x, y}));
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(grid.nearest_walkable(x, y));
    const auto t2 = Clock::now();
    path += t1 - t0;
    plain += t2 - t1;
  }
  state.counters["ratio"] =
      static_cast<double>(path.count()) / static_cast<double>(std::max<Clock::rep>(1, plain.count()));
  gw::reset_arena();
}
BENCHMARK(BM_InArenaVsNearestWalkable);

}  // namespace
