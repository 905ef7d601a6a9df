// The cover mask: for every cell of a zone's walk grid, whether the ground there lies
// under something painted into the terrain (a tree canopy, a roof). Masks live in the
// install's JSON sidecars, data/cover/<map stem>.json: a version, the map's stem, the
// grid's cell size and size, and each row's maximal runs of covered columns. A sidecar
// always lies on the zone's walk grid: one made for another grid is refused. Saving goes
// through core::write_atomic; a sidecar that exists but does not read is set aside
// before it is replaced. The client's world reads them and shades what stands under
// cover; the development world paints them with its zones.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/seam.h"
#include "rules/maps/walkmap.h"

namespace ks2::rules::install::cover {

namespace fs = std::filesystem;

// The folder of the sidecars: "cover" in the data folder.
fs::path cover_dir();
// cover_dir() / "<map stem>.json".
fs::path cover_path(std::string_view map_stem);

class CoverMask {
 public:
  CoverMask(std::string map_stem, int cell_w, int cell_h, int cols, int rows);

  int cell_w() const { return cell_w_; }
  int cell_h() const { return cell_h_; }
  int cols() const { return cols_; }
  int rows() const { return rows_; }

  walkmap::Cell cell_of(double px, double py) const;
  bool get(std::int64_t c, std::int64_t r) const;
  bool covered(double px, double py) const;
  KS2_TEST_SEAM std::size_t count() const;
  // True only when the cell lies inside the grid and its state changed.
  bool set(std::int64_t c, std::int64_t r, bool on);
  // A round brush centred on the cell under the point; the number of cells changed.
  // The developer's paint tool's brush (that tool is not part of this program).
  KS2_BY_DESIGN std::size_t paint(double px, double py, std::int64_t radius_cells, bool on);
  // Row (decimal text) -> maximal runs [first, last] of covered columns, rows ascending.
  core::Json spans() const;
  // The whole sidecar document.
  core::Json to_doc() const;
  // The sidecar's text as written: one blank of indent a level, ASCII, a final line break.
  std::string to_text() const;
  // Writes the sidecar (atomically) and gives the path written. A file at the path that
  // is not a readable sidecar is first renamed aside ("<name>.unreadable-<n>") and logged.
  // The paint tool's writer; the development world writes its generated masks' text itself.
  KS2_BY_DESIGN fs::path save(std::optional<fs::path> path = std::nullopt) const;

 private:
  std::string map_stem_;
  int cell_w_, cell_h_, cols_, rows_;
  std::vector<std::uint8_t> cells_;
};

// A blank mask on the walk grid's geometry.
CoverMask empty_mask(std::string_view map_stem, const walkmap::WalkMap& walk);
// Lays a sidecar's text on `mask` (a blank mask of the walk grid). Throws
// core::DecodeError for text that is not a sidecar, and core::ValueError naming the
// member for a sidecar painted on another grid (the mask is then left blank).
void lay_sidecar(std::string_view text, CoverMask& mask);
// The map's mask on its walk grid: the sidecar laid on a blank mask; the blank mask when
// there is no sidecar, or (logged) when it does not read or was made for another grid.
CoverMask load_cover(std::string_view map_stem, const walkmap::WalkMap& walk,
                     std::optional<fs::path> path = std::nullopt);

}  // namespace ks2::rules::install::cover
