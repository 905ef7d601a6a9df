// The world screen with a generated zone: loading a zone (terrain, walk grid, cover,
// control block, placing the player) against decoding its terrain alone; one world
// frame (update, field and interface) against the one blit of the terrain window that
// every frame costs at least; a whole pass of the loop over an idle world (the player
// standing, nothing on the interface changing) against a pass that draws and composes
// the whole frame, at 800 x 600 and 1920 x 1440; an animation step (stand frames only)
// drawn in parts against the same step drawn whole, at both sizes; and one world frame among 200 other
// players against a plain copy of a whole frame, with its share of a 60 Hz frame. Each
// iteration times both sides and reports the ratio.
#include "client/screens/world/world.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "client/assets/vfs.h"
#include "client/shell/app.h"
#include "client/world/mapfile.h"
#include "client/world/npc.h"
#include "client/world/npc_layer.h"
#include "client/world/players.h"
#include "client/world/zones.h"
#include "core/files.h"
#include "core/log.h"
#include "rules/maps/walkmap.h"
#include "rules/maps/zones.h"
#include "tests/support/jpeg_maker.h"
#include "tests/support/map_writer.h"
#include "tests/support/screen_kit_art.h"
#include "tests/support/shell_fakes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_sheet.h"

namespace {

namespace sw = ks2::client::screens::world;
using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// A 3200 x 1800 zone (12 tiles, 200 x 225 cells) with a wall and an exit strip.
std::string zone_bytes() {
  ks2::test::MapWriter w;
  w.grid(16, 8, 200, 225).rect(100, 20, 100, 200, ks2::rules::walkmap::BLOCKED);
  w.rect(190, 100, 199, 110, static_cast<std::uint16_t>(ks2::rules::walkmap::EVENT_FLAG | 1));
  w.place("Obj001.MDA", 400, 400).exit("map001.map", 1, 10, 10, 10, 10);
  w.image_head(3200, 1800, 4, 3);
  for (int k = 0; k < 12; ++k)
    w.tile(ks2::test::jpeg_of(800, 600, static_cast<std::uint8_t>(20 * k), 90, 160, 85));
  return w.bytes();
}

// Points the zone registry and the map folder at a generated zone for the bench's life.
void write_zone(const std::filesystem::path& tmp, const std::filesystem::path& tree) {
  ::setenv("SDL_VIDEODRIVER", "dummy", 0);
  ::setenv("SDL_AUDIODRIVER", "dummy", 0);
  ::unsetenv("KS2_PACK_DIR");
  ks2::core::log::set_level(spdlog::level::warn);
  ks2::core::write_atomic(tmp / "zones.json",
                          R"({"start_zone": "Dawnrest", "labels": {"Map001": "Dawnrest"}})", {.sync = false});
  ::setenv("KS2_ZONES_PATH", (tmp / "zones.json").c_str(), 1);
  ks2::rules::zones::testing::reset();
  ks2::client::assets::vfs::testing::reset_root();
  ks2::core::write_atomic(tree / "KS2 Installation" / "map" / "Map001.map", zone_bytes(), {.sync = false});
}

struct World {
  World() {
    write_zone(tmp.path(), rig.user.tree());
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

// A pass of the loop over the world screen standing idle, against a pass that draws and
// composes the whole frame.
void BM_IdleWorldFrameVsFullFrame(benchmark::State& state) {
  static ks2::test::TempDir tmp;
  static ks2::test::ShellRig rig;
  static bool written = (write_zone(tmp.path(), rig.user.tree()), true);
  (void)written;
  const int width = static_cast<int>(state.range(0));
  // The game's own pointer, which mends only where it was and is (the rig's marks the
  // whole window every pass).
  ks2::client::Services services = rig.services();
  services.cursor = ks2::client::default_services().cursor;
  auto app = std::make_unique<ks2::client::App>(
      ks2::client::AppOptions{.boot_world = true, .size = std::pair{width, 1}}, std::move(services));
  auto screen = std::make_shared<sw::WorldScreen>(*app, ks2::client::screens::PlayCharacter{1, "Bench", 2, 1},
                                                  std::nullopt, std::pair{1500.0, 900.0},
                                                  std::make_unique<sw::WorldLink>());
  screen->mouse_state = [] { return std::pair{false, std::pair{0, 0}}; };
  app->set_screen(screen);
  for (int i = 0; i < 10; ++i) app->frame(1.0 / 60);  // settle
  Clock::duration idle{}, full{};
  double stills = 0;
  for (auto _ : state) {
    app->full_redraw = true;
    const auto t0 = Clock::now();
    app->frame(1.0 / 60);
    const auto t1 = Clock::now();
    app->full_redraw = false;
    app->frame(1.0 / 60);
    idle += Clock::now() - t1;
    full += t1 - t0;
    stills += screen->still();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["stills"] = stills / n;
  state.counters["idle_ms"] = std::chrono::duration<double, std::milli>(idle).count() / n;
  state.counters["full_ms"] = std::chrono::duration<double, std::milli>(full).count() / n;
  state.counters["ratio"] =
      static_cast<double>(idle.count()) / static_cast<double>(std::max<Clock::rep>(1, full.count()));
  state.SetLabel(std::to_string(app->field_size.w) + "x" + std::to_string(app->field_size.h));
}
BENCHMARK(BM_IdleWorldFrameVsFullFrame)->ArgName("width")->Arg(800)->Arg(1920)->Unit(benchmark::kMillisecond);

// The player's own figure, for the animation step below.
struct FigureLink final : sw::WorldLink {
  std::int64_t shape_file() const override { return 500; }
};

// A pass of the loop over a world where only stand frames step (the player and eight NPCs
// around it, each on its own timing): drawn only where the pictures changed, against the
// same kind of pass drawn and composed whole. Each iteration runs one pass of each, each
// with a movement tick.
void BM_AnimationStepPartsVsWhole(benchmark::State& state) {
  namespace npc = ks2::client::world::npc;
  static ks2::test::TempDir tmp;
  static ks2::test::ShellRig rig;
  static bool written = (write_zone(tmp.path(), rig.user.tree()), true);
  (void)written;
  const int width = static_cast<int>(state.range(0));
  ks2::test::TempDir art;
  ks2::test::WorldSheet figure;
  for (const char* g : {"sne", "ssw", "snw", "sse", "wne", "wsw", "wnw", "wse"}) {
    for (int i = 0; i < 4; ++i)
      figure.frame(g + std::to_string(2 * i), ks2::test::picture(44 + 2 * i, 76 + 2 * i, 22, 74));
  }
  for (const std::int64_t sheet : {500, 502}) art.write(npc::world_sheet(sheet), figure.bytes());
  std::string npcs = R"({"npcs": [)";
  for (int i = 0; i < 8; ++i) {
    npcs += (i ? "," : "") + std::string(R"({"id": )") + std::to_string(i + 1) +
            R"(, "name": "Townsfolk", "file": 502, "x": )" + std::to_string(1250 + 70 * i) + R"(, "y": )" +
            std::to_string(760 + 40 * (i % 4)) + R"(, "map": "Map001"})";
  }
  npcs += "]}";
  ks2::core::write_atomic(art.path() / "npcs.json", npcs, {.sync = false});
  npc::set_npcs_path(art.path() / "npcs.json");
  ks2::client::Services services = rig.services();
  const auto& root = art.path();
  services.assets = [root] { return std::make_unique<ks2::test::FolderAssets>(root); };
  services.cursor = ks2::client::default_services().cursor;
  auto app = std::make_unique<ks2::client::App>(
      ks2::client::AppOptions{.boot_world = true, .size = std::pair{width, 1}}, std::move(services));
  auto screen = std::make_shared<sw::WorldScreen>(*app, ks2::client::screens::PlayCharacter{1, "Bench", 2, 1},
                                                  std::nullopt, std::pair{1500.0, 900.0},
                                                  std::make_unique<FigureLink>());
  screen->mouse_state = [] { return std::pair{false, std::pair{0, 0}}; };
  app->set_screen(screen);
  constexpr double STEP = sw::MOVE_TICK * 1.2;     // one movement tick a pass
  for (int i = 0; i < 120; ++i) app->frame(STEP);  // every frame decoded
  Clock::duration parts{}, whole{};
  for (auto _ : state) {
    app->full_redraw = true;
    const auto t0 = Clock::now();
    app->frame(STEP);
    const auto t1 = Clock::now();
    app->full_redraw = false;
    app->frame(STEP);
    parts += Clock::now() - t1;
    whole += t1 - t0;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["parts_ms"] = std::chrono::duration<double, std::milli>(parts).count() / n;
  state.counters["whole_ms"] = std::chrono::duration<double, std::milli>(whole).count() / n;
  state.counters["ratio"] =
      static_cast<double>(parts.count()) / static_cast<double>(std::max<Clock::rep>(1, whole.count()));
  state.SetLabel(std::to_string(app->field_size.w) + "x" + std::to_string(app->field_size.h));
}
BENCHMARK(BM_AnimationStepPartsVsWhole)->ArgName("width")->Arg(800)->Arg(1920)->Unit(benchmark::kMillisecond);

// The other players of a crowded square, as the session would list them.
struct CrowdLink final : sw::WorldLink {
  const ks2::client::world::players::PresenceTable* presence() const override { return &table; }
  ks2::client::world::players::PresenceTable table;
};

// The art of a crowd (one figure, the pennants) in its own folder, and an app reading it.
struct CrowdArt {
  CrowdArt() {
    namespace pl = ks2::client::world::players;
    ks2::test::WorldSheet figure;
    for (const char* g : {"sne", "ssw", "snw", "sse", "wne", "wsw", "wnw", "wse"})
      figure.run(g, 6, 2, 48, 80, 24, 76);
    art.write(ks2::client::world::npc::world_sheet(500), figure.bytes());
    ks2::test::WorldSheet icons;
    for (int n = 0; n < 18; ++n) icons.frame("i" + std::to_string(n), ks2::test::picture(16, 24, 8, 23));
    art.write(pl::FLAG_SHEET, icons.bytes());
    static ks2::test::TempDir tmp;
    static ks2::test::ShellRig rig;
    static bool written = (write_zone(tmp.path(), rig.user.tree()), true);
    (void)written;
    ks2::client::Services services = rig.services();
    const auto root = art.path();
    services.assets = [root] { return std::make_unique<ks2::test::FolderAssets>(root); };
    app = std::make_unique<ks2::client::App>(ks2::client::AppOptions{}, std::move(services));
  }
  // `count` other players in a block of the map around the player (every tenth a leader).
  static std::unique_ptr<CrowdLink> crowd(int count, int y_span) {
    namespace pl = ks2::client::world::players;
    auto link = std::make_unique<CrowdLink>();
    for (int i = 0; i < count; ++i) {
      auto p = std::make_shared<pl::Presence>();
      p->id = i + 2;
      p->file = 500;
      p->name = "Player" + std::to_string(i);
      p->level = 40;
      p->x = 1100 + (i * 37) % 800;
      p->y = 500 + (i * 53) % y_span;
      p->is_leader = i % 10 == 0;
      link->table.players.emplace_back(p->id, p);
    }
    link->table.version = 1;
    return link;
  }
  ks2::test::TempDir art;
  std::unique_ptr<ks2::client::App> app;
};

// One world frame (update, field, interface) with 200 other players and their figures
// around the player, against a plain copy of a whole 800 x 600 frame.
void BM_WorldFrame200Players(benchmark::State& state) {
  CrowdArt crowd;
  ks2::client::App& app = *crowd.app;
  sw::WorldScreen screen(app, ks2::client::screens::PlayCharacter{1, "Bench", 2, 1}, std::nullopt,
                         std::pair{1500.0, 900.0}, CrowdArt::crowd(200, 800));
  screen.mouse_state = [] { return std::pair{false, std::pair{0, 0}}; };
  screen.on_enter();
  auto field = ks2::client::gfx::make_surface({800, 600}, false);
  auto copy = ks2::client::gfx::make_surface({800, 600}, false);
  auto ui = ks2::client::gfx::make_surface({800, 600}, true);
  for (int i = 0; i < 120; ++i) {  // every figure decoded
    screen.update(1.0 / 60);
    screen.draw_field(field.get());
  }
  double frame = 0.0, plain = 0.0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    screen.update(1.0 / 60);
    screen.draw_field(field.get());
    SDL_FillRect(ui.get(), nullptr, 0);
    screen.draw_ui(ui.get());
    const auto t1 = Clock::now();
    ks2::client::gfx::blit_copy(field.get(), copy.get());
    const auto t2 = Clock::now();
    frame += seconds(t0, t1);
    plain += seconds(t1, t2);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["frame_over_copy"] = plain > 0 ? frame / plain : 0.0;
  state.counters["budget_share"] = frame / n / (1.0 / 60);
}
BENCHMARK(BM_WorldFrame200Players)->Unit(benchmark::kMillisecond);

// The hover pass with the pointer sweeping over a crowd of 300 other players and 60 NPCs
// (every hit test of the no-mode branch run on each pass), against the world frame it
// belongs to (the update that runs it, the field and the interface drawn): the share of
// the frame the pass costs.
void BM_HoverOver300Players60Npcs(benchmark::State& state) {
  namespace npc = ks2::client::world::npc;
  CrowdArt crowd;
  ks2::client::App& app = *crowd.app;
  sw::WorldScreen screen(app, ks2::client::screens::PlayCharacter{1, "Bench", 2, 1}, std::nullopt,
                         std::pair{1500.0, 900.0}, CrowdArt::crowd(300, 700));
  int mx = 0, my = 0;
  screen.mouse_state = [&mx, &my] { return std::pair{false, std::pair{mx, my}}; };
  screen.on_enter();
  npc::NPCList defs;
  for (int i = 0; i < 60; ++i) {
    auto d = std::make_shared<npc::NPCDef>();
    d->npc_id = i + 1;
    d->name = "Villager";
    d->file = 500;
    d->x = 1120 + (i * 71) % 760;
    d->y = 620 + (i * 43) % 560;
    defs.push_back(d);
  }
  screen.npcs = std::make_unique<npc::NPCLayer>(*app.assets->store(), defs);
  auto field = ks2::client::gfx::make_surface({800, 600}, false);
  auto ui = ks2::client::gfx::make_surface({800, 600}, true);
  for (int i = 0; i < 120; ++i) {  // every figure decoded
    screen.update(1.0 / 60);
    screen.draw_field(field.get());
  }
  double hover = 0.0, frame = 0.0;
  int turn = 0;
  for (auto _ : state) {
    // The pointer sweeps the view, mostly over figures, now and then over bare ground.
    mx = 40 + (turn * 29) % 720;
    my = 60 + (turn * 17) % 380;
    ++turn;
    const auto t0 = Clock::now();
    screen._update_hover();
    const auto t1 = Clock::now();
    screen.update(1.0 / 60);
    screen.draw_field(field.get());
    SDL_FillRect(ui.get(), nullptr, 0);
    screen.draw_ui(ui.get());
    const auto t2 = Clock::now();
    hover += seconds(t0, t1);
    frame += seconds(t1, t2);
  }
  state.counters["hover_us"] = hover / static_cast<double>(state.iterations()) * 1e6;
  state.counters["hover_over_frame"] = frame > 0 ? hover / frame : 0.0;
}
BENCHMARK(BM_HoverOver300Players60Npcs)->Unit(benchmark::kMillisecond);

}  // namespace
