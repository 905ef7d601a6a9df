// The prison's cells: the walled walkable pockets of the prison map's walk grid (map 68)
// that no path leaves. Every walkable region except the largest (the halls, with the door)
// that holds at least MIN_CELL grid cells is a cell, numbered in grid order of the regions'
// first grid cells. Each has a `spot` where a prisoner is set down (the floor nearest the
// pocket's middle) and an `out` where a released prisoner is set down (the hall floor the
// fewest 8-way grid steps from the pocket).
//
// The server picks a prisoner's cell (pick_cell) and holds it there (in_cell) from its own
// jail records; a position a client reports is only ever tested, never trusted.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "core/seam.h"
#include "rules/common/rng.h"
#include "rules/maps/walkmap.h"

namespace ks2::rules::prison {

inline constexpr std::int64_t PRISON_MAP = 68;
inline constexpr std::int64_t MIN_CELL = 200;
// How far (map pixels) a point on a wall may lie from the floor that counts for it.
inline constexpr double WALL_SLACK = 24.0;

struct Cell {
  std::int64_t index = 0;
  std::int32_t label = 0;
  std::pair<std::int64_t, std::int64_t> spot;  // map pixels
  std::pair<std::int64_t, std::int64_t> out;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// The cells of one walk grid (labels it first when it has not been).
std::vector<Cell> cells_of(const walkmap::WalkMap& w);
// The grid cell of the halls (label `main`) the fewest 8-way steps from the region `cs`
// (its grid cells in grid order), walking through walls and other regions alike; the
// first of `cs` when no hall cell is reached.
walkmap::Cell nearest_outside(const walkmap::WalkMap& w, const std::vector<walkmap::Cell>& cs,
                              std::int32_t main);

// The prison of one walk grid: its cells and the questions the server asks of them.
class Prison {
 public:
  explicit Prison(std::shared_ptr<const walkmap::WalkMap> walk);

  KS2_TEST_SEAM const std::vector<Cell>& cells() const { return cells_; }
  // The cell at `index` modulo the number of cells (-1 the last); nothing for no index or
  // no cells.
  std::optional<Cell> cell(std::optional<std::int64_t> index) const;
  // A free cell's index drawn evenly; among all cells when every one is held; 0 with none.
  std::int64_t pick_cell(const std::set<std::int64_t>& occupied = {}, rng::Source* rng = nullptr) const;
  // Whether `pos` on `map_no` lies in the cell: a point on a wall or off the grid counts by
  // the nearest floor within WALL_SLACK map pixels.
  bool in_cell(std::optional<std::int64_t> index, std::optional<std::int64_t> map_no,
               std::optional<std::pair<double, double>> pos) const;

 private:
  std::shared_ptr<const walkmap::WalkMap> walk_;
  std::vector<Cell> cells_;
};

// The prison map's prison, loaded from "Map068" through the zone registry's map path on the
// first call and kept; nothing while the file holds no walk grid (the next call reads it
// again). A file that cannot be read throws its read error and is read again next time.
std::shared_ptr<const Prison> prison();
// The module's questions over prison(): no cells while there is no prison map.
KS2_TEST_SEAM std::vector<Cell> cells();
std::optional<Cell> cell(std::optional<std::int64_t> index);
std::int64_t pick_cell(const std::set<std::int64_t>& occupied = {}, rng::Source* rng = nullptr);
bool in_cell(std::optional<std::int64_t> index, std::optional<std::int64_t> map_no,
             std::optional<std::pair<double, double>> pos);

}  // namespace ks2::rules::prison
