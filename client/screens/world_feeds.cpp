// The world screen's feeds and battle mode: what the session received turned into the
// quest log, the ticker, the world's one-shot effects; a fight owning the frame; the
// whisper target the chat window picks.
#include "client/app.h"
#include "client/audio.h"
#include "client/screens/world.h"
#include "core/log.h"

namespace ks2::client::screens::world {

namespace {
auto logger() { return core::log::get("ks2.world"); }
}  // namespace

FireworkMaker& firework_maker() {
  static FireworkMaker maker;
  return maker;
}

AutoPotMaker& autopot_maker() {
  static AutoPotMaker maker;
  return maker;
}

void WorldScreen::_poll_quest_state() {
  auto snapshot = link->poll_quest_state();
  if (snapshot && app->quest_log) app->quest_log->sync(*snapshot);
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

void WorldScreen::_battle_frame(double dt) {
  battle->update(dt);
  if (battle->wants_world_frame()) {
    // A lost fight moves the character first, so the exit wipe reveals where it wakes.
    if (battle->result_mode() == END_DEFEAT && apply_relocation_hook) apply_relocation_hook(false);
    gfx::Surface frame = gfx::make_surface({fw, fh}, false);
    _draw_world(frame.get());
    battle->provide_world_frame(std::move(frame));
  }
  if (battle->finished()) _finish_battle();
}

void WorldScreen::_finish_battle() {
  battle.reset();
  if (auto* audio = app->audio ? app->audio->layer() : nullptr) {
    const auto track = _zone_music();
    audio->play_music(track ? std::optional<std::string_view>(*track) : std::nullopt);
  }
  logger()->info("the fight is over: back in {}", zone_name);
}

void WorldScreen::_pm_target_set(const std::string& name, std::uint32_t char_id) {
  _pm_target = std::pair{name, char_id};
  logger()->info("whisper target: {} ({})", name, char_id);
}

}  // namespace ks2::client::screens::world
