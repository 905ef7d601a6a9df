/*
 * Turns a folder of map files into a table keyed by map number, where a null entry stands for a
 * known map with no grid, and answers grid lookups from that table.
 */
#include "server/movement/grids.h"

#include <system_error>

#include "core/log.h"
#include "rules/maps/zones.h"

namespace ks2::server::movement {

namespace fs = std::filesystem;

MapGrids::MapGrids(const fs::path& dir) {
  std::error_code ec;
  // A listing error ends the loop through ec instead of throwing, and the maps added before it
  // stay.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    if (path.extension() != ".map") continue;
    const std::int64_t n = rules::zones::map_number(path.stem().string());
    if (n <= 0) continue;
    try {
      add(n, rules::walkmap::load_walkmap(path));
    } catch (const std::exception& e) {
      core::log::get("ks2.movement")
          ->warn("the walk grid of {} does not read ({}); spots on it are not checked", path.string(),
                 e.what());
      add(n, std::nullopt);
    }
  }
  if (ec)
    core::log::get("ks2.movement")->warn("the map folder {} does not list: {}", dir.string(), ec.message());
}

void MapGrids::add(std::int64_t map_no, std::optional<rules::walkmap::WalkMap> grid) {
  grids_[map_no] = grid ? std::make_shared<const rules::walkmap::WalkMap>(std::move(*grid)) : nullptr;
}

const rules::walkmap::WalkMap* MapGrids::grid(std::int64_t map_no) const {
  const auto it = grids_.find(map_no);
  // Null means either an unknown number or a known map without a grid; has_map tells them apart.
  return it == grids_.end() ? nullptr : it->second.get();
}

bool MapGrids::walkable(std::int64_t map_no, Point at) const {
  const rules::walkmap::WalkMap* g = grid(map_no);
  // An unknown map passes too, so a caller that cares must ask has_map as well.
  return !g || g->is_walkable(at.x, at.y);
}

}  // namespace ks2::server::movement
