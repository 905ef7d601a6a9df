// A whole pass of the loop over a world-like screen, at 800 x 600 and 1920 x 1440: an
// idle pass (nothing moved, nothing on the interface changed) next to a pass that
// composes and shows the whole frame (what every pass cost before still frames were
// recognised, and what a pass with changes costs now), alternating inside each
// iteration. "ratio" is the idle pass's share of the full one (goal: at most 0.1);
// "full_ms" is the full pass, to set against the 16.7 ms of a frame at 60 per second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "client/gfx/surface.h"
#include "client/shell/app.h"

namespace {

using ks2::client::App;
using ks2::client::gfx::Rgba;

void fill_rect(SDL_Surface* s, SDL_Rect r, Rgba c) {
  SDL_FillRect(s, &r, SDL_MapRGBA(s->format, c.r, c.g, c.b, c.a));
}

// A patterned field over the whole window and an interface of a bottom bar, a window
// and a chat box with some transparency; `shift` moves the pattern. With `tells` it says
// when it is still (as the game's screens do), else the shell finds out from its pixels.
class StillWorld final : public ks2::client::screens::Screen {
 public:
  bool layered() const override { return true; }
  bool still() const override { return tells && drawn_shift == shift; }
  void draw_field(SDL_Surface* s) override {
    drawn_shift = shift;
    for (int y = 0; y < s->h; y += 32) {
      for (int x = 0; x < s->w; x += 32) fill_rect(s, {x, y, 32, 32}, {Uint8(x + shift), Uint8(y), 90, 255});
    }
  }
  void draw_ui(SDL_Surface* s) override {
    fill_rect(s, {0, 540, 800, 60}, {30, 30, 40, 230});
    fill_rect(s, {480, 80, 300, 380}, {20, 20, 30, 210});
    fill_rect(s, {8, 380, 360, 150}, {0, 0, 0, 120});
  }
  int shift = 0;
  int drawn_shift = -1;
  bool tells = true;
};

App& app_of_width(int width) {
  static std::unique_ptr<App> apps[2];
  ::setenv("SDL_VIDEODRIVER", "dummy", 0);
  ::setenv("SDL_AUDIODRIVER", "dummy", 0);
  std::unique_ptr<App>& slot = apps[width > 1024 ? 1 : 0];
  if (!slot) {
    slot = std::make_unique<App>(ks2::client::AppOptions{.size = std::pair{width, 1}});
    slot->set_screen(std::make_shared<StillWorld>());
  }
  return *slot;
}

void BM_IdleFrameVsFullFrame(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  App& app = app_of_width(static_cast<int>(state.range(0)));
  dynamic_cast<StillWorld&>(*app.active).tells = state.range(1) != 0;
  Clock::duration idle{}, full{};
  for (auto _ : state) {
    app.full_redraw = true;
    const auto t0 = Clock::now();
    app.frame(1.0 / 60);
    const auto t1 = Clock::now();
    app.full_redraw = false;
    app.frame(1.0 / 60);
    idle += Clock::now() - t1;
    full += t1 - t0;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["idle_ms"] = std::chrono::duration<double, std::milli>(idle).count() / n;
  state.counters["full_ms"] = std::chrono::duration<double, std::milli>(full).count() / n;
  state.counters["ratio"] =
      static_cast<double>(idle.count()) / static_cast<double>(std::max<Clock::rep>(1, full.count()));
  state.SetLabel(std::to_string(app.field_size.w) + "x" + std::to_string(app.field_size.h) +
                 (state.range(1) ? " screen tells" : " pixels compared"));
}
BENCHMARK(BM_IdleFrameVsFullFrame)
    ->ArgsProduct({{800, 1920}, {1, 0}})
    ->ArgNames({"width", "tells"})
    ->Unit(benchmark::kMillisecond);

// A busy pass: the field moves every pass, so every pass composes and shows the whole
// frame; "budget_share" is its time over the 16.7 ms of one frame at 60 per second.
void BM_BusyFrame(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  App& app = app_of_width(static_cast<int>(state.range(0)));
  auto* world = dynamic_cast<StillWorld*>(app.active.get());
  app.full_redraw = false;
  Clock::duration spent{};
  for (auto _ : state) {
    ++world->shift;
    const auto t0 = Clock::now();
    app.frame(1.0 / 60);
    spent += Clock::now() - t0;
  }
  const double ms =
      std::chrono::duration<double, std::milli>(spent).count() / static_cast<double>(state.iterations());
  state.counters["frame_ms"] = ms;
  state.counters["budget_share"] = ms / (1000.0 / 60);
  state.SetLabel(std::to_string(app.field_size.w) + "x" + std::to_string(app.field_size.h));
}
BENCHMARK(BM_BusyFrame)->Arg(800)->Arg(1920)->Unit(benchmark::kMillisecond);

}  // namespace
