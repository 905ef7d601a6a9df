// The per-sheet animation speed table (anim_speed.json): for a sheet number, a speed
// multiplier per bank (1.0 the sheet as its timing rules play it, 2.0 twice as fast) and
// bank picks (for a pose and a facing, the label group that plays it). The world's NPC
// sprites read it through the animation table's seam (install()); the battle sheets read
// it directly. An editing tool writes the file through save() and shows unsaved edits
// through preview(); the content sync points the table at the server's copy (set_path).
//
// The file is looked at no more than once a second (RECHECK_SECONDS of the monotonic
// clock) and parsed again only when its stamp moves. A missing file is the empty table; a
// file that does not read (bad JSON, a top level or "sheets" that is not an object) is the
// empty table too, logged once per change of the file; a sheet that does not read (a sheet
// key, facing or group that is not an integer of the 64-bit range, a speed that does not
// spell a number, a sheet or "banks" value that is not an object) is left out alone, said
// once per reading, and the other sheets stand; a file that cannot be read for a moment
// keeps the table read before. The content sync asks file_trouble of the server's copy
// before it keeps it.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.h"
#include "core/seam.h"

namespace ks2::client::world::battle::animspeed {

namespace fs = std::filesystem;

inline constexpr std::array<std::string_view, 5> BANKS{"world_idle", "battle_idle", "attack", "cast", "item"};
inline constexpr std::array<std::string_view, 5> POSES{"world_idle", "world_walk", "stance", "attack",
                                                       "cast"};
inline constexpr double SPEED_MIN = 0.1;
inline constexpr double SPEED_MAX = 5.0;
inline constexpr double RECHECK_SECONDS = 1.0;
inline constexpr std::string_view FILE_NAME = "anim_speed.json";
// Set and not empty: the file read and written, used unchanged.
inline constexpr std::string_view PATH_ENV = "KS2_ANIM_SPEED_PATH";
inline constexpr std::string_view COMMENT =
    "Per-sheet animation speed multipliers (client/world/animspeed): 1.0 the sheet as the rules play it, 2.0 "
    "twice as fast; `banks` picks a label group for a pose by facing. Written by tools/ui/anim_lab.";

// One pose's picks: facing (0-3) -> label group (0 or more).
using PickRow = std::map<std::int64_t, std::int64_t>;
// One sheet: its speeds (bank -> multiplier within SPEED_MIN..SPEED_MAX, in the source's
// order) and its picks (pose -> row, no row empty, in the source's order).
struct SheetRecord {
  std::vector<std::pair<std::string, double>> speeds;
  std::vector<std::pair<std::string, PickRow>> banks;
  friend bool operator==(const SheetRecord&, const SheetRecord&) = default;
};
using Table = std::map<std::int64_t, SheetRecord>;

// The multiplier of the sheet's bank; 1.0 when the table sets none.
double speed(std::int64_t file, std::string_view bank);
// The group the table picks for the pose at the facing; nothing when it picks none.
std::optional<std::int64_t> bank(std::int64_t file, std::string_view pose, int facing);
// The table in force, looking at the file first when a second has passed since the last
// look (force: at once, even pinned, and parsed even with the stamp unchanged).
std::shared_ptr<const Table> load(bool force = false);

// A table (sheet number as decimal text -> a sheet object as the file holds it) stands in
// for the file until preview(nothing), which reads the file at once. Throws
// core::ValueError for a table that does not clean; the table in force stays, pinned.
KS2_BY_DESIGN void preview(const std::optional<core::Json>& table);
// Writes the table to path() (atomically; sheets in numeric order, speeds within 1e-6 of
// 1.0 dropped, the rest clamped and rounded to three places) and, unless a preview is
// pinned, reads it back at once. Throws core::ValueError for a table that does not clean
// and core::Error (or std::filesystem::filesystem_error) when the write fails; the file
// and the table in force are then unchanged.
KS2_BY_DESIGN void save(const core::Json& table);
// The document save() writes for `table`, as text.
std::string _document(const core::Json& table);

// One sheet object to a record; throws core::ValueError where the file's reading fails.
SheetRecord _clean(const core::Json& rec);
// A speed (a number, a boolean, or text that spells a number, "nan" and "inf" included)
// kept within SPEED_MIN..SPEED_MAX; NaN becomes SPEED_MAX. Throws core::ValueError.
double _clamp(const core::Json& v);
// The table of a file's bytes (a sheet that does not read left out); throws for a file that
// does not read.
Table _parse(std::string_view bytes);
// Why the bytes cannot be read as the table at all; nothing for bytes that read.
std::optional<std::string> file_trouble(std::string_view bytes);

// The file: KS2_ANIM_SPEED_PATH when set and not empty, else anim_speed.json in the data
// folder, fixed at the first call (until set_path).
KS2_BY_DESIGN fs::path path();
// Points the table at another file (the content sync's copy): its next look reads it.
void set_path(const fs::path& path);

// Installs the table behind the world's animation seam (the NPCs' "world_idle" and walk).
void install();

namespace testing {
// Forgets the path, the pin and the table held.
void reset();
}  // namespace testing

}  // namespace ks2::client::world::battle::animspeed
