// The world screen's event spawns: the figures the server pushes for a running event's
// fights stand as a second NPC layer on their map, rebuilt at every zone load and
// whenever a spawn push arrives. Also the event view the dialogue's tests read, and the
// Guild HQ's gods, whose NPCs stand as soon as the guild wins them.
#include "client/assets/loader.h"
#include "client/screens/world/season.h"
#include "client/screens/world/world.h"
#include "client/shell/app.h"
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

SpawnLayout lay_out_spawns(const std::vector<SpawnSet>& sets, std::int64_t here,
                           const std::string& map_stem) {
  SpawnLayout out;
  std::optional<std::int64_t> first_id;  // the spawn placed first
  for (const auto& set : sets) {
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
      out.records.push_back(std::move(def));
      if (!first_id) first_id = f.id;
      out.events[f.id] = set.event;
    }
  }
  if (first_id) out.first_event = out.events.at(*first_id);
  return out;
}

void WorldSeason::_rebuild_spawns() {
  WorldScreen& w = screen();
  SpawnLayout laid = lay_out_spawns(w.link->spawn_sets(), rules::zones::map_number(w.map_stem), w.map_stem);
  _spawn_events = std::move(laid.events);
  _spawn_event = laid.first_event;
  const cw::npc::NPCList& records = laid.records;
  if (records.empty()) {
    w.spawns.reset();
    return;
  }
  auto* store = w.app->assets ? w.app->assets->store() : nullptr;
  if (!store) {
    w.spawns.reset();
    return;
  }
  w.spawns = std::make_unique<cw::npc::NPCLayer>(*store, records);
  if (w.spawns->npcs.size() < records.size()) {
    core::log::get("ks2.world")
        ->warn("{} of {} event spawns on {} have no sheet that reads", records.size() - w.spawns->npcs.size(),
               records.size(), w.map_stem);
  }
}

void WorldSeason::_sync_spawns() {
  WorldScreen& w = screen();
  const auto version = static_cast<std::int64_t>(w.link->spawns_version());
  if (version == _spawns_seen) return;
  _spawns_seen = version;
  _rebuild_spawns();
}

core::Json WorldSeason::_event_view() const {
  const WorldScreen& w = screen();
  return w.link->event_view();
}

void WorldSeason::_sync_guild_gods() {
  WorldScreen& w = screen();
  if (w.map_stem != GUILD_HQ_STEM || w.admin) return;
  const auto gods = w.link->guild_gods();
  if (gods != _hq_gods.value_or(std::vector<std::int64_t>{})) w._build_npcs();
}

}  // namespace ks2::client::screens::world
