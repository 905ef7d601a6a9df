// The battle on the client: one BattleScene per fight, built by the world screen when
// the server starts a fight (or the player starts watching one), kept while the fight
// lasts and dropped once it reports itself finished. The server decides everything; the
// scene shows the fight, collects the player's orders and plays the rounds back.
//
// The class is declared once, here, with every field but those of its parts, each a class
// with its state kept behind its calls: playback.h (the scene's and the event's phases, the
// event queue and the event playing, the playback time, the round, the pause on our unit
// and the acknowledgements, the end's wait, the frames the feed drops) and orders.h (the
// order armed on each row and its aim, the round's flags, the countdown, the gauges) and
// staging.h (the event's run, its combo and counter, the leads of a cast, an item, a net)
// and windows.h (the skill list, the pet-change picker and the bag open over the field) and
// canvas.h (the zoomed field's buffers and kept ground, the letterings made) and art.h (the
// interface art set-up prepares, held read-only for the drawing). What it takes from its
// host is host.h. Its concerns live in a file each:
//   setup.cpp   construction: field size and zoom, cells, units, the entry dissolve
//   art.cpp     the interface art, the background and the capture net
//   frame.cpp   the way out: the field's last picture and the exit wipe
//   feed.cpp    the fight messages; update.cpp the per-frame pass; timing.cpp the party
//               round hold and the defenders' glides; watchers.cpp the spectators
//   input.cpp   the input routing; commands.cpp (the bar, bottles, skill list, hotkeys),
//               pet_row.cpp, bag.cpp and bag_window.cpp, hit_test.cpp what it calls
//   orders      orders.cpp (the rows' questions, aims, pointer), arming.cpp (arming,
//               countdown, gauges, the action frame), auto_orders.cpp (AUTO)
//   playback    driver.cpp (queue and phases), folding.cpp, playback.cpp (a round played
//               on without our order, the playback part), banners.cpp, impacts.cpp,
//               deaths.cpp, pets.cpp, net.cpp (the capture), end.cpp
//   staging     sounds.cpp, casts.cpp, camera.cpp; floating.cpp and shatter.cpp (the
//               effects of effects.h)
//   drawing     draw_field.cpp (with the field's changed areas), canvas.cpp, draw_bar.cpp,
//               draw_overlays.cpp, draw_text.cpp;
//               repairs.cpp mends decoded art, test_marks.cpp marks a test's frames
//
// Its public face is what the host calls (the world screen's seat, a run that plays fights
// without showing them), the parts' accessors and the few fields the host sets;
// the rest is private. Tests and benchmarks reach it only through BattleSceneProbe
// (tests/support/battle_probe.h: `probe(scene).player()`, `probe(scene)._arm(...)`).
//
// Art that cannot be read degrades instead of ending the program: a fighter whose sheet is
// missing stands as a placeholder figure, an interface sheet that fails gives blank frames
// (each logged once), a background that cannot be made is black.
//
// Main thread only; no field is locked.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "client/gfx/area_scale.h"
#include "client/gfx/surface.h"
#include "client/net/session/mirror.h"
#include "client/shell/events.h"
#include "client/shell/screen.h"
#include "client/ui/font.h"
#include "client/ui/toast.h"
#include "client/world/battle/art.h"
#include "client/world/battle/canvas.h"
#include "client/world/battle/cast_art.h"
#include "client/world/battle/constants.h"
#include "client/world/battle/drawing.h"
#include "client/world/battle/host.h"
#include "client/world/battle/orders.h"
#include "client/world/battle/playback.h"
#include "client/world/battle/staging.h"
#include "client/world/battle/unit.h"
#include "client/world/battle/windows.h"
#include "client/world/battle/wipes.h"
#include "client/world/mosaic.h"
#include "client/world/skillpicker.h"
#include "core/json.h"
#include "core/seam.h"

namespace ks2::client::world::battle {

// The application, AUTO's memory, the session and the scene itself are declared by host.h.
class AutoBattle;

// An effect in flight over the field (a rising number, a drifting word, a pinned burst, a
// pixel shatter, an item's restore): it advances itself, answering whether it lives on,
// and draws with the camera's offset.
class FieldEffect {
 public:
  virtual ~FieldEffect() = default;
  virtual bool update(double dt) = 0;
  virtual void draw(SDL_Surface* surface, int cam) = 0;
  // The fighter the effect moves with; nothing: none.
  virtual const Unit* anchored_to() const { return nullptr; }
};

// A sound queued for the event being played, due at `due` seconds of the scene's clock.
struct TimedSound {
  double due = 0.0;
  std::string key;
  std::shared_ptr<const std::string> wav;
};

// A banner run: text in a colour.
struct BannerRun {
  std::string text;
  Rgb colour;
};

// The exit's pending marker: the scene waits for the host's picture of the world.
struct ExitPending {};
using ExitTransition = std::variant<ExitPending, std::unique_ptr<Transition>>;

// The refusal text of `reason` (REFUSE_FALLBACK for one the table does not hold).
std::string_view refuse_text(std::uint32_t reason);

// The banner colour of a capture line or a refusal.
inline constexpr Rgb CATCH_BANNER_INK{255, 200, 96};
// The units waiting to join are at most this many; the excess is logged and dropped.
inline constexpr std::size_t MAX_ARRIVALS = 20;
// The ids of joined fighters a fight remembers (each pet changed in is one).
inline constexpr std::size_t MAX_JOINED_IDS = 256;

// At most this many units stand on one side; the rest are logged and dropped.
inline constexpr std::size_t MAX_SIDE_UNITS = 10;

class BattleScene {
 public:
  // `world_frame` is the world at the moment of entry, the field's size (copied).
  BattleScene(const BattleHost& host, const screens::PlayCharacter& character, std::int64_t fight_bg,
              const std::vector<net::session::FightMember>& members, SDL_Surface* world_frame,
              BattleHud* hud = nullptr, bool spectate = false);
  ~BattleScene();
  BattleScene(const BattleScene&) = delete;
  BattleScene& operator=(const BattleScene&) = delete;

  // ---- The host's calls -------------------------------------------------------------------
  void feed(const net::session::FightEntry& entry);
  void update(double dt);
  void handle_event(const Event& event);
  // Draws the field into `surface` (the output size).
  void draw_field(SDL_Surface* surface);
  // Where the next field draw onto `surface` would differ from the last one there: the
  // output pixels over the tiles of the field in which this frame and the last one differ,
  // of those either drew over the kept ground (none: the frame is the same), the ground
  // itself standing as it was. Nothing when the last field draw went elsewhere,
  // when the ground changes (a pan, a shake, the cast's dim), while a wipe plays, or when
  // the field is not zoomed: the next draw is then whole. Readies this frame's field, which
  // draw_field_areas then puts on `surface` inside any areas asked for.
  std::optional<std::vector<SDL_Rect>> field_damage(const SDL_Surface* surface);
  void draw_field_areas(SDL_Surface* surface, const std::vector<SDL_Rect>& areas);
  // Draws the interface layer (the 800 x 600 view), without the open bag's hover card.
  void draw_ui(SDL_Surface* surface);
  // The open bag's hover card: drawn after draw_ui and every box drawn over the layer, so
  // that none of them cuts it.
  void draw_tip(SDL_Surface* surface);
  // The parts of the interface layer draw_ui would draw now, each with the area it may
  // cover and a key of what it shows: the world HUD's strip, the grooves with their
  // numbers, the gauges, the portrait, each lit or hovered button and bottle, the log
  // line, the armed items' icons, the banner, the countdown, the combo counter, the aiming
  // tip, the awaiting slide, the instant-kill sprite, the spectating hint and the notice.
  // Nothing while a wipe plays or one of the fight's windows is open.
  std::optional<std::vector<screens::UiPart>> ui_parts();
  bool wants_world_frame() const { return exit_wipe_ && std::holds_alternative<ExitPending>(*exit_wipe_); }
  void provide_world_frame(gfx::Surface world);
  // Both layers on one surface: draw_field, draw_ui, then draw_tip (the world screen draws
  // them apart, with its own layers between).
  KS2_TEST_SEAM void draw(SDL_Surface* surface);
  // The end's mode (nothing before the end), the restore sparkle over our character
  // (false) or pet (true).
  std::optional<std::int64_t> result_mode() const;
  void play_restore(bool pet);
  // The fight's end record (nothing before the end), the names of the pets it captured,
  // and whether the scene is done (its way out has played).
  const std::optional<net::session::FightEnd>& result() const { return result_; }
  const std::vector<std::string>& captured_names() const { return captured_names_; }
  bool finished() const { return finished_; }
  // The application (nothing: none runs) and our character, as the scene was built with.
  App* app() const { return app_; }
  const screens::PlayCharacter& character() const { return character_; }
  // The command input's look-ups the host's TargetQueries answer with: whether the
  // character's (the pet's) armed order names a unit a click may move and whether that unit
  // is on our side, which row a bare click on `picked` answers, the living enemy and the
  // pickable ally under an interface point (nothing when none is), the application's AUTO
  // memory when it is the battle's own (nothing otherwise).
  bool _aimed_armed() const;
  bool _armed_wants_ally() const;
  bool _pet_aimed_armed() const;
  bool _pet_armed_wants_ally() const;
  std::optional<std::string> _click_row(const Unit* picked) const;
  Unit* _enemy_at(client::Point pos) const;
  Unit* _ally_at(client::Point pos) const;
  AutoBattle* _auto() const;
  // The fight's bag closes itself through the scene (its panel, bag_window.cpp).
  void _close_bag(bool chose = false);

  // ---- The parts ----------------------------------------------------------------------------
  // The playback's phases, round and acknowledgements.
  KS2_TEST_SEAM Playback& playback() { return playback_; }
  KS2_TEST_SEAM const Playback& playback() const { return playback_; }
  // The orders armed for the next round.
  Orders& orders() { return orders_; }
  const Orders& orders() const { return orders_; }
  // How the event playing is staged.
  KS2_TEST_SEAM Staging& staging() { return staging_; }
  KS2_TEST_SEAM const Staging& staging() const { return staging_; }
  // The windows open over the field.
  Windows& windows() { return windows_; }
  const Windows& windows() const { return windows_; }
  // What the drawing keeps between frames.
  KS2_TEST_SEAM Canvas& canvas() { return canvas_; }
  KS2_TEST_SEAM const Canvas& canvas() const { return canvas_; }
  // The interface art, as set-up prepared it (a test puts art of its own in).
  const SceneArt& art() const { return art_; }
  KS2_TEST_SEAM SceneArt& art() { return art_; }

  // ---- What the host sets ------------------------------------------------------------------------
  // Opens a window of the world over the fight (the resistance window of a face).
  std::function<void(const std::string&)> open_window;
  SpeechBubbles* bubbles = nullptr;
  // The faces (nothing: no face boxes, no away faces) and the command input's look-ups
  // (nothing: the plain ones, no fighter under the pointer).
  FaceApi* faces = nullptr;
  const TargetQueries* targets = nullptr;
  // Whether AUTO is on (nothing: off), as the orders keep it.
  std::function<bool()> auto_on;
  // Picks one of `n` exit transitions; nothing: a seeded generator of the scene's own.
  std::function<std::size_t(std::size_t)> exit_pick;

 private:
  // Tests and benchmarks reach what follows through BattleSceneProbe
  // (tests/support/battle_probe.h), and nothing else does.
  template <class Scene>
  friend class BattleSceneProbe;

  // Declared before the scene's own state, so destroyed after it (the host's fields above
  // hold no art): once every part of the scene has gone, the pages that the fight's art
  // held go back to the system (platform::release_freed_memory).
  struct FreedOnExit {
    FreedOnExit() = default;
    FreedOnExit(const FreedOnExit&) = delete;
    FreedOnExit& operator=(const FreedOnExit&) = delete;
    ~FreedOnExit();
  } freed_on_exit_;
  // The phases, the round, the pause and the acknowledgements (playback.h).
  Playback playback_;
  // The orders armed on our character's row and our pet's (orders.h).
  Orders orders_;
  // How the event playing is staged (staging.h).
  Staging staging_;
  // The windows open over the field (windows.h).
  Windows windows_;
  // What the drawing keeps between frames (canvas.h).
  Canvas canvas_;
  // The interface art set-up prepares (art.h).
  SceneArt art_;

  // ---- Links and identity ---------------------------------------------------------------------
  App* app_ = nullptr;
  screens::PlayCharacter character_;
  assets::loader::AssetStore* assets_ = nullptr;
  BattleHud* hud_ = nullptr;
  bool spectating_ = false;
  // The application's AUTO memory; nothing until the orders module reads it.
  AutoBattleApi* auto_ = nullptr;
  ui::Toast notice_;
  // The fight's acknowledgements go out through it; nothing: none are sent.
  net::session::Session* session_ = nullptr;
  // Sounds and the pointer; nothing: the application's, when there is one.
  BattleOutlet* outlet_ = nullptr;

  // ---- Field geometry and view --------------------------------------------------------------
  int fw_ = VIEW_W;
  int fh_ = VIEW_H;
  gfx::Size out_size_{VIEW_W, VIEW_H};
  double fs_ = 1.0;
  double zoom_ = 1.0;
  // What the ground looks like this frame (canvas.h).
  using GroundKey = battle::GroundKey;
  gfx::Surface background_;
  int bg_slack_ = 0;
  double bg_rest_ = 0.0;
  double pan_max_ = 0.0;
  double cam_ = 0.0;
  bool pan_done_ = true;
  std::string cam_phase_;
  double cam_t_ = 0.0;
  double cam_from_ = 0.0;
  double cam_to_ = 0.0;

  // ---- Units and formation --------------------------------------------------------------------
  std::array<Point, 10> player_slots_{};
  std::array<Point, 10> enemy_slots_{};
  // The units, in stable storage: the lists below point into it, and a unit stays while
  // anything of the scene names it, whatever joins later; one nothing names any more (a pet
  // changed out and replaced) is freed between frames (`_free_left_units`).
  std::vector<std::unique_ptr<Unit>> units_;
  Unit* player_ = nullptr;
  Unit* pet_ = nullptr;
  std::vector<Unit*> party_units_;
  std::vector<Unit*> enemies_;
  bool party_fight_ = false;
  std::vector<Unit*> _pending_recalls;
  std::vector<Unit*> _pending_deaths;
  std::set<std::int64_t> _downed_pets;
  std::map<std::int64_t, Unit*> _arrivals;
  // The ids of every fighter this fight's start and joins named, on the field or not: a
  // round naming a fighter outside them is another fight's. The joined ones are kept up to
  // MAX_JOINED_IDS, the oldest forgotten first; the start's are kept while the scene lives.
  std::set<std::int64_t> start_ids_;
  std::deque<std::int64_t> joined_ids_;
  std::vector<Unit*> pet_targets_;

  // ---- Rounds and playback --------------------------------------------------------------------
  bool _round_fill = false;
  double _fill_t = 0.0;
  double _fill_hold = 0.0;
  std::vector<TimedSound> _pending_sounds;
  double _clock = 0.0;

  // ---- End and exit ---------------------------------------------------------------------------
  std::optional<net::session::FightEnd> end_result_;
  double end_t_ = 0.0;
  bool instant_kill_ = false;
  std::optional<ExitTransition> exit_wipe_;
  gfx::Surface _exit_from;
  std::optional<net::session::FightEnd> result_;
  std::vector<std::string> captured_names_;
  bool finished_ = false;

  // ---- Banner line, log line and notices -------------------------------------------------------
  std::vector<BannerRun> banner_runs_{{std::string(COUNTDOWN_TEXT), {255, 255, 255}}};
  double banner_t_ = 0.0;
  bool banner_on_ = true;
  std::string log_label_;
  std::string log_actor_;
  double await_t_ = -1.0;
  bool await_shown_ = false;

  // ---- Effects in flight ----------------------------------------------------------------------
  std::vector<std::unique_ptr<FieldEffect>> numbers_;
  std::map<std::int64_t, std::pair<std::uint64_t, int>> _countdown_stack;
  std::vector<std::unique_ptr<FieldEffect>> pops_;
  std::vector<std::unique_ptr<FieldEffect>> impacts_;
  std::vector<std::unique_ptr<CastArt>> casts_;
  std::vector<std::unique_ptr<FieldEffect>> item_fx_;
  core::Json cast_fx_ = core::Json::object();
  std::vector<std::unique_ptr<FieldEffect>> shatters_;
  double fx_tick_ = 0.0;
  double cast_dim_ = 0.0;
  double shake_t_ = 0.0;
  double shake_px_ = 0.0;
  double shake_light_ = 1.0;
  double shake_level_ = 0.0;
  int shake_sign_ = 1;

  // ---- Spectators, away marks and faces ---------------------------------------------------------
  std::vector<std::pair<std::int64_t, std::unique_ptr<Unit>>> watchers_;
  bool _leaving = false;
  double leave_wait_ = 0.0;  // seconds since the spectator's Esc, while the server says nothing
  std::set<std::int64_t> away_units_;
  std::map<std::int64_t, std::pair<int, std::optional<double>>> unit_faces_;
  std::map<std::pair<std::int64_t, std::int64_t>, int> _face_tops;

  // ---- Entry transition -----------------------------------------------------------------------
  std::unique_ptr<Transition> wipe_;
  gfx::Surface wipe_to_;  // the first battle picture the entry dissolve reveals

  // ---- Derived values ---------------------------------------------------------------------------
  std::vector<Unit*> allies() const;
  std::vector<Unit*> living_enemies() const;
  std::vector<Unit*> living_allies() const;
  std::vector<Unit*> pickable_allies() const;
  std::set<std::int64_t> _own_unit_ids() const;
  bool _pet_out() const { return pet_ && !pet_->dead && !pet_->gone; }
  int _reborn() const;
  bool taking_orders() const {
    return playback_.state() == ScenePhase::First && !orders_.round_pending() && !wipe_ && !exit_wipe_ &&
           !spectating_;
  }
  bool _deciding() const { return windows_.any() || orders_.aiming() || orders_.pet_aiming(); }
  // The tip beside the pointer while a row aims: the row that picks (the pet's while both
  // aim); empty while nothing aims.
  std::string_view aim_tip() const;
  bool _pet_pending() const { return _pet_out() && !orders_.pet_armed_cmd(); }
  bool _pet_only() const { return player_ && player_->dead && _pet_out(); }

  // ---- Set-up and art (setup.cpp, art.cpp) --------------------------------------------------------
  // The background and its horizontal slack; black and 0 when it cannot be made.
  std::pair<gfx::Surface, int> _load_background(std::int64_t index);
  // The capture net's frames in throw order and its sound.
  static std::pair<std::vector<Anchored>, std::optional<WebSound>> _load_catch_net(
      assets::loader::AssetStore& assets);
  // The field as the first frames show it: the background, then the units by depth.
  void _draw_scene(SDL_Surface* surface);
  // Its parts (draw_field.cpp): the camera's offset this frame (the pan plus the shake,
  // held inside the background's slack), the ground (the background placed, dimmed and
  // tinted while a cast plays) and all drawn over it.
  int _camera_x();
  void _draw_ground(SDL_Surface* surface, int c);
  void _draw_over_ground(SDL_Surface* surface, int c);
  // _draw_over_ground onto a field buffer (or a window of the background's copy), and the
  // tiles of it that drawing touched, as the drawing tells them.
  std::vector<SDL_Rect> _draw_over_tiles(SDL_Surface* field, int c);
  GroundKey _ground_key_of(int c, gfx::Size out) const;
  // The frame at camera `c` as the canvas draws it: the ground, then all over it.
  FieldPainter field_painter(int c);
  // Under the test switch, marks the frames a whole fight's test compares (test_marks.cpp).
  void _test_marks();

  // The rebirth count the portrait reads (the session's vitals, else the character's).
  std::optional<std::int64_t> vitals_reborn_;

  // ---- Spectators and chat bubbles (watchers.cpp) -------------------------------------------------
  void _set_watchers(const std::vector<net::session::Watcher>& rows);
  void _draw_bubble(SDL_Surface* surface, std::int64_t char_id, Unit& unit, int cam);

  // ---- Party round timing and glides (timing.cpp) -------------------------------------------------
  double _party_fill_time() const;
  bool _fill_for_round(double dt);
  void _tick_glides(double dt);
  void _guard_home(const std::optional<net::session::FightEvent>& e);
  Unit* _unit_by_id(std::int64_t uid) const;
  // Seconds `unit`'s gauge takes to fill (our character's when none).
  double _charge_time(const Unit* unit = nullptr) const;

  // ---- Operations of the orders, plain until their own files land --------------------------------
  bool _hud_passthrough(client::Point pos) const;
  bool _fight_decided() const;

  // ---- Orders (orders.cpp, arming.cpp, auto_orders.cpp, bag.cpp) ----------------------------
  // The item type a row's item order drinks (nothing for any other order).
  std::optional<std::int64_t> _armed_item_type(std::string_view row) const;
  std::string _pointer_kind() const;
  int _number_head(const Unit& unit) const;
  void _open_aim(int cmd, std::int64_t skill = 0, bool ally = false);
  void _open_pet_aim(std::int64_t skill = 0, bool ally = false);

  // Arming, the countdown and the gauges.
  void _arm(int cmd, std::int64_t target, std::int64_t skill = 0, std::int64_t item = 0);
  // One row's order ("player" or "pet") armed, with its item's prior order and stack kept.
  void _arm_row(const std::string& row, int cmd, std::int64_t target, std::int64_t skill, std::int64_t item);
  void _arm_pet(int cmd, std::int64_t target, std::int64_t skill = 0, std::int64_t item = 0);
  void _refresh_committed();
  void _expire_countdown();
  void _tick_charge(double dt, bool commit = true);
  void _release_gauge(bool pet = false);

  // The action frame: both rows' eight fields, the round's send and the send again.
  std::int64_t _resolve_target(std::int64_t target, bool ally = false) const;
  bool _nudge_target(std::int64_t target, const Unit* own) const;
  std::array<std::uint32_t, 8> _order_fields();
  void _send_round();
  void _resend_order();
  // The pause on one of our units: drop the open picks, answer with the GO.
  void _lapse_pick();
  void _answer_turn();

  // AUTO and the memory form of a row's ally.
  void _press_auto();
  // Plays an interface effect ("ButtonClick", "Button01").
  void _ui_sound(const std::string& name);
  Order _auto_order(std::string_view row, bool last);
  std::string _ally_memo(std::optional<int> cmd, std::int64_t target) const;
  std::string _ward_key(std::int64_t target) const;
  std::int64_t _ward_from_key(std::string_view key, std::string_view row) const;
  std::string _ally_kind(std::int64_t target) const;
  std::optional<std::int64_t> _slot_of_type(std::optional<std::int64_t> item_type) const;

  // The fight's bag.
  void _open_bag(const std::string& row);
  void _pick_item(std::int64_t slot);
  SDL_Surface* _item_icon(std::int64_t item_type);
  void _draw_item_icons(SDL_Surface* surface);
  void _settle_items();
  bool bag_missing_logged_ = false;

  // ---- The round playback (playback.cpp) ----------------------------------------------------------
  void _update_playback(double dt);
  // A round or an end that arrives during the opening phase means the server played on
  // without our order: the rounds flow. True when it did.
  bool _played_on_without_us();
  void _enter_end();
  void _play_sound(const std::string& key, const std::string& wav);
  void _set_app_pointer(const std::string& kind);

  // ---- Round playback (driver.cpp, folding.cpp, banners.cpp, deaths.cpp, pets.cpp, end.cpp) ----
  // The driver's two steps: between events (take the next, or close the round), and one
  // phase step of the event playing.
  void _queue_step(double dt);
  void _take_event();
  void _phase_step(double dt);
  // An event played without phases: its banner, impact, recall or change and deaths at once.
  void _play_at_once(const net::session::FightEvent& e);
  // The longest an honest round of the fighters on the field plays: each of them takes
  // its turn with a whole combo string and a counter-swing, after the status beats its
  // turn can bring. A unit off the field (gone, or waiting to join) takes no turn.
  double _honest_round_t() const;
  // The units on the field: not gone, not waiting to join.
  std::size_t _field_count() const;
  // The round's time is spent: the event playing lands what it has not landed yet and
  // ends, and the rest of the queue lands at once. Every figure and death still applies.
  void _cut_playback();
  // The command countdown runs, and shows: the opening command phase while our rows are
  // undecided or a pick is open, or while no character of ours stands on the field (nothing
  // would stop it).
  bool _countdown_runs() const;
  // A spectator's bar: its command buttons covered (set-up).
  void _hide_commands();
  void _land_event();
  // The event playing ends: a held gauge of its actor on our side empties, a guard goes
  // home.
  void _end_event(const net::session::FightEvent& e, Unit* src);
  void _fire_item(Unit* tgt);
  // Event folding: the rest of a cast (or item use), of a combo string, a counter-attack.
  std::vector<net::session::FightEvent> _take_run(const net::session::FightEvent& head);
  static bool _reaction_to(const net::session::FightEvent& e, const net::session::FightEvent& head,
                           const std::set<std::int64_t>& reached);
  std::vector<net::session::FightEvent> _take_combo(const net::session::FightEvent& head);
  bool _take_counter(const net::session::FightEvent& head);
  void _impact_run(Unit* src);
  static bool _quick_status(const net::session::FightEvent& e);
  // The banner line.
  void _status_banner(const net::session::FightEvent& e, const Unit& tgt);
  void _set_banner(const Unit& src, const Unit& tgt, std::string_view verb = "attack",
                   std::uint32_t flags = 0);
  std::string _skill_verb(const net::session::FightEvent& e) const;
  // The skill tables casts are named from; nothing: the session's (the catalog without one).
  const net::session::StatusState* skill_tables_ = nullptr;
  // Deaths, departures and pets.
  void _flush_deaths();
  void _leave_field(Unit& unit);
  void _play_recall(Unit* src);
  void _play_change(Unit* src, std::int64_t new_id);
  void _recall(Unit& unit);
  void _revive(Unit& unit);
  // Drops what the field kept about a unit that is off for good (its face and away marks).
  void _forget_unit(const Unit& unit);
  // Frees the units nothing on the scene names any more (a pet changed out and replaced,
  // another member's pet recalled): no side, queue, target or effect in flight holds them.
  void _free_left_units();
  // ---- Staging an event: sounds, casts, the camera, impacts, the net, the effects -----------
  // (sounds.cpp, casts.cpp, camera.cpp, impacts.cpp, net.cpp, shatter.cpp, floating.cpp)
  // The sound cues of a swing, an item use and a cast, timed from the moment the bank
  // starts; the queue they join; a cast's chain fitted into its bank.
  void _arm_swing_sounds(Unit* unit);
  void _arm_bank_sounds(Unit* src, const CueList& wavs, double fallback_t,
                        std::optional<Bank> bank = std::nullopt);
  void _arm_cast_sounds(Unit* unit);
  void _arm_item_sounds(Unit* unit);
  void _queue_sounds(const std::vector<CastCue>& cued);
  std::vector<CastCue> _fit_cast_chain(Unit* src, std::vector<CastCue> cued) const;
  // The spell going off: its bill, its art and the staging; the dash; Ani Off's skip.
  void _fire_cast(Unit* src, Unit* tgt);
  void _play_cast(const net::session::FightEvent& e, Unit* src, Unit* tgt);
  void _bill_cast(const net::session::FightEvent& e, Unit* src);
  void _slide(Unit* src, Unit* tgt, double frac);
  bool _ani_skipped(const net::session::FightEvent& e) const;
  std::optional<net::session::SkillRow> _any_skill_row(std::uint32_t skill) const;
  // Whether Ani Off is on (nothing: the application's setting).
  std::function<bool()> ani_off_now_;
  // The camera pan, the ground dim and the shake of a cast (`pace`: its art's clock).
  void _arm_cast_scene(CastArt& effect, const std::vector<std::pair<double, double>>& hit, int rank,
                       bool ally, double pace = 1.0);
  void _tick_cam(double dt);
  void _tick_shake(double dt);
  int _shake_offset() const;
  // An event landing, and a unit it killed.
  void _impact(const net::session::FightEvent& e, Unit* src, Unit* tgt);
  void _kill(Unit& tgt);
  // The capture net and its outcome.
  void _throw_net(Unit* tgt);
  void _catch_result(const net::session::FightEvent& e, Unit* tgt);
  // The restore sparkle at a field point.
  std::unique_ptr<FieldEffect> _item_sparkle(int x, int y);
  // A killed monster's pixel burst (nothing past MAX_DEATH_BURSTS live ones).
  std::unique_ptr<FieldEffect> _death_burst(const ShownFrame& frame, int x, int y);

  // ---- Battle input (input.cpp, commands.cpp, pet_row.cpp, hit_test.cpp) -----------------------
  // The routing of one event, the right-button row swap.
  void _swap_row();
  // The routing's steps (true: the event is used up): the open change picker or bag, the
  // skill list, a key, a left press on an ally (an open or armed ally order, an attack),
  // the bare click on an enemy.
  bool _window_event(const Event& event);
  bool _picker_event(const Event& event);
  void _key_event(const Event& event);
  bool _ally_click(client::Point pos);
  void _enemy_click(client::Point pos);
  // The log line emptied and `text` alone on the banner: what a press could not do.
  void _hint(std::string_view text);
  // The character's MP now and a unit's maximum on "hp" or "mp", as the bar reads them.
  std::int64_t _current_mp() const;
  std::int64_t _bar_max(const Unit& unit, std::string_view bar) const;
  // The character's row: SKILL, Alt+1, a skill's own hotkey (true when the key was one),
  // a skill put on the row, a press of a button or bottle, a quick bottle.
  void _open_picker();
  void _press_skill();
  bool _press_hotkey(const Event& event);
  void aim_skill(const net::session::SkillRow& row);
  void _press_player(std::string_view name);
  void _press_pet(std::string_view name);
  void _quick_pot(const std::string& row, std::string_view bar);
  // The pet's row: the roster facts, the change picker, the pet's skill list and Alt+2.
  bool _has_pets() const;
  std::vector<net::session::Pet> _changeable_pets() const;
  void _open_change_picker();
  void _close_change_picker(bool chose = false);
  void _pick_change(const net::session::Pet& chosen);
  void _open_pet_picker();
  void _press_pet_skill();
  void aim_pet_skill(const net::session::SkillRow& row);
  bool change_missing_logged_ = false;
  // A change picker or a bag closed from inside its own call (a pick, its own update),
  // kept until that call has returned; dropped at the next event or frame.
  std::vector<std::unique_ptr<BattlePanel>> retired_windows_;
  // Hit tests: the unit of `units` under an interface point (pixels first, then the box
  // grown by 6 px a side; the unit drawn on top first, ties included), the bar element,
  // the portrait, and the world HUD strip's share of the pointer's events (true: used up).
  Unit* _unit_under(client::Point pos, std::vector<Unit*> units, bool ally_side) const;
  std::optional<std::pair<std::string, std::string>> _button_at(client::Point pos) const;
  std::optional<std::string> portrait_at(client::Point pos) const;
  bool _route_to_hud(const Event& event);

  // ---- Battle drawing (draw_field.cpp, draw_text.cpp, draw_bar.cpp, draw_overlays.cpp) ------
  // The generator of the exit's pick and the diamond stamps (nothing: the program's).
  core::Pcg64* rng_ = nullptr;
  // The millisecond clock of the status countdowns (nothing: SDL's tick count).
  std::function<std::uint64_t()> ticks_ms_;
  // The shake's offset this frame (nothing: the scene's own, _shake_offset).
  std::function<int()> shake_offset_;

  int _head_y(Unit& unit);
  void _draw_crescents(SDL_Surface* surface, const Unit& unit, int cam);
  void _draw_ring(SDL_Surface* surface, const Unit& unit, int cam);
  void _draw_player_tag(SDL_Surface* surface, const Unit& unit, int cam);
  gfx::Surface _shadow_text(ui::Font* font, std::string_view text, Rgb colour) const;
  // The letterings made so far: their treatment, font, text and colour (canvas.h).
  using TextKey = Canvas::TextKey;
  gfx::Surface _outline_text(ui::Font* font, std::string_view text, Rgb colour) const;
  gfx::Surface _vitals_text(std::string_view text, int bar_w) const;
  // The numbers of a bar `bar_w` wide: `cur`, a slash and `max` in plain digits, or each
  // figure written short (vitals_short) when the plain ones would be narrowed past
  // VITALS_MIN_NARROW.
  std::string _vitals_readout(std::int64_t cur, std::int64_t max, int bar_w) const;
  void _blit_vitals(SDL_Surface* surface, std::string_view text, int x, int y, SDL_Surface* fill) const;
  void _draw_face_box(SDL_Surface* surface, Unit& unit, int cam, int face);
  void _status_countdown(const net::session::FightEvent& e);
  void _draw_bar(SDL_Surface* surface);
  // The character's MP and its maximum as the bar shows them (the session's vitals, else
  // the fighter's own; nothing without either).
  std::pair<std::optional<std::int64_t>, std::int64_t> _bar_mp() const;
  // What the orders light on the bar: AUTO, the character's and the pet's buttons, and the
  // bottle each row has armed.
  struct BarLights {
    bool autod = false;
    std::set<std::string> lit, pet_lit;
    std::map<std::string, std::optional<std::string>> quick{{"player", std::nullopt}, {"pet", std::nullopt}};
  };
  BarLights _bar_lights() const;
  // The bar's parts of ui_parts; false when the HUD's strip cannot tell what it shows.
  bool _bar_parts(std::vector<screens::UiPart>& parts) const;
  void _draw_pet_bars(SDL_Surface* surface);
  std::vector<TextPiece> _log_line_parts() const;
  std::optional<Rect> log_line_rect() const;
  void _draw_log_line(SDL_Surface* surface);
  void _draw_overlays(SDL_Surface* surface);
  std::unique_ptr<Transition> _make_exit_wipe(SDL_Surface* world);
  const TargetQueries& _queries() const;
  // ---- The fight message feed (feed.cpp) ----------------------------------------------------------
  void _refused(const net::session::FightRefusal& refusal);
  // The events of the frame this fight plays: those naming a fighter this fight never had
  // (but for the unit a change of the frame brings in) are left out, counted in `strays`
  // (a pause on such a unit counts too). Nothing when the frame is of another fight: it
  // has strays and what is left names no fighter of our side.
  std::optional<std::vector<net::session::FightEvent>> _events_of_this_fight(
      const net::session::RoundFrame& frame, std::size_t& strays) const;
  // Whether the fighter `uid` stands (or waits to join) on our side of this field.
  bool _on_our_side(std::int64_t uid) const;
  // Whether this fight's start or one of its joins named the fighter `uid`.
  bool _fought_here(std::int64_t uid) const;
  void _note_joined(std::int64_t uid);
  void _join(const std::vector<net::session::FightMember>& members);
  void _catch_banner(std::string_view text);

  // ---- Set-up's own steps (setup.cpp, art.cpp) -------------------------------------------------
  void _prepare_art();
  // The interface art copied from `from` (its fonts shared), the portrait read as
  // _prepare_art reads it.
  void _adopt_art(const BattleScene& from);
  void _place_units(const std::vector<net::session::FightMember>& members);
  void _begin_exit();
};

// The moment of a swing's impact in `sprite`'s attack bank, in seconds from its start.
double _impact_time(BattleSprite& sprite);

// Whether the frame's pixel at (x, y) (cut toward zero) is drawn: off the frame never;
// with a colour key, a colour other than the key's; else an alpha above 0.
bool _opaque_at(SDL_Surface* frame, double x, double y);

// A bar's figure written short: as it stands below 10,000 (in size); else its first digits,
// cut toward zero, in the first of thousands (k), millions (M), billions (G), trillions
// (T), quadrillions (P) and quintillions (E) that leaves fewer than five ("4294M" for
// 4,294,967,295; "-2147M").
std::string vitals_short(std::int64_t figure);

}  // namespace ks2::client::world::battle
