/*
 * Loads the development world's folder into memory once and answers lookups from there. The
 * DevWorld constructor does the reading: NPC records become WorldNpc entries, with read_choices
 * drawing fights and hints out of the dialogue, while raw file bytes go into a map of tables by
 * name. The stall's text passes through parse_stall, which range-checks its numbers with whole_in
 * before they enter the listing. A synced table that cannot be read is passed over, but a missing
 * NPC list or stall ends the construction with an exception.
 */
#include "tools/devserver/world.h"

#include <fmt/format.h>

#include "core/error.h"
#include "core/files.h"
#include "core/json.h"
#include "core/log.h"
#include "rules/lang/lang.h"
#include "rules/maps/zones.h"
#include "rules/npcsync.h"

namespace ks2::devserver {

namespace {

using core::Json;

// Gives 0 for whatever does not fit 32 unsigned bits, so callers take 0 as "no number": -1,
// 4294967296, 2.5 and a string all give 0, while 4294967295 is kept.
std::uint32_t as_u32(const Json& v) {
  if (v.is_number_unsigned() && v.get<std::uint64_t>() <= 0xFFFFFFFFu) return v.get<std::uint32_t>();
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0 && v.get<std::int64_t>() <= 0xFFFFFFFF) {
    return static_cast<std::uint32_t>(v.get<std::int64_t>());
  }
  return 0;
}

// The fights the NPC's talk pages offer, and whether a page tells the hint.
void read_choices(const Json& dialogue, WorldNpc& npc) {
  const Json& nodes = core::member(dialogue, "nodes");
  if (!nodes.is_object()) return;
  for (const auto& [key, page] : nodes.items()) {
    const Json& text = core::member(page, "text");
    const bool hint = text.is_string() && text.get<std::string>().find("{zadud_hint}") != std::string::npos;
    // Noted before the choices are looked at, since a page without a choices list can still tell
    // the hint.
    if (hint) npc.hints = true;
    const Json& choices = core::member(page, "choices");
    if (!choices.is_array()) continue;
    for (const Json& c : choices) {
      // A choice without a usable fight number reads as 0 and adds nothing; the set folds together
      // pages that offer the same fight.
      if (const std::uint32_t fight = as_u32(core::member(c, "start_fight")); fight != 0)
        npc.fights.insert(fight);
    }
  }
}

// The whole number `key` of `rec` within [low, high]; throws naming `what` and the member.
std::int64_t whole_in(const Json& rec, std::string_view key, std::int64_t low, std::int64_t high,
                      const std::string& what) {
  // Both bounds are allowed values. A quantity of 0 in the second row fails as: item row 2's "qty"
  // is 0, outside 1 to 2147483647.
  const std::optional<std::int64_t> v = core::as_whole(core::member(rec, key));
  if (!v) throw core::DecodeError(fmt::format("{} has no whole number \"{}\"", what, key));
  if (*v < low || *v > high)
    throw core::DecodeError(fmt::format("{}'s \"{}\" is {}, outside {} to {}", what, key, *v, low, high));
  return *v;
}

}  // namespace

StallListing parse_stall(std::string_view text) {
  constexpr std::int64_t MOST = 0x7FFFFFFF;  // a count or price the vendor's wire carries
  const Json doc = core::parse_json(text);
  const Json& items = core::member(doc, "items");
  if (!items.is_array()) throw core::DecodeError("the stall table holds no \"items\" list");
  // The count is checked before a row is read: 24 rows pass, 25 throw. An empty list is accepted.
  if (items.size() > STALL_MAX_ITEMS)
    throw core::DecodeError(
        fmt::format("the stall table lists {} items, more than {}", items.size(), STALL_MAX_ITEMS));
  StallListing out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Rows are counted from 1 in the messages, so index 0 is reported as "item row 1".
    const std::string what = fmt::format("item row {}", i + 1);
    if (!items[i].is_object()) throw core::DecodeError(what + " is not an object");
    out.items.push_back({whole_in(items[i], "type", 1, MOST, what), whole_in(items[i], "qty", 1, MOST, what),
                         whole_in(items[i], "price", 1, MOST, what)});
  }
  const Json& pet = core::member(doc, "pet");
  // A null pet means that the stall sells none; any other value that is not an object is an error.
  if (pet.is_null()) return out;
  if (!pet.is_object()) throw core::DecodeError("the stall's pet is not an object");
  const Json& name = core::member(pet, "name");
  // The limit counts bytes, not letters: nine letters of two UTF-8 bytes each make 18 and are
  // refused.
  if (!name.is_string() || name.get<std::string>().empty() || name.get<std::string>().size() > 16)
    throw core::DecodeError("the stall's pet has no name of 1 to 16 bytes");
  out.pet = StallListing::Pet{whole_in(pet, "species", 1, MOST, "the stall's pet"),
                              whole_in(pet, "level", 1, 0xFFFF, "the stall's pet"), name.get<std::string>(),
                              whole_in(pet, "price", 1, MOST, "the stall's pet")};
  return out;
}

// The order matters only for which error shows first: the NPC list, then the stall, then the map
// folder. An exception leaves no half-read world behind, as the object never comes to exist.
DevWorld::DevWorld(const fs::path& dir) : dir_(dir) {
  const fs::path data = dir / "data";
  const std::string raw = core::read_file(data / "npcs.json");
  const Json doc = core::parse_json(raw);
  const Json& list = core::member(doc, "npcs");
  if (!list.is_array()) throw core::DecodeError((data / "npcs.json").string() + " holds no NPC list");
  for (const Json& rec : list) {
    WorldNpc npc;
    npc.id = as_u32(core::member(rec, "id"));
    // Id 0 is what as_u32 gives for a missing or bad id, so such a record is left out without an
    // error.
    if (npc.id == 0) continue;
    const Json& name = core::member(rec, "name");
    npc.name = name.is_string() ? name.get<std::string>() : "";
    const Json& map = core::member(rec, "map");
    // A map that is not given as a string leaves the NPC on map number 0.
    npc.map = map.is_string() ? rules::zones::map_number(map.get<std::string>()) : 0;
    read_choices(core::member(rec, "dialogue"), npc);
    // When two records share an id, the later one replaces the earlier.
    npcs_[npc.id] = std::move(npc);
  }
  // The file's own bytes are kept, not the parsed document written out again, so the table is
  // exactly what is on disk.
  tables_["npcs.json"] = raw;
  for (const std::string_view name : rules::npcsync::FILES) {
    // A file that does not read gets no entry, and table() then answers nothing for its name.
    if (auto bytes = core::try_read_file(data / std::string(name)))
      tables_[std::string(name)] = std::move(*bytes);
  }
  // The world's translations, data/lang/<code>/<source>.json, under their synced names.
  for (const rules::lang::Language& language : rules::lang::LANGUAGES) {
    for (const std::string& name : rules::lang::overlay_names(language.code)) {
      if (auto bytes = core::try_read_file(data / name)) tables_[name] = std::move(*bytes);
    }
  }
  const fs::path stall = data / std::string(STALL_FILE);
  const std::optional<std::string> listing = core::try_read_file(stall);
  if (!listing)
    throw core::NotFoundError(stall.string() +
                              " cannot be read: the world has no stall table (write it again with devworld)");
  try {
    // Parse errors know the row but not the file, so they are thrown again with the path in front.
    stall_ = parse_stall(*listing);
  } catch (const core::Error& e) {
    throw core::DecodeError(stall.string() + " does not read: " + e.what());
  }
  maps_ = server::movement::MapGrids(dir / "map");
}

// The pointer leads into npcs_ and must not outlive this object; an unknown id gives null.
const WorldNpc* DevWorld::npc(std::uint32_t id) const {
  const auto it = npcs_.find(id);
  return it == npcs_.end() ? nullptr : &it->second;
}

std::optional<std::string> DevWorld::table(const std::string& name) const {
  const auto it = tables_.find(name);
  if (it == tables_.end()) return std::nullopt;
  // The caller gets a copy of the bytes; tables() gives access without copying.
  return it->second;
}

}  // namespace ks2::devserver
