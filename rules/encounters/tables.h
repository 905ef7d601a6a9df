// The encounter and monster tables: data/encounters.json (a wild table per zone under
// "zones", the authored fights under "fights") and data/monsters.json (the monster
// definitions, an object holding the list "monsters" or that list bare). One reader for
// the whole program: the server's encounter rules (server/combat), the hunt quests and
// the client's battle-art preloader all read the tables here.
//
// Each file is kept in a rules/common/table_file cache and parsed again when its stamp
// moves. A parsed file is an immutable snapshot handed out as a shared pointer, so a
// reload never frees an entry that a running fight still holds. Entries are the
// authored JSON objects as written, switched-off ones included; play goes through
// encounter_table and scripted_fight, which honour "enabled".
//
// What a file may hold and how damage is met:
// - a row that is not an object, a zone without a whole-number `map`, a fight without a
//   whole-number `id`, a monster without a whole-number `id` or with one outside
//   1..MAX_MONSTER_ID (0 is EMPTY_CELL; a fight's unit ids hold 16 bits) is skipped; a
//   `zones` or `fights` value that is not a list is skipped the same way, and the other
//   list still serves; the skipped rows are named in one warning each time the file
//   changes, and the rest of the file serves;
// - a fight whose party scaling would raise 0 to a negative power (an `hp` or `atk`
//   growth of -1 or below) is skipped the same way; a literal fight list longer than the
//   ten enemy cells is warned about (its members past cell 9 never stand);
// - a file that does not parse (not JSON, a top level of the wrong shape) gives the empty
//   index, logged once per change ("<name> unreadable");
// - a missing file keeps the last index read (none read: the empty one); a file that
//   cannot be read for a moment keeps the last index too.
//
// Safe from any thread; nothing here draws or changes a table.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/json.h"
#include "core/seam.h"

namespace ks2::rules::encounters {

using Entry = std::shared_ptr<const core::Json>;

inline constexpr const char* ENCOUNTERS_FILE = "encounters.json";
inline constexpr const char* MONSTERS_FILE = "monsters.json";
// The lowest authored fight id; lower ids never name a scripted fight.
inline constexpr std::int64_t SCRIPTED_FIGHT_BASE = 9000;
// The highest monster id a fight's 16-bit unit id can carry.
inline constexpr std::int64_t MAX_MONSTER_ID = 0xFFFF;
// The id that leaves a cell of a literal fight list empty: no monster takes it.
inline constexpr std::int64_t EMPTY_CELL = 0;
// The enemy side's cells: a literal fight list longer than this cannot be seated.
inline constexpr std::size_t ENEMY_CELLS = 10;

// Entries by whole-number id, in the order of their first appearance in the file; a later
// entry with the same id replaces the earlier one in its place.
class Keyed {
 public:
  void put(std::int64_t id, Entry entry);
  // The entry, or null.
  Entry find(std::int64_t id) const;
  const std::vector<std::pair<std::int64_t, Entry>>& entries() const { return rows_; }

 private:
  std::vector<std::pair<std::int64_t, Entry>> rows_;
  std::unordered_map<std::int64_t, std::size_t> at_;
};

struct EncounterIndex {
  Keyed zones;   // by `map`
  Keyed fights;  // by `id`
};

struct MonsterIndex {
  Keyed monsters;  // by `id`
  // Species id -> its chief's monster id; map number -> its boss's monster id. Built with
  // the index, walking the definitions in index order (a later one naming the same
  // species or map wins); a `chief_of` or `boss_of` that is false marks nothing. They
  // are the design's _extras_cache and what _wild_extras_index answers: built with the
  // monster index they come from, so they are new exactly when it is.
  std::map<std::int64_t, std::int64_t> chiefs;
  std::map<std::int64_t, std::int64_t> bosses;
};

// The readers of the files' bytes. They throw core::DecodeError for bytes that are not a
// table at all; rows they skip are described in `skipped` (when given).
EncounterIndex parse_encounters(std::string_view bytes, std::vector<std::string>* skipped = nullptr);
// design name: _load_json (the monster file's loader; the zones' is parse_encounters).
MonsterIndex parse_monsters(std::string_view bytes, std::vector<std::string>* skipped = nullptr);

// KS2_ENCOUNTERS_PATH when set and not empty, else encounters.json in the data folder.
// design name: ENCOUNTERS_PATH
std::filesystem::path encounters_path();
// monsters.json in the data folder.
// design name: MONSTERS_PATH
std::filesystem::path monsters_path();

// The snapshots as the files stand now (never null).
// design name: _load_encounters (switched-off entries included).
std::shared_ptr<const EncounterIndex> load_encounters();
std::shared_ptr<const MonsterIndex> load_monsters();

// True when `entry` is present, not empty, and its `enabled` (true when absent) is true.
// design name: _enabled
bool enabled(const core::Json* entry);
inline bool enabled(const Entry& entry) {
  return enabled(entry.get());
}

// An id as a roster, pool or centre names a monster: a JSON number with no fraction.
// Text never names a monster.
std::optional<std::int64_t> monster_key(const core::Json& id);

// The definition of that monster, or null.
Entry monster_def(std::int64_t monster_id);
// The zone's wild table when it exists and is switched on, else null.
Entry encounter_table(std::int64_t map_no);
// Every zone table as authored, switched-off ones included, in file order.
std::vector<std::pair<std::int64_t, Entry>> all_encounter_tables();
// The fight when its id is at least SCRIPTED_FIGHT_BASE and it exists and is switched
// on, else null.
Entry scripted_fight(std::int64_t fight_id);
// Every fight as authored, switched-off ones included, in file order: an editor's list,
// which no tool of this system has; play goes through scripted_fight.
KS2_BY_DESIGN std::vector<std::pair<std::int64_t, Entry>> all_scripted_fights();

// The battle sheets of a map's wild table, for the client's preloader, read afresh from
// the two files: the `file` of each species listed by every enabled row of the map (in file
// order) that has a definition and a sheet, each sheet once, in the order of first
// appearance. Empty when either file cannot be read or has another shape; throws
// core::ValueError when a value that must be an integer is not.
std::vector<std::int64_t> wild_files(std::int64_t map_no);

namespace testing {
// Forgets both cached tables and settles the paths again.
void reset();
}  // namespace testing

}  // namespace ks2::rules::encounters
