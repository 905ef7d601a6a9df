// Drawing a crowd: 200 walking character sprites (shadow, frame choice and alpha blit)
// into one 800 x 600 field, against a plain copy of the same frames' pixels to the same
// places, as a ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "client/assets/decoders.h"
#include "client/gfx/surface.h"
#include "client/world/charsprite.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_sheet.h"

namespace {

namespace cs = ks2::client::world::charsprite;
namespace gfx = ks2::client::gfx;
using ks2::test::Pixel;

// A figure's silhouette: an opaque body in a w x h canvas, clear around it.
std::string figure(int w, int h, int shade) {
  std::vector<Pixel> px(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    // Half the body's width, tapered over the top quarter. For 64 x 96, row 0 gives 30 - 12 = 18
    // and rows from 24 down give 30, so two clear columns stay at each side.
    const int half = w / 2 - 2 - (y < h / 4 ? (h / 4 - y) / 2 : 0);
    for (int x = w / 2 - half; x < w / 2 + half; ++x) {
      // The first value stays within 1 to 250 and never becomes 0; the shade shifts the pattern,
      // so neighbouring frames differ.
      px[static_cast<std::size_t>(y) * w + x] =
          std::pair{static_cast<std::uint8_t>(1 + (x + y + shade) % 250), static_cast<std::uint8_t>(255)};
    }
  }
  ks2::test::BlockSpec b;
  b.width = static_cast<std::uint16_t>(w);
  b.height = static_cast<std::uint16_t>(h);
  // The anchor sits at the middle, four rows above the bottom edge: (32, 92) for 64 x 96.
  b.anchor_x = static_cast<std::int16_t>(w / 2);
  b.anchor_y = static_cast<std::int16_t>(h - 4);
  b.stream = ks2::test::encode_stream(w, h, px);
  return ks2::test::image_block(b);
}

// Times updating and drawing the whole crowd, then copying the very frames just drawn, within each
// iteration.
void BM_draw_200_sprites(benchmark::State& state) {
  ks2::test::TempDir dir;
  ks2::test::WorldSheet sheet;
  for (int i = 0; i < 160; ++i) sheet.frame("f" + std::to_string(i), figure(64, 96, i));
  dir.write("npc/Npc001a.mda", sheet.bytes());
  ks2::client::assets::loader::AssetStore store(ks2::client::assets::vfs::ArtPath(dir.path()),
                                                ks2::client::assets::sheet_and_cursor_decoders());
  std::vector<std::unique_ptr<cs::CharacterSprite>> crowd;
  std::vector<std::pair<int, int>> spots;
  for (int i = 0; i < 200; ++i) {
    auto s = std::make_unique<cs::CharacterSprite>(store, 1);
    // The three cycles of 2, 3 and 5 give 30 different motions before they repeat.
    s->set_motion(i % 2 == 0, (i % 3) - 1.0, (i % 5) - 2.0);
    crowd.push_back(std::move(s));
    // Fixed strides keep the scene the same in each run, with x in 40 to 759 and y in 100 to 579.
    spots.emplace_back(40 + (i * 37) % 720, 100 + (i * 53) % 480);
  }
  gfx::Surface field = gfx::make_surface({800, 600}, false);
  // Every frame decoded once before timing, as in a running world.
  for (int t = 0; t < 40; ++t) {
    for (auto& s : crowd) {
      s->update(0.03);
      s->step_walk();
      s->draw(field.get(), 400, 300);
    }
  }
  double sprites_ns = 0, copy_ns = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < crowd.size(); ++i) {
      crowd[i]->update(0.016);
      crowd[i]->draw(field.get(), spots[i].first, spots[i].second);
    }
    auto t1 = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < crowd.size(); ++i) {
      // Nothing updates the sprite after its draw, so this is the frame just shown. Taking its
      // offset from the spot puts the copy where the sprite stood.
      auto f = crowd[i]->_current();
      gfx::blit_copy(f->first, field.get(), spots[i].first - f->second.first,
                     spots[i].second - f->second.second);
    }
    auto t2 = std::chrono::steady_clock::now();
    // Makes the pixels count as used, so the compiler cannot drop the writes.
    benchmark::DoNotOptimize(field->pixels);
    sprites_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
    copy_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  state.counters["sprites_ms"] = sprites_ns / 1e6 / static_cast<double>(state.iterations());
  state.counters["copy_ms"] = copy_ns / 1e6 / static_cast<double>(state.iterations());
  state.counters["ratio_vs_copy"] = copy_ns > 0 ? sprites_ns / copy_ns : 0.0;
}
BENCHMARK(BM_draw_200_sprites)->Unit(benchmark::kMillisecond);

}  // namespace
