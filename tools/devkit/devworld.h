// The development world: a small, consistent install made from code, so that a clone
// without the game's art shows every built screen with legible stand-ins.
//
// write_world(out) writes
//   out/Data/<Pack>.pak   the art and sound packs (Interface, Characters, Maps, Sounds)
//   out/map/<stem>.map    the zones' map files again as plain files (the zone registry's
//                         map folder)
//   out/data/<table>.json the data tables (the client's table folder, KS2_DATA_DIR)
//   out/data/cover/<stem>.json  the zones' cover sidecars, beside the tables
//   out/system/title.avi  the intro's title movie, made by ffmpeg (none without it)
//   out/stamp             the generator's version, written last
// The output depends on nothing but the code and the installed fonts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ks2::devkit::world {

namespace fs = std::filesystem;

// Raised whenever the generated world changes shape; a folder whose stamp differs is
// written again.
inline constexpr std::string_view VERSION = "devworld 41";
inline constexpr std::string_view STAMP_FILE = "stamp";
// The table folder inside the world, and the cover sidecars' folder inside that.
inline constexpr std::string_view TABLE_DIR = "data";
inline constexpr std::string_view COVER_DIR = "cover";

// The Gate Guard's fight whose win leaves the east road's hunt.
inline constexpr std::int64_t DEV_HUNT_FIGHT = 4;

// One generated zone: the map file's stem, its label in data/zones.json and its exits
// (strip number -> destination stem).
struct ZoneInfo {
  std::string stem;
  std::string label;
  std::vector<std::pair<int, std::string>> exits;
};
// The zones the world holds, in order.
const std::vector<ZoneInfo>& zones();

// Every art member the world holds, by pack ("Interface" -> {"system/Button.mda", ...}).
struct PackInfo {
  std::string pack;
  std::vector<std::string> members;
};

// The names of the data tables the world writes into out/data, in name order.
std::vector<std::string> table_names();

// The marks that help a developer: the frame codes on the figures, the coordinate crosses
// and the zone's file name on the ground, the fight backgrounds' numbers and grid, the
// words on ponds and beams. Without them the figures and the field are plain art.
// `marks` unset follows the variable MARKS_VARIABLE (on when set to anything but "" or
// "0"). A world written with the marks has the stamp VERSION + MARKS_SUFFIX.
inline constexpr std::string_view MARKS_VARIABLE = "KS2_DEVWORLD_MARKS";
inline constexpr std::string_view MARKS_SUFFIX = " marks";
struct WorldOptions {
  std::optional<bool> marks;
};
// Whether a run with `options` draws the marks.
bool marks_wanted(const WorldOptions& options);

// Writes the world into `out` (created; members of an earlier run are replaced) and
// gives what the packs hold. Throws std::runtime_error (or the art layer's errors) when
// anything cannot be made or written. Not to be run on two threads at once.
std::vector<PackInfo> write_world(const fs::path& out, const WorldOptions& options = {});

}  // namespace ks2::devkit::world
