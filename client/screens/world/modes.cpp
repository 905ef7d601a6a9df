// The world screen's click modes: the party flag pick, give, trade, duel and add-friend.
// While one is on the next left click on the field picks a target instead of walking;
// the interface is hidden and every event goes to the mode's handler.
#include <algorithm>
#include <cmath>

#include "client/assets/audio.h"
#include "client/gfx/surface.h"
#include "client/screens/world/desks/social.h"
#include "client/screens/world/talk.h"
#include "client/screens/world/world.h"
#include "client/shell/app.h"
#include "client/ui/manager.h"
#include "client/ui/panels/exchange/give.h"
#include "client/world/charsprite.h"
#include "client/world/marker.h"
#include "client/world/npc_layer.h"
#include "client/world/players.h"
#include "core/log.h"
#include "rules/pvp/pvp.h"

namespace ks2::client::screens::world {

namespace {

bool key_down(const Event& e, std::int32_t key) {
  return e.type == EventType::KEYDOWN && e.key == key;
}
bool pressed(const Event& e, int button) {
  return e.type == EventType::MOUSEBUTTONDOWN && e.button == button;
}

}  // namespace

void WorldScreen::_install_click_modes() {
  hooks.mode_event[0] = [this](const Event& e) { _flag_event(e); };
  hooks.mode_event[1] = [this](const Event& e) { _give_event(e); };
  hooks.mode_event[2] = [this](const Event& e) { _trade_event(e); };
  hooks.mode_event[3] = [this](const Event& e) { _pvp_event(e); };
  hooks.mode_event[4] = [this](const Event& e) { _friend_event(e); };
  if (!hooks.open_stall) hooks.open_stall = [this](std::int64_t seller) { shop_desk->open_stall(seller); };
}

void WorldScreen::_play(std::string_view effect) {
  if (app->audio) app->audio->play_effect(effect);
}

void WorldScreen::_mode_preamble() {
  if (windows) windows->close_all();
  _close_dialog();
  _clear_target();
  _mouse_held = false;
  if (marker) marker->release();
}

void WorldScreen::_enter_mode(bool& mode, std::string_view pointer) {
  _mode_preamble();
  mode = true;
  if (npcs) npcs->set_hover(nullptr);
  if (players) players->set_hover(nullptr);
  _set_pointer(pointer);
}

void WorldScreen::_exit_mode(bool& mode, bool clear_target) {
  mode = false;
  if (players) players->set_hover(nullptr);
  if (clear_target && npcs) npcs->set_target(nullptr);
  _set_pointer("default");
}

void WorldScreen::_leave_click_modes() {
  if (pvp_mode) _exit_pvp_mode();
  if (trade_mode) _exit_trade_mode();
  if (give_mode) _exit_give_mode();
  if (friend_mode) _exit_friend_mode();
}

// ---- The party flag -------------------------------------------------------------------------

void WorldScreen::_enter_flag_mode() {
  _self_hovered = false;
  _enter_mode(flag_mode, "party");
}

void WorldScreen::_exit_flag_mode() {
  _self_hovered = false;
  _exit_mode(flag_mode, false);
}

cw::players::RemotePlayer* WorldScreen::_flag_pick(Point fpos) const {
  if (!players) return nullptr;
  // A leader's pennant stands clear of a crowd's overlapping sprites: it goes first.
  if (auto* leader = players->flag_at(fpos.x, fpos.y)) return leader;
  return _player_under(fpos);
}

void WorldScreen::_flag_hover(Point pos) {
  const Point fpos = _fp(pos);
  cw::players::RemotePlayer* who = _flag_pick(fpos);
  if (players) players->set_hover(who);
  _self_hovered = who == nullptr && _self_hit(fpos);
}

bool WorldScreen::_self_hit(Point pos) const {
  if (!sprite) return false;
  const auto frame = sprite->_current();
  if (!frame || frame->first == nullptr || frame->first->w <= 0 || frame->first->h <= 0) return false;
  SDL_Surface* s = frame->first;
  const auto [ax, ay] = frame->second;
  const std::int64_t fx = static_cast<std::int64_t>(std::trunc(px - cam_x));
  const std::int64_t fy = static_cast<std::int64_t>(std::trunc(py - cam_y));
  const std::int64_t left = fx - ax, top = fy - ay, w = s->w, h = s->h;
  // Three pixels of slack on every side; a point in the slack takes the nearest edge pixel.
  constexpr std::int64_t SLACK = 3;
  if (pos.x < left - SLACK || pos.x >= left + w + SLACK || pos.y < top - SLACK || pos.y >= top + h + SLACK)
    return false;
  const int lx = static_cast<int>(std::clamp<std::int64_t>(pos.x - left, 0, w - 1));
  const int ly = static_cast<int>(std::clamp<std::int64_t>(pos.y - top, 0, h - 1));
  return gfx::pixel(s, lx, ly).a > 8;
}

void WorldScreen::_flag_event(const Event& event) {
  if (event.type == EventType::MOUSEMOTION) {
    if (event.pos) _flag_hover(*event.pos);
    return;
  }
  if (key_down(event, SDLK_ESCAPE) || pressed(event, SDL_BUTTON_RIGHT)) {
    _exit_flag_mode();
    return;
  }
  if (!pressed(event, SDL_BUTTON_LEFT) || !event.pos) return;
  _flag_hover(*event.pos);
  const Point fpos = _fp(*event.pos);
  if (cw::players::RemotePlayer* target = _flag_pick(fpos)) {
    const auto party = link->party();
    const std::string& name = target->rec->name;
    if (party && std::find(party->ids.begin(), party->ids.end(), target->rec->id) != party->ids.end()) {
      toast_.show(name + " is already in your party.");
      return;
    }
    if (target->is_leader() || target->in_party()) {
      link->party_apply(target->rec->id);
      _exit_flag_mode();
      return;
    }
    toast_.show(name + " is not a party leader.");
    return;
  }
  if (_self_hit(fpos)) {
    link->party_create();
    _exit_flag_mode();
  }
}

// ---- Give and trade -----------------------------------------------------------------------------

void WorldScreen::_enter_give_mode() {
  _enter_mode(give_mode, "give");
}

void WorldScreen::_exit_give_mode() {
  _exit_mode(give_mode, true);
}

void WorldScreen::_give_event(const Event& event) {
  const auto hot = _hotkey(event);
  if (key_down(event, SDLK_ESCAPE) || (event.type == EventType::KEYDOWN && hot == "give") ||
      pressed(event, SDL_BUTTON_RIGHT)) {
    _exit_give_mode();
    return;
  }
  if (!pressed(event, SDL_BUTTON_LEFT) || !event.pos) return;
  const Point fpos = _fp(*event.pos);
  cw::players::RemotePlayer* player = _flag_pick(fpos);
  cw::npc::WorldNPC* npc = !player && npcs ? npcs->at(fpos.x, fpos.y, cam_x, cam_y) : nullptr;
  if (!player && !npc) return;
  // Read the target before leaving: the layers keep it, but the mode's marks go.
  const std::int64_t id = player ? player->rec->id : npc->d->npc_id;
  const std::string name = player ? player->rec->name : npc->d->name;
  _exit_give_mode();
  // This give answers in the notice box, not in a dialogue page.
  if (talk && talk->conversation) talk->conversation->_give_ctx.reset();
  if (!windows) return;
  windows->open("give");
  auto* give = dynamic_cast<ui::panels::GiveWindow*>(windows->get("give"));
  if (!give) return;
  if (player) {
    give->open_for_player(id, name);
  } else {
    give->open_for(id, name);
  }
}

void WorldScreen::_enter_trade_mode() {
  if (link->in_trade()) {
    // A trade runs already: its window comes to the front; nothing else changes.
    if (windows) windows->open("trade");
    return;
  }
  _enter_mode(trade_mode, "trade");
}

void WorldScreen::_exit_trade_mode() {
  _exit_mode(trade_mode, true);
}

std::optional<WorldScreen::Picked> WorldScreen::_sprite_pick(const Event& event, std::string_view hot,
                                                             void (WorldScreen::*leave)(),
                                                             std::string_view aim) {
  const bool hot_key = !hot.empty() && event.type == EventType::KEYDOWN && _hotkey(event) == hot;
  if (key_down(event, SDLK_ESCAPE) || hot_key || pressed(event, SDL_BUTTON_RIGHT)) {
    (this->*leave)();
    return std::nullopt;
  }
  if (!pressed(event, SDL_BUTTON_LEFT) || !event.pos) return std::nullopt;
  const Point fpos = _fp(*event.pos);
  const cw::players::RemotePlayer* player = _player_under(fpos);
  if (!player) {
    // The mode stays on; the click says what it wants instead of doing nothing.
    const std::string_view who = _self_hit(fpos) ? "another player, not yourself, " : "a player ";
    toast_.show("Click on " + std::string(who) + std::string(aim) + " (Esc to stop).");
    return std::nullopt;
  }
  const Picked picked{player->rec->id, player->in_battle()};
  (this->*leave)();
  return picked;
}

void WorldScreen::_trade_event(const Event& event) {
  const auto picked = _sprite_pick(event, "trade", &WorldScreen::_exit_trade_mode, "to trade with them");
  if (!picked) return;
  link->trade_ask(picked->id);
  _play("Button02");
}

// ---- Duel and add-friend ------------------------------------------------------------------------

bool WorldScreen::allow_challenge() const {
  return settings_flag(app->settings, "challenge", true);
}

void WorldScreen::_enter_pvp_mode() {
  _enter_mode(pvp_mode, "pvp");
}

void WorldScreen::_exit_pvp_mode() {
  _exit_mode(pvp_mode, false);
}

void WorldScreen::_pvp_event(const Event& event) {
  const auto picked = _sprite_pick(event, {}, &WorldScreen::_exit_pvp_mode, "to challenge them");
  if (!picked) return;
  const std::int64_t id = picked->id;
  // Watching comes before every refusal: a follower and the developer may watch.
  if (picked->fighting) {
    link->watch(id);
    _play("Button02");
    return;
  }
  if (_following()) {
    toast_.show(rules::pvp::line(rules::pvp::NOTICE_NOT_LEADER));
    return;
  }
  if (_is_developer()) {
    toast_.show("The developer's character does not fight.");
    return;
  }
  link->challenge(id);
  _play("Button02");
}

void WorldScreen::_enter_friend_mode() {
  _enter_mode(friend_mode, "friend");
}

bool WorldScreen::enter_friend_mode() {
  _enter_friend_mode();
  return friend_mode;
}

void WorldScreen::_exit_friend_mode() {
  _exit_mode(friend_mode, false);
}

void WorldScreen::_friend_event(const Event& event) {
  const auto picked = _sprite_pick(event, {}, &WorldScreen::_exit_friend_mode, "to add them as a friend");
  if (!picked) return;
  link->friend_add(picked->id);
  _play("Button02");
}

}  // namespace ks2::client::screens::world
