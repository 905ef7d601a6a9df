/*
 * Finds the closed pockets of the prison map's walk grid, picks one for a prisoner and tests
 * whether a position lies in it. Grid cells are grouped by region label, the largest group is set
 * aside as the halls, and each other group that is big enough gets a place to set a prisoner down
 * and a place to release one. A Prison holds this list beside its grid and changes neither after
 * construction. The free functions at the end pass their questions to one shared Prison, loaded on
 * demand under a lock, and give an empty, zero or false answer without it.
 */
#include "rules/prison/cells.h"

#include <cmath>
#include <deque>
#include <map>
#include <mutex>

#include "rules/maps/zones.h"

namespace ks2::rules::prison {

using walkmap::WalkMap;

namespace {

std::pair<std::int64_t, std::int64_t> whole(walkmap::Point p) {
  return {static_cast<std::int64_t>(std::trunc(p.x)), static_cast<std::int64_t>(std::trunc(p.y))};
}

}  // namespace

// A breadth-first search started from all of `cs` at once: the queue runs in order of distance, so
// the first hall cell met is a nearest one. Ties fall to the order of `cs` and STEPS, which makes
// the result repeatable. The cells in `cs` must lie inside the grid, as they index `seen`
// unchecked.
walkmap::Cell nearest_outside(const WalkMap& w, const std::vector<walkmap::Cell>& cs, std::int32_t main) {
  if (cs.empty()) return {};
  const std::int64_t cols = w.cols(), rows = w.rows();
  std::vector<bool> seen(static_cast<std::size_t>(cols * rows), false);
  const auto at = [&](std::int64_t c, std::int64_t r) { return static_cast<std::size_t>(r * cols + c); };
  std::deque<walkmap::Cell> queue;
  for (const walkmap::Cell& c : cs) {
    seen[at(c.c, c.r)] = true;
    queue.push_back(c);
  }
  static constexpr std::pair<int, int> STEPS[] = {{1, 0}, {-1, 0}, {0, 1},  {0, -1},
                                                  {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
  while (!queue.empty()) {
    const walkmap::Cell here = queue.front();
    queue.pop_front();
    for (const auto& [dc, dr] : STEPS) {
      const std::int64_t c = here.c + dc, r = here.r + dr;
      // The bounds are tested before `seen` is read: column -1 of row 1 would otherwise index the
      // last cell of row 0.
      if (c < 0 || c >= cols || r < 0 || r >= rows || seen[at(c, r)]) continue;
      seen[at(c, r)] = true;
      if (w.component(c, r) == main) return {c, r};
      queue.push_back({c, r});
    }
  }
  return cs.front();
}

std::vector<Cell> cells_of(const WalkMap& w) {
  std::map<std::int32_t, std::vector<walkmap::Cell>> members;
  // Scanning row by row puts each region's list in grid order, which the tie rules below and
  // nearest_outside's fallback rely on. Negative labels are left out.
  for (std::int64_t r = 0; r < w.rows(); ++r)
    for (std::int64_t c = 0; c < w.cols(); ++c)
      if (const std::int32_t label = w.component(c, r); label >= 0) members[label].push_back({c, r});
  if (members.empty()) return {};
  // The lookup by `halls` in the loop finds a label already present, so it adds nothing to the map
  // being walked.
  std::int32_t halls = members.begin()->first;
  for (const auto& [label, cs] : members)
    if (cs.size() > members[halls].size()) halls = label;  // a tie keeps the lower label
  std::vector<Cell> out;
  for (const auto& [label, cs] : members) {
    if (label == halls || static_cast<std::int64_t>(cs.size()) < MIN_CELL) continue;
    // The mean of the centres may fall on a wall, as in an L-shaped pocket, so the spot is the
    // pocket's own grid cell nearest to it; the first in grid order wins a tie.
    double mx = 0.0, my = 0.0;
    for (const walkmap::Cell& c : cs) {
      const walkmap::Point p = w.center(c.c, c.r);
      mx += p.x;
      my += p.y;
    }
    mx /= static_cast<double>(cs.size());
    my /= static_cast<double>(cs.size());
    const walkmap::Cell* best = &cs.front();
    double best_d = INFINITY;
    for (const walkmap::Cell& c : cs) {
      const walkmap::Point p = w.center(c.c, c.r);
      const double d = std::hypot(p.x - mx, p.y - my);
      if (d < best_d) {
        best_d = d;
        best = &c;
      }
    }
    const walkmap::Cell release = nearest_outside(w, cs, halls);
    // The index counts kept pockets, not labels: with halls 0 and regions 1, 2 and 3 of 50, 300
    // and 400 grid cells, regions 2 and 3 become cells 0 and 1.
    out.push_back(Cell{.index = static_cast<std::int64_t>(out.size()),
                       .label = label,
                       .spot = whole(w.center(best->c, best->r)),
                       .out = whole(w.center(release.c, release.r))});
  }
  return out;
}

// `walk_` is declared before `cells_` and so is set first, which cells_of(*walk_) depends on. The
// pointer must not be null.
Prison::Prison(std::shared_ptr<const WalkMap> walk) : walk_(std::move(walk)), cells_(cells_of(*walk_)) {}

std::optional<Cell> Prison::cell(std::optional<std::int64_t> index) const {
  if (!index || cells_.empty()) return std::nullopt;
  const auto n = static_cast<std::int64_t>(cells_.size());
  // C++'s % keeps the sign, hence the added n: with 5 cells, -1 gives -1, then 4, and 7 gives 2.
  const std::int64_t i = ((*index % n) + n) % n;
  return cells_[static_cast<std::size_t>(i)];
}

// `occupied` is matched against the cells' own indexes without the wrapping that cell() does, so
// it must hold figures from 0 to the number of cells less one.
std::int64_t Prison::pick_cell(const std::set<std::int64_t>& occupied, rng::Source* rng) const {
  if (cells_.empty()) return 0;
  std::vector<std::int64_t> free, all;
  for (const Cell& c : cells_) {
    all.push_back(c.index);
    if (!occupied.contains(c.index)) free.push_back(c.index);
  }
  return rng::or_default(rng).choice(free.empty() ? all : free);
}

bool Prison::in_cell(std::optional<std::int64_t> index, std::optional<std::int64_t> map_no,
                     std::optional<std::pair<double, double>> pos) const {
  const std::optional<Cell> c = cell(index);
  if (!c || !map_no || *map_no != PRISON_MAP || !pos) return false;
  const auto [x, y] = *pos;
  // Infinite and NaN positions have no grid cell, so they are turned away before cell_of.
  if (!std::isfinite(x) || !std::isfinite(y)) return false;
  const walkmap::Cell g = walk_->cell_of(x, y);
  std::int32_t label = walk_->component(g.c, g.r);
  // A point inside a wall takes the label of its nearest floor: 10 pixels away counts, 30 does
  // not. If that floor belongs to the halls, the point is outside.
  if (label < 0) {
    const std::optional<walkmap::Point> near = walk_->nearest_walkable(x, y);
    if (!near || std::hypot(near->x - x, near->y - y) > WALL_SLACK) return false;
    const walkmap::Cell n = walk_->cell_of(near->x, near->y);
    label = walk_->component(n.c, n.r);
  }
  return label == c->label;
}

namespace {

std::mutex loading;
std::shared_ptr<const Prison> loaded;

}  // namespace

// The lock is held through the load, so callers arriving together wait and share one Prison.
// `loaded` is set only on success, which is what lets a later call try again.
std::shared_ptr<const Prison> prison() {
  std::lock_guard lock(loading);
  if (loaded) return loaded;
  std::optional<WalkMap> w = walkmap::load_walkmap(zones::map_path(zones::stem_for_number(PRISON_MAP)));
  if (!w) return nullptr;
  loaded = std::make_shared<const Prison>(std::make_shared<const WalkMap>(std::move(*w)));
  return loaded;
}

std::vector<Cell> cells() {
  const auto p = prison();
  return p ? p->cells() : std::vector<Cell>{};
}

std::optional<Cell> cell(std::optional<std::int64_t> index) {
  const auto p = prison();
  return p ? p->cell(index) : std::nullopt;
}

// The 0 given without a prison is also a real index; cell() tells the two apart by returning
// nothing.
std::int64_t pick_cell(const std::set<std::int64_t>& occupied, rng::Source* rng) {
  const auto p = prison();
  return p ? p->pick_cell(occupied, rng) : 0;
}

bool in_cell(std::optional<std::int64_t> index, std::optional<std::int64_t> map_no,
             std::optional<std::pair<double, double>> pos) {
  const auto p = prison();
  return p && p->in_cell(index, map_no, pos);
}

}  // namespace ks2::rules::prison
