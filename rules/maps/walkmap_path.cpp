// Path finding on the walk grid: shortcuts, moving an unreachable target onto the
// walker's region, A* over the cells (8-way, no corner cutting) and a string pull.
//
// Every search is bounded: it expands at most limits().max_expansions cells and holds at
// most limits().max_open open entries, then settles for the expanded cell nearest the
// target. Ties are broken by a total order (f, g, column, row), so a grid gives the same
// path for the same request every time.
#include <algorithm>
#include <cmath>
#include <limits>

#include "core/log.h"
#include "rules/maps/walkmap.h"

namespace ks2::rules::walkmap {

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.walkmap");
}

// The move table: sideways and up/down cost 10, diagonals 14, tried in this order.
struct Move {
  int dc;
  int dr;
  int cost;
};
constexpr Move MOVES[8] = {{+1, 0, 10},  {-1, 0, 10},  {0, +1, 10},  {0, -1, 10},
                           {+1, +1, 14}, {+1, -1, 14}, {-1, +1, 14}, {-1, -1, 14}};

struct Entry {
  std::int64_t f;
  std::int64_t g;
  std::int64_t c;
  std::int64_t r;
};
// The heap's order: the least (f, g, column, row) on top.
bool heap_after(const Entry& a, const Entry& b) {
  if (a.f != b.f) return a.f > b.f;
  if (a.g != b.g) return a.g > b.g;
  if (a.c != b.c) return a.c > b.c;
  return a.r > b.r;
}

// Waypoints looked ahead over by the string pull once its sample budget is spent.
constexpr std::size_t SMOOTH_WINDOW = 32;

// Cells expanded between two questions to the stop hook.
constexpr std::uint64_t STOP_CHECK = 512;

// parent_ value of a cell entered from the search's start cell.
constexpr std::int32_t FROM_START = -1;

}  // namespace

bool WalkMap::line_walkable(double x0, double y0, double x1, double y1) const {
  std::uint64_t samples = 0;
  return line_walkable_counted(x0, y0, x1, y1, samples);
}

bool WalkMap::line_walkable_counted(double x0, double y0, double x1, double y1,
                                    std::uint64_t& samples) const {
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return false;
  const double dx = x1 - x0, dy = y1 - y0;
  auto sample = [&](double t) {
    ++samples;
    return is_walkable(x0 + dx * t, y0 + dy * t);
  };
  // Both ends first: the answer does not depend on the order of the samples, and two
  // walkable ends bound the segment's length by the grid's size.
  if (!sample(0.0) || !sample(1.0)) return false;
  const double dist = std::hypot(dx, dy);
  const std::int64_t steps = std::max<std::int64_t>(1, static_cast<std::int64_t>(dist / 3.0));
  for (std::int64_t i = 1; i < steps; ++i) {
    if (!sample(static_cast<double>(i) / static_cast<double>(steps))) return false;
  }
  return true;
}

std::optional<Cell> WalkMap::_nearest_cell(double px, double py, const CellTest& pred,
                                           std::uint64_t max_cells, bool* capped) const {
  const Cell origin = cell_of(px, py);
  if (pred(origin.c, origin.r)) return origin;
  const std::int64_t c0 = origin.c, r0 = origin.r;
  const std::int64_t max_radius = static_cast<std::int64_t>(cols_) + rows_;
  const double side = std::min(cell_w_, cell_h_);
  bool found = false;
  double best_d2 = 0.0;
  Cell best{};
  std::uint64_t looked = 0;
  auto consider = [&](std::int64_t c, std::int64_t r) {
    ++looked;
    if (!pred(c, r)) return;
    const Point p = center(c, r);
    const double d2 = (p.x - px) * (p.x - px) + (p.y - py) * (p.y - py);
    if (!found || d2 < best_d2) {
      found = true;
      best_d2 = d2;
      best = {c, r};
    }
  };
  for (std::int64_t radius = 1; radius <= max_radius; ++radius) {
    if (found && static_cast<double>(radius - 1) * side > std::sqrt(best_d2)) break;
    if (stopped()) return std::nullopt;
    if (++looked > max_cells) {
      if (capped) *capped = true;
      return std::nullopt;
    }
    // The ring's cells in their order, clipped to the grid (pred is false outside it).
    const std::int64_t lo_dc = std::max(-radius, -c0), hi_dc = std::min(radius, cols_ - 1 - c0);
    if (lo_dc > hi_dc) continue;
    const std::int64_t top = r0 - radius, bottom = r0 + radius;
    const bool top_in = top >= 0 && top < rows_, bottom_in = bottom >= 0 && bottom < rows_;
    const std::int64_t lo_r = std::max<std::int64_t>(top, 0),
                       hi_r = std::min<std::int64_t>(bottom, rows_ - 1);
    auto edge_column = [&](std::int64_t c) {
      for (std::int64_t r = lo_r; r <= hi_r; ++r) consider(c, r);
    };
    if (lo_dc == -radius) edge_column(c0 - radius);
    if (top_in || bottom_in) {
      for (std::int64_t dc = std::max(lo_dc, -radius + 1); dc <= std::min(hi_dc, radius - 1); ++dc) {
        if (top_in) consider(c0 + dc, top);
        if (bottom_in) consider(c0 + dc, bottom);
      }
    }
    if (hi_dc == radius) edge_column(c0 + radius);
  }
  if (!found) return std::nullopt;
  return best;
}

std::optional<Point> WalkMap::nearest_walkable(double px, double py) const {
  auto cell = _nearest_cell(px, py, [this](std::int64_t c, std::int64_t r) { return cell_walkable(c, r); });
  if (!cell) return std::nullopt;
  if (*cell == cell_of(px, py)) return Point{px, py};
  return center(cell->c, cell->r);
}

void WalkMap::reserve_search() {
  const std::size_t n = cells_.size();
  if (stamp_.size() != n) {
    stamp_.assign(n, 0);
    cost_.assign(n, 0);
    parent_.assign(n, 0);
    gen_ = 0;
  }
}

std::optional<WalkMap::SearchEnd> WalkMap::_astar(Cell start, Cell goal, double tx, double ty) {
  reserve_search();
  // Two stamps a search: gen_ marks a cell's cost and parent as set, gen_ + 1 as expanded.
  gen_ += 2;
  if (gen_ < 2) {  // wrapped: forget every old stamp
    std::fill(stamp_.begin(), stamp_.end(), 0);
    gen_ = 2;
  }
  const std::uint32_t seen = gen_, closed = gen_ + 1;
  start_ = start;
  searched_ = true;
  capped_ = false;

  auto h = [&](std::int64_t c, std::int64_t r) {
    const std::int64_t dx = c > goal.c ? c - goal.c : goal.c - c;
    const std::int64_t dy = r > goal.r ? r - goal.r : goal.r - r;
    return 14 * std::min(dx, dy) + 10 * (dx > dy ? dx - dy : dy - dx);
  };
  auto px_dist2 = [&](std::int64_t c, std::int64_t r) {
    const Point p = center(c, r);
    return (p.x - tx) * (p.x - tx) + (p.y - ty) * (p.y - ty);
  };

  const bool start_inside = inside(start.c, start.r);
  bool start_closed = false;
  if (start_inside) {
    const auto i = static_cast<std::size_t>(index(start.c, start.r));
    stamp_[i] = seen;
    cost_[i] = 0;
    parent_[i] = FROM_START;
  }
  std::vector<Entry> open_q;
  open_q.push_back({h(start.c, start.r), 0, start.c, start.r});
  double best_d2 = px_dist2(start.c, start.r);
  std::int64_t best_g = 0;
  Cell best = start;
  std::uint64_t expansions = 0;
  bool halted = false;  // the stop hook ended it: nobody waits for the answer

  while (!open_q.empty()) {
    std::pop_heap(open_q.begin(), open_q.end(), heap_after);
    const Entry e = open_q.back();
    open_q.pop_back();
    const bool is_start = e.c == start.c && e.r == start.r;
    if (is_start && !start_inside) {
      if (start_closed) continue;
      start_closed = true;
    } else {
      const auto i = static_cast<std::size_t>(index(e.c, e.r));
      if (stamp_[i] == closed) continue;
      stamp_[i] = closed;
    }
    if (expansions >= limits_.max_expansions) {
      capped_ = true;
      break;
    }
    if (expansions % STOP_CHECK == 0 && expansions > 0 && stopped()) {
      capped_ = halted = true;
      break;
    }
    ++expansions;
    const double d2 = px_dist2(e.c, e.r);
    if (d2 < best_d2 || (d2 == best_d2 && e.g < best_g)) {
      best_d2 = d2;
      best_g = e.g;
      best = {e.c, e.r};
    }
    if (e.c == goal.c && e.r == goal.r) return SearchEnd{goal, true};
    for (const Move& m : MOVES) {
      const std::int64_t nc = e.c + m.dc, nr = e.r + m.dr;
      if (!cell_walkable(nc, nr)) continue;
      if (m.dc != 0 && m.dr != 0 && !(cell_walkable(e.c + m.dc, e.r) && cell_walkable(e.c, e.r + m.dr)))
        continue;
      const std::int64_t ng = e.g + m.cost;
      const auto j = static_cast<std::size_t>(index(nc, nr));
      const bool known = stamp_[j] == seen || stamp_[j] == closed;
      if (known && ng >= cost_[j]) continue;
      if (stamp_[j] != closed) stamp_[j] = seen;
      cost_[j] = static_cast<std::int32_t>(ng);
      parent_[j] = is_start ? FROM_START : static_cast<std::int32_t>(index(e.c, e.r));
      open_q.push_back({ng + h(nc, nr), ng, nc, nr});
      std::push_heap(open_q.begin(), open_q.end(), heap_after);
    }
    if (open_q.size() > limits_.max_open) {
      capped_ = true;
      break;
    }
  }
  if (capped_ && !halted) {
    logger()->warn(
        "path search stopped at its limit ({} cells expanded, {} open) -- walking to the nearest cell "
        "reached",
        expansions, open_q.size());
  }
  if (best == start) return std::nullopt;
  return SearchEnd{best, false};
}

std::vector<Cell> WalkMap::_reconstruct(Cell end) const {
  std::vector<Cell> out;
  if (!searched_ || end == start_ || !inside(end.c, end.r)) return out;
  std::int64_t i = index(end.c, end.r);
  // A chain is never longer than the grid; the bound guards against a cell the latest
  // search never reached.
  for (std::size_t guard = 0; guard <= cells_.size(); ++guard) {
    const auto k = static_cast<std::size_t>(i);
    if (stamp_[k] != gen_ && stamp_[k] != gen_ + 1) return {};
    out.push_back({i % cols_, i / cols_});
    const std::int32_t p = parent_[k];
    if (p == FROM_START) break;
    i = p;
  }
  std::reverse(out.begin(), out.end());
  return out;
}

Path WalkMap::_smooth(double sx, double sy, const Path& pts) const {
  Path out;
  if (pts.empty()) return out;
  Point anchor{sx, sy};
  std::size_t i = 0;
  std::uint64_t samples = 0;
  smooth_capped_ = false;
  while (i < pts.size()) {
    std::size_t j = pts.size() - 1;
    if (stopped()) {
      smooth_capped_ = true;
      out.insert(out.end(), pts.begin() + static_cast<std::ptrdiff_t>(i), pts.end());
      break;
    }
    if (samples < limits_.max_smooth_samples) {
      while (j > i && !line_walkable_counted(anchor.x, anchor.y, pts[j].x, pts[j].y, samples)) --j;
    } else {
      // Out of budget (a very long winding path): pull forward over a short window only.
      if (!smooth_capped_) {
        smooth_capped_ = true;
        logger()->warn(
            "path smoothing reached its limit ({} line samples) -- the last {} waypoints are pulled "
            "over short windows",
            samples, pts.size() - i);
      }
      j = i;
      const std::size_t last = std::min(pts.size() - 1, i + SMOOTH_WINDOW);
      while (j < last && line_walkable(anchor.x, anchor.y, pts[j + 1].x, pts[j + 1].y)) ++j;
    }
    out.push_back(pts[j]);
    anchor = pts[j];
    i = j + 1;
  }
  return out;
}

Path WalkMap::find_path(double sx, double sy, double tx, double ty) {
  const Cell start = cell_of(sx, sy);
  Cell goal = cell_of(tx, ty);
  capped_ = false;
  smooth_capped_ = false;
  if (start == goal) {
    if (cell_walkable(goal.c, goal.r)) return {{tx, ty}};
    return {};
  }
  if (cell_walkable(goal.c, goal.r) && line_walkable(sx, sy, tx, ty)) return {{tx, ty}};
  const std::int32_t s = component(start.c, start.r);
  if (s >= 0 && component(goal.c, goal.r) != s) {
    // Far from every cell of the walker's region this looks at most of the grid: past its
    // budget the search gives up, capped, and the caller hands it to a PathWorker.
    auto cell = _nearest_cell(
        tx, ty, [this, s](std::int64_t c, std::int64_t r) { return component(c, r) == s; },
        limits_.max_ring_cells, &capped_);
    if (!cell) return {};
    goal = *cell;
    const Point p = center(goal.c, goal.r);
    tx = p.x;
    ty = p.y;
    if (goal == start || line_walkable(sx, sy, tx, ty)) return {{tx, ty}};
  }
  auto found = _astar(start, goal, tx, ty);
  if (!found) return {};
  Path pts;
  for (const Cell& c : _reconstruct(found->end)) pts.push_back(center(c.c, c.r));
  if (found->reached_goal) pts.push_back({tx, ty});
  return _smooth(sx, sy, pts);
}

}  // namespace ks2::rules::walkmap
