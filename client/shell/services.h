// The services the application object owns beside the window, as the shell sees them.
//
// The shell drives the session, the audio layer, the chat window, the game cursor, the
// starburst of the flash, the notice box, the automatic-battle memory, the asset store,
// the preloader, the quest log, the language of the run and the screens through the
// interfaces below, and builds each through the factories of `Services`. A module that
// provides one of them implements its interface and is named in default_services()
// (client/services.cpp, in the client's top library, which links every road); the shell
// does not change. Every service default_services() builds is the real module's.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/gfx/surface.h"
#include "client/net/session/mirror.h"
#include "client/net/session/state.h"
#include "client/shell/events.h"
#include "client/shell/screen.h"
#include "core/bytes.h"
#include "core/json.h"
#include "proto/qkframe.h"

namespace ks2::client {

class App;

namespace net {
class QKClient;
namespace session {
class Session;
}
using session::Session;
}  // namespace net
namespace audio {
class Audio;
}
namespace assets::loader {
class AssetStore;
}

// ---- Session ---------------------------------------------------------------------------

using SessionState = net::session::State;
using ChatLine = net::session::ChatLine;

// What the shell uses of the session over the transport.
class SessionApi {
 public:
  virtual ~SessionApi() = default;
  virtual SessionState state() const = 0;
  virtual void set_state(SessionState state) = 0;
  // The one-line status the login screen shows.
  virtual const std::string& status() const = 0;
  virtual void set_status(std::string status) = 0;
  // A background connect landed: say hello and start the handshake.
  virtual void start() = 0;
  // The frames the transport received since the previous pass (possibly none).
  virtual void update(std::vector<proto::QKFrame> frames) = 0;
  // True once the server acknowledged this character's rebirth.
  virtual bool reborn_done() const = 0;
  // Asks the server for the character list (the caller checks the connection first).
  virtual void request_char_list() = 0;
  // The chat lines, or nothing when the session keeps none.
  virtual net::session::ChatState* chat() = 0;
  // The session itself, for the screens that speak to the server; nothing for a session
  // that is not the real one.
  virtual net::Session* real() { return nullptr; }
};

// ---- Audio, chat window, cursor, starburst, notice box ----------------------------------

class AudioApi {
 public:
  virtual ~AudioApi() = default;
  // The loaded client settings: music, interface sounds and volume.
  virtual void apply_settings(const core::Json& values) = 0;
  // Whether one of the client's two windows has the keyboard focus.
  virtual void set_focused(bool on) = 0;
  // A screen takes over (at once, or as a transition towards it begins).
  virtual void screen_changed(const screens::Screen& screen) = 0;
  // Plays the named interface sound once ("ButtonHover", "ButtonClick"); nothing where
  // the layer plays no sound.
  virtual void play_effect(std::string_view name) {}
  // The intro movie's sound: (frequency, channel count) of the opened output, nothing
  // while no output is open; raw signed 16-bit samples in that format played once at the
  // music's level; and stopping them.
  virtual std::optional<std::pair<int, int>> output_format() const { return std::nullopt; }
  virtual void play_intro(core::ByteView pcm) {}
  virtual void stop_intro() {}
  // The audio layer itself, for screens that play music and sounds; nothing when this
  // build has none.
  virtual audio::Audio* layer() { return nullptr; }
  // What the layer keeps loaded now, one part of the log's memory line (empty: nothing).
  virtual std::string figures() { return {}; }
};

// The second operating-system window, beside the game window, that carries the chat.
class ChatWindowApi {
 public:
  // The chat channel of the client's own "Message" lines (never sent or received).
  static constexpr int MESSAGE = 9;

  virtual ~ChatWindowApi() = default;
  // Whether its operating-system window is open.
  virtual bool is_open() const = 0;
  // Seconds until the open window's panel may change by itself (a face's next frame, a
  // blink, its regular redraw): the loop need not pass again before then for its sake.
  // 0: on every pass; nothing: only an event or the session changes it.
  virtual std::optional<double> next_change() const { return 0.0; }
  virtual void track() = 0;
  virtual void sync(SessionApi& session) = 0;
  virtual bool refresh(SessionApi& session) = 0;
  virtual void close() = 0;
  // True when the event belongs to the chat's open window.
  virtual bool owns(const Event& event) const = 0;
  virtual void handle_event(const Event& event) = 0;
  virtual bool hidden() const = 0;
  virtual void toggle_hidden() = 0;
  virtual bool mouse_over() const = 0;
  virtual void set_mouse_over(bool on) = 0;
  // Opens its operating-system window beside the game window (nothing when it is open);
  // false when no window is made (a dummy video driver, or a build without one).
  virtual bool open() { return false; }
  // Called with (name, character id) when a whisper target is picked in the window.
  virtual void set_on_pm(std::function<void(const std::string&, std::uint32_t)> on_pm) {}
  // Draws the transparent chat box that stands in for the hidden window onto the game
  // screen at `rect` (grown upward by the box's extra rows); `fill` lays its tint first.
  virtual void draw_mini(SDL_Surface* surface, const SDL_Rect& rect, bool fill = true) {}
};

class GameCursorApi {
 public:
  virtual ~GameCursorApi() = default;
  virtual void update(double dt) = 0;
  // Draws the pointer onto the window's frame, on top of everything.
  virtual void draw(SDL_Surface* surface) = 0;
  // The part of `surface` that draw would touch now (an empty rectangle when it would
  // draw nothing); nothing when that is not known, and the whole frame is shown again.
  virtual std::optional<SDL_Rect> drawn_area(const SDL_Surface* surface) const { return std::nullopt; }
  // The pointer the screens ask for ("default", "talk", "attack" ...); cheap to repeat
  // every frame. Nothing where the build has no pointers of its own.
  virtual void set_pointer(std::string_view kind) {}
  // Seconds until the pointer's look next changes by itself (its animation's next frame,
  // a mote's next move): 0 on every pass, nothing when only the mouse changes it.
  virtual std::optional<double> next_change() const { return 0.0; }
};

// The starburst of the white flash (per size, built once and cached).
class FlareApi {
 public:
  static constexpr int DEFAULT_SIZE = 512;
  virtual ~FlareApi() = default;
  // Starts building the pixels for `size` in the background, unless they exist.
  virtual void warm_flare(int size = DEFAULT_SIZE) = 0;
  // The size x size starburst with per-pixel alpha; throws when it cannot be made.
  virtual std::shared_ptr<SDL_Surface> burst_flare(int size = DEFAULT_SIZE) = 0;
};

// A notice box drawn on the interface layer.
class NoticeBoxApi {
 public:
  virtual ~NoticeBoxApi() = default;
  // Shows `line`; `seconds` nothing holds it until the box is dropped.
  virtual void show(const std::string& line, std::optional<double> seconds, gfx::Rgba ink,
                    const std::string& align) = 0;
  virtual void draw(SDL_Surface* surface) = 0;
};

// ---- The services the application only owns and hands on ---------------------------------

class AssetStoreApi {
 public:
  virtual ~AssetStoreApi() = default;
  // The store of decoded sheets and cursors; nothing where this build holds no art.
  virtual assets::loader::AssetStore* store() { return nullptr; }
  // What the art and text caches hold now, one line for the log (empty: nothing to say).
  virtual std::string figures() { return {}; }
  // A minute of play has passed: the art not used for a while is let go.
  virtual void next_round() {}
};
// Decodes battle sheets ahead of need in spare frames.
class PreloaderApi {
 public:
  static constexpr double PUMP_BUDGET = 0.003;  // seconds of decoding a pump may spend
  virtual ~PreloaderApi() = default;
  // Queues a battle sheet once: its number, the side (0 the player's) and a facing
  // (nothing: the side's own).
  virtual void want(std::int64_t file, int side, std::optional<int> facing) {}
  // Queues the wild species of a map.
  virtual void want_map(std::int64_t map_number) {}
  // Nothing is queued.
  virtual bool idle() const { return true; }
  // Decodes queued sheets for at most `budget` seconds.
  virtual void pump(double budget = PUMP_BUDGET) {}
};
// One quest of the log as the quest window lists it; the texts may carry markup.
struct QuestRow {
  std::string name;
  std::string intro;
  std::string requirement;
  std::int64_t id = 0;
  std::string state;  // "active" or "done"
  std::int64_t round = 0;
  std::string reward;  // what the quest pays, in one line (empty: nothing named)
  friend bool operator==(const QuestRow&, const QuestRow&) = default;
};

class QuestLogApi {
 public:
  virtual ~QuestLogApi() = default;
  // The quests of `category` ("main", "branch") for the quest window: the unfinished
  // first, then the finished ones (a finished quest of another category than "main" only
  // while its round count is not 0), each group in the log's order.
  virtual std::vector<QuestRow> window_rows(std::string_view category) const { return {}; }
  // World entry: the log starts empty when the character changed.
  virtual void bind(std::uint32_t char_id) {}
  // The server's newest quest snapshot.
  virtual void sync(const net::session::QuestLog& snapshot) {}
  // The server's newest picks and treasure pushes, each replacing the last.
  virtual void sync_picks(const std::map<std::uint32_t, net::session::QuestPick>& picks) {}
  virtual void sync_treasure(const std::map<std::uint32_t, net::session::TreasureSpot>& spots) {}
  // Accepts the quests that come to the character by themselves at `level`; the notice
  // lines to show, one a quest.
  virtual std::vector<std::string> auto_accept(std::int64_t level) { return {}; }
  // The number of entries in the log, and whether the server's first snapshot has landed.
  virtual std::size_t entry_count() const { return 0; }
  virtual bool synced() const { return false; }
  // A dialogue's accept and advance: whether the quest was taken; "advanced", "completed"
  // or nothing.
  virtual bool accept(std::int64_t quest_id) { return false; }
  virtual std::optional<std::string> advance(std::int64_t quest_id, std::int64_t fight_id = 0,
                                             std::int64_t answer = 0) {
    return std::nullopt;
  }
  // What an item card says after "Marks " for a quest item that some quest uses as its
  // treasure map: the spot of the lowest-numbered active owner quest that has one, else
  // "the spot on your map"; nothing when no quest owns the item.
  virtual std::optional<std::string> treasure_mark(std::int64_t item_type) const { return std::nullopt; }
  // A key of the treasure spots the marks read (a card cache key part).
  virtual std::string treasure_key() const { return {}; }
};
class AutoBattleApi {
 public:
  virtual ~AutoBattleApi() = default;
  // Automatic battle off, last orders forgotten (log-off).
  virtual void reset() = 0;
  // Automatic battle off, last orders kept (rebirth log-out, end of a freeze).
  virtual void clear() = 0;
};

// ---- Language of the run ----------------------------------------------------------------

struct LanguageHooks {
  // The --lang value (nothing when absent).
  std::function<void(const std::optional<std::string>&)> set_flag;
  // Asks the player for a language where one is needed.
  std::function<void()> ensure_picked;
  // Turns on the translation hooks of a language other than English.
  std::function<void()> install;
};

// ---- Screens ------------------------------------------------------------------------------

struct ScreenCatalog {
  using Make = std::function<std::shared_ptr<screens::Screen>(App&)>;
  Make intro, menu, info, server, login, char_select;
  std::function<std::shared_ptr<screens::Screen>(App&, const screens::PlayCharacter&, const screens::Place&)>
      world;
};

// ---- All of them ----------------------------------------------------------------------------

struct Services {
  std::function<std::unique_ptr<ChatWindowApi>(App&)> chat;
  std::function<std::unique_ptr<AssetStoreApi>()> assets;
  std::function<std::unique_ptr<PreloaderApi>(AssetStoreApi&)> preloader;
  std::function<std::unique_ptr<AudioApi>()> audio;
  std::function<std::unique_ptr<SessionApi>(net::QKClient&)> session;
  std::function<std::unique_ptr<QuestLogApi>(App&)> quest_log;
  std::function<std::unique_ptr<AutoBattleApi>()> auto_battle;
  std::function<std::unique_ptr<GameCursorApi>(App&)> cursor;
  std::function<std::unique_ptr<NoticeBoxApi>()> notice_box;
  std::shared_ptr<FlareApi> flare;
  LanguageHooks language;
  ScreenCatalog screens;
};

// The services of this build (see the top of this file).
Services default_services();

}  // namespace ks2::client
