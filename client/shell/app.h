// The application shell: the entry point and the one application object, App, which owns
// the window and every service that outlives a screen, and runs the paced per-frame loop.
//
// One pass of the loop: the waiting events go through _dispatch; a background connect is
// settled; the frames received from the server go to the session; the lost-connection
// rule is applied; the active screen is updated and drawn (or the transition between two
// screens); a wanted screenshot is taken; the game cursor is drawn; the frame is shown;
// the chat window follows the game window. Everything here runs on the main thread.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/gfx/area_scale.h"
#include "client/gfx/surface.h"
#include "client/net/qkclient.h"
#include "client/shell/events.h"
#include "client/shell/frameclock.h"
#include "client/shell/screen.h"
#include "client/shell/services.h"
#include "client/shell/transitions.h"
#include "core/json.h"

namespace ks2::client {

namespace ui::tooltip {
class Cards;
}

inline constexpr int WIDTH = 800;
inline constexpr int HEIGHT = 600;
inline constexpr int FPS = 60;
inline constexpr int UNFOCUSED_FPS = 30;
inline constexpr int MINIMIZED_DRAW_EVERY = 6;
// The longest sleep of an idle loop, whatever its screen says.
inline constexpr double MAX_IDLE_WAIT = 0.25;
// A step of the pointer's own (its glint, its motes at rest) due at most POINTER_LATE
// before the screen's next change waits for it: one pass then shows both.
inline constexpr double POINTER_LATE = 0.025;
// Seconds after a transition ends when what the new screen loaded first and let go is
// given back to the system.
inline constexpr double SETTLED_GIVE_BACK = 5.0;
inline constexpr const char* FOCUS_CLICKTHROUGH_HINT = "SDL_MOUSE_FOCUS_CLICKTHROUGH";
inline constexpr const char* IME_UI_HINT = "SDL_IME_SHOW_UI";
inline constexpr const char* AUTO_CAPTURE_HINT = "SDL_MOUSE_AUTO_CAPTURE";
inline constexpr std::string_view TITLE = "Kestrun II Thessil";
inline constexpr std::string_view PUBLIC_SERVER = "Thessil";
inline constexpr std::string_view DISCONNECTED_LINE = "Server is disconnected, please try again later!";
inline constexpr std::string_view REBORN_LINE = "reborn! log in again to continue as your new self";
inline constexpr double CONNECT_TIMEOUT = 5.0;
inline constexpr double LIST_REFRESH_DELAY = 0.6;
// The ink of the server selection's notice box, which the lost-connection box shares.
inline constexpr gfx::Rgba BOX_INK{250, 226, 96, 255};
// The log file in the folder the client writes to, rotated at LOG_FILE_BYTES with
// LOG_FILES_KEPT older ones kept.
inline constexpr std::string_view LOG_FILE_NAME = "ks2.log";
inline constexpr std::uint64_t LOG_FILE_BYTES = 1024 * 1024;
inline constexpr std::size_t LOG_FILES_KEPT = 3;
// The bytes a minute of all the server's lines together: the log and its older files hold
// more than an hour of the most a server can make the client write.
inline constexpr std::uint64_t LOG_SERVER_BYTES_A_MINUTE = 48 * 1024;
// Widths beyond this are refused as a window size (the window stays 800 x 600).
inline constexpr int MAX_WIDTH = 8192;

// The development character of the offline start.
screens::PlayCharacter dev_character();

// The window icon: data/icon.png in the program's own folder (the tree in a development
// run, the executable's folder in a player build), installed with the program (design
// name: ICON_PATH, a path the program's folder decides, so a function here).
std::filesystem::path icon_path();

// The window for an asked size: at least 800 wide, 4:3, the asked height unused.
gfx::Size window_size(const std::optional<std::pair<int, int>>& size);

// Keys whose repeats always reach the screens: Backspace, Delete, Left and Right.
inline constexpr std::int32_t REPEATING_KEYS[] = {SDLK_BACKSPACE, SDLK_DELETE, SDLK_LEFT, SDLK_RIGHT};

// Whether a held key's repeat may reach the screens: Backspace, Delete, Left, Right, and
// a printable character typed without Ctrl or Alt.
bool _repeats(const Event& event);

struct AppOptions {
  std::string host = "127.0.0.1";
  int port = 9008;
  bool boot_world = false;
  std::optional<std::string> auto_account;
  std::optional<std::string> auto_char;
  std::optional<std::pair<int, int>> size;
  std::optional<std::string> auto_password;
  std::optional<std::string> fingerprint;
  std::optional<std::string> server_name;
  std::string server_key;
};

class App {
 public:
  explicit App(AppOptions options = {}, Services services = default_services(),
               std::unique_ptr<FrameClock> clock = nullptr);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // ---- Scaling and rendering
  // A window (field) position in UI space.
  Point ui_pos(Point pos) const;
  // An interface position in field pixels (nearest, halves to even).
  Point field_pos(Point pos) const;
  // The event as the screens see it: mouse positions and motion in interface pixels.
  Event to_ui_event(const Event& event) const;
  // Composes `screen` onto `target` (the window's frame or a transition's buffer).
  void render(screens::Screen& screen, SDL_Surface* target);

  // ---- Screen switching
  void set_screen(std::shared_ptr<screens::Screen> screen);
  void enter_char_select();
  void enter_world(const screens::PlayCharacter& character, const screens::Place& place = {});
  void flush_location();
  void reselect_character();
  void log_off();
  // The log-in screen's way back when its connection came up and is down again (the server
  // ended it, or it broke): a fresh transport and session for the same server, connecting
  // at once. True when a new connection was begun; false while one is up or being made,
  // before the first one was made, or offline.
  bool reconnect();
  void enter_menu();
  void enter_info();
  void enter_server();
  void enter_login();
  void request_list_refresh(double delay = LIST_REFRESH_DELAY);
  std::string window_title() const;
  std::string _base_title() const;
  void _set_title();
  void _fade_to(std::shared_ptr<screens::Screen> screen);

  // ---- Connection settling and the lost-connection freeze
  void _connect(double timeout = CONNECT_TIMEOUT);
  void _settle_connect();
  void _dropped();
  void _freeze_lost();
  void _unfreeze_lost();
  void _draw_lost();
  // Whether the loop's drop rule holds on this pass.
  bool _connection_lost() const;

  // ---- The loop
  void run();
  int frame_cap() const;
  // Seconds the loop may sleep after the pass that just ran when no event comes: until
  // the screen's or the pointer's next change or the list refresh is due, at most
  // MAX_IDLE_WAIT, and until the open chat window's panel is due; 0 (passes at the frame
  // rate) while a transition, the lost-connection box, sends waiting for room or a held
  // key needs every pass. The connection wakes the wait itself when something arrives
  // (without a waker it too needs every pass).
  double idle_wait() const;
  // Has `c` wake the idle wait when it has news for the main thread.
  void _wake_on(net::QKClient& c);
  // The time not yet handed to the active screen, and how long after its last update it
  // next changes by itself (nothing: only when something comes). A pass on which nothing
  // came and that time is not reached neither updates nor draws the screen.
  double _screen_dt = 0.0;
  std::optional<double> _screen_due = 0.0;
  bool _composes();
  bool frame(double dt);
  void _dispatch(const Event& event);
  // The events waiting now, as the pump makes them (the frame takes them itself).
  std::vector<Event> take_events();
  // Shows the frame in the window with the game cursor drawn over it: the whole frame
  // when `fresh` (it changed since it was last shown; only the parts that changed when
  // the last composition said which), else only where the pointer was and is now
  // (nothing at all when neither moved).
  void present(bool fresh = true);

  // ---- Fields
  std::string host;
  int port;
  std::optional<std::string> fingerprint;
  std::string server_name;
  std::optional<std::string> auto_account;
  std::optional<std::string> auto_char;
  std::optional<std::string> auto_password;
  bool boot_world;
  // An offline start (--world) that has not asked for a connection yet.
  bool offline() const { return offline_; }
  std::string _title;
  // What the title was last made of (_set_title).
  struct TitleMade {
    std::weak_ptr<screens::Screen> screen;
    const screens::Screen* at = nullptr;
    const screens::WorldScreenBase* world = nullptr;
    std::string server, name;
    std::int64_t id = 0;
    std::string title;
  };
  std::optional<TitleMade> _title_made;
  gfx::Size field_size{WIDTH, HEIGHT};
  double ui_scale = 1.0;
  gfx::Surface screen;  // the frame every pass draws (the window's size), never the pointer
  // For a window whose pixels are not laid out as `screen`'s: where the pointer is drawn
  // over a copy of the frame's pixels under it before they go up.
  gfx::Surface shown;
  // Every pass composes and shows the whole frame, even when it came out as the last one
  // (KS2_FULL_REDRAW=1).
  bool full_redraw = false;
  std::set<std::int32_t> _held_keys;
  std::string _key_text;
  bool _shot_due = false;
  gfx::Surface ui;  // the 800 x 600 interface layer
  std::unique_ptr<FrameClock> clock;
  // Posts the wake-up that ends the idle wait when the connection has news.
  std::shared_ptr<LoopWaker> waker;
  bool running = true;
  // Ends the main loop after this frame, with the log line "quitting: <why>".
  void quit(std::string_view why);
  bool focused = true;
  bool minimized = false;
  bool pointer_in = false;
  int _minimized_loops = 0;
  std::unique_ptr<ChatWindowApi> chat;
  std::unique_ptr<AssetStoreApi> assets;
  std::unique_ptr<PreloaderApi> preloader;
  std::unique_ptr<AudioApi> audio;
  core::Json settings;
  std::unique_ptr<net::QKClient> client;
  std::unique_ptr<SessionApi> session;
  std::unique_ptr<QuestLogApi> quest_log;
  std::unique_ptr<AutoBattleApi> auto_battle;
  // The hover cards and their one cache for the whole run: made by the first window that
  // shows a card (the interface road's item_cards) and shared by every window after it.
  std::shared_ptr<ui::tooltip::Cards> cards;
  bool admin_enabled = false;
  bool admin_active = false;
  // The world's crowd view step (0 all players shown); kept for the whole run.
  int crowd_view = 0;
  std::optional<double> _list_refresh_at;
  gfx::Surface lost_frame;
  std::unique_ptr<NoticeBoxApi> lost_box;
  double _now = 0.0;
  // Once a minute of the loop's time (and SETTLED_GIVE_BACK seconds after a transition
  // ends): the freed memory is given back and the caches' and the heap's figures go to
  // the log (at debug level).
  double _minute_due = 0.0;
  // The loop's time when the open chat window is next looked at on a pass on which nothing
  // came and the screen was not woken (its panel's next change, at most MAX_IDLE_WAIT on).
  double _chat_due = 0.0;
  void _each_minute();
  std::unique_ptr<Transition> transition;
  std::unique_ptr<GameCursorApi> cursor;
  std::shared_ptr<screens::Screen> active;
  // Where a development run or a test takes its screenshots (directory() when nothing).
  std::optional<std::filesystem::path> screenshot_folder;

  Services services;
  SDL_Window* window = nullptr;
  std::uint32_t window_id() const;

 private:
  // Replaces the transport, the session and the quest log with fresh ones for the same server.
  void renew_connection();
  void start_flash(std::shared_ptr<screens::Screen> to);
  // Memory the allocator holds free goes back to the system.
  static void give_back_freed();
  // Copies the interface layer onto `target`, stretched smoothly to its size (stretched
  // anew unless `restretch` is false and the last stretch fits the target).
  void compose_ui(SDL_Surface* target, bool restretch = true);
  // Where the interface layer `now` differs from `before`, the layer the last composition
  // stretched: the stretched layer made again over those parts (it then is the stretch of
  // `now`). The parts of the frame they reach, in the frame's pixels.
  // Nothing when the layer is stretched and cannot be stretched in parts.
  std::optional<std::vector<SDL_Rect>> _ui_changes(SDL_Surface* now, SDL_Surface* before,
                                                   SDL_Surface* target);
  // The stretched layer made again from `now` over `changed` (interface pixels), as
  // _ui_stretched; where the layer is drawn is kept known (where it was drawn, and the
  // parts of the frame the changes reach).
  std::optional<std::vector<SDL_Rect>> _ui_changed_in(SDL_Surface* now, std::vector<SDL_Rect> changed,
                                                      SDL_Surface* target);
  // The interface of `s` drawn again inside the areas its ui_damage named: the kept layer
  // (`ui_prev_`) made again where it came out otherwise, and those parts, as _ui_changes
  // gives them.
  std::optional<std::vector<SDL_Rect>> _ui_redrawn(screens::Screen& s, const std::vector<SDL_Rect>& told,
                                                   SDL_Surface* target);
  // On a pass whose interface moves beside the field's damage: the interface of `s` drawn
  // again (inside the areas its ui_damage names, else whole and compared whole with the
  // kept layer), and the parts of the frame where it came out otherwise.
  std::optional<std::vector<SDL_Rect>> _ui_redrawn_beside(screens::Screen& s, SDL_Surface* target);
  // Where the interface layer `layer` stretched to `target`'s size is drawn (areas of the
  // frame that do not overlap): the layer's drawn areas (gfx::drawn_areas) and the output
  // pixels that read them.
  std::vector<SDL_Rect> _ui_drawn_in_frame(SDL_Surface* layer, SDL_Surface* target);
  // The stretched layer made again from `now` over `areas` of the interface; the parts of
  // the frame they reach (nothing when the layer cannot be stretched in parts).
  std::optional<std::vector<SDL_Rect>> _ui_stretched(SDL_Surface* now, std::vector<SDL_Rect> areas,
                                                     SDL_Surface* target);
  // A pass whose field is its last one scrolled (Screen::field_scroll): the frame moved
  // by the scroll, and drawn again only where the field came into view or changed and where
  // the interface stood before or stands now. Nothing when it cannot be (the interface
  // cannot be stretched in parts): the frame is then composed whole.
  std::optional<bool> _scroll_pass(screens::Screen& s, SDL_Surface* target,
                                   const screens::FieldScroll& scroll);
  // The loop's own drawing of the active screen into `screen`: the field straight onto
  // it and the interface layer into a buffer of its own, shown again only where either
  // differs from what was composed last; false when nothing is to be shown again.
  bool render_pass();
  // The close-down after the loop: the location, the transport, the chat window, the window.
  void shut_down();
  void shut_down_video();
  // Drops every service and screen, then the window and SDL.
  void release() noexcept;

  EventPump pump_;
  gfx::Surface scaled_ui_;  // the stretched layer, reused while the size holds
  // Where the stretched layer is drawn (gfx::drawn_areas); nothing: not known since it was
  // stretched again in parts.
  std::optional<std::vector<SDL_Rect>> scaled_areas_;
  // The stretch of the interface onto the frame's size, an area at a time (nothing while
  // the frame is smaller than 2 x 2).
  std::optional<gfx::SmoothScale> ui_stretch_;
  // The field composed into `screen` (a whole field is drawn straight onto the frame and
  // this copy brought up to it), and the interface layer composed there (`ui_prev_`)
  // beside the one being drawn (`ui`).
  gfx::Surface field_prev_, ui_prev_;
  // The screen's last field draw went straight onto `screen` (a whole field, or the
  // changed areas of a pass the screen bounded): `field_prev_` then lags behind it inside
  // `field_behind_` until the next whole field draw brings those areas up again.
  bool field_on_frame_ = false;
  std::vector<SDL_Rect> field_behind_;
  // What `screen` holds: the composition of this screen's last pass, unless something
  // else drew into it since (a transition, the frozen frame, a size change).
  std::weak_ptr<screens::Screen> composed_for_;
  bool composed_layered_ = false;
  bool composed_valid_ = false;
  // The window surface the frame was last shown on, and where the pointer lies on it.
  SDL_Surface* shown_on_ = nullptr;
  gfx::Size shown_size_;
  // The window surface's pixels seen as the frame's (gfx::argb_view), and the pixels it
  // was made over: made again when the window's surface changes.
  gfx::Surface window_view_;
  const void* window_view_of_ = nullptr;
  std::optional<SDL_Rect> pointer_area_;
  // A frame was composed but not shown yet, or the window lost its contents.
  bool unshown_ = true;
  // The parts of `screen` the last render_pass composed again, when it composed only
  // parts (the rest is as last shown): present shows only those.
  std::optional<std::vector<SDL_Rect>> damage_;
  // The windows that hold the keyboard focus (the game window's id at start).
  std::set<std::uint32_t> focused_windows_;
  // An offline start (--world) that has not asked for a connection yet: no connection was
  // ever there to lose, so the lost-connection rule does not apply.
  bool offline_ = false;
  // A connection was begun (`_connect`) for the transport held now.
  bool link_begun_ = false;
  bool video_up_ = false;
  bool audio_up_ = false;
  bool ttf_up_ = false;
};

// ---- The entry point ----------------------------------------------------------------------

// The value of the option `name` ("--size"): the argument after an exact `name`, else
// the rest of the first argument that starts with `name` and "=".
std::optional<std::string> flag_value(const std::vector<std::string>& args, std::string_view name);

// The --size value as a (width, height) pair: two runs of digits joined by x, X or a
// comma, white space around them allowed; nothing for anything else.
std::optional<std::pair<int, int>> parse_size(const std::optional<std::string>& value);

// The application object's options from the command line (after the program's name) and
// the picked server.
struct Launch {
  AppOptions options;
  bool admin = false;
  bool help = false;  // --help or -h: print usage() and stop
  std::optional<std::string> server;
  std::optional<std::string> lang;
  // What was asked for --size when it could not be read as a size.
  std::optional<std::string> bad_size;
  // Arguments that are not the client's options (other programs may pass them through).
  std::vector<std::string> unknown;
  // Where screenshots go instead of the tree's own folder (KS2_SCREENSHOT_DIR, development
  // runs only): a test's run keeps its pictures apart from the developer's.
  std::optional<std::filesystem::path> screenshot_folder;
};
// The environment variable that names a development run's screenshots folder.
inline constexpr const char* SCREENSHOT_DIR_ENV = "KS2_SCREENSHOT_DIR";
// `in` is where "--password -" reads the password from (nothing: standard input).
Launch read_command_line(const std::vector<std::string>& args, std::istream* in = nullptr);

// The environment variable that carries the automatic log-in's password.
inline constexpr const char* PASSWORD_ENV = "KS2_PASSWORD";
// The password of the automatic log-in: with `flag` "-", one line read from `in` (its line
// end dropped); with any other `flag`, the flag itself; without one, `env` (the value of
// KS2_PASSWORD). Nothing when none is given. The password is never logged.
std::optional<std::string> read_password(const std::optional<std::string>& flag, const char* env,
                                         std::istream& in);

// The text --help prints: every option and environment variable the client reads.
std::string usage();

// The text --version prints: this client's version and the oldest one the servers admit.
std::string version_text();

// The largest 4:3 window no larger than `want` that fits the desktop's usable area
// `usable` (never below 800 x 600); `want` itself when it fits.
gfx::Size fit_to_desktop(gfx::Size want, gfx::Size usable);

// Thrown at start-up when no video driver can open a window the player can see.
class NoDisplayError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Whether the video driver SDL picked shows nothing on a screen (the dummy or offscreen
// driver) when nobody asked for it through SDL_VIDEODRIVER.
bool invisible_driver(const char* driver, const char* asked);

namespace app {

// Runs the client with the process's command line; the exit status.
int main(int argc, char** argv);

// The log as the client writes it, its first step: every line escaped, cut to its bound
// and paced (core/peer_log.h), for any of them a server's frame can bring about, and
// written to `file` as well, rotated at LOG_FILE_BYTES, LOG_FILES_KEPT older files kept.
void start_log(const std::filesystem::path& file);

// Runs `start` (the server, the language, the application object), then the loop it
// hands back under the crash handler: an error that escapes the loop appends one block
// to crash.log and ends the program; one that escapes `start` ends it unhandled, with no
// block.
void run_loop_guarded(const std::function<std::function<void()>()>& start);

}  // namespace app

}  // namespace ks2::client
