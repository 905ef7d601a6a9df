// The world screen over zones written by the map writer: entry and its requests, zone
// loading (good, missing and damaged maps), the camera, click walking (paths, walls,
// slides, corners), exits and the zone change, position reports and the tick cap.
#include "client/screens/world/world.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include "client/assets/vfs.h"
#include "client/screens/world/desks/desks.h"
#include "client/screens/world/desks/party.h"
#include "client/screens/world/desks/trade.h"
#include "client/screens/world/talk.h"
#include "client/shell/app.h"
#include "client/ui/manager.h"
#include "client/world/mosaic.h"
#include "core/files.h"
#include "rules/maps/walkmap.h"
#include "rules/maps/zones.h"
#include "tests/support/golden.h"
#include "tests/support/jpeg_maker.h"
#include "tests/support/map_writer.h"
#include "tests/support/shell_fakes.h"
#include "tests/support/temp_dir.h"

namespace ks2::client::screens::world {
namespace {

namespace fs = std::filesystem;
using test::MapWriter;
using test::ScopedEnv;

// A link that keeps the session's fields as plain members and logs every send.
struct FakeLink : WorldLink {
  struct Log {
    std::vector<std::string> sends;
    std::vector<std::array<std::int64_t, 3>> positions;  // id, x, y
    std::vector<std::array<std::int64_t, 3>> locations;  // map, x, y
    std::uint32_t my_char_id = 0;
    int forgets = 0;
  };
  explicit FakeLink(std::shared_ptr<Log> log) : log(std::move(log)) {}
  bool in_party() const override { return in_a_party; }
  std::optional<PartyLine> party() const override { return party_line; }
  std::optional<std::string> party_member_name(std::uint32_t id) const override {
    if (auto it = names.find(id); it != names.end()) return it->second;
    return std::nullopt;
  }
  std::map<std::uint32_t, std::string> names;
  bool vendor_open() const override { return vending; }
  void set_my_char_id(std::uint32_t id) override { log->my_char_id = id; }
  void forget_players() override { ++log->forgets; }
  void report_position(std::uint32_t id, std::int64_t x, std::int64_t y) override {
    log->sends.push_back("position");
    log->positions.push_back({id, x, y});
  }
  void save_location(std::int64_t m, std::int64_t x, std::int64_t y) override {
    log->sends.push_back("location");
    log->locations.push_back({m, x, y});
  }
  void request_inventory() override { log->sends.push_back("inventory"); }
  void request_status() override { log->sends.push_back("status"); }
  void request_pets() override { log->sends.push_back("pets"); }
  void set_allow_challenge(bool allow) override {
    log->sends.push_back(allow ? "challenge on" : "challenge off");
  }
  void friend_settings(bool add, bool refuse) override {
    log->sends.push_back(std::string("friends ") + (add ? "add" : "-") + (refuse ? " refuse" : " -"));
  }
  void request_skills() override { log->sends.push_back("skills"); }
  void request_quests() override { log->sends.push_back("quests"); }
  std::shared_ptr<Log> log;
  bool in_a_party = false;
  std::optional<PartyLine> party_line;
  bool vending = false;
};

// Map001 (Dawnrest, 800 x 600, 50 x 75 cells of 16 x 8): a wall down column 30 (rows 10
// to 60); strip 1 at columns 45-49, rows 30-34, leads to Bay; strip 2 at columns 0-4 to
// Nowhere (no map file); strip 3 at columns 20-24, rows 0-4, to Broken (a file cut inside
// its IMG_HEAD block);
// strip 4 at columns 20-24, rows 70-74, leads nowhere.
std::string dawnrest() {
  MapWriter w;
  w.grid(16, 8, 50, 75).rect(30, 10, 30, 60, rules::walkmap::BLOCKED);
  const auto strip = [&](std::uint16_t id, std::uint32_t c0, std::uint32_t r0, std::uint32_t c1,
                         std::uint32_t r1) {
    w.rect(c0, r0, c1, r1, static_cast<std::uint16_t>(rules::walkmap::EVENT_FLAG | id));
  };
  strip(1, 45, 30, 49, 34);
  strip(2, 0, 30, 4, 34);
  strip(3, 20, 0, 24, 4);
  strip(4, 20, 70, 24, 74);
  // The file's own exit record for strip 1: arrive on cell (10, 10) of Bay.
  w.exit("map201.map", 1, 10, 10, 10, 10);
  w.image_head(800, 600, 1, 1).tile(test::tile_jpeg(40, 120, 40));
  return w.bytes();
}

// Map201 (Bay, 1600 x 600): its return strip 1 covers the arrival cell.
std::string bay() {
  MapWriter w;
  w.grid(16, 8, 100, 75).rect(9, 9, 11, 11, static_cast<std::uint16_t>(rules::walkmap::EVENT_FLAG | 1));
  w.image_head(1600, 600, 2, 1).tile(test::tile_jpeg(40, 40, 160)).tile(test::tile_jpeg(40, 40, 160));
  return w.bytes();
}

class WorldTest : public ::testing::Test {
 protected:
  WorldTest() {
    core::write_atomic(zones_file_, R"({"start_zone": "Dawnrest",
      "labels": {"Map001": "Dawnrest", "Map201": "Bay", "Map202": "Nowhere", "Map203": "Broken", "Map002": "Harbor"},
      "links": {"Map001": {"1": "Bay", "2": "Nowhere", "3": "Broken"}, "Map201": {"1": "Dawnrest"},
                "Map002": {"1": "Bay"}}})",
                       {.sync = false});
    rules::zones::testing::reset();
    assets::vfs::testing::reset_root();
    maps_ = rig_.user.tree() / "KS2 Installation" / "map";
    fs::create_directories(maps_);
    core::write_atomic(maps_ / "Map001.map", dawnrest(), {.sync = false});
    core::write_atomic(maps_ / "Map201.map", bay(), {.sync = false});
    core::write_atomic(maps_ / "Map002.map", dawnrest(), {.sync = false});
    const std::string whole = dawnrest();
    core::write_atomic(maps_ / "Map203.map", whole.substr(0, whole.find("IMG_HEAD") + 30), {.sync = false});
    app_ = rig_.make_app();
  }
  ~WorldTest() override {
    screen_.reset();
    app_.reset();
    assets::vfs::testing::reset_root();
    rules::zones::testing::reset();
  }

  WorldScreen& make(std::optional<std::string> zone = std::nullopt,
                    std::optional<std::pair<double, double>> spawn = std::nullopt) {
    auto link = std::make_unique<FakeLink>(log_);
    link_ = link.get();
    screen_ = std::make_unique<WorldScreen>(*app_, PlayCharacter{77, "Ayla", 2, 1, 30, 0}, zone, spawn,
                                            std::move(link));
    screen_->mouse_state = [this] { return std::pair{lmb_, pointer_}; };
    return *screen_;
  }
  WorldScreen& entered(std::optional<std::string> zone = std::nullopt,
                       std::optional<std::pair<double, double>> spawn = std::nullopt) {
    make(zone, spawn).on_enter();
    return *screen_;
  }
  // Frames of 1/60 s until `done` or `limit` frames.
  int run(const std::function<bool()>& done, int limit = 600) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return i;
      screen_->update(1.0 / 60);
    }
    return limit;
  }
  // Writes Harbor (800 x 600) with `grid` as its walk grid.
  void write_harbor(MapWriter& grid) {
    grid.image_head(800, 600, 1, 1).tile(test::tile_jpeg(40, 120, 40));
    core::write_atomic(maps_ / "Map002.map", grid.bytes(), {.sync = false});
  }
  // Frames until the walk has a path (the path worker's answer taken) or 20 s pass.
  void wait_for_path(WorldScreen& w) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (w.path.empty() && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      w.update(1.0 / 60);
    }
  }

  test::TempDir tmp_;
  fs::path zones_file_ = tmp_ / "zones.json";
  ScopedEnv zones_env_{"KS2_ZONES_PATH", zones_file_.string()};
  ScopedEnv pack_env_{"KS2_PACK_DIR", std::nullopt};
  test::ShellRig rig_;
  fs::path maps_;
  std::unique_ptr<App> app_;
  std::shared_ptr<FakeLink::Log> log_ = std::make_shared<FakeLink::Log>();
  FakeLink* link_ = nullptr;
  std::unique_ptr<WorldScreen> screen_;
  bool lmb_ = false;
  std::pair<int, int> pointer_{0, 0};
};

TEST_F(WorldTest, ConstructionTakesTheDefaultsAndSendsNothing) {
  auto& w = make();
  EXPECT_EQ(w.zone_name, "Dawnrest");
  EXPECT_EQ(w.map_stem, "Map001");
  EXPECT_EQ(w.px, 900.0);
  EXPECT_EQ(w.py, 950.0);
  EXPECT_FALSE(w.map);
  EXPECT_TRUE(w.layered());
  EXPECT_TRUE(log_->sends.empty());
  auto& g = make(std::string(""), std::pair{12.5, 0.25});
  EXPECT_EQ(g.zone_name, "Dawnrest");
  EXPECT_EQ(g.px, 12.5);
  EXPECT_EQ(g.py, 0.25);
  // Before the first zone the update does nothing at all.
  g.update(1.0);
  EXPECT_EQ(g._move_accum, 0.0);
}

TEST_F(WorldTest, EntryLoadsTheZoneAndSendsTheFirstRequests) {
  auto& w = entered(std::nullopt, std::pair{-10.0, 99999.0});
  ASSERT_TRUE(w.map);
  EXPECT_EQ(w.map->width, 800);
  EXPECT_EQ(w.px, 0.0);  // clamped onto the terrain
  EXPECT_EQ(w.py, 599.0);
  EXPECT_EQ(log_->my_char_id, 77u);
  const std::vector<std::string> want{"location",     "inventory",     "status", "pets",
                                      "challenge on", "friends add -", "skills", "quests"};
  EXPECT_EQ(log_->sends, want);
  EXPECT_EQ(log_->locations.at(0), (std::array<std::int64_t, 3>{1, 0, 599}));
  EXPECT_EQ(w.tile_coord(), (std::pair<std::int64_t, std::int64_t>{0, 74}));
  EXPECT_EQ(w.desks->exits.strips.size(), 1u);
  // A second entry loads nothing again but asks again.
  w.on_enter();
  EXPECT_EQ(std::count(log_->sends.begin(), log_->sends.end(), "location"), 1);
  EXPECT_EQ(std::count(log_->sends.begin(), log_->sends.end(), "quests"), 2);
}

TEST_F(WorldTest, ASpawnOnAWallMovesToWalkableGroundAndOnAStripLatches) {
  auto& w = entered(std::nullopt, std::pair{30 * 16 + 8.0, 20 * 8 + 4.0});
  EXPECT_TRUE(w.walk->is_walkable(w.px, w.py));
  EXPECT_FALSE(w.desks->exits.latched);
  auto& s = entered(std::nullopt, std::pair{46 * 16.0, 31 * 8.0});
  EXPECT_TRUE(s.desks->exits.latched);
}

TEST_F(WorldTest, TheCameraCentresThePlayerWithinTheTerrain) {
  auto& w = entered(std::string("Bay"), std::pair{100.0, 300.0});
  EXPECT_EQ(w.cam_x, 0);
  w.px = 1000;
  w._update_camera();
  EXPECT_EQ(w.cam_x, 600);
  w.px = 1590;
  w._update_camera();
  EXPECT_EQ(w.cam_x, 800);
  EXPECT_EQ(w.cam_y, 0);
}

TEST_F(WorldTest, AGroundClickWalksThereAlongAFoundPathAroundTheWall) {
  auto& w = entered(std::nullopt, std::pair{400.0, 300.0});
  w.handle_event(test::mouse(EventType::MOUSEBUTTONDOWN, {600, 300}));
  ASSERT_TRUE(w.target);
  EXPECT_FALSE(w.path.empty());
  EXPECT_TRUE(w._mouse_held);
  w.handle_event(test::mouse(EventType::MOUSEBUTTONUP, {600, 300}));
  EXPECT_FALSE(w._mouse_held);
  run([&] { return w.path.empty(); });
  EXPECT_NEAR(w.px, 600.0, ARRIVE_EPS);
  EXPECT_NEAR(w.py, 300.0, ARRIVE_EPS);
  EXPECT_FALSE(w.target);
  // Never inside the wall, never past the edges.
  EXPECT_TRUE(w.walk->is_walkable(w.px, w.py));
}

// The Exit Game menu holds the field: a click beside it does not walk; once it is closed
// the same click does.
TEST_F(WorldTest, TheExitMenuKeepsTheCharacterWhereItStands) {
  auto& w = entered(std::nullopt, std::pair{400.0, 300.0});
  w.windows->open("exit");
  w.handle_event(test::mouse(EventType::MOUSEBUTTONDOWN, {600, 300}));
  w.handle_event(test::mouse(EventType::MOUSEBUTTONUP, {600, 300}));
  EXPECT_FALSE(w.target);
  w.windows->close("exit");
  w.handle_event(test::mouse(EventType::MOUSEBUTTONDOWN, {600, 300}));
  EXPECT_TRUE(w.target);
}

// Until members follow their leader, a member who is not the leader walks where it is
// sent like anyone else, and the talk box's leader-only lines do not apply to it.
TEST_F(WorldTest, APartyMemberWhoIsNotTheLeaderWalksWhereSent) {
  auto& w = entered(std::nullopt, std::pair{400.0, 300.0});
  link_->in_a_party = true;
  link_->party_line = PartyLine{{5, 77}, 5};
  EXPECT_FALSE(w.follower.on());
  ASSERT_TRUE(w.talk && w.talk->host);
  EXPECT_FALSE(w.talk->host->following());
  w.handle_event(test::mouse(EventType::MOUSEBUTTONDOWN, {600, 300}));
  w.handle_event(test::mouse(EventType::MOUSEBUTTONUP, {600, 300}));
  ASSERT_TRUE(w.target);
  run([&] { return w.path.empty(); });
  EXPECT_NEAR(w.px, 600.0, ARRIVE_EPS);
  EXPECT_TRUE(w.minimap_walk(100.0, 500.0));
}

// A click a few pixels from an edge walks to the nearest spot inside the margin and
// stops there, instead of treading on the spot toward a goal it cannot reach.
TEST_F(WorldTest, AClickInTheEdgeMarginArrivesInsideIt) {
  struct Case {
    std::pair<double, double> from, click, arrive;
  };
  const Case cases[] = {
      {{100, 500}, {2, 500}, {EDGE, 500}},
      {{100, 500}, {100, 598}, {100, 600 - EDGE}},
      {{100, 100}, {100, 1}, {100, EDGE}},
      {{600, 400}, {797, 400}, {800 - EDGE, 400}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.click.first << ", " << c.click.second);
    auto& w = entered(std::nullopt, c.from);
    w._set_target(c.click.first, c.click.second);
    EXPECT_LT(run([&] { return !w.target; }), 600);
    EXPECT_NEAR(w.px, c.arrive.first, ARRIVE_EPS);
    EXPECT_NEAR(w.py, c.arrive.second, ARRIVE_EPS);
    // Standing: no more reports than the one after stopping.
    log_->positions.clear();
    run([] { return false; }, 120);
    EXPECT_LE(log_->positions.size(), 1u);
  }
}

// A click whose path is too long to search within a frame never holds the frame: the
// click's own search stops at its small budget, the zone's worker finds the whole path,
// and a later frame takes it; the walker then follows it through the winding zone.
TEST_F(WorldTest, ALongSearchIsFoundOffTheFrameAndTakenLater) {
  // Harbor: 4 x 4 cells over 800 x 600, walls across every 6 rows with one gap at
  // alternating ends.
  MapWriter maze;
  maze.grid(4, 4, 200, 150);
  for (std::uint32_t r = 4, k = 0; r < 150; r += 6, ++k) {
    if (k % 2 == 0) {
      maze.rect(0, r, 196, r, rules::walkmap::BLOCKED);
    } else {
      maze.rect(3, r, 199, r, rules::walkmap::BLOCKED);
    }
  }
  write_harbor(maze);
  auto& w = entered(std::string("Harbor"), std::pair{20.0, 10.0});
  ASSERT_TRUE(w.walk && w._paths);
  EXPECT_EQ(w.walk->limits().max_expansions, CLICK_SEARCH.max_expansions);
  w.walk->set_limits({.max_expansions = 256});  // any search past a few cells is too long here
  const std::pair<double, double> goal{30.0, 590.0};
  w._set_target(goal.first, goal.second);
  EXPECT_TRUE(w.walk->last_search_capped());
  EXPECT_TRUE(w.path.empty());  // the walker waits for the worker
  EXPECT_TRUE(w._paths->pending());
  EXPECT_FALSE(w.still());
  // The same goal again (hold-to-walk) does not start the search over.
  w._set_target(goal.first + 1.0, goal.second);
  EXPECT_TRUE(w._paths->pending());
  wait_for_path(w);
  ASSERT_FALSE(w.path.empty());
  EXPECT_FALSE(w._paths->pending());
  EXPECT_EQ(w.path.back(), (rules::walkmap::Point{goal.first, goal.second}));
  run([&] { return !w.target; }, 20000);
  EXPECT_NEAR(w.px, goal.first, ARRIVE_EPS);
  EXPECT_NEAR(w.py, goal.second, ARRIVE_EPS);
  // A click answered within the budget cancels a search still out.
  w._set_target(20.0, 10.0);
  EXPECT_TRUE(w._paths->pending());
  w._set_target(w.px + 20.0, w.py);
  EXPECT_FALSE(w._paths->pending());
  EXPECT_FALSE(w.path.empty());
}

// A click far from every cell the walker can reach (the walker shut in a small room, the
// click across the zone) would make the search for the nearest reachable cell pass over
// most of the grid: under the frame's own budget the click gives up at once, and the
// worker finds the way to the room's nearest corner for a later frame.
TEST_F(WorldTest, AClickFarFromTheWalkersRegionIsSearchedOffTheFrame) {
  // Harbor: 800 x 600 cells of one pixel; the walker's room is the top-left 40 x 40,
  // behind walls thicker than the straight-line test's step.
  MapWriter room;
  room.grid(1, 1, 800, 600)
      .rect(40, 0, 47, 47, rules::walkmap::BLOCKED)
      .rect(0, 40, 47, 47, rules::walkmap::BLOCKED);
  write_harbor(room);
  auto& w = entered(std::string("Harbor"), std::pair{20.0, 20.0});
  ASSERT_TRUE(w.walk && w._paths);
  w._set_target(780.0, 580.0);
  EXPECT_TRUE(w.walk->last_search_capped());
  EXPECT_TRUE(w.path.empty());
  EXPECT_TRUE(w._paths->pending());
  EXPECT_EQ(w.px, 20.0);
  wait_for_path(w);
  ASSERT_FALSE(w.path.empty());
  EXPECT_EQ(w.path.back(), w.walk->center(39, 39));
  run([&] { return !w.target; });
  EXPECT_NEAR(w.px, 39.5, ARRIVE_EPS);
  EXPECT_NEAR(w.py, 39.5, ARRIVE_EPS);
}

TEST_F(WorldTest, AGoalInTheSameCellKeepsThePathButAWorldMapPickSearchesAgain) {
  auto& w = entered(std::nullopt, std::pair{100.0, 550.0});
  w._set_target(400.0, 550.0);
  const auto first = w.path;
  w.path.back() = {401.0, 551.0};  // marks the path: a search would replace it
  w._set_target(402.0, 551.0);     // same 16 x 8 cell
  EXPECT_EQ(*w.target, (std::pair<double, double>{402.0, 551.0}));
  EXPECT_EQ(w.path.back(), (rules::walkmap::Point{401.0, 551.0}));
  EXPECT_TRUE(w.minimap_walk(402.0, 551.0));
  EXPECT_EQ(w.path.back(), (rules::walkmap::Point{402.0, 551.0}));
  // Not while the player's own shop is open.
  link_->vending = true;
  EXPECT_FALSE(w.minimap_walk(200.0, 551.0));
  EXPECT_TRUE(w.toast()->visible());
  link_->vending = false;
  // Not during the dissolve.
  w.desks->exits.begin_change("Bay", {100.0, 100.0});
  ASSERT_TRUE(w.wipe);
  EXPECT_FALSE(w.minimap_walk(200.0, 200.0));
  EXPECT_FALSE(first.empty());
}

TEST_F(WorldTest, AStepIntoAWallSlidesOrStops) {
  struct Case {
    const char* what;
    double x, y;    // start
    double tx, ty;  // the waypoint walked toward
    bool moves;
  };
  const Case cases[] = {
      {"a 45-degree walk into the wall slides down it", 476.0, 200.0, 676.0, 400.0, true},
      {"a walk straight into the wall stops at once", 476.0, 200.0, 676.0, 200.0, false},
      {"a slide shorter than a hundredth of a pixel is a block", 476.0, 200.0, 676.0, 200.0001, false},
  };
  for (const auto& c : cases) {
    auto& w = entered(std::nullopt, std::pair{c.x, c.y});
    w.px = c.x;
    w.py = c.y;
    w.target = std::pair{c.tx, c.ty};
    w.path = {{c.tx, c.ty}};
    const Step step = w._step_player_tick();
    EXPECT_EQ(step == Step::Moved, c.moves) << c.what;
    if (c.moves) {
      EXPECT_EQ(w.px, c.x) << c.what;
      EXPECT_NEAR(w.py - c.y, MOVE_STEP / std::sqrt(2.0), 1e-9) << c.what;
    } else {
      EXPECT_EQ(w.px, c.x) << c.what;
      EXPECT_EQ(w.py, c.y) << c.what;
      EXPECT_FALSE(w.target) << c.what;
      EXPECT_TRUE(w.path.empty()) << c.what;
    }
  }
}

TEST_F(WorldTest, WaypointsCloseByAreReachedExactlyOrDropped) {
  auto& w = entered(std::nullopt, std::pair{200.0, 200.0});
  w.path = {{202.0, 200.0}};
  w.target = std::pair{202.0, 200.0};
  EXPECT_EQ(w._step_player_tick(), Step::Stood);
  EXPECT_FALSE(w.target);
  EXPECT_EQ(w.px, 200.0);
  w.path = {{204.0, 200.0}, {300.0, 200.0}};
  EXPECT_EQ(w._step_player_tick(), Step::Moved);
  EXPECT_EQ(w.px, 204.0);
  // The edges: never closer than 8 pixels.
  w.path = {{-100.0, 200.0}};
  for (int i = 0; i < 100; ++i) w._step_player_tick();
  EXPECT_EQ(w.px, EDGE);
}

TEST_F(WorldTest, PositionReportsGoOutWhileWalkingAndOnceAfterStopping) {
  auto& w = entered(std::nullopt, std::pair{200.0, 200.0});
  log_->positions.clear();
  w._set_target(320.0, 200.0);
  run([&] { return w.path.empty(); });
  const auto walking = log_->positions.size();
  EXPECT_GE(walking, 2u);
  EXPECT_EQ(log_->positions.back()[0], 77);
  for (int i = 0; i < 60; ++i) w.update(1.0 / 60);
  ASSERT_FALSE(log_->positions.empty());
  // The walk ends within ARRIVE_EPS of the goal; the final spot is reported.
  EXPECT_EQ(log_->positions.back(), (std::array<std::int64_t, 3>{77, static_cast<std::int64_t>(w.px),
                                                                 static_cast<std::int64_t>(w.py)}));
  EXPECT_NEAR(w.px, 320.0, ARRIVE_EPS);
  const auto settled = log_->positions.size();
  for (int i = 0; i < 60; ++i) w.update(1.0 / 60);
  EXPECT_EQ(log_->positions.size(), settled);  // standing: nothing more
  // In a party the decisions come twice as often.
  link_->in_a_party = true;
  log_->positions.clear();
  w._tick_accum = 0.0;
  w._set_target(200.0, 200.0);
  for (int i = 0; i < 30; ++i) w.update(1.0 / 60);
  EXPECT_GE(log_->positions.size(), 4u);
}

TEST_F(WorldTest, HoldToWalkFollowsThePointerAndEndsWhenTheButtonIsUp) {
  auto& w = entered(std::nullopt, std::pair{200.0, 200.0});
  w.handle_event(test::mouse(EventType::MOUSEBUTTONDOWN, {300, 200}));
  lmb_ = true;
  pointer_ = {250, 260};
  w.update(MOVE_TICK);
  ASSERT_TRUE(w.target);
  EXPECT_EQ(*w.target, (std::pair<double, double>{250.0, 260.0}));
  lmb_ = false;  // released outside the window: never seen as an event
  w.update(MOVE_TICK);
  EXPECT_FALSE(w._mouse_held);
  EXPECT_TRUE(w.target);  // the walk goes on to the last goal
}

TEST_F(WorldTest, WalkingOntoALinkedStripChangesZoneWithTheDissolve) {
  auto& w = entered(std::nullopt, std::pair{700.0, 256.0});
  log_->locations.clear();
  w._set_target(45 * 16 + 8.0, 256.0);
  run([&] { return w.map_stem != "Map001"; });
  ASSERT_EQ(w.map_stem, "Map201");
  EXPECT_EQ(w.zone_name, "Bay");
  ASSERT_TRUE(w.wipe);
  EXPECT_TRUE(w.desks->exits.latched);  // arrived on the return strip
  EXPECT_EQ(w.px, 10 * 16 + 8.0);
  EXPECT_EQ(w.py, 10 * 8 + 4.0);
  EXPECT_EQ(log_->locations.at(0), (std::array<std::int64_t, 3>{201, 168, 84}));
  EXPECT_GE(log_->forgets, 2);
  // While it runs the world is frozen and reports nothing.
  const auto reports = log_->positions.size();
  w._set_target(400.0, 84.0);
  const double x = w.px;
  run([&] { return !w.wipe; });
  EXPECT_EQ(w.px, x);
  EXPECT_EQ(log_->positions.size(), reports);
  EXPECT_EQ(w._move_accum, 0.0);
}

TEST_F(WorldTest, TheRegistrysArrivalOverrideWinsOverTheExitRecord) {
  // Map002's strip 1 arrives at (2136, 2132) by the registry, beyond Bay's terrain: the
  // point is clamped to it instead of the file's own arrival cell (10, 10).
  auto& w = entered(std::string("Harbor"), std::pair{700.0, 256.0});
  w._set_target(45 * 16 + 8.0, 256.0);
  run([&] { return w.map_stem != "Map002"; });
  ASSERT_EQ(w.map_stem, "Map201");
  EXPECT_EQ(w.px, 1599.0);
  EXPECT_EQ(w.py, 599.0);
}

TEST_F(WorldTest, AMissingOrDamagedDestinationKeepsTheOldZone) {
  struct Case {
    const char* what;
    double x, y;
  };
  const Case cases[] = {{"no map file", 6 * 16.0, 256.0}, {"a damaged map file", 22 * 16.0, 6 * 8.0}};
  for (const auto& c : cases) {
    auto& w = entered(std::nullopt, std::pair{c.x, c.y});
    ASSERT_FALSE(w.desks->exits.latched) << c.what;
    const int before = static_cast<int>(log_->locations.size());
    // One step onto the strip.
    w.path = {{c.x < 200 ? 2 * 16.0 : c.x, c.x < 200 ? 256.0 : 2 * 8.0}};
    w.target = std::pair{w.path[0].x, w.path[0].y};
    for (int i = 0; i < 30 && w.walk->event_at(w.px, w.py) == 0; ++i) w._step_player_tick();
    EXPECT_EQ(w.map_stem, "Map001") << c.what;
    EXPECT_EQ(w.zone_name, "Dawnrest") << c.what;
    EXPECT_FALSE(w.wipe) << c.what;
    EXPECT_TRUE(w.map) << c.what;
    EXPECT_TRUE(w.toast()->visible()) << c.what;
    EXPECT_TRUE(w.desks->exits.latched) << c.what;  // not tried again on every step
    EXPECT_EQ(static_cast<int>(log_->locations.size()), before) << c.what;
  }
}

// A map whose object block runs past the end of the file (its pointer, or its placement
// list) is still entered on its picture and walk grid, with no exits of its own, and the
// log says why.
TEST_F(WorldTest, ADamagedObjectBlockEntersTheZoneBare) {
  struct Case {
    const char* what;
    std::function<void(MapWriter&)> damage;
  };
  const Case cases[] = {
      {"the block past the end", [](MapWriter& m) { m.control_offset(0xFFFFFFF0u); }},
      {"the placements past the end", [](MapWriter& m) { m.placement_end(0xFFFFFFF0u); }},
  };
  for (const Case& c : cases) {
    MapWriter grid;
    grid.grid(16, 8, 50, 75).exit("map201.map", 1, 10, 10, 10, 10).place("Obj101.MDA", 40, 40);
    c.damage(grid);
    write_harbor(grid);
    test::LogCapture log;
    auto& w = entered(std::string("Harbor"), std::pair{400.0, 300.0});
    EXPECT_EQ(w.map_stem, "Map002") << c.what;
    EXPECT_TRUE(w.map) << c.what;
    EXPECT_TRUE(w.walk) << c.what;
    EXPECT_TRUE(w.load_error.empty()) << c.what;
    EXPECT_TRUE(w.desks->exits.strips.empty()) << c.what;
    EXPECT_TRUE(log.contains("Harbor", "ks2.world")) << c.what;
    EXPECT_TRUE(log.contains("object block is damaged", "ks2.world")) << c.what;
  }
}

// A map whose walk grid does not read (its EVENT block past the file's end, or its flag
// words cut short) is entered on its picture with no walk grid: no collision data, and the
// log says why.
TEST_F(WorldTest, AMapWithADamagedWalkGridIsEnteredWithoutOne) {
  struct Case {
    const char* what;
    std::function<void(MapWriter&)> damage;
  };
  const Case cases[] = {
      {"the EVENT block past the end", [](MapWriter& m) { m.event_offset(0xFFFFFFF0u); }},
      {"the flag words past the end",
       [](MapWriter& m) { m.scene(2000, 1000).event_count(2000 * 1000 / 128); }},
  };
  for (const Case& c : cases) {
    MapWriter grid;
    grid.grid(16, 8, 50, 75);
    c.damage(grid);
    write_harbor(grid);
    test::LogCapture log;
    auto& w = entered(std::string("Harbor"), std::pair{400.0, 300.0});
    EXPECT_EQ(w.map_stem, "Map002") << c.what;
    EXPECT_TRUE(w.map) << c.what;
    EXPECT_FALSE(w.walk) << c.what;
    EXPECT_TRUE(w.load_error.empty()) << c.what;
    EXPECT_TRUE(log.contains("no walk grid", "ks2.walkmap")) << c.what;
  }
}

TEST_F(WorldTest, AStripThatLeadsNowhereFiresNothing) {
  auto& w = entered(std::nullopt, std::pair{22 * 16.0, 69 * 8.0});
  w.path = {{22 * 16.0, 72 * 8.0}};
  w.target = std::pair{w.path[0].x, w.path[0].y};
  for (int i = 0; i < 5; ++i) w._step_player_tick();
  EXPECT_EQ(w.map_stem, "Map001");
  EXPECT_TRUE(w.desks->exits.latched);
  EXPECT_FALSE(w.wipe);
}

TEST_F(WorldTest, AStallRunsNoMoreThanTheCapOfTicks) {
  auto& w = entered(std::nullopt, std::pair{100.0, 550.0});
  w._set_target(400.0, 550.0);
  w.update(5.0);  // a five-second stall
  EXPECT_EQ(w._ticks_last_frame, MAX_TICKS_PER_FRAME);
  EXPECT_EQ(w._move_accum, 0.0);
  EXPECT_NEAR(w.px, 100.0 + MAX_TICKS_PER_FRAME * MOVE_STEP, 1e-9);
  // Ordinary frames carry their fractions.
  w.update(0.1);
  EXPECT_EQ(w._ticks_last_frame, 3);
  EXPECT_NEAR(w._move_accum, 0.01, 1e-9);
}

TEST_F(WorldTest, WithoutAnyMapTheWorldSaysSoAndStaysUsable) {
  fs::remove(maps_ / "Map001.map");
  auto& w = entered();
  EXPECT_FALSE(w.map);
  EXPECT_NE(w.load_error.find("Dawnrest"), std::string::npos);
  w.update(1.0);
  w.handle_event(test::mouse(EventType::MOUSEBUTTONDOWN, {300, 300}));
  gfx::Surface field = gfx::make_surface({800, 600}, false);
  gfx::Surface ui = gfx::make_surface({800, 600}, true);
  w.draw_field(field.get());
  w.draw_ui(ui.get());
  EXPECT_FALSE(w.target);
}

// The field with the interface layer laid over it, as the shell composes them.
gfx::Surface composed(WorldScreen& w) {
  gfx::Surface field = gfx::make_surface({800, 600}, false);
  gfx::Surface ui = gfx::make_surface({800, 600}, true);
  w.draw_field(field.get());
  w.draw_ui(ui.get());
  SDL_BlitSurface(ui.get(), nullptr, field.get(), nullptr);
  return field;
}

// A map file that holds its MAP_HEAD and nothing else (300 bytes) is entered bare: a black
// field, no walk grid, no exits; the player stands, walks, and the frame draws.
TEST_F(WorldTest, AMapOfItsHeadAloneIsEnteredBare) {
  std::string head = MapWriter().grid(16, 8, 50, 75).no_event().no_control().bytes();
  head.resize(300);
  core::write_atomic(maps_ / "Map002.map", head, {.sync = false});
  auto& w = entered(std::string("Harbor"), std::pair{400.0, 300.0});
  EXPECT_EQ(w.map_stem, "Map002");
  EXPECT_TRUE(w.load_error.empty());
  ASSERT_TRUE(w.map);
  EXPECT_EQ(w.map->height, 0);
  EXPECT_FALSE(w.walk);
  EXPECT_TRUE(w.desks->exits.strips.empty());
  EXPECT_EQ(w.cam_y, 0);
  w._set_target(300.0, 200.0);
  for (int i = 0; i < 30; ++i) w.update(1.0 / 60);
  EXPECT_TRUE(std::isfinite(w.px) && std::isfinite(w.py));
  EXPECT_LE(w.px, 800.0);
  const gfx::Surface frame = composed(w);
  EXPECT_EQ(gfx::pixel(frame.get(), 700, 300), (gfx::Rgba{0, 0, 0, 255}));
}

TEST_F(WorldTest, GoldenFrames) {
  auto& w = entered(std::nullopt, std::pair{400.0, 300.0});
  w._set_target(300.0, 200.0);
  for (int i = 0; i < 6; ++i) w.update(1.0 / 60);
  EXPECT_TRUE(
      test::matches_golden(composed(w).get(), "world_walking", {.channel = 16, .max_fraction = 0.01}));
  fs::remove(maps_ / "Map001.map");
  auto& none = entered();
  EXPECT_TRUE(
      test::matches_golden(composed(none).get(), "world_no_zone", {.channel = 16, .max_fraction = 0.01}));
}

TEST_F(WorldTest, TradeAndPartyNoticesAreWorded) {
  auto& w = make();
  struct Trade {
    int code;
    std::int64_t arg;
    const char* name;
    const char* line;
  };
  const Trade trades[] = {
      {TRADE_CANCELLED, 1, "Bo", "Trade cancelled."},
      {TRADE_CANCELLED, 0, "", "The trade was cancelled."},
      {TRADE_CANCELLED, 0, "Bo", "Bo cancelled the trade."},
      {TRADE_REFUSED, 0, "", "The other player declined the trade."},
      {TRADE_NO_ROOM, 0, "", "The other player's bag has no room."},
      {TRADE_NO_ROOM, 2, "Bo", "Your bag has no room."},
      {TRADE_BUSY, 0, "Bo", "Bo is busy."},
      {TRADE_VENDING, 0, "", "Not while minding a shop."},
      {TRADE_PETS_FULL, 0, "Bo", "Bo cannot carry another pet."},
      {TRADE_SENT, 0, "", "Trade request sent. Please wait."},
      {TRADE_OPENED, 0, "Bo", ""},
      {TRADE_DONE, 0, "Bo", ""},
      {TRADE_GIVEN, 0, "Bo", ""},
      {99, 0, "Bo", ""},
  };
  for (const auto& t : trades)
    EXPECT_EQ(TradeDesk::line(t.code, t.arg, t.name), t.line) << t.code << " " << t.arg;
  link_->names = {{5, "Bo"}, {6, ""}};
  EXPECT_EQ(w.desks->party.notice_line(NOTICE_NEW_LEADER, 77), "You are now the party leader.");
  EXPECT_EQ(w.desks->party.notice_line(NOTICE_NEW_LEADER, 5), "Bo is now the party leader.");
  EXPECT_EQ(w.desks->party.notice_line(NOTICE_NEW_LEADER, 6), "The party has a new leader.");
  EXPECT_EQ(w.desks->party.notice_line(NOTICE_NEW_LEADER, 9), "The party has a new leader.");
  EXPECT_EQ(w.desks->party.notice_line(NOTICE_NO_TRANSFER, 2), "Not during a Survival Test.");
  EXPECT_FALSE(w.desks->party.notice_line(NOTICE_NO_TRANSFER, 4));
  EXPECT_FALSE(w.desks->party.notice_line(NOTICE_NO_TRANSFER, 18));
  EXPECT_EQ(w.desks->party.notice_line(NOTICE_JOINED, 0), "You joined the party.");
  EXPECT_FALSE(w.desks->party.notice_line(40, 0));
}

TEST_F(WorldTest, MessageTablesAndHotkeys) {
  EXPECT_EQ(TRADE_LINES().size(), 11u);
  EXPECT_EQ(NOTICE_LINES().size(), 16u);
  EXPECT_EQ(TRANSFER_LINES().at(TRANSFER_AWAY), "That member is not here.");
  EXPECT_EQ(_hotkey(test::key_down(SDLK_t, "", KMOD_LCTRL)), "trade");
  EXPECT_EQ(_hotkey(test::key_down(SDLK_t, "", KMOD_LCTRL | KMOD_LSHIFT)), "trade");
  EXPECT_FALSE(_hotkey(test::key_down(SDLK_t, "", KMOD_LCTRL | KMOD_RALT)));
  EXPECT_EQ(_hotkey(test::key_down(SDLK_t, "", KMOD_LALT)), "party");
  EXPECT_FALSE(_hotkey(test::key_down(SDLK_t)));
}

TEST_F(WorldTest, TheChestKeyTogglesTheEquipmentWindow) {
  WorldScreen& w = entered();
  ASSERT_TRUE(w.windows);
  w.handle_event(test::key_down(SDLK_e, "", KMOD_LCTRL));
  EXPECT_TRUE(w.windows->is_open("inventory"));
  EXPECT_FALSE(w.windows->is_open("status"));
  w.handle_event(test::key_down(SDLK_e, "", KMOD_LCTRL));
  EXPECT_FALSE(w.windows->is_open("inventory"));
}

}  // namespace
}  // namespace ks2::client::screens::world
