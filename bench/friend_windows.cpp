// The History log and the friends panel at their sizes, each path against a fair
// baseline inside every iteration (lower "ratio" is better):
// - BM_HistoryRebuildVsFullWrap: a line arrives into a full log of 2,000 mixed lines
//   (faces, colours, links, whispers) and the log rebuilds its rows, keeping the rows of
//   the lines it has seen, against laying out all 2,000 lines afresh (the full re-wrap;
//   "full_ms" says whether that alone fits a 16 ms frame);
// - BM_PanelFrameVsPlainRows: the friends panel with 2,000 guests drawn, hit-tested and
//   asked its scroll extent (one frame's uses), against drawing its 15 rows as plain text.
//
//   bench_friend_windows --benchmark_filter=History
#include "client/ui/panels/friend_windows.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "client/gfx/surface.h"
#include "client/net/session.h"
#include "client/shell/app.h"
#include "client/ui/chatwindow/chatwindow.h"
#include "client/ui/clock.h"
#include "client/ui/emoticons/sheet.h"
#include "client/ui/text.h"
#include "tests/support/face_sheet.h"
#include "tests/support/friend_art.h"
#include "tests/support/mirror_frames.h"
#include "tests/support/window_art.h"

namespace {

using namespace ks2::client;
namespace cw = ui::chatwindow;
namespace ns = net::session;
using Clock = std::chrono::steady_clock;

ns::ChatLine chat_line(int n) {
  ns::ChatLine l;
  l.channel = n % 3 == 0 ? 6 : 1;  // whispers among the Local lines
  l.from_id = static_cast<std::uint32_t>(100 + n % 7);
  l.from_name = "Speaker" + std::to_string(n % 7);
  l.text = "#Yline " + std::to_string(n) + "#E with a face #12 and a #L" + std::to_string(n % 50) +
           "[Practice Sword]#e for sale, whisper me";
  return l;
}

struct Rig {
  Rig() {
    ui::emoticons::testing::reset();
    ui::emoticons::testing::set_sheet_source([] { return ks2::test::faces::sheet(); });
    ui::clock::set_source([] { return std::uint64_t{0}; });
    ks2::test::write_window_art(art);
    ks2::test::write_friend_art(art);
    app = ks2::test::make_kit_app(rig, art);
    rig.probe->session->real_session = &offline.s;
  }
  ~Rig() {
    ui::clock::set_source(nullptr);
    ui::emoticons::testing::reset();
  }
  ks2::test::KitArt art;
  ks2::test::ShellRig rig;
  std::unique_ptr<App> app;
  ks2::test::OfflineSession offline;
};

double ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

void BM_HistoryRebuildVsFullWrap(benchmark::State& state) {
  Rig r;
  std::vector<ns::ChatLine> lines;
  for (int i = 0; i < 2000; ++i) lines.push_back(chat_line(i));
  ns::append_chat(r.offline.s, std::move(lines));
  auto w = ui::make_window<ui::panels::HistoryLogWindow>(*r.app, ui::Character{});
  w->_rebuild();
  double path = 0, full = 0;
  int n = 2000;
  for (auto _ : state) {
    ns::append_chat(r.offline.s, {chat_line(n++)});
    const auto t0 = Clock::now();
    w->_rebuild();
    const auto t1 = Clock::now();
    std::size_t rows = 0;
    for (const auto& l : r.offline.s.chat_lines)
      if (l.channel == 1) rows += cw::wrap_runs(cw::line_runs(l, 0, r.app.get()), 394).size();
    const auto t2 = Clock::now();
    benchmark::DoNotOptimize(rows);
    path += ms(t1 - t0);
    full += ms(t2 - t1);
  }
  const double it = static_cast<double>(state.iterations());
  state.counters["rebuild_ms"] = path / it;
  state.counters["full_ms"] = full / it;
  state.counters["ratio"] = full > 0 ? path / full : 0.0;
}

void BM_PanelFrameVsPlainRows(benchmark::State& state) {
  Rig r;
  for (std::uint32_t i = 0; i < 2000; ++i)
    r.offline.s.friend_guests.push_back({i + 1, "Guest" + std::to_string(i), i % 3 == 0});
  auto w = ui::make_window<ui::panels::ChatSystemWindow>(*r.app, ui::Character{});
  w->show_tab(1);
  gfx::Surface s = gfx::make_surface({800, 600}, false);
  gfx::Surface plain = gfx::make_surface({800, 600}, false);
  double path = 0, base = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    w->draw(s.get());
    benchmark::DoNotOptimize(w->_row_at({30, 80}));
    benchmark::DoNotOptimize(w->scroll_extent());
    const auto t1 = Clock::now();
    for (int i = 0; i < 15; ++i)
      ui::text::RAW.blit(plain.get(), 644, 155 + 18 * i, "1 - Guest" + std::to_string(i), ui::text::GREEN);
    const auto t2 = Clock::now();
    path += ms(t1 - t0);
    base += ms(t2 - t1);
  }
  const double it = static_cast<double>(state.iterations());
  state.counters["panel_ms"] = path / it;
  state.counters["ratio"] = base > 0 ? path / base : 0.0;
}

BENCHMARK(BM_HistoryRebuildVsFullWrap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanelFrameVsPlainRows)->Unit(benchmark::kMicrosecond);

}  // namespace
