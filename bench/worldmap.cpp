// The world map's rebuild of a 4000 x 3000 terrain (the area-averaging reduction to
// 408 x 306, the frame, the exit pills and the NPC squares) next to one plain copy of the
// same terrain, alternating inside each iteration. "ratio" is the rebuild's time over
// the copy's (lower is better): a reduction that averages has to read every terrain pixel
// once, so a plain pass over those pixels is the fair floor.
#include <benchmark/benchmark.h>

#include <chrono>

#include "client/gfx/surface.h"
#include "client/shell/app.h"
#include "client/ui/worldmap/window.h"
#include "core/log.h"
#include "tests/support/screen_kit_art.h"
#include "tests/support/shell_fakes.h"
#include "tests/support/window_art.h"

namespace {

namespace wm = ks2::client::ui::worldmap;
namespace gfx = ks2::client::gfx;

class BigZone : public wm::WorldMapHost {
 public:
  BigZone() : terrain(gfx::make_surface({4000, 3000}, false)) {
    for (int y = 0; y < 3000; ++y)
      for (int x = 0; x < 4000; x += 1)
        gfx::set_pixel(terrain.get(), x, y,
                       {static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(y * 3),
                        static_cast<std::uint8_t>(x ^ y), 255});
    for (int i = 0; i < 60; ++i) npcs.push_back({i * 60.0, i * 45.0, "NPC"});
  }
  std::optional<wm::Terrain> map_terrain() const override { return wm::Terrain{terrain.get(), 4000, 3000}; }
  std::string map_current_stem() const override { return "Map001"; }
  std::vector<wm::NpcSpot> map_npcs() const override { return npcs; }
  std::size_t map_npc_count() const override { return npcs.size(); }
  wm::MapPoint map_player() const override { return {}; }
  std::vector<wm::MapPoint> map_route() const override { return {}; }
  const std::map<std::uint32_t, ks2::rules::mapcontrol::ZoneExit>& map_exits() const override {
    return exits;
  }
  std::vector<wm::ObjectSpot> map_objects() const override { return {}; }
  const ks2::rules::walkmap::WalkMap* map_walk() const override { return nullptr; }
  bool minimap_walk(double, double) override { return false; }

  gfx::Surface terrain;
  std::vector<wm::NpcSpot> npcs;
  std::map<std::uint32_t, ks2::rules::mapcontrol::ZoneExit> exits;
};

void BM_BuildVsTerrainCopy(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  ks2::core::log::set_level(spdlog::level::off);
  ks2::test::KitArt art;
  ks2::test::write_window_art(art);
  ks2::test::ShellRig rig;
  auto app = ks2::test::make_kit_app(rig, art);
  auto window = ks2::client::ui::make_window<wm::WorldMapWindow>(*app, {});
  BigZone zone;
  gfx::Surface copy = gfx::make_surface({4000, 3000}, false);
  Clock::duration built{}, copied{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    window->_build(zone);
    benchmark::DoNotOptimize(window->_static.get());
    const auto t1 = Clock::now();
    gfx::blit_copy(zone.terrain.get(), copy.get());
    benchmark::DoNotOptimize(copy.get());
    const auto t2 = Clock::now();
    built += t1 - t0;
    copied += t2 - t1;
  }
  state.counters["ratio"] =
      static_cast<double>(built.count()) / static_cast<double>(std::max<Clock::rep>(1, copied.count()));
}
BENCHMARK(BM_BuildVsTerrainCopy)->Unit(benchmark::kMillisecond);

}  // namespace
