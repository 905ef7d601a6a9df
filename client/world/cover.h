// Cover shading. A zone's terrain has its tree canopies and roofs painted in; the cover
// mask marks, for every cell of the zone's walk grid, whether the ground there lies under
// something. A sprite standing in a covered cell draws translucent and/or darkened
// (shade), fading in and out over FADE_SECONDS (CoverLayer).
//
// The mask and its JSON sidecars, data/cover/<map stem>.json, are the install's
// (rules/install/cover.h); they are named here as well.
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

#include "core/seam.h"
#include "rules/install/cover.h"

namespace ks2::client::world::cover {

namespace fs = std::filesystem;

inline constexpr std::array<std::string_view, 3> LOOKS = {"both", "translucent", "darkened"};
inline constexpr double COVER_ALPHA = 0.55;
inline constexpr double COVER_DARKEN = 0.6;
inline constexpr double FADE_SECONDS = 0.25;
// The shade cache's bounds: copies and their pixel bytes (the covered figures on a screen
// take a megabyte or two).
inline constexpr std::size_t SHADED_MAX = 2048;
inline constexpr std::size_t SHADED_BYTES = std::size_t{8} << 20;

// The mask and its sidecars (rules/install/cover.h).
using rules::install::cover::cover_dir;
using rules::install::cover::cover_path;
using rules::install::cover::CoverMask;
using rules::install::cover::empty_mask;
using rules::install::cover::lay_sidecar;
using rules::install::cover::load_cover;

// The look in force (the design's `LOOK`) and the switch to the next one (process-wide, not
// saved).
std::string_view look();
// The switch is the mask painter's (a tool outside the game); the game keeps the first look.
KS2_TEST_SEAM std::string_view cycle_look();

// The surface to draw for `frame` at cover `level`: the frame itself in the open (no
// copy), else a shaded copy. Fully covered frames are cached (keyed by the frame, which
// the cache holds a reference to, and the factors; client/world/frame_copies.h) unless
// `keep` is false.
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
  KS2_TEST_SEAM std::size_t tracked() const { return fades_.size(); }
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
