/*
 * Reads loosely typed stored JSON into plain character and guild values that keep no tie to the
 * document. The scalar readers turn a wrong type into a default, and character_of and guild_of are
 * built on them, so one malformed field falls back while the rest of the record is still read.
 * Maps keyed by id become vectors through rows_of, which takes each id from the map key.
 */
#include "rules/guilds/record.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace ks2::rules::guilds {

std::int64_t whole(const core::Json& v, std::int64_t fallback) {
  if (v.is_number_integer()) {
    // An unsigned value also counts as an integer, and one above 9223372036854775807 would turn
    // negative in the cast, so it takes the fallback.
    if (v.is_number_unsigned()) {
      const auto u = v.get<std::uint64_t>();
      return u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                 ? fallback
                 : static_cast<std::int64_t>(u);
    }
    return v.get<std::int64_t>();
  }
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // 2^63 is exact as a double; anything at or past it does not fit.
    if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0) return fallback;
    // 2.9 gives 2 and -2.9 gives -2. The test above must come first, since casting a NaN or an
    // oversized double is undefined.
    return static_cast<std::int64_t>(d);
  }
  return fallback;
}

std::int64_t whole_at(const core::Json& obj, std::string_view key, std::int64_t fallback) {
  if (!obj.is_object()) return fallback;
  const auto it = obj.find(key);
  return it == obj.end() ? fallback : whole(*it, fallback);
}

std::string text_at(const core::Json& obj, std::string_view key) {
  if (!obj.is_object()) return {};
  const auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string key_of(std::int64_t id) {
  return std::to_string(id);
}

std::optional<std::int64_t> id_of_key(std::string_view key) {
  std::int64_t v = 0;
  // The whole key must be used up: "12" gives 12, while "12x", "+5", " 5" and a number past 64
  // bits give nothing. "-3" is accepted, and "007" reads as 7.
  const auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), v);
  if (ec != std::errc() || end != key.data() + key.size() || key.empty()) return std::nullopt;
  return v;
}

Character character_of(const core::Json& record) {
  Character c;
  if (!record.is_object()) return c;
  c.id = whole_at(record, "id", -1);
  c.name = text_at(record, "name");
  c.level = whole_at(record, "level", 1);
  c.gold = whole_at(record, "gold", 0);
  const auto g = record.find("guild");
  // Absent or null leaves the guild empty, but a value that is present and not a number becomes
  // guild 0.
  if (g != record.end() && !g->is_null()) c.guild = whole(*g, 0);
  return c;
}

namespace {

Person person_of(const core::Json& v) {
  return {whole_at(v, "id"), text_at(v, "name")};
}

// Rows keep the map's iteration order. An entry whose key is no id or whose value is no object is
// skipped, so `make` can read fields without checking again.
template <class T, class F>
std::vector<T> rows_of(const core::Json& record, std::string_view key, F&& make) {
  std::vector<T> out;
  const auto it = record.find(key);
  if (it == record.end() || !it->is_object()) return out;
  for (const auto& [k, v] : it->items()) {
    const std::optional<std::int64_t> id = id_of_key(k);
    if (!id || !v.is_object()) continue;
    out.push_back(make(*id, v));
  }
  return out;
}

// Unlike whole_at, this keeps "not set" apart from 0, which matters for major and minor because 0
// is a real row index.
std::optional<std::int64_t> optional_whole(const core::Json& obj, std::string_view key) {
  const auto it = obj.find(key);
  if (it == obj.end() || !it->is_number()) return std::nullopt;
  return whole(*it);
}

}  // namespace

Guild guild_of(const core::Json& r) {
  Guild g;
  if (!r.is_object()) return g;
  g.id = whole_at(r, "id");
  g.name = text_at(r, "name");
  if (const auto it = r.find("founder"); it != r.end()) g.founder = person_of(*it);
  if (const auto it = r.find("leader"); it != r.end()) g.leader = person_of(*it);
  g.gold = whole_at(r, "gold");
  g.exp = whole_at(r, "exp");
  g.level = whole_at(r, "level", 1);
  g.war_exp = whole_at(r, "war_exp");
  g.online_seconds = whole_at(r, "online_seconds");
  g.created = whole_at(r, "created");
  g.upkeep_day = text_at(r, "upkeep_day");
  // An element that is not a number still takes a place, as 0, whereas a message line that is not
  // text is dropped.
  if (const auto it = r.find("gods"); it != r.end() && it->is_array())
    for (const auto& v : *it) g.gods.push_back(whole(v));
  if (const auto it = r.find("message"); it != r.end() && it->is_array())
    for (const auto& v : *it)
      if (v.is_string()) g.message.push_back(v.get<std::string>());
  g.members = rows_of<MemberEntry>(r, "members", [](std::int64_t id, const core::Json& v) {
    MemberEntry m;
    m.id = id;
    m.name = text_at(v, "name");
    m.rank = whole_at(v, "rank", 6);
    m.contribute = whole_at(v, "contribute");
    m.service = whole_at(v, "service");
    m.service_spent = whole_at(v, "service_spent");
    m.joined = whole_at(v, "joined");
    m.online_seconds = whole_at(v, "online_seconds");
    m.last_seen = whole_at(v, "last_seen");
    m.major = optional_whole(v, "major");
    m.minor = optional_whole(v, "minor");
    return m;
  });
  g.applicants = rows_of<ApplicationEntry>(r, "applicants", [](std::int64_t id, const core::Json& v) {
    return ApplicationEntry{id, text_at(v, "name"), whole_at(v, "since")};
  });
  g.departed = rows_of<DepartedEntry>(r, "departed", [](std::int64_t id, const core::Json& v) {
    return DepartedEntry{id, text_at(v, "name"), whole_at(v, "contribute")};
  });
  if (const auto it = r.find("under_floor"); it != r.end() && it->is_boolean())
    g.under_floor = it->get<bool>();
  return g;
}

// The pointer leads into `members`, so it lasts only while this Guild lives and that vector is
// unchanged.
const MemberEntry* Guild::member(std::int64_t char_id) const {
  for (const MemberEntry& m : members)
    if (m.id == char_id) return &m;
  return nullptr;
}

bool Guild::has_applicant(std::int64_t char_id) const {
  for (const ApplicationEntry& a : applicants)
    if (a.id == char_id) return true;
  return false;
}

}  // namespace ks2::rules::guilds
