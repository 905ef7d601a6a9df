/*
 * Answers which strips of one map lead to another by joining three sources: the zone links pick
 * the event ids, the walk grid gives each event's cells, and the arrival point comes from an
 * override or else from the control block. exits_to drives this and pulls both per-map tables
 * through cached, which fills g_strips and g_exits by stem under the one mutex g_mu. A stored
 * table is const and handed out by shared pointer, so callers read it without the lock.
 */
#include "server/movement/exits.h"

#include <mutex>

#include "core/error.h"
#include "core/log.h"
#include "rules/maps/zones.h"

namespace ks2::server::movement {

namespace zones = rules::zones;

namespace {

std::mutex g_mu;
std::map<std::string, std::shared_ptr<const StripCells>> g_strips;  // design name: _strips
std::map<std::string, std::shared_ptr<const ExitRecords>> g_exits;  // design name: _exit_recs

auto logger() {
  return core::log::get("ks2.movement");
}

// Reads one of a map's tables. A missing file or one that does not decode is answered as
// empty and remembered; a file that cannot be read just now (too many open files, no
// permission for a moment) is answered as empty for this call only.
template <class T, class Read>
std::shared_ptr<const T> cached(std::map<std::string, std::shared_ptr<const T>>& cache,
                                const std::string& stem, const char* what, Read&& read) {
  {
    // The lock covers the lookup alone and is let go before the file is read, so a slow read does
    // not hold up callers asking for other maps.
    std::lock_guard lock(g_mu);
    if (const auto it = cache.find(stem); it != cache.end()) return it->second;
  }
  std::shared_ptr<const T> made;
  const std::filesystem::path path = _map_path(stem);
  try {
    made = std::make_shared<const T>(read(path));
  } catch (const core::NotFoundError&) {
    logger()->info("{}: no map file {}: no {}", stem, path.string(), what);
    made = std::make_shared<const T>();
  } catch (const core::DecodeError& e) {
    logger()->error("{}: the map file {} does not read: no {} ({})", stem, path.string(), what, e.what());
    made = std::make_shared<const T>();
  } catch (const core::IoError& e) {
    logger()->warn("{}: the map file {} cannot be read just now, no {} this time: {}", stem, path.string(),
                   what, e.what());
    // Returned without going into the cache, so the next call for this stem reads the file again.
    return std::make_shared<const T>();
  }
  std::lock_guard lock(g_mu);
  // Two threads may miss on the same stem and both read the file; emplace keeps the entry that got
  // in first, and the slower thread drops its own table and returns that one.
  return cache.emplace(stem, std::move(made)).first->second;
}

StripCells read_strips(const std::filesystem::path& path) {
  const std::optional<rules::walkmap::WalkMap> grid = rules::walkmap::load_walkmap(path);
  return grid ? strip_cells_of(*grid) : StripCells{};
}

ExitRecords read_exits(const std::filesystem::path& path) {
  return exit_records_of(rules::mapcontrol::load_control(path));
}

}  // namespace

StripCells strip_cells_of(const rules::walkmap::WalkMap& grid) {
  StripCells out;
  for (int r = 0; r < grid.rows(); ++r)
    for (int c = 0; c < grid.cols(); ++c) {
      const Point centre = grid.center(c, r);
      // Cells whose event is 0 are left out, so an event id either has at least one cell or no
      // entry.
      if (const int event = grid.event_at(centre.x, centre.y); event != 0) out[event].push_back(centre);
    }
  return out;
}

ExitRecords exit_records_of(const rules::mapcontrol::Control& control) {
  ExitRecords out;
  for (const auto& exit : control.exits) out[exit.event_id] = exit;
  return out;
}

std::string _stem(std::int64_t map_no) {
  return zones::stem_for_number(map_no);
}

std::filesystem::path _map_path(const std::string& stem) {
  return zones::map_path(stem);
}

std::shared_ptr<const StripCells> _strip_cells(const std::string& stem) {
  return cached(g_strips, stem, "exit strips", read_strips);
}

std::shared_ptr<const ExitRecords> _exits(const std::string& stem) {
  return cached(g_exits, stem, "exit records", read_exits);
}

std::vector<ExitStrip> exits_to(std::int64_t old_map, std::int64_t new_map) {
  const std::string stem = _stem(old_map);
  std::vector<ExitStrip> out;
  for (const zones::Link& link : zones::zone_links()) {
    if (link.stem != stem) continue;
    if (zones::map_number(zones::map_stem_for_zone(link.zone)) != new_map) continue;
    const std::shared_ptr<const StripCells> strips = _strip_cells(stem);
    const auto cells = strips->find(link.event_id);
    if (cells == strips->end()) continue;
    // The override wins; the exit records are asked for only when there is none, and a link with
    // neither is passed over.
    std::optional<Point> arrival = zones::arrival_for(stem, link.event_id);
    if (!arrival) {
      const std::shared_ptr<const ExitRecords> records = _exits(stem);
      const auto rec = records->find(link.event_id);
      if (rec == records->end()) continue;
      arrival = rec->second.arrival_point();
    }
    // The pointer addresses one event's cell list but shares ownership of the whole strip table,
    // so the cells stay valid after reset_exit_caches empties the cache.
    out.push_back({std::shared_ptr<const CellList>(strips, &cells->second), *arrival});
  }
  return out;
}

void reset_exit_caches() {
  std::lock_guard lock(g_mu);
  g_strips.clear();
  g_exits.clear();
}

}  // namespace ks2::server::movement
