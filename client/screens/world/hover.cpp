// The world screen's hover pass: what the pointer is over each frame and which pointer
// the game cursor shows; and the two small helpers every click path uses, the field
// point of an interface point and whether the interface covers a point.
#include "client/screens/world/world.h"
#include "client/shell/app.h"
#include "client/ui/manager.h"
#include "client/world/mosaic.h"
#include "client/world/npc_layer.h"
#include "client/world/players.h"

namespace ks2::client::screens::world {

Point WorldScreen::_fp(Point pos) const {
  return app->field_pos(pos);
}

bool WorldScreen::_ui_covers(Point pos) const {
  // The flag pick draws neither the HUD nor the windows.
  if (modes.flag) return false;
  if (hud && hud->covers(pos)) return true;
  return windows && windows->covers(pos);
}

void WorldScreen::_set_pointer(std::string_view kind) {
  if (app->cursor) app->cursor->set_pointer(kind);
}

cw::players::RemotePlayer* WorldScreen::_player_under(Point fpos) const {
  return players ? players->at(fpos.x, fpos.y, cam_x, cam_y) : nullptr;
}

void WorldScreen::_update_hover() {
  // In a click mode only the mode's targets light up; the event spawns' hover goes with
  // the NPCs' so that nothing lit before the mode stays lit through it.
  const auto clear_npc_hover = [this] {
    if (npcs) npcs->set_hover(nullptr);
    if (spawns) spawns->set_hover(nullptr);
  };
  if (modes.pvp || modes.friends) {
    cw::players::RemotePlayer* who = _mouse ? _player_under(_fp(*_mouse)) : nullptr;
    if (players) players->set_hover(who);
    clear_npc_hover();
    _set_pointer(modes.pvp ? "pvp" : "friend");
    return;
  }
  if (modes.give || modes.trade) {
    cw::players::RemotePlayer* who = nullptr;
    if (_mouse) who = modes.give ? modes.flag_pick(_fp(*_mouse)) : _player_under(_fp(*_mouse));
    if (players) players->set_hover(who);
    clear_npc_hover();
    if (npcs) {
      cw::npc::WorldNPC* aim = nullptr;
      if (modes.give && _mouse && !who) {
        const Point f = _fp(*_mouse);
        aim = npcs->at(f.x, f.y, cam_x, cam_y);
      }
      npcs->set_target(aim);
    }
    _set_pointer(modes.give ? "give" : "trade");
    return;
  }
  if (modes.flag) {
    clear_npc_hover();
    if (_mouse) modes.flag_hover(*_mouse);
    _set_pointer("party");
    return;
  }

  // No mode: the interface over everything, a talk box or the dissolve over all world
  // hover, then an NPC over an event spawn over a player. The pointer is read once, in
  // window pixels.
  std::optional<Point> ground;
  if (!dialog && !wipe) {
    const auto at = mouse_state().second;
    const Point pos{at.first, at.second};
    if (!_ui_covers(app->ui_pos(pos))) ground = pos;
  }
  cw::npc::WorldNPC* hovered = nullptr;
  if (npcs) {
    if (ground) hovered = npcs->at(ground->x, ground->y, cam_x, cam_y);
    npcs->set_hover(hovered);
  }
  if (spawns) {
    cw::npc::WorldNPC* spawn = nullptr;
    if (!hovered && ground) spawn = spawns->at(ground->x, ground->y, cam_x, cam_y);
    spawns->set_hover(spawn);
    if (!hovered) hovered = spawn;
  }
  cw::players::RemotePlayer* who = nullptr;
  if (!hovered && ground) who = _player_under(*ground);
  if (players) players->set_hover(who);
  _set_pointer(hovered ? "talk" : "default");
}

}  // namespace ks2::client::screens::world
