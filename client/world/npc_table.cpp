// The NPC table file and the choice of a zone's NPCs.
#include <mutex>

#include "client/i18n/lookups.h"
#include "client/i18n/records.h"
#include "client/world/npc.h"
#include "core/error.h"
#include "core/failure.h"
#include "core/log.h"
#include "core/peer_log.h"
#include "core/text.h"
#include "rules/common/data_dir.h"
#include "rules/common/seasonal.h"
#include "rules/common/table_file.h"
#include "rules/common/table_value.h"
#include "rules/guilds/gods.h"

namespace ks2::client::world::npc {

namespace {

using core::Json;

// Guards g_path and g_unknown_seasons. It is not recursive, and npcs_path(), which the table's
// reader calls, locks it too, so calls into the reader are made only after it is released.
std::mutex g_mu;
std::optional<fs::path> g_path;  // set by the content sync
// Season keys already warned about; a key stays here until testing::reset_table() clears it.
std::set<std::string, std::less<>> g_unknown_seasons;

std::string text_form(const Json& v) {
  // A string comes back without its JSON quotes; other values become their JSON text, so a map
  // written as the number 12 matches the stem "12".
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return {};
  return core::dump_json(v, {.indent = -1, .ascii = false});
}

// The fallback stands in for an absent key only. A key that is present, even as null, goes to
// require_integer_part.
std::int64_t integer_member(const Json& entry, const char* key, std::int64_t fallback,
                            std::string_view what) {
  auto it = entry.find(key);
  if (it == entry.end()) return fallback;
  return rules::table_value::require_integer_part(*it, what);
}

// false, null, 0 and empty text (anything falsy) read as empty text.
std::string optional_text(const Json& entry, const char* key) {
  auto it = entry.find(key);
  if (it == entry.end() || !core::truthy(*it)) return {};
  return text_form(*it);
}

// Anything thrown here makes _parse leave out this one entry, so a record is kept whole or not at
// all.
NPCDef record_of(const Json& entry) {
  if (!entry.is_object()) throw core::DecodeError("an NPC entry is not an object");
  auto id = entry.find("id");
  if (id == entry.end()) throw core::DecodeError("an NPC entry has no id");
  NPCDef d;
  d.npc_id = rules::table_value::require_integer_part(*id, "an NPC's id");
  // Built right after the id is read, so that the later messages can name the NPC they are about.
  const std::string what = "NPC " + std::to_string(d.npc_id);
  if (auto n = entry.find("name"); n != entry.end()) d.name_en = text_form(*n);
  // name_en has to be filled first, because it is handed to the text lookup along with the key.
  d.name = i18n::text("npcs", "npc." + std::to_string(d.npc_id) + ".name", d.name_en);
  d.file = integer_member(entry, "file", DEFAULT_FILE, what + " file");
  d.x = integer_member(entry, "x", 0, what + " x");
  d.y = integer_member(entry, "y", 0, what + " y");
  d.facing = integer_member(entry, "facing", DIR_SE, what + " facing");
  // A missing dialogue still goes through i18n::npc_dialogue, as an empty object; a present null
  // is not an object and is refused.
  Json dialogue = Json::object();
  if (auto it = entry.find("dialogue"); it != entry.end()) {
    if (!it->is_object()) throw core::DecodeError(what + ": the dialogue is not an object");
    dialogue = *it;
  }
  d.dialogue = i18n::npc_dialogue(d.npc_id, std::move(dialogue));
  // Unlike season and event below, a falsy map keeps its text: 0 gives the stem "0", where
  // optional_text would give "".
  if (auto m = entry.find("map"); m != entry.end()) d.map_stem = text_form(*m);
  d.season = optional_text(entry, "season");
  d.event = optional_text(entry, "event");
  return d;
}

// The table's reader: it holds the design's `_cache` (the file's stamp with the table).
rules::table_file::TableFile<NPCList>& table() {
  // Timed by the file system itself, not through the watcher's table.
  static rules::table_file::TableFile<NPCList> t(
      {.name = std::string(NPCS_FILE), .logger = "ks2.npc", .watched = false}, [] { return npcs_path(); },
      _parse);
  // Built on the first call and shared by all_npcs() and invalidate(). It holds npcs_path as a
  // function, not a fixed path, so a path set later can still reach it.
  return t;
}

bool known_season(std::string_view key) {
  for (const auto& s : rules::seasonal::SEASONS) {
    if (s.key == key) return true;
  }
  return false;
}

// A season the calendar does not list counts as off. It is tested before seasonal::on, which
// therefore gets listed keys only; the cast passes on the low 32 bits of the flags.
bool season_on(std::int64_t flags, const std::string& season) {
  if (known_season(season)) return rules::seasonal::on(static_cast<std::uint32_t>(flags), season);
  std::lock_guard lock(g_mu);
  // insert() reports true for a new key only, so twenty NPCs sharing one unknown season lead to
  // one warning.
  if (g_unknown_seasons.insert(season).second) {
    static const core::log::PeerLog unknown("ks2.npc", "unknown seasons");  // the NPC file's words
    unknown.warn("{}: no season '{}' in the calendar; its NPCs stay away", NPCS_FILE, season);
  }
  return false;
}

}  // namespace

std::string sheet_number(std::int64_t file) {
  // As the sheet names write a number: a sign counts toward the three places.
  const bool negative = file < 0;
  // The sign is cut from the text, so zeros go between it and the digits: 7 gives "007", -7 gives
  // "-07" and 1234 stays "1234". Negating the number instead would overflow for the lowest int64.
  std::string digits = negative ? std::to_string(file).substr(1) : std::to_string(file);
  const std::size_t width = negative ? 2 : 3;
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return (negative ? "-" : "") + digits;
}

std::string world_sheet(std::int64_t file) {
  return "npc/Npc" + sheet_number(file) + "a.mda";
}

std::string NPCDef::rel() const {
  return world_sheet(file);
}

fs::path npcs_path() {
  {
    std::lock_guard lock(g_mu);
    // A path from set_npcs_path wins over the data directory; it is copied out while the lock is
    // held.
    if (g_path) return *g_path;
  }
  return rules::data_dir::file(NPCS_FILE);
}

void set_npcs_path(const fs::path& path) {
  {
    std::lock_guard lock(g_mu);
    // Setting the path already in use returns early and leaves the table as it is.
    if (g_path == path) return;
    g_path = path;
  }
  invalidate();
}

namespace {

// The table's list of entries; throws for bytes that cannot be read as a table.
Json entries_of(std::string_view bytes) {
  if (!core::text::valid_utf8(bytes)) throw core::DecodeError("not valid UTF-8");
  Json doc = core::parse_json(bytes);
  if (!doc.is_object()) throw core::DecodeError("the top level is not an object");
  auto it = doc.find("npcs");
  // A table without "npcs", or with null there, is a valid empty one; another type that is not a
  // list is an error.
  if (it == doc.end() || it->is_null()) return Json::array();
  if (!it->is_array()) throw core::DecodeError("npcs is not a list");
  return std::move(*it);
}

}  // namespace

// Errors about the file as a whole leave this function as exceptions, while a bad entry costs only
// itself. Entries keep their file order, and two with the same id both stay.
NPCList _parse(std::string_view bytes) {
  const Json entries = entries_of(bytes);
  NPCList out;
  out.reserve(entries.size());
  std::size_t left_out = 0;
  for (std::size_t k = 0; k < entries.size(); ++k) {
    try {
      out.push_back(std::make_shared<const NPCDef>(record_of(entries[k])));
    } catch (const std::exception& e) {
      // One line per reading of the file, however many entries are bad.
      if (++left_out == 1) {
        static const core::log::PeerLog left_out_line("ks2.npc", "NPC entries left out");
        // Entries are counted from one here: entries[0] is reported as entry 1.
        left_out_line.warn("{}: entry {} does not read ({}); it is left out", NPCS_FILE, k + 1, e.what());
      }
    }
  }
  // One bad entry is covered by the line above. With 3 bad out of 50, this adds that 3 are left
  // out and 47 stand.
  if (left_out > 1) {
    core::log::get("ks2.npc")->warn("{}: {} entries do not read and are left out; the other {} NPCs stand",
                                    NPCS_FILE, left_out, out.size());
  }
  return out;
}

// Checks the file's outer shape only. record_of is not run, so a list with unreadable entries is
// not reported here.
std::optional<std::string> table_trouble(std::string_view bytes) {
  return core::failure_of([&] { entries_of(bytes); });
}

std::shared_ptr<const NPCList> all_npcs() {
  return table().get();
}

void invalidate() {
  table().invalidate();
}

// Null events and absent season flags each switch their own filter off. NPCs come out in table
// order, as shared references to the table's records.
NPCList npcs_for_map(std::string_view map_stem, std::optional<std::int64_t> season_flags,
                     const LiveEvents* events) {
  NPCList out;
  for (const NPCRef& d : *all_npcs()) {
    if (d->map_stem != map_stem) continue;
    if (events != nullptr && !d->event.empty()) {
      auto it = events->find(d->event);
      // An event missing from the map counts as not running.
      if (it == events->end() || !it->second) continue;
    }
    // Tested last, so an unknown season is warned about only for an NPC that has passed the map
    // and event tests.
    if (season_flags && !d->season.empty() && !season_on(*season_flags, d->season)) continue;
    out.push_back(d);
  }
  return out;
}

// Puts the HQ god NPCs on their spots by the order won; gods not in the list are dropped and other
// NPCs pass through. With gods {2, 0}, GODS[2]'s NPC takes HQ_GOD_SPOTS[0] and GODS[0]'s takes
// HQ_GOD_SPOTS[1].
NPCList place_guild_gods(const NPCList& defs, const std::vector<std::int64_t>& gods) {
  namespace guilds = rules::guilds;
  std::map<std::int64_t, std::size_t> position;  // god NPC -> position in the order won
  for (std::size_t k = 0; k < gods.size(); ++k) {
    const std::int64_t g = gods[k];
    // An index outside GODS is skipped but still uses up its place: in {-1, 0}, god 0 takes spot
    // 1.
    if (g >= 0 && g < static_cast<std::int64_t>(guilds::GODS.size())) {
      // A repeated god keeps its last place: {1, 0, 1} puts god 1 on spot 2 and leaves spot 0
      // empty.
      position[guilds::GODS[static_cast<std::size_t>(g)].hq_npc] = k;
    }
  }
  auto is_god = [](std::int64_t id) {
    for (const auto& god : guilds::GODS) {
      if (god.hq_npc == id) return true;
    }
    return false;
  };
  NPCList out;
  for (const NPCRef& d : defs) {
    if (!is_god(d->npc_id)) {
      out.push_back(d);
      continue;
    }
    auto it = position.find(d->npc_id);
    if (it == position.end() || it->second >= guilds::HQ_GOD_SPOTS.size()) continue;
    // The table's record is shared and const, so the new position goes into a copy.
    auto placed = std::make_shared<NPCDef>(*d);
    placed->x = guilds::HQ_GOD_SPOTS[it->second].first;
    placed->y = guilds::HQ_GOD_SPOTS[it->second].second;
    out.push_back(std::move(placed));
  }
  return out;
}

namespace testing {
void reset_table() {
  {
    std::lock_guard lock(g_mu);
    g_path.reset();
    g_unknown_seasons.clear();
  }
  invalidate();
}
}  // namespace testing

}  // namespace ks2::client::world::npc
