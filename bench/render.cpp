// One frame's composition (the field at native pixels, the 800 x 600 interface layer
// stretched over it) at two window widths, next to a plain copy of the same pixels.
// The counter "ratio" is the frame's cost in plain copies.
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

// A world-like screen: a patterned field over the whole window, and an interface of a
// bottom bar, a window and a chat box with some transparency.
class FieldAndInterface final : public ks2::client::screens::Screen {
 public:
  bool layered() const override { return true; }
  void draw_field(SDL_Surface* s) override {
    for (int y = 0; y < s->h; y += 32) {
      for (int x = 0; x < s->w; x += 32) fill_rect(s, {x, y, 32, 32}, {Uint8(x), Uint8(y), 90, 255});
    }
  }
  void draw_ui(SDL_Surface* s) override {
    fill_rect(s, {0, 540, 800, 60}, {30, 30, 40, 230});
    fill_rect(s, {480, 80, 300, 380}, {20, 20, 30, 210});
    fill_rect(s, {8, 380, 360, 150}, {0, 0, 0, 120});
  }
};

App& app_of_width(int width) {
  static std::unique_ptr<App> apps[2];
  ::setenv("SDL_VIDEODRIVER", "dummy", 0);
  ::setenv("SDL_AUDIODRIVER", "dummy", 0);
  std::unique_ptr<App>& slot = apps[width > 1024 ? 1 : 0];
  if (!slot) slot = std::make_unique<App>(ks2::client::AppOptions{.size = std::pair{width, 1}});
  return *slot;
}

void BM_Render(benchmark::State& state) {
  App& app = app_of_width(static_cast<int>(state.range(0)));
  FieldAndInterface screen;
  for (auto _ : state) {
    app.render(screen, app.screen.get());
    benchmark::ClobberMemory();
  }
  state.SetLabel(std::to_string(app.field_size.w) + "x" + std::to_string(app.field_size.h));
}
BENCHMARK(BM_Render)->Arg(1024)->Arg(1920)->Unit(benchmark::kMicrosecond);

void BM_PlainCopy(benchmark::State& state) {
  App& app = app_of_width(static_cast<int>(state.range(0)));
  auto src = ks2::client::gfx::make_surface(app.field_size, false);
  for (auto _ : state) {
    ks2::client::gfx::blit_copy(src.get(), app.screen.get());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PlainCopy)->Arg(1024)->Arg(1920)->Unit(benchmark::kMicrosecond);

// Both, timed side by side, with the ratio of the two.
void BM_RenderVsCopy(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  App& app = app_of_width(static_cast<int>(state.range(0)));
  FieldAndInterface screen;
  auto src = ks2::client::gfx::make_surface(app.field_size, false);
  Clock::duration render{}, copy{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    app.render(screen, app.screen.get());
    benchmark::ClobberMemory();
    const auto t1 = Clock::now();
    ks2::client::gfx::blit_copy(src.get(), app.screen.get());
    benchmark::ClobberMemory();
    render += t1 - t0;
    copy += Clock::now() - t1;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["render_us"] = std::chrono::duration<double, std::micro>(render).count() / n;
  state.counters["copy_us"] = std::chrono::duration<double, std::micro>(copy).count() / n;
  state.counters["ratio"] =
      static_cast<double>(render.count()) / static_cast<double>(std::max<Clock::rep>(1, copy.count()));
}
BENCHMARK(BM_RenderVsCopy)->Arg(1024)->Arg(1920)->Unit(benchmark::kMicrosecond);

}  // namespace
