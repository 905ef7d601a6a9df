// What other modules plug into the world screen: the developer editor, the input and
// drawing hooks, the layers, the HUD, the battle scene, the one-shot effects and the
// automatic potion, each behind a small interface and a maker its module installs. Part of
// world.h, which includes it.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/gfx/surface.h"
#include "client/net/session/mirror.h"
#include "client/net/session/state.h"
#include "client/screens/world/consts.h"
#include "client/shell/events.h"
#include "client/shell/screen.h"
#include "client/world/battle/codes.h"
#include "client/world/bubbles.h"
#include "client/world/cover.h"
#include "core/seam.h"

namespace ks2::client {
class App;
namespace world {
namespace npc {
class WorldNPC;
}
namespace players {
class RemotePlayer;
}
}  // namespace world
}  // namespace ks2::client

namespace ks2::client::screens::world {

// The developer editor that F12 attaches when the program runs with --admin. It is not
// part of the client: a build that has one registers its maker; without one F12 does
// nothing.
class AdminEditor {
 public:
  virtual ~AdminEditor() = default;
  // Whether the editor may close now (it asks about unsaved work itself).
  virtual bool request_exit() { return true; }
  virtual bool handle_event(const Event& event) { return false; }
  // Whether the editor holds the keyboard now, so that the character does not walk.
  virtual bool wants_keyboard() const { return false; }
  virtual void draw_field(SDL_Surface* surface) {}
  virtual void draw(SDL_Surface* surface) {}
};
class WorldScreen;
using AdminMaker = std::function<std::unique_ptr<AdminEditor>(App&, WorldScreen&)>;
// Registers (or, with an empty maker, removes) the developer editor's maker.
KS2_TEST_SEAM void register_admin_editor(AdminMaker maker);
const AdminMaker& admin_editor_maker();

// What other modules plug into the world's input: the chat line, the battle scene, the
// talk box, the click modes, the automatic potion and the social look-ups. A hook left
// empty takes nothing and does nothing.
struct WorldHooks {
  std::function<void(const Event&)> chat_focus_click;
  std::function<bool(const Event&)> chat_key;
  std::function<bool(const Event&)> chat_click;
  // Escape: closes the chat's face picker or channel menu; true when one was open.
  std::function<bool()> chat_escape;
  std::function<void(const Event&)> dialog_event;
  std::function<void()> close_dialog;
  std::function<void(cw::npc::WorldNPC&)> open_dialog;
  // The click modes' handlers, in the order flag, give, trade, pvp, friend.
  std::array<std::function<void(const Event&)>, 5> mode_event;
  // F2 (with an automatic potion rule): its next mode's notice.
  std::function<std::string()> autopot_key;
  // F10: turns some skill-cast animations off or on; the notice.
  std::function<std::string()> ani_off_key;
  // A left click on an event spawn; a right click on another player (the whisper
  // target); a left click on another player (their details in the chat); a left click
  // on another player's shop plate (the seller's id).
  std::function<void(cw::npc::WorldNPC&)> spawn_click;
  std::function<void(cw::players::RemotePlayer&)> whisper;
  std::function<void(cw::players::RemotePlayer&)> player_info;
  std::function<void(std::int64_t)> open_stall;
  // The quest definitions are to be read again.
  std::function<void()> invalidate_quests;

  // Drawing: the chat box (in its fight layout when the flag is set), the system-message
  // box and the talk box.
  std::function<void(SDL_Surface*, bool)> draw_chat;
  std::function<void(SDL_Surface*)> draw_sysmsgs;
  std::function<void(SDL_Surface*)> draw_dialog;
  // Where the open talk box stands (nothing when none is open).
  std::function<std::optional<SDL_Rect>()> dialog_rect;
  // A key of what the drawing hooks above show; while any of them is plugged in without
  // it, every frame is drawn.
  std::function<std::optional<std::string>()> look;
};

// One entry of the depth-sorted pass: the actor's ground y and its draw, and where that
// draw can reach on the field when it is known (a field drawn again in parts skips the
// entry in parts it misses).
struct DrawEntry {
  double ground_y = 0.0;
  std::function<void(SDL_Surface*)> draw;
  std::optional<SDL_Rect> box{};
};

// A layer that later modules add to the world (the NPCs, the event spawns, the other
// players, the follow pet): stepped once a movement tick, updated once a frame, emptied
// by a zone load, and giving its actors to the depth-sorted pass.
class WorldLayer {
 public:
  virtual ~WorldLayer() = default;
  virtual void step_tick() {}
  virtual void update(double dt) {}
  // A new zone was loaded: nothing of the old zone may survive.
  virtual void zone_loaded(std::string_view map_stem) {}
  virtual void entries(std::vector<DrawEntry>& out, int cam_x, int cam_y, cw::cover::CoverLayer& cover) {}
};

// The HUD as the world screen drives it (built by its own module; none until then).
class WorldHud {
 public:
  virtual ~WorldHud() = default;
  virtual void update(double dt) {}
  virtual void draw(SDL_Surface* surface, const std::string& zone_label,
                    std::pair<std::int64_t, std::int64_t> coord) {}
  virtual bool handle_event(const Event& event) { return false; }
  virtual bool battle_friends_event(const Event& event) { return false; }
  virtual void draw_battle_friends(SDL_Surface* surface) {}
  // The toolbar strip that stays live under the battle bar.
  virtual void draw_strip(SDL_Surface* surface) {}
  // A key of everything the HUD's next draw depends on; nothing when it cannot tell (the
  // world then counts it as changed every frame).
  virtual std::optional<std::string> look() { return std::string(); }
  // The same split in two: a key of all but the pieces that change by themselves, and
  // those pieces (screens::UiPart, always as many in one order) with the key of each.
  virtual std::optional<std::string> steady_look() { return look(); }
  virtual std::vector<UiPart> parts() { return {}; }
  // Where the fight's friends button stands on the interface; nothing when it is not drawn.
  virtual std::optional<SDL_Rect> battle_friends_area() const { return std::nullopt; }
  // The left edge of the row of pieces the HUD stands in the ticker's strip (the mail
  // envelope, the effect timers); nothing while none shows.
  virtual std::optional<int> top_row_left() const { return std::nullopt; }
  // Seconds until look() changes by itself; nothing when only an event or the session
  // can change it.
  virtual std::optional<double> next_change() const { return std::nullopt; }
  // Whether an interface point lies on the HUD's chrome.
  virtual bool covers(Point pos) const { return false; }
  // Drops the hover highlight (the pointer left the strip the battle leaves live).
  virtual void clear_hover() {}
  virtual void set_reborn(std::int64_t reborn) {}
  // Forgets a held press: the release went to somebody else, a fight began, or the
  // world closes.
  virtual void cancel_press() {}
  // The chat tab: the chosen channel's index (0 to 7), and which control lies under an
  // interface point ("quick4", "channel" ...; nothing off the chrome).
  virtual int channel() const { return 0; }
  virtual void set_channel(int index) {}
  virtual std::optional<std::string> hit(Point pos) const { return std::nullopt; }
};

// The HUD module's WorldHud, handing its clicks to `on_action` and the line of a button
// that opens nothing here to `on_idle`.
std::unique_ptr<WorldHud> make_world_hud(App& app, ks2::client::net::session::Character character,
                                         std::function<void(const std::string&)> on_action,
                                         std::function<void(const std::string&)> on_idle = {});

// ---- Seams of the world's frame: the battle scene, the one-shot effects, the automatic
// potion. Each is built by its own module; the world drives them through these.

// The battle scene as the world's frame drives it: while one is up it owns the frame.
class WorldBattle {
 public:
  virtual ~WorldBattle() = default;
  virtual void update(double dt) = 0;
  // The scene wants a picture of the world for its exit wipe.
  virtual bool wants_world_frame() const { return false; }
  // The "mode" of the fight's result; nothing while there is no result.
  virtual std::optional<std::int64_t> result_mode() const { return std::nullopt; }
  virtual void provide_world_frame(gfx::Surface frame) {}
  virtual bool finished() const = 0;
  // A fight message for the running scene (a round, the end, a join ...).
  virtual void feed(const net::session::FightEntry& entry) {}
  // Every event that reaches the fight; the field (the world's field surface) and the
  // interface layer.
  virtual void handle_event(const Event& event) {}
  virtual void draw_field(SDL_Surface* surface) {}
  virtual void draw_ui(SDL_Surface* surface) {}
  // The hover card of the fight's open window, drawn after every box over the interface.
  virtual void draw_tip(SDL_Surface* surface) {}
  // Where the next field draw onto `surface` differs from the last one there, and that
  // draw inside the areas only (as screens::Screen's field_damage and draw_field_areas);
  // nothing: the next draw is whole.
  virtual std::optional<std::vector<SDL_Rect>> field_damage(const SDL_Surface* surface) {
    return std::nullopt;
  }
  virtual void draw_field_areas(SDL_Surface* surface, const std::vector<SDL_Rect>& areas) {
    draw_field(surface);
  }
  // Whether draw_field_areas draws inside any areas asked for after a field_damage that
  // named some (as screens::Screen's field_in_any_area).
  virtual bool field_in_any_area() const { return false; }
  // The parts of the interface layer the next draw_ui draws (screens::UiPart); nothing
  // when the scene cannot tell.
  virtual std::optional<std::vector<UiPart>> ui_parts() { return std::nullopt; }
  // The fight has one of its own choosers open (its skill list, bag or pet window).
  virtual bool choosing() const { return false; }
  // What a click on a portrait opens ("player" or "pet").
  virtual void set_open_window(std::function<void(const std::string&)> open) {}
  // The fight's end record (nothing before the server's end), and the monsters caught in
  // the order they were caught.
  virtual std::optional<net::session::FightEnd> end_record() const { return std::nullopt; }
  virtual std::vector<std::string> captured() const { return {}; }
  // The heal sparkle and its chime over this client's character, or its pet.
  virtual void play_restore(bool on_pet) {}
};
// Builds the battle scene of a fight start: the background, the fighters, the picture of
// the world its opening wipe starts from, the world's HUD, and whether the character only
// watches. Installed by the battle module; until then a fight start is logged and dropped.
using BattleMaker = std::function<std::unique_ptr<WorldBattle>(
    App&, const PlayCharacter&, std::uint32_t background,
    const std::vector<net::session::FightMember>& members, gfx::Surface snapshot, WorldHud* hud,
    bool spectate, cw::bubbles::BubbleLayer* bubbles)>;
BattleMaker& battle_maker();
// Installs the battle module's scene as the maker (start-up).
void install_battle_scene();
// The result mode of a lost fight (the battle module's).
using cw::battle::END_DEFEAT;

// A one-shot effect playing in the world (a firework, a heal burst).
class WorldEffect {
 public:
  virtual ~WorldEffect() = default;
  virtual void update(double dt) = 0;
  virtual bool finished() const = 0;
  virtual void draw(SDL_Surface* surface, int cam_x, int cam_y) {}
};
// Makes the effect of a firework record: the effect bank lit at a map point; nothing for a
// bank with no effect. Installed by the spell-effect module; until then no firework shows.
using FireworkMaker =
    std::function<std::unique_ptr<WorldEffect>(App&, std::uint32_t bank, double x, double y)>;
FireworkMaker& firework_maker();
// Makes the level-up burst standing at a map point (silent). Installed by the spell-effect
// module; until then a level-up shows its feed line without the burst.
using LevelUpMaker = std::function<std::unique_ptr<WorldEffect>(App&, double x, double y)>;
LevelUpMaker& level_up_maker();
// Makes the heal sparkle at a map point (a consumed potion); installed by the spell-effect
// module; until then a potion shows no sparkle in the world.
using HealMaker = std::function<std::unique_ptr<WorldEffect>(App&, double x, double y)>;
HealMaker& heal_maker();
// Installs the spell effects as the firework, level-up and battle heal makers; the heal
// plays its sound through `app`'s audio (silent without one). Undone before `app` goes.
void install_spell_effects(App* app);
void uninstall_spell_effects();

// The automatic potion rule as the world's frame drives it (F2 cycles its mode): once a
// frame, with the app (its session) and whether a battle scene is up.
class WorldAutoPot {
 public:
  virtual ~WorldAutoPot() = default;
  // One frame; `held` the bag slots the open windows hold staged. The line to show for a
  // drink that went out, else nothing.
  virtual std::optional<std::string> tick(App& app, double dt, bool in_battle,
                                          const std::set<std::int64_t>& held) {
    return std::nullopt;
  }
  // F2: steps the mode and answers its notice line.
  virtual std::string toggle(App& app) { return {}; }
  // A fight ended: tops the bars up when the rule is on.
  virtual void request(App& app) {}
};
// Builds the automatic potion rule with its default setting; installed by the potion
// module. Until then the world has none (`autopot` stays empty).
using AutoPotMaker = std::function<std::unique_ptr<WorldAutoPot>()>;
AutoPotMaker& autopot_maker();
// Installs the potion module's rule as the automatic potion (start-up calls it).
void install_potions();

}  // namespace ks2::client::screens::world
