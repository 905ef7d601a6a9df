// Where an event's spawns stand and where an entering character is put. Spawns stand on the
// candidate cells of the map's walk grid (walkable, no trigger, in the largest connected
// patch: treasure::_candidate_cells), off every NPC's box, and at least `spawn.spacing`
// pixels apart, a rule that gives way after 40 x count draws so a small map still gets its
// count. A cell stands for its centre pixel.
//
// The cells each NPC's box covers are worked out once per (walk grid, NPC index) and held
// in a cache keyed by those shared objects themselves (never by a raw address that could
// be reused), replaced whole under a lock.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/seam.h"
#include "rules/common/rng.h"
#include "rules/events/places.h"
#include "rules/events/table.h"
#include "rules/treasure.h"

namespace ks2::rules::events {

// An NPC's box around its ground point (nx, ny): nx - 110 < x < nx + 110, ny - 220 < y < ny + 70.
inline constexpr std::int64_t NPC_CLEAR_X = 110;
inline constexpr std::int64_t NPC_CLEAR_UP = 220;
inline constexpr std::int64_t NPC_CLEAR_DOWN = 70;

using Point = std::pair<std::int64_t, std::int64_t>;

// The spawns placed, {id, x, y, map} each, ids from `first_id` in the order placed. The map
// is `map_no`, else the entry's `map`; the count is `count` (at least 1), else
// `spawn.count` (unset 10), held to MAX_SPAWN_COUNT; `region` keeps the spawns to a
// rectangle when it holds a cell (else a warning and the whole map); `avoid` lists spawns
// still standing (on this map, or without a map) that the spacing also keeps off. Empty for
// a map without a grid or candidate cells. Cells are drawn evenly through `rng`.
core::Json roll_spawns(const Entry& spec, std::int64_t first_id,
                       std::optional<std::int64_t> map_no = std::nullopt,
                       std::optional<std::int64_t> count = std::nullopt,
                       const std::optional<Region>& region = std::nullopt,
                       const core::Json& avoid = core::Json(), rng::Source* rng = nullptr);
// Every NPC's ground point on the map, in the NPC index's order.
std::vector<Point> npc_spots(std::int64_t map_no);
// Whether (x, y) lies inside some NPC's box (`spots`, else the map's NPCs).
bool near_npc(std::int64_t map_no, std::int64_t x, std::int64_t y,
              const std::optional<std::vector<Point>>& spots = std::nullopt);

// The cells of `walk` whose centre lies in an NPC's box on the map.
class BlockedCells {
 public:
  BlockedCells(int cols, int rows)
      : cols_(cols), rows_(rows), cells_(static_cast<std::size_t>(cols) * rows) {}
  bool contains(std::int64_t c, std::int64_t r) const {
    return c >= 0 && r >= 0 && c < cols_ && r < rows_ && cells_[static_cast<std::size_t>(r * cols_ + c)];
  }
  void insert(std::int64_t c, std::int64_t r);

 private:
  std::int64_t cols_, rows_;
  std::vector<bool> cells_;
};
// The blocked cells held for the map, worked out again when the grid or the NPCs change.
KS2_TEST_SEAM std::shared_ptr<const BlockedCells> _npc_blocked_cells(std::int64_t map_no,
                                                                     const treasure::Grid& walk);

// Where an entering character is put: the entry's `arrive` {x, y} when both are set, else the
// candidate cell nearest the map's centre (rows counting half), else (100, 100).
Point arrival(const Entry& spec);

// The centre pixel of a cell.
Point pixel_of(const walkmap::WalkMap& walk, const walkmap::Cell& cell);

namespace testing {
// Forgets the blocked cells held.
void reset_npc_blocked();
}  // namespace testing

}  // namespace ks2::rules::events
