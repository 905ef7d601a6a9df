/*
 * Keeps the walk grids of the maps and draws treasure spots from their open ground. A map number
 * becomes a grid in walk_for, the grid becomes a list of cells in _candidate_cells, and the two
 * rolls pick from that list and write map, column and row records. spot_pixels goes the other way,
 * from a record back to pixels. Both caches share one mutex that cannot be taken twice by a
 * thread, so code holding it must not call walk_for or _candidate_cells.
 */
#include "rules/treasure.h"

#include <map>
#include <mutex>

#include "core/error.h"
#include "core/log.h"
#include "rules/common/table_value.h"
#include "rules/maps/zones.h"

namespace ks2::rules::treasure {

namespace {

using core::Json;
using core::member;
using walkmap::Cell;
using walkmap::WalkMap;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.treasure");
}

std::int64_t whole(const Json& v, std::string_view what) {
  return table_value::require_integer_part(v, what);
}

// Both caches, filled by whichever call first needs an entry and never emptied.
struct Caches {
  // Held during the file read and the cell scan as well, so threads asking for the same map do the
  // work once; calls for other maps wait meanwhile.
  std::mutex mutex;
  std::map<std::int64_t, Grid> walks;  // design name: _walk_cache
  // Keyed by the grid's address; the entry holds the grid, so no other grid can take it.
  std::map<const WalkMap*, std::pair<Grid, Cells>> cells;  // design name: _cells_cache
};

Caches& caches() {
  static Caches c;
  return c;
}

// A null result covers a missing grid and a failed read alike. The stem is looked up outside the
// try, so an exception from that lookup leaves walk_for with nothing cached.
Grid read_grid(std::int64_t map_no) {
  const std::string stem = zones::stem_for_number(map_no);
  try {
    std::optional<WalkMap> walk = walkmap::load_walkmap(zones::map_path(stem));
    if (!walk) return nullptr;
    walk->component(0, 0);  // the labels, once, before the grid is shared
    return std::make_shared<const WalkMap>(std::move(*walk));
  } catch (const core::Error& e) {
    logger()->error("treasure: {} unreadable: {}: {} (at {})", stem, e.kind(), e.what(), e.place());
  } catch (const std::exception& e) {
    logger()->error("treasure: {} unreadable: {}", stem, e.what());
  }
  return nullptr;
}

std::string list_text(const std::vector<std::int64_t>& maps) {
  std::string out = "[";
  for (std::size_t i = 0; i < maps.size(); ++i) out += (i ? ", " : "") + std::to_string(maps[i]);
  return out + "]";
}

// A value that is not truthy gives an empty list before its type is checked; only a truthy value
// that is no array throws.
std::vector<std::int64_t> map_list(const Json& maps, std::string_view what) {
  std::vector<std::int64_t> out;
  if (!core::truthy(maps)) return out;
  if (!maps.is_array()) throw core::ValueError(std::string(what) + " is not a list");
  for (const Json& m : maps) out.push_back(whole(m, what));
  return out;
}

// Entries after the second are ignored. The order is not checked, and a band with lo above hi
// holds no level.
std::pair<std::int64_t, std::int64_t> band_levels(const Json& band) {
  const Json& levels = member(band, "levels");
  if (!levels.is_array() || levels.size() < 2)
    throw core::ValueError("a treasure band's levels are not [lo, hi]");
  return {whole(levels[0], "treasure band levels"), whole(levels[1], "treasure band levels")};
}

Json spot_record(std::int64_t map_no, const Cell& cell) {
  return Json{{"map", map_no}, {"col", cell.c}, {"row", cell.r}};
}

}  // namespace

Grid walk_for(std::int64_t map_no) {
  Caches& c = caches();
  std::lock_guard lock(c.mutex);
  if (auto it = c.walks.find(map_no); it != c.walks.end()) return it->second;
  Grid grid = read_grid(map_no);
  // A null grid is stored too, so a map that failed is neither read nor logged again until
  // reset().
  c.walks.emplace(map_no, grid);
  return grid;
}

Cell cell_of(std::int64_t map_no, double x, double y) {
  const Grid grid = walk_for(map_no);
  return grid ? grid->cell_of(x, y) : walkmap::cell_at(x, y, DEFAULT_CELL_W, DEFAULT_CELL_H);
}

// The result is never null: without a grid it is a shared empty list, so callers may test empty()
// directly.
Cells _candidate_cells(const Grid& walk) {
  static const Cells none = std::make_shared<const std::vector<Cell>>();
  if (!walk) return none;
  Caches& c = caches();
  std::lock_guard lock(c.mutex);
  auto it = c.cells.find(walk.get());
  if (it == c.cells.end())
    it = c.cells
             .emplace(walk.get(),
                      std::pair{walk, std::make_shared<const std::vector<Cell>>(_scan_cells(*walk))})
             .first;
  return it->second.second;
}

// The first pass counts the candidate cells of each label, the second keeps those of the winning
// label, which preserves row-major order.
std::vector<Cell> _scan_cells(const WalkMap& walk) {
  struct Kept {
    Cell cell;
    std::int32_t label;
  };
  std::vector<Kept> kept;
  std::vector<std::int64_t> counts;  // by label
  std::vector<std::size_t> first;    // by label: the position in `kept` of its first cell
  const std::vector<std::uint16_t>& cells = walk.cells();
  for (std::int64_t r = 0; r < walk.rows(); ++r) {
    for (std::int64_t c = 0; c < walk.cols(); ++c) {
      const std::uint16_t f = cells[static_cast<std::size_t>(r * walk.cols() + c)];
      // Skipped cells do not count towards a region's size, so a wide region made mostly of
      // flagged cells can lose to a smaller one.
      if ((f & (walkmap::BLOCKED | walkmap::EVENT_FLAG)) != 0) continue;
      const std::int32_t label = walk.component(c, r);
      // The label is used as an index, so component() has to give an unblocked cell a label of 0
      // or more.
      const auto at = static_cast<std::size_t>(label);
      if (at >= counts.size()) {
        counts.resize(at + 1, 0);
        first.resize(at + 1, 0);
      }
      if (counts[at]++ == 0) first[at] = kept.size();
      kept.push_back({{c, r}, label});
    }
  }
  std::vector<Cell> out;
  if (kept.empty()) return out;
  std::size_t best = 0;
  bool found = false;
  for (std::size_t l = 0; l < counts.size(); ++l) {
    if (counts[l] == 0) continue;
    // With counts 3, 7, 7 and first positions 0, 4, 2, label 1 beats label 0 on size, then label 2
    // beats label 1 because its first cell comes earlier.
    if (!found || counts[l] > counts[best] || (counts[l] == counts[best] && first[l] < first[best])) best = l;
    found = true;
  }
  out.reserve(static_cast<std::size_t>(counts[best]));
  for (const Kept& k : kept)
    if (static_cast<std::size_t>(k.label) == best) out.push_back(k.cell);
  return out;
}

std::vector<std::int64_t> maps_for(const Json& spec, std::optional<std::int64_t> level) {
  const Json& bands = member(spec, "bands");
  if (core::truthy(bands) && level) {
    if (!bands.is_array()) throw core::ValueError("a treasure block's bands are not a list");
    const Json* chosen = nullptr;
    for (const Json& band : bands) {
      const auto [lo, hi] = band_levels(band);
      // Both ends are inclusive and the first match wins where bands overlap; later bands are then
      // not read.
      if (lo <= *level && *level <= hi) {
        chosen = &band;
        break;
      }
    }
    // With bands 1 to 20 and 30 to 50, level 0 takes the first band, while 25, in the gap, and 60
    // both take the last.
    if (!chosen) chosen = *level < band_levels(bands.front()).first ? &bands.front() : &bands.back();
    // A chosen band without maps returns an empty list; the default maps apply only to the path
    // below.
    return map_list(member(*chosen, "maps"), "treasure band maps");
  }
  std::vector<std::int64_t> maps = map_list(member(spec, "maps"), "treasure maps");
  if (maps.empty()) maps.assign(DEFAULT_MAPS.begin(), DEFAULT_MAPS.end());
  return maps;
}

std::optional<Json> roll_spot(const Json& spec, std::optional<std::int64_t> level, rng::Source* rng) {
  std::vector<std::int64_t> maps = maps_for(spec, level);
  rng::Source& r = rng::or_default(rng);
  // Shuffling a local copy first makes the order of trial random, and maps without ground are then
  // passed over without a further draw.
  r.shuffle(maps);
  for (std::int64_t map_no : maps) {
    const Grid grid = walk_for(map_no);
    if (!grid) continue;
    const Cells cells = _candidate_cells(grid);
    if (cells->empty()) continue;
    return spot_record(map_no, r.choice(*cells));
  }
  logger()->warn("treasure: none of maps {} has a walkable grid", list_text(maps));
  return std::nullopt;
}

std::vector<Json> roll_region_spots(std::int64_t map_no, std::int64_t cols, std::int64_t rows,
                                    rng::Source* rng) {
  // Checked before the zero test, so a bad count throws even when the other is 0. The limit also
  // bounds the slots at 256 * 256 = 65536.
  for (const auto& [name, n] : {std::pair{"cols", cols}, std::pair{"rows", rows}}) {
    if (n < 0 || n > MAX_REGION_SPLIT)
      throw core::ValueError(std::string("spot regions: ") + name + " " + std::to_string(n) +
                             " is outside 0.." + std::to_string(MAX_REGION_SPLIT));
  }
  std::vector<Json> out;
  if (cols == 0 || rows == 0) return out;
  const Cells all = _candidate_cells(walk_for(map_no));
  if (all->empty()) return out;

  // The box is half-open and starts one cell wide, so the divisions below never divide by zero.
  std::int64_t c0 = all->front().c, c1 = c0 + 1, r0 = all->front().r, r1 = r0 + 1;
  for (const Cell& cell : *all) {
    c0 = std::min(c0, cell.c);
    c1 = std::max(c1, cell.c + 1);
    r0 = std::min(r0, cell.r);
    r1 = std::max(r1, cell.r + 1);
  }
  // Regions in the order of their first cell; region (i, j) is found through its slot.
  const auto count = static_cast<std::size_t>(cols * rows);
  std::vector<std::int32_t> slot(count, -1);
  std::vector<std::vector<Cell>> regions;
  for (const Cell& cell : *all) {
    // Over columns 10 to 19 split in 3, column 13 gives 3 * 3 / 10 = 0, column 14 gives 1 and
    // column 19 gives 2. With more regions than columns, some stay empty.
    const std::int64_t i = std::min(cols - 1, (cell.c - c0) * cols / (c1 - c0));
    const std::int64_t j = std::min(rows - 1, (cell.r - r0) * rows / (r1 - r0));
    std::int32_t& s = slot[static_cast<std::size_t>(j * cols + i)];
    if (s < 0) {
      s = static_cast<std::int32_t>(regions.size());
      regions.emplace_back();
    }
    regions[static_cast<std::size_t>(s)].push_back(cell);
  }
  rng::Source& r = rng::or_default(rng);
  std::vector<Cell> picked;
  picked.reserve(count);
  // Only regions holding a cell were created, so no choice meets an empty list. The loop after
  // this one fills the shortfall from all cells and may repeat one.
  for (const std::vector<Cell>& region : regions) picked.push_back(r.choice(region));
  while (picked.size() < count) picked.push_back(r.choice(*all));
  // Without this the region picks would come first, in ground order, and the extra ones last.
  r.shuffle(picked);
  out.reserve(count);
  for (const Cell& cell : picked) out.push_back(spot_record(map_no, cell));
  return out;
}

std::pair<std::int64_t, std::int64_t> spot_pixels(const Json& spot) {
  for (const char* key : {"map", "col", "row"}) {
    if (!spot.is_object() || !spot.contains(key))
      throw core::ValueError(std::string("spot_pixels: the spot has no \"") + key + "\"");
  }
  const Grid grid = walk_for(whole(spot["map"], "spot map"));
  const std::int64_t cw = grid ? grid->cell_w() : DEFAULT_CELL_W;
  const std::int64_t ch = grid ? grid->cell_h() : DEFAULT_CELL_H;
  auto centre = [](std::int64_t n, std::int64_t side) {
    std::int64_t px = 0;
    // The cell number comes from a record and may be any 64-bit value, so the arithmetic is
    // checked. Column 5 at width 16 gives 5 * 16 + 8 = 88.
    if (__builtin_mul_overflow(n, side, &px) || __builtin_add_overflow(px, side / 2, &px))
      throw core::ValueError("spot_pixels: the cell " + std::to_string(n) + " lies beyond the map's pixels");
    return px;
  };
  return {centre(whole(spot["col"], "spot col"), cw), centre(whole(spot["row"], "spot row"), ch)};
}

namespace testing {
// Grids and cells already handed out live on through their shared pointers.
void reset() {
  Caches& c = caches();
  std::lock_guard lock(c.mutex);
  c.walks.clear();
  c.cells.clear();
}
}  // namespace testing

}  // namespace ks2::rules::treasure
