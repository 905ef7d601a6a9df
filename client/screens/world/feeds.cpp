// The world screen's feeds and battle mode: what the session received turned into the
// quest log, the ticker, the world's one-shot effects; a fight owning the frame; the
// whisper target the chat window picks.
#include <utility>

#include "client/assets/audio.h"
#include "client/screens/world/world.h"
#include "client/shell/app.h"
#include "client/ui/manager.h"
#include "client/world/marker.h"
#include "client/world/mosaic.h"
#include "core/log.h"
#include "rules/maps/zones.h"

namespace ks2::client::screens::world {

namespace {
auto logger() {
  return core::log::get("ks2.world");
}
}  // namespace

FireworkMaker& firework_maker() {
  static FireworkMaker maker;
  return maker;
}

BattleMaker& battle_maker() {
  static BattleMaker maker;
  return maker;
}

LevelUpMaker& level_up_maker() {
  static LevelUpMaker maker;
  return maker;
}

AutoPotMaker& autopot_maker() {
  static AutoPotMaker maker;
  return maker;
}

void WorldScreen::_poll_fireworks() {
  for (const auto& f : link->poll_fireworks()) {
    const auto& make = firework_maker();
    if (!make) continue;
    if (auto effect = make(*app, f.bank, f.x, f.y)) effects.push_back(std::move(effect));
  }
}

void WorldScreen::_update_effects(double dt) {
  for (auto& e : effects) e->update(dt);
  std::erase_if(effects, [](const std::unique_ptr<WorldEffect>& e) { return e->finished(); });
}

void WorldScreen::_update_ticker(double dt) {
  // The ticker takes a waiting line only when none runs; the rest wait in the session.
  if (ticker.running()) {
    ticker.update(dt);
    return;
  }
  std::vector<std::string> queue;
  if (auto line = link->take_ticker_line()) queue.push_back(std::move(*line));
  ticker.update(dt, &queue);
}

void WorldScreen::_poll_fight_events() {
  for (auto& entry : link->poll_fight_events()) {
    if (entry.kind == "watch") {
      _watch_next = entry.watch;
    } else if (entry.kind == "start") {
      const bool spectate = std::exchange(_watch_next, false);
      if (!battle) {
        _enter_battle(entry.members, spectate);
      } else {
        // A party's next fight can start before this one's scene has closed.
        _pending_fight = std::pair{std::move(entry.members), spectate};
      }
    } else if (battle) {
      battle->feed(entry);
    } else {
      _fight_notice_in_world(entry);
    }
  }
}

void WorldScreen::_enter_battle(const net::session::FightMembers& start, bool spectate) {
  wipe.reset();  // a running zone dissolve ends at once
  _wipe_new.reset();
  const auto& make = battle_maker();
  if (!make) {
    logger()->warn("a fight started (background {}, {} fighters) but this build has no battle scene",
                   start.head, start.members.size());
    return;
  }
  gfx::Surface snapshot = gfx::make_surface({fw, fh}, false);
  _draw_world(snapshot.get());
  battle = make(*app, char_, start.head, start.members, std::move(snapshot), hud.get(), spectate, &bubbles);
  if (!battle) return;
  logger()->info("the fight begins: {} fighters{}", start.members.size(), spectate ? ", watched" : "");
  link->hold_spoils();
  battle->set_open_window([this](const std::string& face) { _battle_resistance(face); });
  if (windows) windows->close_all();
  if (hud) hud->cancel_press();
  // The click modes end through their own exits (the flag pick stays open).
  _leave_click_modes();
  _set_pointer("default");
  _clear_target();
  _mouse_held = false;
  if (marker) marker->release();
  // A member that follows its leader starts the fight on the leader's spot, here and on
  // the server.
  if (_following()) _snap_to_leader("combat");
  if (const auto track = rules::zones::battle_music_for_map(map_stem)) {
    if (auto* audio = app->audio ? app->audio->layer() : nullptr) audio->play_music(*track);
  }
}

void WorldScreen::_battle_frame(double dt) {
  battle->update(dt);
  if (battle->wants_world_frame()) {
    // A lost fight moves the character first, so the exit wipe reveals where it wakes.
    if (battle->result_mode() == END_DEFEAT) _apply_relocation(false);
    gfx::Surface frame = gfx::make_surface({fw, fh}, false);
    _draw_world(frame.get());
    battle->provide_world_frame(std::move(frame));
  }
  if (battle->finished()) _finish_battle();
}

void WorldScreen::_close_dialog() {
  if (dialog && hooks.close_dialog) hooks.close_dialog();
  dialog = false;
}

}  // namespace ks2::client::screens::world
