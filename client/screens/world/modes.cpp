// The world screen's click modes (modes.h), and the world's own sound of a pick and the
// friends panel's way into the add-friend mode.
#include "client/screens/world/modes.h"

#include <algorithm>
#include <cmath>

#include "client/assets/audio.h"
#include "client/gfx/surface.h"
#include "client/screens/world/desks/desks.h"
#include "client/screens/world/desks/social.h"
#include "client/screens/world/desks/trade.h"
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

void WorldScreen::_play(std::string_view effect) {
  if (app->audio) app->audio->play_effect(effect);
}

bool WorldScreen::enter_friend_mode() {
  modes.enter_friend();
  return modes.friends;
}

// The slot number ties a handler to its mode: 0 flag, 1 give, 2 trade, 3 duel, 4 add-friend. The
// handlers capture this object's address, so it must stay in place for as long as the hooks can be
// called.
void ClickModes::install() {
  world_.hooks.mode_event[0] = [this](const Event& e) { flag_event(e); };
  world_.hooks.mode_event[1] = [this](const Event& e) { give_event(e); };
  world_.hooks.mode_event[2] = [this](const Event& e) { trade_event(e); };
  world_.hooks.mode_event[3] = [this](const Event& e) { pvp_event(e); };
  world_.hooks.mode_event[4] = [this](const Event& e) { friend_event(e); };
  // A stall handler plugged in earlier is kept; this one only fills an empty hook.
  if (!world_.hooks.open_stall)
    world_.hooks.open_stall = [this](std::int64_t seller) { world_.desks->shop.open_stall(seller); };
}

// The held mouse button and the marker are let go along with the target, so a walk begun before
// the mode does not carry on under it.
void ClickModes::preamble() {
  if (world_.windows) world_.windows->close_all();
  world_._close_dialog();
  world_._clear_target();
  world_._mouse_held = false;
  if (world_.marker) world_.marker->release();
}

// Takes the mode's own flag by reference, so one routine serves all five. The flag goes up only
// after the preamble, and the pointer is set last.
void ClickModes::enter(bool& mode, std::string_view pointer) {
  preamble();
  mode = true;
  if (world_.npcs) world_.npcs->set_hover(nullptr);
  if (world_.players) world_.players->set_hover(nullptr);
  world_._set_pointer(pointer);
}

// Only the NPC target depends on `clear_target`; the player highlight and the pointer are reset in
// either case.
void ClickModes::exit(bool& mode, bool clear_target) {
  mode = false;
  if (world_.players) world_.players->set_hover(nullptr);
  if (clear_target && world_.npcs) world_.npcs->set_target(nullptr);
  world_._set_pointer("default");
}

// The checks are independent, not a chain, so each of these four that is on is left by its own
// exit.
void ClickModes::leave_all() {
  if (pvp) exit_pvp();
  if (trade) exit_trade();
  if (give) exit_give();
  if (friends) exit_friend();
}

// ---- The party flag -------------------------------------------------------------------------

void ClickModes::enter_flag() {
  // enter() clears the highlights of the layers but knows nothing of this mark, so it is reset
  // here and again on the way out.
  self_hovered = false;
  enter(flag, "party");
}

void ClickModes::exit_flag() {
  self_hovered = false;
  exit(flag, false);
}

// The flag pick's hover and click both go through here, so the figure highlighted is the one a
// click takes. Expects a field point, already converted by _fp().
cw::players::RemotePlayer* ClickModes::flag_pick(Point fpos) const {
  if (!world_.players) return nullptr;
  // A leader's pennant stands clear of a crowd's overlapping sprites: it goes first.
  if (auto* leader = world_.players->flag_at(fpos.x, fpos.y)) return leader;
  return world_._player_under(fpos);
}

void ClickModes::flag_hover(Point pos) {
  const Point fpos = world_._fp(pos);
  cw::players::RemotePlayer* who = flag_pick(fpos);
  if (world_.players) world_.players->set_hover(who);
  // Another player drawn over the own character wins, in the same order as flag_event() decides a
  // click.
  self_hovered = who == nullptr && self_hit(fpos);
}

// Tests the frame being drawn at this moment, not a fixed box: first the rectangle with its slack,
// then the opacity of the one pixel under the point. Without a sprite or a usable frame nothing is
// hit.
bool ClickModes::self_hit(Point pos) const {
  if (!world_.sprite) return false;
  const auto frame = world_.sprite->_current();
  if (!frame || frame->first == nullptr || frame->first->w <= 0 || frame->first->h <= 0) return false;
  SDL_Surface* s = frame->first;
  const auto [ax, ay] = frame->second;
  const std::int64_t fx = static_cast<std::int64_t>(std::trunc(world_.px - world_.cam_x));
  const std::int64_t fy = static_cast<std::int64_t>(std::trunc(world_.py - world_.cam_y));
  // The frame's anchor is taken off the character's place in view to get its top left corner. With
  // px 500, cam_x 200, ax 30 and a frame 64 wide, left is 270 and x is accepted from 267 to 336.
  const std::int64_t left = fx - ax, top = fy - ay, w = s->w, h = s->h;
  // Three pixels of slack on every side; a point in the slack takes the nearest edge pixel.
  constexpr std::int64_t SLACK = 3;
  if (pos.x < left - SLACK || pos.x >= left + w + SLACK || pos.y < top - SLACK || pos.y >= top + h + SLACK)
    return false;
  // Keeps the read inside the surface: a point two pixels left of the frame gives -2 and reads
  // column 0, one just past the right edge reads column w - 1.
  const int lx = static_cast<int>(std::clamp<std::int64_t>(pos.x - left, 0, w - 1));
  const int ly = static_cast<int>(std::clamp<std::int64_t>(pos.y - top, 0, h - 1));
  // An alpha of 8 or less counts as empty, so a click on the clear corners of the frame or on a
  // barely visible fringe misses.
  return gfx::pixel(s, lx, ly).a > 8;
}

// Applying to a party or creating one ends the mode. A click on a fellow member or on a player
// without a party only shows a notice and leaves the mode on for another pick, and a click on
// empty ground does nothing.
void ClickModes::flag_event(const Event& event) {
  if (event.type == EventType::MOUSEMOTION) {
    if (event.pos) flag_hover(*event.pos);
    return;
  }
  if (key_down(event, SDLK_ESCAPE) || pressed(event, SDL_BUTTON_RIGHT)) {
    exit_flag();
    return;
  }
  if (!pressed(event, SDL_BUTTON_LEFT) || !event.pos) return;
  // Figures move under a resting cursor, so the highlight is brought up to date at the click point
  // even when no motion event came before.
  flag_hover(*event.pos);
  const Point fpos = world_._fp(*event.pos);
  if (cw::players::RemotePlayer* target = flag_pick(fpos)) {
    const auto party = world_.link->party();
    const std::string& name = target->rec->name;
    // Must come before the next test: a fellow member is in a party too and would otherwise be
    // sent an application. Without a party of one's own the test is skipped.
    if (party && std::find(party->ids.begin(), party->ids.end(), target->rec->id) != party->ids.end()) {
      world_.toast_.show(name + " is already in your party.");
      return;
    }
    // Any member will do, not just the leader; the application carries the id of the player
    // clicked.
    if (target->is_leader() || target->in_party()) {
      world_.link->party_apply(target->rec->id);
      exit_flag();
      return;
    }
    world_.toast_.show(name + " is not a party leader.");
    return;
  }
  // Reached only when no other player was picked: a click on oneself founds a party.
  if (self_hit(fpos)) {
    world_.link->party_create();
    exit_flag();
  }
}

// ---- Give and trade -----------------------------------------------------------------------------

void ClickModes::enter_give() {
  enter(give, "give");
}

void ClickModes::exit_give() {
  exit(give, true);
}

void ClickModes::give_event(const Event& event) {
  const auto hot = _hotkey(event);
  // The give hotkey works as a switch: pressed again during the mode, it leaves it.
  if (key_down(event, SDLK_ESCAPE) || (event.type == EventType::KEYDOWN && hot == "give") ||
      pressed(event, SDL_BUTTON_RIGHT)) {
    exit_give();
    return;
  }
  if (!pressed(event, SDL_BUTTON_LEFT) || !event.pos) return;
  const Point fpos = world_._fp(*event.pos);
  cw::players::RemotePlayer* player = flag_pick(fpos);
  // NPCs are looked up only when no player was picked, so a player standing in front of an NPC
  // receives the gift.
  cw::npc::WorldNPC* npc =
      !player && world_.npcs ? world_.npcs->at(fpos.x, fpos.y, world_.cam_x, world_.cam_y) : nullptr;
  if (!player && !npc) return;
  // Read the target before leaving: the layers keep it, but the mode's marks go.
  const std::int64_t id = player ? player->rec->id : npc->d->npc_id;
  const std::string name = player ? player->rec->name : npc->d->name;
  exit_give();
  // This give answers in the notice box, not in a dialogue page.
  if (world_.talk && world_.talk->conversation) world_.talk->conversation->answers().give_ctx().drop();
  if (!world_.windows) return;
  world_.windows->open("give");
  // The cast gives null when there is no such window or it is of another kind; the pick then goes
  // no further.
  auto* give = dynamic_cast<ui::panels::GiveWindow*>(world_.windows->get("give"));
  if (!give) return;
  // Players and NPCs are numbered separately, so the window has to be told which kind of id it
  // gets.
  if (player) {
    give->open_for_player(id, name);
  } else {
    give->open_for(id, name);
  }
}

void ClickModes::enter_trade() {
  // A running trade that the desk hides does not count here, and the mode is entered as if there
  // were none. Without desks a running trade is taken as one to show.
  if (world_.link->in_trade() && !(world_.desks && world_.desks->trade.hides_running_trade())) {
    // A trade runs already: its window comes to the front; nothing else changes. One that
    // no ask came before is never shown.
    if (world_.windows) world_.windows->open("trade");
    return;
  }
  enter(trade, "trade");
}

void ClickModes::exit_trade() {
  exit(trade, true);
}

// `leave` is the calling mode's own exit, so this shared code clears the right flag and target.
// Only a player's sprite counts here, not a leader's pennant as in flag_pick().
std::optional<ClickModes::Picked> ClickModes::sprite_pick(const Event& event, std::string_view hot,
                                                          void (ClickModes::*leave)(), std::string_view aim) {
  // An empty `hot` means the mode has no hotkey to leave by, as for duel and add-friend.
  const bool hot_key = !hot.empty() && event.type == EventType::KEYDOWN && _hotkey(event) == hot;
  if (key_down(event, SDLK_ESCAPE) || hot_key || pressed(event, SDL_BUTTON_RIGHT)) {
    (this->*leave)();
    return std::nullopt;
  }
  if (!pressed(event, SDL_BUTTON_LEFT) || !event.pos) return std::nullopt;
  const Point fpos = world_._fp(*event.pos);
  const cw::players::RemotePlayer* player = world_._player_under(fpos);
  if (!player) {
    // The mode stays on; the click says what it wants instead of doing nothing.
    const std::string_view who = self_hit(fpos) ? "another player, not yourself, " : "a player ";
    // For a trade click on oneself this reads "Click on another player, not yourself, to trade
    // with them (Esc to stop)."
    world_.toast_.show("Click on " + std::string(who) + std::string(aim) + " (Esc to stop).");
    return std::nullopt;
  }
  // The id and the battle state are copied before the exit runs, so the caller needs no pointer
  // into the player layer.
  const Picked picked{player->rec->id, player->in_battle()};
  (this->*leave)();
  return picked;
}

void ClickModes::trade_event(const Event& event) {
  const auto picked = sprite_pick(event, "trade", &ClickModes::exit_trade, "to trade with them");
  if (!picked) return;
  world_.link->trade_ask(picked->id);
  world_._play("Button02");
}

// ---- Duel and add-friend ------------------------------------------------------------------------

bool ClickModes::allow_challenge() const {
  return settings_flag(world_.app->settings, "challenge", true);
}

void ClickModes::enter_pvp() {
  enter(pvp, "pvp");
}

void ClickModes::exit_pvp() {
  exit(pvp, false);
}

// The mode is already off when a pick comes back, so a refusal below ends it too; to try someone
// else the player must enter it again. A click on nobody, by contrast, keeps it on.
void ClickModes::pvp_event(const Event& event) {
  const auto picked = sprite_pick(event, {}, &ClickModes::exit_pvp, "to challenge them");
  if (!picked) return;
  const std::int64_t id = picked->id;
  // Watching comes before every refusal: a follower and the developer may watch.
  if (picked->fighting) {
    world_.link->watch(id);
    world_._play("Button02");
    return;
  }
  // While following a leader the character may not challenge; the notice's text comes from the
  // duel rules.
  if (world_.follower.on()) {
    world_.toast_.show(rules::pvp::line(rules::pvp::NOTICE_NOT_LEADER));
    return;
  }
  if (world_._is_developer()) {
    world_.toast_.show("The developer's character does not fight.");
    return;
  }
  world_.link->challenge(id);
  world_._play("Button02");
}

void ClickModes::enter_friend() {
  enter(friends, "friend");
}

void ClickModes::exit_friend() {
  exit(friends, false);
}

void ClickModes::friend_event(const Event& event) {
  const auto picked = sprite_pick(event, {}, &ClickModes::exit_friend, "to add them as a friend");
  if (!picked) return;
  world_.link->friend_add(picked->id);
  world_._play("Button02");
}

}  // namespace ks2::client::screens::world
