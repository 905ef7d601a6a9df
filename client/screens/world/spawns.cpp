// The world screen's event spawns: the figures the server pushes for a running event's
// fights stand as a second NPC layer on their map, rebuilt at every zone load and
// whenever a spawn push arrives. Also the event view the dialogue's tests read, and the
// Guild HQ's gods, whose NPCs stand as soon as the guild wins them.
#include "client/app.h"
#include "client/assets/loader.h"
#include "client/screens/world/world.h"
#include "client/world/npc_layer.h"
#include "core/log.h"
#include "rules/maps/zones.h"

namespace ks2::client::screens::world {

namespace {
// The name a spawn shows when the push carried none.
constexpr std::string_view SPAWN_NAME = "Zav Urur";
// The Guild HQ, where the guild's gods stand.
constexpr std::string_view GUILD_HQ_STEM = "Map240";
}  // namespace

void WorldScreen::_rebuild_spawns() {
  const std::int64_t here = rules::zones::map_number(map_stem);
  cw::npc::NPCList records;
  _spawn_events.clear();
  std::optional<std::int64_t> first_id;  // the spawn placed first
  for (const auto& set : link->spawn_sets()) {
    if (set.map != here) continue;
    for (const auto& f : set.spawns) {
      auto def = std::make_shared<cw::npc::NPCDef>();
      def->npc_id = f.id;
      def->name = f.name.empty() ? std::string(SPAWN_NAME) : f.name;
      def->name_en = def->name;
      def->file = f.file;
      def->x = f.x;
      def->y = f.y;
      def->map_stem = map_stem;
      records.push_back(std::move(def));
      if (!first_id) first_id = f.id;
      _spawn_events[f.id] = set.event;
    }
  }
  if (records.empty()) {
    spawns.reset();
    _spawn_event = 0;
    return;
  }
  _spawn_event = _spawn_events.at(*first_id);
  auto* store = app->assets ? app->assets->store() : nullptr;
  if (!store) {
    spawns.reset();
    return;
  }
  spawns = std::make_unique<cw::npc::NPCLayer>(*store, records);
  if (spawns->npcs.size() < records.size()) {
    core::log::get("ks2.world")->warn("{} of {} event spawns on {} have no sheet that reads",
                                      records.size() - spawns->npcs.size(), records.size(), map_stem);
  }
}

core::Json WorldScreen::_event_view() const { return link->event_view(); }

void WorldScreen::_poll_guild_gods() {
  if (map_stem != GUILD_HQ_STEM || admin) return;
  const auto gods = link->guild_gods();
  if (gods != _hq_gods.value_or(std::vector<std::int64_t>{})) _build_npcs();
}

void WorldScreen::_poll_spawns() {
  const auto version = static_cast<std::int64_t>(link->spawns_version());
  if (version == _spawns_seen) return;
  _spawns_seen = version;
  _rebuild_spawns();
}

}  // namespace ks2::client::screens::world
