// Speech boxes: a frame of 20 boxes, each a line of 200 characters with faces, coloured
// and blinking runs, drawn through the box layer (laid out once, painted every frame),
// against the same text drawn as plain wrapped lines on the same surface, in the same
// iteration. The ratio is what the boxes cost over plain lettering.
//
//   bench_bubbles --benchmark_filter=Bubbles
#include "client/world/bubbles.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "client/gfx/surface.h"
#include "client/ui/clock.h"
#include "client/ui/emoticons/sheet.h"
#include "client/ui/text.h"
#include "tests/support/face_sheet.h"

namespace {

using namespace ks2::client;

// A line of 200 characters: words, a few faces, a coloured and a blinking stretch.
std::string line(int n) {
  std::string out = "#Yspeaker" + std::to_string(n) + "#E says #12 ";
  const char* words[] = {"the",     "merchant", "of",  "Thessil", "sells", "#S",
                         "potions", "#E",       "#05", "and",     "maps"};
  for (int i = 0; out.size() < 200; ++i) out += std::string(words[i % 11]) + " ";
  out.resize(200);
  return out;
}

void BM_TwentyBubblesVsPlainLines(benchmark::State& state) {
  ui::emoticons::testing::reset();
  ui::emoticons::testing::set_sheet_source([] { return ks2::test::faces::sheet(); });
  std::uint64_t ticks = 0;
  ui::clock::set_source([&] { return ticks; });
  world::bubbles::BubbleLayer layer([] { return 0.0; });
  std::vector<std::string> texts;
  std::vector<std::vector<std::string>> plain;
  for (int i = 0; i < 20; ++i) {
    texts.push_back(line(i));
    layer.say(i, texts.back());
    plain.push_back(ui::text::RAW.wrap(texts.back(), world::bubbles::LIMIT));
  }
  gfx::Surface screen = gfx::make_surface({800, 600}, false);
  double boxes_ns = 0, plain_ns = 0;
  for (auto _ : state) {
    ticks += 17;  // a frame apart: faces move, text blinks
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i) layer.draw(screen.get(), i, 120 + (i % 5) * 140, 150 + (i / 5) * 120);
    const auto t1 = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i) {
      int y = 40 + (i / 5) * 120;
      for (const auto& l : plain[static_cast<std::size_t>(i)]) {
        ui::text::RAW.blit(screen.get(), 10 + (i % 5) * 140, y, l, ui::text::WHITE);
        y += 16;
      }
    }
    const auto t2 = std::chrono::steady_clock::now();
    boxes_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
    plain_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
    benchmark::DoNotOptimize(screen.get());
  }
  state.counters["boxes_us"] = boxes_ns / 1e3 / static_cast<double>(state.iterations());
  state.counters["plain_us"] = plain_ns / 1e3 / static_cast<double>(state.iterations());
  state.counters["ratio"] = plain_ns > 0 ? boxes_ns / plain_ns : 0.0;
  ui::clock::set_source(nullptr);
  ui::emoticons::testing::reset();
}
BENCHMARK(BM_TwentyBubblesVsPlainLines);

}  // namespace
