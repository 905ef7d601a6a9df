// The chat bar's typed line: a frame of the bar holding 200 characters (the line cut from
// the left to fit the field with its caret, the cut kept until the line changes), against
// the same shown end drawn as one plain line on the same surface, in the same iteration.
// Every other frame a character is typed and taken back, so the cut is found again on
// half the frames. The ratio is what the bar costs over plain lettering.
//
//   bench_chat_bar --benchmark_filter=ChatBar
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "client/gfx/surface.h"
#include "client/screens/world/chat.h"
#include "client/ui/text.h"

namespace {

using namespace ks2::client;

struct Host : screens::world::ChatHost {
  std::uint64_t millis() const override { return ms; }
  std::uint64_t ms = 0;
};

void BM_ChatBarOf200CharactersVsPlainLine(benchmark::State& state) {
  Host host;
  screens::world::ChatBar bar(host);
  bar.chat_typing = true;
  std::string text;
  for (int i = 0; text.size() < 200; ++i) text += "word" + std::to_string(i % 10) + " ";
  text.resize(200);
  bar.chat_text = text;
  const std::string shown = bar._shown();
  gfx::Surface screen = gfx::make_surface({800, 600}, false);
  double bar_ns = 0, plain_ns = 0;
  std::uint64_t frame = 0;
  for (auto _ : state) {
    host.ms += 250;
    bar.chat_text = (++frame % 2) ? text.substr(0, 199) + "x" : text;
    const auto t0 = std::chrono::steady_clock::now();
    bar._draw_chat(screen.get());
    const auto t1 = std::chrono::steady_clock::now();
    ui::text::RAW.blit(screen.get(), 66, 571, shown + "_", ui::text::WHITE);
    const auto t2 = std::chrono::steady_clock::now();
    bar_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
    plain_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
    benchmark::DoNotOptimize(screen.get());
  }
  state.counters["bar_us"] = bar_ns / 1e3 / static_cast<double>(state.iterations());
  state.counters["plain_us"] = plain_ns / 1e3 / static_cast<double>(state.iterations());
  state.counters["ratio"] = plain_ns > 0 ? bar_ns / plain_ns : 0.0;
}
BENCHMARK(BM_ChatBarOf200CharactersVsPlainLine);

}  // namespace
