/*
 * Reads quests.json into a shared, read-only map and answers lookups of quests and stages from it.
 * quest_defs keeps one cache for the process: it compares the file's stamp, parses again through
 * parse_defs when that moved, and hands out a shared pointer, so a caller keeps its version while
 * others go on to the next. The lookups by id alone take the current map and return copies or
 * counts.
 */
#include "rules/quests/definitions.h"

#include <mutex>

#include "core/error.h"
#include "core/files.h"
#include "core/log.h"
#include "rules/common/data_dir.h"
#include "rules/common/filewatch.h"
#include "rules/common/table_value.h"
#include "rules/quests/errands.h"

namespace ks2::rules::quests {

namespace {

// design name: _quests_cache (the stamp and the definitions read last).
struct Cache {
  std::mutex mutex;
  std::optional<core::FileStamp> stamp;
  DefsPtr defs;
};

Cache& cache() {
  static Cache c;
  return c;
}

const DefsPtr& empty_defs() {
  // An empty map rather than a null pointer, so callers can dereference what quest_defs returns
  // without a test.
  static const DefsPtr e = std::make_shared<const Defs>();
  return e;
}

}  // namespace

std::filesystem::path quests_path() {
  return data_dir::file(FILE_NAME);
}

Defs parse_defs(std::string_view text) {
  const core::Json doc = core::parse_json(text);
  if (!doc.is_object()) throw core::DecodeError("the top level is not an object");
  Defs out;
  const auto it = doc.find("quests");
  if (it == doc.end()) return out;
  if (!it->is_array()) throw core::DecodeError("\"quests\" is not a list");
  for (const core::Json& def : *it) {
    if (!def.is_object()) throw core::DecodeError("a quest definition is not an object");
    const auto id = def.find("id");
    if (id == def.end()) throw core::DecodeError("a quest definition has no \"id\"");
    // A whole number, decimal text, or a number whose fraction is dropped.
    const std::optional<std::int64_t> n = table_value::integer_part(*id);
    // One bad id refuses the whole table, while an errand count out of range costs that quest
    // alone.
    if (!n) throw core::ValueError("a quest id is not a whole number: " + id->dump());
    // A count that drives a loop of the rolls (an errand's stops and the like) is checked
    // here, once: such a definition is left out, the others stand.
    try {
      check_errand(def);
    } catch (const core::ValueError& e) {
      core::log::get("ks2.quests")->error("quests.json: quest {} is left out: {}", *n, e.what());
      // When a later duplicate is left out here, an earlier definition with the same id stays.
      continue;
    }
    out.insert_or_assign(*n, def);
  }
  return out;
}

DefsPtr quest_defs() {
  const std::filesystem::path path = quests_path();
  // The stamp is taken before the read: if the file changes in between, the cache holds the older
  // stamp and the next call reads again.
  const std::optional<core::FileStamp> stamp = filewatch::mtime(path);
  if (!stamp) return empty_defs();  // missing: nothing logged, the cache kept
  Cache& c = cache();
  // Held through the read, so threads that meet a new version wait for one parse instead of each
  // doing its own.
  std::lock_guard lock(c.mutex);
  if (c.defs && c.stamp == stamp) return c.defs;
  DefsPtr next;
  try {
    next = std::make_shared<const Defs>(parse_defs(core::read_file(path)));
  } catch (const core::Error& e) {
    core::log::get("ks2.quests")
        ->error("quests.json unreadable: {} ({}, at {})", e.what(), e.kind(), e.place());
    // The empty map is cached under the bad file's stamp, which keeps later calls from parsing and
    // logging the same version again; the definitions read before are dropped from the cache.
    next = empty_defs();
  }
  c.stamp = stamp;
  c.defs = next;
  return next;
}

const core::Json* quest_def(const Defs& defs, std::int64_t quest_id) {
  const auto it = defs.find(quest_id);
  return it == defs.end() ? nullptr : &it->second;
}

std::optional<core::Json> quest_def(std::int64_t quest_id) {
  const DefsPtr defs = quest_defs();
  const core::Json* def = quest_def(*defs, quest_id);
  if (!def) return std::nullopt;
  // A copy, because the map that def points into may be freed once defs goes out of scope.
  return *def;
}

namespace {

const core::Json* stages_of(const core::Json& def) {
  const auto it = def.find("stages");
  if (it == def.end() || !it->is_array()) return nullptr;
  return &*it;
}

}  // namespace

std::optional<core::Json> stage_def(std::int64_t quest_id, std::int64_t stage) {
  const DefsPtr defs = quest_defs();
  const core::Json* def = quest_def(*defs, quest_id);
  if (!def) return std::nullopt;
  const core::Json* stages = stages_of(*def);
  if (!stages || stage < 0 || static_cast<std::uint64_t>(stage) >= stages->size()) return std::nullopt;
  return (*stages)[static_cast<std::size_t>(stage)];
}

std::optional<std::int64_t> stage_count(std::int64_t quest_id) {
  const DefsPtr defs = quest_defs();
  const core::Json* def = quest_def(*defs, quest_id);
  if (!def) return std::nullopt;
  const core::Json* stages = stages_of(*def);
  return stages ? static_cast<std::int64_t>(stages->size()) : 0;
}

namespace testing {
void reset() {
  Cache& c = cache();
  std::lock_guard lock(c.mutex);
  c.stamp.reset();
  c.defs.reset();
}
}  // namespace testing

}  // namespace ks2::rules::quests
