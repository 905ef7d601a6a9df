// A monster's death burst made from a 200-pixel frame against copying that frame, as a
// ratio of one run: the burst prepares its eight thinning images (each 2.4 times the
// frame's side) once, so its cost is a bounded multiple of a plain copy. The allocator is
// set as the program sets it: the stages' pages are not handed back and faulted in again.
#include <benchmark/benchmark.h>

#include <chrono>

#include "client/gfx/surface.h"
#include "client/platform/allocator.h"
#include "client/world/battle/effects.h"

namespace {

namespace battle = ks2::client::world::battle;
namespace gfx = ks2::client::gfx;

void BM_Shatter200VsFrameCopy(benchmark::State& state) {
  ks2::client::platform::tune_allocator();  // as the program runs
  gfx::Surface frame = gfx::make_surface({200, 200}, true);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 200; ++x) {
      if ((x - 100) * (x - 100) + (y - 100) * (y - 100) < 95 * 95) {
        gfx::set_pixel(frame.get(), x, y,
                       {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 90, 255});
      }
    }
  }
  double burst_ns = 0.0;
  double copy_ns = 0.0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    battle::PixelShatter burst(frame.get(), 10, 20);
    benchmark::DoNotOptimize(burst.stages[0].get());
    const auto t1 = std::chrono::steady_clock::now();
    gfx::Surface copy = gfx::copy_surface(frame.get());
    benchmark::DoNotOptimize(copy.get());
    const auto t2 = std::chrono::steady_clock::now();
    burst_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
    copy_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  state.counters["burst_us"] = burst_ns / 1e3 / static_cast<double>(state.iterations());
  state.counters["ratio"] = copy_ns > 0 ? burst_ns / copy_ns : 0.0;
}
BENCHMARK(BM_Shatter200VsFrameCopy)->Unit(benchmark::kMicrosecond);

}  // namespace
