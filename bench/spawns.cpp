// The event spawns of a full event map: 3,000 pushed figures laid out as NPC records and
// stood as a layer (what a spawn push costs the world screen), against 3,000 NPCs of the
// same sheet taken from the zone table and stood the same way, as a ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

#include "client/assets/decoders.h"
#include "client/screens/world/world.h"
#include "client/world/npc.h"
#include "client/world/npc_layer.h"
#include "core/files.h"
#include "core/json.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_sheet.h"

namespace {

namespace npc = ks2::client::world::npc;
namespace sw = ks2::client::screens::world;

constexpr int FIGURES = 3000;

void BM_spawn_layer_vs_zone_npcs(benchmark::State& state) {
  ks2::test::TempDir dir;
  ks2::test::WorldSheet figure;
  for (int g = 0; g < 4; ++g)
    figure.frame("g" + std::to_string(g) + "_0", ks2::test::picture(24, 48, 12, 46));
  dir.write(npc::world_sheet(301), figure.bytes());
  ks2::client::assets::loader::AssetStore store(ks2::client::assets::vfs::ArtPath(dir.path()),
                                                ks2::client::assets::sheet_and_cursor_decoders());
  std::vector<sw::SpawnSet> sets;
  ks2::core::Json table = ks2::core::Json::array();
  for (int e = 0; e < 3; ++e) {
    sw::SpawnSet set{e + 1, 76, {}};
    for (int i = 0; i < FIGURES / 3; ++i) {
      const int id = e * 10000 + i;
      set.spawns.push_back({id, 301, 20 + (i * 71) % 3000, 40 + (i * 43) % 2000, i % 2 ? "Ghoul" : ""});
      table.push_back({{"id", id},
                       {"name", "Ghoul"},
                       {"file", 301},
                       {"map", "Map076"},
                       {"x", 20 + (i * 71) % 3000},
                       {"y", 40 + (i * 43) % 2000}});
    }
    sets.push_back(std::move(set));
  }
  ks2::core::write_atomic(dir.path() / "npcs.json", ks2::core::Json{{"npcs", table}}.dump(), {.sync = false});
  npc::set_npcs_path(dir.path() / "npcs.json");
  (void)npc::npcs_for_map("Map076", 0, nullptr);  // the table read once, as the zone load finds it
  double spawns_ns = 0, zone_ns = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    sw::SpawnLayout laid = sw::lay_out_spawns(sets, 76, "Map076");
    npc::NPCLayer spawns(store, laid.records);
    auto t1 = std::chrono::steady_clock::now();
    npc::NPCLayer zone(store, npc::npcs_for_map("Map076", 0, nullptr));
    auto t2 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(spawns.npcs.data());
    benchmark::DoNotOptimize(zone.npcs.data());
    spawns_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
    zone_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  state.counters["spawns_ms"] = spawns_ns / 1e6 / static_cast<double>(state.iterations());
  state.counters["zone_ms"] = zone_ns / 1e6 / static_cast<double>(state.iterations());
  state.counters["ratio_vs_zone"] = zone_ns > 0 ? spawns_ns / zone_ns : 0.0;
  npc::testing::reset();
}
BENCHMARK(BM_spawn_layer_vs_zone_npcs)->Unit(benchmark::kMillisecond);

}  // namespace
