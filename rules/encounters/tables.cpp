/*
 * Reads the encounter and monster tables from JSON into indexes keyed by id and answers lookups of
 * zones, scripted fights and monsters from them. A parser drops a bad row with a note and keeps
 * the others, while a file of the wrong overall shape throws. The parsed indexes sit behind two
 * table_file caches, and lookups hand out shared entries that outlive a reload. wild_files stands
 * apart: it reads both files from disk itself and is stricter about bad ids. The encounters path
 * is settled once, under a mutex, and kept until testing::reset.
 */
#include "rules/encounters/tables.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "core/error.h"
#include "core/files.h"
#include "core/first_few.h"
#include "core/json.h"
#include "core/log.h"
#include "core/text.h"
#include "rules/common/data_dir.h"
#include "rules/common/table_file.h"
#include "rules/common/table_value.h"

namespace ks2::rules::encounters {

namespace {

using core::Json;

// How many skipped rows one warning names before it only counts them.
constexpr std::size_t NAMED_SKIPS = 5;

// A null list means the caller wants no notes; rows are skipped all the same.
void note(std::vector<std::string>* skipped, std::string what) {
  if (skipped) skipped->push_back(std::move(what));
}

// Counts from 1 for the reader of the log: index 0 of zones is "zones row 1".
std::string row_label(const char* list, std::size_t n) {
  return std::string(list) + " row " + std::to_string(n + 1);
}

// The rows of the list `key` of `doc`; none when absent. A value that is not a list makes
// the whole file unreadable.
const Json* rows_of(const Json& doc, const char* key) {
  auto it = doc.find(key);
  if (it == doc.end() || it->is_null()) return nullptr;
  if (!it->is_array()) throw core::DecodeError(std::string(key) + " is not a list");
  return &*it;
}

// The same for one of a file's several lists: a value that is not a list is skipped with
// its note, as a bad row is, and the file's other lists still serve.
const Json* rows_or_skip(const Json& doc, const char* key, std::vector<std::string>* skipped) {
  const Json& rows = core::member(doc, key);
  if (rows.is_array()) return &rows;
  if (!rows.is_null()) note(skipped, std::string(key) + " is not a list: none of its entries is read");
  return nullptr;
}

// The whole-number id of a row: a number (a fraction cut toward zero) or decimal text.
std::optional<std::int64_t> id_of(const Json& row, const char* field) {
  // A missing field and an unreadable value both come back as nothing, so fill reports them with
  // the same note.
  auto it = row.find(field);
  if (it == row.end()) return std::nullopt;
  return table_value::integer_part(*it);
}

// Why a fight cannot be kept, or nothing.
std::optional<std::string> fight_fault(const Json& fight) {
  // A growth of -0.5 passes and -1.0 does not. A missing scale or a growth that is not a number is
  // no fault here.
  const Json& scale = core::member(fight, "party_scale");
  if (!scale.is_object()) return std::nullopt;
  for (const char* key : {"hp", "atk"}) {
    const Json& g = core::member(scale, key);
    if (g.is_null()) continue;
    const std::optional<double> growth = table_value::real(g);
    if (growth && *growth <= -1.0) return std::string("party_scale ") + key + " growth of -1 or below";
  }
  return std::nullopt;
}

// Rows go in by file order, so a later row with the same id replaces the earlier one. `check` runs
// after the id is known and returns the reason to drop the row; it may also add a note of its own
// and still let the row in.
void fill(Keyed& out, const Json* rows, const char* list, const char* field,
          std::vector<std::string>* skipped,
          const std::function<std::optional<std::string>(const Json&, std::int64_t)>& check = nullptr) {
  if (!rows) return;
  for (std::size_t n = 0; n < rows->size(); ++n) {
    const Json& row = (*rows)[n];
    if (!row.is_object()) {
      note(skipped, row_label(list, n) + " is not an object");
      continue;
    }
    const std::optional<std::int64_t> id = id_of(row, field);
    if (!id) {
      note(skipped, row_label(list, n) + " has no whole-number " + field);
      continue;
    }
    if (check) {
      if (std::optional<std::string> why = check(row, *id)) {
        note(skipped, row_label(list, n) + " (" + field + " " + std::to_string(*id) + "): " + *why);
        continue;
      }
    }
    // The entry is a copy of the row, so it does not depend on the parsed document, which goes
    // away when the parser returns.
    out.put(*id, std::make_shared<const Json>(row));
  }
}

struct Settings {
  std::filesystem::path encounters;
};

// Guards g_settings, which is empty until the first path lookup and again after a reset.
std::mutex g_mutex;
std::optional<Settings> g_settings;

// An empty variable counts as unset. Takes no lock itself: encounters_path calls it with g_mutex
// held.
Settings settle() {
  Settings s;
  const char* p = std::getenv("KS2_ENCOUNTERS_PATH");
  s.encounters = p != nullptr && *p != '\0' ? std::filesystem::path(p) : data_dir::file(ENCOUNTERS_FILE);
  return s;
}

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.combat");
}

void warn_skipped(const std::string& name, const std::vector<std::string>& skipped) {
  if (skipped.empty()) return;
  logger()->warn("{}: {} rows skipped: {}", name, skipped.size(), core::first_few(skipped, NAMED_SKIPS));
}

// Missing files keep the last table read; damaged ones give the empty table once per
// change (the table_file rules otherwise).
table_file::Options options(const char* name) {
  return {.name = name, .logger = "ks2.combat", .keep_missing = true};
}

// design name: _encounters_cache
table_file::TableFile<EncounterIndex>& encounters_table() {
  // Built on first use, which the language makes safe across threads. The notes are local to one
  // parse and logged at its end, so a warning covers just that reading of the file.
  static table_file::TableFile<EncounterIndex> t(
      options(ENCOUNTERS_FILE), [] { return encounters_path(); },
      [](std::string_view bytes) {
        std::vector<std::string> skipped;
        EncounterIndex index = parse_encounters(bytes, &skipped);
        warn_skipped(encounters_path().filename().string(), skipped);
        return index;
      });
  return t;
}

// design name: _monsters_cache
table_file::TableFile<MonsterIndex>& monsters_table() {
  static table_file::TableFile<MonsterIndex> t(
      options(MONSTERS_FILE), [] { return monsters_path(); },
      [](std::string_view bytes) {
        std::vector<std::string> skipped;
        MonsterIndex index = parse_monsters(bytes, &skipped);
        warn_skipped(MONSTERS_FILE, skipped);
        return index;
      });
  return t;
}

// Returns a copy of the list, which stays valid after the caller's temporary hold on the index is
// released.
template <class Map>
std::vector<std::pair<std::int64_t, Entry>> listed(const Map& keyed) {
  return keyed.entries();
}

}  // namespace

// at_ maps an id to its position in rows_, and rows_.size() is the position a new row is about to
// take. Putting ids 5, 7, 5 leaves two rows, 5 still first but with the last contents.
void Keyed::put(std::int64_t id, Entry entry) {
  auto [it, fresh] = at_.try_emplace(id, rows_.size());
  if (fresh) {
    rows_.emplace_back(id, std::move(entry));
  } else {
    rows_[it->second].second = std::move(entry);
  }
}

// Hands out a shared pointer, null for an unknown id, so the entry lives on even if the index is
// replaced meanwhile.
Entry Keyed::find(std::int64_t id) const {
  auto it = at_.find(id);
  return it == at_.end() ? nullptr : rows_[it->second].second;
}

// Zones are keyed by `map`, fights by `id`. A broken `zones` list does not stop the fights from
// loading, nor the reverse; only bad JSON or a top level that is not an object fails the file.
EncounterIndex parse_encounters(std::string_view bytes, std::vector<std::string>* skipped) {
  const Json doc = core::parse_json(bytes);
  if (!doc.is_object()) throw core::DecodeError("the top level is not an object");
  EncounterIndex index;
  fill(index.zones, rows_or_skip(doc, "zones", skipped), "zones", "map", skipped);
  fill(index.fights, rows_or_skip(doc, "fights", skipped), "fights", "id", skipped,
       [&](const Json& fight, std::int64_t id) -> std::optional<std::string> {
         std::optional<std::string> fault = fight_fault(fight);
         if (fault) return fault;
         const Json& list = core::member(fight, "monsters");
         // Only a fight that spells out its members is measured; one with `rows` or a `count` is
         // not treated as a literal cell list.
         const bool literal =
             !core::truthy(core::member(fight, "rows")) && core::member(fight, "count").is_null();
         // Noted but not refused: the fight stays in the index with its list uncut.
         if (literal && list.is_array() && list.size() > ENEMY_CELLS) {
           note(skipped, "fights row (id " + std::to_string(id) + ") lists " + std::to_string(list.size()) +
                             " members: those past cell 9 are dropped");
         }
         return std::nullopt;
       });
  return index;
}

// Accepts a bare list of monsters or an object holding one under `monsters`. Unlike the encounter
// lists, a `monsters` value that is neither a list nor null fails the whole file.
MonsterIndex parse_monsters(std::string_view bytes, std::vector<std::string>* skipped) {
  const Json doc = core::parse_json(bytes);
  const Json* rows = nullptr;
  if (doc.is_array()) {
    rows = &doc;
  } else if (doc.is_object()) {
    rows = rows_of(doc, "monsters");
  } else {
    throw core::DecodeError("the top level is neither an object nor a list");
  }
  MonsterIndex index;
  fill(index.monsters, rows, "monsters", "id", skipped,
       [](const Json&, std::int64_t id) -> std::optional<std::string> {
         if (id == EMPTY_CELL) return std::string("0 marks an empty cell of a fight, never a monster");
         if (id < 0 || id > MAX_MONSTER_ID)
           return std::string("outside 1..") + std::to_string(MAX_MONSTER_ID);
         return std::nullopt;
       });
  // Builds the reverse links once all rows are in, so a row replaced by a later duplicate leaves
  // none behind. Monster 12 with chief_of 7 gives chiefs[7] = 12; if two monsters name the same
  // target, the later entry wins.
  for (const auto& [id, def] : index.monsters.entries()) {
    for (auto [key, into] : {std::pair{"chief_of", &index.chiefs}, std::pair{"boss_of", &index.bosses}}) {
      const Json& of = core::member(*def, key);
      if (!core::truthy(of)) continue;
      const std::optional<std::int64_t> target = table_value::integer_part(of);
      // Only the link is lost here; the monster itself stays in the index.
      if (!target) {
        note(skipped, "monster " + std::to_string(id) + ": " + key + " is not a whole number");
        continue;
      }
      (*into)[*target] = id;
    }
  }
  return index;
}

// The environment is read on the first call only, so a later change to the variable goes unseen
// until a reset. The path is copied out while the lock is held.
std::filesystem::path encounters_path() {
  std::lock_guard lock(g_mutex);
  if (!g_settings) g_settings = settle();
  return g_settings->encounters;
}

std::filesystem::path monsters_path() {
  return data_dir::file(MONSTERS_FILE);
}

std::shared_ptr<const EncounterIndex> load_encounters() {
  return encounters_table().get();
}

std::shared_ptr<const MonsterIndex> load_monsters() {
  return monsters_table().get();
}

// A row is on unless it says otherwise: a missing `enabled` counts as true, a null or false one as
// off. A null or empty row is off.
bool enabled(const core::Json* entry) {
  if (!entry || !core::truthy(*entry)) return false;
  auto it = entry->find("enabled");
  return it == entry->end() || core::truthy(*it);
}

// Takes JSON numbers only, so the text "12" is no key here although a table row may give its id
// that way.
std::optional<std::int64_t> monster_key(const core::Json& id) {
  if (!id.is_number()) return std::nullopt;
  return core::as_whole(id);
}

Entry monster_def(std::int64_t monster_id) {
  return load_monsters()->monsters.find(monster_id);
}

// A disabled zone looks the same to the caller as a map without one.
Entry encounter_table(std::int64_t map_no) {
  Entry zone = load_encounters()->zones.find(map_no);
  return enabled(zone) ? zone : nullptr;
}

// Disabled zones are listed too; a caller that wants only live ones must test `enabled`.
std::vector<std::pair<std::int64_t, Entry>> all_encounter_tables() {
  return listed(load_encounters()->zones);
}

// Ids under the base are refused before the table is consulted, even if the file has such a row;
// all_scripted_fights would still list it.
Entry scripted_fight(std::int64_t fight_id) {
  if (fight_id < SCRIPTED_FIGHT_BASE) return nullptr;
  Entry fight = load_encounters()->fights.find(fight_id);
  return enabled(fight) ? fight : nullptr;
}

std::vector<std::pair<std::int64_t, Entry>> all_scripted_fights() {
  return listed(load_encounters()->fights);
}

namespace {

// A table file read whole for the preloader: nothing when it cannot be read, is not UTF-8
// or not JSON, or parses to a false value.
std::optional<Json> read_whole(const std::filesystem::path& path) {
  // Read and parse errors both end as nothing, so the preloader simply gets no sheets.
  try {
    const std::optional<std::string> raw = core::try_read_file(path);
    if (!raw || !core::text::valid_utf8(*raw)) return std::nullopt;
    Json doc = core::parse_json(*raw);
    if (!core::truthy(doc)) return std::nullopt;
    return doc;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// A table value read as an integer the way int() reads one; throws for anything else.
std::int64_t integer_of(const Json& v, std::string_view what) {
  const std::optional<std::int64_t> n = table_value::integer_part(v, {.booleans = true});
  if (!n)
    throw core::ValueError(std::string(what) + ": not an integer: " + core::dump_json(v, {.indent = -1}));
  return *n;
}

}  // namespace

// Walks the raw rows rather than the index, where a second row for the same map would have
// replaced the first. An id that is not an integer throws core::ValueError here instead of being
// skipped.
std::vector<std::int64_t> wild_files(std::int64_t map_no) {
  std::vector<std::int64_t> out;
  const std::optional<Json> encounters = read_whole(encounters_path());
  const std::optional<Json> species = read_whole(monsters_path());
  if (!encounters || !species) return out;
  // A table of another shape yields no sheets.
  const Json* rows = species->is_object() ? &core::member(*species, "monsters") : &*species;
  if (!rows->is_array() || !encounters->is_object()) return out;
  const Json& zones = core::member(*encounters, "zones");
  if (!zones.is_array()) return out;
  // Species id to sheet number, with 0 for a species that names no file. A repeated id keeps its
  // last row.
  std::map<std::int64_t, std::int64_t> sheet_of;
  for (const Json& row : *rows) {
    if (!row.is_object() || !row.contains("id")) continue;
    const std::int64_t id = integer_of(row["id"], "a species id");
    const Json& file = core::member(row, "file");
    sheet_of[id] = core::truthy(file) ? integer_of(file, "a species file") : 0;
  }
  // Every enabled row of the map counts, in file order, each sheet once.
  for (const Json& zone : zones) {
    if (!zone.is_object()) continue;
    const auto map = zone.find("map");
    // A zone without `map` reads as -1 and so matches no map numbered from 0 up.
    if ((map == zone.end() ? -1 : integer_of(*map, "a zone's map")) != map_no) continue;
    if (const auto on = zone.find("enabled"); on != zone.end() && !core::truthy(*on)) continue;
    const Json& roster = core::member(zone, "monsters");
    if (!roster.is_array()) continue;
    for (const Json& id : roster) {
      const auto it = sheet_of.find(integer_of(id, "a species id"));
      const std::int64_t sheet = it == sheet_of.end() ? 0 : it->second;
      // Unknown species and those without a sheet both show as 0 and are left out. Sheets met as
      // 4, 9, 4 come back as 4, 9.
      if (sheet != 0 && std::find(out.begin(), out.end(), sheet) == out.end()) out.push_back(sheet);
    }
  }
  return out;
}

namespace testing {
// The path is forgotten first, so a load after the invalidation settles it afresh. The inner scope
// frees g_mutex before the tables are touched, since their path callback locks that same
// non-recursive mutex.
void reset() {
  {
    std::lock_guard lock(g_mutex);
    g_settings.reset();
  }
  encounters_table().invalidate();
  monsters_table().invalidate();
}
}  // namespace testing

}  // namespace ks2::rules::encounters
