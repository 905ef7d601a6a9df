// The world screen's seasons: the winter art of the winter maps, the zone's track, and the
// per-frame poll that keeps the art and the NPCs in step with the server's season flags
// and live events. The server alone says which seasons are on; the client never asks its
// own clock.
#include "client/screens/world/season.h"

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

WorldScreen& WorldSeason::screen() {
  return static_cast<WorldScreen&>(*this);
}

const WorldScreen& WorldSeason::screen() const {
  return static_cast<const WorldScreen&>(*this);
}

void WorldSeason::_apply_season_art() {
  WorldScreen& w = screen();
  if (!w.map) return;
  const bool winter = winter_on(w.link->season_flags(), w.map_stem);
  if (_map_season == winter) return;
  _map_season = winter;
  // The terrain as loaded is let go while the winter art is on the map (a zone's terrain
  // is tens of megabytes) and read again from the zone's map when the winter ends.
  gfx::Surface art;
  if (winter) art = cw::mapfile::load_winter(w.map_stem, {w.map->width, w.map->height});
  if (art) {
    w.map->surface = std::move(art);
    _winter_art = true;
  } else if (_winter_art) {
    try {
      cw::mapfile::MapSurface loaded = cw::mapfile::load_map(cw::zones::map_file_for_zone(w.zone_name));
      if (!loaded.surface) throw std::runtime_error("the map holds no terrain");
      w.map->surface = std::move(loaded.surface);
      _winter_art = false;
    } catch (const std::exception& e) {
      logger()->warn("the terrain of {} cannot be read again ({}): the winter art stays", w.map_stem,
                     e.what());
    }
  }
  if (!w.battle) {
    if (auto* audio = w.app->audio ? w.app->audio->layer() : nullptr) {
      const auto track = _zone_music();
      audio->play_music(track ? std::optional<std::string_view>(*track) : std::nullopt);
    }
  }
}

std::optional<std::string> WorldSeason::_zone_music() const {
  const WorldScreen& w = screen();
  if (winter_on(w.link->season_flags(), w.map_stem)) return std::string(rules::seasonal::WINTER_MUSIC);
  return rules::zones::music_for_map(w.map_stem);
}

cw::npc::LiveEvents WorldSeason::_live_events() const {
  const WorldScreen& w = screen();
  cw::npc::LiveEvents live;
  for (const auto& [key, on] : w.link->live_events()) {
    if (on) live.emplace(key, true);
  }
  return live;
}

void WorldSeason::_sync_season() {
  WorldScreen& w = screen();
  const std::uint32_t flags = w.link->season_flags();
  // The live set is made again only when the events the link reports moved.
  if (const auto& events = w.link->live_events(); !_live_now || events != _events_read) {
    _events_read = events;
    _live_now = _live_events();
  }
  _apply_season_art();
  if (w.admin) return;  // the developer editor's NPCs stay until it closes
  // Never built yet: the inputs of now are the baseline.
  if (!_npc_events) _npc_events = *_live_now;
  if (!_npc_season) _npc_season = flags;
  // One rebuild a frame, whichever of the two moved (the build stores both).
  if (*_npc_events != *_live_now || *_npc_season != flags) w._build_npcs();
}

}  // namespace ks2::client::screens::world
