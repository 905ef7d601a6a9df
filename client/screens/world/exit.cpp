// The world screen's exit strips and the zone change with its block dissolve, and the moves
// the server states (a teleport, a lost fight), which go through the same change.
#include <utility>

#include "client/gfx/surface.h"
#include "client/screens/world/world.h"
#include "client/world/mosaic.h"
#include "client/world/zones.h"
#include "core/log.h"
#include "rules/maps/zones.h"

namespace ks2::client::screens::world {

bool WorldScreen::_check_zone_exit() {
  if (!walk || wipe) return false;
  const int id = walk->event_at(px, py);
  if (id == 0) {
    _exit_latched = false;
    return false;
  }
  if (_exit_latched) return false;
  const auto dest = rules::zones::linked_zone(map_stem, id);
  if (!dest) {
    _exit_latched = true;  // leads nowhere: not looked up again while the player stays
    return false;
  }
  std::pair<double, double> arrival{0.0, 0.0};
  if (auto over = rules::zones::arrival_for(map_stem, id)) {
    arrival = {over->x, over->y};
  } else if (auto it = exits.find(static_cast<std::uint32_t>(id)); it != exits.end()) {
    const auto p = it->second.arrival_point();
    arrival = {p.x, p.y};
  }
  if (!_begin_zone_change(*dest, arrival)) {
    // The destination could not be loaded: the player stays, and the strip does not
    // fire again until the player has stepped off it.
    _exit_latched = true;
    return false;
  }
  return true;
}

bool WorldScreen::_begin_zone_change(const std::string& name, std::pair<double, double> arrival) {
  gfx::Surface old = gfx::make_surface({fw, fh}, false);
  _draw_world(old.get());
  if (!_load_zone(name, arrival)) return false;
  _wipe_new = gfx::make_surface({fw, fh}, false);
  _draw_world(_wipe_new.get());
  wipe = std::make_unique<cw::MosaicWipe>(old.get(), _wipe_new.get());
  return true;
}

void WorldScreen::_apply_relocation(bool with_wipe) {
  const auto spot = link->take_relocation();
  if (!spot) return;
  const auto [number, x, y] = *spot;
  const auto zone = cw::zones::zone_name_for_map_number(number);
  if (!zone) {
    core::log::get("ks2.world")
        ->warn("the server moved the character to map {}, which this client does not have", number);
    return;
  }
  _close_dialog();
  const std::pair arrival{double(x), double(y)};
  // The server's spot may be saved; the load's one forced save reports where the
  // character stands then (the load may have moved it onto walkable ground). After a
  // failed load it stands where it was, saved or not as before.
  const bool given = std::exchange(location.given, true);
  const bool moved = with_wipe ? _begin_zone_change(*zone, arrival) : _load_zone(*zone, arrival);
  if (!moved) location.given = given;
}

void WorldScreen::_poll_relocation() {
  if (!wipe) _apply_relocation(true);
}

}  // namespace ks2::client::screens::world
