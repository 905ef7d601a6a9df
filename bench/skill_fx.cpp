// Drawing a skill cast: a script frame of 30 layers from three sheets placed and added
// onto the 889 x 667 field by SkillEffect::draw, against plain additive blits of the
// same frames at the same places, as a ratio (the effect's placement, caches and light
// measure on top of the pixels).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "bench/cast_art.h"
#include "client/assets/decoders.h"
#include "client/gfx/surface.h"
#include "client/world/battle/skill_effect.h"
#include "tests/support/ani_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vexa_writer.h"

namespace {

namespace fx = ks2::client::world::battle::skill_fx;
namespace gfx = ks2::client::gfx;

void BM_SkillEffectDrawVsPlainBlits(benchmark::State& state) {
  ks2::test::TempDir dir;
  ks2::bench::write_cast_art(dir);
  fx::testing::reset_all();
  ks2::client::assets::loader::AssetStore store(ks2::client::assets::vfs::ArtPath(dir.path()),
                                                ks2::client::assets::sheet_and_cursor_decoders());
  fx::SkillEffect effect(store, 400, {100, 300}, {{444, 333}}, {.tune = fx::DEFAULTS()});
  gfx::Surface field = gfx::make_surface({889, 667}, false);
  // The plain baseline: each frame's layers, their surfaces and top-left corners.
  std::vector<std::vector<std::tuple<SDL_Surface*, int, int>>> plain(8);
  for (int f = 0; f < 8; ++f) {
    effect.t = f * effect.frame_seconds();
    effect.draw(field.get(), {0, 0});  // every frame decoded and measured before timing
    for (const auto& l : effect.ani->frames[static_cast<std::size_t>(f)].layers) {
      auto [s, anchor] =
          store.frame_anchored(effect._sheets[static_cast<std::size_t>(l.sheet)], l.frame, fx::HUE);
      const fx::FxPoint at = effect._place(l.x, l.y);
      plain[static_cast<std::size_t>(f)].emplace_back(s, static_cast<int>(at.x) - anchor.first,
                                                      static_cast<int>(at.y) - anchor.second);
    }
  }
  double effect_ns = 0, plain_ns = 0;
  int f = 0;
  for (auto _ : state) {
    effect.t = (f + 0.5) * effect.frame_seconds();
    auto t0 = std::chrono::steady_clock::now();
    effect.draw(field.get(), {0, 0});
    auto t1 = std::chrono::steady_clock::now();
    for (const auto& [s, x, y] : plain[static_cast<std::size_t>(f)]) gfx::add_onto(s, field.get(), x, y);
    auto t2 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(field->pixels);
    effect_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
    plain_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
    f = (f + 1) % 8;
  }
  state.counters["effect_us"] = effect_ns / 1e3 / static_cast<double>(state.iterations());
  state.counters["plain_us"] = plain_ns / 1e3 / static_cast<double>(state.iterations());
  state.counters["ratio"] = plain_ns > 0 ? effect_ns / plain_ns : 0.0;
}
BENCHMARK(BM_SkillEffectDrawVsPlainBlits)->Unit(benchmark::kMicrosecond);

}  // namespace
