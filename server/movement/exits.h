// The exit strips of a map toward another: the strip's cell centres on the old map and the
// arrival point on the new one, from the zone registry's links and arrival overrides and
// from each map file's walk grid and control block. Each map file is read once for its
// strips and once for its exit records; a map whose file is missing or damaged keeps no
// exits for the life of the process (logged once), while one that cannot be read just now
// is tried again at the next call. The caches are guarded, so any thread may ask.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "rules/maps/mapcontrol.h"
#include "rules/maps/walkmap.h"

namespace ks2::server::movement {

using Point = rules::walkmap::Point;
using CellList = std::vector<Point>;
// Event id to the centres of that strip's cells, row by row from the top, left to right.
using StripCells = std::map<std::int64_t, CellList>;
using ExitRecords = std::map<std::int64_t, rules::mapcontrol::ZoneExit>;

// One exit of the old map toward the new one: the strip's cells (shared with the cache)
// and the arrival point in the new map's pixels.
struct ExitStrip {
  std::shared_ptr<const CellList> cells;
  Point arrival;
};

// A map's strips from its walk grid, and its exit records by event id (a later record of an
// event replaces an earlier one).
StripCells strip_cells_of(const rules::walkmap::WalkMap& grid);
ExitRecords exit_records_of(const rules::mapcontrol::Control& control);

// "Map" and the number, at least three digits.
std::string _stem(std::int64_t map_no);
// The .map file a map stem walks on (a map drawn from another map's file gives that file).
std::filesystem::path _map_path(const std::string& stem);
// The map's strips and exit records, read on the first call for the stem.
std::shared_ptr<const StripCells> _strip_cells(const std::string& stem);
std::shared_ptr<const ExitRecords> _exits(const std::string& stem);
// The exits of map `old_map` that lead to map `new_map`, in the link table's order.
std::vector<ExitStrip> exits_to(std::int64_t old_map, std::int64_t new_map);

// Forgets both caches (tests).
void reset_exit_caches();

}  // namespace ks2::server::movement
