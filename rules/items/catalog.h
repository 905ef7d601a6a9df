// The item catalog: for an item type (the integer id of an item kind) its entry: name,
// description, stacking, value, icon and the family blocks the kind carries.
//
// Three sources, asked in this order so that a type that already meant something keeps
// meaning it: the authored entries written into the rules library (CATALOG), the gear
// table data/gear.json, and the imported table data/items.json. CATALOG and the gear
// table are the authored side; the imported table holds every other item of the game.
//
// Both JSON tables are read again when their file's version moves (rules/common/filewatch.h):
// a missing file serves the last table read (an empty one before any good read); a file
// that does not read or parse is logged once per version and reads as empty until it is
// saved again. Each entry is checked as it loads: one without a name, a description, a
// stacking flag, a stack limit or a value, or with a figure the wire cannot carry, is
// refused with a warning and the rest of the file stands.
//
// Entries are shared and read-only: every caller receives the same object. Every function
// here is safe from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/json.h"
#include "core/seam.h"
#include "rules/stats/stats.h"

namespace ks2::rules::items {

using ItemType = std::int64_t;

// The most a figure of an entry may be: what one u32 of the wire carries.
inline constexpr std::int64_t WIRE_MAX = 0xFFFFFFFFLL;

// The equip block of a piece of gear: which doll slot it takes, who may wear it, what it
// adds while worn. `class` and `gender` of nothing mean any race and either gender;
// `level` of nothing means the key was absent (the wear rule asks level 1).
struct Equip {
  std::string slot;
  std::optional<std::int64_t> class_byte;
  std::optional<std::int64_t> gender;
  std::optional<std::int64_t> level;
  stats::BonusMap bonus;
  std::int64_t str = 0;  // the requirement figure; 0: none
};

struct Entry {
  std::string name;
  std::string desc;
  bool stackable = false;
  std::int64_t max_stack = 1;
  std::uint32_t value = 0;
  std::optional<std::int64_t> icon;  // nothing: the item type is its own frame
  bool quest = false;
  std::optional<Equip> equip;  // present exactly on gear
  // The entry as its table writes it, every key included, for the rules of the item
  // families that read blocks of their own ("restore", "curse" ...).
  core::Json record = core::Json::object();
};
using EntryPtr = std::shared_ptr<const Entry>;

// Item type -> entry, in the order the types were first put; putting a type again
// replaces its entry in place.
class Catalog {
 public:
  using Row = std::pair<ItemType, EntryPtr>;
  const EntryPtr* find(ItemType type) const;
  bool contains(ItemType type) const { return find(type) != nullptr; }
  void put(ItemType type, EntryPtr entry);
  // Every entry of `other` put over this one, in `other`'s order.
  void lay_over(const Catalog& other);
  std::vector<Row>::const_iterator begin() const { return rows_.begin(); }
  std::vector<Row>::const_iterator end() const { return rows_.end(); }
  std::size_t size() const { return rows_.size(); }

 private:
  std::vector<Row> rows_;
  std::unordered_map<ItemType, std::size_t> index_;
};
using CatalogPtr = std::shared_ptr<const Catalog>;

// The table files, in the data folder (rules/common/data_dir.h).
inline constexpr std::string_view IMPORTED_FILE = "items.json";
inline constexpr std::string_view GEAR_FILE = "gear.json";
// The list of imported item types no registry or data file of the game names, produced
// outside the system: {"ids": [item type, ...]} (integers or texts holding them).
inline constexpr std::string_view UNIMPLEMENTED_FILE = "unimplemented_items.json";
// The three files' paths are data_dir::file of these names (design names: IMPORTED_PATH,
// GEAR_PATH, UNIMPLEMENTED_PATH).

// The icon frame of every pet egg.
inline constexpr std::int64_t PET_EGG_ICON = 50;

// The authored entries, built once, on first use, section after section in one fixed
// order; complete and unchanging from then on.
const Catalog& CATALOG();
// The entry for a type no source holds: "Unknown Item", empty description, not
// stackable, at most 1, value 0, its own icon.
const EntryPtr& DEFAULT_ITEM();

// The two JSON tables as they stand; the same object until the file's version moves.
CatalogPtr imported();
CatalogPtr gear();
// A new map: gear() with CATALOG() laid over it.
Catalog authored();
// A new map: imported() with authored() laid over it: every item of the game.
Catalog catalog();
// The item types data/unimplemented_items.json names; empty as soon as the file is
// missing, and while it does not read (logged once per version).
KS2_BY_DESIGN std::shared_ptr<const std::unordered_set<ItemType>> unimplemented_ids();
// False only for a type the unimplemented list names.
KS2_BY_DESIGN bool is_implemented(ItemType type);

// Whether CATALOG, gear() or imported() holds the type (asked in that order).
bool exists(ItemType type);
// The entry of the first source that holds the type, passed through the display hook
// when one is set; DEFAULT_ITEM (never passed through the hook) when none does.
EntryPtr get(ItemType type);
// The entry of the first source that holds the type as the catalog holds it, never
// passed through the display hook; DEFAULT_ITEM when none does.
EntryPtr get_raw(ItemType type);
bool is_stackable(ItemType type);
std::int64_t max_stack(ItemType type);
std::uint32_t value(ItemType type);
// The entry's icon frame, or the type itself when the entry names none.
std::int64_t icon(ItemType type);
// A frame figure as an index into the item-icon sheet: nothing for one no sheet holds
// (below 0, or past the int range), so a type from a server such as 0xFFFFFFFF draws no
// icon instead of wrapping to frame -1, the sheet's last.
std::optional<int> frame_index(std::int64_t frame);
// icon(type) as an index into the item-icon sheet (see frame_index).
std::optional<int> icon_frame(ItemType type);

// The display hook (the design's `DISPLAY`): (item type, entry found) -> the entry to show.
// Set once by the client's language layer at start-up; nothing (the catalog's own entries)
// until then.
using Display = std::function<EntryPtr(ItemType type, const EntryPtr& entry)>;
void set_display(Display display);

// One table entry read from its JSON object (the "id" is the caller's). Throws
// core::ValueError naming what is missing or out of range.
Entry parse_entry(const core::Json& record);
// A table file's text read into a catalog; `logged_as` names the file in warnings of
// refused entries. Throws core::DecodeError (or ValueError) when the text is not a table:
// not JSON, the top level not an object, "items" not a list of objects, an entry without
// a usable "id".
Catalog parse_table(std::string_view text, std::string_view logged_as);

// The whole catalog as the language tools read it: item type -> {"name", "desc"}.
std::vector<std::pair<std::int64_t, core::Json>> language_catalog();

namespace testing {

// Forgets the cached tables and the display hook.
void reset();

}  // namespace testing

}  // namespace ks2::rules::items
