// Treasure spots and walk grids: where a treasure-map quest hides its treasure, and the
// shared way the rules find ground a player can stand on. A map's walk grid is read once
// per process and kept (a map that does not read stays without a grid); its candidate
// cells (walkable, no exit strip, in the map's largest connected region) are scanned once
// per grid and kept. Spots are rolled by the accepter's level, one per quest or spread
// evenly over a map for the sweep quests.
//
// Server-side rules; any thread (both caches are guarded). Spot records are JSON objects
// {"map", "col", "row"} of whole numbers, stored as they are on a quest entry.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/json.h"
#include "rules/common/rng.h"
#include "rules/maps/walkmap.h"

namespace ks2::rules::treasure {

// The maps a treasure block that names none sends its spot to.
inline constexpr std::array<std::int64_t, 3> DEFAULT_MAPS{9, 7, 6};
// The cell size of a map without a grid.
inline constexpr int DEFAULT_CELL_W = 16;
inline constexpr int DEFAULT_CELL_H = 8;
// The most regions a map's ground is split into along one side.
inline constexpr std::int64_t MAX_REGION_SPLIT = 256;

// A grid shared by every caller; never changed once read (its region labels are worked out
// before it is handed out).
using Grid = std::shared_ptr<const walkmap::WalkMap>;
// A grid's candidate cells, row-major; shared and read-only.
using Cells = std::shared_ptr<const std::vector<walkmap::Cell>>;

// The map's walk grid, or nothing: no file, a file that does not read (logged once), or a
// file without a walk grid.
Grid walk_for(std::int64_t map_no);
// The cell under a map pixel: this map's cell size, 16 x 8 when it has no grid.
walkmap::Cell cell_of(std::int64_t map_no, double x, double y);
// The grid's candidate cells, scanned on the first call for that grid; empty for no grid.
Cells _candidate_cells(const Grid& walk);
// The scan behind _candidate_cells: the walkable cells without the event flag in the
// region holding most of them (ties: the region whose first such cell comes first).
std::vector<walkmap::Cell> _scan_cells(const walkmap::WalkMap& walk);

// The maps a spot may land on: the band's maps when the block has bands and a level is
// given (the band holding the level; below the first band the first, else the last), the
// block's own maps otherwise, DEFAULT_MAPS when it names none. Throws core::ValueError for
// a band or map number that does not read.
std::vector<std::int64_t> maps_for(const core::Json& spec, std::optional<std::int64_t> level = std::nullopt);
// One spot on one of those maps (shuffled, the first with candidate cells), or nothing
// (logged) when none has any. Draws: one shuffle, then at most one choice.
std::optional<core::Json> roll_spot(const core::Json& spec, std::optional<std::int64_t> level = std::nullopt,
                                    rng::Source* rng = nullptr);
// cols x rows spots spread over the map's ground, one from each region with ground and the
// rest from the ground at large, in shuffled order; empty for a zero count or a map without
// ground. Throws core::ValueError for a count outside 0..MAX_REGION_SPLIT.
std::vector<core::Json> roll_region_spots(std::int64_t map_no, std::int64_t cols, std::int64_t rows,
                                          rng::Source* rng = nullptr);
// The centre of the spot's cell in whole map pixels. Throws core::ValueError for a record
// without "map", "col" or "row", or one whose centre lies beyond 64-bit pixels.
std::pair<std::int64_t, std::int64_t> spot_pixels(const core::Json& spot);

namespace testing {
// Forgets both caches.
void reset();
}  // namespace testing

}  // namespace ks2::rules::treasure
