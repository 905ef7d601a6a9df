// Sprite-sheet costs: the image block decoder in megapixels per second (plain, with the
// enclosed key fill of interface sheets, and with the alpha-mask key fill), each paired
// with a memcpy of the same output size; and a whole sheet opened and all its frames
// decoded cold (empty palette memo).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "client/assets/vexa/vexa.h"
#include "tests/support/vexa_writer.h"

namespace {

namespace vexa = ks2::client::assets::vexa;
using ks2::test::Pixel;

// Art-like pixels: rows of opaque runs with gaps, a few keyed shading pixels inside the
// runs (index 0 below the shadow alpha) and some solid shadow.
std::vector<Pixel> art_grid(int w, int h, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<Pixel> grid(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    int x = static_cast<int>(rng() % 8);
    while (x < w) {
      const int run = 8 + static_cast<int>(rng() % 48);
      for (int k = 0; k < run && x < w; ++k, ++x) {
        const auto r = rng() % 100;
        const std::uint8_t idx = r < 6 ? 0 : static_cast<std::uint8_t>(1 + rng() % 254);
        const std::uint8_t alpha = r < 4 ? static_cast<std::uint8_t>(rng() % 200) : (r < 6 ? 240 : 255);
        grid[static_cast<std::size_t>(y) * w + x] = std::pair{idx, alpha};
      }
      x += static_cast<int>(rng() % 12);
    }
  }
  return grid;
}

std::string art_block(int w, int h, std::uint32_t seed) {
  ks2::test::BlockSpec b;
  b.width = static_cast<std::uint16_t>(w);
  b.height = static_cast<std::uint16_t>(h);
  b.colour = {250, 240, 200};
  std::string pal = ks2::test::test_palette();
  pal[3 * 200] = static_cast<char>(0xFC), pal[3 * 200 + 1] = static_cast<char>(0xF8), pal[3 * 200 + 2] = 0;
  b.palette = pal;
  b.stream = ks2::test::encode_stream(w, h, art_grid(w, h, seed));
  return ks2::test::image_block(b);
}

enum Mode { PLAIN = 0, ENCLOSED_FILL = 1, KEY_FILL = 2 };

// One block decoded, next to a memcpy of as many bytes as the decoder writes into a
// reused buffer, alternating inside each iteration. "ratio" is the copy's time over the
// decode's: the decoder's speed as a share of memcpy's (higher is better).
void BM_decode_block(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const int side = static_cast<int>(state.range(0));
  const Mode mode = static_cast<Mode>(state.range(1));
  const std::string blk = art_block(side, side, 11);
  const auto bytes = ks2::core::as_bytes(blk);
  const std::size_t out = static_cast<std::size_t>(side) * side * 4;
  std::vector<std::uint8_t> src(out, 7), dst(out);
  Clock::duration decode{}, copy{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    auto f = vexa::decode_block(bytes, vexa::UI_HUE_ROTATION, mode == ENCLOSED_FILL, mode == KEY_FILL);
    benchmark::DoNotOptimize(f.rgba.data());
    const auto t1 = Clock::now();
    std::memcpy(dst.data(), src.data(), out);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
    const auto t2 = Clock::now();
    decode += t1 - t0;
    copy += t2 - t1;
  }
  const double pixels = static_cast<double>(side) * side;
  state.counters["Mpx/s"] =
      benchmark::Counter(pixels * static_cast<double>(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
  state.counters["ratio"] =
      static_cast<double>(copy.count()) / static_cast<double>(std::max<Clock::rep>(1, decode.count()));
  state.SetLabel(mode == PLAIN           ? "plain"
                 : mode == ENCLOSED_FILL ? "enclosed key fill"
                                         : "alpha-mask key fill");
}
BENCHMARK(BM_decode_block)
    ->ArgsProduct({{64, 256, 800}, {PLAIN, ENCLOSED_FILL, KEY_FILL}})
    ->ArgNames({"side", "mode"})
    ->Unit(benchmark::kMicrosecond);

void BM_memcpy_same_output(benchmark::State& state) {
  const std::size_t bytes = static_cast<std::size_t>(state.range(0)) * state.range(0) * 4;
  std::vector<std::uint8_t> src(bytes, 7), dst(bytes);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), bytes);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.counters["Mpx/s"] =
      benchmark::Counter(static_cast<double>(state.range(0)) * static_cast<double>(state.range(0)) *
                             static_cast<double>(state.iterations()) / 1e6,
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_memcpy_same_output)->Arg(64)->Arg(256)->Arg(800)->ArgName("side")->Unit(benchmark::kMicrosecond);

// A battle-sized sheet: 96 frames of 120 x 120 with their own palettes, opened from its
// bytes and every frame decoded at the interface mapping, from an empty palette memo.
void BM_sheet_all_frames_cold(benchmark::State& state) {
  ks2::test::SheetWriter w;
  for (int i = 0; i < 96; ++i) {
    std::string blk = art_block(120, 120, static_cast<std::uint32_t>(i));
    blk[40] = static_cast<char>(i);  // a distinct palette per frame
    w.add("f" + std::to_string(i), blk);
  }
  const std::string sheet = w.bytes();
  for (auto _ : state) {
    state.PauseTiming();
    vexa::testing::reset_palette_memo();
    state.ResumeTiming();
    vexa::MDAFile mda(sheet, false);
    for (std::size_t i = 0; i < mda.size(); ++i) {
      auto f = mda.decode(static_cast<std::int64_t>(i), vexa::UI_HUE_ROTATION);
      benchmark::DoNotOptimize(f.rgba.data());
    }
  }
  state.counters["frames/s"] =
      benchmark::Counter(96.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_sheet_all_frames_cold)->Unit(benchmark::kMillisecond);

}  // namespace
