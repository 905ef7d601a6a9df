// The effects desk: fireworks lit on the map and the world's one-shot effects.
#include "client/screens/world/desks/effects.h"

#include <array>
#include <utility>

#include "client/screens/world/world.h"

namespace ks2::client::screens::world {

namespace {

// Turns firework launches into effects and steps everything in running, which other desks also
// append to.
constexpr std::array TAKERS{net::session::Taker::Fireworks};

}  // namespace

std::span<const net::session::Taker> EffectsDesk::takers() const {
  return TAKERS;
}

bool EffectsDesk::take(net::session::Taker, double) {
  for (const auto& f : world_.link->take_fireworks()) {
    const auto& make = firework_maker();
    if (!make) continue;
    // With no maker plugged in, or a null result, the firework is dropped, not retried.
    if (auto effect = make(*world_.app, f.bank, f.x, f.y)) running.push_back(std::move(effect));
  }
  return true;
}

void EffectsDesk::update(double dt) {
  for (auto& e : running) e->update(dt);
  // Erasing after the step removes an effect in the same frame it finishes.
  std::erase_if(running, [](const std::unique_ptr<WorldEffect>& e) { return e->finished(); });
}

}  // namespace ks2::client::screens::world
