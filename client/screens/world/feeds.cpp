// The world screen's feeds: what the session received turned into the ticker and the
// world's one-shot effects; and the makers other modules plug in.
#include <utility>

#include "client/screens/world/desks/desks.h"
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
  if (dialog && desks) desks->trade.refuse_unanswered_ask();
  if (dialog && hooks.close_dialog) hooks.close_dialog();
  dialog = false;
}

}  // namespace ks2::client::screens::world
