// The fight's input routing: every keyboard and mouse event of a fight goes, in a fixed
// order, to the world HUD's strip under the bar, a spectator's leave key, the open change
// picker, the open bag, the open skill list, pointer tracking, cancel and the hotkeys, the
// row swap on the right button, and for a left click: a bar button, a portrait, an ally
// under an open or armed ally order, and last an enemy, where a bare click is itself a
// command. Positions are interface pixels of the 800 x 600 view.
#include <algorithm>

#include "client/net/session.h"
#include "client/shell/services.h"
#include "client/world/battle/scene.h"
#include "client/world/battle/texts.h"

namespace ks2::client::world::battle {

namespace {

constexpr int code(std::uint32_t c) {
  return static_cast<int>(c);
}

bool key_down(const Event& e, std::int32_t key) {
  return e.type == EventType::KEYDOWN && e.key == key;
}

// Alt held, AltGr not: with AltGr (mode switch) the chord types text for the chat.
bool with_alt(const Event& e) {
  return (e.mod & KMOD_ALT) != 0 && (e.mod & KMOD_MODE) == 0;
}

bool one_of(const std::array<std::int32_t, 2>& keys, std::int32_t key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

bool left_down(const Event& e) {
  return e.type == EventType::MOUSEBUTTONDOWN && e.button == SDL_BUTTON_LEFT && e.pos.has_value();
}

}  // namespace

void BattleScene::handle_event(const Event& event) {
  // A change picker that closed itself from inside its own call is dropped here.
  retired_windows_.clear();
  // 1. A transition, or the end.
  if (wipe_ || exit_wipe_ || playback_.state() == ScenePhase::End) return;
  // 2. The world HUD's strip.
  if (_route_to_hud(event)) return;
  // 3. A spectator only leaves.
  if (spectating_) {
    if (key_down(event, SDLK_ESCAPE) && !_leaving) {
      _leaving = true;
      if (session_) session_->watch(0);
    }
    return;
  }
  // With no character of ours on the field there is nothing to order: no button answers,
  // and the fight is left when its countdown ends.
  if (!player_) return;
  // 4-5. The change picker, then the bag: a left press outside closes the window and goes
  // on only when it lands on a bar button.
  if (_window_event(event)) return;
  // 6. The skill list.
  if (_picker_event(event)) return;
  // 7. The pointer.
  if (event.type == EventType::MOUSEMOTION) {
    if (event.pos) {
      orders_.set_mouse(*event.pos);
      orders_.set_hover_btn(_button_at(orders_.mouse()));
    }
    return;
  }
  // 8-11. A key.
  if (event.type == EventType::KEYDOWN) {
    _key_event(event);
    return;
  }
  // 12. The right button swaps the rows.
  if (event.type == EventType::MOUSEBUTTONDOWN && event.button == SDL_BUTTON_RIGHT) {
    _swap_row();
    return;
  }
  // 13. Only a left press goes on.
  if (!left_down(event)) return;
  const client::Point pos = *event.pos;
  // 14. The bar.
  if (const auto hit = _button_at(pos)) {
    if (hit->first == "auto") {
      _press_auto();
    } else if (hit->first == "pet") {
      _press_pet(hit->second);
    } else {
      _press_player(hit->second);
    }
    return;
  }
  // 15. A portrait.
  if (const auto face = portrait_at(pos); face && open_window) {
    open_window(*face);
    return;
  }
  // 16-21. An ally under an open or armed ally order, or attacked.
  if (_ally_click(pos)) return;
  // 22. The bare click on an enemy.
  _enemy_click(pos);
}

bool BattleScene::_window_event(const Event& event) {
  const auto window_step = [&](auto open, auto close) -> bool {
    BattlePanel* window = open();
    if (key_down(event, SDLK_ESCAPE)) {
      close();
      return true;
    }
    const bool used = window->handle_event(event);
    window = open();
    if (!window) return true;
    if (window->want_close()) {
      close();
      return true;
    }
    if (used) return true;
    if (left_down(event) && !window->covers(*event.pos)) {
      close();
      return !_button_at(*event.pos).has_value();
    }
    return false;
  };
  return (windows_.pet_window() &&
          window_step([&] { return windows_.pet_window(); }, [&] { _close_change_picker(); })) ||
         (windows_.bag_window() && window_step([&] { return windows_.bag_window(); }, [&] { _close_bag(); }));
}

bool BattleScene::_picker_event(const Event& event) {
  if (!windows_.picker()) return false;
  const bool used = windows_.picker()->handle_event(event);
  const bool pet_row = windows_.picker_row() == "pet";
  if (windows_.picker()->rebind) {
    const std::uint32_t id = windows_.picker()->rebind->id;
    if (session_) {
      std::uint32_t& bound = pet_row ? session_->pet_bound_skill : session_->bound_skill;
      bound = bound == id ? 0 : id;
      windows_.picker()->bound = bound;
    } else {
      windows_.picker()->bound = windows_.picker()->bound == id ? 0 : id;
    }
    windows_.picker()->rebind.reset();
  }
  bool closed_empty = false;
  if (windows_.picker()->closed) {
    const std::optional<net::session::SkillRow> chosen = windows_.picker()->chosen;
    windows_.close_picker();
    if (!chosen) {
      closed_empty = true;
      log_label_.clear();
      log_actor_.clear();
    } else {
      if (auto_) auto_->clear();
      if (pet_row) {
        aim_pet_skill(*chosen);
      } else {
        aim_skill(*chosen);
      }
    }
  }
  return used && !(closed_empty && left_down(event) && _button_at(*event.pos));
}

void BattleScene::_key_event(const Event& event) {
  // 8. Escape closes both aims.
  if (event.key == SDLK_ESCAPE && (orders_.aiming() || orders_.pet_aiming())) {
    orders_.stop_aiming();
    return;
  }
  // 9. A skill's own hotkey.
  if (_press_hotkey(event)) return;
  // 10. Alt+1: the character's default skill.
  if (one_of(SKILL_KEYS, event.key) && with_alt(event)) {
    if (auto_) auto_->clear();
    _ui_sound("ButtonClick");
    _press_skill();
    return;
  }
  // 11. Alt+2: the pet's default skill, with a living pet.
  if (one_of(PET_SKILL_KEYS, event.key) && with_alt(event)) {
    if (!pet_ || pet_->dead) return;
    if (auto_) auto_->clear();
    _ui_sound("ButtonClick");
    _press_pet_skill();
    return;
  }
}

bool BattleScene::_ally_click(client::Point pos) {
  // 16. The character's ally aim.
  if (orders_.aiming() && orders_.aiming_ally()) {
    Unit* ally = _ally_at(pos);
    if (!ally) return true;
    if (orders_.aiming_cmd() == code(CMD_DEFEND) && ally == player_) return true;
    if (auto_) auto_->clear();
    _arm(orders_.aiming_cmd(), ally->id, orders_.aiming_skill(), orders_.aiming_item().value_or(0));
    return true;
  }
  // 17. The pet's ally aim.
  if (orders_.pet_aiming() && orders_.pet_aiming_ally()) {
    Unit* ally = _ally_at(pos);
    if (!ally) return true;
    if (orders_.pet_aiming_defend()) {
      if (ally == pet_) {
        // Told on the banner; the aim and its log line stay for the right click.
        banner_runs_ = {{std::string(GUARD_SELF_LINE), {255, 200, 96}}};
        banner_on_ = true;
        return true;
      }
      if (auto_) auto_->clear();
      _arm_pet(code(CMD_DEFEND), ally->id);
      return true;
    }
    if (auto_) auto_->clear();
    if (!orders_.pet_aiming_item()) {
      _arm_pet(code(CMD_SKILL), ally->id, orders_.pet_aiming_skill());
    } else {
      _arm_pet(code(CMD_ITEM), ally->id, 0, *orders_.pet_aiming_item());
    }
    return true;
  }
  Unit* ally = _ally_at(pos);
  // 18. Moving the pet's armed ally order.
  if (orders_.active_row() == "pet" && _pet_armed_wants_ally() && !orders_.pet_aiming() && ally &&
      orders_.pet_armed_cmd()) {
    if (orders_.pet_armed_cmd() == code(CMD_DEFEND) && ally == pet_) return true;
    _arm_pet(*orders_.pet_armed_cmd(), ally->id, orders_.pet_armed_skill(), orders_.pet_armed_item());
    return true;
  }
  // 19. Moving the character's armed ally order.
  if (_armed_wants_ally() && ally && orders_.armed_cmd()) {
    if (orders_.armed_cmd() == code(CMD_DEFEND) && ally == player_) return true;
    _arm(*orders_.armed_cmd(), ally->id, orders_.armed_skill(), orders_.armed_item());
    return true;
  }
  // 20-21. An explicit attack on an ally.
  if (orders_.aiming() && orders_.aiming_cmd() == code(CMD_ATTACK) && !orders_.aiming_ally() && ally &&
      ally != player_) {
    if (auto_) auto_->clear();
    _arm(code(CMD_ATTACK), ally->id);
    return true;
  }
  if (orders_.pet_aiming() && !orders_.pet_aiming_ally() && orders_.pet_aiming_skill() == 0 &&
      !orders_.pet_aiming_item() && !orders_.pet_aiming_defend() && ally && ally != pet_) {
    if (auto_) auto_->clear();
    _arm_pet(code(CMD_ATTACK), ally->id);
    return true;
  }
  return false;
}

void BattleScene::_enemy_click(client::Point pos) {
  Unit* picked = _enemy_at(pos);
  const std::optional<std::string> row = _click_row(picked);
  if (!row) return;
  bool fresh = false;
  if (*row == "pet") {
    fresh = !orders_.pet_armed_cmd();
    if (orders_.pet_aiming() && orders_.pet_aiming_skill() != 0) {
      _arm_pet(code(CMD_SKILL), picked->id, orders_.pet_aiming_skill());
    } else if (!orders_.pet_aiming() && orders_.pet_armed_cmd() == code(CMD_SKILL)) {
      _arm_pet(code(CMD_SKILL), picked->id, orders_.pet_armed_skill());
    } else {
      _arm_pet(code(CMD_ATTACK), picked->id);
    }
  } else {
    fresh = !orders_.armed_cmd();
    int cmd = code(CMD_ATTACK);
    std::int64_t skill = 0;
    if (orders_.aiming()) {
      cmd = orders_.aiming_cmd();
      skill = orders_.aiming_skill();
    } else if (_aimed_armed() && orders_.armed_cmd()) {
      cmd = *orders_.armed_cmd();
      skill = orders_.armed_skill();
    }
    _arm(cmd, picked->id, skill);
  }
  if (fresh && auto_) auto_->clear();
}

void BattleScene::_swap_row() {
  if (!pet_ || pet_->dead) {
    orders_.set_active_row("player");
    return;
  }
  if (_pet_only()) {
    orders_.set_active_row("pet");
    return;
  }
  orders_.stop_aiming();
  orders_.set_active_row(orders_.active_row() == "player" ? "pet" : "player");
  _ui_sound("ButtonClick");
}

}  // namespace ks2::client::world::battle
