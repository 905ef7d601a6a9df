// The world screen with a generated zone: loading a zone (terrain, walk grid, cover,
// control block, placing the player) against decoding its terrain alone, and one world
// frame (update, field and interface) against the one blit of the terrain window that
// every frame costs at least. Each iteration times both and reports the ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "client/app.h"
#include "client/assets/vfs.h"
#include "client/screens/world.h"
#include "client/world/mapfile.h"
#include "client/world/zones.h"
#include "core/files.h"
#include "core/log.h"
#include "rules/walkmap.h"
#include "rules/zones.h"
#include "tests/support/jpeg_maker.h"
#include "tests/support/map_writer.h"
#include "tests/support/shell_fakes.h"
#include "tests/support/temp_dir.h"

namespace {

namespace sw = ks2::client::screens::world;
using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// A 3200 x 1800 zone (12 tiles, 200 x 225 cells) with a wall and an exit strip.
std::string zone_bytes() {
  ks2::test::MapWriter w;
  w.grid(16, 8, 200, 225).rect(100, 20, 100, 200, ks2::rules::walkmap::BLOCKED);
  w.rect(190, 100, 199, 110, static_cast<std::uint16_t>(ks2::rules::walkmap::EVENT_FLAG | 1));
  w.place("Obj001.MDA", 400, 400).exit("map001.map", 1, 10, 10, 10, 10);
  w.image_head(3200, 1800, 4, 3);
  for (int k = 0; k < 12; ++k) w.tile(ks2::test::jpeg_of(800, 600, static_cast<std::uint8_t>(20 * k), 90, 160, 85));
  return w.bytes();
}

struct World {
  World() {
    ::setenv("SDL_VIDEODRIVER", "dummy", 0);
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    ::unsetenv("KS2_PACK_DIR");
    ks2::core::log::set_level(spdlog::level::warn);
    ks2::core::write_atomic(tmp / "zones.json", R"({"start_zone": "Dawnrest", "labels": {"Map001": "Dawnrest"}})",
                            {.sync = false});
    ::setenv("KS2_ZONES_PATH", (tmp / "zones.json").c_str(), 1);
    ks2::rules::zones::testing::reset();
    ks2::client::assets::vfs::testing::reset_root();
    ks2::core::write_atomic(rig.user.tree() / "KS2 Installation" / "map" / "Map001.map", zone_bytes(),
                            {.sync = false});
    app = rig.make_app();
    screen = std::make_unique<sw::WorldScreen>(*app, ks2::client::screens::PlayCharacter{1, "Bench", 2, 1},
                                               std::nullopt, std::pair{1500.0, 900.0},
                                               std::make_unique<sw::WorldLink>());
    screen->mouse_state = [] { return std::pair{false, std::pair{0, 0}}; };
    screen->on_enter();
  }
  ks2::test::TempDir tmp;
  ks2::test::ShellRig rig;
  std::unique_ptr<ks2::client::App> app;
  std::unique_ptr<sw::WorldScreen> screen;
};

World& world() {
  static World w;
  return w;
}

void BM_ZoneLoad(benchmark::State& state) {
  World& w = world();
  const auto path = ks2::client::world::zones::map_file_for_zone("Dawnrest");
  double load = 0.0, terrain = 0.0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(w.screen->_load_zone("Dawnrest", {1500.0, 900.0}));
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(ks2::client::world::mapfile::load_map(path));
    const auto t2 = Clock::now();
    load += seconds(t0, t1);
    terrain += seconds(t1, t2);
  }
  state.counters["load_over_terrain"] = terrain > 0 ? load / terrain : 0.0;
}
BENCHMARK(BM_ZoneLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WorldFrame(benchmark::State& state) {
  World& w = world();
  auto field = ks2::client::gfx::make_surface({800, 600}, false);
  auto ui = ks2::client::gfx::make_surface({800, 600}, true);
  auto& s = *w.screen;
  s._set_target(400.0, 900.0);
  double frame = 0.0, blit = 0.0;
  bool out = true;
  for (auto _ : state) {
    if (s.path.empty()) {  // walk to and fro, so that every frame moves the player
      out = !out;
      s._set_target(out ? 2800.0 : 400.0, 900.0);
    }
    const auto t0 = Clock::now();
    s.update(1.0 / 60);
    s.draw_field(field.get());
    SDL_FillRect(ui.get(), nullptr, 0);
    s.draw_ui(ui.get());
    const auto t1 = Clock::now();
    SDL_Rect src{s.cam_x, s.cam_y, 800, 600};
    SDL_BlitSurface(s.map->surface.get(), &src, field.get(), nullptr);
    const auto t2 = Clock::now();
    frame += seconds(t0, t1);
    blit += seconds(t1, t2);
  }
  state.counters["frame_over_blit"] = blit > 0 ? frame / blit : 0.0;
}
BENCHMARK(BM_WorldFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
