/*
 * Checks where event spawns, arriving players and prize spawns are put. Maps are drawn as text,
 * one character a cell, and written with an NPC file into a scratch folder that environment
 * variables point at, so the rules read them through their usual loaders. A cell is 16 pixels wide
 * and 8 high and spawns stand at its centre, which puts cell (1, 1) at (24, 12). Where draw order
 * matters a scripted source is passed in; elsewhere the checks name properties the result must
 * have. Loaders hold what they read, so the fixture clears them around each test.
 */
#include "rules/events/placement.h"

#include <gtest/gtest.h>

#include "rules/events/labels.h"
#include "rules/events/prizes.h"
#include "rules/maps/zones.h"
#include "rules/npcgate.h"
#include "tests/support/map_writer.h"
#include "tests/support/temp_dir.h"

namespace ks2::rules::events {
namespace {

using core::Json;
using rng::Scripted;

// Maps written by the map writer and an NPC file, in a scratch folder.
class EventPlacement : public ::testing::Test {
 protected:
  EventPlacement() { forget(); }
  // The body runs before the members are destroyed, so everything read from this folder is dropped
  // before the variables are restored and the folder goes.
  ~EventPlacement() override { forget(); }
  static void forget() {
    treasure::testing::reset();
    zones::testing::reset();
    npcgate::testing::reset();
    testing::reset_npc_blocked();
  }
  void put_map(std::int64_t map_no, const std::vector<std::string>& rows) {
    dir_.write("map/" + zones::stem_for_number(map_no) + ".map", devkit::MapWriter().grid_text(rows).bytes());
    // Clears grids already held, so a map written in the middle of a test is the one that gets
    // read.
    zones::testing::reset();
  }
  void put_open_map(std::int64_t map_no, int cols, int rows) {
    put_map(map_no, std::vector<std::string>(rows, std::string(cols, '.')));
  }
  void put_npcs(const std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t>>& npcs) {
    // Ids run on across calls, so no two NPCs written by the fixture share one.
    static int n = 0;
    Json list = Json::array();
    for (const auto& [map, x, y] : npcs)
      list.push_back({{"id", ++n}, {"map", zones::stem_for_number(map)}, {"x", x}, {"y", y}});
    // No reset here, unlike put_map: the clearance test relies on a changed file being noticed.
    dir_.write("npcs.json", core::dump_json(Json{{"npcs", list}}));
  }
  // Has to be declared before the variables, whose values are built from its path, because members
  // are built in the order of declaration.
  test::TempDir dir_;
  test::ScopedEnv maps_{"KS2_MAP_DIR", (dir_ / "map").string()};
  test::ScopedEnv npcs_{"KS2_NPCS_PATH", (dir_ / "npcs.json").string()};
  // Unset, so a value from the surrounding environment cannot choose the maps.
  test::ScopedEnv prize_maps_{"KS2_PRIZE_MAPS", std::nullopt};
};

TEST(EventNpcBox, EdgesAreOutside) {
  const std::vector<Point> npc{{1000, 1000}};
  struct Case {
    std::int64_t dx, dy;
    bool near;
  };
  // The box reaches 110 pixels to either side of the NPC, 220 towards smaller y and 70 towards
  // larger y.
  const Case cases[] = {{110, 0, false}, {-110, 0, false}, {0, -220, false}, {0, 70, false}, {109, 0, true},
                        {-109, 0, true}, {0, -219, true},  {0, 69, true},    {0, 0, true}};
  for (const Case& c : cases)
    EXPECT_EQ(near_npc(1, 1000 + c.dx, 1000 + c.dy, npc), c.near) << c.dx << "," << c.dy;
  EXPECT_FALSE(near_npc(1, 1000, 1000, std::vector<Point>{}));
}

TEST_F(EventPlacement, OneCellGivesWayAfterFortyDrawsACount) {
  put_map(5, {"###", "#.#", "###"});
  const Json spec = Json::parse(R"({"key": "e", "map": 5})");
  // The 40 passed below is the first id, not the draw limit. Three spawns share 3 * 40 = 120 draws
  // under the spacing rule. The second spawn uses them up and takes the last as it is, so the
  // third accepts its first draw, number 121.
  Scripted draws(std::vector<Scripted::Value>(121, std::uint64_t{0}));
  const Json got = roll_spawns(spec, 40, std::nullopt, 3, std::nullopt, Json(), &draws);
  EXPECT_EQ(got,
            Json::parse(R"([{"id": 40, "x": 24, "y": 12, "map": 5}, {"id": 41, "x": 24, "y": 12, "map": 5},
                                 {"id": 42, "x": 24, "y": 12, "map": 5}])"));
  EXPECT_EQ(draws.left(), 0u) << "draw 1 placed, 2 to 119 refused, 120 and 121 placed";
  EXPECT_TRUE(roll_spawns(Json::parse(R"({"key": "e", "map": 99})"), 1).empty()) << "no grid";
  EXPECT_EQ(arrival(Json::parse(R"({"key": "e", "map": 99})")), (Point{100, 100}));
}

TEST_F(EventPlacement, CountsSpacingAvoidAndRegions) {
  put_open_map(7, 40, 40);  // 640 x 320 pixels
  struct Count {
    const char* spec;
    std::optional<std::int64_t> count;
    std::size_t expected;
  };
  // A passed count of 0 is raised to 1, while a 0 in the entry means the default of 10. The last
  // row keeps the default spacing and still gets all 30, as spacing gives way before the count
  // does.
  const Count counts[] = {
      {R"({"map": 7, "spawn": {"spacing": 0}})", 0, 1},
      {R"({"map": 7, "spawn": {"spacing": 0, "count": 0}})", std::nullopt, 10},
      {R"({"map": 7, "spawn": {"spacing": 0, "count": 1e9}})", std::nullopt, MAX_SPAWN_COUNT},
      {R"({"map": 7})", 30, 30}};
  for (const Count& c : counts)
    EXPECT_EQ(roll_spawns(Json::parse(c.spec), 1, std::nullopt, c.count).size(), c.expected) << c.spec;

  // Spacing 300 on a 640-pixel-wide map: the first two spawns keep apart.
  const Json spaced = Json::parse(R"({"key": "s", "map": 7, "spawn": {"spacing": 300}})");
  const Json two = roll_spawns(spaced, 1, std::nullopt, 2);
  // From any point of this map some corner cell is at least 348 pixels away, so a cell 300 away
  // exists whatever the first draw was.
  EXPECT_GE(std::hypot(two[0]["x"].get<double>() - two[1]["x"].get<double>(),
                       two[0]["y"].get<double>() - two[1]["y"].get<double>()),
            300.0);
  // A standing spawn on another map never refuses a draw; one without a map counts as here.
  const Json cell0 = Json::parse(R"([{"x": 8, "y": 4, "map": 8}])");
  Scripted first{std::uint64_t{0}};
  EXPECT_EQ(roll_spawns(spaced, 1, std::nullopt, 1, std::nullopt, cell0, &first)[0]["x"], 8);
  // Draw 0 is the cell at (8, 4), where the standing spawn is, and is refused. 1599 is the last of
  // the 1600 cells, with x = 39 * 16 + 8 = 632.
  Scripted refused{std::uint64_t{0}, std::uint64_t{1599}};
  EXPECT_EQ(roll_spawns(spaced, 1, std::nullopt, 1, std::nullopt, Json::parse(R"([{"x": 8, "y": 4}])"),
                        &refused)[0]["x"],
            632);

  // The region's bounds are inclusive; one without ground falls back to the whole map.
  test::LogCapture log;
  // Only four cell centres lie in this region, at most 18 pixels apart. Five spawns cannot keep
  // 300 apart there, so the spacing gives way while the region holds.
  const Json inside = roll_spawns(spaced, 1, std::nullopt, 5, Region{24, 0, 40, 12});
  for (const Json& s : inside) {
    EXPECT_TRUE(s["x"] == 24 || s["x"] == 40) << s;
    EXPECT_TRUE(s["y"] == 4 || s["y"] == 12) << s;
  }
  EXPECT_FALSE(log.contains("holds no walkable cell"));
  EXPECT_EQ(roll_spawns(spaced, 1, std::nullopt, 3, Region{5000, 5000, 6000, 6000}).size(), 3u);
  EXPECT_TRUE(
      log.contains("event 's': region {'x0': 5000, 'y0': 5000, 'x1': 6000, 'y1': 6000} on Map007 holds no "
                   "walkable cell -- the whole map"));
}

TEST_F(EventPlacement, NpcClearance) {
  put_open_map(7, 40, 40);
  put_npcs({{7, 320, 240}, {8, 0, 0}});
  EXPECT_EQ(npc_spots(7), (std::vector<Point>{{320, 240}}));
  const treasure::Grid walk = treasure::walk_for(7);
  // The NPC at (320, 240) is in column 320 / 16 = 20, row 240 / 8 = 30. Row 39 has its centre at y
  // 316, which is 76 below the NPC and past the box's 70.
  const auto blocked = _npc_blocked_cells(7, walk);
  EXPECT_TRUE(blocked->contains(20, 30)) << "the NPC's own cell";
  EXPECT_FALSE(blocked->contains(20, 39)) << "below the box";
  // Compares the pointers, not the cells behind them: the very same result has to come back.
  EXPECT_EQ(_npc_blocked_cells(7, walk), blocked) << "held while grid and NPCs stand";
  const Json spec = Json::parse(R"({"key": "n", "map": 7, "spawn": {"spacing": 0}})");
  for (const Json& s : roll_spawns(spec, 1, std::nullopt, 500)) {
    EXPECT_FALSE(near_npc(7, s["x"], s["y"])) << s;
  }
  put_npcs({{7, 100, 100}});
  EXPECT_NE(_npc_blocked_cells(7, walk), blocked) << "a changed NPC file is worked out again";

  // Boxes over every cell of a small map: the spawns still stand, on blocked cells.
  put_open_map(9, 4, 4);
  // Every cell centre of this 64 by 32 pixel map is within 24 pixels across and 12 up or down of
  // the NPC, inside its box. Clearance is given up when it would leave no cell.
  put_npcs({{9, 32, 16}});
  EXPECT_EQ(roll_spawns(Json::parse(R"({"key": "n", "map": 9})"), 1, std::nullopt, 3).size(), 3u);
}

TEST_F(EventPlacement, ArrivalNearestTheCentre) {
  put_map(3, {"..........", "..........", "..........", "..........", "..........", ".....#....",
              "..........", "..........", "..........", ".........."});
  struct Case {
    const char* spec;
    Point at;
  };
  // Height counts half in the score, as cells are half as tall as wide: one row off costs 0.5
  // squared, one column off 1. (5, 6) ties with (5, 4) but is met later. A complete arrive point
  // is used as given, even outside this map's 160 by 80 pixels; with one half missing or null the
  // centre rule applies.
  const Case cases[] = {
      {R"({"map": 3})", {5 * 16 + 8, 4 * 8 + 4}},  // (5, 5) is blocked: (5, 4) scores 0.25 and comes first
      {R"({"map": 3, "arrive": {"x": 640, "y": 480}})", {640, 480}},
      {R"({"map": 3, "arrive": {"x": 640}})", {88, 36}},
      {R"({"map": 3, "arrive": {"x": 640, "y": null}})", {88, 36}},
  };
  for (const Case& c : cases) EXPECT_EQ(arrival(Json::parse(c.spec)), c.at) << c.spec;
}

TEST_F(EventPlacement, PrizeSpawns) {
  for (std::int64_t m : {11, 12, 13, 14}) put_open_map(m, 4, 4);
  const Json spec =
      Json::parse(R"({"key": "gold_treasure", "spawn": {"maps": [11, 12, 13, 14, 99], "file": 136,
      "kinds": [{"kind": "chest", "weight": 3}, {"kind": "mine", "name": "Gold Mine", "file": 0, "weight": 1},
                {"kind": "never", "weight": -2}, {"name": "no kind"}, {"kind": "bad", "weight": "heavy"}]}})");
  test::LogCapture log;
  // The name falls back to the kind and the file to the spawn's 136, but a written 0 is kept. A
  // negative weight becomes 0, so that kind is listed without a share in the draw. Rows with no
  // kind or an unreadable weight drop out.
  EXPECT_EQ(prize_kinds(spec),
            (std::vector<PrizeKind>{
                {"chest", "chest", 136, 3.0}, {"mine", "Gold Mine", 0, 1.0}, {"never", "never", 136, 0.0}}));
  EXPECT_TRUE(log.contains(R"(event 'gold_treasure': a kind entry is unreadable: {"name":"no kind"})"));

  // The whole map sample first (below 5, 4, 3, 2, 1: maps 11, 13, 12, 14, 99), then one kind per
  // placed spawn (weights 3, 1, 0); map 99 has no grid, so no kind is drawn for it.
  Scripted draws{std::uint64_t{0},
                 std::uint64_t{2},
                 std::uint64_t{1},
                 std::uint64_t{1},
                 std::uint64_t{0},
                 0.8,
                 0.1,
                 0.5,
                 0.76,
                 0.0};
  const Json got = roll_prize_spawns(spec, 100, &draws);
  ASSERT_EQ(got.size(), 4u);
  const std::int64_t maps[] = {11, 13, 12, 14};
  const char* kinds[] = {"mine", "chest", "chest", "mine"};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(got[i]["id"], 100 + static_cast<std::int64_t>(i));
    EXPECT_EQ(got[i]["map"], maps[i]);
    EXPECT_EQ(got[i]["kind"], kinds[i]);
  }
  EXPECT_EQ(got[0]["file"], 0);
  EXPECT_EQ(got[1]["file"], 136);
  EXPECT_EQ(got[0].size(), 7u);
  // The value left is the one map 99 would have used.
  EXPECT_EQ(draws.left(), 1u);

  // Replaces the sampled maps: 12 yields a spawn, x and -3 do not. The variable stays set for the
  // checks below.
  test::ScopedEnv forced("KS2_PRIZE_MAPS", " 12 ,x,-3");
  const Json one = roll_prize_spawns(spec, 1);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0]["map"], 12);
  Scripted untouched{};
  // Without kinds the result is empty before anything is drawn. Kinds whose weights add up to 0,
  // as in the last check, are an error instead.
  EXPECT_TRUE(roll_prize_spawns(Json::parse(R"({"spawn": {"maps": [11]}})"), 1, &untouched).empty());
  EXPECT_TRUE(untouched.calls().empty());
  EXPECT_THROW(roll_prize_spawns(
                   Json::parse(R"({"spawn": {"maps": [11], "kinds": [{"kind": "k", "weight": 0}]}})"), 1),
               TableError);
}

TEST(EventLabels, ZoneNames) {
  test::TempDir dir;
  testing::set_labels_path(dir / "zone_labels.json");
  dir.write("zone_labels.json", R"({"Map009": "A", "Map076": "B", "zone": "C", "Map009.map": "A2"})");
  // Two keys name map 9, and the later one, "Map009.map", answers. A map without a label shows its
  // stem, padded to three digits and longer when the number is.
  const std::pair<std::int64_t, const char*> cases[] = {
      {9, "A2"}, {76, "B"}, {5, "Map005"}, {1234, "Map1234"}};
  for (const auto& [map, label] : cases) EXPECT_EQ(map_label(map), label) << map;

  testing::set_labels_path(dir / "missing.json");
  test::LogCapture log;
  EXPECT_EQ(map_label(9), "Map009");
  // Writing the file now changes nothing, because the failed read is held until a path is set
  // again.
  dir.write("missing.json", R"({"Map009": "A"})");
  EXPECT_EQ(map_label(9), "Map009") << "read once, at the first call";
  testing::set_labels_path(dir / "list.json");
  dir.write("list.json", "[1]");
  EXPECT_EQ(map_label(9), "Map009");
  EXPECT_EQ(map_label(9), "Map009");
  int errors = 0;
  for (const auto& l : log.lines()) errors += l.text.find("zone_labels.json unreadable") == 0;
  EXPECT_EQ(errors, 2) << "once for the missing file, once for the list";
  testing::set_labels_path(std::nullopt);
}

}  // namespace
}  // namespace ks2::rules::events
