// The world screen's frame update: the routed frames' takers, the three frame modes (dissolve, talk box,
// walking world) and the fixed-step movement ticks.
#include <algorithm>
#include <set>

#include "client/assets/audio.h"
#include "client/screens/world/desks/desks.h"
#include "client/screens/world/desks/fight.h"
#include "client/screens/world/desks/quests.h"
#include "client/screens/world/talk.h"
#include "client/screens/world/world.h"
#include "client/shell/app.h"
#include "client/ui/manager.h"
#include "client/world/bank.h"
#include "client/world/charsprite.h"
#include "client/world/marker.h"
#include "client/world/mosaic.h"
#include "client/world/npc_layer.h"
#include "client/world/objectlayer.h"
#include "client/world/players.h"
#include "core/log.h"

namespace ks2::client::screens::world {

void WorldScreen::update(double dt) {
  router.route_arrivals();
  if (!map) {
    // No zone could be shown: only the windows (the exit menu) and the notice box live.
    if (!load_error.empty()) {
      toast_.update(dt);
      if (windows) windows->update(dt);
    }
    return;
  }
  // The takers of the frames that arrived, in the order the frames came (routing.cpp).
  router.run_due(FrameRouter::Slot::Notices, dt);
  desks->quests.check_auto_quests();
  // The field's own inputs: the look, the season and live events, the guild's gods, the
  // follow pet, the battle preload and the other players.
  _refresh_sprite();
  _sync_season();
  _sync_guild_gods();
  _sync_follow_pet();
  desks->fight.pump_preload();
  _sync_players();
  if (players) players->update(dt);
  for (auto& layer : layers) layer->update(dt);
  if (talk) talk->open_waiting();
  cover.tick(dt);
  // A dissolve draws no notice: one shown as it starts (the shop a scroll's move closed)
  // keeps its time for the field it opens on.
  if (battle || !wipe) toast_.update(dt);
  if (!battle) _update_ticker(dt);  // during a fight the ticker and its queue wait
  if (hud) hud->update(dt);
  if (autopot) {
    // Never a bottle staged in a trade, a gift or a shop; each drink is told in the feed at
    // the lower right, where one line stays beside the next (the notice box would show the
    // last alone, and not at all under a talk box or a window it keeps clear of).
    const std::set<std::int64_t> held = windows ? windows->staged_slots() : std::set<std::int64_t>{};
    if (auto line = autopot->tick(*app, dt, battle != nullptr, held)) sysmsg.say(*line);
  }
  if (bank_flow) bank_flow->update();
  location.tick_delete(dt);
  location.tick(dt);
  router.run_due(FrameRouter::Slot::Fireworks, dt);
  desks->effects.update(dt);
  router.run_due(FrameRouter::Slot::Fight, dt);  // a fight started now runs from this frame on

  if (battle) {
    // The battle scene owns the frame: no movement tick, the accumulator keeps its value.
    desks->fight.frame(dt);
    return;
  }
  // A move stated during a fight or a dissolve waits for its end; a fight's purse chimes
  // once its scene has gone.
  router.run_due(FrameRouter::Slot::AfterFight, dt);
  _update_hover();
  if (windows) windows->update(dt);
  // Gains told while a talk box stands (a fight's end, a quest's payout) stay in sight.
  _keep_box_clear();

  if (wipe) {
    if (wipe->update(dt)) {
      wipe.reset();
      _wipe_new.reset();
      _move_accum = 0.0;
    }
    return;
  }

  _ticks_last_frame = 0;
  if (dialog) {
    _move_accum += dt;
    while (_move_accum >= MOVE_TICK) {
      if (_ticks_last_frame == MAX_TICKS_PER_FRAME) {
        _dropped_time += _move_accum;
        _move_accum = 0.0;
        break;
      }
      _move_accum -= MOVE_TICK;
      ++_ticks_last_frame;
      _step_world_tick();
      _step_pet_tick(false);
    }
    if (sprite) sprite->update(dt);
    _report_position(dt, false);
    return;
  }

  _take_found_path();
  // At rest the ticks go REST_TICKS at a time: the first TURN_LATE overdue, the others
  // with it, due within TURN_EARLY, so that one wake shows the figures' turns of all.
  // What the last group stepped early is not owed to the ticks once anything moves.
  const bool rest = still_frames.at_rest();
  if (!rest) _move_accum = std::max(0.0, _move_accum);
  _move_accum += dt;
  bool ticked = false, moved = false;
  const double late = rest ? TURN_LATE : 0.0;
  const auto due = [&] {
    return _move_accum >= MOVE_TICK + late ||
           (rest && _ticks_last_frame > 0 && _ticks_last_frame < REST_TICKS &&
            _move_accum >= MOVE_TICK - TURN_EARLY);
  };
  while (due()) {
    if (_ticks_last_frame == MAX_TICKS_PER_FRAME) {
      // A stall: the world does not race to catch up; the rest of the time is dropped.
      _dropped_time += _move_accum;
      core::log::get("ks2.world")->debug("a long frame: {:.3f} s of movement dropped", _move_accum);
      _move_accum = 0.0;
      break;
    }
    _move_accum -= MOVE_TICK;
    ++_ticks_last_frame;
    ticked = true;
    _refresh_hold_target();
    _step_world_tick();
    const Step step = _step_player_tick();
    if (step == Step::ZoneExit) return;
    // A member put down on its leader ends the frame's walking (and its pet tick).
    if (follower.on() && follower.check_stuck()) return;
    moved = moved || step == Step::Moved;
    _step_pet_tick(step == Step::Moved);
  }
  if (ticked && !moved && sprite) sprite->set_motion(false);
  if (sprite) sprite->update(dt);
  if (auto* audio = app->audio ? app->audio->layer() : nullptr) audio->update_listener(px, py);
  _report_position(dt, moved);
}

void WorldScreen::_step_world_tick() {
  if (marker) marker->step_tick();
  if (objects) objects->step_tick();
  if (npcs) npcs->step_tick();
  if (spawns) spawns->step_tick();
  for (auto& layer : layers) layer->step_tick();
  _formation_targets();
  if (players) players->step_tick(MOVE_STEP);
}

}  // namespace ks2::client::screens::world
