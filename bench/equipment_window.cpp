// The Equipment window redraws a full bag page (24 stacks, counts on each) and seven worn
// pieces every frame from the session's bag. One frame of it is compared with the bag
// panel's frame over the same 24 stacks, side by side in each iteration: the window adds
// the doll, the tabs, the buttons, the figures and the Sort lettering.
#include <benchmark/benchmark.h>

#include <chrono>

#include "client/gfx/surface.h"
#include "client/net/session.h"
#include "client/shell/app.h"
#include "client/ui/manager.h"
#include "client/ui/panels/bag/bag.h"
#include "client/ui/panels/equipment/window.h"
#include "tests/support/mirror_frames.h"
#include "tests/support/screen_kit_art.h"
#include "tests/support/window_art.h"

namespace {

namespace ui = ks2::client::ui;
namespace gfx = ks2::client::gfx;

void BM_EquipmentPageVsBagPanel(benchmark::State& state) {
  ks2::test::KitArt art;
  ks2::test::ShellRig rig;
  ks2::test::write_window_art(art);
  auto app = ks2::test::make_kit_app(rig, art);
  ks2::test::OfflineSession offline;
  rig.probe->session->real_session = &offline.s;
  for (std::uint32_t i = 0; i < 24; ++i) offline.s.inventory[i] = {1 + i % 8, 2 + i};
  for (const auto& [name, box] : ui::panels::EquipmentWindow::EQUIP)
    offline.s.equipment[std::string(name)] = 3;
  offline.s.gold = 123456789;
  ui::WindowManager wm(*app, {});
  wm.open("inventory");
  wm.open("bag");
  auto& equip = dynamic_cast<ui::panels::EquipmentWindow&>(*wm.get("inventory"));
  auto& bag = dynamic_cast<ui::panels::BagPanel&>(*wm.get("bag"));
  equip.selected = 4;
  equip.hot = 5;
  gfx::Surface field = gfx::make_surface({800, 600}, false);
  equip.draw(field.get());  // icons, fonts and the lettering made before timing
  bag.draw(field.get());
  double window_ns = 0, bag_ns = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    equip.draw(field.get());
    const auto t1 = std::chrono::steady_clock::now();
    bag.draw(field.get());
    const auto t2 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(field->pixels);
    window_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
    bag_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  state.counters["window_us"] = window_ns / 1e3 / static_cast<double>(state.iterations());
  state.counters["bag_us"] = bag_ns / 1e3 / static_cast<double>(state.iterations());
  state.counters["ratio"] = bag_ns > 0 ? window_ns / bag_ns : 0.0;
}
BENCHMARK(BM_EquipmentPageVsBagPanel)->Unit(benchmark::kMicrosecond);

}  // namespace
