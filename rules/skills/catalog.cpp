// The skill catalog: the vocabulary's lookups, the table and its reload, and the
// one-line lookups over one entry.
#include <cstdlib>
#include <mutex>
#include <string>
#include <unordered_map>

#include "core/error.h"
#include "core/files.h"
#include "core/log.h"
#include "core/text.h"
#include "rules/common/data_dir.h"
#include "rules/common/table_file.h"
#include "rules/common/table_value.h"
#include "rules/skills/skills.h"
#include "rules/skills/values.h"

namespace ks2::rules::skills {

using detail::int_of;
using detail::member;
using detail::member_int_set;

std::optional<std::string_view> status_name(Int status_id) {
  for (const auto& [id, word] : STATUS_NAMES) {
    if (id == status_id) return word;
  }
  return std::nullopt;
}

std::optional<Int> side_code(std::string_view side) {
  for (const auto& [word, code] : SIDE_CODES) {
    if (word == side) return code;
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------------------
// The table

SkillEntry Table::find(Int id) const {
  // index_ holds positions in entries_, not the entries themselves, so the two must change
  // together; put keeps them in step. An unknown id gives null.
  auto it = index_.find(id);
  return it == index_.end() ? nullptr : entries_[it->second].second;
}

void Table::put(Int id, SkillEntry entry) {
  // The position offered is the size before the append, which is where emplace_back then places
  // the entry. A repeated id keeps its first place and takes the later record: ids 5, 7, 5 leave
  // two entries, 5 first, holding the third record.
  auto [it, fresh] = index_.try_emplace(id, entries_.size());
  if (fresh) {
    entries_.emplace_back(id, std::move(entry));
  } else {
    entries_[it->second].second = std::move(entry);
  }
}

namespace {

// The status block's figures feed sums and spreads of 64-bit integers: a figure that is not
// a whole number or lies beyond STATUS_FIGURE_MAX is refused here, where the file is read.
void check_status_figures(const core::Json& entry, const std::string& where) {
  const core::Json* block = member(entry, "status");
  if (!block || !block->is_object()) return;
  for (const char* key : {"rounds", "magnitude", "magnitude_max"}) {
    const core::Json* v = member(*block, key);
    if (!v) continue;
    const std::string what = where + " status " + key;
    const std::optional<Int> n = table_value::integer_part(*v);
    if (!n) throw core::DecodeError(what + ": not a whole number: " + core::dump_json(*v));
    if (*n < -STATUS_FIGURE_MAX || *n > STATUS_FIGURE_MAX)
      throw core::DecodeError(what + ": " + std::to_string(*n) + " is beyond " +
                              std::to_string(STATUS_FIGURE_MAX));
  }
}

}  // namespace

// Damage that raises a core::Error is reported in error instead of thrown, and the entries put
// before it stay in the table. If the third of four entries has no id, the first two are kept, the
// fourth is not looked at, and the table is not marked whole.
Parsed parse_catalog(std::string_view text) {
  Parsed out;
  try {
    if (!core::text::valid_utf8(text)) throw core::DecodeError("not UTF-8 text");
    core::Json doc = core::parse_json(text);
    if (!doc.is_object()) throw core::DecodeError("the top level is not an object");
    auto list = doc.find("skills");
    if (list == doc.end()) return out;
    if (!list->is_array()) throw core::DecodeError("skills is not a list");
    std::size_t n = 0;
    for (auto& element : *list) {
      // Counted from 1 and before the first check, so a message about the first element says
      // "entry 1".
      ++n;
      if (!element.is_object()) throw core::DecodeError("entry " + std::to_string(n) + " is not an object");
      auto id = element.find("id");
      if (id == element.end()) throw core::DecodeError("entry " + std::to_string(n) + " has no id");
      const Int key = int_of(*id, "entry " + std::to_string(n) + " id");
      check_status_figures(element, "entry " + std::to_string(n));
      // The element is moved out of the document to spare a deep copy, so the id and the status
      // figures have to be read before this step.
      out.table.put(key, std::make_shared<const core::Json>(std::move(element)));
    }
    out.table.mark_whole();
  } catch (const core::Error& e) {
    out.error = e.what();
  }
  return out;
}

namespace {

// 64 shifted left by 20 is 67,108,864 bytes, or 64 MiB.
constexpr std::size_t CATALOG_MAX_BYTES = std::size_t{64} << 20;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.skills");
}

struct Settings {
  std::filesystem::path path;
  bool unlock_all = false;
  bool free_casts = false;
};

// An empty path variable counts as unset. The two switches turn on for exactly "1"; "true" or "0"
// leaves them off.
Settings settle() {
  Settings s;
  const char* p = std::getenv("KS2_SKILLS_PATH");
  s.path = p != nullptr && *p != '\0' ? std::filesystem::path(p) : data_dir::file(SKILLS_FILE);
  const char* u = std::getenv("KS2_UNLOCK_ALL_RANKS");
  s.unlock_all = u != nullptr && std::string_view(u) == "1";
  const char* f = std::getenv("KS2_FREE_CASTS");
  s.free_casts = f != nullptr && std::string_view(f) == "1";
  return s;
}

std::mutex g_mutex;
std::optional<Settings> g_settings;

// The caller must hold g_mutex, which is not recursive and so is not taken here. The environment
// is read on the first call and kept until testing::reset, so a variable changed in between goes
// unseen. The reference is valid under the lock; the public getters copy out the value they need.
const Settings& settings_locked() {
  if (!g_settings) g_settings = settle();
  return *g_settings;
}

// Turns a reported error into an exception that carries the partial table along, which is how the
// entries ahead of the damage reach the TableFile. The moves are explicit because returning a
// member of a local would otherwise copy it.
Table parse_whole(std::string_view bytes) {
  Parsed parsed = parse_catalog(bytes);
  if (!parsed.error.empty()) throw table_file::Damaged<Table>(parsed.error, std::move(parsed.table));
  return std::move(parsed.table);
}

// A damaged or half-written file never takes the place of the table in use: an empty or
// shortened catalog would drop skills from loadouts and open the rebirth gate. Before
// any table, the entries read ahead of the damage serve. A file gone for a moment keeps
// the table too.
table_file::TableFile<Table>& table() {
  static table_file::TableFile<Table> t(
      {.name = std::string(SKILLS_FILE),
       .logger = "ks2.skills",
       .max_bytes = CATALOG_MAX_BYTES,
       .keep_missing = true,
       .keep_last_good = true,
       .unreadable =
           [](const std::string& why, bool kept) {
             // This calls skills_path, which locks g_mutex, so nothing may reach table() while
             // holding that mutex.
             logger()->error("{} unreadable -- {}: {}", skills_path().filename().string(),
                             kept ? "the last table stays" : "the entries read ahead of the damage serve",
                             why);
           }},
      [] { return skills_path(); }, parse_whole);
  return t;
}

}  // namespace

std::filesystem::path skills_path() {
  std::lock_guard lock(g_mutex);
  return settings_locked().path;
}

bool unlock_all_ranks() {
  std::lock_guard lock(g_mutex);
  return settings_locked().unlock_all;
}

bool free_casts() {
  std::lock_guard lock(g_mutex);
  return settings_locked().free_casts;
}

// The pointer keeps its table alive for the holder, even when a reload puts another in its place.
// Calls made one after the other may therefore see different tables; hold one pointer where
// several lookups must agree.
std::shared_ptr<const Table> _load() {
  return table().get();
}

SkillEntry get(const core::Json& skill_id) {
  return get(int_of(skill_id, "skill id"));
}

SkillEntry get(Int skill_id) {
  return _load()->find(skill_id);
}

std::vector<std::pair<Int, SkillEntry>> catalog() {
  return _load()->entries();
}

// ---------------------------------------------------------------------------------------
// One entry

std::optional<Int> catalog_int(const core::Json& v) {
  // The empty label is harmless, as the message is dropped with the exception. Just a ValueError
  // becomes nothing; other exceptions pass through.
  try {
    return int_of(v, "");
  } catch (const core::ValueError&) {
    return std::nullopt;
  }
}

std::string_view kind_of(const core::Json& skill) {
  return detail::member_text(skill, "kind");
}

Int rank_of(const core::Json& skill) {
  const Int r = detail::member_int(skill, "rank", 1);
  // Ranks outside 1 to 4 are pulled to the nearer end: 0 becomes 1 and 9 becomes 4.
  return std::clamp<Int>(r, 1, 4);
}

std::string element_of(const core::Json& skill) {
  const core::Json* e = member(skill, "element");
  // Null, false, 0 and empty text all mean no element; a value that is set but is not text throws.
  if (!e || !core::truthy(*e)) return "";
  if (!e->is_string()) throw core::ValueError("element: not text: " + core::dump_json(*e));
  return core::text::lower(e->get_ref<const std::string&>());
}

// True for ranks 2 and 4. The clamp in rank_of comes first, so a stored 7 counts as 4 and is multi
// as well.
bool is_multi(const core::Json& skill) {
  return rank_of(skill) % 2 == 0;
}

core::Json status_of(const core::Json& skill) {
  const core::Json* s = member(skill, "status");
  // A missing, mistyped or empty block becomes an empty object, so callers can look up members
  // without checking the kind.
  if (!s || !s->is_object() || s->empty()) return core::Json::object();
  return *s;
}

bool _class_gate(const core::Json& skill, Int class_byte, Int gender) {
  const core::Json* classes = member(skill, "classes");
  // No list, or an empty one, opens the skill to every class and gender.
  if (!classes || (classes->is_array() && classes->empty())) return true;
  if (!classes->is_array()) throw core::ValueError("classes: not a list of [class, gender] pairs");
  // The loop does not stop at a match, so a malformed pair later in the list throws for every
  // character and not just for those it fails to match first.
  bool found = false;
  for (const core::Json& pair : *classes) {
    if (!pair.is_array() || pair.size() != 2)
      throw core::ValueError("classes: not a [class, gender] pair: " + core::dump_json(pair));
    const Int c = int_of(pair[0], "classes");
    const Int g = int_of(pair[1], "classes");
    if (c == class_byte && g == gender) found = true;
  }
  return found;
}

Int tier_of(const core::Json& character) {
  // The switch is asked before the record, so with it on the character's own tier field is not
  // read at all.
  if (unlock_all_ranks()) return TIER_DROW;
  return std::max(TIER_BASE, member_int_set(character, TIER_FIELD, TIER_BASE));
}

namespace testing {

void reset() {
  {
    // The lock is released before the table is touched, because the table's callbacks take the
    // same mutex through skills_path. Both steps are needed: the settings hold the path and the
    // table holds what was read from it.
    std::lock_guard lock(g_mutex);
    g_settings.reset();
  }
  table().invalidate();
}

}  // namespace testing

}  // namespace ks2::rules::skills
