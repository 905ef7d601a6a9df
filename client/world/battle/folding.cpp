// Event folding: the server writes one event per effect, so one action often arrives as
// several events in a row (a cast's targets, a drain's heal-back, a reflect, a sleeper the
// hit woke, a combo's hits, a counter-attack). When the driver takes an event, the events
// that belong with it come off the queue's front with it and land at its one beat. Also
// here: when a swing lands, and which status events play short.
#include <algorithm>

#include "client/world/battle/scene.h"

namespace ks2::client::world::battle {

using net::session::FightEvent;

std::vector<FightEvent> BattleScene::_take_run(const FightEvent& head) {
  std::set<std::int64_t> reached{head.tgt};
  std::vector<FightEvent> out;
  while (const FightEvent* n = playback_.next()) {
    const bool same = n->cmd == head.cmd && n->src == head.src && n->skill == head.skill;
    if (!same && !_reaction_to(*n, head, reached)) break;
    reached.insert(n->tgt);
    out.push_back(playback_.take_next());
  }
  return out;
}

bool BattleScene::_reaction_to(const FightEvent& e, const FightEvent& head,
                               const std::set<std::int64_t>& reached) {
  if (e.cmd != CMD_STATUS || head.cmd != CMD_SKILL) return false;
  if (has_flag(e.flags, FLAG_REFLECTED)) return reached.contains(e.src) && e.tgt == head.src;
  return has_flag(e.flags, FLAG_STATUS_OFF) && e.damage == 0 && e.src == e.tgt && reached.contains(e.tgt);
}

std::vector<FightEvent> BattleScene::_take_combo(const FightEvent& head) {
  std::vector<FightEvent> out;
  while (const FightEvent* n = playback_.next()) {
    if (n->cmd != CMD_ATTACK || !has_flag(n->flags, FLAG_COMBO) || n->src != head.src || n->tgt != head.tgt)
      break;
    out.push_back(playback_.take_next());
  }
  return out;
}

bool BattleScene::_take_counter(const FightEvent& head) {
  if (!playback_.next()) return false;
  const FightEvent n = *playback_.next();
  if (n.cmd != CMD_ATTACK || !has_flag(n.flags, FLAG_COUNTER) || n.src != head.tgt || n.tgt != head.src)
    return false;
  playback_.take_next();
  staging_.set_counter_ev(n);
  Unit* k = _unit_by_id(n.src);
  Unit* v = _unit_by_id(n.tgt);
  if (!k) return true;
  if (k->sprite) {
    k->sprite->set_pose("attack", true);
    k->sprite->flash({165, 40, 40}, true);
  }
  _arm_swing_sounds(k);
  if (!v) return true;
  log_label_ = "Counter";
  log_actor_ = k->name;
  banner_runs_ = {{k->name, {255, 255, 255}}, {" counters ", {226, 218, 236}}, {v->name, {255, 72, 64}}};
  if (has_flag(n.flags, FLAG_PIERCE)) banner_runs_.push_back({" \u2014 pierced!", {255, 190, 90}});
  banner_on_ = true;
  return true;
}

void BattleScene::_impact_run(Unit* src) {
  staging_.set_impact_done(true);
  // The run is copied: an impact may change who stands on the field, never the run.
  const std::vector<FightEvent> run = staging_.run();
  for (const FightEvent& ev : run) _impact(ev, src, _unit_by_id(ev.tgt));
}

double _impact_time(BattleSprite& sprite) {
  return impact_moment(sprite.attack_duration(),
                       sprite.frame_start(sprite.attack, IMPACT_CAP_FRAMES, "attack"));
}

bool BattleScene::_quick_status(const FightEvent& e) {
  if (e.cmd != CMD_STATUS || e.damage != 0 || has_flag(e.flags, FLAG_DIED | FLAG_REFLECTED)) return false;
  return has_flag(e.flags, FLAG_SUPPRESSED | FLAG_STATUS_OFF | FLAG_DISOBEY);
}

}  // namespace ks2::client::world::battle
