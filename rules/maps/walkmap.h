// The walk grid of a zone: the zone's plane of map pixels cut into small cells (16 x 8
// map pixels in the game's maps), each with a 16-bit flag word saying whether it can be
// walked on and whether it belongs to an exit strip. Read from the EVENT block of the
// zone's `.map` file; fixed once loaded. Shared by the client (walking, zone exits, the
// world map) and the server-side rules (movement, prison, treasure, guild war).
//
// Path finding on the grid (find_path, nearest_walkable, line_walkable) keeps its search
// state on the grid object: one grid is searched by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/bytes.h"
#include "core/seam.h"

namespace ks2::rules::walkmap {

// The cell cannot be walked on.
inline constexpr std::uint16_t BLOCKED = 0x8000;
// The cell belongs to an exit strip; its low byte is the event id.
inline constexpr std::uint16_t EVENT_FLAG = 0x4000;

// The EVENT block: "EVENT", then at +20 the cell count and from +28 the flag words.
inline constexpr std::string_view EVENT_MAGIC = "EVENT";
inline constexpr std::uint64_t EVENT_COUNT_OFF = 20;
inline constexpr std::uint64_t EVENT_CELLS_OFF = 28;
// Cell sides in map pixels: 1 to MAX_CELL_SIDE.
inline constexpr std::uint32_t MAX_CELL_SIDE = 64;
// The largest grid this program takes (2048 x 2048 cells; the game's biggest zones have
// well under a million): path finding keeps a few words a cell.
inline constexpr std::uint64_t MAX_GRID_CELLS = std::uint64_t{1} << 22;

// How much one search may do before it settles for the best cell reached so far.
struct SearchLimits {
  std::uint64_t max_expansions = std::uint64_t{1} << 20;
  std::uint64_t max_open = std::uint64_t{1} << 22;
  // Line samples the string pull may take; past them the remaining waypoints are kept
  // as they are (cell centres, each in view of the next).
  std::uint64_t max_smooth_samples = std::uint64_t{1} << 20;
  // Cells the ring search for the walker's region may look at (each ring counts one
  // more) when the target lies in another region; past them the search gives up and
  // finds no path. Its worst case is one pass over the whole grid, which the default
  // allows.
  std::uint64_t max_ring_cells = std::numeric_limits<std::uint64_t>::max();
};

// A search small enough for one frame of the client (a few milliseconds on the largest
// grid): the world screen's clicks search with it and hand a longer search to a
// PathWorker.
inline constexpr SearchLimits FRAME_SEARCH{
    .max_expansions = 8192, .max_open = 32768, .max_smooth_samples = 16384, .max_ring_cells = 65536};

struct Cell {
  std::int64_t c = 0;
  std::int64_t r = 0;
  friend bool operator==(const Cell&, const Cell&) = default;
};

struct Point {
  double x = 0.0;
  double y = 0.0;
  friend bool operator==(const Point&, const Point&) = default;
};

// The cell of a map point on a grid of cell_w x cell_h cells: each coordinate cut toward
// zero, then divided rounding down. Non-finite and huge coordinates land far outside any
// grid. The one rule every per-cell layer of a zone (walk grid, cover mask) uses.
Cell cell_at(double px, double py, int cell_w, int cell_h);

// Waypoints in map pixels, never including the start point; empty: nowhere to go.
using Path = std::vector<Point>;

class WalkMap {
 public:
  // Stores the grid as given; `cells` must hold cols x rows words (load_walkmap sees to it).
  WalkMap(int cell_w, int cell_h, int cols, int rows, std::vector<std::uint16_t> cells);

  int cell_w() const { return cell_w_; }
  int cell_h() const { return cell_h_; }
  int cols() const { return cols_; }
  int rows() const { return rows_; }
  // Row-major flag words: cell (c, r) at r x cols + c.
  const std::vector<std::uint16_t>& cells() const { return cells_; }

  // The cell of a map point: floor(trunc(x) / cell_w), floor(trunc(y) / cell_h). May lie
  // outside the grid (non-finite and huge coordinates land far outside it).
  Cell cell_of(double px, double py) const;
  // The cell's flag word; BLOCKED for a cell outside the grid.
  std::uint16_t flags(std::int64_t c, std::int64_t r) const;
  bool cell_walkable(std::int64_t c, std::int64_t r) const;
  bool is_walkable(double px, double py) const;
  // The event id of the cell under the point when it has the event flag, else 0.
  int event_at(double px, double py) const;
  // The cell's centre in map pixels (any cell, inside the grid or not).
  Point center(std::int64_t c, std::int64_t r) const;
  // The centre of the box around every cell of that id (only its low byte counts);
  // nothing when no cell has it.
  std::optional<Point> event_center(std::int64_t event_id) const;
  // The label of the cell's 4-connected walkable region (0, 1, ... in row-major order of
  // each region's first cell); -1 for a blocked cell or one outside the grid.
  std::int32_t component(std::int64_t c, std::int64_t r) const;
  // The label of the largest walkable region (the first met in row-major order on a tie);
  // nothing when no cell is walkable.
  std::optional<std::int32_t> largest_region() const;

  // ---- Path finding ----
  // Waypoints from where the walker stands to where it was sent, around blocked cells.
  Path find_path(double sx, double sy, double tx, double ty);
  // The point itself when its cell is walkable, else the centre of the nearest walkable
  // cell; nothing when none lies within cols + rows rings.
  std::optional<Point> nearest_walkable(double px, double py) const;
  // True when every sample of the segment (about every 3 pixels, both ends included)
  // lies on walkable ground.
  bool line_walkable(double x0, double y0, double x1, double y1) const;

  // The limits of one search (tests and tools lower them).
  void set_limits(const SearchLimits& limits) { limits_ = limits; }
  // Makes the search's per-cell state now (a few words a cell: tens of megabytes on the
  // largest grid), so that the first search does not pay for it.
  void reserve_search();
  // Asked now and then during a search (every few hundred cells, every ring, every
  // waypoint of the string pull): true ends it as a limit would. Nothing: never.
  void set_stop(std::function<bool()> stop) { stop_ = std::move(stop); }
  KS2_TEST_SEAM const SearchLimits& limits() const { return limits_; }
  // True when the latest search, its ring search for the walker's region or its string
  // pull stopped at a limit rather than at the goal or an empty open list.
  bool last_search_capped() const { return capped_ || smooth_capped_; }

  // ---- Steps of the search, open to the tests ----
  using CellTest = std::function<bool(std::int64_t c, std::int64_t r)>;
  // The cell nearest the point (true pixel distance to cell centres) for which `pred`
  // holds, searched ring by ring; `pred` must be false for cells outside the grid. Once
  // it has looked at more than `max_cells` cells (each ring counts one more; it finishes
  // the ring it is in) it gives nothing and sets `*capped`.
  std::optional<Cell> _nearest_cell(double px, double py, const CellTest& pred,
                                    std::uint64_t max_cells = std::numeric_limits<std::uint64_t>::max(),
                                    bool* capped = nullptr) const;
  struct SearchEnd {
    Cell end;
    bool reached_goal = false;
    friend bool operator==(const SearchEnd&, const SearchEnd&) = default;
  };
  // A* from start to goal (8-way moves, no corner cutting); when the goal cannot be
  // reached, the expanded cell nearest (tx, ty). Nothing when that is the start.
  std::optional<SearchEnd> _astar(Cell start, Cell goal, double tx, double ty);
  // The cells of the latest search from after its start up to `end`.
  std::vector<Cell> _reconstruct(Cell end) const;
  // The greedy string pull of a waypoint list from (sx, sy).
  Path _smooth(double sx, double sy, const Path& pts) const;

 private:
  bool inside(std::int64_t c, std::int64_t r) const { return c >= 0 && r >= 0 && c < cols_ && r < rows_; }
  std::int64_t index(std::int64_t c, std::int64_t r) const { return r * cols_ + c; }
  void label_components() const;
  // line_walkable, adding the samples it took to `samples`.
  bool line_walkable_counted(double x0, double y0, double x1, double y1, std::uint64_t& samples) const;
  bool stopped() const { return stop_ && stop_(); }

  int cell_w_;
  int cell_h_;
  int cols_;
  int rows_;
  std::vector<std::uint16_t> cells_;
  mutable std::vector<std::int32_t> comp_;  // empty until the first component query

  // The latest search: per-cell cost and parent, valid where stamp_ equals gen_; the
  // start cell (which may lie outside the grid) is kept apart.
  SearchLimits limits_;
  std::function<bool()> stop_;
  std::vector<std::uint32_t> stamp_;
  std::vector<std::int32_t> cost_;
  std::vector<std::int32_t> parent_;
  std::uint32_t gen_ = 0;
  Cell start_{};
  bool searched_ = false;
  bool capped_ = false;
  mutable bool smooth_capped_ = false;
};

// The walk grid of a map file's bytes, or nothing when the map holds no usable grid, each
// case logged: no MAP_HEAD at offset 256 (an empty file too), a file cut short before the
// fields it reads, no EVENT block, a cell side outside 1..64, a cell count other than
// cols x rows, flag words past the file's end, a grid above MAX_GRID_CELLS. Its zone is
// then entered without collision data.
std::optional<WalkMap> parse_walkmap(core::ByteView data, std::string_view file);
// The same for a file on disk; a failure to read it reaches the caller.
std::optional<WalkMap> load_walkmap(const std::filesystem::path& path);

}  // namespace ks2::rules::walkmap
