/*
 * Chooses the map cells where spawns stand and the point where a character arrives. roll_spawns
 * and arrival both start from the candidate cells of the map's walk grid and turn a chosen cell
 * into its centre pixel with pixel_of. For spawns, clearance also works out which cells NPC boxes
 * cover and keeps that per map in a cache guarded by a mutex. Cached entries are immutable and
 * shared, so a caller may go on using one after it has been replaced. An entry is rebuilt when the
 * walk grid or the NPC index generation no longer matches.
 */
#include "rules/events/placement.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "core/arith.h"
#include "core/log.h"
#include "rules/events/detail.h"
#include "rules/npcgate.h"

namespace ks2::rules::events {

namespace {

using core::Json;

// One map's NPC clearance: the grid it was worked out for (held, so that it cannot be
// freed and its address reused while the entry stands) and the generation of the NPC index
// it read, the blocked cells and the candidate cells left once they are dropped.
struct Clearance {
  treasure::Grid walk;
  std::uint64_t generation = 0;
  std::shared_ptr<const BlockedCells> blocked;
  std::shared_ptr<const std::vector<walkmap::Cell>> clear;
};

// Guards the map below only. The entries are const and need no lock once their pointer has been
// copied out.
std::mutex g_mu;
std::map<std::int64_t, std::shared_ptr<const Clearance>> g_npc_blocked;  // design name: _npc_blocked

std::vector<Point> spots_in(const npcgate::Index& index, std::int64_t map_no) {
  std::vector<Point> out;
  for (const auto& [id, npc] : index.npcs) {
    if (npc.map == map_no) out.emplace_back(npc.x, npc.y);
  }
  return out;
}

// The bounds are strict on the four sides. For an NPC at (500, 500) the box holds x from 391 to
// 609 and y from 281 to 569.
bool in_box(std::int64_t x, std::int64_t y, const Point& npc) {
  const std::int64_t dx = x - npc.first, dy = y - npc.second;
  return dx > -NPC_CLEAR_X && dx < NPC_CLEAR_X && dy > -NPC_CLEAR_UP && dy < NPC_CLEAR_DOWN;
}

// Looks the map up under the lock, does the slow work without it, then stores the result under it
// again. Two threads may build the same entry at once; the later store wins, and either result is
// valid for its caller.
std::shared_ptr<const Clearance> clearance(std::int64_t map_no, const treasure::Grid& walk) {
  // Taken once, so that the NPCs scanned and the generation stored come from the same index. If
  // the index changes meanwhile, the stored generation no longer matches and the next call
  // rebuilds.
  const npcgate::IndexPtr index = npcgate::index();
  {
    std::lock_guard lock(g_mu);
    const auto it = g_npc_blocked.find(map_no);
    if (it != g_npc_blocked.end() && it->second->walk == walk && it->second->generation == index->generation)
      return it->second;
  }
  auto blocked = std::make_shared<BlockedCells>(walk->cols(), walk->rows());
  const std::int64_t w = walk->cell_w(), h = walk->cell_h();
  for (const Point& npc : spots_in(*index, map_no)) {
    // Passing a one-NPC list makes near_npc test just this box; without a list it would gather the
    // map's NPCs again for each cell.
    const std::optional<std::vector<Point>> one{std::vector<Point>{npc}};
    // The loops visit only cells the box can reach, and near_npc then decides by the centre. With
    // cells 32 wide and an NPC at x 500, columns 12 to 19 are visited; column 12 has its centre at
    // 400 and is inside, column 19 has it at 624 and is not. Flooring division keeps this right
    // left of 0, where the start is then raised to column 0.
    const std::int64_t c_last = core::floor_div(npc.first + NPC_CLEAR_X, w);
    const std::int64_t r_last = core::floor_div(npc.second + NPC_CLEAR_DOWN, h);
    for (std::int64_t r = std::max<std::int64_t>(0, core::floor_div(npc.second - NPC_CLEAR_UP, h));
         r <= std::min<std::int64_t>(r_last, walk->rows() - 1); ++r) {
      for (std::int64_t c = std::max<std::int64_t>(0, core::floor_div(npc.first - NPC_CLEAR_X, w));
           c <= std::min<std::int64_t>(c_last, walk->cols() - 1); ++c) {
        const Point p = pixel_of(*walk, {c, r});
        if (near_npc(map_no, p.first, p.second, one)) blocked->insert(c, r);
      }
    }
  }
  auto clear = std::make_shared<std::vector<walkmap::Cell>>();
  for (const walkmap::Cell& cell : *treasure::_candidate_cells(walk)) {
    if (!blocked->contains(cell.c, cell.r)) clear->push_back(cell);
  }
  auto entry = std::make_shared<const Clearance>(
      Clearance{walk, index->generation, std::move(blocked), std::move(clear)});
  std::lock_guard lock(g_mu);
  g_npc_blocked[map_no] = entry;
  return entry;
}

double real_of(const Json& v, std::string_view what) {
  const auto r = read_real(v);
  if (!r) throw TableError(std::string(what) + " is not a number: " + literal(v));
  return *r;
}

std::string region_text(const Region& r) {
  return "{'x0': " + std::to_string(r.x0) + ", 'y0': " + std::to_string(r.y0) +
         ", 'x1': " + std::to_string(r.x1) + ", 'y1': " + std::to_string(r.y1) + "}";
}

}  // namespace

// Cells off the grid are ignored, matching contains, which answers false for them.
void BlockedCells::insert(std::int64_t c, std::int64_t r) {
  if (c < 0 || r < 0 || c >= cols_ || r >= rows_) return;
  cells_[static_cast<std::size_t>(r * cols_ + c)] = true;
}

// Cell (3, 2) on a grid of 32 x 32 pixels gives (112, 80). An odd cell size has its half rounded
// down.
Point pixel_of(const walkmap::WalkMap& walk, const walkmap::Cell& cell) {
  return {cell.c * walk.cell_w() + walk.cell_w() / 2, cell.r * walk.cell_h() + walk.cell_h() / 2};
}

std::vector<Point> npc_spots(std::int64_t map_no) {
  return spots_in(*npcgate::index(), map_no);
}

// An absent list and an empty one differ: absent looks up the map's NPCs, empty means there are
// none and gives false. map_no matters only in the first case.
bool near_npc(std::int64_t map_no, std::int64_t x, std::int64_t y,
              const std::optional<std::vector<Point>>& spots) {
  if (!spots) return near_npc(map_no, x, y, npc_spots(map_no));
  return std::any_of(spots->begin(), spots->end(), [&](const Point& npc) { return in_box(x, y, npc); });
}

// The returned pointer keeps the cells alive even if the cache replaces its entry.
std::shared_ptr<const BlockedCells> _npc_blocked_cells(std::int64_t map_no, const treasure::Grid& walk) {
  return clearance(map_no, walk)->blocked;
}

// Settles the map, the cells to draw from, the count and the spacing, in that order, then draws. A
// map without a grid or candidates returns early, before spawn.count and spawn.spacing are read,
// so a bad value there throws only for maps that can hold spawns.
Json roll_spawns(const Entry& spec, std::int64_t first_id, std::optional<std::int64_t> map_no,
                 std::optional<std::int64_t> count, const std::optional<Region>& region, const Json& avoid,
                 rng::Source* rng) {
  Json out = Json::array();
  const Json& block = detail::spawn_block(spec);
  // Map 0 is used when neither the argument nor the entry names one.
  std::int64_t map = 0;
  if (map_no) {
    map = *map_no;
  } else if (const Json& m = core::member(spec, "map"); !m.is_null()) {
    const auto n = read_int(m);
    if (!n) throw TableError(detail::where(spec) + ": map is not a whole number: " + literal(m));
    map = *n;
  }
  const treasure::Grid walk = treasure::walk_for(map);
  if (!walk) return out;
  const treasure::Cells candidates = treasure::_candidate_cells(walk);
  if (candidates->empty()) return out;

  const std::shared_ptr<const Clearance> clear = clearance(map, walk);
  // The cells a draw picks from: the region's (or the whole map's), off the NPCs' boxes
  // unless that would leave none.
  std::shared_ptr<const std::vector<walkmap::Cell>> cells = clear->clear->empty() ? candidates : clear->clear;
  if (region) {
    // A cell belongs to the region by its centre pixel, with the four edges included.
    auto inside = [&](const walkmap::Cell& c) {
      const Point p = pixel_of(*walk, c);
      return region->x0 <= p.first && p.first <= region->x1 && region->y0 <= p.second &&
             p.second <= region->y1;
    };
    // Filtered from the full candidate list, not the cleared one, so that a region wholly covered
    // by NPC boxes still offers its own cells. Only a region without candidates falls back to the
    // map-wide choice made above.
    std::vector<walkmap::Cell> kept, kept_clear;
    for (const walkmap::Cell& c : *candidates) {
      if (!inside(c)) continue;
      kept.push_back(c);
      if (!clear->blocked->contains(c.c, c.r)) kept_clear.push_back(c);
    }
    if (kept.empty()) {
      core::log::get(LOGGER)->warn("{}: region {} on {} holds no walkable cell -- the whole map",
                                   detail::where(spec), region_text(*region), detail::map_stem(map));
    } else {
      cells = std::make_shared<const std::vector<walkmap::Cell>>(kept_clear.empty() ? std::move(kept)
                                                                                    : std::move(kept_clear));
    }
  }

  std::int64_t n = 10;
  if (count) {
    n = *count;
  } else if (const Json& c = core::member(block, "count"); core::truthy(c)) {
    const auto figure = read_int(c);
    if (!figure) throw TableError(detail::where(spec) + ": spawn.count is not a whole number: " + literal(c));
    n = *figure;
  }
  // Raises a count of 0 or less to 1, and bounds both the reserve and the number of tries below.
  n = std::clamp<std::int64_t>(n, 1, MAX_SPAWN_COUNT);
  const Json& spacing_v = core::member(block, "spacing");
  // A missing spacing means 200 pixels, whereas one that is present but null or zero turns the
  // rule off.
  const double spacing = block.contains("spacing")
                             ? (core::truthy(spacing_v) ? real_of(spacing_v, "spawn.spacing") : 0.0)
                             : 200.0;

  // The standing spawns the spacing keeps off: those on this map, or without a map.
  std::vector<std::pair<double, double>> standing;
  if (spacing != 0 && avoid.is_array()) {
    for (const Json& a : avoid) {
      const Json& m = core::member(a, "map");
      // An avoid entry whose map is set but unreadable is skipped too, since an empty optional
      // never equals the map number.
      if (a.contains("map") && read_int(m) != map) continue;
      standing.emplace_back(real_of(core::member(a, "x"), "avoid x"),
                            real_of(core::member(a, "y"), "avoid y"));
    }
  }
  rng::Source& source = rng::or_default(rng);
  std::vector<std::pair<double, double>> placed;
  placed.reserve(static_cast<std::size_t>(n));
  // Distances are compared squared: pixel coordinates are whole numbers far below 2^26, so
  // the squares are exact and the test is the same as against the distance itself.
  const double spacing_sq = spacing * spacing;
  const auto too_close = [&](const std::vector<std::pair<double, double>>& others, double x, double y) {
    if (spacing <= 0) return false;
    for (const auto& [ox, oy] : others) {
      const double dx = x - ox, dy = y - oy;
      // Strictly closer, so a spawn exactly at the spacing is accepted: with 200, offsets of 120
      // and 160 give 40000, which is not below 40000.
      if (dx * dx + dy * dy < spacing_sq) return true;
    }
    return false;
  };
  auto& rows = out.get_ref<Json::array_t&>();
  rows.reserve(static_cast<std::size_t>(n));
  // For a count of 10, tries 1 to 399 respect the spacing and tries 400 to 600 take whatever cell
  // is drawn. That tail is longer than the count, so the full number is always placed, though a
  // cell may then be used twice.
  for (std::int64_t tries = 0; static_cast<std::int64_t>(placed.size()) < n && tries < 60 * n;) {
    ++tries;
    const Point p = pixel_of(*walk, (*cells)[source.index(cells->size())]);
    const double x = static_cast<double>(p.first), y = static_cast<double>(p.second);
    if (spacing != 0 && tries < 40 * n && (too_close(placed, x, y) || too_close(standing, x, y))) continue;
    Json& row = rows.emplace_back(Json::object());
    // Uses the size before this spawn is added, so ids run on without gaps however many draws were
    // rejected.
    row["id"] = first_id + static_cast<std::int64_t>(placed.size());
    row["x"] = p.first;
    row["y"] = p.second;
    row["map"] = map;
    placed.emplace_back(x, y);
  }
  return out;
}

// A point given in full is returned as written, without consulting the walk grid. If only one of x
// and y is set, it is ignored and the map's centre is used.
Point arrival(const Entry& spec) {
  const Json& arrive = core::member(spec, "arrive");
  const Json& x = core::member(arrive, "x");
  const Json& y = core::member(arrive, "y");
  if (!x.is_null() && !y.is_null()) {
    const auto ax = read_int(x), ay = read_int(y);
    if (!ax || !ay) throw TableError(detail::where(spec) + ": arrive is not a point");
    return {*ax, *ay};
  }
  const Json& m = core::member(spec, "map");
  const auto map = m.is_null() ? std::optional<std::int64_t>(0) : read_int(m);
  if (!map) throw TableError(detail::where(spec) + ": map is not a whole number: " + literal(m));
  const treasure::Grid walk = treasure::walk_for(*map);
  if (!walk) return {100, 100};
  const treasure::Cells cells = treasure::_candidate_cells(walk);
  if (cells->empty()) return {100, 100};
  const double cx = walk->cols() / 2.0, cy = walk->rows() / 2.0;
  const walkmap::Cell* best = nullptr;
  double best_score = 0;
  for (const walkmap::Cell& c : *cells) {
    // Measured in cells, with rows halved: a cell 4 rows from the centre scores 4, the same as one
    // 2 columns away.
    const double dc = static_cast<double>(c.c) - cx, dr = (static_cast<double>(c.r) - cy) / 2.0;
    const double score = dc * dc + dr * dr;
    // Strict, so among equal scores the earliest candidate is kept and the result is stable for a
    // given cell order.
    if (!best || score < best_score) {
      best = &c;
      best_score = score;
    }
  }
  return pixel_of(*walk, *best);
}

namespace testing {

void reset_npc_blocked() {
  std::lock_guard lock(g_mu);
  g_npc_blocked.clear();
}

}  // namespace testing

}  // namespace ks2::rules::events
