// Treasure spots on walk grids written by the map writer: cells under pixels, the
// candidate cells of a map, maps by level, one spot and spots spread over a map.
#include "rules/treasure.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/error.h"
#include "rules/maps/zones.h"
#include "tests/support/map_writer.h"
#include "tests/support/temp_dir.h"

namespace ks2::rules::treasure {
namespace {

using core::Json;
using rng::Scripted;
using CellList = std::vector<std::pair<std::int64_t, std::int64_t>>;

// Keeps the given order, so comparing with a CellList checks the scan order as well as which cells
// were found.
CellList list_of(const std::vector<walkmap::Cell>& cells) {
  CellList out;
  for (const walkmap::Cell& c : cells) out.emplace_back(c.c, c.r);
  return out;
}

// Checks the shape of a spot record on the way: it must name the given map and hold exactly three
// keys. A missing col or row throws from at() and fails the test.
CellList list_of(const std::vector<Json>& spots, std::int64_t map_no) {
  CellList out;
  for (const Json& s : spots) {
    EXPECT_EQ(s.at("map"), map_no);
    EXPECT_EQ(s.size(), 3u);
    out.emplace_back(s.at("col").get<std::int64_t>(), s.at("row").get<std::int64_t>());
  }
  return out;
}

// The width is taken from the first row, so rows must not be empty and its strings must share one
// length. The cell size is fixed at 16 x 8 pixels.
walkmap::WalkMap grid_of(const std::vector<std::string>& rows) {
  const auto cells = devkit::grid_cells(rows);
  return walkmap::WalkMap(16, 8, static_cast<int>(rows.front().size()), static_cast<int>(rows.size()), cells);
}

// Members are built in order, so dir must stay above maps, whose value uses its path. The
// destructor body runs before either goes, so forget() drops the kept grids while the folder still
// exists. The leading :: on ::testing::Test is needed because plain testing finds an inner
// namespace here, the one forget() resets.
struct TreasureMaps : ::testing::Test {
  test::TempDir dir;
  test::ScopedEnv maps{"KS2_MAP_DIR", (dir / "map").string()};
  TreasureMaps() { forget(); }
  ~TreasureMaps() override { forget(); }
  static void forget() {
    testing::reset();
    zones::testing::reset();
  }
  // Resets the zone listing but not the treasure module's own store. A test can therefore rewrite
  // a map and see whether the grid read earlier is still used.
  void put_bytes(std::int64_t map_no, const std::string& bytes) {
    dir.write("map/" + zones::stem_for_number(map_no) + ".map", bytes);
    zones::testing::reset();  // the map folder is listed again
  }
  void put(std::int64_t map_no, const std::vector<std::string>& rows, std::uint32_t cell_w = 16,
           std::uint32_t cell_h = 8) {
    put_bytes(map_no, devkit::MapWriter().grid_text(rows, cell_w, cell_h).bytes());
  }
};

TEST(TreasureCells, TheLargestTriggerFreeRegionWins) {
  struct Case {
    const char* what;
    std::vector<std::string> rows;
    CellList want;
  };
  // In these rows "." is ground, "#" blocked, a digit a walkable trigger and a letter a blocked
  // trigger. Size counts ground without triggers: in "..1..#..." the strip joins 2 + 2 = 4 cells,
  // which beats the 3 on the right, while unjoined halves would lose. In the tie case (1, 1) and
  // (2, 0) touch at a corner and stay apart, so diagonals do not connect.
  const Case cases[] = {
      {"a walled-off pocket never contributes",
       {"....#..", "....#..", "#####.."},
       {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 1}}},
      {"a tie goes to the region whose first counted cell comes first, not the lower label",
       {"1#..", "..##"},
       {{2, 0}, {3, 0}}},
      {"a region large only by its trigger strip loses", {"111.#.."}, {{5, 0}, {6, 0}}},
      {"a trigger strip joins the regions it touches but is never a candidate",
       {"..1..#..."},
       {{0, 0}, {1, 0}, {3, 0}, {4, 0}}},
      {"blocked trigger cells are neither", {"a.#..", "b.#.."}, {{3, 0}, {4, 0}, {3, 1}, {4, 1}}},
      {"no ground", {"###", "#1#"}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(list_of(_scan_cells(grid_of(c.rows))), c.want) << c.what;
}

TEST_F(TreasureMaps, CellsUnderPixels) {
  put(9, {"....", "...."});
  put(10, {"....", "...."}, 32, 16);
  struct Case {
    std::int64_t map;
    double x, y;
    std::int64_t c, r;
  };
  // 31.9 is cut to 31 and 31 / 16 gives column 1; -0.5 is cut to 0 and lands in column 0. A whole
  // -1 gives column -1, so the division rounds down where plain integer division would give 0.
  // Column 84 lies far outside the 4 x 2 grid: results are not clamped.
  const Case cases[] = {
      {9, 31.9, 15.9, 1, 1},  {9, -0.5, 3, 0, 0},                           // truncation before the division
      {9, -1, 0, -1, 0},      {9, 1352, 988, 84, 123}, {10, 33, 17, 1, 1},  // the grid's own cell size
      {77, 31.9, 15.9, 1, 1},                                               // no grid: 16 x 8
  };
  for (const Case& c : cases) {
    const walkmap::Cell cell = cell_of(c.map, c.x, c.y);
    EXPECT_EQ(std::pair(cell.c, cell.r), std::pair(c.c, c.r)) << c.map << " " << c.x << "," << c.y;
  }
}

TEST_F(TreasureMaps, GridsAndCandidatesAreReadOnce) {
  put(9, {"..#", "..#"});
  put(1234, {"."});
  const Grid first = walk_for(9);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->cols(), 3);
  // The file now has five columns and the folder is listed anew, yet the next call must still
  // answer with the three-column grid from the first read.
  put(9, {"....."});
  EXPECT_EQ(walk_for(9), first) << "a changed file is not read again";
  EXPECT_EQ(_candidate_cells(first), _candidate_cells(first));
  EXPECT_EQ(list_of(*_candidate_cells(first)), (CellList{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
  // A null grid yields an empty list that can be dereferenced, not a null one.
  EXPECT_TRUE(_candidate_cells(nullptr)->empty());
  EXPECT_TRUE(walk_for(1234)) << "Map1234, not cut to three digits";
}

TEST_F(TreasureMaps, UnreadableMapsAreLoggedAndForeignOnesHaveNoGrid) {
  put_bytes(9, "not a map at all");
  put_bytes(7, devkit::MapWriter().grid_text({"..."}).no_event().bytes());
  test::LogCapture log;
  EXPECT_FALSE(walk_for(9));
  EXPECT_FALSE(walk_for(9));
  EXPECT_FALSE(walk_for(7));
  EXPECT_FALSE(walk_for(6)) << "no file";
  // Counts matching lines over both reads of map 9, so a message logged on either read would show.
  int unreadable = 0;
  for (const auto& line : log.lines()) {
    if (line.logger == "ks2.treasure" && line.text.find("treasure: Map009 unreadable") != std::string::npos)
      ++unreadable;
  }
  EXPECT_EQ(unreadable, 0) << "a file that is no map holds no grid: no failure";
  EXPECT_FALSE(log.contains("Map007", "ks2.treasure")) << "a file without a grid is no failure";
  EXPECT_TRUE(log.contains("treasure: Map006 unreadable", "ks2.treasure"));
}

TEST(TreasureBands, MapsByLevel) {
  // Map numbers and level bounds may be written as strings: "75" comes back as 75, and "81" opens
  // the second band.
  const Json banded = Json::parse(R"({"maps": [5], "bands": [
      {"levels": [71, 80], "maps": [13, "75"]}, {"levels": ["81", 93], "maps": [31, 32]}]})");
  const Json gap =
      Json::parse(R"({"bands": [{"levels": [10, 20], "maps": [1]}, {"levels": [40, 50], "maps": [2]}]})");
  const Json overlap =
      Json::parse(R"({"bands": [{"levels": [1, 40], "maps": [1]}, {"levels": [30, 60], "maps": [2]}]})");
  using Maps = std::vector<std::int64_t>;
  struct Case {
    const Json* spec;
    std::optional<std::int64_t> level;
    Maps want;
  };
  const Json plain = Json::parse(R"({"maps": []})");
  // A level below the first band takes the first and one above the last takes the last. Without a
  // level the top-level maps apply, and an empty list falls back to 9, 7, 6. Level 30 is ten away
  // from both bands around the gap and takes the upper one; where bands overlap, the first listed
  // wins.
  const Case cases[] = {
      {&banded, 50, {13, 75}},  {&banded, 75, {13, 75}},      {&banded, 85, {31, 32}},
      {&banded, 120, {31, 32}}, {&banded, std::nullopt, {5}}, {&plain, 50, {9, 7, 6}},
      {&gap, 30, {2}},          {&overlap, 35, {1}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(maps_for(*c.spec, c.level), c.want) << c.spec->dump() << " " << c.level.value_or(-1);
  // Malformed specs throw and do not fall back to the default maps: half a level range, a map that
  // is no number, and a number in place of a list.
  for (const char* bad :
       {R"({"bands": [{"levels": [5], "maps": [1]}]})", R"({"bands": [{"levels": [1, 9], "maps": ["x"]}]})",
        R"({"bands": 4})", R"({"maps": 9})"}) {
    EXPECT_THROW(maps_for(Json::parse(bad), 5), core::ValueError) << bad;
  }
}

TEST_F(TreasureMaps, OneSpotOnTheFirstShuffledMapWithGround) {
  put(7, {"#..", "#.."});
  put(9, {"###"});
  // The shuffle of [9, 7, 6]: below(3) = 0 swaps 6 to the front, below(2) = 1 keeps 7: 6, 7, 9.
  Scripted r{std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{2}};
  // Map 6 has no file, so map 7 is used before map 9 is reached. Its ground in row order is (1,0),
  // (2,0), (1,1), (2,1), and the third draw, 2, picks (1,1).
  const auto spot = roll_spot(Json::object(), std::nullopt, &r);
  ASSERT_TRUE(spot);
  EXPECT_EQ(spot->dump(), R"({"map":7,"col":1,"row":1})");
  EXPECT_EQ(r.calls(), (std::vector<std::string>{"below(3)", "below(2)", "below(4)"}));

  test::LogCapture log;
  // The shuffle turns [9, 5, 4] into [4, 5, 9] and then [5, 4, 9], the order the log line must
  // show.
  Scripted none{std::uint64_t{0}, std::uint64_t{0}};
  EXPECT_FALSE(roll_spot(Json::parse(R"({"maps": [9, 5, 4]})"), std::nullopt, &none));
  EXPECT_EQ(none.calls(), (std::vector<std::string>{"below(3)", "below(2)"})) << "no cell is drawn";
  EXPECT_TRUE(log.contains("treasure: none of maps [5, 4, 9] has a walkable grid", "ks2.treasure"));
}

TEST_F(TreasureMaps, RegionSpotsSpreadOverTheGround) {
  // Ground 8 x 4 behind a blocked column: split 4 x 2, the lower row has ground in one region.
  put(9, {"#........", "#........", "#..######", "#..######"});
  // Each region is 2 x 2 cells, and five of the eight hold ground, so five draws are below(4). The
  // other three spots draw from all 20 ground cells: 19 is the last, (2,3), 0 is (1,0) and 9 is
  // (2,1). Since (1,0) comes up twice, spots may repeat.
  std::vector<Scripted::Value> script{
      std::uint64_t{0},  std::uint64_t{1}, std::uint64_t{2},
      std::uint64_t{3},  std::uint64_t{0},                         // one per region
      std::uint64_t{19}, std::uint64_t{0}, std::uint64_t{9}};      // three at large
  for (std::uint64_t n = 8; n >= 2; --n) script.push_back(n - 1);  // a shuffle that keeps the order
  Scripted r(script);
  const auto spots = roll_region_spots(9, 4, 2, &r);
  EXPECT_EQ(list_of(spots, 9), (CellList{{1, 0}, {4, 0}, {5, 1}, {8, 1}, {1, 2}, {2, 3}, {1, 0}, {2, 1}}));
  EXPECT_EQ(r.left(), 0u);
  EXPECT_EQ(r.calls().front(), "below(4)");
  EXPECT_EQ(r.calls()[5], "below(20)");

  // With a single ground cell the result does not depend on the seed.
  rng::Pcg64Source seeded(7);
  const auto one_cell = [&] {
    put(3, {"#.#"});
    return list_of(roll_region_spots(3, 2, 2, &seeded), 3);
  }();
  EXPECT_EQ(one_cell, (CellList(4, {1, 0}))) << "always cols x rows records";

  // An empty script: the last check of this test proves that neither the empty results nor the
  // refusals below drew a number.
  Scripted nothing{};
  EXPECT_TRUE(roll_region_spots(9, 0, 2, &nothing).empty());
  EXPECT_TRUE(roll_region_spots(9, 4, 0, &nothing).empty());
  EXPECT_TRUE(roll_region_spots(77, 4, 2, &nothing).empty()) << "no grid";
  // The product of the last pair would overflow a signed 64-bit integer, so sizes have to be
  // refused before they are multiplied.
  for (auto [cols, rows] :
       {std::pair<std::int64_t, std::int64_t>{-1, 2}, {4, -3}, {257, 1}, {INT64_MAX, INT64_MAX}}) {
    EXPECT_THROW(roll_region_spots(9, cols, rows, &nothing), core::ValueError) << cols << " x " << rows;
  }
  EXPECT_TRUE(nothing.calls().empty());
}

TEST_F(TreasureMaps, SpotCentres) {
  put(10, {"."}, 32, 16);
  using Pixels = std::pair<std::int64_t, std::int64_t>;
  // The centre is column times width plus half a cell: 84 * 16 + 8 = 1352 and 123 * 8 + 4 = 988.
  // Map 9 has no file in this test, so the 16 x 8 default applies.
  EXPECT_EQ(spot_pixels(Json::parse(R"({"map": 9, "col": 84, "row": 123})")), Pixels(1352, 988));
  // A column given as a string is read as a number: 2 * 32 + 16 = 80, and 1 * 16 + 8 = 24.
  EXPECT_EQ(spot_pixels(Json::parse(R"({"map": 10, "col": "2", "row": 1})")), Pixels(80, 24));
  // The last column fits 64 bits by itself, but times 16 it would overflow, and that must be
  // refused as an error.
  for (const char* bad : {R"({"map": 9, "col": 1})", R"({"col": 1, "row": 1})", "null",
                          R"({"map": 9, "col": 9000000000000000000, "row": 1})"}) {
    EXPECT_THROW(spot_pixels(Json::parse(bad)), core::ValueError) << bad;
  }
}

}  // namespace
}  // namespace ks2::rules::treasure
