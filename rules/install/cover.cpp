/*
 * Keeps one byte per walk-grid cell for whether it is covered, and moves such masks to and from
 * JSON text. Loading starts from a blank mask, checks that the text's grid equals the mask's, then
 * lays each run through CoverMask::set. Saving goes the other way: spans folds cells into runs,
 * to_doc adds the grid, and to_text renders what save writes. Lookups by cell and changes pass
 * through get and set, which hold the bounds checks. The parsing helpers throw; load_cover turns
 * their exceptions into a warning and a blank mask.
 */
#include "rules/install/cover.h"

#include <algorithm>
#include <cmath>

#include "core/error.h"
#include "core/files.h"
#include "core/log.h"
#include "core/text.h"
#include "rules/common/data_dir.h"
#include "rules/common/table_value.h"

namespace ks2::rules::install::cover {

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.cover");
}

// A column number of a run, its fraction cut toward zero, held inside the 32-bit range
// (the loop below is clamped to the grid anyway).
std::optional<std::int64_t> column(const core::Json& v) {
  auto x = rules::table_value::real(v);
  if (!x) return std::nullopt;
  // The clamp must come before the cast, since converting a double outside the integer's range is
  // undefined. 3.9 gives 3, and -0.5 gives 0.
  return static_cast<std::int64_t>(std::trunc(std::clamp(*x, -2147483648.0, 2147483647.0)));
}

// The grid member of a sidecar as a whole number, or nothing.
std::optional<std::int64_t> grid_value(const core::Json& doc, const char* key) {
  auto it = doc.find(key);
  if (it == doc.end()) return std::nullopt;
  return rules::table_value::whole(*it);
}

// Lays a parsed sidecar's spans on `mask`. Throws core::DecodeError for a shape that is
// not a sidecar's.
void lay_spans(const core::Json& spans, CoverMask& mask) {
  if (spans.is_null()) return;
  if (!spans.is_object()) throw core::DecodeError("\"spans\" is not an object");
  for (const auto& [key, runs] : spans.items()) {
    auto row = rules::table_value::integer_text(key);
    if (!row) throw core::DecodeError("row key " + key + " is not a whole number");
    if (!runs.is_array()) throw core::DecodeError("row " + key + " is not a list of runs");
    for (const auto& run : runs) {
      if (!run.is_array() || run.size() != 2)
        throw core::DecodeError("a run of row " + key + " is not a pair");
      auto first = column(run[0]), last = column(run[1]);
      if (!first || !last) throw core::DecodeError("a run of row " + key + " is not a pair of numbers");
      // A row off the grid is skipped only here, after its run's shape was checked, so a malformed
      // run there still throws.
      if (*row < 0 || *row >= mask.rows()) continue;
      // Both ends are inclusive. On a grid of 10 columns the run [-3, 12] covers 0 to 9, while [5,
      // 2] covers nothing.
      const std::int64_t lo = std::max<std::int64_t>(*first, 0);
      const std::int64_t hi = std::min<std::int64_t>(*last, mask.cols() - 1);
      for (std::int64_t c = lo; c <= hi; ++c) mask.set(c, *row, true);
    }
  }
}

// True when `path` holds a sidecar that reads (valid UTF-8 JSON object).
bool reads_as_sidecar(const fs::path& path) {
  // Only the outer form is tested, not the grid or the spans, so a JSON object made for another
  // grid also counts as readable.
  auto text = core::try_read_file(path);
  if (!text || !core::text::valid_utf8(*text)) return false;
  try {
    return core::parse_json(*text).is_object();
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

fs::path cover_dir() {
  return rules::data_dir::get() / "cover";
}

fs::path cover_path(std::string_view map_stem) {
  return cover_dir() / (std::string(map_stem) + ".json");
}

// Negative sizes become 0, giving a mask without cells. cells_ is sized from the clamped cols_ and
// rows_, so those two must stay declared before it.
CoverMask::CoverMask(std::string map_stem, int cell_w, int cell_h, int cols, int rows)
    : map_stem_(std::move(map_stem)),
      cell_w_(cell_w),
      cell_h_(cell_h),
      cols_(std::max(0, cols)),
      rows_(std::max(0, rows)),
      cells_(static_cast<std::size_t>(cols_) * static_cast<std::size_t>(rows_), 0) {}

rules::walkmap::Cell CoverMask::cell_of(double px, double py) const {
  return rules::walkmap::cell_at(px, py, cell_w_, cell_h_);
}

bool CoverMask::get(std::int64_t c, std::int64_t r) const {
  if (c < 0 || r < 0 || c >= cols_ || r >= rows_) return false;
  // Cells lie row by row: on a grid of 10 columns, column 3 of row 2 is at index 23.
  return cells_[static_cast<std::size_t>(r * cols_ + c)] != 0;
}

// A point whose cell falls off the grid counts as uncovered, because get answers false there.
bool CoverMask::covered(double px, double py) const {
  auto cell = cell_of(px, py);
  return get(cell.c, cell.r);
}

std::size_t CoverMask::count() const {
  // Counting the value 1 is enough because set stores nothing but 0 or 1.
  return static_cast<std::size_t>(std::count(cells_.begin(), cells_.end(), std::uint8_t{1}));
}

bool CoverMask::set(std::int64_t c, std::int64_t r, bool on) {
  if (c < 0 || r < 0 || c >= cols_ || r >= rows_) return false;
  std::uint8_t& cell = cells_[static_cast<std::size_t>(r * cols_ + c)];
  const std::uint8_t want = on ? 1 : 0;
  if (cell == want) return false;
  cell = want;
  return true;
}

std::size_t CoverMask::paint(double px, double py, std::int64_t radius_cells, bool on) {
  if (radius_cells < 0) return 0;
  const auto [c0, r0] = cell_of(px, py);
  // Distances are measured in pixels between cell centres, so the brush stays round on cells that
  // are not square. With 20 x 10 cells and radius 2 it reaches 40 pixels: 2 columns or 4 rows.
  const double cx = (static_cast<double>(c0) + 0.5) * cell_w_, cy = (static_cast<double>(r0) + 0.5) * cell_h_;
  const double radius = static_cast<double>(radius_cells) * cell_w_;
  const double row_reach_real = std::nearbyint(radius / cell_h_);
  // The brush's reach, clamped to the grid before the loop: cells outside it never change.
  const std::int64_t col_reach = std::min<std::int64_t>(radius_cells, std::int64_t{1} << 40);
  // Capping at 2 to the 40th keeps the cast and the sums below within 64 bits for a huge radius.
  const std::int64_t row_reach = static_cast<std::int64_t>(std::min(row_reach_real, 1099511627776.0));
  const std::int64_t r_lo = std::max<std::int64_t>(r0 - row_reach, 0),
                     r_hi = std::min<std::int64_t>(r0 + row_reach, rows_ - 1);
  const std::int64_t c_lo = std::max<std::int64_t>(c0 - col_reach, 0),
                     c_hi = std::min<std::int64_t>(c0 + col_reach, cols_ - 1);
  // The extra half pixel keeps a cell exactly at the radius inside despite rounding: at 40 pixels,
  // 1600 is below 1640.25.
  const double limit = (radius + 0.5) * (radius + 0.5);
  std::size_t changed = 0;
  for (std::int64_t r = r_lo; r <= r_hi; ++r) {
    for (std::int64_t c = c_lo; c <= c_hi; ++c) {
      // Radius 0 paints just the cell under the point, so no distance is needed.
      if (radius_cells > 0) {
        const double dx = (static_cast<double>(c) + 0.5) * cell_w_ - cx,
                     dy = (static_cast<double>(r) + 0.5) * cell_h_ - cy;
        if (dx * dx + dy * dy > limit) continue;
      }
      if (set(c, r, on)) ++changed;
    }
  }
  return changed;
}

// Covered columns 2, 3, 4 and 7 become [2, 4] and [7, 7]; a row without cover gets no key.
// lay_spans reads the same inclusive pairs back.
core::Json CoverMask::spans() const {
  core::Json out = core::Json::object();
  for (int r = 0; r < rows_; ++r) {
    core::Json runs = core::Json::array();
    for (int c = 0; c < cols_;) {
      if (!get(c, r)) {
        ++c;
        continue;
      }
      const int start = c;
      while (c + 1 < cols_ && get(c + 1, r)) ++c;
      runs.push_back(core::Json::array({start, c}));
      ++c;
    }
    if (!runs.empty()) out[std::to_string(r)] = std::move(runs);
  }
  return out;
}

// The four grid members written here are those lay_sidecar compares on loading.
core::Json CoverMask::to_doc() const {
  core::Json doc = core::Json::object();
  doc["version"] = 1;
  doc["map"] = map_stem_;
  doc["cell_w"] = cell_w_;
  doc["cell_h"] = cell_h_;
  doc["cols"] = cols_;
  doc["rows"] = rows_;
  doc["spans"] = spans();
  return doc;
}

std::string CoverMask::to_text() const {
  return core::dump_json(to_doc(), {.indent = 1, .ascii = true}) + "\n";
}

fs::path CoverMask::save(std::optional<fs::path> path) const {
  fs::path target = path.value_or(cover_path(map_stem_));
  std::error_code ec;
  if (fs::exists(target, ec) && !reads_as_sidecar(target)) {
    // Takes the first free number, so files set aside earlier are kept. A failed rename throws
    // before anything is written, leaving the old file in place.
    for (int n = 1;; ++n) {
      fs::path aside = target;
      aside += ".unreadable-" + std::to_string(n);
      if (fs::exists(aside, ec)) continue;
      fs::rename(target, aside, ec);
      if (ec) throw core::IoError("cannot set aside " + target.string() + ": " + ec.message(), ec.value());
      logger()->warn("{} did not read as a cover mask -- kept as {}", target.string(), aside.string());
      break;
    }
  }
  core::write_atomic(target, to_text());
  return target;
}

void lay_sidecar(std::string_view text, CoverMask& mask) {
  if (!core::text::valid_utf8(text)) throw core::DecodeError("not UTF-8 text");
  core::Json doc = core::parse_json(text);
  if (!doc.is_object()) throw core::DecodeError("the top level is not an object");
  const std::pair<const char*, int> grid[] = {
      {"cell_w", mask.cell_w()}, {"cell_h", mask.cell_h()}, {"cols", mask.cols()}, {"rows", mask.rows()}};
  for (auto [key, want] : grid) {
    // A missing member yields nothing, which differs from any number and is refused like a wrong
    // one. All four are compared before the first cell is laid.
    if (grid_value(doc, key) != want)
      throw core::ValueError(std::string(key) + " is not " + std::to_string(want));
  }
  auto spans = doc.find("spans");
  // Absent or null spans mean no cover. A bad run throws after earlier ones were laid, so the
  // caller must drop the mask then.
  if (spans != doc.end()) lay_spans(*spans, mask);
}

CoverMask empty_mask(std::string_view map_stem, const rules::walkmap::WalkMap& walk) {
  return CoverMask(std::string(map_stem), walk.cell_w(), walk.cell_h(), walk.cols(), walk.rows());
}

CoverMask load_cover(std::string_view map_stem, const rules::walkmap::WalkMap& walk,
                     std::optional<fs::path> path) {
  CoverMask mask = empty_mask(map_stem, walk);
  const fs::path file = path.value_or(cover_path(map_stem));
  std::error_code ec;
  if (!fs::exists(file, ec)) return mask;
  try {
    lay_sidecar(core::read_file(file), mask);
    return mask;
  } catch (const core::ValueError& e) {
    logger()->warn("{} was painted on another grid ({}) -- {} has no cover", file.string(), e.what(),
                   map_stem);
  } catch (const std::exception& e) {
    logger()->warn("{} unreadable -- {} has no cover until it is mended: {}", file.string(), map_stem,
                   e.what());
  }
  // The mask filled above may hold part of a broken sidecar, so a fresh blank one is returned.
  return empty_mask(map_stem, walk);
}

}  // namespace ks2::rules::install::cover
