// The exit desk: the exit strips and the zone change with its block dissolve, and the moves
// the server states (a teleport, a lost fight), which go through the same change.
#include "client/screens/world/desks/exits.h"

#include <array>
#include <utility>

#include "client/gfx/surface.h"
#include "client/screens/world/world.h"
#include "client/world/mosaic.h"
#include "client/world/zones.h"
#include "core/log.h"
#include "rules/maps/zones.h"

namespace ks2::client::screens::world {

namespace {

constexpr std::array TAKERS{net::session::Taker::Relocation};

}  // namespace

std::span<const net::session::Taker> ExitDesk::takers() const {
  return TAKERS;
}

bool ExitDesk::take(net::session::Taker, double) {
  // A move waits for the dissolve's end (and, by its place in the frame, the fight's).
  if (world_.wipe) return false;
  relocate(true);
  return true;
}

void ExitDesk::zone_loaded(const std::vector<rules::mapcontrol::ZoneExit>& exits) {
  strips.clear();
  for (const auto& e : exits) strips[e.event_id] = e;
}

bool ExitDesk::check() {
  WorldScreen& w = world_;
  if (!w.walk || w.wipe) return false;
  const int id = w.walk->event_at(w.px, w.py);
  if (id == 0) {
    latched = false;
    return false;
  }
  if (latched) return false;
  const auto dest = rules::zones::linked_zone(w.map_stem, id);
  if (!dest) {
    latched = true;  // leads nowhere: not looked up again while the player stays
    return false;
  }
  std::pair<double, double> arrival{0.0, 0.0};
  if (auto over = rules::zones::arrival_for(w.map_stem, id)) {
    arrival = {over->x, over->y};
  } else if (auto it = strips.find(static_cast<std::uint32_t>(id)); it != strips.end()) {
    const auto p = it->second.arrival_point();
    arrival = {p.x, p.y};
  }
  if (!begin_change(*dest, arrival)) {
    // The destination could not be loaded: the player stays, and the strip does not
    // fire again until the player has stepped off it.
    latched = true;
    return false;
  }
  return true;
}

bool ExitDesk::begin_change(const std::string& name, std::pair<double, double> arrival) {
  WorldScreen& w = world_;
  gfx::Surface old = gfx::make_surface({w.fw, w.fh}, false);
  w._draw_world(old.get());
  if (!w._load_zone(name, arrival)) return false;
  w._wipe_new = gfx::make_surface({w.fw, w.fh}, false);
  w._draw_world(w._wipe_new.get());
  w.wipe = std::make_unique<cw::MosaicWipe>(old.get(), w._wipe_new.get());
  return true;
}

void ExitDesk::relocate(bool with_wipe) {
  WorldScreen& w = world_;
  const auto spot = w.link->take_relocation();
  if (!spot) return;
  const auto [number, x, y] = *spot;
  const auto zone = cw::zones::zone_name_for_map_number(number);
  if (!zone) {
    core::log::get("ks2.world")
        ->warn("the server moved the character to map {}, which this client does not have", number);
    return;
  }
  w._close_dialog();
  const std::pair arrival{double(x), double(y)};
  // The server's spot may be saved; the load's one forced save reports where the
  // character stands then (the load may have moved it onto walkable ground). After a
  // failed load it stands where it was, saved or not as before.
  const bool given = std::exchange(w.location.given, true);
  const bool moved = with_wipe ? begin_change(*zone, arrival) : w._load_zone(*zone, arrival);
  if (!moved) w.location.given = given;
}

}  // namespace ks2::client::screens::world
