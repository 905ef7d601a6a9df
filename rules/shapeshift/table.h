// Shapeshifting Potions: the authored table data/shapes.json and the potion catalog. A
// potion puts a monster's form on a character: it draws with the monster's sheet pair and
// gains the potion's lines while the shape lasts (shape.h). Gift items and vial flasks are
// in gifts.h, the form index, the Dragon Tripod's draw and the shape pools in forms.h, the
// potion's card lines in card.h.
//
// The file, one JSON object; every key optional, a key absent, null or empty is empty:
//   "potions": {"<item type>": row}  row: "form", "species", "file" (sheet number or null),
//              "files" ("ab" by default), "grade", "stats" {percent key: n}, "bonus" {key: n}
//   "race":    {"<potion id>": [class, gender]}, the race disguises (race_potions)
//   "saints":  [potion id...]
//   "knobs":   {"duration_minutes", "tripod_tiers", "tripod_no_drop", "tripod_chance",
//               "tripod_charges"}
//   "gifts", "forms": see gifts.h and forms.h
// A row is a potion (live) only when its "file" is set and its "files" is exactly "ab".
//
// The table is read again when the file's stamp moves. A file that is missing keeps the
// table read before (none: the empty table), nothing logged. A file that is not a JSON
// object, or holds a value of the wrong kind anywhere, is unreadable: logged once per
// change and read as the empty table, so no lookup ever throws for the file's sake.
//
// Safe from any thread; the rows handed out are shared and read-only.
#pragma once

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
#include "rules/items/families.h"

namespace ks2::rules::shapeshift {

inline constexpr std::string_view DATA_FILE = "shapes.json";
inline constexpr std::int64_t REDUCTIVE_POTION = 49185;
inline constexpr std::int64_t DRAGON_TRIPOD = 49184;
// The Human Potion and the Constellation Flask: catalog items of their own whose use the
// item rules give; nothing of the shape rules reads them.
KS2_BY_DESIGN inline constexpr std::int64_t HUMAN_POTION = 83018;
KS2_BY_DESIGN inline constexpr std::int64_t CONSTELLATION_FLASK = 84042;
// The Rebirth Flask, the design's `REBIRTH_FLASK` (974), is the item rules' own
// items::REBIRTH_FLASK (rules/items/named.h).
// The item-icon frame the HUD draws for a running shape and the timer id the server
// reports it under: thin aliases of the item rules' SHAPE_POTION_ICON and SHAPE_EFFECT_ID,
// whose timed-effects table the HUD and the server read.
KS2_BY_DESIGN inline constexpr std::int64_t POTION_ICON = items::SHAPE_POTION_ICON;
KS2_BY_DESIGN inline constexpr std::int64_t EFFECT_ID = items::SHAPE_EFFECT_ID;
inline constexpr std::string_view VIALS = "vials";
inline constexpr double DEFAULT_DURATION_MINUTES = 300;

// A bonus map in its own order: key -> amount.
using Lines = std::vector<std::pair<std::string, std::int64_t>>;

struct PotionRow {
  std::string form;
  std::string species;
  std::optional<std::int64_t> file;  // the sheet number; nothing: no sheet
  std::string files = "ab";
  std::int64_t grade = 0;
  Lines stats;  // percent lines
  Lines bonus;  // flat lines, keyed like the worn set's bonus
  bool live() const { return file.has_value() && files == "ab"; }
};

struct Gift {
  std::optional<std::int64_t> pick;  // set and non-zero: a draw gift
  std::vector<std::int64_t> from;
  std::vector<std::int64_t> each;
  std::int64_t qty = 1;  // as read: at least 1
  bool empty = false;    // the entry is an empty object
  bool draw() const { return pick.has_value() && *pick != 0; }
};

struct Form {
  std::map<std::int64_t, std::int64_t> grades;  // grade -> potion item id
  bool empty = false;                           // the entry is an empty object
};

struct TripodTier {
  std::optional<std::string> tier;
  double chance = 0;
  std::vector<std::pair<std::int64_t, double>> grades;  // in the tier's own order
};

struct Table {
  std::map<std::int64_t, PotionRow> potions;  // every row, live or not
  std::vector<std::int64_t> saints;
  std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>> race;  // potion id -> (class, gender)
  core::Json knobs = core::Json::object();
  std::map<std::int64_t, Gift> gifts;
  std::map<std::string, Form> forms;  // keys as the file writes them (already normalised)
  double duration_minutes = DEFAULT_DURATION_MINUTES;
  std::vector<TripodTier> tripod_tiers;  // empty: the built-in tiers
  std::vector<std::string> no_drop;
};

// data/shapes.json in the data folder.
std::filesystem::path data_path();
// The table as the file stands; never null.
std::shared_ptr<const Table> load();
// The table of a file's bytes (open to the fuzz target and the tests). Throws core::Error
// (or a JSON error) for anything that makes the file unreadable.
Table parse_table(std::string_view bytes);

// The knob `name`, or `fallback` when the file has none (a knob stored as null is null).
core::Json knob(std::string_view name, const core::Json& fallback);
// Seconds a shape lasts, at least 1: KS2_SHAPE_MINUTES (read at every call) when set and
// not empty, else the duration_minutes knob (300), times 60, rounded half to even. Throws
// core::ValueError when KS2_SHAPE_MINUTES is set to something that is not a number.
std::int64_t duration_seconds();
// The name lower-cased with every character outside a to z dropped.
std::string norm(std::string_view name);

// The live row of an item type, or null.
std::shared_ptr<const PotionRow> potion(std::int64_t item_type);
bool is_potion(std::int64_t item_type);
// Every live row by item type.
KS2_TEST_SEAM std::map<std::int64_t, std::shared_ptr<const PotionRow>> potions();
// The live rows of a grade, ascending.
std::vector<std::int64_t> of_grade(std::int64_t grade);
// The listed Saint potions that are live, in file order.
std::vector<std::int64_t> saints();
// Potion id -> (class, gender) of the race disguises, not checked against the rows; no
// flow of the game puts a race disguise on.
KS2_BY_DESIGN std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>> race_potions();

namespace testing {
// Forgets the table held.
void reset();
}  // namespace testing

}  // namespace ks2::rules::shapeshift
