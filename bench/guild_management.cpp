// The guild management window with 1,000 members and 200 applicants: one frame of its
// update and drawing (the roster read through the cache that sorts it once a push, ten
// member rows, seven applicant rows, the selected member's boxes and portrait) next to
// the plainest drawing of the same frame (the art blitted and the same seventeen names
// and six values drawn from rows already in order), side by side in each iteration; the
// ratio is the window's time over the plain one's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "client/gfx/surface.h"
#include "client/ui/text.h"
#include "tests/support/guild_art.h"

namespace {

namespace ui = ks2::client::ui;
namespace gfx = ks2::client::gfx;
namespace tg = ks2::test::guild;
using Window = ui::panels::GuildManagementWindow;

void BM_ManagementFrameVsPlainRows(benchmark::State& state) {
  tg::GuildRig rig;
  std::vector<tg::Member> members = tg::soldiers(10'000, 1000);
  members[0] = tg::member(tg::GuildRig::ME, "Hero", 0);
  for (std::size_t i = 1; i < members.size(); i += 7) members[i].rank = static_cast<std::uint32_t>(2 + i % 5);
  tg::push_state(rig.offline.s, 7, 0);
  tg::push_roster(rig.offline.s, 7, members, tg::soldiers(50'000, 200));
  auto& w = rig.open<Window>("management");
  w.update(0.0);
  w.selected = Window::Key{Window::List::members, w.rows(Window::List::members)[3].id};
  gfx::Surface field = gfx::make_surface({800, 600}, false);
  w.draw(field.get());  // the fonts, the frame and the portrait warmed before timing
  const auto ms = w.rows(Window::List::members);
  const auto as = w.rows(Window::List::applicants);
  double window_ns = 0, plain_ns = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    w.update(0.0);
    w.draw(field.get());
    const auto t1 = std::chrono::steady_clock::now();
    if (w.surf) SDL_BlitSurface(w.surf, nullptr, field.get(), nullptr);
    for (int i = 0; i < 10; ++i)
      ui::text::RAW.blit(field.get(), w.rect.x + 230, w.rect.y + 68 + 18 * i,
                         ms[static_cast<std::size_t>(i)].name);
    for (int i = 0; i < 7; ++i)
      ui::text::RAW.blit(field.get(), w.rect.x + 230, w.rect.y + 296 + 18 * i,
                         as[static_cast<std::size_t>(i)].name);
    for (int i = 0; i < 6; ++i)
      ui::text::RAW.blit(field.get(), w.rect.x + 108, w.rect.y + 165 + 25 * i, "12,345");
    const auto t2 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(field->pixels);
    window_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
    plain_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["window_us"] = window_ns / 1e3 / n;
  state.counters["plain_us"] = plain_ns / 1e3 / n;
  state.counters["ratio"] = plain_ns > 0 ? window_ns / plain_ns : 0.0;
}
BENCHMARK(BM_ManagementFrameVsPlainRows)->Unit(benchmark::kMicrosecond);

}  // namespace
