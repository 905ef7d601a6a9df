// Walk-grid costs: a path search across a large walled grid against a plain
// breadth-first flood to the same goal, a click's share of a frame against the full
// search, and loading a multi-megabyte map against copying its bytes. Each reports its
// ratio to its baseline.
#include "rules/maps/walkmap.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "core/log.h"
#include "tests/support/map_writer.h"

namespace {

namespace walkmap = ks2::rules::walkmap;
using Clock = std::chrono::steady_clock;

// Walls across the grid every 16 rows, each with one gap at alternating ends: a
// serpentine that makes the search cover most of the grid.
std::vector<std::uint16_t> serpentine(int cols, int rows) {
  std::vector<std::uint16_t> cells(static_cast<std::size_t>(cols) * rows, 0);
  for (int r = 8, k = 0; r < rows; r += 16, ++k) {
    for (int c = 0; c < cols; ++c) {
      bool gap = (k % 2 == 0) ? c >= cols - 2 : c < 2;
      if (!gap) cells[static_cast<std::size_t>(r) * cols + c] = walkmap::BLOCKED;
    }
  }
  return cells;
}

// The baseline: a 4-way breadth-first flood from start until it takes the goal.
std::size_t bfs(const walkmap::WalkMap& g, int sc, int sr, int gc, int gr) {
  const int cols = g.cols(), rows = g.rows();
  std::vector<std::uint8_t> seen(static_cast<std::size_t>(cols) * rows, 0);
  std::vector<int> queue;
  queue.reserve(seen.size());
  queue.push_back(sr * cols + sc);
  seen[static_cast<std::size_t>(sr * cols + sc)] = 1;
  for (std::size_t head = 0; head < queue.size(); ++head) {
    int i = queue[head], c = i % cols, r = i / cols;
    if (c == gc && r == gr) return head;
    const int n[4][2] = {{c + 1, r}, {c - 1, r}, {c, r + 1}, {c, r - 1}};
    for (auto& [nc, nr] : n) {
      if (!g.cell_walkable(nc, nr)) continue;
      auto j = static_cast<std::size_t>(nr * cols + nc);
      if (seen[j]) continue;
      seen[j] = 1;
      queue.push_back(static_cast<int>(j));
    }
  }
  return queue.size();
}

void BM_FindPathLargeGrid(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  walkmap::WalkMap grid(16, 8, side, side, serpentine(side, side));
  const walkmap::Point from = grid.center(1, 1), to = grid.center(side - 2, side - 2);
  (void)grid.component(0, 0);  // labelled once per grid, as in play
  double path_s = 0, bfs_s = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    auto path = grid.find_path(from.x, from.y, to.x, to.y);
    auto t1 = Clock::now();
    auto reached = bfs(grid, 1, 1, side - 2, side - 2);
    auto t2 = Clock::now();
    benchmark::DoNotOptimize(path.data());
    benchmark::DoNotOptimize(reached);
    path_s += std::chrono::duration<double>(t1 - t0).count();
    bfs_s += std::chrono::duration<double>(t2 - t1).count();
  }
  const double cells = static_cast<double>(side) * side * static_cast<double>(state.iterations());
  state.counters["ns_per_cell"] = path_s * 1e9 / cells;
  state.counters["vs_bfs"] = path_s / bfs_s;
}
BENCHMARK(BM_FindPathLargeGrid)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);

// A click's search under the frame's limits against the full search, from `from` to
// `to`: the click's time, its share of a 60 Hz frame and its ratio to the full search.
void click_vs_full(benchmark::State& state, walkmap::WalkMap& grid, walkmap::Point from, walkmap::Point to) {
  grid.reserve_search();  // made with the zone's load, as in play
  double click_s = 0, full_s = 0;
  for (auto _ : state) {
    grid.set_limits(walkmap::FRAME_SEARCH);
    auto t0 = Clock::now();
    auto quick = grid.find_path(from.x, from.y, to.x, to.y);
    auto t1 = Clock::now();
    grid.set_limits({});
    auto full = grid.find_path(from.x, from.y, to.x, to.y);
    auto t2 = Clock::now();
    benchmark::DoNotOptimize(quick.data());
    benchmark::DoNotOptimize(full.data());
    click_s += std::chrono::duration<double>(t1 - t0).count();
    full_s += std::chrono::duration<double>(t2 - t1).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["click_ms"] = click_s * 1e3 / n;
  state.counters["budget_share"] = click_s / n / (1.0 / 60.0);
  state.counters["vs_full"] = click_s / full_s;
}

// A click's search on the main thread across the same serpentine: it stops at the frame
// budget (the rest goes to the path worker), so its share of a 60 Hz frame stays small
// however far the goal lies. The full search is the reference.
void BM_ClickSearchLargeGrid(benchmark::State& state) {
  ks2::core::log::set_level(spdlog::level::err);  // each capped search says so
  const int side = static_cast<int>(state.range(0));
  walkmap::WalkMap grid(16, 8, side, side, serpentine(side, side));
  const walkmap::Point from = grid.center(1, 1), to = grid.center(side - 2, side - 2);
  (void)grid.component(0, 0);  // labelled with the zone's load, as in play
  click_vs_full(state, grid, from, to);
}
BENCHMARK(BM_ClickSearchLargeGrid)->Arg(2048)->Unit(benchmark::kMillisecond);

// A click far from the walker's region: the walker shut in a small room in one corner,
// the click on open ground in the far corner. The nearest cell of the walker's region
// lies a whole grid away, so its ring search would pass over every cell; on the main
// thread it stops at the frame budget (the rest goes to the path worker). The full search
// is the reference.
void BM_ClickFarFromRegionLargeGrid(benchmark::State& state) {
  ks2::core::log::set_level(spdlog::level::err);
  const int side = static_cast<int>(state.range(0));
  std::vector<std::uint16_t> cells(static_cast<std::size_t>(side) * side, 0);
  for (int i = 0; i <= 4; ++i) {
    cells[static_cast<std::size_t>(4) * side + i] = walkmap::BLOCKED;
    cells[static_cast<std::size_t>(i) * side + 4] = walkmap::BLOCKED;
  }
  walkmap::WalkMap grid(16, 8, side, side, std::move(cells));
  const walkmap::Point from = grid.center(1, 1), to = grid.center(side - 2, side - 2);
  (void)grid.component(0, 0);
  click_vs_full(state, grid, from, to);
}
BENCHMARK(BM_ClickFarFromRegionLargeGrid)->Arg(2048)->Unit(benchmark::kMillisecond);

void BM_LoadLargeMap(benchmark::State& state) {
  ks2::core::log::set_level(spdlog::level::warn);
  const auto cols = static_cast<std::uint32_t>(state.range(0)), rows = cols / 2;
  ks2::test::MapWriter writer;
  writer.grid(16, 8, cols, rows).rect(0, 0, cols - 1, 0, walkmap::BLOCKED);
  for (int i = 0; i < 200; ++i) writer.place("Obj101.MDA", i, i);
  const std::string bytes = writer.bytes();
  std::string copy(bytes.size(), '\0');
  double load_s = 0, copy_s = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    auto grid = walkmap::parse_walkmap(ks2::core::as_bytes(bytes), "bench.map");
    auto t1 = Clock::now();
    std::memcpy(copy.data(), bytes.data(), bytes.size());
    benchmark::ClobberMemory();
    auto t2 = Clock::now();
    benchmark::DoNotOptimize(grid->cells().data());
    load_s += std::chrono::duration<double>(t1 - t0).count();
    copy_s += std::chrono::duration<double>(t2 - t1).count();
  }
  const double cells = static_cast<double>(cols) * rows * static_cast<double>(state.iterations());
  state.counters["MB"] = static_cast<double>(bytes.size()) / 1e6;
  state.counters["ns_per_cell"] = load_s * 1e9 / cells;
  state.counters["vs_memcpy"] = load_s / copy_s;
}
BENCHMARK(BM_LoadLargeMap)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);

}  // namespace
