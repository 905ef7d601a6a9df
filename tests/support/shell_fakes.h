// Services for driving the application shell in tests: screens that record what they
// receive and draw known colours, a session, audio layer, chat window and cursor that
// record their calls, a starburst of known pixels, and a clock the test moves.
//
//   ks2::test::ShellRig rig;                 // an isolated user, the recording services
//   auto app = rig.make_app({.boot_world = true});
//   app->frame(1.0 / 60);
//   rig.probe->session->starts ...
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/shell/app.h"
#include "client/shell/services.h"
#include "tests/support/user_env.h"

namespace ks2::test {

using client::Event;
using client::EventType;
using client::screens::ScreenKind;

// A screen of a given kind that records its calls and covers the interface layer with
// `ui_colour` (a layered one fills the field with `field_colour` and draws a 100 x 100
// square of `ui_colour` at (100, 100) of the layer).
class TestScreen : public client::screens::Screen {
 public:
  TestScreen(ScreenKind kind, client::gfx::Rgba ui_colour, bool is_layered = false,
             client::gfx::Rgba field_colour = {0, 0, 0, 255});
  ScreenKind kind() const override { return kind_; }
  bool layered() const override { return layered_; }
  void on_enter() override { ++entered; }
  void handle_event(const Event& event) override { events.push_back(event); }
  void update(double dt) override;
  void draw(SDL_Surface* surface) override;
  void draw_field(SDL_Surface* surface) override;
  void draw_ui(SDL_Surface* surface) override;

  int entered = 0;
  std::vector<Event> events;
  std::vector<double> updates;
  std::function<void(double)> on_update;  // runs inside update
  client::gfx::Rgba ui_colour;
  client::gfx::Rgba field_colour;
  std::optional<client::gfx::Size> last_field_size;

 private:
  ScreenKind kind_;
  bool layered_;
};

class TestWorld : public client::screens::WorldScreenBase {
 public:
  TestWorld(client::screens::PlayCharacter character, client::screens::Place place)
      : character_(std::move(character)), place(std::move(place)) {}
  const client::screens::PlayCharacter& character() const override { return character_; }
  void save_location(bool force) override { saves.push_back(force); }
  void on_enter() override { ++entered; }
  void on_leave() override { ++left; }
  void handle_event(const Event& event) override { events.push_back(event); }
  void update(double dt) override { updates.push_back(dt); }
  void draw_field(SDL_Surface* surface) override;
  void draw_ui(SDL_Surface* surface) override {}

  client::screens::PlayCharacter character_;
  client::screens::Place place;
  int entered = 0;
  int left = 0;
  std::vector<bool> saves;
  std::vector<Event> events;
  std::vector<double> updates;
};

class RecordingSession : public client::SessionApi {
 public:
  client::SessionState state() const override { return state_; }
  void set_state(client::SessionState s) override { state_ = s; }
  const std::string& status() const override { return status_; }
  void set_status(std::string s) override { status_ = std::move(s); }
  void start() override { ++starts; }
  void update(std::vector<proto::QKFrame> frames) override {
    ++updates;
    for (auto& f : frames) frames_seen.push_back(std::move(f));
  }
  bool reborn_done() const override { return reborn; }
  void request_char_list() override { ++list_requests; }
  client::net::session::ChatState* chat() override { return keeps_chat ? &log : nullptr; }
  client::net::Session* real() override { return real_session; }

  client::net::Session* real_session = nullptr;  // a session whose fields windows read
  client::SessionState state_ = client::SessionState::DISCONNECTED;
  std::string status_ = "disconnected";
  int starts = 0;
  int updates = 0;
  int list_requests = 0;
  bool reborn = false;
  bool keeps_chat = true;
  std::vector<proto::QKFrame> frames_seen;
  client::net::session::ChatState log;
};

class RecordingAudio : public client::AudioApi {
 public:
  void apply_settings(const core::Json& values) override;
  void set_focused(bool on) override { focus_calls.push_back(on); }
  void screen_changed(const client::screens::Screen& s) override { changes.push_back(s.kind()); }
  std::vector<bool> focus_calls;
  std::vector<ScreenKind> changes;
  int settings_applied = 0;
};

class FakeChat : public client::ChatWindowApi {
 public:
  bool is_open() const override { return open; }
  std::optional<double> next_change() const override { return change; }
  void track() override { ++tracks; }
  void sync(client::SessionApi&) override { ++syncs; }
  bool refresh(client::SessionApi&) override {
    ++refreshes;
    return false;
  }
  void close() override { ++closes; }
  bool owns(const Event& e) const override { return open && e.window && *e.window == id; }
  void handle_event(const Event& e) override { events.push_back(e); }
  bool hidden() const override { return hidden_; }
  void toggle_hidden() override {
    hidden_ = !hidden_;
    ++toggles;
  }
  bool mouse_over() const override { return mouse_over_; }
  void set_mouse_over(bool on) override { mouse_over_ = on; }

  bool open = false;
  std::optional<double> change = 0.0;  // what next_change says
  std::uint32_t id = 4242;
  bool hidden_ = false;
  bool mouse_over_ = false;
  int tracks = 0, syncs = 0, refreshes = 0, closes = 0, toggles = 0;
  std::vector<Event> events;
};

// Draws a 4 x 4 magenta mark at (0, 0) of the frame: a picture without it was taken
// before the cursor.
// With `at` set, the mark lies at `at` instead and the cursor says where it draws.
class MarkCursor : public client::GameCursorApi {
 public:
  void update(double dt) override { updates.push_back(dt); }
  void draw(SDL_Surface* surface) override;
  std::optional<SDL_Rect> drawn_area(const SDL_Surface* surface) const override;
  std::optional<double> next_change() const override { return change; }
  void set_pointer(std::string_view kind) override { pointer = std::string(kind); }
  std::vector<double> updates;
  std::string pointer = "default";  // the kind last asked for
  int draws = 0;
  std::optional<client::Point> at;
  std::optional<double> change = 0.0;  // what next_change answers
};

// A starburst of known pixels: an opaque white square of the asked size.
class WhiteFlare : public client::FlareApi {
 public:
  void warm_flare(int size) override { ++warms; }
  std::shared_ptr<SDL_Surface> burst_flare(int size) override;
  int warms = 0;
};

class RecordingAutoBattle : public client::AutoBattleApi {
 public:
  void reset() override { ++resets; }
  void clear() override { ++clears; }
  int resets = 0, clears = 0;
};

class RecordingNoticeBox : public client::NoticeBoxApi {
 public:
  void show(const std::string& l, std::optional<double> s, client::gfx::Rgba i,
            const std::string& a) override {
    line = l;
    seconds = s;
    ink = i;
    align = a;
  }
  void draw(SDL_Surface* surface) override;  // an opaque 200 x 50 box of `ink` at (300, 275)
  std::string line;
  std::optional<double> seconds = 99;
  client::gfx::Rgba ink;
  std::string align;
};

// The latest object of each kind that the services built.
struct Probe {
  RecordingSession* session = nullptr;
  std::vector<RecordingSession*> sessions;
  RecordingAudio* audio = nullptr;
  FakeChat* chat = nullptr;
  MarkCursor* cursor = nullptr;
  RecordingAutoBattle* auto_battle = nullptr;
  RecordingNoticeBox* notice_box = nullptr;
  std::shared_ptr<WhiteFlare> flare = std::make_shared<WhiteFlare>();
  std::vector<std::shared_ptr<client::screens::Screen>> screens;  // every screen built
  int quest_logs = 0;
  std::map<ScreenKind, int> built;

  template <class T = TestScreen>
  T* last(ScreenKind kind) const {
    for (auto it = screens.rbegin(); it != screens.rend(); ++it) {
      if ((*it)->kind() == kind) return dynamic_cast<T*>(it->get());
    }
    return nullptr;
  }
};

// A clock the test moves: sleeping advances it; a pass's own cost is added by the test.
struct FakeTime {
  std::uint64_t now_us = 1'000'000;
  std::uint64_t slept_us = 0;
  std::unique_ptr<client::FrameClock> clock();
};

class ShellRig {
 public:
  ShellRig();
  std::unique_ptr<client::App> make_app(client::AppOptions options = {},
                                        std::unique_ptr<client::FrameClock> clock = nullptr);
  client::Services services();

  IsolatedUser user;
  std::shared_ptr<Probe> probe = std::make_shared<Probe>();
};

// Helpers for events.
Event key_down(std::int32_t key, std::string unicode = "", std::uint16_t mod = 0, std::int32_t scancode = 4,
               std::optional<std::uint32_t> window = std::nullopt);
Event key_up(std::int32_t key, std::int32_t scancode = 4, std::optional<std::uint32_t> window = std::nullopt);
Event text_input(std::string text, std::optional<std::uint32_t> window = std::nullopt);
Event window_event(EventType type, std::optional<std::uint32_t> window = std::nullopt);
Event mouse(EventType type, client::Point pos, std::optional<client::Point> rel = std::nullopt,
            std::optional<std::uint32_t> window = std::nullopt);
// A press and release of `button` at `pos`, handed to `screen`.
void click(client::screens::Screen& screen, client::Point pos, int button = SDL_BUTTON_LEFT);

// Runs passes of `app`'s loop (1/60 s each, a few milliseconds apart, so that the transport's
// threads get on) until `done` holds or `limit` has passed; answers `done()`.
bool run_until(client::App& app, const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(60));

}  // namespace ks2::test
