// Pet rules: the species table (data/pets.json) and its egg lookups, the stored pet
// record's readers, growth (rolls, the shiny test, growth items, reset stones, the dated
// remaps), intimacy and loyalty, and the rebirth gate.
//
// The stored pet record and the species entries stay JSON: the character store keeps the
// record as a JSON object with lazy fields, and a species row carries keys for readers
// beyond these rules. The client reads its pet rows' own fields (rules/pets/record.h).
//
// Every operation runs on its caller's thread. The species table is cached under a lock
// and handed out as shared, never-changed snapshots; rolls draw from the caller's random
// source or the thread's own (rules/common/rng.h).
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
#include "proto/codes.h"
#include "rules/common/rng.h"
#include "rules/stats/stats.h"

namespace ks2::rules::pets {

using core::Json;
using Int = std::int64_t;

// ---- the stored record (its fields are read by name with these defaults)

inline constexpr Int NAME_LIMIT = 15;
inline constexpr Int LOYALTY_AT_HATCH = 100;
inline constexpr Int MAX_LOYALTY = 100;
inline constexpr Int LOYALTY_PER_DEATH = 20;
inline constexpr Int LOYALTY_OBEY_FLOOR = 60;
inline constexpr double DISOBEY_MIN = 0.2;
inline constexpr double DISOBEY_MAX = 0.8;
inline constexpr Int INTIMACY_AT_HATCH = 100;
inline constexpr Int INTIMACY_PER_BATTLE = 5;
inline constexpr Int MAX_INTIMACY = 25000;
inline constexpr Int REBORN_INTIMACY = MAX_INTIMACY;
inline constexpr Int REBORN_REPUTATION = 50;
inline constexpr double REBORN_GROWTH_BONUS = 0.1;
inline constexpr double DEFAULT_GROWTH = 1.0;
inline constexpr Int PLUS_MAX = 21;
inline constexpr std::string_view YOUR_PET = "Your pet";
inline constexpr std::string_view DOES_NOTHING = "That does nothing for a pet.";

// Integer conversion of a record's field, as the rules read one: an integer, a real cut
// toward zero, a boolean as 0 or 1, or whole-number text. Throws core::ValueError naming
// `what` for anything else.
Int int_of(const Json& v, std::string_view what);

// ---- the species table

// The rows of data/pets.json by species id, in the order of the rows (a repeated id keeps
// the first row's place and the last row's entry).
class SpeciesTable {
 public:
  const std::vector<std::shared_ptr<const Json>>& entries() const { return entries_; }
  std::shared_ptr<const Json> find(Int id) const;
  KS2_TEST_SEAM bool empty() const { return entries_.empty(); }

  // Builds the table from the file's text. Throws core::DecodeError (naming the row) on
  // anything that is not an object whose `pets` is a list of objects with whole-number ids.
  static SpeciesTable parse(std::string_view text);

 private:
  std::vector<std::shared_ptr<const Json>> entries_;
  std::map<Int, std::size_t> index_;
};

std::filesystem::path pets_path();
// The species table, re-read when the file's modification time moves. A file that does
// not read is logged ("data/pets.json unreadable") once per modification time, and the
// table read before stays in force (an empty table when none was ever read). Design name:
// _load.
std::shared_ptr<const SpeciesTable> load();
// Forgets the cached table (tests).
KS2_TEST_SEAM void reset_cache();

std::shared_ptr<const Json> species(Int id);
KS2_BY_DESIGN std::vector<std::shared_ptr<const Json>> all_species();
// The name of the species of a stored record (its `species`); the empty text when the
// table has no such species or the entry no name.
std::string species_name(const Json& pet);
std::string species_name_of(Int species_id);

using AttrInts = stats::AttrSet<Int>;
// The highest rate of each attribute over the whole table, at least 1.
AttrInts rate_max();
// The "+" marks of each attribute of a species (1 to PLUS_MAX). `spec` may be null.
AttrInts growth_pluses(const Json* spec);
Int base_rate(const Json* spec, std::string_view stat);

// The egg lookups read the item rules' highest-growth eggs (rules/items/containers.h,
// MAX_GROWTH_EGGS) before the table's own egg column.
std::shared_ptr<const Json> species_for_egg(Int item_type);
bool is_max_growth_egg(Int item_type);
std::vector<Int> egg_types();
std::vector<std::shared_ptr<const Json>> species_in_tier(std::string_view tier);
std::vector<std::shared_ptr<const Json>> species_named(const std::vector<std::string>& names);
// The species a tier egg's pool names: a map {tier, except}, a list of names, or a tier.
std::vector<std::shared_ptr<const Json>> egg_pool(const Json& amount);

// ---- growth

struct GrowthItem {
  std::string_view kind;
  double add;
  Int max;
  std::string_view name;
};
inline constexpr std::array<GrowthItem, 2> GROWTH_ITEMS{{
    {"eye", 0.1, 1, "Didori Daz"},
    {"bone", 0.01, 4, "Dragon Bone"},
}};
inline constexpr std::string_view REFUSE_GROWTH_MAX = "{name} has taken every {item} it can.";

struct ResetStone {
  std::string_view kind;
  std::string_view name;
  bool points, growth, crystals, growth_items, level;
};
inline constexpr std::array<ResetStone, 5> RESET_STONES{{
    {"moon", "Stone of Moon", true, true, true, true, false},
    {"curses", "Stone of Curses", false, false, true, false, false},
    {"manes", "Stone of Manes", true, false, false, false, false},
    {"dreams", "Stone of Dreams", true, true, true, true, true},
    {"star", "Stone of Star", true, false, false, false, true},
}};
const ResetStone* reset_stone(std::string_view kind);

using Range = std::pair<double, double>;
struct RemapStep {
  std::string_view tag;
  std::vector<std::pair<Int, Range>> olds;
  std::vector<std::pair<Int, Range>> news;  // a species not here takes its range now
};
// The dated remap steps, in the order they are applied (design name: GROWTH_REMAPS; the
// three steps' `olds` are GROWTH_REMAP, GROWTH_REMAP_2 and GROWTH_REMAP_3).
const std::vector<RemapStep>& growth_remaps();
inline constexpr std::string_view GROWTH_REMAP_TAG = "2026-11-05";

// (low, high) of a species' growth. Throws core::ValueError for a growth that is no number.
Range growth_range(const Json& spec);
// A new pet's growth: one uniform draw across the range, three decimals.
double roll_growth(const Json& spec, rng::Source* rng = nullptr);
bool is_shiny(const Json* spec, std::optional<double> growth, Int reborn = 0);
double reset_growth(const Json& spec, Int reborn = 0, rng::Source* rng = nullptr);
// Moves a stored record's growth through the remap steps it has not had; true when it
// changed. Anything that is not an object, or has no growth, is left alone.
bool remap_growth(Json& pet);

struct GrowthCounts {
  Int eye = 0;
  Int bone = 0;
  Int of(std::string_view kind) const { return kind == "eye" ? eye : kind == "bone" ? bone : 0; }
  friend bool operator==(const GrowthCounts&, const GrowthCounts&) = default;
};
GrowthCounts growth_item_counts(const Json& pet);
// Nothing when the pet may take one more of `kind`, else the refusal.
std::optional<std::string> can_take_growth(const Json& pet, std::string_view kind);

// ---- intimacy, loyalty and the rebirth gate

bool split_bond(Json& pet);
Int intimacy_of(const Json& pet);
Int loyalty_of(const Json& pet);
double disobey_chance(double loyalty);
Int reborn_of(const Json& pet);
Int level_cap(const Json& pet);
Int reborn_level(const Json& pet);

// The rebirth answer codes are the protocol's (proto/codes.h), under the rules' names.
inline constexpr int REBORN_OK = static_cast<int>(proto::REBORN_OK);
inline constexpr int REBORN_NO_PET = static_cast<int>(proto::REBORN_NO_PET);
inline constexpr int REBORN_CHAR_TIER = static_cast<int>(proto::REBORN_CHAR_TIER);
inline constexpr int REBORN_REPUTATION_SHORT = static_cast<int>(proto::REBORN_REPUTATION_SHORT);
inline constexpr int REBORN_LEVEL_SHORT = static_cast<int>(proto::REBORN_LEVEL_SHORT);
inline constexpr int REBORN_INTIMACY_SHORT = static_cast<int>(proto::REBORN_INTIMACY_SHORT);
inline constexpr int REBORN_AT_MAX = static_cast<int>(proto::REBORN_AT_MAX);
inline constexpr std::array<std::string_view, 7> REBORN_REASONS{"ok",    "no_pet",   "tier", "reputation",
                                                                "level", "intimacy", "max"};
// The rebirth check's code; `pet` may be null.
int can_reborn(const Json& character, const Json* pet);

}  // namespace ks2::rules::pets
