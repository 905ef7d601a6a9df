// Path finding on the walk grid: shortcuts, redirected targets, the search and its
// tie-breaking, the string pull, the ring search and the search limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rules/maps/walkmap.h"
#include "tests/support/map_writer.h"

namespace ks2::rules::walkmap {
namespace {

WalkMap text_grid(const std::vector<std::string>& rows, int cw = 16, int ch = 8) {
  return WalkMap(cw, ch, static_cast<int>(rows.front().size()), static_cast<int>(rows.size()),
                 test::grid_cells(rows));
}

// Every leg of a path (from the start through each waypoint) stays on walkable ground.
void expect_walkable_legs(const WalkMap& grid, Point from, const Path& path) {
  for (const Point& p : path) {
    EXPECT_TRUE(grid.line_walkable(from.x, from.y, p.x, p.y))
        << "(" << from.x << "," << from.y << ") -> (" << p.x << "," << p.y << ")";
    from = p;
  }
}

TEST(FindPath, Shortcuts) {
  WalkMap grid = text_grid({
      "......",
      "..#...",
      "......",
  });
  // The same walkable cell, and straight view: the target itself, no search.
  EXPECT_EQ(grid.find_path(3, 3, 12, 6), (Path{{12, 6}}));
  EXPECT_EQ(grid.find_path(3, 3, 90, 3), (Path{{90, 3}}));
  // Out of straight view: a search, ending at the target.
  EXPECT_EQ(grid.find_path(3, 3, 90, 20).back(), (Point{90, 20}));
  EXPECT_GT(grid.find_path(3, 3, 90, 20).size(), 1u);
  // The same blocked cell: nowhere to go.
  EXPECT_EQ(grid.find_path(33, 9, 40, 12), Path{});
}

TEST(FindPath, WalksAroundTheEndOfAWallInAFewCorners) {
  WalkMap grid = text_grid({
      "..........",
      "..........",
      "....#.....",
      "....#.....",
      "....#.....",
      "....#.....",
      "....#.....",
      "....#.....",
  });
  const Point from{24, 44}, to{120, 44};
  Path path = grid.find_path(from.x, from.y, to.x, to.y);
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.back(), to);
  EXPECT_LE(path.size(), 3u);
  expect_walkable_legs(grid, from, path);
  // The same request on the same grid gives the same path.
  EXPECT_EQ(grid.find_path(from.x, from.y, to.x, to.y), path);
  WalkMap copy = text_grid({
      "..........",
      "..........",
      "....#.....",
      "....#.....",
      "....#.....",
      "....#.....",
      "....#.....",
      "....#.....",
  });
  EXPECT_EQ(copy.find_path(from.x, from.y, to.x, to.y), path);
}

TEST(FindPath, UnreachableTargetsEndAtTheNearestCellOfTheWalkersRegion) {
  WalkMap grid = text_grid({
      "....#...",
      "....#.#.",
      "....#...",
      "....####",
  });
  struct Case {
    const char* name;
    Point target;
    Path want;
  };
  std::vector<Case> cases = {
      // A blocked cell at the edge of the region: the centre of the nearest cell (3, 1).
      {"blocked target", {70, 12}, {{56, 12}}},
      // The island (5..7, 0..2) is another region.
      {"island", {100, 12}, {{56, 12}}},
      // Off the terrain, left of it and below it.
      {"negative x", {-40, 12}, {{8, 12}}},
      {"below the grid", {20, 60}, {{24, 28}}},
      // Farther off than cols + rows rings: nowhere to go.
      {"far below the grid", {20, 400}, {}},
  };
  for (const Case& c : cases) {
    Path path = grid.find_path(24, 12, c.target.x, c.target.y);
    EXPECT_EQ(path, c.want) << c.name;
  }
  // The nearest cell of the region is the walker's own: its centre.
  WalkMap pocket = text_grid({".#.."});
  EXPECT_EQ(pocket.find_path(3, 3, 40, 4), (Path{{8, 4}}));
}

TEST(FindPath, RedirectedTargetOutOfViewIsSearchedTo) {
  WalkMap grid = text_grid({
      "......",
      ".####.",
      ".#..#.",
      ".####.",
      "......",
  });
  // The target inside the closed room: the nearest outside cell is (2, 0) (the room's
  // walls sit between), reached around nothing: straight view.
  Path path = grid.find_path(8, 36, 40, 20);
  ASSERT_FALSE(path.empty());
  const Cell end = grid.cell_of(path.back().x, path.back().y);
  EXPECT_EQ(grid.component(end.c, end.r), grid.component(0, 4));
  EXPECT_EQ(path.back(), grid.center(end.c, end.r));
  expect_walkable_legs(grid, {8, 36}, path);
}

TEST(FindPath, AWalkerOnABlockedCell) {
  WalkMap grid = text_grid({
      "....",
      ".#..",
      "....",
  });
  // Steps off onto a neighbour and reaches the target.
  Path path = grid.find_path(24, 12, 56, 20);
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.back(), (Point{56, 20}));

  // No enterable neighbour: the diagonal ones need both side cells walkable.
  WalkMap boxed = text_grid({
      ".#.",
      "###",
      ".#.",
  });
  EXPECT_EQ(boxed.find_path(24, 12, 8, 4), Path{});

  // Unreachable target: the centre of the reached cell nearest it.
  WalkMap split = text_grid({
      "..#..",
      "#.#..",
      "..#..",
  });
  Path to_island = split.find_path(8, 12, 72, 12);
  EXPECT_EQ(to_island, (Path{{24, 12}}));
}

TEST(FindPath, EqualCostsBreakTiesByCostThenColumnThenRow) {
  // Two paths of equal cost around the blocked middle cell; the order of the open list
  // (f, then g, then column, then row) takes the upper one.
  WalkMap grid = text_grid({
      "...",
      ".#.",
      "...",
  });
  auto end = grid._astar({0, 1}, {2, 1}, 40, 12);
  ASSERT_TRUE(end);
  EXPECT_EQ(*end, (WalkMap::SearchEnd{{2, 1}, true}));
  EXPECT_EQ(grid._reconstruct({2, 1}), (std::vector<Cell>{{0, 0}, {1, 0}, {2, 0}, {2, 1}}));
}

TEST(FindPath, NoSqueezeBetweenCornerTouchingBlocks) {
  WalkMap grid = text_grid({
      ".#",
      "#.",
  });
  // (0, 0) and (1, 1) touch only at a corner, between two blocked cells.
  EXPECT_NE(grid.component(0, 0), grid.component(1, 1));
  EXPECT_FALSE(grid._astar({0, 0}, {1, 1}, 24, 12));
  // A straight line may still pass the corner when no sample lands in a blocked cell.
  EXPECT_EQ(grid.find_path(8, 4, 24, 12), (Path{{24, 12}}));
  // Where a sample does land in one, the walk ends on the walker's side.
  EXPECT_EQ(grid.find_path(8, 4, 20, 12), (Path{{8, 4}}));
}

TEST(FindPath, LimitsBoundTheSearch) {
  // A walker on a blocked cell sent to an unreachable target searches everything it can
  // reach; the limits stop it early and it still walks toward the target.
  std::vector<std::string> rows(200, std::string(200, '.'));
  rows[100][100] = '#';
  for (auto& row : rows) row[150] = '#';
  WalkMap grid = text_grid(rows);
  grid.set_limits({.max_expansions = 500, .max_open = 1u << 20});
  Path path = grid.find_path(100 * 16 + 8, 100 * 8 + 4, 190 * 16, 100 * 8);
  EXPECT_TRUE(grid.last_search_capped());
  ASSERT_FALSE(path.empty());
  EXPECT_LT(grid.cell_of(path.back().x, path.back().y).c, 150);
  EXPECT_EQ(grid.find_path(100 * 16 + 8, 100 * 8 + 4, 190 * 16, 100 * 8), path);

  grid.set_limits({.max_expansions = 1u << 20, .max_open = 64});
  path = grid.find_path(100 * 16 + 8, 100 * 8 + 4, 190 * 16, 100 * 8);
  EXPECT_TRUE(grid.last_search_capped());
  EXPECT_FALSE(path.empty());

  grid.set_limits({});
  path = grid.find_path(100 * 16 + 8, 100 * 8 + 4, 190 * 16, 100 * 8);
  EXPECT_FALSE(grid.last_search_capped());
  EXPECT_EQ(path.back(), grid.center(149, 100));
}

TEST(FindPath, TheRingSearchForTheWalkersRegionHasABudget) {
  // The walker shut in a 3 x 3 room in one corner; the target on open ground in the far
  // corner, a whole grid from the room.
  std::vector<std::string> rows(200, std::string(200, '.'));
  for (int i = 0; i <= 3; ++i)
    rows[3][static_cast<std::size_t>(i)] = rows[static_cast<std::size_t>(i)][3] = '#';
  WalkMap grid = text_grid(rows);
  const Point from = grid.center(1, 1), far = grid.center(198, 198), near = grid.center(6, 6);
  grid.set_limits({.max_ring_cells = 5000});
  EXPECT_EQ(grid.find_path(from.x, from.y, far.x, far.y), Path{});
  EXPECT_TRUE(grid.last_search_capped());
  // A target near the room is found within the same budget.
  EXPECT_EQ(grid.find_path(from.x, from.y, near.x, near.y), (Path{grid.center(2, 2)}));
  EXPECT_FALSE(grid.last_search_capped());
  grid.set_limits({});
  EXPECT_EQ(grid.find_path(from.x, from.y, far.x, far.y), (Path{grid.center(2, 2)}));
  EXPECT_FALSE(grid.last_search_capped());
}

TEST(FindPath, TheStringPullHasABudgetToo) {
  // A winding path: walls every 4 rows with a gap at alternating ends.
  std::vector<std::string> rows(41, std::string(40, '.'));
  for (int r = 2, k = 0; r < 41; r += 4, ++k) {
    for (int c = 0; c < 40; ++c) {
      if ((k % 2 == 0) ? c < 38 : c > 1) rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = '#';
    }
  }
  WalkMap grid = text_grid(rows);
  const Point from = grid.center(0, 0), to = grid.center(0, 40);
  Path full = grid.find_path(from.x, from.y, to.x, to.y);
  EXPECT_FALSE(grid.last_search_capped());
  grid.set_limits({.max_smooth_samples = 200});
  Path pulled = grid.find_path(from.x, from.y, to.x, to.y);
  EXPECT_TRUE(grid.last_search_capped());
  EXPECT_EQ(pulled.back(), to);
  EXPECT_GE(pulled.size(), full.size());
  expect_walkable_legs(grid, from, pulled);
  expect_walkable_legs(grid, from, full);
}

TEST(LineWalkable, SamplesBothEndsAndBetween) {
  WalkMap grid = text_grid({
      "....",
      "..#.",
  });
  EXPECT_TRUE(grid.line_walkable(8, 4, 8, 4));
  EXPECT_FALSE(grid.line_walkable(40, 12, 40, 12));
  EXPECT_FALSE(grid.line_walkable(40, 12, 8, 4));  // a blocked first end
  EXPECT_FALSE(grid.line_walkable(8, 12, 60, 12));
  EXPECT_TRUE(grid.line_walkable(8, 4, 60, 4));
  EXPECT_FALSE(grid.line_walkable(8, 4, std::numeric_limits<double>::infinity(), 4));
  EXPECT_FALSE(grid.line_walkable(8, 4, 1e18, 4));
}

TEST(Smooth, KeepsOnlyTheFarthestPointsInView) {
  WalkMap grid = text_grid({"....."});
  EXPECT_EQ(grid._smooth(0, 0, {}), Path{});
  Path pts = {{24, 4}, {40, 4}, {56, 4}, {72, 4}};
  EXPECT_EQ(grid._smooth(8, 4, pts), (Path{{72, 4}}));
}

TEST(NearestWalkable, RingSearch) {
  WalkMap grid = text_grid({
      "#.#",
      "###",
      "#.#",
  });
  // A walkable point is returned as it is.
  EXPECT_EQ(grid.nearest_walkable(17, 3), (Point{17, 3}));
  // From a blocked centre: the cell below (8 pixels away) beats the one beside (16).
  WalkMap cross = text_grid({
      "###",
      "##.",
      "#.#",
  });
  EXPECT_EQ(cross.nearest_walkable(24, 12), (Point{24, 20}));
  // An equally near cell of ring 2 does not displace one of ring 1: from (1, 1) both
  // (1, 0) [ring 1, 8 px] and nothing nearer; (1, 2) is also ring 1 at 8 px: the first
  // met in ring order, the upper one.
  EXPECT_EQ(grid.nearest_walkable(24, 12), (Point{24, 4}));
  WalkMap none = text_grid({"##", "##"});
  EXPECT_FALSE(none.nearest_walkable(8, 4));
  // Far outside the grid: nothing within cols + rows rings.
  EXPECT_FALSE(grid.nearest_walkable(1e9, 1e9));
  EXPECT_EQ(grid.nearest_walkable(-20, 4), (Point{24, 4}));
}

TEST(NearestWalkable, WideCellsScanFartherRings) {
  // 16 x 8 cells: a centre 16 pixels away in ring 1 still lets rings 2 and 3 run; the
  // cell two rows down (16 pixels) ties and does not displace it.
  std::vector<std::string> rows(9, std::string(9, '#'));
  rows[4][5] = '.';  // beside, 16 px
  rows[6][4] = '.';  // two rows down, 16 px
  rows[7][4] = '.';  // three rows down, 24 px
  WalkMap grid = text_grid(rows);
  const Point from = grid.center(4, 4);
  EXPECT_EQ(grid.nearest_walkable(from.x, from.y), grid.center(5, 4));
  rows[4][5] = '#';
  WalkMap grid2 = text_grid(rows);
  EXPECT_EQ(grid2.nearest_walkable(from.x, from.y), grid2.center(4, 6));
}

}  // namespace
}  // namespace ks2::rules::walkmap
