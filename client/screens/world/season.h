// The world screen's seasons and live events (season.cpp, spawns.cpp): the winter art of
// the winter maps, the zone's track, the season and live-event poll that keeps the art
// and the NPCs in step with the server, the event spawns' NPC layer and the Guild HQ's
// gods. The world screen is a WorldSeason; what these read and rebuild (the link, the
// map, the NPC layers) is the screen's.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "client/screens/world/link.h"
#include "client/world/npc.h"
#include "core/json.h"

namespace ks2::client::screens::world {

class WorldScreen;

class WorldSeason {
 public:
  void _apply_season_art();
  std::optional<std::string> _zone_music() const;
  void _sync_season();
  client::world::npc::LiveEvents _live_events() const;
  void _rebuild_spawns();
  void _sync_spawns();
  core::Json _event_view() const;
  void _sync_guild_gods();

  std::optional<std::vector<std::int64_t>> _hq_gods;  // the gods the NPCs were built with
  bool _winter_art = false;         // the terrain shown is the winter art, not the zone's own
  std::optional<bool> _map_season;  // the winter art was chosen; nothing: decide again
  std::optional<client::world::npc::LiveEvents> _npc_events;  // the live events the NPCs were built for
  std::optional<std::uint32_t> _npc_season;                   // the season flags the NPCs were built for
  client::world::npc::LiveEvents _events_read;                // the events the link reported last poll
  std::optional<client::world::npc::LiveEvents> _live_now;    // and the live ones among them
  std::map<std::int64_t, std::int64_t> _spawn_events;         // spawn id -> event id
  std::int64_t _spawn_event = 0;
  std::int64_t _spawns_seen = -1;

 private:
  WorldScreen& screen();
  const WorldScreen& screen() const;
};

// The event spawns standing on map `here` (its stem `map_stem`): their NPC records in
// ascending (event, map) order and push order within, each spawn's event, and the event
// of the first spawn placed (0 with none).
struct SpawnLayout {
  client::world::npc::NPCList records;
  std::map<std::int64_t, std::int64_t> events;
  std::int64_t first_event = 0;
};
SpawnLayout lay_out_spawns(const std::vector<SpawnSet>& sets, std::int64_t here, const std::string& map_stem);

}  // namespace ks2::client::screens::world
