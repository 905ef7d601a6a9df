// The end of a fight: only the server's fight end ends it. Once the last event has
// played the scene flushes what was still to fall, holds the field (the update's end
// hold), snapshots it, waits for the world screen's fresh picture of the world and plays
// an exit transition picked at random; when that is over the scene is finished.
#include <algorithm>

#include "client/world/battle/scene.h"
#include "client/world/battle/texts.h"

namespace ks2::client::world::battle {

namespace {

constexpr Rgb DUEL_RESULT_INK{255, 224, 120};

}  // namespace

bool BattleScene::_fight_decided() const {
  const auto living = [](const std::vector<Unit*>& units) {
    return std::any_of(units.begin(), units.end(), [](const Unit* u) { return !u->dead && !u->gone; });
  };
  return !living(enemies_) || !living(allies());
}

void BattleScene::_enter_end() {
  _flush_deaths();
  result_ = end_result_;
  playback_.advance(ScenePhase::End);
  end_t_ = 0.0;
  if (result_ && result_->mode == END_VICTORY) instant_kill_ = playback_.round_no() <= 1;
  // A fight against other players pays nothing, so no reward line would tell its end:
  // each side reads its own result in the banner while the field holds.
  const bool against_players =
      std::any_of(enemies_.begin(), enemies_.end(), [](const Unit* u) { return u->is_player(); });
  if (result_ && against_players && !spectating_) {
    if (const auto line = duel_result_line(result_->mode)) {
      log_label_.clear();
      log_actor_.clear();
      banner_runs_ = {{std::string(*line), DUEL_RESULT_INK}};
      banner_on_ = true;
    }
  }
}

std::optional<std::int64_t> BattleScene::result_mode() const {
  if (!result_) return std::nullopt;
  return result_->mode;
}

}  // namespace ks2::client::world::battle
