// Drawing a skill cast: a script frame of 30 layers from three sheets placed and added
// onto the 889 x 667 field by SkillEffect::draw, against plain additive blits of the
// same frames at the same places, as a ratio (the effect's placement, caches and light
// measure on top of the pixels).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "client/assets/decoders.h"
#include "client/gfx/surface.h"
#include "client/world/battle/skill_effect.h"
#include "tests/support/ani_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vexa_writer.h"

namespace {

namespace fx = ks2::client::world::battle::skill_fx;
namespace gfx = ks2::client::gfx;
using ks2::test::Pixel;

// A round glow of w x w, brighter to its middle.
std::string glow(int w, int shade) {
  std::vector<Pixel> px(static_cast<std::size_t>(w) * w);
  for (int y = 0; y < w; ++y) {
    for (int x = 0; x < w; ++x) {
      const double d = std::hypot(x - w / 2.0, y - w / 2.0) / (w / 2.0);
      if (d < 1.0) px[static_cast<std::size_t>(y) * w + x] = std::pair{static_cast<std::uint8_t>(1 + (shade + static_cast<int>(d * 60)) % 250), static_cast<std::uint8_t>(255)};
    }
  }
  ks2::test::BlockSpec b;
  b.width = b.height = static_cast<std::uint16_t>(w);
  b.anchor_x = b.anchor_y = static_cast<std::int16_t>(w / 2);
  b.stream = ks2::test::encode_stream(w, w, px);
  return ks2::test::image_block(b);
}

void BM_SkillEffectDrawVsPlainBlits(benchmark::State& state) {
  ks2::test::TempDir dir;
  for (int k = 0; k < 3; ++k) {
    ks2::test::SheetWriter s;
    for (int i = 0; i < 8; ++i) s.add("f" + std::to_string(i), glow(48 + 16 * k + 4 * i, 30 * k + i));
    dir.write("ani/glow" + std::to_string(k) + ".MDA", s.bytes());
  }
  ks2::test::AniSpec spec;
  spec.sheets = {{"glow0.MDA", 1}, {"glow1.MDA", 2}, {"glow2.MDA", 3}};
  spec.maxlayers = 30;
  for (int f = 0; f < 8; ++f) {
    ks2::test::AniFrameSpec frame{.x = 810, .y = 635};
    for (int l = 0; l < 30; ++l)
      frame.layers.push_back({.sheet_id = 1 + l % 3, .frame = (f + l) % 8, .order = l, .x = 500 + 23 * l, .y = 600 + (l % 5) * 30});
    spec.frames.push_back(frame);
  }
  dir.write("ani/skl400R.ani", ks2::test::ani_bytes(spec));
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
      auto [s, anchor] = store.frame_anchored(effect._sheets[static_cast<std::size_t>(l.sheet)], l.frame, fx::HUE);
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
