// The round playback: the events of the round frames play strictly one after another,
// each taken off the queue (with the events folded into it), started by its command and
// carried through its timed phases (dash, swing, counter, web, cast, item, snap, tail);
// between events the driver closes the round: it acknowledges a played round or segment,
// answers a pause on one of our units, notices the end, releases held gauges and lets the
// next order go out. A round plays no longer than an honest round of its field can: past
// that, what is left of it lands at once.
//
// The scene computes no outcome: every figure comes in the events. A unit that is no
// longer on the field is never an error; what concerns it shows nothing. Whatever goes
// wrong while an event plays is logged and the event is dropped: nothing throws out of
// the frame.
#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "client/world/battle/scene.h"
#include "client/world/battle/selection.h"
#include "core/log.h"
#include "rules/stats/stats.h"

namespace ks2::client::world::battle {

namespace {

using net::session::FightEvent;

auto logger() {
  return core::log::get("ks2.battle");
}

// Past this many queued events the oldest play without phases until the queue is back
// under it: a flood of rounds costs a burst of banners, never a growing lag.
constexpr std::size_t PLAY_AT_ONCE_ABOVE = 256;
// The swing of an actor without a battle sprite.
constexpr double BARE_SWING_T = 0.4;
// The attacker's glow while it swings.
constexpr Rgb SWING_GLOW{165, 40, 40};
// An honest fighter's turn at its longest: a string of the most hits a combo can have
// (the stat rules' cap), and the status beats (a tick, a wear-off, a lost turn) that can
// open it.
constexpr std::int64_t COMBO_STRING = rules::stats::COMBO_MAX;
constexpr int STATUS_BEATS = 3;

// A tick is an event a unit sends to itself that still names a status with rounds left.
// _take_event refreshes the countdown for it and then plays it through the cast phase, unlike a
// FLAG_COUNTDOWN event, which gets no phase.
bool is_status_tick(const FightEvent& e) {
  return e.cmd == CMD_STATUS && e.src == e.tgt && e.status_rounds != 0 && e.status != 0 &&
         !has_flag(e.flags, FLAG_STATUS_ON | FLAG_STATUS_OFF | FLAG_RESISTED);
}

// A null unit or one without a sprite is passed over, so the phases can call this without checking
// first.
void pose(Unit* u, std::string_view name, bool once = false) {
  if (u && u->sprite) u->sprite->set_pose(name, once);
}

// The swing length and impact moment of `u`'s attack bank.
std::pair<double, double> swing_times(Unit* u) {
  // With no unit or no sprite there is no bank to measure, so fixed times stand in; the swing
  // phase still reaches its impact and its end.
  if (!u || !u->sprite) return {BARE_SWING_T, BARE_SWING_T * IMPACT_AT};
  return {u->sprite->attack_duration(), _impact_time(*u->sprite)};
}

}  // namespace

// One frame of playback: glides first, then a round fill that may claim the whole frame, then the
// time budget, then either the queue or the current phase. An event taken by _queue_step gets its
// first _phase_step on the next frame.
void BattleScene::_update_playback(double dt) {
  try {
    _tick_glides(dt);
    if (_round_fill && _fill_for_round(dt)) return;
    if (!playback_.idle()) {
      // The cut lands the current event and ends it, so the test below then finds none and goes on
      // to _queue_step within the same frame.
      if (playback_.spend_time(dt)) _cut_playback();
    }
    if (!playback_.event()) {
      _queue_step(dt);
    } else {
      // The gauges fill while the event plays; held ones stay full, nothing is sent.
      if (!party_fight_ && !spectating_) _tick_charge(dt, false);
      _phase_step(dt);
    }
  } catch (const std::exception& e) {
    logger()->error("a fight event could not be played ({}); it is skipped and the fight goes on", e.what());
    // Ending the event here keeps the same failure from coming back every frame. The pet's targets
    // are cleared by hand because _end_event, which normally does it, may not have been reached.
    playback_.end_event();
    pet_targets_.clear();
  }
}

// Runs only while no event is playing. The order of the tests is the order of precedence: queued
// events, an open round, the end of the fight, then new orders. Nearly every branch returns, so a
// later step waits until the earlier ones are settled.
void BattleScene::_queue_step(double dt) {
  // With 300 events waiting, the oldest 44 land at once and 256 stay in the queue to be played
  // with their phases.
  if (const std::size_t waiting = playback_.events().size(); waiting > PLAY_AT_ONCE_ABOVE) {
    logger()->warn("{} fight events are waiting; the oldest {} play at once", waiting,
                   waiting - PLAY_AT_ONCE_ABOVE);
    while (playback_.events().size() > PLAY_AT_ONCE_ABOVE) _play_at_once(playback_.take_next());
  }
  if (playback_.next()) {
    _take_event();
    return;
  }
  if (playback_.round_open()) {
    if (playback_.awaits_turn()) {
      // _deciding() is asked a second time instead of using an else: if the lapse has closed the
      // decision, the turn is answered in the same frame.
      if (_deciding() && playback_.hold_pick(dt)) _lapse_pick();
      if (!_deciding()) _answer_turn();
    } else {
      playback_.ack_pause();
    }
    return;
  }
  // Reached only with the queue empty and no round open, so the last blows have been shown before
  // the end screen is entered. Once an end result is in, no closed round is acknowledged from
  // here.
  if (!end_result_) playback_.ack_closed_round();
  if (end_result_) {
    _enter_end();
    return;
  }
  // The fight looks decided but no result has come. Orders are held back for up to END_WAIT_T;
  // after that the code falls through to the normal steps, so a result that never comes cannot
  // stall the scene.
  if (_fight_decided() && playback_.end_wait() < END_WAIT_T) {
    playback_.wait_end(dt);
    return;
  }
  if (spectating_ || orders_.round_pending()) return;
  // Gauges still held are released before the next order can go out, the character's first and
  // then the pet's.
  if (orders_.charge_held()) _release_gauge();
  if (orders_.pet_charge_held()) _release_gauge(true);
  if (party_fight_) {
    if (!_deciding()) _send_round();
    return;
  }
  _tick_charge(dt);
}

void BattleScene::_take_event() {
  // Taken as a copy, because the folding below and the end of the event both change what the
  // playback holds while e is still being read.
  const FightEvent e = playback_.start_next();
  if (e.cmd == CMD_STATUS && has_flag(e.flags, FLAG_COUNTDOWN)) {
    _status_countdown(e);
    playback_.end_event();
    return;
  }
  if (is_status_tick(e)) _status_countdown(e);
  playback_.restart_clock();
  // The staging still carries the previous event's progress, so it is reset before a phase is
  // chosen. The run starts with e itself, which makes combo index 0 the event's own hit; folded
  // events follow it.
  staging_.set_impact_done(false);
  staging_.set_run({e});
  staging_.set_combo_i(0);
  staging_.set_combo_shown(0);
  if (e.cmd == CMD_SKILL || e.cmd == CMD_ITEM) {
    auto more = _take_run(e);
    staging_.extend_run(more);
  } else if (e.cmd == CMD_ATTACK && has_flag(e.flags, FLAG_COMBO)) {
    auto more = _take_combo(e);
    staging_.extend_run(more);
  }

  Unit* src = _unit_by_id(e.src);
  const selection::UnitLookup unit_by_id = [this](std::int64_t id) { return _unit_by_id(id); };
  Unit* tgt = _unit_by_id(e.tgt);
  // The first event's target may have left the field while another target of the run is still
  // there. Falling back to that one lets the event have its banner and phases instead of a bare
  // tail.
  if (!tgt) tgt = selection::run_target(staging_.run(), unit_by_id);

  log_label_ = std::string(lookup(CMD_LABELS, e.cmd).value_or(""));
  log_actor_ = src ? src->name : std::string();
  pet_targets_.clear();
  if (src && src->is_pet()) pet_targets_ = selection::pet_targets(staging_.run(), unit_by_id);

  // Each branch names the units it cannot do without. An event whose needed unit is gone matches
  // none of them and ends in the last branch, with only a tail.
  if (e.cmd == CMD_CAPTURE && tgt) {
    playback_.enter(EventPhase::Web);
    staging_.set_web_lead(0.0);
    staging_.set_web_thrown(false);
    if (src) {
      _set_banner(*src, *tgt, "CTU");
      pose(src, "cast", true);
      staging_.set_web_lead(src->sprite ? src->sprite->cast_duration() : 0.0);
      _arm_cast_sounds(src);
    }
    // With no caster, or one without a sprite, there is no wind-up to wait for and the net flies
    // now. Otherwise _phase_step throws it once the clock reaches the lead. Casts and items below
    // follow the same pattern.
    if (staging_.web_lead() <= 0.0) {
      _throw_net(tgt);
      staging_.set_web_thrown(true);
    }
  } else if (e.cmd == CMD_DEFEND && has_flag(e.flags, FLAG_PROTECT) && src && tgt) {
    playback_.enter(EventPhase::Tail);
    _set_banner(*src, *tgt, "Defend");
    // The guard spot: GUARD_STEP out from the protected unit toward the next attacker.
    std::pair<double, double> threat;
    // The next queued event is only looked at, not taken: its source is the attacker to guard
    // against. Without one, the guard faces the centre of the opposing side's slots.
    Unit* next = playback_.next() ? _unit_by_id(playback_.next()->src) : nullptr;
    if (next) {
      threat = {static_cast<double>(next->home.x), static_cast<double>(next->home.y)};
    } else {
      threat = tgt->is_ally() ? lattice_centre(enemy_slots_) : lattice_centre(player_slots_);
    }
    const double dx = threat.first - tgt->home.x;
    const double dy = threat.second - tgt->home.y;
    double d = std::hypot(dx, dy);
    // When the threat stands exactly on the protected unit's home, dx and dy are both 0; a
    // distance of 1 avoids dividing by zero and leaves the spot at that home.
    if (d == 0.0) d = 1.0;
    // The offset is scaled to a length of GUARD_STEP. With dx 300 and dy 400, d is 500 and the
    // spot lies 0.6 steps across and 0.8 steps down from the home.
    const std::pair<double, double> spot{tgt->home.x + dx * GUARD_STEP / d,
                                         tgt->home.y + dy * GUARD_STEP / d};
    src->guard_spot = Point{static_cast<int>(spot.first), static_cast<int>(spot.second)};
    src->glide = Glide{{src->pos[0], src->pos[1]}, spot, GUARD_T, 0.0};
    // The value passed is the part of the tail the glide does not need, held at 0 when the glide
    // is the longer of the two.
    playback_.enter(EventPhase::Tail, EVENT_TAIL > GUARD_T ? EVENT_TAIL - GUARD_T : 0.0);
  } else if (e.cmd == CMD_ATTACK && src && tgt) {
    playback_.enter(EventPhase::Dash);
    _set_banner(*src, *tgt, "attack", e.flags);
  } else if ((e.cmd == CMD_SKILL || e.cmd == CMD_STATUS) && tgt) {
    playback_.enter(EventPhase::Cast);
    staging_.set_cast_wait(0.0);
    staging_.set_cast_lead(0.0);
    staging_.set_cast_fired(false);
    if (src && e.cmd == CMD_SKILL) {
      const std::string verb = _skill_verb(e);
      if (src != tgt) {
        // A skill used on oneself has no second party to name, so the banner is built here as the
        // name and "used ...". If the verb is only the general "a skill", the status banner says
        // more.
        _set_banner(*src, *tgt, verb, e.flags);
      } else if (verb != "a skill") {
        banner_runs_ = {{src->name, {255, 255, 255}}, {" used " + verb + ".", {226, 218, 236}}};
        banner_on_ = true;
      } else {
        _status_banner(e, *tgt);
      }
      pose(src, "cast", true);
      staging_.set_cast_lead(src->sprite ? src->sprite->cast_duration() : 0.0);
      _arm_cast_sounds(src);
    } else if (src) {
      _status_banner(e, *tgt);
    }
    if (staging_.cast_lead() <= 0.0) _fire_cast(src, tgt);
  } else if (e.cmd == CMD_ITEM && tgt) {
    playback_.enter(EventPhase::Item);
    staging_.set_item_lead(0.0);
    staging_.set_item_fired(false);
    if (src) {
      _set_banner(*src, *tgt, "an item");
      pose(src, "item", true);
      staging_.set_item_lead(src->sprite ? src->sprite->item_duration() : 0.0);
      _arm_item_sounds(src);
    }
    if (staging_.item_lead() <= 0.0) _fire_item(tgt);
  } else if (e.cmd == CMD_RECALL || e.cmd == CMD_CHANGE) {
    playback_.enter(EventPhase::Tail);
    if (e.cmd == CMD_RECALL) {
      _play_recall(src);
    } else {
      _play_change(src, e.tgt);
    }
    _flush_deaths();
  } else {
    playback_.enter(EventPhase::Tail);
    // A fleeing unit is taken off the field, except the player's own, which is left where it is.
    if (e.cmd == CMD_FLEE && src && src != player_) _recall(*src);
    _flush_deaths();
  }
}

// Advances the current event by one frame. Units are looked up by id each time instead of being
// kept, so one that left during the event shows up as null. The chain handles a single phase per
// call, even when the frame is long.
void BattleScene::_phase_step(double dt) {
  const FightEvent e = *playback_.event();
  Unit* src = _unit_by_id(e.src);
  Unit* tgt = _unit_by_id(e.tgt);
  playback_.tick(dt);
  const auto to = [&](EventPhase phase) { playback_.enter(phase); };

  if (playback_.event_phase() == EventPhase::Dash) {
    if (!src || !tgt) {
      to(EventPhase::Tail);
      return;
    }
    // Held at 1 so that a long frame cannot carry the attacker past its target. The snap phase
    // runs the same slide backwards.
    const double frac = std::min(1.0, playback_.event_t() / DASH_T);
    _slide(src, tgt, frac);
    if (frac >= 1.0) {
      to(EventPhase::Swing);
      pose(src, "attack", true);
      if (src->sprite) src->sprite->flash(SWING_GLOW, true);
      _arm_swing_sounds(src);
    }
  } else if (playback_.event_phase() == EventPhase::Swing) {
    const auto [swing, impact] = swing_times(src);
    const FightEvent hit = staging_.combo_hit(e);
    // The flag limits each swing to one impact. A hit whose own target is gone is given the
    // event's target instead.
    if (!staging_.impact_done() && playback_.event_t() >= impact) {
      Unit* u = _unit_by_id(hit.tgt);
      _impact(hit, src, u ? u : tgt);
    }
    // In a run of three hits, the swings at index 0 and 1 lead to another swing, and the one at
    // index 2 goes on to the snap. The clock restarts each time, because impact and swing are
    // measured from the start of the current swing.
    if (playback_.event_t() >= swing &&
        static_cast<std::size_t>(staging_.combo_i()) + 1 < staging_.run().size() && src) {
      staging_.next_combo();
      playback_.restart_clock();
      if (src->sprite) {
        src->sprite->hurry = 1.0;
        const double bank = src->sprite->attack_duration();
        // Banks longer than COMBO_HIT_T are hurried to fit: one twice as long gets a hurry of 0.5.
        // Shorter banks keep 1.
        if (COMBO_HIT_T != 0.0 && bank > COMBO_HIT_T) src->sprite->hurry = COMBO_HIT_T / bank;
      }
      pose(src, "attack", true);
      _arm_swing_sounds(src);
    } else if (playback_.event_t() >= swing) {
      to(EventPhase::Snap);
      if (src && src->sprite) {
        src->sprite->set_pose("stance");
        src->sprite->clear_flash();
        src->sprite->hurry = 1.0;
      }
      // Snap has already been entered; a counter replaces it here, and the counter phase returns
      // to Snap when its own swing is over. The attacker therefore stays at its target, back in
      // stance, while it is countered.
      if (_take_counter(e)) playback_.enter(EventPhase::Counter);
    }
  } else if (playback_.event_phase() == EventPhase::Counter) {
    if (!staging_.counter_ev()) {
      to(EventPhase::Snap);
      return;
    }
    const FightEvent c = *staging_.counter_ev();
    Unit* k = _unit_by_id(c.src);
    Unit* v = _unit_by_id(c.tgt);
    const auto [swing, impact] = swing_times(k);
    if (!staging_.counter_hit() && playback_.event_t() >= impact) {
      staging_.set_counter_hit(true);
      _impact(c, k, v);
    }
    if (playback_.event_t() >= swing) {
      // A counterer that has died is not put back into its stance, which would make it stand up
      // again.
      if (k && !k->dead) pose(k, "stance");
      if (k && k->sprite) k->sprite->clear_flash();
      to(EventPhase::Snap);
    }
  } else if (playback_.event_phase() == EventPhase::Web) {
    if (!staging_.web_thrown() && playback_.event_t() >= staging_.web_lead()) {
      if (tgt) _throw_net(tgt);
      pose(src, "stance");
      staging_.set_web_thrown(true);
    }
    if (playback_.event_t() >= staging_.web_lead() + WEB_T) {
      _catch_result(e, tgt);
      to(EventPhase::Tail);
      _flush_deaths();
    }
  } else if (playback_.event_phase() == EventPhase::Cast) {
    if (!staging_.cast_fired() && playback_.event_t() >= staging_.cast_lead()) {
      _fire_cast(src, tgt);
      pose(src, "stance");
    }
    // The cast has three moments. With a lead of 0.5 and a hold of 1.0, the effect fires at 0.5,
    // the run lands at 1.0 and the phase ends at 1.5. The impact is tested before the end, so a
    // frame that jumps past both still lands the run.
    const double hold = _quick_status(e) ? LOST_TURN_T : std::max(CAST_T, staging_.cast_wait());
    if (!staging_.impact_done() && playback_.event_t() >= staging_.cast_lead() + hold / 2.0) _impact_run(src);
    if (playback_.event_t() >= staging_.cast_lead() + hold) {
      pose(src, "stance");
      to(EventPhase::Tail);
      _flush_deaths();
    }
  } else if (playback_.event_phase() == EventPhase::Item) {
    if (!staging_.item_fired() && playback_.event_t() >= staging_.item_lead()) {
      _fire_item(tgt);
      pose(src, "stance");
    }
    if (!staging_.impact_done() && playback_.event_t() >= staging_.item_lead() + ITEM_T / 2.0)
      _impact_run(src);
    if (playback_.event_t() >= staging_.item_lead() + ITEM_T) {
      pose(src, "stance");
      to(EventPhase::Tail);
      _flush_deaths();
    }
  } else if (playback_.event_phase() == EventPhase::Snap) {
    const double frac = std::min(1.0, playback_.event_t() / RETURN_T);
    _slide(src, tgt, 1.0 - frac);
    if (frac >= 1.0) {
      // Set outright from the home coordinates, so that no rounding from the slide is carried into
      // later events.
      if (src) src->pos = {static_cast<double>(src->home.x), static_cast<double>(src->home.y)};
      to(EventPhase::Tail);
      staging_.set_combo_shown(0);
      _flush_deaths();
    }
  } else {  // "tail"
    const double tail = _quick_status(e) ? LOST_TURN_TAIL : e.cmd == CMD_DODGE ? DODGE_TAIL : EVENT_TAIL;
    if (playback_.event_t() < tail) return;
    _end_event(e, src);
  }
}

// Gives an event's outcome with no timed phases, for a flooded queue or a cut round. Nothing is
// folded here, so each hit of a combo lands as its own event. A banner needs both units, while a
// capture's result needs only the target.
void BattleScene::_play_at_once(const FightEvent& e) {
  if (e.cmd == CMD_STATUS && has_flag(e.flags, FLAG_COUNTDOWN)) {
    _status_countdown(e);
    return;
  }
  Unit* src = _unit_by_id(e.src);
  Unit* tgt = _unit_by_id(e.tgt);
  log_label_ = std::string(lookup(CMD_LABELS, e.cmd).value_or(""));
  log_actor_ = src ? src->name : std::string();
  switch (e.cmd) {
    case CMD_RECALL:
      _play_recall(src);
      break;
    case CMD_CHANGE:
      _play_change(src, e.tgt);
      break;
    case CMD_FLEE:
      if (src && src != player_) _recall(*src);
      break;
    case CMD_CAPTURE:
      if (src && tgt) _set_banner(*src, *tgt, "CTU");
      if (tgt) _catch_result(e, tgt);
      break;
    case CMD_DEFEND:
    // Neither has a figure to land; only the log label and actor set above change.
    case CMD_DODGE:
      break;
    default:
      if (src && tgt) {
        if (e.cmd == CMD_STATUS) {
          _status_banner(e, *tgt);
        } else if (e.cmd == CMD_SKILL) {
          _set_banner(*src, *tgt, _skill_verb(e), e.flags);
        } else if (e.cmd == CMD_ITEM) {
          _set_banner(*src, *tgt, "an item");
        } else {
          _set_banner(*src, *tgt, "attack", e.flags);
        }
      }
      _impact(e, src, tgt);
      break;
  }
  _flush_deaths();
}

// The longest time allowed is worked out per fighter and multiplied by the number on the field,
// counted as at least 1 so the limit cannot be zero. The swing added to the combo string leaves
// room for one more, such as a counter.
double BattleScene::_honest_round_t() const {
  const double turn = DASH_T + static_cast<double>(COMBO_STRING + 1) * SWING_MAX + RETURN_T + EVENT_TAIL;
  const double statuses = static_cast<double>(STATUS_BEATS) * (CAST_T + EVENT_TAIL);
  return static_cast<double>(std::max<std::size_t>(1, _field_count())) * (turn + statuses);
}

std::size_t BattleScene::_field_count() const {
  // Units that are dead but not gone still count.
  return static_cast<std::size_t>(
      std::count_if(units_.begin(), units_.end(), [](const std::unique_ptr<Unit>& u) { return !u->gone; }));
}

void BattleScene::_cut_playback() {
  logger()->warn(
      "round {} plays longer than an honest round of {} fighters can ({:.0f} s); "
      "the rest of it lands at once (events left: {})",
      playback_.round_no(), _field_count(), _honest_round_t(),
      playback_.events().size() + (playback_.event() ? 1 : 0));
  playback_.give_up_time();
  // The event under way lands before the queued ones, which keeps the outcomes in the order they
  // were sent.
  if (playback_.event()) _land_event();
  const std::vector<FightEvent> rest = playback_.take_all();
  for (const FightEvent& e : rest) _play_at_once(e);
}

// Lands whatever the current phase has not landed yet, without repeating what it has. Snap and
// tail match no branch, since their blows are already in.
void BattleScene::_land_event() {
  const FightEvent e = *playback_.event();
  Unit* src = _unit_by_id(e.src);
  Unit* tgt = _unit_by_id(e.tgt);
  if (playback_.event_phase() == EventPhase::Swing ||
      (playback_.event_phase() == EventPhase::Dash && src && tgt)) {
    // The hits of the string not landed yet, each on its own target.
    std::size_t from = playback_.event_phase() == EventPhase::Swing
                           ? static_cast<std::size_t>(std::max(0, staging_.combo_i()))
                           : 0;
    // In a run of four at index 1, hits 2 and 3 remain if the current one has landed; otherwise 1,
    // 2 and 3 do. A dash has landed nothing and starts at 0.
    if (playback_.event_phase() == EventPhase::Swing && staging_.impact_done()) ++from;
    const std::vector<FightEvent> run = staging_.run();
    for (std::size_t i = from; i < run.size(); ++i) {
      Unit* u = _unit_by_id(run[i].tgt);
      _impact(run[i], src, u ? u : tgt);
    }
  } else if (playback_.event_phase() == EventPhase::Counter) {
    if (staging_.counter_ev() && !staging_.counter_hit()) {
      staging_.set_counter_hit(true);
      _impact(*staging_.counter_ev(), _unit_by_id(staging_.counter_ev()->src),
              _unit_by_id(staging_.counter_ev()->tgt));
    }
  } else if (playback_.event_phase() == EventPhase::Web) {
    _catch_result(e, tgt);
  } else if ((playback_.event_phase() == EventPhase::Cast || playback_.event_phase() == EventPhase::Item) &&
             !staging_.impact_done()) {
    _impact_run(src);
  }
  Unit* counterer = playback_.event_phase() == EventPhase::Counter && staging_.counter_ev()
                        ? _unit_by_id(staging_.counter_ev()->src)
                        : nullptr;
  // Either fighter may have been stopped away from home or in mid-swing. Both go home, but a dead
  // one keeps its pose.
  for (Unit* u : {src, counterer}) {
    if (!u) continue;
    u->pos = {static_cast<double>(u->home.x), static_cast<double>(u->home.y)};
    if (u->sprite && !u->dead) {
      u->sprite->set_pose("stance");
      u->sprite->clear_flash();
      u->sprite->hurry = 1.0;
    }
  }
  staging_.set_combo_shown(0);
  _flush_deaths();
  _end_event(e, src);
}

// The normal close of an event that had phases. When one of our side has acted, the matching held
// gauge is released here, without waiting for the queue to empty as _queue_step does.
void BattleScene::_end_event(const FightEvent& e, Unit* src) {
  if (src && src->is_ally()) {
    if (src->is_pet()) {
      if (orders_.pet_charge_held()) _release_gauge(true);
    } else if (orders_.charge_held()) {
      _release_gauge();
    }
  }
  _guard_home(e);
  playback_.end_event();
  pet_targets_.clear();
}

void BattleScene::_fire_item(Unit* tgt) {
  // Set before anything can return or fail, so the item phase does not fire again on every later
  // frame.
  staging_.set_item_fired(true);
  if (!tgt) return;
  try {
    if (auto fx = _item_sparkle(static_cast<int>(tgt->pos[0]), static_cast<int>(tgt->pos[1]))) {
      item_fx_.push_back(std::move(fx));
    }
  } catch (const std::exception& e) {
    // Caught here because the handler in _update_playback would drop the whole event, and the
    // item's impact with it.
    logger()->warn("the item's sparkle could not be shown ({}); the item still takes effect", e.what());
  }
}

}  // namespace ks2::client::world::battle
