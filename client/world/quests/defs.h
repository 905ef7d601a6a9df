// The quest definitions as the client reads them: data/quests.json, one QuestDef per quest
// keyed by id, names, summaries and stage objectives translated once when the file is read.
//
// load_quests() hands out one shared, read-only table: a reader holding it stays whole
// while a later call reads a changed file. The file is read again only when its version
// (modification time to the nanosecond, and size) moves, or after invalidate(). A missing
// file reads as an empty table; a file that does not read keeps the last good table and is
// logged once for each version of the file.
//
// Main thread; the cache is guarded all the same.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "rules/common/table_file.h"

namespace ks2::client::world::quests {

using core::Json;

inline constexpr std::string_view QUESTS_FILE = "quests.json";

// data/quests.json in the program's data folder.
std::filesystem::path QUESTS_PATH();

// One quest, built only by the loader and never changed afterwards.
struct QuestDef {
  std::int64_t id = 0;
  std::string name;
  std::string summary;
  std::string category = "main";
  std::vector<Json> stages;
  Json rewards = Json::object();
  std::int64_t min_level = 0;
  bool auto_accept = false;
  std::vector<std::int64_t> requires_done;
  std::string notice;
  std::int64_t max_level = 0;  // 0: no upper bound
  bool repeatable = false;
  bool party_accept = false;
  // Every other key of the record, as decoded (errand, fetch, treasure, pick ...).
  Json extra = Json::object();

  // The objective text of a stage; empty for a stage without one or outside the list.
  std::string objective(std::int64_t stage) const;
  // The stage record, or null outside the list.
  const Json* stage_at(std::int64_t stage) const;
  // A block of `extra`; a null value when absent.
  const Json& block(std::string_view key) const;
};

using QuestTable = std::map<std::int64_t, QuestDef>;
using QuestTablePtr = std::shared_ptr<const QuestTable>;

// The table; the same object until the file is read again.
QuestTablePtr load_quests();
// The next load_quests() reads the file whatever its version.
void invalidate();

// While one lives on this thread, load_quests() hands out the table it held at its start
// without asking the file again: one version of the table for a whole batch of look-ups
// (the quest window's rows and every placeholder in them). The other tables those
// look-ups read (the NPCs, the items) are looked at once in the scope too (a table pass).
// Scopes nest.
class TableScope {
 public:
  TableScope();
  ~TableScope();
  TableScope(const TableScope&) = delete;
  TableScope& operator=(const TableScope&) = delete;

 private:
  rules::table_file::Pass pass_;
  QuestTablePtr outer_;
};

// The table of a decoded document. Throws core::DecodeError or core::ValueError for a
// document that is not a table: the top level not a map, "quests" not a list of maps, an
// id, a level or a requires_done element that is not a number, rewards that is not a map.
QuestTable parse_quests(const Json& raw);
// The same from the file's text (not JSON: core::DecodeError).
QuestTable parse_quests_text(std::string_view text);

namespace testing {
// Forgets the cached table and what was logged of it.
void reset();
}  // namespace testing

// Whether a value counts as true: not null, false, 0, or an empty text, list or map.
bool truth(const Json& value);

}  // namespace ks2::client::world::quests
