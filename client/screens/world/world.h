// The world screen: the in-world screen that hosts the zone, the walking character, the
// windows, the HUD, the other players, the NPCs and the battle scene. The class is the
// field, the HUD and the composition, split over a file per concern; the desks and the
// controllers it composes each have a header of their own (the file map is this folder's
// README.md). The screen reaches the server only through its WorldLink (link.h), so that
// tests drive it with a fake link.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "client/gfx/surface.h"
#include "client/net/session/mirror.h"
#include "client/net/session/routes.h"
#include "client/net/session/state.h"
#include "client/screens/world/asks.h"
#include "client/screens/world/bubbles.h"
#include "client/screens/world/chat_host.h"
#include "client/screens/world/consts.h"
#include "client/screens/world/follow.h"
#include "client/screens/world/guildwar.h"
#include "client/screens/world/item_prompts.h"
#include "client/screens/world/link.h"
#include "client/screens/world/location.h"
#include "client/screens/world/mapview.h"
#include "client/screens/world/modes.h"
#include "client/screens/world/routing.h"
#include "client/screens/world/seams.h"
#include "client/screens/world/season.h"
#include "client/screens/world/still.h"
#include "client/screens/world/sysmsg.h"
#include "client/shell/events.h"
#include "client/shell/screen.h"
#include "client/ui/ticker.h"
#include "client/ui/toast.h"
#include "client/world/battle/codes.h"
#include "client/world/bubbles.h"
#include "client/world/cover.h"
#include "client/world/mapfile.h"
#include "client/world/namelabel.h"
#include "client/world/npc.h"
#include "client/world/petfollow.h"
#include "client/world/talk/talk.h"
#include "rules/maps/mapcontrol.h"
#include "rules/maps/pathworker.h"
#include "rules/maps/walkmap.h"

namespace ks2::client {
namespace assets::vfs {
class ArtPath;
}
namespace ui {
class WindowManager;
}
namespace world {
namespace charsprite {
class CharacterSprite;
}
namespace objectlayer {
class ObjectLayer;
}
namespace bank {
class BankFlow;
}
namespace npc {
class LabelSpread;
struct ScreenRect;
class NPCLayer;
}  // namespace npc
namespace players {
class PlayerLayer;
class RemotePlayer;
}  // namespace players
class ClickMarker;
class MosaicWipe;
}  // namespace world
}  // namespace ks2::client

namespace ks2::client::screens::world {

namespace cw = ::ks2::client::world;

struct WorldTalk;
struct Desks;

class WorldScreen : public WorldScreenBase,
                    public WorldAsksDesk,
                    public WorldMapView,
                    public ItemPrompts,
                    public WorldSeason {
 public:
  static constexpr std::string_view PORTRAIT_SHEET = "system/Head.MDA";
  static constexpr double DELETE_WAIT = 2.0;
  static constexpr double QUEST_NOTICE_HOLD = 5.0;
  static constexpr int WINDSEEKER_PAGE = 8;

  // Construction loads nothing and sends nothing: `link` nothing uses the app's session
  // (a link that sends nothing when there is none).
  WorldScreen(App& app, PlayCharacter character, std::optional<std::string> zone_name = std::nullopt,
              std::optional<std::pair<double, double>> spawn = std::nullopt,
              std::unique_ptr<WorldLink> link = nullptr);
  ~WorldScreen() override;

  // ---- Screen hooks
  const PlayCharacter& character() const override { return char_; }
  void save_location(bool force) override { location.save(force); }
  ui::Toast* toast() override { return &toast_; }
  void on_enter() override;
  // Another screen takes over (the Exit menu, a lost connection, a drop to the login):
  // every open window closes, so nothing it previews outlives the world.
  void on_leave() override;
  void handle_event(const Event& event) override;
  void update(double dt) override;
  bool still() const override { return still_frames.still(); }
  // The next movement tick while the last drawn frame could be told still (the world's
  // own animations step on the ticks); every pass while something animates by itself.
  std::optional<double> next_change() const override { return still_frames.next_change(); }
  void draw_field(SDL_Surface* surface) override;
  void draw_ui(SDL_Surface* surface) override;

  // ---- What the windows ask of the world (the mall and the quest quit are asks.h's)
  // The Equipment window's item prompts (the ones not built here say so in the log).
  bool in_fight() const override { return battle != nullptr; }
  // The sack window for the sack in bag slot `slot` (storage.cpp); false in a fight,
  // without windows, or for an item that is not a sack.
  bool open_sack(std::int64_t slot, std::int64_t item_type) override;

  // ---- The desks (desks/): each the taker of some rows of the routing table, with the
  // boxes and windows those rows open. Their boxes go through these (social.cpp): a box
  // waits for a moment with no box open, no fight and no click mode.
  net::Session* _session() const;
  bool _box_may_open() const;
  // A box of the conversation with a speaker (or none) and its choice records.
  void _open_box(const cw::npc::NPCRef& npc, std::optional<std::string> title, const std::string& text,
                 std::vector<core::Json> choices);
  // The talk box keeps the system messages in sight, and a trade ask the character's own
  // name too: it goes to the first of its own place, under or over each of them, that
  // meets none; where none does, an ask keeps off the name alone (under it, or else over
  // it) and another box stays where it stands. Run whenever a box opens or turns its page
  // and on every pass, so gains told while a box stands move it too.
  void _keep_box_clear();
  std::unique_ptr<Desks> desks;
  // The letter composer for the Mail in bag slot `mail_slot` (asks.cpp); false without
  // windows, or with no Mail at hand.
  bool open_composer(std::int64_t mail_slot) override;
  // The friends panel's add-friend button: the add-friend click mode (modes.cpp).
  bool enter_friend_mode() override;
  void msg_skill_level(const std::string& name, std::int64_t level, std::int64_t talent) override;

  // ---- The gold line (rewards.cpp)
  void obtained_gold(std::int64_t amount);

  // ---- Look and rank inputs
  std::int64_t _sprite_file() const;
  bool _is_developer() const;
  void _build_sprite();
  void _refresh_sprite();
  std::int64_t _level() const;
  std::int64_t _reborn() const;
  std::int64_t _skill_total() const;
  std::string _rank() const;

  // ---- Zone life cycle
  // Loads the zone; false (the old zone kept, the player told) when its map cannot be read.
  bool _load_zone(const std::string& zone_name, std::pair<double, double> spawn);
  // Entered without a place while the server holds the character on a map this client
  // cannot load: says so in the notice box and the log.
  void _say_unloadable_place();
  // Unpacks the terrain file and the sheets of the NPCs of `stem` side by side.
  void _prefetch_zone(const assets::vfs::ArtPath& path, const std::string& stem);
  void _prefetch_rels(const std::vector<std::string>& rels,
                      const std::vector<assets::vfs::ArtPath>& nodes = {});
  void _update_camera();
  std::pair<std::int64_t, std::int64_t> tile_coord() const;

  // ---- Walking
  void _set_target(double tx, double ty);
  // Takes the path worker's answer, once found, as the walk's path.
  void _take_found_path();
  // The walk the world map asks for (what the map reads is the WorldMapView's).
  bool minimap_walk(double mx, double my) override;
  void _clear_target();
  std::pair<double, double> _move_dir();
  Step _step_player_tick();
  // Whether the left button is down now (mouse_state), asked while a held click walks.
  bool _lmb_down() const;
  void _refresh_hold_target();
  void _report_position(double dt, bool moving);
  // What a toolbar press (or its hotkey) does: a click mode, a window, the chat bar's
  // quick buttons, a drink, or one of the mail, guild and party shortcuts.
  void _hud_action(const std::string& key);
  // A right-click on a HUD groove: one drink for its bar (potions.cpp).
  void _drink(std::string_view groove);
  // Whether an interface point is over the HUD or an open window (never in the flag pick,
  // which draws neither).
  bool _ui_covers(Point pos) const;

  // ---- Hover (hover.cpp; the click modes are modes.h)
  // Once a frame outside a fight: the highlights under the pointer and its kind.
  void _update_hover();
  // An interface point in field pixels.
  Point _fp(Point pos) const;
  void _set_pointer(std::string_view kind);
  void _play(std::string_view effect);
  // The topmost other player whose sprite is under a field point.
  cw::players::RemotePlayer* _player_under(Point fpos) const;

  // ---- Frame routing (routing.h): the takers of the frames that arrived
  FrameRouter router{*this};

  // ---- Frame
  void _step_world_tick();
  // The live world onto the field; inside `areas` only when given (the figures are
  // gathered and ordered once, then each area is drawn clipped to itself). `boxes`: the
  // other players' speech boxes over it all, as the field shows them; a bare picture of
  // the world (the dissolve's, a fight's) has none.
  void _draw_world(SDL_Surface* surface, const std::vector<SDL_Rect>* areas = nullptr, bool boxes = false);
  // The notice box, kept off the open windows and the talk box.
  void _draw_toast(SDL_Surface* surface);
  // The frontmost window's hover card, over every box the screen draws after the windows.
  void _draw_window_tip(SDL_Surface* surface);
  // What the notice box keeps clear of as the interface draws it now.
  std::vector<SDL_Rect> _toast_clear() const;
  // Where the notice box stands over the field (in the field's pixels) while the interface
  // shows it: the NPCs' names under it are not drawn.
  std::optional<SDL_Rect> _notice_on_field();
  // A box of the 800 x 600 interface as the field pixels it stands over.
  SDL_Rect _on_field(const SDL_Rect& box) const;
  // A box of the field's pixels as the interface pixels that stand over it.
  SDL_Rect _field_to_ui(const SDL_Rect& box) const;
  // Every piece of the interface drawn now that no name may stand under (the notice box,
  // the ticker's lettering while a line runs), in the field's pixels: no NPC name under
  // one is drawn, so that none reads as a part of it. The system-message box is not one:
  // its lines stay, and the names under it show through its fill.
  std::vector<SDL_Rect> _interface_on_field();
  // `dress` false: the label was made to match the character already (_dress_player_label).
  void _draw_player(SDL_Surface* surface, bool dress = true);
  // The player's name label made to match the character as it is now.
  void _dress_player_label();
  // Where the player's figure, shadow, name and pennant can draw, when that is bounded
  // (no plate, speech box, away face or team outline): an area outside it draws nothing
  // of the player.
  std::optional<SDL_Rect> _own_reach();
  // Every NPC whose name is drawn, in drawing order, each name lowered where it would meet
  // another or a HUD plate over the field as the camera stands now.
  std::vector<cw::npc::WorldNPC*> _spread_npc_labels();
  // The boxes on the map the other players' names keep clear of as the camera and the
  // character stand now.
  void _keep_names_clear();
  // The character's own name on the map (map pixels), where shown; and its follow pet's,
  // lowered clear of the character's (the pet's label_dy set), where shown.
  std::optional<cw::npc::ScreenRect> _own_label_on_map();
  std::optional<cw::npc::ScreenRect> _place_pet_label();
  // The character's own stall plate on the map (map pixels), while its stall is open.
  std::optional<cw::npc::ScreenRect> _own_plate_on_map();

  // ---- Input routing (input.cpp)
  InputState input_state() const;
  // Offers the event to one consumer; true ends the routing.
  bool _offer(Stage stage, const Event& event);
  bool _editor_stage(const Event& event);
  bool _function_key(const Event& event);
  bool _world_key(const Event& event);
  // A hotkey or a HUD button pressed while a talk box holds the input: says why nothing opens.
  void _talk_refusal(const Event& event);
  bool _field_click(const Event& event);
  std::string _dev_line;  // logged once: F12 without a developer editor

  // ---- Actors around the player (party.cpp)
  // A zone was loaded: its NPCs, no other players yet, empty trails, the pet seeded.
  void _zone_actors_loaded();
  void _build_npcs();
  void _build_players();
  void _sync_players();
  void _sync_follow_pet();
  void _sync_pet_shine(const std::optional<FollowRow>& wanted);
  void _seed_follow_pet(bool walk_out = false);
  void _step_pet_tick(bool moving);
  void _formation_targets();
  int crowd_view() const;
  int cycle_crowd_view();

  // ---- Guild-war line (guildwar.h)
  GuildWarLine war_line{*this};

  // ---- The ticker's queue (feeds.cpp; the battle preload is the fight desk's, the seasons
  // and the spawns are season.h's)
  void _update_ticker(double dt);
  // An open talk box closes (through the talk module's hook when it set one).
  void _close_dialog();

  // ---- Location saves and the deletion of the character in play (location.h)
  LocationSaves location{*this};

  // ---- Fields (the construction order)
  PlayCharacter char_;
  mutable std::optional<std::pair<std::string, bool>>
      _developer_name;  // a name, and whether it is the developer's
  std::unique_ptr<WorldLink> link;
  std::string zone_name;
  std::optional<cw::mapfile::MapSurface> map;
  double px = 0.0, py = 0.0;
  int cam_x = 0, cam_y = 0;
  int fw = VIEW_W, fh = VIEW_H;

  std::shared_ptr<cw::charsprite::CharacterSprite> sprite;
  std::optional<std::int64_t> _sprite_built_for;
  std::unique_ptr<WorldHud> hud;
  std::unique_ptr<ui::WindowManager> windows;
  std::optional<rules::walkmap::WalkMap> walk;
  // Searches too long for a frame, on the zone's own grid (none without a walk grid).
  std::unique_ptr<rules::walkmap::PathWorker> _paths;
  cw::cover::CoverLayer cover;

  std::optional<std::pair<double, double>> target;
  std::vector<rules::walkmap::Point> path;
  std::optional<rules::walkmap::Cell> _path_goal;
  std::unique_ptr<cw::ClickMarker> marker;
  std::unique_ptr<cw::objectlayer::ObjectLayer> objects;
  // Later modules' layers (NPCs, spawns, other players, follow pet), in draw-entry order.
  std::vector<std::unique_ptr<WorldLayer>> layers;
  // The talk box is open (the NPC talk module sets it): the character stands.
  bool dialog = false;
  // The battle scene while a fight lasts (the fight feed sets it): it owns the frame.
  std::unique_ptr<WorldBattle> battle;

  std::string map_stem;
  // The zone change's dissolve (the exit desk starts it) and its destination picture,
  // kept while it runs.
  std::unique_ptr<cw::MosaicWipe> wipe;
  gfx::Surface _wipe_new;
  bool _mouse_held = false;
  double _move_accum = 0.0;
  double _tick_accum = 0.0;
  std::optional<std::pair<std::int64_t, std::int64_t>> _last_sent;
  std::optional<Point> _mouse;

  // ---- The automatic potion, the bank teller (the one-shot effects are the effects desk's)
  std::unique_ptr<WorldAutoPot> autopot;
  // The bank teller's jobs (bank.cpp); made on entering the world.
  std::unique_ptr<cw::bank::BankFlow> bank_flow;
  void _make_bank_flow();

  // Opaque: a name or a HUD figure under the box would read into the notice's line.
  ui::Toast toast_{false, true};
  ui::Ticker ticker;
  // Why the first zone could not be shown, shown over the black field; empty once a zone
  // is loaded.
  std::string load_error;
  // How many movement ticks the latest frame ran, and how much time the cap dropped.
  int _ticks_last_frame = 0;
  double _dropped_time = 0.0;

  // Where the pointer is and whether the left button is down (SDL's mouse state unless a
  // test replaces it). The position is in window (field) pixels.
  std::function<std::pair<bool, std::pair<int, int>>()> mouse_state;

  // ---- Input: the consumers other modules plug in, the click modes, the editor
  WorldHooks hooks;
  ClickModes modes{*this};
  std::unique_ptr<AdminEditor> admin;
  // The conversation with NPCs (talk.cpp), plugged into the talk hooks; it sets
  // `dialog` while its box is open.
  std::unique_ptr<WorldTalk> talk;

  // ---- Actors around the player
  std::unique_ptr<cw::npc::NPCLayer> npcs;
  // The live events' creatures on this map (rebuilt by the spawn feed and every zone load).
  std::unique_ptr<cw::npc::NPCLayer> spawns;
  std::unique_ptr<cw::players::PlayerLayer> players;
  // Where the NPCs' names stand when they would meet, kept while they stand still.
  std::unique_ptr<cw::npc::LabelSpread> _label_spread;
  std::shared_ptr<cw::petfollow::FollowPet> pet;
  cw::petfollow::PetTrail pet_trail;
  cw::petfollow::PetTrail party_trail;
  std::optional<std::int64_t> _pet_uid;
  std::optional<std::tuple<std::int64_t, std::int64_t, std::optional<double>, std::int64_t>> _pet_shine_key;
  // The player's name, rank and title label (none without the font).
  std::shared_ptr<cw::namelabel::NameLabel> label;
  // Where the player's own shop plate was drawn last (field pixels), or nothing.
  std::optional<SDL_Rect> _own_shop_rect;
  // The interface's pieces over the field in the frame being drawn (_interface_on_field):
  // the own stall's plate under one is not drawn.
  std::vector<SDL_Rect> _plate_covers;

  // ---- Speech boxes over the figures (bubbles.h)
  SpeechBoxes speech_boxes{*this};

  // ---- Still frames: what the last drawn frame showed (still.h), asked by the shell
  StillFrames still_frames{*this};
  void pass_begins() override { still_frames.pass_begins(); }
  void pass_ends() override { still_frames.pass_ends(); }
  std::optional<FieldScroll> field_scroll(const SDL_Surface* surface) override {
    return still_frames.field_scroll(surface);
  }
  std::optional<std::vector<SDL_Rect>> field_damage(const SDL_Surface* surface) override {
    return still_frames.field_damage(surface);
  }
  void draw_field_areas(SDL_Surface* surface, const std::vector<SDL_Rect>& areas) override;
  // A fight's interface moves beside its field (its gauges, countdown and banners), and
  // the world's changes beside its field's steps (a blink of the HUD).
  bool interface_beside_damage() const override;
  // A fight's field, when its scene draws it in any area.
  bool field_in_any_area() const override;
  std::optional<std::vector<SDL_Rect>> ui_damage() override { return still_frames.ui_damage(); }

  // ---- The chat bar, the whisper target and the player card (chat_host.h)
  WorldChat world_chat{*this};
  std::optional<bool> link_to_chat(std::string_view kind, std::int64_t slot, std::string_view name) override {
    return world_chat.link_to_chat(kind, slot, name);
  }

  // ---- The system-message box (sysmsg.h); a level-up's line with its burst, and the
  // sound of an item reaching the bag (sysmsg.cpp)
  SystemFeed sysmsg;
  // The screen's system line: one line into the box (SystemFeed::say).
  void system_message(std::string_view text, gfx::Rgba color = SYSMSG_GREEN,
                      std::optional<gfx::Rgba> number_color = std::nullopt);
  void msg_level(std::int64_t level);
  void obtained_item();

  // ---- Following the party leader (follow.h; whom to follow is the party desk's)
  Follower follower{*this};

 private:
  void place_player(std::pair<double, double> spawn);
};

}  // namespace ks2::client::screens::world
