// The skill-effect tuning file (skill_fx.json): how each effect bank plays away from what
// its art says (brightness, speed, size, spacing, trim, composed banks, per-cell offsets,
// sound) and the scene around a cast (camera, dimming, hold, shake), by effect bank and,
// departing from it, by skill; and the start times of the player sheets' cast sounds.
//
// The reader asks the file system for the file's stamp at every tuning() and cast_cues()
// and parses the file again whenever the stamp differs from the one it last read (moving
// backwards too). A missing file is the empty table; a file that does not read is the
// empty table too, logged once per change of the file; a file that is there but cannot
// be read for a moment keeps the tables read before and is tried again at the next call
// (logged once until it reads again).
// The records are kept as the file holds them; merge() lays them over DEFAULTS.
//
// The file may be the server's copy (the content sync points the reader at it with
// set_fx_file), so whoever plays a record bounds its values where it reads them.
//
// The writer (save_tuning) serves an editing tool: it keeps only what differs from the
// defaults, keeps every other member of the file in its place and writes atomically.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.h"
#include "core/seam.h"
#include "rules/install/skill_fx_text.h"

namespace ks2::client::world::battle::skill_fx {

namespace fs = std::filesystem;
using core::Json;

inline constexpr std::string_view FILE_NAME = "skill_fx.json";
inline constexpr std::string_view LAYERS_KEY = "layers";
inline constexpr std::string_view CELLS_KEY = "cells";
// The cast-wide fields: they move the scene, never one file, and a layer entry never
// carries them when written back.
KS2_BY_DESIGN inline constexpr std::array<std::string_view, 11> SCENE_KEYS{
    "cam_track", "cam_ms",  "cam_back_ms", "bg_dim",      "bg_tint", "bg_tint_a",
    "bg_ms",     "hold_ms", "shake_px",    "shake_light", "sound"};
bool scene_key(std::string_view key);

// The 22 fields of a tuning record with their defaults, in order.
const Json& DEFAULTS();
// dx 0.0, dy 0.0, scale 1.0: a cell entry's fields and their no-op values.
KS2_BY_DESIGN const Json& CELL_DEFAULTS();

// One cast-sound cue of a player sheet: its start in seconds from the start of the
// sheet's cast bank (0 to MAX_CUE_SECONDS), and the label of the blob it names, if any.
struct Cue {
  double at = 0.0;
  std::optional<std::string> blob;
  friend bool operator==(const Cue&, const Cue&) = default;
};
inline constexpr double MAX_CUE_SECONDS = 10.0;

// The file's tables, records as the file holds them.
struct Tables {
  std::map<std::int64_t, Json> banks;
  std::map<std::int64_t, Json> skills;            // design name: _fx_skill
  std::map<std::int64_t, std::vector<Cue>> cast;  // design name: _fx_cast
};
// The tables of a file's text. Throws core::Error (DecodeError, ValueError) for a file
// that does not read: bad JSON, a top level or a section of the wrong kind. An entry that
// does not read (a key that is not a whole number, a cue that is not a number, a record
// that is not an object, cues that are not a list) is left out alone, and the other
// entries stand; those left out are said in one line for the reading (the first few by
// name, escaped, the rest counted).
Tables _parse(std::string_view text);
// Why the text cannot be read as the tuning file at all; nothing for a text that reads
// (the content sync asks it of the server's copy before it keeps it).
std::optional<std::string> file_trouble(std::string_view text);

// The file read: the data folder's skill_fx.json until set_fx_file points elsewhere.
fs::path fx_file();
// Points the reader at another file (the content sync's copy) and drops the tables.
void set_fx_file(const fs::path& path);

// Brings the tables up to date with the file and gives them.
const Tables& _reload();

// DEFAULTS overlaid with the bank record, then with the skill record, every field
// replaced whole, then normalised: `layers` keeps its object entries (a value that is not
// a list is no layers), `cells` its object members, `sound` its object entries, and a
// `bg_tint` list its first three entries as whole numbers 0..255 (one that is not
// numeric is dropped for the default). Values of the wrong kind are logged once.
Json merge(const Json& bank_rec, const Json& skill_rec);
// A number field of a record held to lo..hi: its DEFAULTS value when missing, and also
// (logged once per field and `who`) when it is not a number.
double bounded_real(const Json& record, std::string_view key, double lo, double hi,
                    const std::string& who = "a record");
// A scene field of a merged record as the fight reads it, held to its bounds (fractions
// cam_track, bg_dim and bg_tint_a 0..1; the times cam_ms, cam_back_ms, bg_ms and hold_ms
// 0..10000 ms; shake_px 0..64; shake_light 0..100); a missing value or one of the wrong
// kind gives the default (the latter logged once). Throws core::ValueError for a field
// that is not a numeric scene field.
double scene_value(const Json& record, std::string_view key);
// The record to play bank `bank` with for skill `skill` (0: no skill record); a new
// record each call.
Json tuning(std::int64_t bank, std::int64_t skill = 0);
// The cast-sound cues of player sheet `file`; nothing when the file lists none.
std::optional<std::vector<Cue>> cast_cues(std::int64_t file);
// The next tuning() or cast_cues() reads the file whatever its stamp (the writer's last
// step, and tests that write the file within its stamp's resolution).
KS2_TEST_SEAM void invalidate();

// A record as written back: each field of DEFAULTS that differs from its default (kind
// and value: 1 equals 1.0, true is not 1) in the record's order, and `note` when it holds
// anything; `scene` false leaves the scene fields out too.
KS2_BY_DESIGN Json strip(const Json& record, bool scene = true);
// The written form of a set of records (a `banks` or `skills` member): by ascending
// number, strip() of each, then its layer entries that carry a `bank`, then its cells
// that keep anything; a record with nothing left is left out. Throws core::ValueError for
// a record that is not an object, a layer bank or cell index that is not a whole number.
KS2_BY_DESIGN Json section(const std::map<std::int64_t, Json>& records);
// The file's text and the written form of a real, as the install writes the file
// (rules/install/skill_fx_text.h).
using rules::install::skill_fx::_document_text;
using rules::install::skill_fx::real_text;

// Writes the records into `path` (fx_file() when nothing) and returns the path: banks
// and skills replace the file's sections whole; every other member stays in its place.
// A file that is not there starts a new document; one that cannot be read, does not
// parse or is not an object fails the save (core::Error) and is left as it was. Written
// through core::write_atomic; then invalidate().
KS2_BY_DESIGN fs::path save_tuning(const std::map<std::int64_t, Json>& banks,
                                   const std::optional<std::map<std::int64_t, Json>>& skills = std::nullopt,
                                   const std::optional<fs::path>& path = std::nullopt);

// Logs `message` at warning level the first time `key` is seen (one line per fault, not
// one per cast).
void warn_once(const std::string& key, const std::string& message);

namespace testing {
// Forgets the path, the tables and the faults logged.
void reset();
// How many times the file has been parsed since the last reset.
std::size_t parses();
}  // namespace testing

}  // namespace ks2::client::world::battle::skill_fx
