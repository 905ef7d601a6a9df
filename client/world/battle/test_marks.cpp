// The frames a whole fight's test compares, marked under the test switch (frameclock.h):
// the first frame of the command phase, the first frame of round 1 with a hit's number
// up, a rank IV cast at its brightest (the frame of the most light its art drew), the
// first frame with status art, a grey fighter and a flash showing at once, the first frame
// of an item's heal sparkle, and the first frame of the end hold.
#include <algorithm>

#include "client/shell/frameclock.h"
#include "client/world/battle/scene.h"
#include "client/world/battle/selection.h"

namespace ks2::client::world::battle {

void BattleScene::_test_marks() {
  if (!testrun::on() || exit_wipe_) return;
  if (taking_orders()) testrun::mark("command");
  if (playback_.round_no() == 1 && !numbers_.empty()) testrun::mark("first_hit");
  if (const auto& event = playback_.event(); event && event->cmd == CMD_SKILL && !casts_.empty()) {
    const auto row = _any_skill_row(event->skill);
    if (row && row->rank == 4) {
      testrun::peak("rank4_cast", selection::total_light(casts_));
    }
  }
  std::vector<Unit*> units = allies();
  units.insert(units.end(), enemies_.begin(), enemies_.end());
  const auto any = [&](auto&& look) {
    return std::any_of(units.begin(), units.end(), [&](Unit* u) { return !u->gone && !u->dead && look(*u); });
  };
  if (any([](Unit& u) { return !u.fx.empty(); }) && any([](Unit& u) { return u.grey(); }) &&
      any([](Unit& u) { return u.flash_colour().has_value(); })) {
    testrun::mark("status_art");
  }
  if (!item_fx_.empty()) testrun::mark("heal_sparkle");
  if (playback_.state() == ScenePhase::End) testrun::mark("end_hold");
}

}  // namespace ks2::client::world::battle
