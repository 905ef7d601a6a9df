/*
 * Parses the title table, putting each name through the namer as it goes, and answers lookups for
 * a title's name, colour and overhead line. Lookups go through tables(), which also remembers the
 * last table that parsed, so a broken file loses its names but keeps its tier colours. The namer,
 * the test path and that last good table share g_mu, which must not be held while the table reader
 * is called.
 */
#include "rules/titles.h"

#include <mutex>
#include <optional>
#include <utility>

#include "core/error.h"
#include "core/text.h"
#include "rules/common/data_dir.h"
#include "rules/common/table_file.h"
#include "rules/common/table_value.h"

namespace ks2::rules::titles {

namespace {

using core::Json;

std::mutex g_mu;
Namer g_namer;
std::shared_ptr<const Table> g_last_good;  // whose tier colours are in force

Namer namer() {
  std::lock_guard lock(g_mu);
  return g_namer;
}

// A name need not be a string: null becomes empty text and the number 7 becomes "7", so neither
// fails the file.
std::string text_form(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return {};
  return core::dump_json(v, {.indent = -1, .ascii = false});
}

Rgb colour_of(const Json& v, std::string_view what) {
  if (!v.is_array() || v.size() < 3)
    throw core::ValueError(std::string(what) + ": not a list of three channels");
  auto channel = [&](std::size_t i) {
    // The range is checked before the narrowing, which would turn 256 into 0; a channel out of
    // range throws and fails the whole file.
    return static_cast<std::uint8_t>(table_value::require_integer_part(v[i], what, 0, 255));
  };
  return Rgb{channel(0), channel(1), channel(2)};
}

// The file a test points the reader at (testing::set_path); no setting of the shipped
// programs names another file than the data folder's.
std::optional<std::filesystem::path> g_test_path;

std::optional<std::filesystem::path> named_path() {
  std::lock_guard lock(g_mu);
  return g_test_path;
}

// Whether `held` is titles_path() as it stands. Asked on every lookup between two looks at
// the file, so the data folder's file path is built again only when the folder changes.
bool is_titles_path(const std::filesystem::path& held) {
  if (const auto named = named_path()) return held.native() == named->native() || held == *named;
  struct Built {
    std::uint64_t generation = 0;
    std::filesystem::path file;
  };
  thread_local std::optional<Built> built;
  // The count read before the folder: a folder set in between is built again next time.
  const std::uint64_t generation = data_dir::generation();
  if (!built || built->generation != generation) built = Built{generation, data_dir::file(TITLES_FILE)};
  return held.native() == built->file.native() || held == built->file;
}

// The table's reader: it holds the design's `_cache` and `_checked`.
table_file::TableFile<Table>& table() {
  static table_file::TableFile<Table> t(
      {.name = std::string(TITLES_FILE),
       .logger = "ks2.titles",
       .recheck_seconds = RECHECK_SECONDS,
       .same_path = is_titles_path,
       .watched = false},  // timed by the file system itself
      [] { return titles_path(); }, parse);
  return t;
}

const Json* entry_of(const Table& t, std::int64_t title_id) {
  auto it = t.by_id.find(title_id);
  if (it == t.by_id.end() || it->second.empty()) return nullptr;
  return &it->second;
}

}  // namespace

std::filesystem::path titles_path() {
  if (auto named = named_path()) return *std::move(named);
  return data_dir::file(TITLES_FILE);
}

Table parse(std::string_view bytes) {
  if (!core::text::valid_utf8(bytes)) throw core::DecodeError("not valid UTF-8");
  Json doc = core::parse_json(bytes);
  if (!doc.is_object()) throw core::DecodeError("the top level is not an object");
  // Copied once before the loop, so one table never mixes the names of two namers, and the namer
  // runs without g_mu held.
  const Namer name_in_language = namer();
  Table out;
  if (auto it = doc.find("titles"); it != doc.end() && !it->is_null()) {
    if (!it->is_array()) throw core::DecodeError("titles is not a list");
    for (const Json& entry : *it) {
      if (!entry.is_object()) throw core::DecodeError("a title is not an object");
      auto id_at = entry.find("id");
      if (id_at == entry.end()) throw core::DecodeError("a title has no id");
      std::int64_t id = table_value::require_integer_part(*id_at, "a title's id");
      std::string english;
      if (auto n = entry.find("name"); n != entry.end()) english = text_form(*n);
      Json copy = entry;
      // Set even when the entry has no name, in which case the namer receives empty text.
      copy["name"] = name_in_language ? name_in_language(id, english) : english;
      // Must come before the assignment below, which would make the id look already known. Ids 5,
      // 7, 5 give the order 5, 7, with the third entry kept for 5.
      if (!out.by_id.contains(id)) out.in_order.push_back(id);
      out.by_id[id] = std::move(copy);
    }
  }
  if (auto it = doc.find("tier_colors"); it != doc.end() && core::truthy(*it)) {
    if (!it->is_object()) throw core::DecodeError("tier_colors is not an object");
    for (const auto& [key, colour] : it->items()) {
      auto tier = table_value::integer_text(key);
      if (!tier) throw core::ValueError("tier_colors: the tier '" + key + "' is not an integer");
      out.tier_colors[*tier] = colour_of(colour, "tier_colors " + key);
    }
  }
  // A default table keeps false, which is how tables() tells a file that parsed, even one without
  // titles, from the empty table.
  out.parsed = true;
  return out;
}

namespace {

// The table as the file stands, and the one whose tier colours are in force (it, when it
// parsed), under one lock.
std::pair<std::shared_ptr<const Table>, std::shared_ptr<const Table>> tables() {
  // Fetched before g_mu is taken: a read may run titles_path and parse, which lock g_mu
  // themselves, and a std::mutex must not be locked twice by one thread.
  std::shared_ptr<const Table> t = table().get();
  std::lock_guard lock(g_mu);
  // A missing or unreadable file gives no titles but still the colours of the last good read, or
  // null if none has parsed yet.
  if (!t->parsed) return {t, g_last_good};
  if (g_last_good != t) g_last_good = t;
  return {t, t};
}

}  // namespace

std::shared_ptr<const Table> all_titles() {
  return tables().first;
}

void invalidate() {
  table().invalidate();
}

void set_namer(Namer n) {
  {
    std::lock_guard lock(g_mu);
    g_namer = std::move(n);
  }
  // Dropped only after the new namer is in place; the other way round, a read in between could
  // cache names from the old one.
  invalidate();
}

std::string title_name(std::int64_t title_id) {
  if (title_id == 0) return {};
  auto t = all_titles();
  const Json* entry = entry_of(*t, title_id);
  if (entry == nullptr) return {};
  auto n = entry->find("name");
  return n == entry->end() ? std::string() : text_form(*n);
}

Rgb title_color(std::int64_t title_id, Rgb fallback) {
  const auto [t, colours] = tables();
  std::int64_t tier = 0;
  if (const Json* entry = entry_of(*t, title_id)) {
    // A boolean or non-integer tier counts as tier 0, which the file may give a colour of its own;
    // the fallback applies when the tier has none.
    if (auto it = entry->find("tier"); it != entry->end() && !it->is_boolean()) {
      tier = table_value::integer_part(*it).value_or(0);
    }
  }
  if (!colours) return fallback;
  auto it = colours->tier_colors.find(tier);
  return it == colours->tier_colors.end() ? fallback : it->second;
}

std::string title_line(std::int64_t title_id, std::string_view guild_name, std::string_view spouse) {
  if (title_id == 0) return {};
  auto t = all_titles();
  const Json* entry = entry_of(*t, title_id);
  if (entry == nullptr) return {};
  std::string name;
  if (auto n = entry->find("name"); n != entry->end()) name = text_form(*n);
  // Presence is enough here, so a guild_rank of 0 or null counts, whereas spouse must be truthy.
  // Without a guild name, an entry with both keys can still take the spouse form: "Ann" and
  // "Beloved" give "Ann's Beloved".
  if (entry->contains("guild_rank") && !guild_name.empty()) return std::string(guild_name) + " " + name;
  if (auto s = entry->find("spouse"); s != entry->end() && core::truthy(*s) && !spouse.empty()) {
    return std::string(spouse) + "'s " + name;
  }
  return name;
}

namespace testing {
void reset() {
  {
    std::lock_guard lock(g_mu);
    g_namer = nullptr;
    // Invalidating the reader does not clear this pointer, so without the reset the old colours
    // would stay in force until another file parsed.
    g_last_good.reset();
  }
  invalidate();
}

void set_path(std::optional<std::filesystem::path> path) {
  {
    std::lock_guard lock(g_mu);
    g_test_path = std::move(path);
  }
  invalidate();
}
}  // namespace testing

}  // namespace ks2::rules::titles
