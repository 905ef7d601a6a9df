// The exit desk: the taker of the relocation row, and the zone's exit strips. Stepping on
// a strip changes the zone through the block dissolve; a move the server states (a
// teleport, a lost fight) goes through the same change, and waits for a dissolve on show
// to end.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "client/screens/world/desks/desk.h"
#include "rules/maps/mapcontrol.h"

namespace ks2::client::screens::world {

class WorldScreen;

class ExitDesk final : public Desk {
 public:
  explicit ExitDesk(WorldScreen& world) : world_(world) {}
  std::span<const net::session::Taker> takers() const override;
  // A move the server stated, carried out outside a dissolve: false while one runs.
  bool take(net::session::Taker taker, double dt) override;

  // A zone was loaded: its exit strips are `exits`.
  void zone_loaded(const std::vector<rules::mapcontrol::ZoneExit>& exits);
  // The strip under the character after a step: true when it started a zone change.
  bool check();
  // The zone change with its dissolve; false (the player stays, told in the notice box)
  // when the destination cannot be loaded.
  bool begin_change(const std::string& zone_name, std::pair<double, double> arrival);
  // Carries out the spot the server moved the character to: through the zone change with
  // its dissolve, or (after a lost fight) loaded at once.
  void relocate(bool wipe);

  std::map<std::uint32_t, rules::mapcontrol::ZoneExit> strips;  // by event id
  // The character stands on a strip that has fired (or leads nowhere): it does not fire
  // again until the character has stepped off it.
  bool latched = false;

 private:
  WorldScreen& world_;
};

}  // namespace ks2::client::screens::world
