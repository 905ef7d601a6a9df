// The end of a fight: only the server's fight end ends it. Once the last event has
// played the scene flushes what was still to fall, holds the field (the update's end
// hold), snapshots it, waits for the world screen's fresh picture of the world and plays
// an exit transition picked at random; when that is over the scene is finished.
#include <algorithm>
#include <random>

#include "client/world/battle/scene.h"

namespace ks2::client::world::battle {

bool BattleScene::_fight_decided() const {
  const auto living = [](const std::vector<Unit*>& units) {
    return std::any_of(units.begin(), units.end(), [](const Unit* u) { return !u->dead && !u->gone; });
  };
  return !living(enemies) || !living(allies());
}

void BattleScene::_enter_end() {
  _flush_deaths();
  result = end_result;
  state = "end";
  end_t = 0.0;
  if (result && result->mode == END_VICTORY) instant_kill = round_no <= 1;
}

std::optional<std::int64_t> BattleScene::result_mode() const {
  if (!result) return std::nullopt;
  return result->mode;
}

std::unique_ptr<MosaicWipe> BattleScene::_make_exit_wipe(SDL_Surface* world) {
  if (!exit_pick) {
    exit_pick = [rng = std::mt19937(std::random_device{}())](std::size_t n) mutable {
      return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
    };
  }
  const ExitWipe pick = EXIT_WIPES[std::min(exit_pick(EXIT_WIPES.size()), EXIT_WIPES.size() - 1)];
  switch (pick) {
    case ExitWipe::Mosaic:
    case ExitWipe::Diamond:  // the diamond shower and the speckle play as the block
    case ExitWipe::Speckle:  // dissolve until their own transitions land
      break;
  }
  return std::make_unique<MosaicWipe>(_exit_from.get(), world, EXIT_MOSAIC_T);
}

}  // namespace ks2::client::world::battle
