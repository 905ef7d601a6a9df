// The files of a skill effect and the geometry of its control script.
//
// A bank's art is a control script ani/sklNNN{L,R}.ani (one file per direction of the
// cast) or, for a bank without one, a bare sheet ani/sklNNN.MDA. The install spells these
// names in any letter case, so every look-up goes through one case-folded index of the
// ani folder, built on first use and kept for the run.
//
// A script's geometry: a slot is every layer sharing one `order`, placed where its first
// layer stands (x, y - depth); a cell is a group of slots within GROUP_RADIUS of the
// cell's first slot, numbered earliest-starting first (the number the tuning's `cells`
// and the per-cell copies use).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/assets/ani.h"
#include "client/assets/vfs.h"

namespace ks2::client::world::battle::skill_fx {

inline constexpr std::string_view ANI_DIR = "ani";
inline constexpr int GROUP_RADIUS = 40;

struct FxPoint {
  double x = 0.0;
  double y = 0.0;
  friend bool operator==(const FxPoint&, const FxPoint&) = default;
};

// Lower-cased file name of the ani folder -> the name as the folder spells it. Built on
// the first call from `install` and kept (a later install is not looked at). A folder
// that cannot be listed gives an empty index, logged, and is tried again next call.
const std::map<std::string, std::string>& _ani_index(const assets::vfs::ArtPath& install);
// "ani/" + the bank's script for a cast that travels rightward (else leftward), the
// other side when that one is missing; nothing when the bank has no script.
std::optional<std::string> script_name(std::int64_t bank, bool rightward,
                                       const assets::vfs::ArtPath& install);
// "ani/" + the bank's bare sheet (sklN.mda, then the number padded to three digits).
std::optional<std::string> sheet_name(std::int64_t bank, const assets::vfs::ArtPath& install);

using assets::ani::AniFile;
using assets::ani::Layer;

// The middle of the box of every layer (y less depth x depth_scale); the last frame's
// anchor when no frame has a layer.
FxPoint centre(const AniFile& ani, double depth_scale = 1.0);

struct CellGroups {
  std::map<std::int32_t, FxPoint> slots;         // slot id -> (x, y - depth) of its first layer
  std::vector<std::vector<std::int32_t>> cells;  // slot ids, ascending, cells earliest first
};
CellGroups cell_groups(const AniFile& ani);

// One layer of a per-cell copy: the layer and its place relative to the cell's anchor.
struct Placed {
  Layer layer;
  double dx = 0.0;
  double dy = 0.0;
};
// A cell's copy of the script: frame index -> its layers there (by order), only frames
// where the cell draws.
using CellCopy = std::map<int, std::vector<Placed>>;
std::vector<CellCopy> instances(const AniFile& ani);

namespace testing {
// Forgets the folder index.
void reset_index();
}  // namespace testing

}  // namespace ks2::client::world::battle::skill_fx
