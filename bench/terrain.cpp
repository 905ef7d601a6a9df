// Loading a zone's terrain (walk, pool decode, stitch) against decoding the same JPEG
// tiles one after another on one thread, with the pool at 1 and 4 workers.
#include <SDL_image.h>
#include <benchmark/benchmark.h>

#include <chrono>

#include "client/world/mapfile.h"
#include "core/log.h"
#include "tests/support/jpeg_maker.h"
#include "tests/support/map_writer.h"

namespace {

namespace mapfile = ks2::client::world::mapfile;
using Clock = std::chrono::steady_clock;

struct Zone {
  std::string bytes;
  std::vector<std::string> tiles;
};

// The function-local static is built on the first call and then shared by both worker counts, so
// JPEG encoding happens once and before any timed loop.
const Zone& zone() {
  static const Zone z = [] {
    ks2::core::log::set_level(spdlog::level::warn);
    Zone out;
    ks2::test::MapWriter w;
    w.grid(16, 8, 300, 225).image_head(3200, 1800, 4, 3);
    // Twelve 800x600 tiles fill the 4 by 3 layout exactly: 4 * 800 = 3200 and 3 * 600 = 1800. The
    // shade 20 * k peaks at 220, within a byte.
    for (int k = 0; k < 12; ++k) {
      out.tiles.push_back(ks2::test::jpeg_of(800, 600, static_cast<std::uint8_t>(20 * k), 90, 160, 85));
      w.tile(out.tiles.back());
    }
    out.bytes = w.bytes();
    return out;
  }();
  return z;
}

void BM_LoadZoneTiles(benchmark::State& state) {
  const Zone& z = zone();
  mapfile::testing::set_decode_threads(static_cast<int>(state.range(0)));
  double load_s = 0, direct_s = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    auto map = mapfile::load_map_bytes(ks2::core::as_bytes(z.bytes), "bench.map");
    auto t1 = Clock::now();
    for (const std::string& t : z.tiles) {
      // The final 1 makes SDL_image close the RWops itself; the pixels are freed here, so the
      // direct time includes releasing each surface.
      SDL_Surface* s = IMG_Load_RW(SDL_RWFromConstMem(t.data(), static_cast<int>(t.size())), 1);
      benchmark::DoNotOptimize(s);
      SDL_FreeSurface(s);
    }
    auto t2 = Clock::now();
    benchmark::DoNotOptimize(map.surface.get());
    load_s += std::chrono::duration<double>(t1 - t0).count();
    direct_s += std::chrono::duration<double>(t2 - t1).count();
  }
  // Twelve tiles per iteration: 0.24 s over 10 iterations gives 240 / 120 = 2 ms.
  state.counters["ms_per_tile"] = load_s * 1e3 / (12.0 * static_cast<double>(state.iterations()));
  state.counters["vs_direct"] = load_s / direct_s;
  mapfile::testing::set_decode_threads(mapfile::DECODE_THREADS);
}
// Wall time is needed because decoding on pool threads would not show in the main thread's CPU
// time.
BENCHMARK(BM_LoadZoneTiles)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
