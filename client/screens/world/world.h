// The world screen: the in-world screen that hosts the zone, the walking character, the
// windows, the HUD, the other players, the NPCs and the battle scene. One class split over
// a file per concern (the file map is this folder's README.md). The screen reaches the
// server only through its WorldLink (link.h), so that tests drive it with a fake link.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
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
#include "client/screens/world/chat.h"
#include "client/screens/world/consts.h"
#include "client/screens/world/follow.h"
#include "client/screens/world/item_prompts.h"
#include "client/screens/world/link.h"
#include "client/screens/world/mapview.h"
#include "client/screens/world/modes.h"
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
class MixedFont;
}  // namespace ui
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
namespace talk {
struct FightContext;
}
namespace npc {
class LabelSpread;
class NPCLayer;
class WorldNPC;
}  // namespace npc
namespace players {
class PlayerLayer;
class RemotePlayer;
struct Presence;
}  // namespace players
class ClickMarker;
class MosaicWipe;
}  // namespace world
}  // namespace ks2::client

namespace ks2::client::screens::world {

namespace cw = ::ks2::client::world;

struct WorldTalk;
class Desk;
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
  void save_location(bool force) override;
  ui::Toast* toast() override { return &toast_; }
  void on_enter() override;
  // Another screen takes over (the Exit menu, a lost connection, a drop to the login):
  // every open window closes, so nothing it previews outlives the world.
  void on_leave() override;
  void handle_event(const Event& event) override;
  void update(double dt) override;
  bool still() const override;
  // The next movement tick while the last drawn frame could be told still (the world's
  // own animations step on the ticks); every pass while something animates by itself.
  std::optional<double> next_change() const override;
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
  std::unique_ptr<Desks> desks;
  // The letter composer for the Mail in bag slot `mail_slot` (asks.cpp); false without
  // windows, or with no Mail at hand.
  bool open_composer(std::int64_t mail_slot) override;
  // The friends panel's add-friend button: the add-friend click mode (modes.cpp).
  bool enter_friend_mode() override;
  void msg_skill_level(const std::string& name, std::int64_t level, std::int64_t talent) override;

  // ---- Item prompts: item_prompts.h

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

  // ---- Exits
  bool _check_zone_exit();
  // False (the player stays, told in the notice box) when the destination cannot be loaded.
  bool _begin_zone_change(const std::string& zone_name, std::pair<double, double> arrival);
  // Carries out the spot the server moved the character to: through the zone change with
  // its dissolve, or (after a lost fight) loaded at once.
  void _apply_relocation(bool wipe = true);
  // A move the server stated, carried out outside a dissolve (it waits for the end).
  void _poll_relocation();

  // ---- Walking
  void _set_target(double tx, double ty);
  // Takes the path worker's answer, once found, as the walk's path.
  void _take_found_path();
  // The walk the world map asks for (what the map reads is the WorldMapView's).
  bool minimap_walk(double mx, double my) override;
  void _clear_target();
  std::pair<double, double> _move_dir();
  Step _step_player_tick();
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

  // ---- Frame routing (routing.cpp): the takers of the frames that arrived, due in the
  // order their frames came, each run at its place in the frame; a taker that holds
  // something back stays due for the next pass.
  enum class Slot : std::uint8_t { Notices, Fireworks, Fight, AfterFight };
  static Slot _slot_of(net::session::Taker taker);
  // Marks the takers of the frames the link reports as due (every one on the first pass
  // and whenever the link cannot tell what arrived).
  void _route_arrivals();
  // Runs the due takers of `slot` in order; those done leave the list.
  void _run_due(Slot slot, double dt);
  // Runs one taker; false while it holds something back.
  bool _take(net::session::Taker taker, double dt);
  std::vector<net::session::Taker> _due;  // each at most once
  bool _routed = false;                   // the first pass has been routed

  // ---- Frame
  void _step_world_tick();
  void _tick_location(double dt);
  // The live world onto the field; inside `areas` only when given (the figures are
  // gathered and ordered once, then each area is drawn clipped to itself).
  void _draw_world(SDL_Surface* surface, const std::vector<SDL_Rect>* areas = nullptr);
  // `dress` false: the label was made to match the character already (_dress_player_label).
  void _draw_player(SDL_Surface* surface, bool dress = true);
  // The player's name label made to match the character as it is now.
  void _dress_player_label();
  // Where the player's figure, shadow, name and pennant can draw, when that is bounded
  // (no plate, speech box, away face or team outline): an area outside it draws nothing
  // of the player.
  std::optional<SDL_Rect> _own_reach();

  // ---- Input routing (input.cpp)
  InputState input_state() const;
  // Offers the event to one consumer; true ends the routing.
  bool _offer(Stage stage, const Event& event);
  bool _editor_stage(const Event& event);
  bool _function_key(const Event& event);
  bool _world_key(const Event& event);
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

  // ---- Guild-war line (guildwar.cpp)
  void _draw_war(SDL_Surface* surface);
  // The line and its side's team; nothing when none shows.
  std::optional<std::pair<std::string, std::int64_t>> _war_line() const;

  // ---- Battle preload, feeds and effects (preload.cpp, feeds.cpp); the seasons and the
  // spawns are season.h's
  void _want_preload();
  void _pump_preload();
  void _poll_fireworks();
  void _update_effects(double dt);
  void _update_ticker(double dt);
  // An open talk box closes (through the talk module's hook when it set one).
  void _close_dialog();

  // ---- Location saves and the deletion of the character in play (location.cpp)
  // Nothing while the connection is down; a refusal keeps the character in the world.
  void _begin_delete();
  void _tick_delete(double dt);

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

  std::map<std::uint32_t, rules::mapcontrol::ZoneExit> exits;
  std::string map_stem;
  std::unique_ptr<cw::MosaicWipe> wipe;
  gfx::Surface _wipe_new;  // the dissolve's destination picture, kept while it runs
  bool _exit_latched = false;
  bool _mouse_held = false;
  double _move_accum = 0.0;
  double _tick_accum = 0.0;
  std::optional<std::pair<std::int64_t, std::int64_t>> _last_sent;
  double _loc_accum = 0.0;
  std::optional<std::array<std::int64_t, 3>> _loc_saved;
  bool _loc_dead = false;
  // The spot may be saved: it is one the caller gave (the server's), one the server moved
  // the character to, or one the player walked to. The start zone's default spawn, taken
  // when no place (or no place this client can load) was given, is never saved.
  bool _loc_given = false;
  std::optional<double> _deleting;  // seconds left to wait for the delete answer
  std::optional<Point> _mouse;

  // ---- The effects, the automatic potion, the bank teller
  std::vector<std::unique_ptr<WorldEffect>> effects;
  std::unique_ptr<WorldAutoPot> autopot;
  // The bank teller's jobs (bank.cpp); made on entering the world.
  std::unique_ptr<cw::bank::BankFlow> bank_flow;
  void _make_bank_flow();

  ui::Toast toast_;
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

  // ---- Speech boxes (bubbles.cpp): the boxes over speakers, lent to the battle
  // while a fight lasts; and, while this build shows no fight, the fight's face and away
  // notices over the figures in the world.
  cw::bubbles::BubbleLayer bubbles;
  std::set<std::int64_t> _world_away;
  // The boxes of the other players on the map, over their heads (after the whole world).
  void _draw_bubbles(SDL_Surface* surface);
  // The character's own box over its head point (the top of its dot when it has no figure).
  void _draw_own_bubble(SDL_Surface* surface, int x, int head);
  // A face or away notice (or the end that clears the marks) of a fight no scene shows.
  void _fight_notice_in_world(const net::session::FightEntry& entry);

  // ---- Still frames: what the last drawn frame showed (still.cpp, still.h): a key of
  // everything the next draw depends on; nothing while something animates (the dissolve,
  // a fight, a cover fade, the ticker, an open window). Drawing stores it.
  using Look = FrameLook;
  // The interface's parts of a look: the whole layer, then the pieces of its own.
  static std::vector<UiPart> _ui_parts_of(const Look& look);
  // The look the frame being drawn shows: taken by the field's drawing in this pass, else
  // as it is now.
  const std::optional<Look>& _current_look();
  bool _look_taken = false;
  std::optional<Look> _look();
  // The look as it is now, worked out once a pass (between pass_begins and pass_ends;
  // outside a pass anew on every call); _taken_look hands it over and lets it go.
  const std::optional<Look>& _pass_look();
  std::optional<Look> _taken_look();
  void pass_begins() override;
  void pass_ends() override;
  bool _in_pass = false;
  std::optional<std::optional<Look>> _pass_look_;
  // Movement ticks from now until the keyed frame may change (at least 1): 1 while
  // anything walks or moves, else until the first figure on the field steps.
  int _ticks_to_step() const;
  std::optional<Look> _drawn_look;
  // The surface the last draw went onto (only compared, never used).
  const SDL_Surface* _drawn_on = nullptr;
  // Where the field differs from the last draw when only pieces stepped: the old and new
  // boxes of each piece that changed; nothing when anything else changed.
  std::optional<std::vector<SDL_Rect>> field_damage(const SDL_Surface* surface) override;
  void draw_field_areas(SDL_Surface* surface, const std::vector<SDL_Rect>& areas) override;
  // A fight's interface moves beside its field (its gauges, countdown and banners), and
  // the world's changes beside its field's steps (a blink of the HUD).
  bool interface_beside_damage() const override;
  // A fight's field, when its scene draws it in any area.
  bool field_in_any_area() const override;
  // The interface parts that changed since its last draw: a fight's (the scene's, the chat
  // box, the HUD's friends button, the notice), or the world's (the HUD's pieces of their
  // own, the rest as one part); nothing while a window is open or when a part cannot tell
  // what it shows.
  std::optional<std::vector<SDL_Rect>> ui_damage() override;
  std::optional<std::vector<UiPart>> _ui_parts();
  std::optional<std::vector<UiPart>> _fight_ui_parts();
  std::optional<std::vector<UiPart>> _drawn_ui_parts;

  // ---- The chat bar and the whisper target (chat_host.cpp; the bar itself is chat.h)
  std::unique_ptr<ChatHost> _chat_host;
  std::unique_ptr<ChatBar> chat_bar;
  // Builds the bar and plugs it into the input and drawing hooks (construction).
  void _make_chat_bar();
  std::optional<bool> link_to_chat(std::string_view kind, std::int64_t slot, std::string_view name) override;
  // The chat window's whisper pick: confirmed in a System line, the tab turned to PM.
  void _pm_target_set(const std::string& name, std::uint32_t char_id);
  // A right click on another player: the whisper target; a left click: their card.
  // (The routing finds the player under the press.)
  bool _pm_player(const std::string& name, std::uint32_t id);
  bool _player_info(const cw::players::Presence& rec);
  // The whisper target (the chat window's when it is the real one).
  std::optional<std::pair<std::string, std::uint32_t>> _pm_target;

  // ---- The system-message box (sysmsg.h); a level-up's line with its burst, and the
  // sound of an item reaching the bag (sysmsg.cpp)
  SystemFeed sysmsg;
  void msg_level(std::int64_t level);
  void obtained_item();

  // ---- Following the party leader (follow.h; whom to follow is the party desk's)
  Follower follower{*this};

 private:
  void place_player(std::pair<double, double> spawn);
};

// The event spawns standing on map `here` (its stem `map_stem`): their NPC records in
// ascending (event, map) order and push order within, each spawn's event, and the event
// of the first spawn placed (0 with none).
struct SpawnLayout {
  cw::npc::NPCList records;
  std::map<std::int64_t, std::int64_t> events;
  std::int64_t first_event = 0;
};
SpawnLayout lay_out_spawns(const std::vector<SpawnSet>& sets, std::int64_t here, const std::string& map_stem);

// Whether the world screen itself takes the frames of the taker's rows (the other takers
// read the session on their own).
bool is_world_taker(net::session::Taker taker);

// The first zone cannot be shown: the line the world shows over its black field.
std::string no_zone_line(const std::string& zone_name, const std::string& why);

// A check box of the Settings window as saved in the settings map's "flags"; `fallback`
// for a missing map, a missing or empty "flags" entry, or a missing key.
bool settings_flag(const core::Json& settings, const char* name, bool fallback);

}  // namespace ks2::client::screens::world
