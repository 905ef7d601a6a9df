// The world screen's click modes: the party flag pick, give, trade, duel and add-friend.
// While one is on, the next left click on the field picks a target instead of walking;
// the interface is hidden and every event goes to the mode's handler (modes.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "client/shell/events.h"

namespace ks2::client::world::players {
class RemotePlayer;
}

namespace ks2::client::screens::world {

class WorldScreen;

class ClickModes {
 public:
  explicit ClickModes(WorldScreen& world) : world_(world) {}
  // Plugs the modes' handlers into the world's hooks (construction).
  void install();
  bool any() const { return flag || give || trade || pvp || friends; }
  // Whichever mode is on is left through its own exit (a fight starts; the flag pick stays).
  void leave_all();

  void enter_flag();
  void exit_flag();
  void enter_give();
  void exit_give();
  void enter_trade();
  void exit_trade();
  void enter_pvp();
  void exit_pvp();
  void enter_friend();
  void exit_friend();
  // The saved "Allow Challenge" box (ticked when not saved).
  bool allow_challenge() const;

  // The flag pick's hover: the leader whose pennant is under a field point, else the
  // player whose sprite is; and whether a field point is on the own character's visible
  // pixels (3 pixels of slack around).
  void flag_hover(Point pos);
  client::world::players::RemotePlayer* flag_pick(Point fpos) const;
  bool self_hit(Point pos) const;

  bool flag = false, give = false, trade = false, pvp = false, friends = false;
  // The party-flag cursor is over the player's own character.
  bool self_hovered = false;

 private:
  // What every mode does on entry: the windows and the talk box closed, the walk dropped.
  void preamble();
  // Turns a mode on after the preamble (the highlights cleared, the mode's pointer), or
  // off (the highlights and, for give and trade, the NPC target cleared).
  void enter(bool& mode, std::string_view pointer);
  void exit(bool& mode, bool clear_target);
  void flag_event(const Event& event);
  void give_event(const Event& event);
  void trade_event(const Event& event);
  void pvp_event(const Event& event);
  void friend_event(const Event& event);
  // The duel, trade and add-friend modes' shared handling of an event: Esc (or the
  // hotkey `hot`) and a right press leave through `leave`; a left press on another
  // player's sprite picks it and leaves; a left press on nobody keeps the mode and says
  // in the notice box whom to click, `aim` naming what the click does ("to trade with
  // them"); anything else does nothing.
  struct Picked {
    std::int64_t id = 0;
    bool fighting = false;
  };
  std::optional<Picked> sprite_pick(const Event& event, std::string_view hot, void (ClickModes::*leave)(),
                                    std::string_view aim);
  WorldScreen& world_;
};

}  // namespace ks2::client::screens::world
