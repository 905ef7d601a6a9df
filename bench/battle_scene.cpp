// The battle scene with ten fighters a side: building it over a cold asset store against
// building it over a store the battle preloader has warmed (the stance frames decoded,
// the sheets parsed), and drawing a field frame against blitting the background alone,
// each as a ratio of one run; a whole frame (update and field, spectators standing)
// against the field's scaling alone; and both layers of a command phase (twenty tagged
// fighters, markers, the bar with its numbers, the banner and the countdown) against
// the background alone; and a busy pass of the shell's loop over a fight, its field's
// changes told against compared.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include "client/assets/decoders.h"
#include "client/gfx/surface.h"
#include "client/shell/app.h"
#include "client/world/battle/preloader.h"
#include "client/world/battle/scene.h"
#include "tests/support/battle_art.h"
#include "tests/support/battle_probe.h"
#include "tests/support/temp_dir.h"

namespace {

namespace battle = ks2::client::world::battle;
namespace gfx = ks2::client::gfx;
using ks2::client::net::session::FightMember;

constexpr std::int64_t FIRST_SHEET = 300;

struct Rig {
  ks2::test::TempDir dir;
  std::vector<FightMember> members;
  gfx::Surface world = gfx::make_surface({800, 600}, false);
  Rig() {
    ks2::test::write_battle_interface(dir.path());
    for (std::uint32_t i = 0; i < 20; ++i) {
      ks2::test::write_fighter(dir.path(), FIRST_SHEET + i, 60, 90);
      FightMember m;
      m.id = 1000 + i;
      m.slot = i;  // 0-9 ours, 10-19 theirs
      m.type = i < 10 ? (i % 2 == 0 ? 0 : 2) : 1;
      m.file = static_cast<std::uint32_t>(FIRST_SHEET + i);
      m.hp = m.max_hp = 100;
      members.push_back(m);
    }
  }
  std::unique_ptr<ks2::client::assets::loader::AssetStore> store() const {
    return std::make_unique<ks2::client::assets::loader::AssetStore>(
        ks2::client::assets::vfs::ArtPath(dir.path()), ks2::client::assets::sheet_and_cursor_decoders());
  }
  std::unique_ptr<battle::BattleScene> scene(ks2::client::assets::loader::AssetStore& store) {
    battle::BattleHost host;
    host.assets = &store;
    host.field_size = gfx::Size{800, 600};
    return std::make_unique<battle::BattleScene>(host, ks2::client::screens::PlayCharacter{.id = 1000}, 0,
                                                 members, world.get());
  }
};

void BM_Build10v10ColdVsWarm(benchmark::State& state) {
  Rig rig;
  double cold_ns = 0, warm_ns = 0;
  for (auto _ : state) {
    auto cold_store = rig.store();
    auto t0 = std::chrono::steady_clock::now();
    auto cold = rig.scene(*cold_store);
    auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(probe(*cold).enemies().data());

    state.PauseTiming();
    auto warm_store = rig.store();
    {
      battle::Preloader pre(*warm_store, {.packed = false});
      for (const FightMember& m : rig.members) {
        pre.want(m.file, m.type == 1 ? 1 : 0, m.type == 2 ? std::optional(battle::PET_FACING) : std::nullopt);
      }
      while (!pre.idle()) pre.steps(1.0);
    }
    state.ResumeTiming();
    auto t2 = std::chrono::steady_clock::now();
    auto warm = rig.scene(*warm_store);
    auto t3 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(probe(*warm).enemies().data());
    cold_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
    warm_ns += std::chrono::duration<double, std::nano>(t3 - t2).count();
  }
  state.counters["cold_ms"] = cold_ns / 1e6 / static_cast<double>(state.iterations());
  state.counters["warm_ms"] = warm_ns / 1e6 / static_cast<double>(state.iterations());
  state.counters["ratio"] = warm_ns > 0 ? cold_ns / warm_ns : 0.0;
}
BENCHMARK(BM_Build10v10ColdVsWarm)->Unit(benchmark::kMillisecond);

void BM_Field10v10VsBackground(benchmark::State& state) {
  Rig rig;
  auto store = rig.store();
  auto scene = rig.scene(*store);
  scene->update(battle::SPECKLE_T + 0.01);
  gfx::Surface out = gfx::make_surface({800, 600}, false);
  scene->draw_field(out.get());  // every stance decoded before timing
  double field_ns = 0, back_ns = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    scene->draw_field(out.get());
    auto t1 = std::chrono::steady_clock::now();
    gfx::scale_smooth_into(probe(*scene).background().get(), out.get());
    auto t2 = std::chrono::steady_clock::now();
    scene->update(0.016);
    benchmark::DoNotOptimize(out->pixels);
    field_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
    back_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  state.counters["field_us"] = field_ns / 1e3 / static_cast<double>(state.iterations());
  state.counters["ratio"] = back_ns > 0 ? field_ns / back_ns : 0.0;
}
BENCHMARK(BM_Field10v10VsBackground)->Unit(benchmark::kMicrosecond);

// One frame of a fight: the per-frame update and the field drawn (889 x 667 scaled into
// 800 x 600) with four spectators, against the scaling of the field picture alone.
void BM_UpdateAndFieldVsScale(benchmark::State& state) {
  Rig rig;
  auto store = rig.store();
  auto scene = rig.scene(*store);
  scene->update(battle::SPECKLE_T + 0.01);
  ks2::client::net::session::FightEntry watchers;
  watchers.kind = ks2::client::net::session::FightKind::Watchers;
  for (std::uint32_t i = 0; i < 4; ++i) {
    watchers.watchers.push_back({5000 + i, static_cast<std::uint32_t>(FIRST_SHEET + i), 0, "w"});
  }
  scene->feed(watchers);
  gfx::Surface out = gfx::make_surface({800, 600}, false);
  gfx::Surface field = gfx::make_surface({probe(*scene).fw(), probe(*scene).fh()}, false);
  scene->draw_field(out.get());  // every stance decoded before timing
  double frame_ns = 0, scale_ns = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    scene->update(0.016);
    scene->draw_field(out.get());
    auto t1 = std::chrono::steady_clock::now();
    gfx::scale_smooth_into(field.get(), out.get());
    auto t2 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(out->pixels);
    frame_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
    scale_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  state.counters["frame_us"] = frame_ns / 1e3 / static_cast<double>(state.iterations());
  state.counters["ratio"] = scale_ns > 0 ? frame_ns / scale_ns : 0.0;
}
BENCHMARK(BM_UpdateAndFieldVsScale)->Unit(benchmark::kMicrosecond);

void BM_FieldAndUi20TaggedVsBackground(benchmark::State& state) {
  Rig rig;
  auto store = rig.store();
  auto scene = rig.scene(*store);
  scene->update(battle::SPECKLE_T + 0.01);
  probe(*scene).banner_t() = 1.0;
  scene->orders().set("player", battle::Order{static_cast<int>(battle::CMD_ATTACK), 1010});
  probe(*scene).log_label() = "Attack";
  probe(*scene).log_actor() = "hero";
  for (auto& u : probe(*scene).units()) u->name = "Fighter " + std::to_string(u->id);
  gfx::Surface out = gfx::make_surface({800, 600}, false);
  scene->draw(out.get());  // every stance decoded before timing
  double both_ns = 0, back_ns = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    scene->draw_field(out.get());
    scene->draw_ui(out.get());
    auto t1 = std::chrono::steady_clock::now();
    gfx::scale_smooth_into(probe(*scene).background().get(), out.get());
    auto t2 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(out->pixels);
    both_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
    back_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  state.counters["frame_us"] = both_ns / 1e3 / static_cast<double>(state.iterations());
  state.counters["ratio"] = back_ns > 0 ? both_ns / back_ns : 0.0;
}
BENCHMARK(BM_FieldAndUi20TaggedVsBackground)->Unit(benchmark::kMicrosecond);

// A fight's command phase on the shell's loop, at 800 x 600 and 1920 x 1440: ten fighters a
// side standing, the countdown running, one fighter stepping a pixel a frame; the scene
// telling the shell where its field changed, against a scene that does not (every pass
// then draws both layers whole and compares them with the last). "budget_share" is a
// pass's time over the 16.7 ms of a frame at 60 per second.
class FightScreen final : public ks2::client::screens::Screen {
 public:
  bool layered() const override { return true; }
  void update(double dt) override { scene->update(dt); }
  void draw_field(SDL_Surface* s) override { scene->draw_field(s); }
  void draw_ui(SDL_Surface* s) override { scene->draw_ui(s); }
  std::optional<std::vector<SDL_Rect>> field_damage(const SDL_Surface* s) override {
    return tells ? scene->field_damage(s) : std::nullopt;
  }
  void draw_field_areas(SDL_Surface* s, const std::vector<SDL_Rect>& areas) override {
    scene->draw_field_areas(s, areas);
  }
  bool interface_beside_damage() const override { return true; }
  battle::BattleScene* scene = nullptr;
  bool tells = true;
};

void BM_FightPassToldVsCompared(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  ::setenv("SDL_VIDEODRIVER", "dummy", 0);
  ::setenv("SDL_AUDIODRIVER", "dummy", 0);
  const int width = static_cast<int>(state.range(0));
  ks2::client::App app(ks2::client::AppOptions{.size = std::pair{width, 1}});
  Rig rig;
  auto store = rig.store();
  battle::BattleHost host;
  host.assets = store.get();
  host.field_size = app.field_size;
  host.ui_scale = app.ui_scale;
  gfx::Surface world = gfx::make_surface(app.field_size, false);
  battle::BattleScene scene(host, ks2::client::screens::PlayCharacter{.id = 1000}, 0, rig.members,
                            world.get());
  scene.update(battle::SPECKLE_T + 0.01);
  auto screen = std::make_shared<FightScreen>();
  screen->scene = &scene;
  screen->tells = state.range(1) != 0;
  app.full_redraw = false;
  app.set_screen(screen);
  for (int i = 0; i < 3; ++i) app.frame(1.0 / 60);  // every stance decoded, the ground kept
  battle::Unit* walker = probe(scene).enemies().front();
  const double home = walker->pos[0];
  Clock::duration spent{};
  int step = 0;
  for (auto _ : state) {
    if (scene.orders().countdown() < 2.0) scene.orders().set_countdown(battle::COUNTDOWN_START);
    walker->pos[0] = home + (step++ % 40);
    const auto t0 = Clock::now();
    app.frame(1.0 / 60);
    spent += Clock::now() - t0;
  }
  const double ms =
      std::chrono::duration<double, std::milli>(spent).count() / static_cast<double>(state.iterations());
  state.counters["frame_ms"] = ms;
  state.counters["budget_share"] = ms / (1000.0 / 60);
  state.SetLabel(std::to_string(app.field_size.w) + "x" + std::to_string(app.field_size.h) +
                 (screen->tells ? " damage told" : " whole frames compared"));
}
BENCHMARK(BM_FightPassToldVsCompared)
    ->ArgsProduct({{800, 1920}, {1, 0}})
    ->ArgNames({"width", "tells"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
