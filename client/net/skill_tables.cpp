/*
 * Decodes the skill tables sent by the server and answers look-ups by skill id from the installed
 * skill file. The table parsers read a fixed header and leave the records to parse_skill_rows,
 * which puts every name into the current language. The catalog look-ups share one parsed copy of
 * the file, loaded on first use under a mutex and kept from then on. Names in that copy are
 * translated while it loads, so the text reader has to be installed before the first look-up for
 * it to take effect there.
 */
#include "client/net/skill_tables.h"

#include <mutex>
#include <unordered_map>

#include "client/net/session/consts.h"
#include "client/net/session/readers.h"
#include "core/error.h"
#include "core/files.h"
#include "core/json.h"
#include "core/text.h"
#include "rules/skills/skills.h"

namespace ks2::client::net::session {

namespace {

// Looks the name up by a key built from the id, so 12 gives "skill.12.name", and passes the given
// name along as the English fallback. Without a text reader the name comes back unchanged.
std::string translated_name(std::uint32_t id, std::string name) {
  const auto& text = readers().text;
  if (!text) return name;
  return text("skills", "skill." + std::to_string(id) + ".name", name);
}

// The stand-by maps (design names: _catalog_rows, _catalog_kinds), both read from the
// installation's skill file on the first look-up of either.
struct StandBy {
  std::unordered_map<std::uint32_t, SkillRow> rows;
  // Keyed by 64-bit ids and filled apart from the rows, so a skill can have a kind here without
  // having a row.
  std::unordered_map<std::int64_t, std::string> kinds;
};

// Guards the filling and the reset of g_stand_by. The maps are read after the lock is released,
// which holds as long as nothing changes them once they are filled.
std::mutex g_mutex;
std::optional<StandBy> g_stand_by;

// A member as a whole number (`fallback` when absent or null); nothing when present and
// not a whole number within 32 bits.
std::optional<std::uint32_t> u32_member(const core::Json& obj, const char* key, std::uint32_t fallback) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return fallback;
  auto n = rules::skills::catalog_int(*it);
  // Tested in 64 bits before the cast: -1 and 4294967296 both give nothing, and so does a value
  // that is no whole number.
  if (!n || *n < 0 || *n > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(*n);
}

std::optional<SkillRow> stand_by_row(const core::Json& obj) {
  // The id has no default: an entry without one is refused, while the other members fall back to
  // the figures given below.
  auto id = obj.contains("id") ? u32_member(obj, "id", 0) : std::nullopt;
  auto rank = u32_member(obj, "rank", 1);
  auto slot = u32_member(obj, "slot", 1);
  auto icon = u32_member(obj, "icon", 0);
  auto bank = u32_member(obj, "bank", 0);
  // One malformed member refuses the whole row; a rank of -1 is not replaced by the default 1.
  if (!id || !rank || !slot || !icon || !bank) return std::nullopt;
  SkillRow row;
  row.id = *id;
  row.slot = *slot;
  row.rank = *rank;
  row.level = 1;
  row.icon = *icon;
  row.bank = *bank;
  auto target = obj.find("target");
  // A missing target, or one that is not a string, counts as "enemy"; a side the rules do not know
  // becomes code 0 below.
  const std::string side = target != obj.end() && target->is_string() ? target->get<std::string>() : "enemy";
  row.target = static_cast<std::uint32_t>(rules::skills::side_code(side).value_or(0));
  // A monster's skill level is not known here: an even rank stands in with a wide reach.
  row.targets = row.rank == 2 ? 3 : row.rank == 4 ? 5 : 1;
  auto name = obj.find("name");
  row.name = translated_name(row.id, name != obj.end() && name->is_string() ? name->get<std::string>() : "");
  return row;
}

// A missing, unreadable or malformed file gives empty maps instead of an error. stand_by keeps
// that empty result too, so the file is not tried again until a reset.
StandBy read_stand_by() {
  StandBy out;
  core::Json doc;
  try {
    const std::string bytes = core::read_file(skills_path());
    // Text that is not valid UTF-8 is not parsed: doc stays null and the object test below returns
    // the empty maps.
    if (core::text::valid_utf8(bytes)) doc = core::parse_json(bytes);
  } catch (const core::Error&) {
  }
  if (!doc.is_object()) return out;
  auto list = doc.find("skills");
  if (list == doc.end() || !list->is_array()) return out;
  for (const core::Json& obj : *list) {
    if (!obj.is_object()) continue;
    // With a repeated id the later entry wins, in both maps.
    if (auto row = stand_by_row(obj)) out.rows.insert_or_assign(row->id, std::move(*row));
    auto id = obj.find("id");
    auto key = id == obj.end() ? std::nullopt : rules::skills::catalog_int(*id);
    // Stored even when the row was refused: an entry with a good id and a rank of -1 has a kind
    // but no row.
    if (key) out.kinds.insert_or_assign(*key, std::string(rules::skills::kind_of(obj)));
  }
  return out;
}

const StandBy& stand_by() {
  // Held through the whole read, so threads that arrive during the first look-up wait for it and
  // the file is loaded once. The reference handed out outlives the lock.
  std::lock_guard lock(g_mutex);
  if (!g_stand_by) g_stand_by = read_stand_by();
  return *g_stand_by;
}

}  // namespace

std::tuple<std::uint32_t, std::uint32_t, std::vector<SkillRow>> parse_skill_table(core::ByteView body) {
  // A body too short for the three header words gives talent 0, tier 1 and no rows. The records
  // start at byte 12, right after the count.
  if (body.size() < 12) return {0, 1, {}};
  const std::uint32_t talent = core::load_u32(body.data());
  const std::uint32_t tier = core::load_u32(body.data() + 4);
  const std::uint32_t count = core::load_u32(body.data() + 8);
  return {talent, tier, parse_skill_rows(body, 12, count)};
}

std::vector<SkillRow> parse_skill_rows(core::ByteView body, std::size_t start, std::uint64_t count) {
  std::vector<SkillRow> rows = rules::skills::unpack_rows(body, start, count);
  // The wire name serves as the fallback text, so a row without a translation keeps it.
  for (SkillRow& row : rows) row.name = translated_name(row.id, std::move(row.name));
  return rows;
}

std::optional<SkillRow> catalog_skill_row(std::uint32_t skill_id) {
  const StandBy& s = stand_by();
  auto it = s.rows.find(skill_id);
  if (it == s.rows.end()) return std::nullopt;
  // Returns a copy, so the caller can change the row without touching the shared map.
  return it->second;
}

std::string catalog_skill_kind(std::int64_t skill_id) {
  const StandBy& s = stand_by();
  auto it = s.kinds.find(skill_id);
  // An unknown id gives the empty string, not an error.
  return it == s.kinds.end() ? std::string() : it->second;
}

std::optional<PetSkills> parse_pet_skill_table(core::ByteView body) {
  // Five header words make 20 bytes: four figures, then the row count at offset 16. A shorter body
  // gives nothing at all, where parse_skill_table returns an empty table.
  if (body.size() < 20) return std::nullopt;
  PetSkills table;
  const std::uint8_t* p = body.data();
  table.uid = core::load_u32(p);
  table.level = core::load_u32(p + 4);
  table.cap = core::load_u32(p + 8);
  table.reborn = core::load_u32(p + 12);
  table.rows = parse_skill_rows(body, 20, core::load_u32(p + 16));
  return table;
}

namespace testing {

// Makes the next look-up read the file again. It destroys the maps that stand_by hands out by
// reference, so no look-up may be running meanwhile; the lock does not cover their use.
void reset_stand_by() {
  std::lock_guard lock(g_mutex);
  g_stand_by.reset();
}

}  // namespace testing

}  // namespace ks2::client::net::session
