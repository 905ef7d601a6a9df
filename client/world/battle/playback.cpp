// The round playback until its own module lands: each queued event takes a short beat,
// its target takes the hit points the event reports and falls when it dies; between
// events the playback acknowledges a played segment or round, answers a pause on one of
// our units, and, once the fight's end has come, holds the field and leaves for the world.
// The orders cannot send an action frame yet, so a fight of our own waits in its command
// phase; a watched fight plays to its end.
#include <algorithm>

#include "client/net/session.h"
#include "client/world/battle/scene.h"
#include "core/log.h"

namespace ks2::client::world::battle {

namespace {

auto logger() { return core::log::get("ks2.battle"); }

// How long the stand-in shows each event.
constexpr double EVENT_BEAT_T = 0.35;

}  // namespace

void BattleScene::_update_playback(double dt) {
  _tick_glides(dt);
  if (_round_fill && _fill_for_round(dt)) return;

  if (event) {
    event_t += dt;
    if (event_t < EVENT_BEAT_T) return;
    _guard_home(event);
    event.reset();
    return;
  }

  // The queue step.
  if (!events.empty()) {
    event = events.front();
    events.erase(events.begin());
    event_t = 0.0;
    _run = {*event};
    // The log line names the command and who acts.
    log_label = std::string(lookup(CMD_LABELS, event->cmd).value_or(""));
    const Unit* src = _unit_by_id(event->src);
    log_actor = src ? src->name : std::string();
    if (Unit* tgt = _unit_by_id(event->tgt)) {
      tgt->hp = std::clamp<std::int64_t>(event->tgt_hp, 0, std::max<std::int64_t>(tgt->max_hp, event->tgt_hp));
      if ((event->flags & FLAG_DIED) != 0 && !tgt->dead) {
        tgt->dead = true;
        if (tgt->is_player() && tgt->sprite) {
          tgt->sprite->set_pose("down", true);
        } else if (!tgt->is_player()) {
          tgt->gone = true;
        }
      }
    }
    return;
  }
  if (round_open) {
    if (turn_prompt && !turn_answered) {
      if (_deciding()) {
        _pick_hold += dt;
        if (_pick_hold >= PICK_HOLD_T) _lapse_pick();
      }
      if (!_deciding()) _answer_turn();
    } else if (!turn_prompt && _pause_seq) {
      _send_ack(round_no, *_pause_seq);
      _pause_seq.reset();
    }
    return;
  }
  if (round_no > _acked_round && !end_result) {
    _acked_round = round_no;
    _send_ack(round_no, std::nullopt);
  }
  if (end_result) {
    _enter_end();
    return;
  }
  if (_fight_decided() && _end_wait < END_WAIT_T) {
    _end_wait += dt;
    return;
  }
  if (spectating || round_pending) return;
  charge_held = false;
  pet_charge_held = false;
  if (party_fight) {
    if (!_deciding()) _send_round();
  } else {
    _tick_charge(dt);
  }
}

bool BattleScene::_played_on_without_us() {
  if (events.empty() && !end_result && round_no == 0) return false;
  logger()->info("the server played round {} without an order from us", round_no);
  committed = true;
  round_pending = false;
  state = "run";
  return true;
}

void BattleScene::_answer_turn() {
  const std::optional<std::int64_t> seq = _pause_seq;
  turn_answered = true;
  turn_prompt.reset();
  _pause_seq.reset();
  // No round may wait on us: a pause answered without an action frame (and the orders
  // cannot file one yet) is acknowledged, which the server takes as "play the filed
  // order".
  if (seq) _send_ack(round_no, seq);
}

void BattleScene::_lapse_pick() {
  picker.reset();
  bag_window.reset();
  pet_window.reset();
  aiming = false;
  pet_aiming = false;
}

void BattleScene::_send_round() {
  // Our character is down and no pet fights on: nothing to send, the rounds just flow.
  if (player && player->dead && !_pet_only()) {
    committed = true;
    round_pending = true;
    state = "run";
  }
}

bool BattleScene::_fight_decided() const { return living_enemies().empty() || living_allies().empty(); }

void BattleScene::_enter_end() {
  state = "end";
  end_t = 0.0;
  result = end_result;
}

void BattleScene::_send_ack(std::int64_t round, std::optional<std::int64_t> segment) {
  if (round < 0 || round > 0xFFFFFFFFLL || (segment && (*segment < 0 || *segment > 0xFFFFFFFFLL))) return;
  std::optional<std::uint32_t> seg;
  if (segment) seg = static_cast<std::uint32_t>(*segment);
  if (!session) {
    logger()->debug("round {} played; no session to acknowledge it to", round);
    return;
  }
  if (!session->send_fight_ack(static_cast<std::uint32_t>(round), seg)) {
    logger()->warn("round {} could not be acknowledged: the connection is down", round);
  }
}

}  // namespace ks2::client::world::battle
