/*
 * Reads the quest file into a shared, read-only table and keeps it in memory until the file's
 * stamp changes. load_quests compares the stamp under a lock and, on a change, parses the JSON,
 * with `build` checking each record and fetching its translated wording. One bad record rejects
 * the whole file, and the last good table, or an empty one, is served instead. A TableScope pins
 * one table for the current thread, so that a longer piece of work does not see the quests change
 * halfway.
 */
#include "client/world/quests/defs.h"

#include <algorithm>
#include <mutex>
#include <optional>

#include "client/i18n/lookups.h"
#include "client/i18n/records.h"
#include "core/error.h"
#include "core/files.h"
#include "core/log.h"
#include "rules/common/data_dir.h"
#include "rules/common/table_value.h"

namespace ks2::client::world::quests {

namespace tv = rules::table_value;

namespace {

// Shared by all threads; hold `mutex` while reading or writing the other members.
struct Cache {
  std::mutex mutex;
  std::optional<core::FileStamp> stamp;       // the version the table was read from
  std::optional<core::FileStamp> bad_logged;  // the last version logged as unreadable
  QuestTablePtr table;
};

Cache& cache() {
  static Cache c;
  return c;
}

// Stands in when there is nothing to serve, so callers of load_quests get a table and not a null
// pointer.
const QuestTablePtr& empty_table() {
  static const QuestTablePtr e = std::make_shared<const QuestTable>();
  return e;
}

std::int64_t need_integer(const Json& v, std::string_view what) {
  if (auto n = tv::integer_part(v, tv::Loose{.booleans = true})) return *n;
  throw core::ValueError(std::string(what) + " is not a whole number: " + v.dump());
}

// 0 for absent, null, false, 0 and the empty text; else the value made an integer.
std::int64_t level_of(const Json& q, std::string_view key) {
  const auto it = q.find(std::string(key));
  if (it == q.end() || !truth(*it)) return 0;
  return need_integer(*it, key);
}

// Any value that counts as false gives empty text, so 0 does not become "0"; another number such
// as 12 becomes "12".
std::string text_of(const Json& q, std::string_view key) {
  const auto it = q.find(std::string(key));
  if (it == q.end() || !truth(*it)) return {};
  return it->is_string() ? it->get<std::string>() : it->dump();
}

bool flag_of(const Json& q, std::string_view key) {
  const auto it = q.find(std::string(key));
  return it != q.end() && truth(*it);
}

// Keep this in step with `build`: a key read there but not listed here also lands in `extra`, and
// a key listed but not read is lost.
constexpr std::array<std::string_view, 13> KNOWN_KEYS{
    "id",          "name",          "summary", "category",  "stages",     "rewards",     "min_level",
    "auto_accept", "requires_done", "notice",  "max_level", "repeatable", "party_accept"};

QuestDef build(const Json& q) {
  if (!q.is_object()) throw core::DecodeError("a quest record is not a map");
  const auto id_it = q.find("id");
  if (id_it == q.end()) throw core::DecodeError("a quest record has no id");
  QuestDef d;
  d.id = need_integer(*id_it, "id");
  const std::string base = "quest." + std::to_string(d.id);
  // The wording is fetched while the table is built, so a cached table keeps it until the next
  // read.
  d.name = i18n::text("quests", base + ".name", text_of(q, "name"));
  d.summary = i18n::text("quests", base + ".summary", text_of(q, "summary"));
  // Not tested for truth as the name is, so a category of 0 is kept as "0".
  if (const auto it = q.find("category"); it != q.end()) {
    d.category = it->is_string() ? it->get<std::string>() : it->dump();
  }
  if (const auto it = q.find("stages"); it != q.end() && !it->is_null()) {
    if (!it->is_array())
      throw core::DecodeError("stages of quest " + std::to_string(d.id) + " is not a list");
    const Json stages = i18n::quest_stages(d.id, *it);
    d.stages.assign(stages.begin(), stages.end());
  }
  if (const auto it = q.find("rewards"); it != q.end() && !it->is_null()) {
    if (!it->is_object())
      throw core::DecodeError("rewards of quest " + std::to_string(d.id) + " is not a map");
    d.rewards = *it;
  }
  d.min_level = level_of(q, "min_level");
  d.max_level = level_of(q, "max_level");
  d.auto_accept = flag_of(q, "auto_accept");
  if (const auto it = q.find("requires_done"); it != q.end() && !it->is_null()) {
    if (!it->is_array()) throw core::DecodeError("requires_done is not a list");
    for (const Json& e : *it) d.requires_done.push_back(need_integer(e, "requires_done"));
  }
  d.notice = text_of(q, "notice");
  d.repeatable = flag_of(q, "repeatable");
  d.party_accept = flag_of(q, "party_accept");
  for (const auto& [key, value] : q.items()) {
    if (std::find(KNOWN_KEYS.begin(), KNOWN_KEYS.end(), key) == KNOWN_KEYS.end()) d.extra[key] = value;
  }
  return d;
}

}  // namespace

bool truth(const Json& v) {
  return core::truthy(v);
}

std::filesystem::path QUESTS_PATH() {
  return rules::data_dir::file(QUESTS_FILE);
}

std::string QuestDef::objective(std::int64_t stage) const {
  const Json* s = stage_at(stage);
  if (!s || !s->is_object()) return {};
  const auto it = s->find("objective");
  if (it == s->end() || !it->is_string()) return {};
  return it->get<std::string>();
}

// Stages count from 0. The pointer leads into this record, so keep hold of the table while using
// it.
const Json* QuestDef::stage_at(std::int64_t stage) const {
  if (stage < 0 || static_cast<std::uint64_t>(stage) >= stages.size()) return nullptr;
  return &stages[static_cast<std::size_t>(stage)];
}

// Looks only among the keys `build` did not recognise; a known key such as "rewards" is not found
// here.
const Json& QuestDef::block(std::string_view key) const {
  return core::member(extra, key);
}

QuestTable parse_quests(const Json& raw) {
  if (!raw.is_object()) throw core::DecodeError("the top level is not a map");
  QuestTable out;
  const auto it = raw.find("quests");
  if (it == raw.end()) return out;
  if (!it->is_array()) throw core::DecodeError("\"quests\" is not a list");
  for (const Json& q : *it) {
    QuestDef d = build(q);
    const std::int64_t id = d.id;
    // When an id occurs twice the later record replaces the earlier one.
    out.insert_or_assign(id, std::move(d));
  }
  return out;
}

QuestTable parse_quests_text(std::string_view text) {
  return parse_quests(core::parse_json(text));
}

namespace {
thread_local QuestTablePtr pinned;
}  // namespace

TableScope::TableScope() : outer_(pinned) {
  // Inside another scope load_quests returns the table already pinned, so nested scopes share the
  // outermost one. The destructor puts the previous pin back, so scopes must end in reverse order
  // and on the thread that opened them.
  pinned = load_quests();
}
TableScope::~TableScope() {
  pinned = outer_;
}

// A pinned table is returned before the file or the lock is touched, so neither a changed file nor
// `invalidate` affects a thread inside a TableScope.
QuestTablePtr load_quests() {
  if (pinned) return pinned;
  const std::filesystem::path path = QUESTS_PATH();
  const std::optional<core::FileStamp> stamp = core::file_stamp(path);
  if (!stamp) return empty_table();  // missing: the cache is kept for its return
  Cache& c = cache();
  std::lock_guard lock(c.mutex);
  if (c.table && c.stamp == stamp) return c.table;
  try {
    // The member is assigned only after parsing has succeeded, so a failure leaves the old table
    // in place. Earlier callers keep theirs through the shared pointer.
    c.table = std::make_shared<const QuestTable>(parse_quests_text(core::read_file(path)));
  } catch (const core::Error& e) {
    // One log line for each bad version of the file, however often it is tried.
    if (c.bad_logged != stamp) {
      c.bad_logged = stamp;
      core::log::get("ks2.quests")
          ->error("{} unreadable: {} ({}); the quests read before stay until the file is mended",
                  path.string(), e.what(), e.kind());
    }
    if (!c.table) c.table = empty_table();
  } catch (const std::exception& e) {
    if (c.bad_logged != stamp) {
      c.bad_logged = stamp;
      core::log::get("ks2.quests")
          ->error("{} unreadable: {}; the quests read before stay until the file is mended", path.string(),
                  e.what());
    }
    if (!c.table) c.table = empty_table();
  }
  // Set after a failure too, so that a broken file is not parsed again on every call; the next try
  // comes when the stamp changes or after `invalidate`.
  c.stamp = stamp;
  return c.table;
}

void invalidate() {
  Cache& c = cache();
  std::lock_guard lock(c.mutex);
  // Only the stamp is dropped, which forces a new read; the table stays as the fallback in case
  // that read fails.
  c.stamp.reset();
}

namespace testing {
// Also forgets the fallback table and the logged version, but leaves a thread's pinned table
// alone.
void reset() {
  Cache& c = cache();
  std::lock_guard lock(c.mutex);
  c.stamp.reset();
  c.bad_logged.reset();
  c.table.reset();
}
}  // namespace testing

}  // namespace ks2::client::world::quests
