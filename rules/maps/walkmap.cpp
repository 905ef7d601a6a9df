// The walk grid: loading from the EVENT block, and the point, cell and region queries.
#include "rules/maps/walkmap.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "core/arith.h"
#include "core/log.h"
#include "rules/maps/mapfile.h"

namespace ks2::rules::walkmap {

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.walkmap");
}

// A coordinate cut to its integer part, held inside +-2^52 so that every later sum stays
// exact and in range; NaN lands far to the negative side (outside any grid).
std::int64_t cut_coord(double v) {
  constexpr double LIM = 4503599627370496.0;  // 2^52
  // Written as a negation so that NaN, which fails every ordered comparison, is caught here and
  // never reaches the integer cast.
  if (!(v > -LIM)) return -(std::int64_t{1} << 52);
  if (v >= LIM) return std::int64_t{1} << 52;
  return static_cast<std::int64_t>(std::trunc(v));
}

std::optional<WalkMap> no_grid(std::string_view file, const std::string& why) {
  logger()->warn("{}: no walk grid -- {}; the zone has no collision data", file, why);
  return std::nullopt;
}

}  // namespace

Cell cell_at(double px, double py, int cell_w, int cell_h) {
  // With 16-pixel cells, -0.5 is cut to 0 and falls in cell 0, while -1 falls in cell -1.
  return {core::floor_div<std::int64_t>(cut_coord(px), cell_w),
          core::floor_div<std::int64_t>(cut_coord(py), cell_h)};
}

WalkMap::WalkMap(int cell_w, int cell_h, int cols, int rows, std::vector<std::uint16_t> cells)
    : cell_w_(cell_w), cell_h_(cell_h), cols_(cols), rows_(rows), cells_(std::move(cells)) {}

Cell WalkMap::cell_of(double px, double py) const {
  return cell_at(px, py, cell_w_, cell_h_);
}

std::uint16_t WalkMap::flags(std::int64_t c, std::int64_t r) const {
  // Must precede the indexing: column `cols_` of one row would otherwise read the first cell of
  // the next.
  if (!inside(c, r)) return BLOCKED;
  return cells_[static_cast<std::size_t>(index(c, r))];
}

bool WalkMap::cell_walkable(std::int64_t c, std::int64_t r) const {
  return (flags(c, r) & BLOCKED) == 0;
}

bool WalkMap::is_walkable(double px, double py) const {
  Cell cell = cell_of(px, py);
  return cell_walkable(cell.c, cell.r);
}

int WalkMap::event_at(double px, double py) const {
  Cell cell = cell_of(px, py);
  std::uint16_t f = flags(cell.c, cell.r);
  // A flagged cell whose low byte is 0 also gives 0, the same answer as a cell without the flag.
  return (f & EVENT_FLAG) != 0 ? (f & 0xFF) : 0;
}

Point WalkMap::center(std::int64_t c, std::int64_t r) const {
  return {static_cast<double>(c * cell_w_) + cell_w_ / 2.0, static_cast<double>(r * cell_h_) + cell_h_ / 2.0};
}

std::optional<Point> WalkMap::event_center(std::int64_t event_id) const {
  // An id of 0x102 therefore looks for cells marked 2.
  const unsigned want = static_cast<unsigned>(event_id & 0xFF);
  // The box starts inside out, so the first matching cell sets all four sides; c1 still at -1
  // afterwards means that no cell matched.
  std::int64_t c0 = std::int64_t{1} << 30, r0 = c0, c1 = -1, r1 = -1;
  for (std::int64_t r = 0; r < rows_; ++r) {
    const std::uint16_t* row = cells_.data() + r * cols_;
    for (std::int64_t c = 0; c < cols_; ++c) {
      std::uint16_t f = row[c];
      if ((f & EVENT_FLAG) == 0 || (f & 0xFF) != want) continue;
      c0 = std::min(c0, c);
      r0 = std::min(r0, r);
      c1 = std::max(c1, c);
      r1 = std::max(r1, r);
    }
  }
  if (c1 < 0) return std::nullopt;
  // The + 1 takes in the far edge of the last cell: columns 3 to 5 of width 16 give 4.5 x 16 = 72,
  // the middle of column 4. The point is the centre of the box, which need not lie on a cell of
  // that id.
  return Point{static_cast<double>(c0 + c1 + 1) / 2.0 * cell_w_,
               static_cast<double>(r0 + r1 + 1) / 2.0 * cell_h_};
}

// Labels each region by a breadth-first flood from its first unlabelled walkable cell. Seeds are
// tried in index order, which is what numbers the regions in row-major order. Blocked cells keep
// -1.
void WalkMap::label_components() const {
  const std::size_t n = cells_.size();
  std::vector<std::int32_t> labels(n, -1);
  std::vector<std::int32_t> queue;
  std::int32_t next = 0;
  for (std::size_t seed = 0; seed < n; ++seed) {
    if (labels[seed] >= 0 || (cells_[seed] & BLOCKED) != 0) continue;
    labels[seed] = next;
    queue.clear();
    queue.push_back(static_cast<std::int32_t>(seed));
    // The queue grows while it is being walked, so its size must be read anew on each turn; `head`
    // marks the next cell to expand, and nothing is removed until the next seed.
    for (std::size_t head = 0; head < queue.size(); ++head) {
      const std::int64_t i = queue[head];
      const std::int64_t c = i % cols_, r = i / cols_;
      // Neighbours are formed as column and row, not as index steps, so that the last cell of a
      // row is not joined to the first cell of the next.
      const std::pair<std::int64_t, std::int64_t> sides[4] = {{c + 1, r}, {c - 1, r}, {c, r + 1}, {c, r - 1}};
      for (auto [nc, nr] : sides) {
        if (!inside(nc, nr)) continue;
        const auto j = static_cast<std::size_t>(index(nc, nr));
        if (labels[j] >= 0 || (cells_[j] & BLOCKED) != 0) continue;
        // Labelling when a cell is queued, not when it is expanded, keeps it from being queued
        // twice, so the queue never holds more than `n` entries.
        labels[j] = next;
        queue.push_back(static_cast<std::int32_t>(j));
      }
    }
    ++next;
  }
  comp_ = std::move(labels);
}

std::int32_t WalkMap::component(std::int64_t c, std::int64_t r) const {
  if (!inside(c, r)) return -1;
  // The first query inside the grid pays for labelling all of it and writes `comp_` although the
  // method is const; later queries are plain lookups.
  if (comp_.empty()) label_components();
  return comp_[static_cast<std::size_t>(index(c, r))];
}

std::optional<std::int32_t> WalkMap::largest_region() const {
  std::vector<std::int64_t> counts;
  for (std::int64_t r = 0; r < rows(); ++r)
    for (std::int64_t c = 0; c < cols(); ++c) {
      const std::int32_t label = component(c, r);
      if (label < 0) continue;
      // Labels are first met in ascending order, so each resize adds a single counter.
      if (static_cast<std::size_t>(label) >= counts.size())
        counts.resize(static_cast<std::size_t>(label) + 1, 0);
      ++counts[static_cast<std::size_t>(label)];
    }
  // Labels are numbered in row-major order of their first cell: the lowest of the highest
  // counts is the one met first.
  std::optional<std::int32_t> best;
  // The strict comparison keeps the earlier label on a tie: counts of 5, 9 and 9 give label 1.
  for (std::size_t i = 0; i < counts.size(); ++i)
    if (counts[i] > 0 && (!best || counts[i] > counts[static_cast<std::size_t>(*best)]))
      best = static_cast<std::int32_t>(i);
  return best;
}

std::optional<WalkMap> parse_walkmap(core::ByteView data, std::string_view file) {
  using namespace mapfile;
  // A file that holds no usable grid, cut short included, is a zone without collision
  // data, never a zone refused: its picture may well read.
  if (!magic_at(data, MAP_HEAD_OFF, MAP_HEAD_MAGIC)) {
    return no_grid(file, "no MAP_HEAD block at offset 256 (" + std::to_string(data.size()) + " bytes)");
  }
  // EVENT_PTR is the furthest of the five fields read below, so this one check covers them all.
  if (!fits(data, EVENT_PTR, 4)) {
    return no_grid(file,
                   "the map file ends in its MAP_HEAD block (" + std::to_string(data.size()) + " bytes)");
  }
  const std::uint32_t cell_w = u32_at(data, CELL_W_OFF);
  const std::uint32_t cell_h = u32_at(data, CELL_H_OFF);
  const std::uint32_t scene_w = u32_at(data, SCENE_W_OFF);
  const std::uint32_t scene_h = u32_at(data, SCENE_H_OFF);
  const std::uint64_t event_off = u32_at(data, EVENT_PTR);
  // Must come before the divisions that give `cols` and `rows`, since a zero side would divide by
  // zero.
  if (cell_w == 0 || cell_w > MAX_CELL_SIDE || cell_h == 0 || cell_h > MAX_CELL_SIDE) {
    return no_grid(
        file, "cell size " + std::to_string(cell_w) + " x " + std::to_string(cell_h) + " is outside 1..64");
  }
  if (!magic_at(data, event_off, EVENT_MAGIC)) {
    if (!fits(data, event_off, EVENT_MAGIC.size())) {
      return no_grid(file, "the map file ends before its EVENT block at offset " + std::to_string(event_off) +
                               " (" + std::to_string(data.size()) + " bytes)");
    }
    return no_grid(file, "no EVENT block at offset " + std::to_string(event_off));
  }
  // The header's 28 bytes include the cell count at +20, so the count can be read after this
  // check.
  if (!fits(data, event_off, EVENT_CELLS_OFF))
    return no_grid(file, "the map file ends in its EVENT block header");
  const std::uint64_t count = u32_at(data, event_off + EVENT_COUNT_OFF);
  // A partial cell at the scene's edge is dropped: 1000 pixels at 16 a cell give 62 columns. The
  // product of two 32-bit values fits in 64 bits, so the comparison with `count` is exact.
  const std::uint64_t cols = scene_w / cell_w, rows = scene_h / cell_h;
  if (count != cols * rows) {
    return no_grid(file, "the EVENT block counts " + std::to_string(count) + " cells, the scene has " +
                             std::to_string(cols) + " x " + std::to_string(rows));
  }
  if (count == 0) return no_grid(file, "the walk grid has no cells");
  // Bounds the allocation below and makes the later casts to int lossless. It also keeps every
  // cell index within the 32-bit entries that label_components queues.
  if (cols > MAX_GRID_CELLS || rows > MAX_GRID_CELLS || count > MAX_GRID_CELLS) {
    return no_grid(file, "the walk grid of " + std::to_string(cols) + " x " + std::to_string(rows) +
                             " cells is larger than this program takes");
  }
  // Checked before the vector is made, so a count that the file cannot back allocates nothing.
  // Each cell takes two bytes.
  if (!fits(data, event_off + EVENT_CELLS_OFF, 2 * count)) {
    return no_grid(file, "the walk grid of " + std::to_string(count) + " cells runs past the file's end (" +
                             std::to_string(data.size()) + " bytes)");
  }
  std::vector<std::uint16_t> cells(static_cast<std::size_t>(count));
  const std::uint8_t* src = data.data() + event_off + EVENT_CELLS_OFF;
  // The file's words already have the memory layout of a little-endian machine and are copied in
  // one block; elsewhere each word is put together from its bytes.
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(cells.data(), src, cells.size() * 2);
  } else {
    for (std::size_t i = 0; i < cells.size(); ++i) cells[i] = core::load_u16(src + 2 * i);
  }
  return WalkMap(static_cast<int>(cell_w), static_cast<int>(cell_h), static_cast<int>(cols),
                 static_cast<int>(rows), std::move(cells));
}

std::optional<WalkMap> load_walkmap(const std::filesystem::path& path) {
  // Unlike load_control, a file that does not exist is not turned into an empty result here: the
  // exception passes through.
  std::string bytes = mapfile::read(path);
  return parse_walkmap(core::as_bytes(bytes), path.string());
}

}  // namespace ks2::rules::walkmap
