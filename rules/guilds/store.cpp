/*
 * Decides whether a guild document is sound and gives the rule code its lookups into it.
 * check_document walks the JSON from the top down and returns the first fault as text, or an empty
 * string. The doc functions find guild records and member entries by id, name or character; their
 * mutable forms serve store.edit and their const forms store.read. all_guilds, get and by_name
 * wrap these lookups in one read and turn the records into Guild values before the call ends, so
 * callers hold no pointer into the document.
 */
#include "rules/guilds/store.h"

#include <algorithm>
#include <utility>

#include "core/text.h"
#include "rules/guilds/ranks.h"

namespace ks2::rules::guilds {

namespace {

// Only missing keys are added; a key present with the wrong type is left for check_document to
// report. next_id starts at 1, as 0 means no guild to find and get.
void fill_defaults(core::Json& doc) {
  if (!doc.contains("next_id")) doc["next_id"] = 1;
  if (!doc.contains("guilds")) doc["guilds"] = core::Json::object();
}

// Passes an absent key, a null or any JSON number, whole or not; a number written as text fails.
bool number_or_null(const core::Json& obj, std::string_view key) {
  const auto it = obj.find(key);
  return it == obj.end() || it->is_null() || it->is_number();
}
// Null fails here, unlike in number_or_null: a text field is either left out or holds a string.
bool text_or_absent(const core::Json& obj, std::string_view key) {
  const auto it = obj.find(key);
  return it == obj.end() || it->is_string();
}

// Checks one id-keyed map of a guild. A missing map is sound, but a null one is a fault. The text
// names the map, the entry and the field, and check_guild puts the guild in front: a text rank for
// member 12 of guild 3 gives "guild 3: members 12: rank is not a number".
std::string check_map(const core::Json& record, std::string_view key,
                      const std::vector<std::string_view>& numbers) {
  const auto it = record.find(key);
  if (it == record.end()) return {};
  if (!it->is_object()) return std::string(key) + " is not an object";
  for (const auto& [k, v] : it->items()) {
    if (!id_of_key(k)) return std::string(key) + " has a key that is not an id: " + k;
    if (!v.is_object()) return std::string(key) + " " + k + " is not an object";
    if (!text_or_absent(v, "name")) return std::string(key) + " " + k + ": name is not text";
    for (std::string_view n : numbers)
      if (!number_or_null(v, n))
        return std::string(key) + " " + k + ": " + std::string(n) + " is not a number";
  }
  return {};
}

std::string check_guild(const std::string& key, const core::Json& g) {
  const std::string at = "guild " + key + ": ";
  if (!g.is_object()) return at + "not an object";
  // The id has to be present and a whole number, while the other numeric fields may be missing or
  // null: doc::sorted orders the records by it.
  const auto id = g.find("id");
  if (id == g.end() || !id->is_number_integer()) return at + "id is not an integer";
  if (!g.contains("name") || !g["name"].is_string()) return at + "name is not text";
  // Either of the two may be missing, but a null one is a fault, because a present key must hold
  // an object.
  for (std::string_view p : {"founder", "leader"}) {
    const auto it = g.find(p);
    if (it == g.end()) continue;
    if (!it->is_object() || !number_or_null(*it, "id") || !text_or_absent(*it, "name"))
      return at + std::string(p) + " is not an id and a name";
  }
  for (std::string_view n : {"gold", "exp", "level", "war_exp", "online_seconds", "created"})
    if (!number_or_null(g, n)) return at + std::string(n) + " is not a number";
  if (!text_or_absent(g, "upkeep_day")) return at + "upkeep_day is not text";
  if (const auto it = g.find("gods"); it != g.end() && !it->is_null()) {
    if (!it->is_array()) return at + "gods is not a list";
    for (const auto& v : *it)
      if (!v.is_number()) return at + "gods holds a value that is not a number";
  }
  if (const auto it = g.find("message"); it != g.end() && !it->is_null()) {
    if (!it->is_array()) return at + "message is not a list";
    for (const auto& v : *it)
      if (!v.is_string()) return at + "message holds a line that is not text";
  }
  if (const auto it = g.find("under_floor"); it != g.end() && !it->is_boolean() && !it->is_null())
    return at + "under_floor is not true or false";
  struct MapShape {
    std::string_view key;
    std::vector<std::string_view> numbers;
  };
  // Built once, on the first call. A numeric field added to one of these maps needs its name here,
  // or a wrong type in it goes unreported.
  static const std::vector<MapShape> maps{
      {"members",
       {"rank", "contribute", "service", "service_spent", "joined", "online_seconds", "last_seen", "major",
        "minor"}},
      {"applicants", {"since"}},
      {"departed", {"contribute"}},
  };
  for (const MapShape& m : maps) {
    std::string fault = check_map(g, m.key, m.numbers);
    if (!fault.empty()) return at + fault;
  }
  return {};
}

}  // namespace

// Keys it does not know are ignored, and a document without guilds is sound. For titan only the
// outer type is checked; the board's own code tests week and seconds as it reads them.
std::string check_document(const core::Json& doc) {
  if (!doc.is_object()) return "not a JSON object";
  if (!number_or_null(doc, "next_id")) return "next_id is not a number";
  if (const auto it = doc.find("titan"); it != doc.end() && !it->is_object()) return "titan is not an object";
  const auto it = doc.find("guilds");
  if (it == doc.end()) return {};
  if (!it->is_object()) return "guilds is not an object";
  for (const auto& [k, g] : it->items()) {
    if (!id_of_key(k)) return "guilds has a key that is not an id: " + k;
    std::string fault = check_guild(k, g);
    if (!fault.empty()) return fault;
  }
  return {};
}

GuildStore::GuildStore(Settings settings)
    : Front(store::module_options(settings, {.logger = "ks2.guilds",
                                             .fill_defaults = fill_defaults,
                                             .check = check_document,
                                             .quiet_saves = true,
                                             .dump = {.indent = 2, .ascii = true}})) {}

bool GuildStore::flush() {
  return flush_logged("ks2.guilds", "guilds.json");
}

void GuildStore::reset_for_harness() {
  store_.discard();
}

namespace doc {

// Replaces a missing or mistyped guilds value with an empty object, so even a lookup through the
// mutable find can add the key.
core::Json& guilds(core::Json& d) {
  core::Json& g = d["guilds"];
  if (!g.is_object()) g = core::Json::object();
  return g;
}

// A read must not alter the document, so a missing guilds object is answered with a shared empty
// one. It is static because the returned reference has to outlive the call.
const core::Json& guilds(const core::Json& d) {
  static const core::Json empty = core::Json::object();
  const auto it = d.find("guilds");
  return it != d.end() && it->is_object() ? *it : empty;
}

// Ids are stored as text keys, hence key_of. An id of 0 is treated like no id, and returns before
// guilds(d) can create anything.
core::Json* find(core::Json& d, std::optional<std::int64_t> guild_id) {
  if (!guild_id || *guild_id == 0) return nullptr;
  core::Json& g = guilds(d);
  const auto it = g.find(key_of(*guild_id));
  return it == g.end() ? nullptr : &*it;
}

const core::Json* find(const core::Json& d, std::optional<std::int64_t> guild_id) {
  if (!guild_id || *guild_id == 0) return nullptr;
  const core::Json& g = guilds(d);
  const auto it = g.find(key_of(*guild_id));
  return it == g.end() ? nullptr : &*it;
}

namespace {
template <class J>
std::vector<J*> sorted_of(J& all) {
  std::vector<J*> out;
  for (auto& v : all) out.push_back(&v);
  // The object does not keep its members in id order, so pointers to them are sorted by the
  // numeric id; sorting text would put 10 before 2. Records with equal ids keep their document
  // order.
  std::stable_sort(out.begin(), out.end(),
                   [](J* a, J* b) { return whole_at(*a, "id") < whole_at(*b, "id"); });
  return out;
}
}  // namespace

std::vector<core::Json*> sorted(core::Json& d) {
  return sorted_of(guilds(d));
}
std::vector<const core::Json*> sorted(const core::Json& d) {
  return sorted_of(guilds(d));
}

core::Json& map(core::Json& record, std::string_view key) {
  core::Json& m = record[std::string(key)];
  if (!m.is_object()) m = core::Json::object();
  return m;
}

// Unlike map, this never creates the map or the entry. An entry that is not an object counts as
// missing, so a non-null result can be indexed by field name.
core::Json* entry(core::Json& record, std::string_view key, std::int64_t char_id) {
  const auto m = record.find(key);
  if (m == record.end() || !m->is_object()) return nullptr;
  const auto it = m->find(key_of(char_id));
  return it == m->end() || !it->is_object() ? nullptr : &*it;
}

const core::Json* entry(const core::Json& record, std::string_view key, std::int64_t char_id) {
  const auto m = record.find(key);
  if (m == record.end() || !m->is_object()) return nullptr;
  const auto it = m->find(key_of(char_id));
  return it == m->end() || !it->is_object() ? nullptr : &*it;
}

void erase(core::Json& d, std::int64_t guild_id) {
  guilds(d).erase(key_of(guild_id));
}

const core::Json* named(const core::Json& d, std::string_view name) {
  // Only the wanted name is cleaned; stored names are just lower-cased. A name that was stored
  // uncleaned would therefore not match its own spelling.
  const std::string wanted = core::text::lower(clean_name(name));
  for (const core::Json* g : sorted(d))
    if (core::text::lower(text_at(*g, "name")) == wanted) return g;
  return nullptr;
}

// Both sides must agree: the character names the guild, and the guild's members hold the
// character. A character still carrying the id of a disbanded guild, or of one it was removed
// from, gets null. Callers may rely on a non-null result having a member entry for ch.id.
const core::Json* guild_of_char(const core::Json& d, const Character& ch) {
  if (!ch.guild || *ch.guild == 0) return nullptr;
  const core::Json* g = find(d, ch.guild);
  return g && entry(*g, "members", ch.id) ? g : nullptr;
}

core::Json* guild_of_char(core::Json& d, const Character& ch) {
  // The cast only gives back the write access the caller already had through d. Going through the
  // const form also keeps this lookup from creating a missing guilds object.
  return const_cast<core::Json*>(guild_of_char(std::as_const(d), ch));
}

// The leader object alone decides; the rank in the member entry is not consulted.
bool is_head(const core::Json& record, std::int64_t char_id) {
  const auto it = record.find("leader");
  return it != record.end() && whole_at(*it, "id") == char_id;
}

}  // namespace doc

std::vector<Guild> all_guilds(GuildStore& store) {
  return store.read([](const core::Json& d) {
    std::vector<Guild> out;
    for (const core::Json* g : doc::sorted(d)) out.push_back(guild_of(*g));
    return out;
  });
}

std::optional<Guild> get(GuildStore& store, std::optional<std::int64_t> guild_id) {
  if (!guild_id || *guild_id == 0) return std::nullopt;
  return store.read([&](const core::Json& d) -> std::optional<Guild> {
    const core::Json* g = doc::find(d, guild_id);
    if (!g) return std::nullopt;
    return guild_of(*g);
  });
}

std::optional<Guild> by_name(GuildStore& store, std::string_view name) {
  return store.read([&](const core::Json& d) -> std::optional<Guild> {
    const core::Json* g = doc::named(d, name);
    if (!g) return std::nullopt;
    return guild_of(*g);
  });
}

}  // namespace ks2::rules::guilds
