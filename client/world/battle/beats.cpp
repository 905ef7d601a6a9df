// What the round playback calls of the parts that stage an event, in plain first forms
// until those parts land: the impact brings the target's status looks, hit points, a
// revival and a death up to date without readouts, flashes or bursts; the actor slides
// in a straight line; the cast, the net and the item go off without art; sounds, turn
// readouts, the item sparkle and the death burst show nothing.
#include <algorithm>

#include "client/world/battle/scene.h"

namespace ks2::client::world::battle {

namespace {

// How far beside its target a sliding actor stops.
constexpr double SLIDE_GAP = 50.0;

}  // namespace

void BattleScene::_impact(const net::session::FightEvent& e, Unit* src, Unit* tgt) {
  _impact_done = true;
  if (!tgt) return;
  if (e.status != 0) {
    const bool buff = std::find(BUFF_STATUSES.begin(), BUFF_STATUSES.end(), e.status) != BUFF_STATUSES.end();
    if (has_flag(e.flags, FLAG_STATUS_ON)) {
      if (buff) tgt->buffs.insert(e.status);
      tgt->status_on(e.status);
    } else if (has_flag(e.flags, FLAG_STATUS_OFF)) {
      if (buff) tgt->buffs.erase(e.status);
      tgt->status_off(e.status);
    }
  }
  if (has_flag(e.flags, FLAG_SUPPRESSED | FLAG_MISS | FLAG_MANA)) return;
  tgt->hp = e.tgt_hp;
  if (has_flag(e.flags, FLAG_HEAL)) {
    if (tgt->dead && !tgt->gone && tgt->is_player() && e.tgt_hp > 0) _revive(*tgt);
    return;
  }
  if (e.damage != 0 && tgt->sprite) tgt->sprite->struck();
  if (has_flag(e.flags, FLAG_DIED)) _kill(*tgt);
}

void BattleScene::_kill(Unit& tgt) {
  tgt.dead = true;
  tgt.clear_statuses();
  if (tgt.is_pet()) {
    if (tgt.sprite) tgt.sprite->set_pose("down", true);
    _pending_recalls.push_back(&tgt);
    if (!tgt.foe) _downed_pets.insert(tgt.id & 0xFFFFu);
    return;
  }
  if (tgt.is_ally() || tgt.is_player()) {
    if (tgt.sprite) tgt.sprite->set_pose("down", true);
    tgt.crossed = tgt.cross_down;
    return;
  }
  if (tgt.sprite) tgt.sprite->set_pose("hurt", true);
  _pending_deaths.push_back(&tgt);
}

void BattleScene::_slide(Unit* src, Unit* tgt, double frac) {
  if (!src) return;
  const double hx = src->home.x;
  const double hy = src->home.y;
  double bx = hx;
  double by = hy;
  if (tgt) {
    bx = tgt->home.x + (hx < tgt->home.x ? -SLIDE_GAP : SLIDE_GAP);
    by = tgt->home.y;
  }
  src->pos = {hx + (bx - hx) * frac, hy + (by - hy) * frac};
}

void BattleScene::_fire_cast(Unit* src, Unit* tgt) { _cast_fired = true; }

void BattleScene::_arm_swing_sounds(Unit* unit) {}
void BattleScene::_arm_cast_sounds(Unit* unit) {}
void BattleScene::_arm_item_sounds(Unit* unit) {}

void BattleScene::_throw_net(Unit* tgt) {}

void BattleScene::_catch_result(const net::session::FightEvent& e, Unit* tgt) {
  if (!tgt || !has_flag(e.flags, FLAG_CAPTURED)) return;
  tgt->dead = true;
  tgt->gone = true;
  tgt->clear_statuses();
  captured_names.push_back(tgt->name);
  _forget_unit(*tgt);
}

std::unique_ptr<FieldEffect> BattleScene::_item_sparkle(int x, int y) { return nullptr; }

std::unique_ptr<FieldEffect> BattleScene::_death_burst(const ShownFrame& frame, int x, int y) { return nullptr; }

}  // namespace ks2::client::world::battle
