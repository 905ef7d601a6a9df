// The effects desk: the taker of the fireworks' row and the keeper of the world's one-shot
// effects (the fireworks lit on the map, the level-up burst, the heal sparkle), stepped
// each frame until they finish and dropped by a zone load.
#pragma once

#include <memory>
#include <vector>

#include "client/screens/world/desks/desk.h"
#include "client/screens/world/seams.h"

namespace ks2::client::screens::world {

class WorldScreen;

class EffectsDesk final : public Desk {
 public:
  explicit EffectsDesk(WorldScreen& world) : world_(world) {}
  std::span<const net::session::Taker> takers() const override;
  // The fireworks lit since the last pass, made by the firework maker other modules plug in.
  bool take(net::session::Taker taker, double dt) override;
  // One frame of every effect; the finished ones leave.
  void update(double dt);

  std::vector<std::unique_ptr<WorldEffect>> running;

 private:
  WorldScreen& world_;
};

}  // namespace ks2::client::screens::world
