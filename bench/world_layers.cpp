// One world frame of the actor layers: 200 other players (with every tenth leading a
// party and every fifth walking a pet) and 100 NPCs synced, ticked, turned into draw
// entries, sorted by ground line and drawn into an 800 x 600 field, against a plain copy
// of a whole 800 x 600 frame, as a ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "client/assets/decoders.h"
#include "client/gfx/surface.h"
#include "client/world/npc_layer.h"
#include "client/world/players.h"
#include "tests/support/cell_font.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_sheet.h"

namespace {

namespace gfx = ks2::client::gfx;
namespace npc = ks2::client::world::npc;
namespace pl = ks2::client::world::players;

// Builds the art, both layers and the player table once, then runs the same frame closure for the
// warm-up and the timed part, so only steady work is measured. Each iteration times one layered
// frame and then one copy.
void BM_world_layers(benchmark::State& state) {
  ks2::test::TempDir dir;
  ks2::test::WorldSheet figure;
  for (const char* g : {"sne", "ssw", "snw", "sse", "wne", "wsw", "wnw", "wse"})
    figure.run(g, 6, 2, 48, 80, 24, 76);
  dir.write(npc::world_sheet(500), figure.bytes());
  ks2::test::WorldSheet icons;
  for (int n = 0; n < 18; ++n) icons.frame("i" + std::to_string(n), ks2::test::picture(16, 24, 8, 23));
  dir.write(pl::FLAG_SHEET, icons.bytes());
  ks2::client::assets::loader::AssetStore store(ks2::client::assets::vfs::ArtPath(dir.path()),
                                                ks2::client::assets::sheet_and_cursor_decoders());
  auto font = std::make_shared<ks2::test::CellFont>(6, 12, 12, 10);

  npc::NPCList defs;
  for (int i = 0; i < 100; ++i) {
    auto d = std::make_shared<npc::NPCDef>();
    d->npc_id = i;
    d->name = "Villager";
    d->file = 500;
    // The multipliers spread the actors without a random source, so each run draws the same scene:
    // i = 17 gives x = 20 + 1207 % 1200 = 27.
    d->x = 20 + (i * 71) % 1200;
    d->y = 40 + (i * 43) % 900;
    d->facing = i % 4;
    defs.push_back(d);
  }
  npc::NPCLayer npcs(store, defs, font);
  pl::PlayerLayer players(store, font);
  pl::PresenceTable table;
  for (int i = 0; i < 200; ++i) {
    auto p = std::make_shared<pl::Presence>();
    p->id = i + 1;
    p->file = 500;
    p->name = "Player" + std::to_string(i);
    p->level = 40;
    p->x = 30 + (i * 37) % 1100;
    p->y = 60 + (i * 53) % 800;
    p->is_leader = i % 10 == 0;
    // Every fifth player gets a pet file; the rest keep 0 there, though all carry the pet name.
    p->pet_file = i % 5 == 0 ? 500 : 0;
    p->pet_name = "Rex";
    table.players.emplace_back(p->id, p);
  }
  players.sync(table);
  gfx::Surface field = gfx::make_surface({800, 600}, false);
  gfx::Surface frame = gfx::make_surface({800, 600}, false);
  auto world_frame = [&](int turn) {
    // Every player reports a new spot now and then, as walkers do.
    if (turn % 6 == 0) {
      for (auto& [id, rec] : table.players) {
        // A new record replaces the old one instead of being edited in place, so a holder of the
        // old pointer still sees the old position.
        auto next = std::make_shared<pl::Presence>(*rec);
        // The direction alternates, so nobody drifts out of view: turn 0 moves by -12, turn 6 by
        // +12, turn 12 by -12 again.
        next->x += (turn / 6) % 2 ? 12 : -12;
        rec = next;
      }
      // Raised together with the records; on the other five turns of six, sync gets an unchanged
      // table and version.
      ++table.version;
    }
    players.sync(table);
    players.update(0.016);
    players.step_tick(6.25);
    npcs.step_tick();
    std::vector<pl::PlayerLayer::Entry> entries = players.entries(200, 100, nullptr, std::pair{800, 600});
    for (auto& n : npcs.npcs) {
      // The closure keeps a bare pointer, which holds because the entries die with this call while
      // the NPC layer lives on.
      npc::WorldNPC* w = n.get();
      entries.emplace_back(static_cast<double>(w->d->y), [w](SDL_Surface* s) { w->draw(s, 200, 100); });
    }
    // Stable, so that on an equal ground line the players, added first, are drawn before the NPCs.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& e : entries) e.second(field.get());
  };
  for (int t = 0; t < 60; ++t) world_frame(t);  // frames decoded, labels baked, pets warm
  double layers_ns = 0, copy_ns = 0;
  // Carries on from the warm-up, which keeps the to-and-fro of the moves in step.
  int turn = 60;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    world_frame(turn++);
    auto t1 = std::chrono::steady_clock::now();
    // This also covers the field with the blank frame, so the next turn starts without the last
    // one's figures.
    gfx::blit_copy(frame.get(), field.get());
    auto t2 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(field->pixels);
    layers_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
    copy_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  state.counters["layers_ms"] = layers_ns / 1e6 / static_cast<double>(state.iterations());
  state.counters["copy_ms"] = copy_ns / 1e6 / static_cast<double>(state.iterations());
  state.counters["ratio_vs_copy"] = copy_ns > 0 ? layers_ns / copy_ns : 0.0;
}
BENCHMARK(BM_world_layers)->Unit(benchmark::kMillisecond);

}  // namespace
