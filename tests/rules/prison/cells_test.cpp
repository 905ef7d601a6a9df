// Prison cells found on small generated walk grids.
#include "rules/prison/cells.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ks2::rules::prison {
namespace {

using walkmap::WalkMap;

struct Rect {
  int c0, r0, c1, r1;  // inclusive
};

// A 16 x 8 grid, walls everywhere but the given rectangles (and single cells).
std::shared_ptr<const WalkMap> grid(int cols, int rows, std::vector<Rect> floors,
                                    std::vector<std::pair<int, int>> walls = {}) {
  std::vector<std::uint16_t> cells(static_cast<std::size_t>(cols * rows), walkmap::BLOCKED);
  for (const Rect& f : floors)
    for (int r = f.r0; r <= f.r1; ++r)
      for (int c = f.c0; c <= f.c1; ++c) cells[static_cast<std::size_t>(r * cols + c)] = 0;
  for (const auto& [c, r] : walls) cells[static_cast<std::size_t>(r * cols + c)] = walkmap::BLOCKED;
  return std::make_shared<const WalkMap>(16, 8, cols, rows, std::move(cells));
}

// Halls on rows 0-9, walls on rows 10-11, pockets of 20 x 10 cells on rows 12-21 from
// column `first`, `gap` wall columns apart; `short_last` leaves one cell out of the last.
std::shared_ptr<const WalkMap> prison_grid(int pockets, int gap = 2, bool short_last = false, int first = 0) {
  const int cols = first + pockets * (20 + gap) + 1;
  std::vector<Rect> floors{{0, 0, cols - 1, 9}};
  std::vector<std::pair<int, int>> walls;
  for (int i = 0; i < pockets; ++i)
    floors.push_back({first + i * (20 + gap), 12, first + i * (20 + gap) + 19, 21});
  if (short_last) walls.emplace_back(first + (pockets - 1) * (20 + gap) + 19, 21);
  return grid(cols, 24, floors, walls);
}

TEST(PrisonCells, WhichPocketsAreCells) {
  struct Case {
    std::string name;
    std::shared_ptr<const WalkMap> w;
    std::vector<std::int32_t> labels;
  };
  const Case cases[] = {
      {"one region", grid(30, 30, {{0, 0, 29, 29}}), {}},
      {"no floor", grid(5, 5, {}), {}},
      {"200 and 199", prison_grid(2, 3, true), {1}},
      {"three pockets", prison_grid(3), {1, 2, 3}},
      // Two largest of 200 each: the lower label is the halls.
      {"equal largest", grid(41, 10, {{0, 0, 19, 9}, {21, 0, 40, 9}}), {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Cell> cells = cells_of(*c.w);
    std::vector<std::int32_t> labels;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      EXPECT_EQ(cells[i].index, static_cast<std::int64_t>(i));
      labels.push_back(cells[i].label);
    }
    EXPECT_EQ(labels, c.labels);
  }
}

TEST(PrisonCells, SpotAndOut) {
  // An even pocket: four grid cells tie nearest the middle and the first in grid order wins;
  // the release cell is the first hall cell met going out.
  const std::vector<Cell> even = cells_of(*prison_grid(1));
  ASSERT_EQ(even.size(), 1u);
  EXPECT_EQ(even[0].spot, (std::pair<std::int64_t, std::int64_t>{9 * 16 + 8, 16 * 8 + 4}));
  EXPECT_EQ(even[0].out, (std::pair<std::int64_t, std::int64_t>{8, 9 * 8 + 4}));
  // An odd pocket whose only contact with the halls is one diagonal hall cell.
  const auto w = grid(51, 21, {{0, 0, 29, 9}, {30, 10, 50, 20}});
  const std::vector<Cell> odd = cells_of(*w);
  ASSERT_EQ(odd.size(), 1u);
  EXPECT_EQ(odd[0].spot, (std::pair<std::int64_t, std::int64_t>{40 * 16 + 8, 15 * 8 + 4}));
  EXPECT_EQ(odd[0].out, (std::pair<std::int64_t, std::int64_t>{29 * 16 + 8, 9 * 8 + 4}));
  // A pocket that no step reaches the halls from falls back on its first cell.
  const auto lone = grid(20, 10, {{0, 0, 19, 9}});
  EXPECT_EQ(nearest_outside(*lone, {{3, 4}, {5, 6}}, 7), (walkmap::Cell{3, 4}));
}

TEST(PrisonCells, LookupsAndScriptedPicks) {
  const Prison p(prison_grid(3));
  EXPECT_EQ(p.cell(std::nullopt), std::nullopt);
  EXPECT_EQ(p.cell(-1)->index, 2);
  EXPECT_EQ(p.cell(3)->index, 0);
  struct Case {
    std::set<std::int64_t> occupied;
    std::uint64_t draw;
    std::int64_t want;
    std::string call;
  };
  const Case cases[] = {
      {{}, 2, 2, "below(3)"},
      {{1}, 1, 2, "below(2)"},
      {{0, 2, 9}, 0, 1, "below(1)"},
      {{0, 1, 2}, 1, 1, "below(3)"},  // every cell held: any cell
  };
  for (const Case& c : cases) {
    rng::Scripted draws{c.draw};
    EXPECT_EQ(p.pick_cell(c.occupied, &draws), c.want);
    EXPECT_EQ(draws.calls(), (std::vector<std::string>{c.call}));
  }
  rng::Scripted none{};
  EXPECT_EQ(Prison(grid(10, 10, {{0, 0, 9, 9}})).pick_cell({}, &none), 0);
  EXPECT_TRUE(none.calls().empty());
}

TEST(PrisonCells, InCell) {
  // Pockets at columns 0-19 and 23-42; columns 20-22 are wall.
  const Prison p(prison_grid(2, 3));
  using P = std::pair<double, double>;
  struct Case {
    std::string name;
    std::optional<std::int64_t> index, map;
    std::optional<P> pos;
    bool want;
  };
  const double row15 = 15 * 8 + 4;
  const Case cases[] = {
      {"inside", 0, 68, P{100, row15}, true},
      {"other cell", 1, 68, P{100, row15}, false},
      {"halls", 0, 68, P{100, 20}, false},
      {"other map", 0, 3, P{100, row15}, false},
      {"no point", 0, 68, std::nullopt, false},
      {"no index", std::nullopt, 68, P{100, row15}, false},
      {"wall 24 px from the floor", 0, 68, P{312 + 24, row15}, true},
      {"wall 25 px from the floor", 0, 68, P{312 + 25, row15}, false},
      {"off the grid", 0, 68, P{-100000, row15}, false},
      {"not a number", 0, 68, P{std::nan(""), row15}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(p.in_cell(c.index, c.map, c.pos), c.want);
  }
}

}  // namespace
}  // namespace ks2::rules::prison
