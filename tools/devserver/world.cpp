#include "tools/devserver/world.h"

#include "core/error.h"
#include "core/files.h"
#include "core/json.h"
#include "core/log.h"
#include "rules/maps/zones.h"
#include "rules/npcsync.h"

namespace ks2::devserver {

namespace {

using core::Json;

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
    if (hint) npc.hints = true;
    const Json& choices = core::member(page, "choices");
    if (!choices.is_array()) continue;
    for (const Json& c : choices) {
      if (const std::uint32_t fight = as_u32(core::member(c, "start_fight")); fight != 0)
        npc.fights.insert(fight);
    }
  }
}

}  // namespace

DevWorld::DevWorld(const fs::path& dir) : dir_(dir) {
  const fs::path data = dir / "data";
  const std::string raw = core::read_file(data / "npcs.json");
  const Json doc = core::parse_json(raw);
  const Json& list = core::member(doc, "npcs");
  if (!list.is_array()) throw core::DecodeError((data / "npcs.json").string() + " holds no NPC list");
  for (const Json& rec : list) {
    WorldNpc npc;
    npc.id = as_u32(core::member(rec, "id"));
    if (npc.id == 0) continue;
    const Json& name = core::member(rec, "name");
    npc.name = name.is_string() ? name.get<std::string>() : "";
    const Json& map = core::member(rec, "map");
    npc.map = map.is_string() ? rules::zones::map_number(map.get<std::string>()) : 0;
    read_choices(core::member(rec, "dialogue"), npc);
    npcs_[npc.id] = std::move(npc);
  }
  tables_["npcs.json"] = raw;
  for (const std::string_view name : rules::npcsync::FILES) {
    if (auto bytes = core::try_read_file(data / std::string(name)))
      tables_[std::string(name)] = std::move(*bytes);
  }
  maps_ = server::movement::MapGrids(dir / "map");
}

const WorldNpc* DevWorld::npc(std::uint32_t id) const {
  const auto it = npcs_.find(id);
  return it == npcs_.end() ? nullptr : &it->second;
}

std::optional<std::string> DevWorld::table(const std::string& name) const {
  const auto it = tables_.find(name);
  if (it == tables_.end()) return std::nullopt;
  return it->second;
}

}  // namespace ks2::devserver
