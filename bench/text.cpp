// The text helpers' costs: wrapping and cutting long Latin and Chinese texts, and a
// frame of many distinct lines drawn through the render cache (which holds 512).
//
//   bench_text --benchmark_filter=Frame     per-line cost of a frame of 200 or 600 lines
#include "client/ui/text.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "client/ui/fonts.h"

namespace {

using namespace ks2::client::ui;

// A text of about `bytes` bytes: Latin words, or Chinese with its punctuation.
std::string sample(std::size_t bytes, bool chinese) {
  static const char* latin[] = {"the",      "merchant", "of",  "Thessil", "sells",
                                "potions,", "swords",   "and", "maps."};
  static const char* zh[] = {"\u5546\u4eba",
                             "\u5728",
                             "\u57ce\u91cc",
                             "\u51fa\u552e",
                             "\u836f\u6c34\uff0c",
                             "\u5b9d\u5251",
                             "\u548c",
                             "\u5730\u56fe\u3002",
                             "\u300a\u4efb\u52a1\u300b"};
  std::string out;
  for (std::size_t i = 0; out.size() < bytes; ++i) {
    if (chinese) {
      out += zh[i % 9];
    } else {
      if (!out.empty()) out += ' ';
      out += latin[i % 9];
    }
  }
  return out;
}

// The lettering to measure with: 0 the classic lettering, 1 the modern faces.
void use_lettering(int modern) {
  ::setenv("KS2_UI_FONT", modern ? "modern" : "classic", 1);
  text::reset();
  fonts::reset();
}

void BM_Wrap(benchmark::State& state) {
  use_lettering(0);
  std::string s = sample(static_cast<std::size_t>(state.range(0)), state.range(1) != 0);
  std::size_t lines = 0;
  for (auto _ : state) {
    auto out = text::RAW.wrap(s, 300);
    lines = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.size()));
  state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_Wrap)->ArgNames({"bytes", "chinese"})->ArgsProduct({{1024, 2048, 4096}, {0, 1}});

void BM_Ellipsize(benchmark::State& state) {
  use_lettering(0);
  std::string s = sample(static_cast<std::size_t>(state.range(0)), state.range(1) != 0);
  for (auto _ : state) {
    auto out = text::RAW.ellipsize(s, 300);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.size()));
}
BENCHMARK(BM_Ellipsize)->ArgNames({"bytes", "chinese"})->ArgsProduct({{1024, 2048, 4096}, {0, 1}});

// One frame draws `lines` distinct lines (a third of them Chinese); the same lines
// every frame, so up to the cache's bound every frame after the first is all hits.
void BM_Frame(benchmark::State& state) {
  use_lettering(static_cast<int>(state.range(1)));
  const int lines = static_cast<int>(state.range(0));
  std::vector<std::string> texts;
  for (int i = 0; i < lines; ++i) {
    texts.push_back(i % 3 == 2 ? "\u73a9\u5bb6 " + std::to_string(i) + " \u83b7\u5f97\u4e86\u91d1\u5e01"
                               : "Player " + std::to_string(i) + " picked up 12 gold");
  }
  SurfacePtr screen = make_surface(800, 600, Colour{0, 0, 0});
  for (auto _ : state) {
    for (int i = 0; i < lines; ++i) {
      text::RAW.blit(screen.get(), (i / 40) * 50, (i % 40) * 15, texts[static_cast<std::size_t>(i)],
                     text::WHITE);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * lines);
  state.counters["per_line"] =
      benchmark::Counter(lines, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Frame)
    ->ArgNames({"lines", "modern"})
    ->ArgsProduct({{200, 600}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// A frame of 600 distinct lines next to a frame of 200 (the first 200 of the same
// lines), alternating inside each iteration. "ratio" is the 600-line frame's time per
// line over the 200-line frame's: 1 when a line costs the same however many a frame
// draws (lower is better).
void BM_FrameOf600Vs200(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  use_lettering(0);
  std::vector<std::string> texts;
  for (int i = 0; i < 600; ++i) {
    texts.push_back(i % 3 == 2 ? "\u73a9\u5bb6 " + std::to_string(i) + " \u83b7\u5f97\u4e86\u91d1\u5e01"
                               : "Player " + std::to_string(i) + " picked up 12 gold");
  }
  SurfacePtr screen = make_surface(800, 600, Colour{0, 0, 0});
  auto draw = [&](int lines) {
    for (int i = 0; i < lines; ++i) {
      text::RAW.blit(screen.get(), (i / 40) * 50, (i % 40) * 15, texts[static_cast<std::size_t>(i)],
                     text::WHITE);
    }
  };
  Clock::duration many{}, few{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    draw(600);
    const auto t1 = Clock::now();
    draw(200);
    const auto t2 = Clock::now();
    many += t1 - t0;
    few += t2 - t1;
  }
  state.counters["ratio"] = (static_cast<double>(many.count()) / 600) /
                            (static_cast<double>(std::max<Clock::rep>(1, few.count())) / 200);
}
BENCHMARK(BM_FrameOf600Vs200)->Unit(benchmark::kMicrosecond);

}  // namespace
