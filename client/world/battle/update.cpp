// The battle's per-frame update: the clocks and due sounds, the pointer, the entry and
// exit dissolves, the face boxes, the units and spectators, the effects in flight, the
// cast dim, the open windows, the camera, the banner and awaiting signs, then the phase:
// the opening command phase, the round playback or the end hold.
#include <algorithm>
#include <cmath>

#include "client/assets/audio.h"
#include "client/shell/reach.h"
#include "client/world/battle/scene.h"
#include "client/world/battle/skill_fx_tuning.h"
#include "core/bytes.h"
#include "core/log.h"

namespace ks2::client::world::battle {

namespace {

// Advances every effect of `list` and keeps those still alive, in their order.
void advance(std::vector<std::unique_ptr<FieldEffect>>& list, double dt) {
  std::vector<std::unique_ptr<FieldEffect>> kept;
  kept.reserve(list.size());
  for (auto& fx : list) {
    if (fx->update(dt)) kept.push_back(std::move(fx));
  }
  list = std::move(kept);
}

// The bytes of a sound that has none.
const std::string& silence() {
  static const std::string none;
  return none;
}

}  // namespace

void BattleScene::update(double dt) {
  // A clock that stepped back or broke counts as a frame of no time.
  if (!std::isfinite(dt) || dt < 0.0) dt = 0.0;
  // A window that closed itself from inside its own call is dropped here.
  retired_windows_.clear();

  // 1-3: the clocks, the notice and the sounds now due, in queue order.
  fx_tick_ += dt;
  _clock += dt;
  notice_.update(dt);
  std::size_t due = 0;
  while (due < _pending_sounds.size() && _clock >= _pending_sounds[due].due) ++due;
  if (due > 0) {
    std::vector<TimedSound> now(
        std::make_move_iterator(_pending_sounds.begin()),
        std::make_move_iterator(_pending_sounds.begin() + static_cast<std::ptrdiff_t>(due)));
    _pending_sounds.erase(_pending_sounds.begin(),
                          _pending_sounds.begin() + static_cast<std::ptrdiff_t>(due));
    // The wave is played from the sheet's own bytes: never copied, however often it plays.
    for (const TimedSound& s : now) _play_sound(s.key, s.wav ? *s.wav : silence());
  }

  // 4: the pointer, every frame.
  std::string kind = "default";
  if (!wipe_ && !exit_wipe_ && playback_.state() != ScenePhase::End && !spectating_ &&
      !_hud_passthrough(orders_.mouse()))
    kind = _pointer_kind();
  if (outlet_) {
    outlet_->set_pointer(kind);
  } else {
    _set_app_pointer(kind);
  }

  // 5-6: the dissolves own the frame while they run.
  if (wipe_) {
    wipe_->update(dt);
    if (wipe_->done()) {
      wipe_.reset();
      wipe_to_.reset();
    }
    return;
  }
  if (exit_wipe_) {
    if (auto* w = std::get_if<std::unique_ptr<Transition>>(&*exit_wipe_)) {
      (*w)->update(dt);
      if ((*w)->done()) finished_ = true;
    }
    return;
  }

  // 7: face boxes count down once shown.
  const auto faces = unit_faces_;
  for (const auto& [uid, entry] : faces) {
    if (!entry.second) continue;
    auto it = unit_faces_.find(uid);
    if (it == unit_faces_.end() || !it->second.second) continue;
    *it->second.second -= dt;
    if (*it->second.second <= 0.0) unit_faces_.erase(it);
  }

  // 8-9: the fighters, then the spectators.
  std::vector<Unit*> units = allies();
  units.insert(units.end(), enemies_.begin(), enemies_.end());
  for (Unit* u : units) {
    u->update(dt);
    u->update_fx(dt);
  }
  for (auto& [who, u] : watchers_) u->update(dt);

  // 10-12: the effects in flight; a cast plays its cues as they fall due, all of them
  // once it is over.
  for (auto* list : {&shatters_, &numbers_, &pops_, &impacts_}) advance(*list, dt);
  for (auto& cast : casts_) {
    cast->update(dt);
    auto& cues = cast->cues();
    std::size_t played = 0;
    while (played < cues.size() && (cast->done() || cast->clock() >= cues[played].at)) {
      const CastCue& cue = cues[played++];
      _play_sound(cue.key, cue.data ? *cue.data : silence());
    }
    cues.erase(cues.begin(), cues.begin() + static_cast<std::ptrdiff_t>(played));
  }
  std::erase_if(casts_, [](const std::unique_ptr<CastArt>& c) { return c->done(); });
  advance(item_fx_, dt);
  // A unit the last frame let go of (a pet changed out, its numbers faded) is freed here,
  // between frames, where nothing of the playback holds it.
  _free_left_units();

  // 13: the field dims in while a cast plays and drops at once after.
  if (!casts_.empty()) {
    const double ms = skill_fx::scene_value(cast_fx_, "bg_ms");
    cast_dim_ = std::min(1.0, cast_dim_ + dt / std::max(0.001, ms / 1000.0));
  } else {
    cast_dim_ = 0.0;
  }

  // 14-17: the windows, the camera and shake, the banner's slide, the awaiting sign.
  if (windows_.pet_window()) windows_.pet_window()->update(dt);
  if (windows_.bag_window()) windows_.bag_window()->update(dt);
  _tick_cam(dt);
  _tick_shake(dt);
  if (banner_on_) banner_t_ = std::min(BANNER_IN_T, banner_t_ + dt);
  if (await_t_ >= 0.0) await_t_ += dt;
  // The opening line asks for a command: once this side's orders are in and the countdown
  // has stopped, it is answered and leaves the strip, which stays up, empty, until the
  // first line of the round (an event's, a refusal's) is written there. Left standing, it
  // would read "Battle is about to start" over the round itself, through every event that
  // writes no line of its own.
  if (!_countdown_runs() && banner_runs_.size() == 1 && banner_runs_[0].text == COUNTDOWN_TEXT)
    banner_runs_.clear();

  // 18: the phase. A spectator that asked to leave and heard no end leaves on its own.
  if (spectating_ && _leaving && playback_.state() != ScenePhase::End) {
    leave_wait_ += dt;
    if (leave_wait_ >= LEAVE_WAIT_T) {
      core::log::get("ks2.battle")
          ->info("the server did not end the watched fight {:.0f} s after the leave; leaving it here",
                 LEAVE_WAIT_T);
      _enter_end();
      return;
    }
  }
  if (playback_.state() == ScenePhase::First) {
    if (_played_on_without_us()) return;
    if (player_ && player_->dead && !_pet_only()) {
      _send_round();
      return;
    }
    // Without a character of ours on the field no round can go out, whatever was armed
    // (an escape or a dodge commits at once): only the countdown runs, and its end leaves.
    if (_countdown_runs()) {
      if (pan_done_) {
        orders_.set_countdown(orders_.countdown() - dt);
        if (orders_.countdown() <= 0.0) _expire_countdown();
      }
    } else if (orders_.auto_grace() > 0.0) {
      orders_.set_auto_grace(std::max(0.0, orders_.auto_grace() - dt));
    } else if (party_fight_) {
      if (!_deciding()) _send_round();
    } else {
      _tick_charge(dt);
    }
  } else if (playback_.state() == ScenePhase::Run) {
    _update_playback(dt);
  } else if (playback_.state() == ScenePhase::End) {
    end_t_ += dt;
    if (end_t_ >= END_HOLD) _begin_exit();
  }
}

bool BattleScene::_countdown_runs() const {
  // A decided side stops the countdown, but an open pick runs it on: a pick the player
  // cannot finish (a guard aimed at the pet itself, a list left open) would otherwise hold
  // the decided order back, the countdown hidden, until the server plays the round
  // without it. At its end the picks close and the order goes.
  return playback_.state() == ScenePhase::First && (!orders_.committed() || !player_ || _deciding());
}

void BattleScene::_play_sound(const std::string& key, const std::string& wav) {
  if (outlet_) {
    outlet_->play_wave(key, wav);
    return;
  }
  if (!app_ || !reach::audio(*app_)) return;
  if (auto* layer = reach::audio(*app_)->layer()) layer->play_wave(key, core::as_bytes(wav));
}

void BattleScene::_set_app_pointer(const std::string& kind) {
  if (app_ && reach::cursor(*app_)) reach::cursor(*app_)->set_pointer(kind);
}

bool BattleScene::_hud_passthrough(client::Point pos) const {
  return hud_ && pos.y >= HUD_STRIP_Y && pos.y < VIEW_H && pos.x >= 0 && pos.x < HUD_STRIP_W;
}

}  // namespace ks2::client::world::battle
