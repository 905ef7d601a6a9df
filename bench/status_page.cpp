// One frame of the status page (every figure recomputed from the session: the worn set's
// seven pieces looked up, the stat rules run, twenty text runs drawn) against one frame
// of the bag panel (24 cells, icons cached) drawn in the same iteration: "ratio" is the
// status page's cost over the bag's, "item_lookups" the worn pieces looked up per status
// frame.
#include <benchmark/benchmark.h>

#include <chrono>

#include "client/gfx/surface.h"
#include "client/ui/panels/bag/bag.h"
#include "tests/support/status_art.h"

namespace {

namespace ui = ks2::client::ui;
using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

void BM_StatusPageFrame(benchmark::State& state) {
  ks2::test::StatusRig rig;
  auto& s = rig.offline.s;
  ks2::client::net::session::Vitals v;
  v.level = 40;
  v.vit = v.int_ = v.str = v.dex = 50;
  v.points = 20;
  s.vitals = v;
  const char* slots[] = {"weapon", "armor", "helmet", "boots", "ring", "necklace", "belt"};
  std::uint32_t type = 30001;
  for (const char* slot : slots) s.equipment[slot] = type++;
  for (std::uint32_t slot = 0; slot < 24; ++slot) s.inventory[slot] = {20001 + slot % 3, 1 + slot};
  auto& page = rig.open<ui::panels::PlayerStatusWindow>("status");
  page.pending = {{"vit", 3}, {"int", 1}};
  ui::WindowManager bag_wm(*rig.app, rig.character);
  bag_wm.open("bag");
  ks2::client::gfx::Surface surface = ks2::client::gfx::make_surface({800, 600}, false);
  double ours = 0, bag = 0;
  const auto reads = page.gear_reads;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    rig.wm->draw(surface.get());
    const auto t1 = Clock::now();
    bag_wm.draw(surface.get());
    const auto t2 = Clock::now();
    ours += seconds(t1 - t0);
    bag += seconds(t2 - t1);
  }
  state.counters["ratio"] = ours / bag;
  state.counters["item_lookups"] = static_cast<double>((page.gear_reads - reads) * std::size(slots)) /
                                   static_cast<double>(state.iterations());
}
BENCHMARK(BM_StatusPageFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
