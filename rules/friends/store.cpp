/*
 * Defines the shape of the friends document and the edits that cut across its tables. The
 * constructor hands `check_document` and `fill_defaults` to the shared store front, which does the
 * loading and saving; the `doc` helpers then give the rules access to tables and entries within a
 * read or edit. Tables are keyed by `key_of` for a character and by `bond_key` for a pair, and
 * `forget_character` relies on those forms to find every entry. An edit reports through `changed`
 * whether there is something to save.
 */
#include "rules/friends/store.h"

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "core/error.h"
#include "rules/common/data_dir.h"
#include "rules/common/table_value.h"

namespace ks2::rules::friends {

namespace {

constexpr std::string_view FILE_NAME = "friends.json";
// The order is the one in which `fill_defaults` adds tables. A name added here also needs its own
// branch in `check_table`, or its entries are checked as lists of message rows.
constexpr std::array<std::string_view, 7> TABLES{"links",    "blocks",    "bonds",  "mail",
                                                 "settings", "marriages", "history"};

// Keeps an unset variable (nullopt) apart from one set to empty text, and copies the value because
// the environment owns the pointer.
std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

double decimal(const std::string& name, const std::string& text) {
  const std::optional<double> d = table_value::real_text(text);
  if (!d) throw core::ValueError(name + ": not a decimal number: '" + text + "'");
  return *d;
}

// Missing members pass, since the readers have a fallback for them. "from" may be a number, text
// or null, all of which `id_of` accepts.
std::string check_rows(std::string_view table, const std::string& key, const core::Json& rows) {
  const std::string at = std::string(table) + " " + key + ": ";
  if (!rows.is_array()) return at + "not a list";
  for (const auto& row : rows) {
    if (!row.is_object()) return at + "a row that is not an object";
    for (std::string_view n : {"id", "time"})
      if (const auto it = row.find(n); it != row.end() && !it->is_number())
        return at + std::string(n) + " is not a number";
    if (const auto it = row.find("from");
        it != row.end() && !it->is_number() && !it->is_string() && !it->is_null())
      return at + "from is not an id";
    for (std::string_view n : {"name", "text"})
      if (const auto it = row.find(n); it != row.end() && !it->is_string())
        return at + std::string(n) + " is not text";
  }
  return {};
}

// Stops at the first fault and names the table and key, so that the logged reason leads to the
// entry.
std::string check_table(std::string_view name, const core::Json& t) {
  if (!t.is_object()) return std::string(name) + " is not an object";
  for (const auto& [k, v] : t.items()) {
    const std::string at = std::string(name) + " " + k + ": ";
    if (name == "links" || name == "blocks") {
      if (!v.is_object()) return at + "not an object";
      for (const auto& [other, when] : v.items())
        if (!when.is_number()) return at + other + " has a time that is not a number";
    } else if (name == "bonds") {
      if (!v.is_object()) return at + "not an object";
      for (std::string_view n : {"points", "today"})
        if (const auto it = v.find(n); it != v.end() && !it->is_number())
          return at + std::string(n) + " is not a number";
      if (const auto it = v.find("day"); it != v.end() && !it->is_string()) return at + "day is not text";
    } else if (name == "settings") {
      if (!v.is_object()) return at + "not an object";
      for (std::string_view n : {"allow_add", "refuse_msg"})
        if (const auto it = v.find(n); it != v.end() && !it->is_boolean())
          return at + std::string(n) + " is not true or false";
    } else if (name == "marriages") {
      if (!v.is_number()) return at + "the wedding time is not a number";
    } else {  // mail, history
      std::string fault = check_rows(name, k, v);
      if (!fault.empty()) return fault;
    }
  }
  return {};
}

}  // namespace

std::string check_document(const core::Json& d) {
  if (!d.is_object()) return "not a JSON object";
  for (std::string_view name : TABLES) {
    const auto it = d.find(name);
    // A missing table is no fault, because `fill_defaults` can add it; only a present one of the
    // wrong shape is.
    if (it == d.end()) continue;
    std::string fault = check_table(name, *it);
    if (!fault.empty()) return fault;
  }
  if (const auto it = d.find("next_mail"); it != d.end() && !it->is_number_integer())
    return "next_mail is not an integer";
  return {};
}

void fill_defaults(core::Json& d) {
  // Members already there are left alone, whatever they hold.
  for (std::string_view name : TABLES)
    if (!d.contains(name)) d[std::string(name)] = core::Json::object();
  if (!d.contains("next_mail")) d["next_mail"] = 1;
}

std::string key_of(std::int64_t char_id) {
  return std::to_string(char_id);
}

std::string bond_key(std::int64_t a, std::int64_t b) {
  // Compares as numbers, not as text: for 10 and 9 text order would put "10" first and give a
  // second key for the same pair. The parameters are copies, so the caller's ids are not swapped.
  if (b < a) std::swap(a, b);
  return std::to_string(a) + ":" + std::to_string(b);
}

std::int64_t id_of(const core::Json& v) {
  // The type is tested first, so null, true or a list gives 0 without reaching `whole`.
  if (v.is_number() || v.is_string()) return table_value::whole(v).value_or(0);
  return 0;
}

Settings settings_from_env() {
  Settings s;
  const std::optional<std::string> path = env("KS2_FRIENDS_PATH");
  s.path = path && !path->empty() ? fs::path(*path) : data_dir::file(FILE_NAME);
  s.save_delay = store::save_delay_from_env();
  const std::optional<std::string> hot = env("KS2_FRIENDS_HOT_SECONDS");
  if (hot && !hot->empty())
    s.hot_seconds = decimal("KS2_FRIENDS_HOT_SECONDS", *hot);
  else
    s.hot_seconds = env("KS2_SAVE_DELAY") == std::optional<std::string>("0") ? 0.0 : 1.0;
  return s;
}

FriendStore::FriendStore(Settings settings)
    : Front(store::module_options(settings, {.logger = "ks2.friends",
                                             .fill_defaults = fill_defaults,
                                             .check = check_document,
                                             .quiet_saves = true,
                                             .recheck_seconds = RECHECK_SECONDS,
                                             .dump = {.indent = -1, .ascii = true}})),
      hot_ns_(static_cast<std::int64_t>(std::max(0.0, std::min(settings.hot_seconds, 1e9)) * 1e9)) {}

// A steady clock, so that setting the system time can neither stretch nor cut short the interval
// used by `hot`.
std::int64_t FriendStore::steady_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool FriendStore::flush() {
  return flush_logged("ks2.friends", "friends.json");
}

void FriendStore::reload() {
  store_.reload();
}

namespace doc {

core::Json& table(core::Json& d, std::string_view name) {
  core::Json& t = d[std::string(name)];
  // Anything else stored under the name is thrown away here, so this overload belongs in edits
  // that mean to write the table.
  if (!t.is_object()) t = core::Json::object();
  return t;
}

const core::Json& table(const core::Json& d, std::string_view name) {
  // Static, because the function returns a reference that must outlive the call.
  static const core::Json empty = core::Json::object();
  const auto it = d.find(name);
  return it != d.end() && it->is_object() ? *it : empty;
}

const core::Json* entry(const core::Json& d, std::string_view name, std::string_view key) {
  const core::Json& t = table(d, name);
  const auto it = t.find(key);
  return it == t.end() ? nullptr : &*it;
}

// Unlike the mutable `table`, this adds nothing, so a look-up that finds no entry leaves the
// document untouched. The pointer goes straight into the document and must not be kept past the
// edit.
core::Json* entry(core::Json& d, std::string_view name, std::string_view key) {
  const auto t = d.find(name);
  if (t == d.end() || !t->is_object()) return nullptr;
  const auto it = t->find(key);
  return it == t->end() ? nullptr : &*it;
}

}  // namespace doc

std::int64_t rename_character(FriendStore& store, std::int64_t char_id, std::string_view new_name) {
  return store.edit([&](core::Json& d, bool& changed) {
    std::int64_t count = 0;
    // Only mail rows hold a copy of the sender's name; history rows have none to update.
    for (auto& [owner, box] : doc::table(d, "mail").items()) {
      if (!box.is_array()) continue;
      for (auto& row : box) {
        if (!row.is_object() || id_of(row.value("from", core::Json())) != char_id) continue;
        row["name"] = std::string(new_name);
        ++count;
      }
    }
    changed = count > 0;
    return count;
  });
}

std::set<std::int64_t> forget_character(FriendStore& store, std::int64_t char_id) {
  return store.edit([&](core::Json& d, bool& changed) {
    const std::string cid = key_of(char_id);
    // Collected as key text, since table keys are text, and turned into ids once at the end.
    std::set<std::string> touched;
    for (std::string_view name : {"links", "blocks"}) {
      core::Json& t = doc::table(d, name);
      // Both directions are cleared. For character 7, its own row {"9": t} touches 9, and a row
      // "12" that holds "7" touches 12. The own row is read before it is erased, as `own` is
      // invalid afterwards.
      if (const auto own = t.find(cid); own != t.end()) {
        if (own->is_object())
          for (const auto& [other, when] : own->items()) touched.insert(other);
        t.erase(cid);
      }
      for (auto& [owner, row] : t.items())
        if (row.is_object() && row.erase(cid) > 0) touched.insert(owner);
    }
    core::Json& mail = doc::table(d, "mail");
    // The character's own box goes first, so the loop below sees only other owners and does not
    // report the character itself.
    mail.erase(cid);
    for (auto& [owner, box] : mail.items()) {
      if (!box.is_array()) continue;
      core::Json kept = core::Json::array();
      for (auto& row : box)
        if (!row.is_object() || id_of(row.value("from", core::Json())) != char_id)
          kept.push_back(std::move(row));
      // Rows moved into `kept` leave emptied elements behind in `box`, but its size is unchanged,
      // so the comparison still shows whether any row was dropped.
      if (kept.size() != box.size()) touched.insert(owner);
      box = std::move(kept);
    }
    doc::table(d, "settings").erase(cid);
    for (std::string_view name : {"bonds", "marriages", "history"}) {
      core::Json& t = doc::table(d, name);
      // Keys are gathered first and erased after the loop, because erasing while iterating would
      // invalidate the iteration.
      std::vector<std::string> gone;
      for (const auto& [key, v] : t.items()) {
        const auto colon = key.find(':');
        if (colon == std::string::npos) continue;
        // Each half is compared whole: "7:12" matches 7 and touches 12, while "17:20" does not
        // match 7.
        const std::string a = key.substr(0, colon), b = key.substr(colon + 1);
        if (a == cid) {
          gone.push_back(key);
          touched.insert(b);
        } else if (b == cid) {
          gone.push_back(key);
          touched.insert(a);
        }
      }
      for (const std::string& key : gone) t.erase(key);
    }
    changed = true;
    std::set<std::int64_t> out;
    for (const std::string& k : touched) {
      // Hand-edited or foreign keys may not be ids; empty text or anything with a non-digit, such
      // as "-5" or "abc", is left out of the answer.
      if (k.empty() || k.find_first_not_of("0123456789") != std::string::npos) continue;
      if (const auto id = table_value::integer_text(k)) out.insert(*id);
    }
    return out;
  });
}

bool has_mark(FriendStore& store, std::string_view table, std::int64_t char_id, std::string_view mark) {
  return store.read([&](const core::Json& d) {
    const core::Json* row = doc::entry(d, table, key_of(char_id));
    if (row == nullptr || !row->is_object()) return false;
    const auto it = row->find(mark);
    return it != row->end() && it->is_boolean() && it->get<bool>();
  });
}

bool set_mark(FriendStore& store, std::string_view table, std::int64_t char_id, std::string_view mark) {
  return store.edit([&](core::Json& d, bool& changed) {
    core::Json& row = doc::table(d, table)[key_of(char_id)];
    if (!row.is_object()) row = core::Json::object();
    core::Json& m = row[std::string(mark)];
    // If the mark is already true, the look-ups above found everything in place and added nothing,
    // so returning without `changed` is right. A null, false or other value falls through and
    // becomes true.
    if (m.is_boolean() && m.get<bool>()) return false;
    m = true;
    changed = true;
    return true;
  });
}

}  // namespace ks2::rules::friends
