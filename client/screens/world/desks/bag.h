// The bag desk: the server's refusals of a bag item's equip, drop, sort or split told in
// its own words, and the consumed items' notices and heal sparkles (over the character or
// its follow pet in the world, through the battle scene during a fight).
#pragma once

#include "client/screens/world/desks/desk.h"

namespace ks2::client::screens::world {

class WorldScreen;

class BagDesk final : public Desk {
 public:
  explicit BagDesk(WorldScreen& world) : world_(world) {}
  std::span<const net::session::Taker> takers() const override;
  bool take(net::session::Taker taker, double dt) override;

 private:
  void take_refusals();
  void take_used_items();
  WorldScreen& world_;
};

}  // namespace ks2::client::screens::world
