// The world screen's feeds: what the session received turned into the ticker and the
// world's one-shot effects; and the makers other modules plug in.
#include <utility>

#include "client/screens/world/world.h"
#include "client/shell/app.h"

namespace ks2::client::screens::world {

FireworkMaker& firework_maker() {
  static FireworkMaker maker;
  return maker;
}

BattleMaker& battle_maker() {
  static BattleMaker maker;
  return maker;
}

LevelUpMaker& level_up_maker() {
  static LevelUpMaker maker;
  return maker;
}

AutoPotMaker& autopot_maker() {
  static AutoPotMaker maker;
  return maker;
}

void WorldScreen::_poll_fireworks() {
  for (const auto& f : link->poll_fireworks()) {
    const auto& make = firework_maker();
    if (!make) continue;
    if (auto effect = make(*app, f.bank, f.x, f.y)) effects.push_back(std::move(effect));
  }
}

void WorldScreen::_update_effects(double dt) {
  for (auto& e : effects) e->update(dt);
  std::erase_if(effects, [](const std::unique_ptr<WorldEffect>& e) { return e->finished(); });
}

void WorldScreen::_update_ticker(double dt) {
  // The ticker takes a waiting line only when none runs; the rest wait in the session.
  if (ticker.running()) {
    ticker.update(dt);
    return;
  }
  std::vector<std::string> queue;
  if (auto line = link->take_ticker_line()) queue.push_back(std::move(*line));
  ticker.update(dt, &queue);
}

void WorldScreen::_close_dialog() {
  if (dialog && hooks.close_dialog) hooks.close_dialog();
  dialog = false;
}

}  // namespace ks2::client::screens::world
