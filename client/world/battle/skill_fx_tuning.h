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
// Main thread only.
#pragma once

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
// The 22 fields of a tuning record with their defaults, in order.
const Json& DEFAULTS();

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
  std::map<std::int64_t, Json> skills;
  std::map<std::int64_t, std::vector<Cue>> cast;
};
// The tables of a file's text. Throws core::Error (DecodeError, ValueError) for a file
// that does not read: bad JSON, a key that is not a whole number, a cue that is not a
// number, a top level or a section of the wrong kind.
Tables _parse(std::string_view text);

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
// The next tuning() or cast_cues() reads the file whatever its stamp (for tests that
// write the file within its stamp's resolution).
KS2_TEST_SEAM void invalidate();

// The file's text and the written form of a real, as the install writes the file
// (rules/install/skill_fx_text.h).
using rules::install::skill_fx::_document_text;
using rules::install::skill_fx::real_text;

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
