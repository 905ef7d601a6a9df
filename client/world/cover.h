// Cover masks and cover shading. A zone's terrain has its tree canopies and roofs painted
// in; the cover mask marks, for every cell of the zone's walk grid, whether the ground
// there lies under something. A sprite standing in a covered cell draws translucent
// and/or darkened (shade), fading in and out over FADE_SECONDS (CoverLayer).
//
// Masks live in JSON sidecars, data/cover/<map stem>.json, painted by a developer tool
// through the mask's editing operations. A sidecar always lies on the zone's walk grid:
// one made for another grid is refused. Saving goes through core::write_atomic; a
// sidecar that exists but does not read is set aside before it is replaced.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "rules/maps/walkmap.h"

namespace ks2::client::world::cover {

namespace fs = std::filesystem;

inline constexpr std::array<std::string_view, 3> LOOKS = {"both", "translucent", "darkened"};
inline constexpr double COVER_ALPHA = 0.55;
inline constexpr double COVER_DARKEN = 0.6;
inline constexpr double FADE_SECONDS = 0.25;
inline constexpr std::size_t SHADED_MAX = 2048;

// The folder of the sidecars: "cover" in the data folder.
fs::path cover_dir();
// cover_dir() / "<map stem>.json".
fs::path cover_path(std::string_view map_stem);

class CoverMask {
 public:
  CoverMask(std::string map_stem, int cell_w, int cell_h, int cols, int rows);

  const std::string& map_stem() const { return map_stem_; }
  int cell_w() const { return cell_w_; }
  int cell_h() const { return cell_h_; }
  int cols() const { return cols_; }
  int rows() const { return rows_; }

  rules::walkmap::Cell cell_of(double px, double py) const;
  bool get(std::int64_t c, std::int64_t r) const;
  bool covered(double px, double py) const;
  std::size_t count() const;
  // True only when the cell lies inside the grid and its state changed.
  bool set(std::int64_t c, std::int64_t r, bool on);
  // A round brush centred on the cell under the point; the number of cells changed.
  std::size_t paint(double px, double py, std::int64_t radius_cells, bool on);
  // Row (decimal text) -> maximal runs [first, last] of covered columns, rows ascending.
  core::Json spans() const;
  // The whole sidecar document.
  core::Json to_doc() const;
  // The sidecar's text as written: one blank of indent a level, ASCII, a final line break.
  std::string to_text() const;
  // Writes the sidecar (atomically) and gives the path written. A file at the path that
  // is not a readable sidecar is first renamed aside ("<name>.unreadable-<n>") and logged.
  fs::path save(std::optional<fs::path> path = std::nullopt) const;

 private:
  std::string map_stem_;
  int cell_w_, cell_h_, cols_, rows_;
  std::vector<std::uint8_t> cells_;
};

// A blank mask on the walk grid's geometry.
CoverMask empty_mask(std::string_view map_stem, const rules::walkmap::WalkMap& walk);
// Lays a sidecar's text on `mask` (a blank mask of the walk grid). Throws
// core::DecodeError for text that is not a sidecar, and core::ValueError naming the
// member for a sidecar painted on another grid (the mask is then left blank).
void lay_sidecar(std::string_view text, CoverMask& mask);
// The map's mask on its walk grid: the sidecar laid on a blank mask; the blank mask when
// there is no sidecar, or (logged) when it does not read or was made for another grid.
CoverMask load_cover(std::string_view map_stem, const rules::walkmap::WalkMap& walk,
                     std::optional<fs::path> path = std::nullopt);

// The look in force and the switch to the next one (process-wide, not saved).
std::string_view look();
std::string_view cycle_look();

// The surface to draw for `frame` at cover `level`: the frame itself in the open (no
// copy), else a shaded copy. Fully covered frames are cached (keyed by the frame, which
// the cache holds a reference to, and the factors) unless `keep` is false.
std::shared_ptr<SDL_Surface> shade(SDL_Surface* frame, double level, bool keep = true);
// The colour and alpha factors (0..255) of a cover level in the current look.
std::pair<int, int> shade_factors(double level);

// The world's cover state: the zone's mask and every entity's fade.
class CoverLayer {
 public:
  explicit CoverLayer(std::optional<CoverMask> mask = std::nullopt);
  void tick(double dt);
  bool covered(double px, double py) const;
  // Moves the entity's level toward its ground point's cover by the last tick's share of
  // FADE_SECONDS and gives it. The entity is held weakly: its entry goes with it.
  double level(const std::shared_ptr<const void>& key, double px, double py);
  const std::optional<CoverMask>& mask() const { return mask_; }
  std::size_t tracked() const { return fades_.size(); }
  // Whether some entity's level is part way between uncovered and covered.
  bool fading() const;

 private:
  std::optional<CoverMask> mask_;
  double dt_ = 0.0;
  std::map<std::weak_ptr<const void>, double, std::owner_less<>> fades_;
};

namespace testing {
// Back to the look "both" and an empty shade cache.
void reset();
std::size_t shaded_count();
}  // namespace testing

}  // namespace ks2::client::world::cover
