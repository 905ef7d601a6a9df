// The path worker: the answer of the latest request only, taken once; a cancel or a newer
// request stops an older search and drops its answer; the worker's limits are its own.
#include "rules/maps/pathworker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace ks2::rules::walkmap {
namespace {

using namespace std::chrono_literals;

// Walls across the grid every 4 rows with one gap at alternating ends: a search from
// the top to the bottom covers most of the grid.
WalkMap serpentine(int cols, int rows) {
  std::vector<std::uint16_t> cells(static_cast<std::size_t>(cols) * rows, 0);
  for (int r = 2, k = 0; r < rows; r += 4, ++k) {
    for (int c = 0; c < cols; ++c) {
      const bool gap = (k % 2 == 0) ? c >= cols - 1 : c < 1;
      if (!gap) cells[static_cast<std::size_t>(r) * cols + c] = BLOCKED;
    }
  }
  return WalkMap(4, 4, cols, rows, std::move(cells));
}

std::optional<Path> wait_for(PathWorker& w, std::chrono::milliseconds limit = 120s) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (auto p = w.take()) return p;
    std::this_thread::sleep_for(1ms);
  }
  return std::nullopt;
}

TEST(PathWorker, AnswersTheLatestRequestOnceUnderItsOwnLimits) {
  WalkMap grid = serpentine(64, 63);
  grid.set_limits({.max_expansions = 16});  // the caller's own small budget
  const Point from = grid.center(0, 0), to = grid.center(0, 62);
  PathWorker worker(grid);
  EXPECT_FALSE(worker.pending());
  EXPECT_FALSE(worker.take());
  worker.request(from.x, from.y, to.x, to.y);
  EXPECT_TRUE(worker.pending());
  const auto path = wait_for(worker);
  ASSERT_TRUE(path);
  ASSERT_FALSE(path->empty());
  EXPECT_EQ(path->back(), to);  // reached: the worker searched past the caller's budget
  EXPECT_FALSE(worker.pending());
  EXPECT_FALSE(worker.take());  // taken once
  // The same answer as a search on the caller's thread with the same limits.
  grid.set_limits({});
  EXPECT_EQ(*path, grid.find_path(from.x, from.y, to.x, to.y));
}

TEST(PathWorker, ANewerRequestOrACancelDropsTheOlderAnswer) {
  WalkMap grid = serpentine(256, 255);
  const Point from = grid.center(0, 0), far = grid.center(0, 254), near = grid.center(5, 0);
  PathWorker worker(grid);
  worker.request(from.x, from.y, far.x, far.y);
  worker.request(from.x, from.y, near.x, near.y);
  const auto path = wait_for(worker);
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, (Path{near}));
  worker.request(from.x, from.y, far.x, far.y);
  worker.cancel();
  EXPECT_FALSE(worker.pending());
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(worker.take());
  // A worker torn down in the middle of a long search stops it at once.
  auto busy = std::make_unique<PathWorker>(grid);
  busy->request(from.x, from.y, far.x, far.y);
  std::this_thread::sleep_for(5ms);
  busy.reset();
}

}  // namespace
}  // namespace ks2::rules::walkmap
