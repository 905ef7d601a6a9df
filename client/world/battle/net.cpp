// The capture net: thrown over the monster with its own sound, and the outcome the
// server sent landing as it closes: the monster leaves the field as a caught pet, or the
// notice says why it was not caught.
#include "client/world/battle/effects.h"

namespace ks2::client::world::battle {

void BattleScene::_throw_net(Unit* tgt) {
  if (!tgt) return;
  if (!art_.web_frames.empty()) {
    std::vector<const Anchored*> run;
    run.reserve(art_.web_frames.size());
    for (const Anchored& f : art_.web_frames) run.push_back(&f);
    impacts_.push_back(std::make_unique<TimedSprite>(std::move(run), trunc_int(tgt->pos[0]),
                                                     trunc_int(tgt->pos[1]), WEB_T, false, false, tgt));
  }
  if (art_.web_wav) _play_sound(art_.web_wav->first, art_.web_wav->second);
}

void BattleScene::_catch_result(const net::session::FightEvent& e, Unit* tgt) {
  if (!tgt) return;
  if (has_flag(e.flags, FLAG_CAPTURED)) {
    tgt->dead = true;
    tgt->gone = true;
    captured_names_.push_back(tgt->name);
    _forget_unit(*tgt);
    notice_.show(std::string(CAPTURED_LINE));
  } else if (has_flag(e.flags, FLAG_UNCATCHABLE)) {
    notice_.show(std::string(NOT_CAPTURABLE_LINE));
  } else if (has_flag(e.flags, FLAG_PETS_FULL)) {
    notice_.show(std::string(PETS_FULL_LINE));
  } else {
    notice_.show(std::string(CAPTURE_FAILED_LINE));
  }
}

}  // namespace ks2::client::world::battle
