#include "client/ui/worldmap/window.h"

#include <gtest/gtest.h>

#include <cmath>

#include "client/gfx/shapes.h"
#include "client/gfx/surface.h"
#include "client/shell/app.h"
#include "client/ui/manager.h"
#include "core/files.h"
#include "rules/maps/zones.h"
#include "tests/support/golden.h"
#include "tests/support/screen_kit_art.h"
#include "tests/support/shell_fakes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/window_art.h"

namespace ks2::client::ui::worldmap {
namespace {

namespace walkmap = rules::walkmap;

// A world that holds the map's inputs as plain fields.
class MapWorld : public test::TestWorld, public WorldMapHost {
 public:
  MapWorld() : test::TestWorld(screens::PlayCharacter{1, "Mira"}, screens::Place{}) {}
  std::optional<Terrain> map_terrain() const override {
    if (!terrain) return std::nullopt;
    return Terrain{terrain.get(), width, height};
  }
  std::string map_current_stem() const override { return stem; }
  std::vector<NpcSpot> map_npcs() const override { return npcs; }
  std::size_t map_npc_count() const override { return npcs.size(); }
  MapPoint map_player() const override { return player; }
  std::vector<MapPoint> map_route() const override { return route; }
  const std::map<std::uint32_t, rules::mapcontrol::ZoneExit>& map_exits() const override { return exits; }
  std::vector<ObjectSpot> map_objects() const override { return objects; }
  const walkmap::WalkMap* map_walk() const override { return walk ? &*walk : nullptr; }
  bool minimap_walk(double mx, double my) override {
    walks.push_back({mx, my});
    return true;
  }

  // A terrain of `w` x `h`: a smooth two-colour field with a road and a lake.
  void make_terrain(int w, int h) {
    width = w, height = h;
    terrain = gfx::make_surface({w, h}, false);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const auto g = static_cast<std::uint8_t>(90 + (x * 60) / w);
        gfx::set_pixel(terrain.get(), x, y, {static_cast<std::uint8_t>(60 + (y * 40) / h), g, 50, 255});
      }
    gfx::fill_rect(terrain.get(), {0, h / 2 - h / 40, w, h / 20}, {170, 150, 110, 255});
    gfx::fill_rect(terrain.get(), {w / 5, h / 8, w / 6, h / 4}, {40, 70, 150, 255});
  }
  // A walk grid of 16 x 8 cells over the terrain, with exit strips as given (event id,
  // first column, first row, last column, last row).
  void make_grid(std::vector<std::array<int, 5>> strips) {
    const int cols = width / 16, rows = height / 8;
    std::vector<std::uint16_t> cells(static_cast<std::size_t>(cols * rows), 0);
    for (const auto& [id, c0, r0, c1, r1] : strips) {
      // A strip must lie on the grid: a cell past it is another's memory.
      if (c0 < 0 || r0 < 0 || c1 >= cols || r1 >= rows) {
        ADD_FAILURE() << "strip " << id << " passes the " << cols << " x " << rows << " grid";
        continue;
      }
      for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c)
          cells[static_cast<std::size_t>(r * cols + c)] =
              walkmap::EVENT_FLAG | static_cast<std::uint16_t>(id);
    }
    walk.emplace(16, 8, cols, rows, std::move(cells));
  }
  void add_exit(std::uint32_t id, std::string dest) {
    rules::mapcontrol::ZoneExit e;
    e.event_id = id;
    e.dest_map = std::move(dest);
    exits[id] = e;
  }

  gfx::Surface terrain;
  int width = 0, height = 0;
  std::string stem = "Map001";
  std::vector<NpcSpot> npcs;
  MapPoint player;
  std::vector<MapPoint> route;
  std::map<std::uint32_t, rules::mapcontrol::ZoneExit> exits;
  std::vector<ObjectSpot> objects;
  std::optional<walkmap::WalkMap> walk;
  std::vector<MapPoint> walks;
};

class WorldMapTest : public ::testing::Test {
 protected:
  WorldMapTest() {
    core::write_atomic(tmp_ / "zones.json", R"({"start_zone": "Greyford", "labels": {
        "Map001": "Greyford", "Map002": "Greyford Bank", "Map003": "Greyford Old Mill",
        "Map004": "Pine Ridge", "Map005": "Saltmarsh Harbour"},
        "links": {"Map001": {"4": "Pine Ridge"}, "Map320": {"1": "Saltmarsh Harbour"}}})",
                       {.sync = false});
    rules::zones::testing::reset();
    test::write_window_art(art);
    app = test::make_kit_app(rig, art);
    world = std::make_shared<MapWorld>();
    wm = std::make_unique<WindowManager>(*app, Character{}, world.get());
  }
  ~WorldMapTest() override { rules::zones::testing::reset(); }
  WorldMapWindow& map() { return dynamic_cast<WorldMapWindow&>(*wm->get("worldmap")); }
  static Event mouse(EventType type, Point p, int button = 1) {
    Event e;
    e.type = type;
    e.pos = p;
    e.button = static_cast<std::uint8_t>(button);
    return e;
  }

  test::TempDir tmp_;
  test::ScopedEnv zones_{"KS2_ZONES_PATH", (tmp_ / "zones.json").string()};
  test::KitArt art;
  test::ShellRig rig;
  std::unique_ptr<App> app;
  std::shared_ptr<MapWorld> world;
  std::unique_ptr<WindowManager> wm;
};

TEST_F(WorldMapTest, PanelSizeAndPlaceFollowTheTerrain) {
  struct Case {
    int mw, mh;
    double scale;
    int tw, th;
    Rect panel;
  };
  const Case cases[] = {
      {800, 600, 0.51, 408, 306, {193, 132, 414, 312}},
      {1600, 2400, 0.1275, 204, 306, {295, 132, 210, 312}},
      {813, 612, 0.5, 406, 306, {194, 132, 412, 312}},  // 406.5 rounds to even
      {815, 612, 306.0 / 612, 408, 306, {193, 132, 414, 312}},
      {100, 50, 4.08, 408, 204, {193, 183, 414, 210}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.mw) + "x" + std::to_string(c.mh));
    world->make_terrain(c.mw, c.mh);
    wm->open("worldmap");
    map().refresh(true);
    EXPECT_DOUBLE_EQ(map().scale, c.scale);
    EXPECT_EQ(map()._terrain_size, (std::pair{c.tw, c.th}));
    EXPECT_EQ(map().rect, c.panel);
    ASSERT_TRUE(map()._static);
    EXPECT_EQ(gfx::size_of(map()._static.get()), (gfx::Size{c.panel.w, c.panel.h}));
    wm->close("worldmap");
  }
}

TEST_F(WorldMapTest, TransformsAndTheFrame) {
  world->make_terrain(800, 600);
  wm->open("worldmap");
  auto& m = map();
  EXPECT_EQ(m._to_panel(799, 599), (Point{410, 308}));
  // A table's coordinate no map reaches (up to a u32's 2^32, or no number) lands far off
  // the panel, never wrapped round onto it.
  for (const double far : {4294967295.0, 2147483648.0 / m.scale, -1e300, std::nan("")}) {
    const Point p = m._to_panel(far, far);
    EXPECT_GT(p.x, 1 << 20) << far;
    EXPECT_GT(p.y, 1 << 20) << far;
  }
  EXPECT_EQ(m.to_map({3, 3}), (MapPoint{0.0, 0.0}));
  EXPECT_FALSE(m.to_map({3 + 408, 3}));
  EXPECT_FALSE(m.to_map({2, 3}));
  const auto gold = gfx::Rgba{FRAME_GOLD.r, FRAME_GOLD.g, FRAME_GOLD.b, 255};
  const auto dark = gfx::Rgba{FRAME_DARK.r, FRAME_DARK.g, FRAME_DARK.b, 255};
  EXPECT_EQ(gfx::pixel(m._static.get(), 2, 2), gold);
  EXPECT_EQ(gfx::pixel(m._static.get(), 1, 1), dark);
  EXPECT_EQ(gfx::pixel(m._static.get(), 411, 309), gold);
}

TEST_F(WorldMapTest, NothingBuildsWithoutTerrainOrWithAnEmptyOne) {
  wm->open("worldmap");
  EXPECT_FALSE(map()._static);
  EXPECT_FALSE(map().covers({10, 10}));  // an empty map takes no clicks
  world->make_terrain(800, 600);
  world->width = 0;  // a damaged zone record
  map().refresh(true);
  EXPECT_FALSE(map()._static);
  EXPECT_FALSE(map().to_map({10, 10}));
  gfx::Surface screen = gfx::make_surface({SCREEN_W, SCREEN_H}, false);
  map().draw(screen.get());  // draws nothing, does not fail
  EXPECT_EQ(gfx::pixel(screen.get(), 400, 300), (gfx::Rgba{0, 0, 0, 255}));
  // A zone of no tile (800 x 0) after one with a picture: the last zone's panel goes.
  world->make_terrain(800, 600);
  world->npcs = {{100, 100, "Ada"}};
  map().refresh(true);
  ASSERT_TRUE(map()._static);
  world->height = 0;
  world->stem = "Map777";
  map().refresh();
  EXPECT_FALSE(map()._static);
  EXPECT_TRUE(map()._npc_marks.empty());
  EXPECT_FALSE(map().covers({400, 300}));
}

TEST_F(WorldMapTest, RebuildsOnZoneOrNpcCountAndKeepsADraggedPanelOtherwise) {
  world->make_terrain(800, 600);
  world->npcs = {{100, 100, "Ada"}};
  wm->open("worldmap");
  auto& m = map();
  EXPECT_EQ(m._npc_marks, (std::vector<NpcMark>{{3 + 51, 3 + 51, "Ada"}}));
  m._move_to(20, 30);
  world->npcs[0].x = 400;  // moved, same count: no rebuild
  m.refresh();
  EXPECT_EQ(m._npc_marks[0].x, 54);
  EXPECT_EQ(m.rect.x, 20);
  wm->close("worldmap");
  m.hover_map = MapPoint{1, 1};
  wm->open("worldmap");  // reopened in the same zone: kept where it was
  EXPECT_EQ(m.rect.x, 20);
  wm->close("worldmap");
  EXPECT_FALSE(m.hover_map);
  wm->open("worldmap");
  world->npcs.push_back({200, 200, "Bo"});
  m.refresh();
  EXPECT_EQ(m._npc_marks.size(), 2u);
  EXPECT_EQ(m.rect.x, 193);  // re-centred
}

TEST(WorldMapLabels, ShortLabelDropsTheZonesLeadingWords) {
  struct Case {
    const char *zone, *label, *want;
  };
  const Case cases[] = {
      {"Greyford", "Greyford Bank", "Bank"},
      {"Greyford", "Greyford Old Mill", "Old Mill"},
      {"Greyford", "Greyford", "Greyford"},  // the last word stays
      {"Elm Hollow", "Elm Market", "Elm Market"},
      {"Riverside", "River Side Dock", "Dock"},
      {"Greyford Town", "Greyford Market Hall", "Market Hall"},
      {"", "Greyford Bank", "Greyford Bank"},
      {"ÉCLAIRVILLE", "Éclairville  Gare", "Gare"},
  };
  for (const auto& c : cases) EXPECT_EQ(_short_label(c.zone, c.label), c.want) << c.zone << " / " << c.label;
  EXPECT_EQ(_short_label(std::nullopt, "Pine Ridge"), "Pine Ridge");
}

TEST(WorldMapLabels, SpotsCostsAndDoors) {
  const auto spots = _spots(100, 50, 40);
  ASSERT_EQ(spots.size(), 144u);
  EXPECT_EQ(spots[0], (Rect{108, 42, 40, TAG_H}));
  EXPECT_EQ(spots[8], (Rect{52, 42, 40, TAG_H}));
  EXPECT_EQ(spots[16], (Rect{108, 24, 40, TAG_H}));  // row 1 above: 50 - 18 - 7.5 -> 24
  EXPECT_EQ(spots[32], (Rect{108, 60, 40, TAG_H}));  // row 1 below: 50 + 18 - 7.5 -> 60
  EXPECT_EQ(_drift(spots[0], {100, 50}), 8);
  EXPECT_EQ(_drift(spots[16], {100, 50}), 8 + 3 * 11);
  EXPECT_EQ(_drift(spots[32], {100, 50}), 8 + 3 * 10);
  // The unweighted gap: the same two distances, climbing no dearer than sliding.
  EXPECT_EQ(_gap({0, 0, 10, 10}, {5, 5}), 0);
  EXPECT_EQ(_gap({0, 0, 10, 10}, {13, 14}), 3 + 4);
  EXPECT_EQ(_drift({0, 0, 10, 10}, {13, 14}), 3 + VERT_COST * 4);

  struct DoorCase {
    std::vector<MapPoint> portals;
    MapPoint want;
    std::size_t left;
  };
  const DoorCase doors[] = {
      {{}, {500, 500}, 0},
      {{{820, 500}}, {820, 500}, 0},              // exactly 320 away: claimed
      {{{820.5, 500}}, {500, 500}, 1},            // a fraction further: not
      {{{600, 500}, {400, 500}}, {600, 500}, 1},  // equal distances: the first
  };
  for (const auto& d : doors) {
    auto portals = d.portals;
    EXPECT_EQ(_door_point({500, 500}, portals), d.want);
    EXPECT_EQ(portals.size(), d.left);
  }
  EXPECT_EQ(move_inside({-5, 3, 10, 10}, {0, 0, 100, 100}), (Rect{0, 3, 10, 10}));
  EXPECT_EQ(move_inside({50, 3, 120, 10}, {0, 0, 101, 100}), (Rect{-10, 3, 120, 10}));  // 50 - 60
}

TEST_F(WorldMapTest, PlacesTagsBesideTheirDoorsWithoutCovering) {
  world->make_terrain(800, 600);
  wm->open("worldmap");
  auto& m = map();
  const int w = text::text_width("Bank", text::SIZE_SMALL, true) + 22;
  // One tag with room: 8 right of the door, 8 above its y.
  auto one = m._place_tags({{"Bank", {200, 150}}}, 408, 306);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].box, (Rect{208, 142, w, TAG_H}));
  // Three at one point: right, left, then one row below on the right.
  auto three = m._place_tags({{"Bank", {200, 150}}, {"Bank", {200, 150}}, {"Bank", {200, 150}}}, 408, 306);
  ASSERT_EQ(three.size(), 3u);
  EXPECT_EQ(three[0].box, (Rect{208, 142, w, TAG_H}));
  EXPECT_EQ(three[1].box, (Rect{200 - 8 - w, 142, w, TAG_H}));
  EXPECT_EQ(three[2].box, (Rect{208, 160, w, TAG_H}));
  // A door close to the right edge: the pill goes to its left.
  const int edge = 3 + 2 + 404;
  auto right = m._place_tags({{"Bank", {edge - 10, 150}}}, 408, 306);
  EXPECT_EQ(right[0].box.x, edge - 10 - 8 - w);
  // A pill wider than the area is centred across it.
  auto wide = m._place_tags({{std::string(60, 'W'), {50, 50}}}, 40, 306);
  const int ww = text::text_width(std::string(60, 'W'), text::SIZE_SMALL, true) + 22;
  EXPECT_EQ(wide[0].box.x, 5 + 36 / 2 - ww / 2);
  EXPECT_TRUE(m._place_tags({}, 408, 306).empty());
}

TEST_F(WorldMapTest, ExitTagsNameOnlyExitsThatLeadSomewhereKnown) {
  world->make_terrain(800, 600);
  // Strips: 1 -> Map002 (labelled), 2 -> Map077 (no label), 3 -> Map003 with no cells,
  // 4 -> linked by the registry to Pine Ridge.
  world->make_grid({{1, 10, 10, 11, 12}, {2, 30, 10, 31, 12}, {4, 40, 60, 41, 62}});
  world->add_exit(1, "map002.map");
  world->add_exit(2, "map077.map");
  world->add_exit(3, "map003.map");
  world->add_exit(4, "map099.map");
  world->objects = {{"Obj101a.mda", 180, 90}, {"tree.mda", 170, 92}};
  wm->open("worldmap");
  auto tags = map()._exit_tags(*world);
  ASSERT_EQ(tags.size(), 2u);
  EXPECT_EQ(tags[0], (Tag{"Bank", map()._to_panel(180, 90)}));  // pinned to the portal
  EXPECT_EQ(tags[1].text, "Pine Ridge");
  EXPECT_EQ(tags[1].door, map()._to_panel(41 * 16, 61.5 * 8));
  // A map drawn from another's art names registry links only.
  world->stem = "Map320";
  ASSERT_EQ(map()._exit_tags(*world).size(), 1u);
  EXPECT_EQ(map()._exit_tags(*world)[0].text, "Saltmarsh Harbour");
  world->walk.reset();
  world->stem = "Map001";
  EXPECT_TRUE(map()._exit_tags(*world).empty());
}

TEST_F(WorldMapTest, ClicksWalkDragsDoNot) {
  world->make_terrain(800, 600);
  wm->open("worldmap");
  auto& m = map();
  const Point at{m.rect.x + 3 + 51, m.rect.y + 3 + 102};
  struct Case {
    const char* name;
    Point travel;
    int button;
    bool walks;
  };
  const Case cases[] = {
      {"still", {0, 0}, 1, true},    {"4 right", {4, 0}, 1, true},       {"2 and 2", {2, 2}, 1, true},
      {"3 and 2", {3, 2}, 1, false}, {"right button", {0, 0}, 3, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    world->walks.clear();
    const Point start = m.rect.x == 193 ? at : Point{m.rect.x + 54, m.rect.y + 105};
    m.handle_event(mouse(EventType::MOUSEBUTTONDOWN, start, c.button));
    m.handle_event(mouse(EventType::MOUSEBUTTONUP, {start.x + c.travel.x, start.y + c.travel.y}, c.button));
    ASSERT_EQ(world->walks.size(), c.walks ? 1u : 0u);
    if (c.walks) {
      EXPECT_EQ(world->walks[0], (MapPoint{51 / 0.51, 102 / 0.51}));
    }
    m.rect.x = 193, m.rect.y = 132;
  }
  world->walks.clear();
  m.handle_event(mouse(EventType::MOUSEBUTTONDOWN, {m.rect.x + 1, m.rect.y + 1}));  // the frame
  m.handle_event(mouse(EventType::MOUSEBUTTONUP, {m.rect.x + 1, m.rect.y + 1}));
  m.handle_event(mouse(EventType::MOUSEBUTTONUP, at));  // no press recorded
  EXPECT_TRUE(world->walks.empty());
}

TEST_F(WorldMapTest, HoverPicksTheNearestDotAndReadsCells) {
  world->make_terrain(800, 600);
  wm->open("worldmap");
  auto& m = map();
  // D, E and F stand 65,536, about 100,000 and 2^31 pixels off: their squared distances
  // pass the range of an int (D's would wrap round to 0 from (300, 300)).
  m._npc_marks = {{100, 100, "A"},   {104, 100, "B"},    {90, 100, "C"},
                  {300, 65836, "D"}, {100, 100100, "E"}, {INT32_MIN, INT32_MIN, "F"}};
  struct Case {
    Point at;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {{95, 100}, "A"},            // A and C are both 5 away: the first
      {{103, 100}, "B"},           // nearest
      {{86, 104}, std::nullopt},   // 4 and 4: 32 > 25
      {{85, 100}, "C"},            // exactly 5
      {{300, 300}, std::nullopt},  // every dot far
      {{10, 20}, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto pick = m._npc_at(c.at);
    EXPECT_EQ(pick ? std::optional(pick->name) : std::nullopt, c.name);
  }
  EXPECT_EQ(m.coord_at(33.9, 17.5), (std::pair<std::int64_t, std::int64_t>{2, 2}));
  world->width = 800;
  world->make_grid({});
  world->walk.emplace(32, 16, 10, 10, std::vector<std::uint16_t>(100, 0));
  EXPECT_EQ(m.coord_at(33.9, 17.5), (std::pair<std::int64_t, std::int64_t>{1, 1}));
  // Motion over the terrain sets the map point; off it, clears it.
  m.handle_event(mouse(EventType::MOUSEMOTION, {m.rect.x + 50, m.rect.y + 50}));
  EXPECT_TRUE(m.hover_map);
  EXPECT_EQ(m.hover_screen, (Point{m.rect.x + 50, m.rect.y + 50}));
  m.handle_event(mouse(EventType::MOUSEMOTION, {m.rect.x + 1, m.rect.y + 50}));
  EXPECT_FALSE(m.hover_map);
  EXPECT_FALSE(m.hover_screen);
}

// The screen with the whole map drawn, hover state as given.
gfx::Surface draw_map(WorldMapWindow& m) {
  gfx::Surface screen = gfx::make_surface({SCREEN_W, SCREEN_H}, false);
  gfx::fill(screen.get(), {10, 10, 10, 255});
  m.draw(screen.get());
  return screen;
}

TEST_F(WorldMapTest, ReadoutBoxStaysInsideThePanel) {
  world->make_terrain(800, 600);
  wm->open("worldmap");
  auto& m = map();
  const gfx::Rgba gold{FRAME_GOLD.r, FRAME_GOLD.g, FRAME_GOLD.b, 255};
  // 20 below the top edge: the box drops to 16 below the pointer (its top rim there).
  m.hover_map = MapPoint{100, 100};
  m.hover_screen = Point{400, m.rect.y + 20};
  auto s = draw_map(m);
  EXPECT_EQ(gfx::pixel(s.get(), 400, m.rect.y + 20 + 16), gold);
  // 27 below: the box stays above, its top on the inner top.
  m.hover_screen = Point{400, m.rect.y + 27};
  s = draw_map(m);
  EXPECT_EQ(gfx::pixel(s.get(), 400, m.rect.y + 2), gold);
  // At the far left: pushed right to 2 inside the edge.
  m.hover_screen = Point{m.rect.x + 1, m.rect.y + 100};
  s = draw_map(m);
  EXPECT_EQ(gfx::pixel(s.get(), m.rect.x + 2, m.rect.y + 100 - 25 + 5), gold);
}

TEST_F(WorldMapTest, GoldenMapOfAGeneratedZone) {
  world->make_terrain(1200, 900);
  world->make_grid({{1, 0, 50, 1, 60}, {4, 70, 0, 74, 1}, {5, 60, 100, 65, 111}});  // rows 0 to 111
  world->add_exit(1, "map002.map");
  world->add_exit(4, "map004.map");
  world->add_exit(5, "map005.map");
  world->npcs = {{300, 200, "Teller Ada"}, {900, 700, "Nurse Bo"}, {600, 450, "Guard"}};
  world->player = {500, 600};
  world->route = {{560, 640}, {700, 640}, {760, 700}};
  wm->open("worldmap");
  auto& m = map();
  m.handle_event(mouse(EventType::MOUSEMOTION, {m.rect.x + 3 + 30, m.rect.y + 3 + 40}));
  EXPECT_TRUE(test::matches_golden(draw_map(m).get(), "worldmap_zone"));
  m.handle_event(mouse(EventType::MOUSEMOTION,
                       m.rect.x + 3 + 102 > 0 ? Point{m.rect.x + 3 + 102, m.rect.y + 3 + 68} : Point{}));
  ASSERT_TRUE(m.hover_npc);
  EXPECT_EQ(m.hover_npc->name, "Teller Ada");
  EXPECT_TRUE(test::matches_golden(draw_map(m).get(), "worldmap_npc"));
}

TEST_F(WorldMapTest, GoldenTagPileUp) {
  world->make_terrain(800, 600);
  wm->open("worldmap");
  auto& m = map();
  gfx::Surface panel = gfx::make_surface({414, 312}, false);
  gfx::fill(panel.get(), {40, 60, 40, 255});
  std::vector<Tag> tags;
  for (const char* name : {"Bank", "Old Mill", "Pine Ridge", "Saltmarsh Harbour", "Dock", "Market Hall"})
    tags.push_back({name, {200, 150}});
  tags.push_back({"Far East Gate", {400, 20}});
  for (const auto& t : m._place_tags(tags, 408, 306)) _draw_tag(panel.get(), t.text, t.box);
  for (const auto& t : tags)
    gfx::fill_rect(panel.get(), {t.door.x - 1, t.door.y - 1, 3, 3}, {255, 255, 255, 255});
  EXPECT_TRUE(test::matches_golden(panel.get(), "worldmap_tags"));
}

}  // namespace
}  // namespace ks2::client::ui::worldmap
