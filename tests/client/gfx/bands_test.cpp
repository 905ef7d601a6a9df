#include "client/gfx/bands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace ks2::client::gfx {
namespace {

// How many times each row of [0, n) was worked, from a run of for_bands.
std::vector<int> coverage(int y0, int y1, int min_rows) {
  std::vector<std::atomic<int>> seen(static_cast<std::size_t>(std::max(y1, 0)) + 1);
  for_bands(y0, y1, min_rows, [&](int b0, int b1) {
    EXPECT_LE(y0, b0);
    EXPECT_LE(b0, b1);
    EXPECT_LE(b1, y1);
    for (int y = b0; y < b1; ++y) ++seen[static_cast<std::size_t>(y)];
  });
  std::vector<int> out;
  for (auto& s : seen) out.push_back(s.load());
  return out;
}

TEST(Bands, EveryRowIsWorkedOnceWhateverTheCut) {
  struct Case {
    int y0, y1, min_rows;
  };
  const Case cases[] = {{0, 1440, 64}, {7, 1000, 64}, {0, 127, 64}, {0, 9, 1},
                        {5, 5, 64},    {0, 1, 0},     {3, 2, 1}};
  for (const Case& c : cases) {
    const std::string what =
        std::to_string(c.y0) + ".." + std::to_string(c.y1) + " by " + std::to_string(c.min_rows);
    const auto seen = coverage(c.y0, c.y1, c.min_rows);
    for (int y = 0; y < static_cast<int>(seen.size()); ++y) {
      EXPECT_EQ(seen[static_cast<std::size_t>(y)], y >= c.y0 && y < c.y1 ? 1 : 0) << what << ", row " << y;
    }
  }
  EXPECT_GE(band_threads(), 1);
}

// Two callers at once: one has the pool, the other works alone; both see every row.
TEST(Bands, CallersAtOnceEachGetTheirWholeRun) {
  std::vector<std::jthread> callers;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t) {
    callers.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        const auto seen = coverage(0, 600, 16);
        for (int y = 0; y < 600; ++y) wrong += seen[static_cast<std::size_t>(y)] == 1 ? 0 : 1;
      }
    });
  }
  callers.clear();
  EXPECT_EQ(wrong.load(), 0);
}

// A band that fails lets the others end, then its error reaches the caller.
TEST(Bands, ABandsErrorIsRaisedOnceEveryBandEnded) {
  std::atomic<int> rows{0};
  EXPECT_THROW(for_bands(0, 1024, 64,
                         [&](int b0, int b1) {
                           rows += b1 - b0;
                           if (b0 == 0) throw std::runtime_error("band failed");
                         }),
               std::runtime_error);
  EXPECT_EQ(rows.load(), 1024);
  EXPECT_EQ(coverage(0, 256, 64)[255], 1);  // the pool still works afterwards
}

}  // namespace
}  // namespace ks2::client::gfx
