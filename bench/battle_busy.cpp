// A busy battle frame: ten fighters (three under status art, one flashing Poison), two
// skill casts of 30 layers each, twenty floating numbers and a death burst, the per-frame
// update and both layers drawn, at 800 x 600 and at 1920 x 1440. Paired in each iteration
// with the plain scaling of the field's background into the same output; "budget_share"
// is the frame's time over the 16.7 ms of one frame at 60 a second, "ratio" the frame
// over the baseline.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "bench/cast_art.h"
#include "client/assets/decoders.h"
#include "client/gfx/surface.h"
#include "client/world/battle/effects.h"
#include "client/world/battle/scene.h"
#include "client/world/battle/skill_effect.h"
#include "client/world/battle/status_art.h"
#include "client/world/statusfx.h"
#include "tests/support/battle_art.h"
#include "tests/support/battle_probe.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_sheet.h"

namespace {

namespace battle = ks2::client::world::battle;
namespace fx = battle::skill_fx;
namespace gfx = ks2::client::gfx;
namespace statusfx = ks2::client::world::statusfx;
using ks2::client::net::session::FightMember;

constexpr std::int64_t FIRST_SHEET = 300;
constexpr double FRAME_MS = 1000.0 / 60.0;

struct Rig {
  ks2::test::TempDir dir;
  std::vector<FightMember> members;
  gfx::Surface world = gfx::make_surface({800, 600}, false);
  Rig() {
    ks2::test::write_battle_interface(dir.path());
    for (std::uint32_t i = 0; i < 10; ++i) {
      ks2::test::write_fighter(dir.path(), FIRST_SHEET + i, 60, 90);
      FightMember m;
      m.id = 1000 + i;
      m.slot = i < 5 ? i : 5 + i;  // 0-4 ours, 10-14 theirs
      m.type = i < 5 ? (i % 2 == 0 ? 0 : 2) : 1;
      m.file = static_cast<std::uint32_t>(FIRST_SHEET + i);
      m.hp = m.max_hp = 100;
      members.push_back(m);
    }
    // The looping status sheets (eight 64 x 96 frames each) and the cast's art.
    for (const auto& [status, art] : statusfx::STATUS_ART()) {
      ks2::test::WorldSheet s;
      s.run("loop", 8, 1, 64, 96, 32, 94);
      dir.write(std::string(art.sheet), s.bytes());
    }
    ks2::bench::write_cast_art(dir);
  }
};

void BM_BusyBattleFrame(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0));
  const int h = w * 3 / 4;
  Rig rig;
  fx::testing::reset_all();
  battle::install_status_art();
  ks2::client::assets::loader::AssetStore store(ks2::client::assets::vfs::ArtPath(rig.dir.path()),
                                                ks2::client::assets::sheet_and_cursor_decoders());
  battle::BattleHost host;
  host.assets = &store;
  host.field_size = gfx::Size{w, h};
  auto scene = std::make_unique<battle::BattleScene>(host, ks2::client::screens::PlayCharacter{.id = 1000}, 0,
                                                     rig.members, rig.world.get());
  scene->update(battle::SPECKLE_T + 0.01);
  std::vector<battle::Unit*> units = probe(*scene).allies();
  units.insert(units.end(), probe(*scene).enemies().begin(), probe(*scene).enemies().end());
  units[5]->status_on(statusfx::ST_CHAOS);
  units[6]->status_on(statusfx::ST_PROTECT);
  units[1]->status_on(statusfx::ST_HASTE);
  units[7]->status_on(statusfx::ST_POISON);
  // What falls away is made again outside the timed part: the casts, the numbers, the burst.
  const auto refill = [&] {
    while (probe(*scene).casts().size() < 2) {
      probe(*scene).casts().push_back(std::make_unique<fx::SkillEffect>(
          store, 400, fx::FxPoint{100, 300}, std::vector<fx::FxPoint>{{444, 333}},
          fx::EffectOptions{.tune = fx::DEFAULTS()}));
    }
    for (std::size_t i = probe(*scene).numbers().size(); i < 20; ++i) {
      battle::Unit* u = units[i % units.size()];
      probe(*scene).numbers().push_back(std::make_unique<battle::FloatingNumber>(
          scene->art().digits, u->pos[0], u->pos[1] - 90, std::to_string(10 + 7 * i), u));
    }
    if (probe(*scene).shatters().empty()) {
      gfx::Surface frame = gfx::make_surface({60, 90}, true);
      gfx::fill(frame.get(), {200, 120, 80, 255});
      probe(*scene).shatters().push_back(std::make_unique<battle::PixelShatter>(frame.get(), 300, 300));
    }
  };
  gfx::Surface out = gfx::make_surface({w, h}, false);
  gfx::Surface ui = gfx::make_surface({800, 600}, true);
  refill();
  scene->draw_field(out.get());  // every frame decoded before timing
  scene->draw_ui(ui.get());
  double frame_ns = 0, back_ns = 0;
  for (auto _ : state) {
    refill();
    const auto t0 = std::chrono::steady_clock::now();
    scene->update(1.0 / 60.0);
    scene->draw_field(out.get());
    scene->draw_ui(ui.get());
    const auto t1 = std::chrono::steady_clock::now();
    gfx::scale_smooth_into(probe(*scene).background().get(), out.get());
    const auto t2 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(out->pixels);
    benchmark::DoNotOptimize(ui->pixels);
    frame_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
    back_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["frame_ms"] = frame_ns / 1e6 / n;
  state.counters["background_ms"] = back_ns / 1e6 / n;
  state.counters["ratio"] = back_ns > 0 ? frame_ns / back_ns : 0.0;
  state.counters["budget_share"] = frame_ns / 1e6 / n / FRAME_MS;
  battle::status_art_maker() = {};
}
BENCHMARK(BM_BusyBattleFrame)->Arg(800)->Arg(1920)->Unit(benchmark::kMillisecond);

}  // namespace
