// Battle sprites: building one over a parsed sheet against reading the sheet's label groups
// alone (the one pass over the frame table any construction makes), and drawing 20 fighters
// with a flash tint and a fade against drawing them plain, each as a ratio of one run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "client/assets/decoders.h"
#include "client/gfx/surface.h"
#include "client/world/battle/sprite.h"
#include "client/world/npc.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vexa_writer.h"
#include "tools/devkit/battle_sheet_writer.h"

namespace {

namespace battle = ks2::client::world::battle;
namespace gfx = ks2::client::gfx;
using ks2::test::Pixel;

// An opaque figure in a 72 x 100 canvas, clear around it, feet near the bottom.
std::string figure(int shade) {
  constexpr int w = 72, h = 100;
  std::vector<Pixel> px(static_cast<std::size_t>(w) * h);
  for (int y = 8; y < h - 4; ++y) {
    for (int x = 18; x < w - 18; ++x) {
      px[static_cast<std::size_t>(y) * w + x] =
          std::pair{static_cast<std::uint8_t>(1 + (x + y + shade) % 250), static_cast<std::uint8_t>(255)};
    }
  }
  ks2::test::BlockSpec b;
  b.width = w;
  b.height = h;
  b.anchor_x = w / 2;
  b.anchor_y = h - 4;
  b.stream = ks2::test::encode_stream(w, h, px);
  return ks2::test::image_block(b);
}

// A monster sheet of the usual shape: six banks in four facings, the stance named in full,
// the others for one facing, and a few sound blobs.
std::string sheet_bytes() {
  ks2::devkit::BattleSheetWriter w;
  const char* codes[] = {"st", "at", "ma", "hu", "dn", "wi"};
  std::vector<int> first;
  for (const char* code : codes) {
    for (int f = 0; f < 4; ++f) {
      first.push_back(w.group(std::string(code) + static_cast<char>('a' + f) + "x",
                              ks2::devkit::even_stamps(8, 3), [&](int k) { return figure(k + f); })
                          .first);
    }
  }
  for (int f = 0; f < 4; ++f) w.command(f, first[static_cast<std::size_t>(f)]);
  w.command(10, first[6]).command(15, first[11]).command(24, first[12]).command(31, first[19]);
  w.entry("MC8-11-3.1", ks2::devkit::tone(0.05, 440));
  w.entry("12-15.2", ks2::devkit::tone(0.05, 660));
  return w.bytes();
}

struct Rig {
  ks2::test::TempDir dir;
  std::unique_ptr<ks2::client::assets::loader::AssetStore> store;
  Rig() {
    dir.write(battle::battle_sheet(240), sheet_bytes());
    store = std::make_unique<ks2::client::assets::loader::AssetStore>(
        ks2::client::assets::vfs::ArtPath(dir.path()), ks2::client::assets::sheet_and_cursor_decoders());
  }
};

void BM_BuildVsLabelGroups(benchmark::State& state) {
  Rig rig;
  const auto& mda = ks2::client::world::npc::sheet(*rig.store, battle::battle_sheet(240));
  double build_ns = 0, groups_ns = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    battle::BattleSprite s(*rig.store, 240, 1);
    benchmark::DoNotOptimize(s.cast);
    auto t1 = std::chrono::steady_clock::now();
    auto groups = ks2::client::world::npc::label_groups(mda);
    benchmark::DoNotOptimize(groups.data());
    auto t2 = std::chrono::steady_clock::now();
    build_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
    groups_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  state.counters["build_us"] = build_ns / 1e3 / static_cast<double>(state.iterations());
  state.counters["ratio"] = groups_ns > 0 ? build_ns / groups_ns : 0.0;
}
BENCHMARK(BM_BuildVsLabelGroups)->Unit(benchmark::kMicrosecond);

void BM_Draw20TintedVsPlain(benchmark::State& state) {
  Rig rig;
  std::vector<std::unique_ptr<battle::BattleSprite>> fighters;
  for (int i = 0; i < 20; ++i) {
    fighters.push_back(std::make_unique<battle::BattleSprite>(*rig.store, 240, i % 2, i % 4));
    fighters.back()->set_pose(i % 3 == 0 ? "attack" : "stance");
  }
  gfx::Surface field = gfx::make_surface({800, 600}, false);
  const auto spot = [](int i) { return std::pair{80 + (i % 10) * 70, 200 + (i / 10) * 200}; };
  for (auto& f : fighters) f->draw(field.get(), 400, 300);  // every bank decoded before timing
  double tinted_ns = 0, plain_ns = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i) {
      const auto [x, y] = spot(i);
      fighters[static_cast<std::size_t>(i)]->draw(field.get(), x, y, battle::Rgb{255, 80, 40}, 200);
    }
    auto t1 = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i) {
      const auto [x, y] = spot(i);
      fighters[static_cast<std::size_t>(i)]->draw(field.get(), x, y);
    }
    auto t2 = std::chrono::steady_clock::now();
    for (auto& f : fighters) f->update(0.016);
    benchmark::DoNotOptimize(field->pixels);
    tinted_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
    plain_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  state.counters["tinted_us"] = tinted_ns / 1e3 / static_cast<double>(state.iterations());
  state.counters["ratio"] = plain_ns > 0 ? tinted_ns / plain_ns : 0.0;
}
BENCHMARK(BM_Draw20TintedVsPlain)->Unit(benchmark::kMicrosecond);

}  // namespace
