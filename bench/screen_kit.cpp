// The screen kit's per-frame and one-off costs: the 512 starburst's pixels (computed
// ahead on the "flare" thread, so its cost never lands on a frame unless the warm-up is
// late), its surface, a glow bar drawn at half strength, and the cursor's trail at its
// densest (about 500 motes, every one scaled, tinted and added each frame).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "client/gfx/surface.h"
#include "client/screens/effects.h"
#include "client/screens/gamecursor.h"
#include "client/shell/app.h"
#include "core/random.h"
#include "tests/support/screen_kit_art.h"

namespace {

namespace effects = ks2::client::screens::effects;
namespace gamecursor = ks2::client::screens::gamecursor;

struct Kit {
  Kit() {
    ::setenv("SDL_VIDEODRIVER", "dummy", 0);
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    art.write_button_sheet();
    art.write_pointer("system/mouse0.ani", 8, {24, 24}, {0, 0});
    app = ks2::test::make_kit_app(rig, art);
  }
  ks2::test::KitArt art;
  ks2::test::ShellRig rig;
  std::unique_ptr<ks2::client::App> app;
};

Kit& kit() {
  static Kit k;
  return k;
}

void BM_FlarePixels(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(effects::flare_pixels(size));
}
BENCHMARK(BM_FlarePixels)->Arg(512)->Unit(benchmark::kMillisecond);

void BM_FlareSurfaceFromReadyPixels(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto flare = std::make_unique<effects::Flare>();
    flare->_flare_rgba(512);  // the pixels the warm-up made
    state.ResumeTiming();
    benchmark::DoNotOptimize(flare->burst_flare(512));
    state.PauseTiming();
    flare.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FlareSurfaceFromReadyPixels)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_GlowBarHalfStrength(benchmark::State& state) {
  Kit& k = kit();
  auto anim = effects::glow_bar(*k.app, {400, 300}, 4.0);
  auto layer = ks2::client::gfx::make_surface({800, 600}, true);
  double t = 0.0;
  for (auto _ : state) {
    anim.draw(layer.get(), t, 0.5);
    t += 1.0 / 60;
  }
}
BENCHMARK(BM_GlowBarHalfStrength)->Unit(benchmark::kMicrosecond);

void BM_TrailOfFiveHundredMotes(benchmark::State& state) {
  Kit& k = kit();
  ks2::core::Pcg64 rng(9);
  gamecursor::GameCursor cursor(*k.app, {[] { return ks2::client::Point{400, 300}; }, &rng});
  cursor._emit(400, 300, 500);
  auto frame = ks2::client::gfx::make_surface({800, 600}, false);
  for (auto _ : state) cursor.draw(frame.get());
  state.counters["motes"] = static_cast<double>(cursor.motes.size());
}
BENCHMARK(BM_TrailOfFiveHundredMotes)->Unit(benchmark::kMicrosecond);

}  // namespace
