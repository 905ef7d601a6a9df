// The walk grid read from writer-made maps: fields, point and cell queries, exit strips,
// regions, and maps that are hostile, cut short or hold no usable grid.
#include "rules/maps/walkmap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/error.h"
#include "tests/support/map_writer.h"
#include "tests/support/temp_dir.h"

namespace ks2::rules::walkmap {
namespace {

using test::MapWriter;

std::optional<WalkMap> parse(const std::string& bytes, std::string_view file = "Map900.map") {
  return parse_walkmap(core::as_bytes(bytes), file);
}

WalkMap text_grid(const std::vector<std::string>& rows, int cw = 16, int ch = 8) {
  auto cells = test::grid_cells(rows);
  return WalkMap(cw, ch, static_cast<int>(rows.front().size()), static_cast<int>(rows.size()), cells);
}

TEST(WalkMapLoad, ReadsTheGridOfAWriterMadeMap) {
  std::string bytes = MapWriter().grid(16, 8, 5, 3).cell(1, 0, BLOCKED).cell(4, 2, EVENT_FLAG | 7).bytes();
  auto grid = parse(bytes);
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->cell_w(), 16);
  EXPECT_EQ(grid->cell_h(), 8);
  EXPECT_EQ(grid->cols(), 5);
  EXPECT_EQ(grid->rows(), 3);
  ASSERT_EQ(grid->cells().size(), 15u);
  EXPECT_EQ(grid->cells()[1], BLOCKED);
  EXPECT_EQ(grid->cells()[14], EVENT_FLAG | 7);
  EXPECT_FALSE(grid->is_walkable(20, 3));
  EXPECT_TRUE(grid->is_walkable(3, 3));
  EXPECT_EQ(grid->event_at(70, 20), 7);
}

TEST(WalkMapLoad, ReadsAFileOnDisk) {
  test::TempDir dir;
  auto path = dir.write("Map001.map", MapWriter().grid(16, 8, 4, 4).bytes());
  auto grid = load_walkmap(path);
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->cols(), 4);
  EXPECT_THROW(load_walkmap(dir / "missing.map"), core::NotFoundError);
}

TEST(WalkMapLoad, ASceneNotAWholeNumberOfCellsDropsTheEdgeStrip) {
  // 1000 pixels of 16-pixel cells: 62 columns; x from 992 on lies outside the grid.
  auto grid = parse(MapWriter().grid(16, 8, 62, 2).scene(1000, 20).bytes());
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->cols(), 62);
  EXPECT_EQ(grid->rows(), 2);
  EXPECT_TRUE(grid->is_walkable(991.9, 1));
  EXPECT_FALSE(grid->is_walkable(992, 1));
  EXPECT_FALSE(grid->is_walkable(999.5, 1));
}

TEST(WalkMapLoad, MapsWithoutAUsableGridGiveNone) {
  struct Case {
    const char* name;
    MapWriter map;
  };
  std::vector<Case> cases = {
      {"cell width 0", MapWriter().grid(16, 8, 4, 4).raw_cell_size(0, 8)},
      {"cell width 65", MapWriter().grid(16, 8, 4, 4).raw_cell_size(65, 8)},
      {"cell height 65", MapWriter().grid(16, 8, 4, 4).raw_cell_size(16, 65)},
      {"no EVENT magic", MapWriter().grid(16, 8, 4, 4).no_event()},
      {"count one more", MapWriter().grid(16, 8, 4, 4).event_count(17)},
      {"count one less", MapWriter().grid(16, 8, 4, 4).event_count(15)},
      {"count at its limit", MapWriter().grid(16, 8, 4, 4).event_count(0xFFFFFFFFu)},
      {"scene at its limit", MapWriter().grid(1, 1, 4, 4).scene(0xFFFFFFFFu, 0xFFFFFFFFu)},
      {"no cells", MapWriter().grid(16, 8, 0, 0)},
      {"too many cells", MapWriter().grid(1, 1, 2, 2).scene(4097, 1024).event_count(4097 * 1024)},
  };
  for (auto& c : cases) {
    EXPECT_FALSE(parse(c.map.bytes())) << c.name;
  }
  // The largest cell side is taken.
  EXPECT_TRUE(parse(MapWriter().grid(64, 64, 2, 2).bytes()));
}

// An empty, truncated or foreign file holds no usable grid: nothing, with a line in the log
// that names the file, never an error that would refuse its zone.
TEST(WalkMapLoad, EmptyTruncatedAndForeignFilesGiveNoneAndNameTheFile) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const std::string good = MapWriter().grid(16, 8, 4, 4).bytes();
  std::vector<Case> cases = {
      {"empty", ""},
      {"300 bytes with MAP_HEAD", good.substr(0, 300)},
      {"no MAP_HEAD", std::string(400, 'x')},
      {"EVENT offset past the end", MapWriter().grid(16, 8, 4, 4).event_offset(0xFFFFFFF0u).bytes()},
      {"EVENT offset at the end",
       MapWriter()
           .grid(16, 8, 4, 4)
           .no_control()
           .event_offset(static_cast<std::uint32_t>(MapWriter().grid(16, 8, 4, 4).no_control().layout().size))
           .bytes()},
  };
  for (auto& c : cases) {
    test::LogCapture log;
    EXPECT_FALSE(parse(c.bytes, "maps/Map777.map")) << c.name;
    EXPECT_TRUE(log.contains("maps/Map777.map: no walk grid", "ks2.walkmap")) << c.name;
  }
}

TEST(WalkMapLoad, AMapCutAnywhereBeforeTheEndOfItsGridHasNoGrid) {
  MapWriter writer;
  writer.grid(16, 8, 6, 5).place("Obj101.MDA", 1, 2).exit("map002.map", 1, 0, 0, 1, 1);
  const std::string full = writer.bytes();
  const auto layout = writer.layout();
  const std::uint64_t grid_end = layout.event + 28 + 2 * 30;
  auto whole = parse(full);
  ASSERT_TRUE(whole);
  for (std::size_t cut = 0; cut < full.size(); ++cut) {
    std::string bytes = full.substr(0, cut);
    if (cut < grid_end) {
      EXPECT_FALSE(parse(bytes)) << "cut at " << cut;
    } else {
      auto grid = parse(bytes);
      ASSERT_TRUE(grid) << "cut at " << cut;
      EXPECT_EQ(grid->cells(), whole->cells());
    }
  }
}

TEST(WalkMapCells, PointsAndCells) {
  WalkMap grid = text_grid({"....", "....", "...."});
  EXPECT_EQ(grid.cell_of(-0.5, 0), (Cell{0, 0}));
  EXPECT_EQ(grid.cell_of(-1.0, 0), (Cell{-1, 0}));
  EXPECT_EQ(grid.cell_of(-17.0, 0), (Cell{-2, 0}));
  EXPECT_EQ(grid.cell_of(15.9, 7.9), (Cell{0, 0}));
  EXPECT_EQ(grid.center(0, 0), (Point{8.0, 4.0}));
  EXPECT_EQ(grid.center(-1, 2), (Point{-8.0, 20.0}));
  // x = -1.0 lies outside the grid: not walkable, no event, no region.
  EXPECT_FALSE(grid.is_walkable(-1.0, 1));
  EXPECT_EQ(grid.event_at(-1.0, 1), 0);
  EXPECT_EQ(grid.component(-1, 0), -1);
  for (Cell c : {Cell{-1, 0}, Cell{4, 0}, Cell{0, 3}, Cell{0, -1}, Cell{INT32_MAX, INT32_MAX}}) {
    EXPECT_EQ(grid.flags(c.c, c.r), BLOCKED);
    EXPECT_FALSE(grid.cell_walkable(c.c, c.r));
  }
  // Coordinates no map reaches (huge, infinite, not a number) lie outside the grid.
  const double inf = std::numeric_limits<double>::infinity();
  for (double v : {1e300, -1e300, inf, -inf, std::nan("")}) {
    EXPECT_FALSE(grid.is_walkable(v, 1)) << v;
    EXPECT_FALSE(grid.is_walkable(1, v)) << v;
  }
}

TEST(WalkMapCells, EventFlags) {
  WalkMap grid(16, 8, 3, 1, {0xC005, 0x4000, 0x0005});
  EXPECT_EQ(grid.event_at(1, 1), 5);  // blocked and an event
  EXPECT_FALSE(grid.is_walkable(1, 1));
  EXPECT_EQ(grid.event_at(17, 1), 0);  // event flag, id 0
  EXPECT_EQ(grid.event_at(33, 1), 0);  // low byte without the event flag
}

TEST(WalkMapCells, EventCentreIsTheCentreOfTheBoxAroundTheStrip) {
  MapWriter writer;
  writer.grid(16, 8, 20, 130)
      .rect(0, 84, 9, 124, EVENT_FLAG | 1)
      .cell(15, 3, EVENT_FLAG | 2)
      .cell(18, 9, EVENT_FLAG | 2);
  auto grid = parse(writer.bytes());
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->event_center(1), (Point{80.0, 836.0}));
  EXPECT_EQ(grid->event_center(257), grid->event_center(1));
  // Two pieces of one strip: the centre of the box around both.
  EXPECT_EQ(grid->event_center(2), (Point{(15 + 18 + 1) / 2.0 * 16, (3 + 9 + 1) / 2.0 * 8}));
  EXPECT_FALSE(grid->event_center(3));
}

TEST(WalkMapCells, RegionsAreFourConnected) {
  WalkMap grid = text_grid({
      ".#..",
      "#.#.",
      "....",
  });
  // (0, 0) touches (1, 1) only at a corner.
  EXPECT_EQ(grid.component(0, 0), 0);
  EXPECT_NE(grid.component(1, 1), grid.component(0, 0));
  EXPECT_EQ(grid.component(1, 0), -1);
  EXPECT_EQ(grid.component(2, 0), 1);
  EXPECT_EQ(grid.component(1, 1), 1);
  EXPECT_EQ(grid.component(0, 2), 1);
  EXPECT_EQ(grid.component(3, 1), 1);
}

// The largest region is the one with the most cells, the first met on a tie.
TEST(WalkMapCells, TheLargestRegion) {
  const struct {
    std::vector<std::string> rows;
    std::optional<std::int32_t> want;
  } cases[] = {
      {{".#..", "#.#.", "...."}, 1},
      {{"..#.", "###.", "...."}, 1},
      {{"..#..", "#####"}, 0},
      {{"##", "##"}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(text_grid(c.rows).largest_region(), c.want) << c.rows[0];
}

}  // namespace
}  // namespace ks2::rules::walkmap
