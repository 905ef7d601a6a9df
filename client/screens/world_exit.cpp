// The world screen's exit strips and the zone change with its block dissolve.
#include "client/gfx/surface.h"
#include "client/screens/world.h"
#include "client/world/mosaic.h"
#include "rules/zones.h"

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
  const std::string from = map_stem;
  _begin_zone_change(*dest, arrival);
  if (map_stem == from && !wipe) {
    // The destination could not be loaded: the player stays, and the strip does not
    // fire again until the player has stepped off it.
    _exit_latched = true;
    return false;
  }
  return true;
}

void WorldScreen::_begin_zone_change(const std::string& name, std::pair<double, double> arrival) {
  gfx::Surface old = gfx::make_surface({fw, fh}, false);
  _draw_world(old.get());
  if (!_load_zone(name, arrival)) return;
  _wipe_new = gfx::make_surface({fw, fh}, false);
  _draw_world(_wipe_new.get());
  wipe = std::make_unique<cw::MosaicWipe>(old.get(), _wipe_new.get());
}

}  // namespace ks2::client::screens::world
