// The maps a server serves and their walk grids, read once from its map folder: which map
// numbers exist there, and for each the grid of cells a character may stand on. A map whose
// file holds no grid that reads is known without a grid (its spots are not judged cell by
// cell), and that is logged once when the folder is read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>

#include "core/seam.h"
#include "rules/maps/walkmap.h"
#include "server/movement/exits.h"

namespace ks2::server::movement {

class MapGrids {
 public:
  MapGrids() = default;
  // Every "<stem>.map" of `dir` whose stem names a map number above 0; a folder that does
  // not list holds no maps (logged).
  explicit MapGrids(const std::filesystem::path& dir);

  // A map of that number, with its grid (nothing: its file holds none that reads).
  void add(std::int64_t map_no, std::optional<rules::walkmap::WalkMap> grid);
  bool has_map(std::int64_t map_no) const { return grids_.count(map_no) != 0; }
  // The walk grid of that map, or nothing (no such map, or none that reads).
  const rules::walkmap::WalkMap* grid(std::int64_t map_no) const;
  // Whether `at` may be stood on: a map without a grid takes any spot.
  bool walkable(std::int64_t map_no, Point at) const;
  KS2_TEST_SEAM std::size_t size() const { return grids_.size(); }

 private:
  std::map<std::int64_t, std::shared_ptr<const rules::walkmap::WalkMap>> grids_;
};

}  // namespace ks2::server::movement
