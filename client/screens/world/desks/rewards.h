// The rewards desk: quest payouts told in the system-message box and the notice box, held
// back while a fight is on screen (at most HELD_REWARDS_MAX, the oldest let go), with one
// status request answering every payout of a pass; and the purse's chime on a pass whose
// pushes changed the gold (after a fight, once its scene has gone).
#pragma once

#include <cstddef>
#include <vector>

#include "client/net/session/mirror.h"
#include "client/screens/world/desks/desk.h"

namespace ks2::client::screens::world {

class WorldScreen;

class RewardsDesk final : public Desk {
 public:
  static constexpr std::size_t HELD_REWARDS_MAX = 64;
  explicit RewardsDesk(WorldScreen& world) : world_(world) {}
  std::span<const net::session::Taker> takers() const override;
  // False while payouts are held through a fight.
  bool take(net::session::Taker taker, double dt) override;

  std::vector<net::session::QuestReward> held;

 private:
  void take_payouts();
  WorldScreen& world_;
};

}  // namespace ks2::client::screens::world
