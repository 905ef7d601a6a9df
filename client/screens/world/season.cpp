// The world screen's seasons: the winter art of the winter maps, the zone's track, and the
// per-frame poll that keeps the art and the NPCs in step with the server's season flags
// and live events. The server alone says which seasons are on; the client never asks its
// own clock.
#include "client/assets/audio.h"
#include "client/screens/world/world.h"
#include "client/shell/app.h"
#include "core/log.h"
#include "rules/common/seasonal.h"
#include "rules/maps/zones.h"

namespace ks2::client::screens::world {

namespace {
bool winter_on(std::uint32_t flags, const std::string& stem) {
  return rules::seasonal::on(flags, "winter_maps") && rules::seasonal::is_winter_map(stem);
}
}  // namespace

void WorldScreen::_apply_season_art() {
  if (!map) return;
  const bool winter = winter_on(link->season_flags(), map_stem);
  if (_map_season == winter) return;
  _map_season = winter;
  // `_summer_art` holds the terrain as loaded while the winter art is on the map; the map
  // shows its own art otherwise.
  gfx::Surface art;
  if (winter) art = cw::mapfile::load_winter(map_stem, {map->width, map->height});
  if (art) {
    if (!_summer_art) _summer_art = std::move(map->surface);
    map->surface = std::move(art);
  } else if (_summer_art) {
    map->surface = std::move(_summer_art);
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

void WorldScreen::_poll_season() {
  const std::uint32_t flags = link->season_flags();
  auto live = _live_events();
  _apply_season_art();
  if (admin) return;  // the developer editor's NPCs stay until it closes
  // Never built yet: the inputs of now are the baseline.
  if (!_npc_events) _npc_events = live;
  if (!_npc_season) _npc_season = flags;
  // One rebuild a frame, whichever of the two moved (the build stores both).
  if (*_npc_events != live || *_npc_season != flags) _build_npcs();
}

}  // namespace ks2::client::screens::world
