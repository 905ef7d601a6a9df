// The chat window at a full log of 2000 lines (faces, colours, links, whispers): the
// panel rendered cold (every line laid out anew) and cached (only drawn), and the feed
// taking one new line into a full log, each against the same text as plain lines drawn
// or copied in the same iteration. The ratios are what the chat's layout and feed cost
// over plain lettering and a plain copy.
//
//   bench_chat_window --benchmark_filter=Chat
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "client/gfx/surface.h"
#include "client/net/session/state.h"
#include "client/ui/chatwindow/chatwindow.h"
#include "client/ui/clock.h"
#include "client/ui/emoticons/sheet.h"
#include "client/ui/text.h"
#include "tests/support/face_sheet.h"

namespace {

using namespace ks2::client;
namespace cw = ui::chatwindow;
namespace ns = net::session;

ns::ChatLine chat_line(int n) {
  ns::ChatLine l;
  l.channel = static_cast<std::uint32_t>(1 + n % 8);
  l.from_id = static_cast<std::uint32_t>(100 + n % 7);
  l.from_name = "Speaker" + std::to_string(n % 7);
  l.text = "#Yline " + std::to_string(n) + "#E with a face #12 and a #L" + std::to_string(n % 50) +
           "[Practice Sword]#e for sale, whisper me";
  return l;
}

struct Log {
  Log() {
    ui::emoticons::testing::reset();
    ui::emoticons::testing::set_sheet_source([] { return ks2::test::faces::sheet(); });
    ui::clock::set_source([] { return std::uint64_t{0}; });
    std::vector<ns::ChatLine> lines;
    for (int i = 0; i < 2000; ++i) lines.push_back(chat_line(i));
    ns::append_chat(state, std::move(lines));
    for (const auto& l : state.chat_lines) plain.push_back(l.from_name + ": " + l.text);
  }
  ~Log() {
    ui::clock::set_source(nullptr);
    ui::emoticons::testing::reset();
  }
  ns::ChatState state;
  std::vector<std::string> plain;
};

// Plain lines drawn bottom-up into the main view's area, as many as the view holds.
void draw_plain(SDL_Surface* s, const std::vector<std::string>& plain) {
  int y = 600 - 8 - 16;
  for (std::size_t i = plain.size(); i-- > 0 && y >= 224; y -= 16)
    ui::text::RAW.blit(s, 8, y, plain[i], ui::text::WHITE);
}

void render_vs_plain(benchmark::State& state, bool cold) {
  Log log;
  cw::ChatWindow chat(nullptr);
  chat.sync(&log.state, 100);
  gfx::Surface plain_surface = gfx::make_surface({cw::WIDTH, cw::HEIGHT}, false);
  double chat_ns = 0, plain_ns = 0;
  for (auto _ : state) {
    if (cold) chat._layout.clear();
    const auto t0 = std::chrono::steady_clock::now();
    chat.render();
    const auto t1 = std::chrono::steady_clock::now();
    draw_plain(plain_surface.get(), log.plain);
    const auto t2 = std::chrono::steady_clock::now();
    chat_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
    plain_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
    benchmark::DoNotOptimize(chat.surface.get());
  }
  state.counters["chat_us"] = chat_ns / 1e3 / static_cast<double>(state.iterations());
  state.counters["plain_us"] = plain_ns / 1e3 / static_cast<double>(state.iterations());
  state.counters["ratio"] = plain_ns > 0 ? chat_ns / plain_ns : 0.0;
}

void BM_ChatRenderColdVsPlainLines(benchmark::State& state) {
  render_vs_plain(state, true);
}
void BM_ChatRenderCachedVsPlainLines(benchmark::State& state) {
  render_vs_plain(state, false);
}

// One line arrives into a full log: the window takes it (moving the kept lines), against
// copying the same 2000 plain lines.
void BM_ChatSyncFullLogVsPlainCopy(benchmark::State& state) {
  Log log;
  cw::ChatWindow chat(nullptr);
  chat.sync(&log.state, 100);
  double sync_ns = 0, copy_ns = 0;
  int n = 2000;
  for (auto _ : state) {
    ns::append_chat(log.state, {chat_line(n++)});
    const auto t0 = std::chrono::steady_clock::now();
    chat.sync(&log.state, 100);
    const auto t1 = std::chrono::steady_clock::now();
    std::vector<std::string> copy(log.plain);
    const auto t2 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(copy.data());
    sync_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
    copy_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  state.counters["sync_us"] = sync_ns / 1e3 / static_cast<double>(state.iterations());
  state.counters["copy_us"] = copy_ns / 1e3 / static_cast<double>(state.iterations());
  state.counters["ratio"] = copy_ns > 0 ? sync_ns / copy_ns : 0.0;
}

BENCHMARK(BM_ChatRenderColdVsPlainLines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChatRenderCachedVsPlainLines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChatSyncFullLogVsPlainCopy)->Unit(benchmark::kMicrosecond);

}  // namespace
