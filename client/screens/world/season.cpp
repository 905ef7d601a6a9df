// The world screen's seasons: the winter art of the winter maps, the zone's track, and the
// per-frame poll that keeps the art and the NPCs in step with the server's season flags
// and live events. The server alone says which seasons are on; the client never asks its
// own clock.
#include <stdexcept>

#include "client/assets/audio.h"
#include "client/screens/world/world.h"
#include "client/shell/app.h"
#include "client/world/mapfile.h"
#include "client/world/zones.h"
#include "core/log.h"
#include "rules/common/seasonal.h"
#include "rules/maps/zones.h"

namespace ks2::client::screens::world {

namespace {
auto logger() {
  return core::log::get("ks2.world");
}
bool winter_on(std::uint32_t flags, const std::string& stem) {
  return rules::seasonal::on(flags, "winter_maps") && rules::seasonal::is_winter_map(stem);
}
}  // namespace

void WorldScreen::_apply_season_art() {
  if (!map) return;
  const bool winter = winter_on(link->season_flags(), map_stem);
  if (_map_season == winter) return;
  _map_season = winter;
  // The terrain as loaded is let go while the winter art is on the map (a zone's terrain
  // is tens of megabytes) and read again from the zone's map when the winter ends.
  gfx::Surface art;
  if (winter) art = cw::mapfile::load_winter(map_stem, {map->width, map->height});
  if (art) {
    map->surface = std::move(art);
    _winter_art = true;
  } else if (_winter_art) {
    try {
      cw::mapfile::MapSurface loaded = cw::mapfile::load_map(cw::zones::map_file_for_zone(zone_name));
      if (!loaded.surface) throw std::runtime_error("the map holds no terrain");
      map->surface = std::move(loaded.surface);
      _winter_art = false;
    } catch (const std::exception& e) {
      logger()->warn("the terrain of {} cannot be read again ({}): the winter art stays", map_stem, e.what());
    }
  }
  if (!battle) {
    if (auto* audio = app->audio ? app->audio->layer() : nullptr) {
      const auto track = _zone_music();
      audio->play_music(track ? std::optional<std::string_view>(*track) : std::nullopt);
    }
  }
}

std::optional<std::string> WorldScreen::_zone_music() const {
  if (winter_on(link->season_flags(), map_stem)) return std::string(rules::seasonal::WINTER_MUSIC);
  return rules::zones::music_for_map(map_stem);
}

cw::npc::LiveEvents WorldScreen::_live_events() const {
  cw::npc::LiveEvents live;
  for (const auto& [key, on] : link->live_events()) {
    if (on) live.emplace(key, true);
  }
  return live;
}

void WorldScreen::_sync_season() {
  const std::uint32_t flags = link->season_flags();
  // The live set is made again only when the events the link reports moved.
  if (const auto& events = link->live_events(); !_live_now || events != _events_read) {
    _events_read = events;
    _live_now = _live_events();
  }
  _apply_season_art();
  if (admin) return;  // the developer editor's NPCs stay until it closes
  // Never built yet: the inputs of now are the baseline.
  if (!_npc_events) _npc_events = *_live_now;
  if (!_npc_season) _npc_season = flags;
  // One rebuild a frame, whichever of the two moved (the build stores both).
  if (*_npc_events != *_live_now || *_npc_season != flags) _build_npcs();
}

}  // namespace ks2::client::screens::world
