// The friends windows: the friends panel (buddies, guests and blocked names under three
// tabs), the Send Message box, the friend message reader, the Status check, the player
// search and the mail history with one friend, plus the functions through which they
// open one another. Each draws one frame of "system/MapMenu.MDA" (the layouts of
// friends.h) and only the values, glows and cards over it; none decides anything: each
// sends the player's request through the session and draws what the session holds.
//
// A window opens another in three steps: get it from the manager by key (built, not
// opened), aim it (open_for), then open it (which raises a window already open and runs
// its on_open again). No window keeps a reference to another between events.
//
// Players' words (names, messages) are drawn as typed, never through the language
// lookup. Main thread only.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "client/gfx/surface.h"
#include "client/net/session/mirror.h"
#include "client/ui/chatwindow/chatwindow.h"
#include "client/ui/panels/friend_buttons.h"
#include "client/ui/panels/friends.h"
#include "client/ui/panels/guild/guild.h"
#include "client/ui/shortcuts.h"
#include "client/ui/window.h"

namespace ks2::client::net {
namespace session {
class Session;
}
using session::Session;
}  // namespace ks2::client::net

namespace ks2::client::ui::panels {

// A window that is aimed at one character before it is opened.
class AimedWindow {
 public:
  virtual ~AimedWindow() = default;
  virtual void open_for(std::int64_t char_id, const std::string& name) = 0;
};

// The manager a window opens its siblings through (nothing for a window built alone).
WindowManager* _friend_windows(const Window& win);
// Opens the Send Message box aimed at the character; nothing for id 0 or no manager.
void _open_send(Window& win, std::int64_t char_id, const std::string& name);
// Asks for the character's Status record, then opens the Status check at it.
void _open_info(Window& win, std::int64_t char_id);
// Opens the mail history with the character (its request is that window's own).
void _open_history(Window& win, std::int64_t char_id, const std::string& name);
// The session of the window's application, or nothing.
net::Session* session_of(const Window& win);
// Shows a one-line notice in the world's notice box, when there is one (the windows' design
// name: _toast).
void show_notice(const Window& win, std::string_view line);

// ---- The friends panel ----

class ChatSystemWindow final : public Window, public ChatSystemLayout {
 public:
  static constexpr WindowTraits TRAITS = ChatSystemLayout::TRAITS;
  using Row = net::session::FriendEntry;
  using Window::Window;
  const WindowTraits& traits() const override { return TRAITS; }

  // The rows of the shown tab: Buddy and Guest with online rows first (each group in the
  // push's order), Block in the push's order. Kept until the session's list or the tab
  // changes, so drawing and hit tests do not sort again.
  const std::vector<Row>& _rows() const;
  std::string _row_text(std::string_view name) const;
  static constexpr int _rows_visible() { return LIST.h / ROW_H; }
  std::pair<int, int> scroll_extent() const override;
  std::optional<int> _row_at(Point pos) const;
  bool handle_event(const Event& event) override;
  void show_tab(int index);

  int tab = 0;
  std::optional<std::uint32_t> selected;
  std::optional<int> hot;
  std::optional<int> hot_tab;
  bool add_pressed = false;
  std::vector<TabArt> tab_art;

 protected:
  void setup() override;
  bool content_event(const Event& event, Point pos) override;
  void draw_content(SDL_Surface* surface) override;

 private:
  // The sorted rows and what they were built from.
  mutable std::vector<Row> rows_;
  mutable std::vector<Row> source_;
  mutable int rows_tab_ = -1;
  mutable const void* rows_session_ = nullptr;
};

// ---- The Send Message box ----

class FriendSendWindow final : public Window, public AimedWindow, public FriendSendLayout {
 public:
  static constexpr WindowTraits TRAITS = FriendSendLayout::TRAITS;
  static constexpr int CARET_ROOM = 12;
  using Window::Window;
  const WindowTraits& traits() const override { return TRAITS; }

  void open_for(std::int64_t char_id, const std::string& name) override;
  bool wants_keys() const override { return true; }
  // Sends the tidied line; keeps the line and the box when nothing went out.
  void _confirm();
  // The typed line as drawn: the line and its caret, losing characters from its start
  // until it fits the field.
  std::string shown_line() const;

  std::uint32_t to_id = 0;
  std::string to_name;
  std::string message;
  FriendButtons buttons{BUTTONS};

 protected:
  void setup() override;
  bool content_key(const Event& event) override;
  bool content_event(const Event& event, Point pos) override;
  void draw_content(SDL_Surface* surface) override;
};

// ---- The friend message reader ----

class FriendMailWindow final : public Window, public FriendMailLayout, public ui::MailReader {
 public:
  static constexpr WindowTraits TRAITS = FriendMailLayout::TRAITS;
  static constexpr int BODY_LINES = 9;
  static constexpr int LINE = 15;
  using Window::Window;
  const WindowTraits& traits() const override { return TRAITS; }

  void on_open() override;
  // Takes the oldest waiting message off the session's list, reads it (0x03/0xB6) and
  // shows it; false when nothing waits.
  bool open_next() override;

  std::optional<net::session::FriendMail> mail;
  FriendButtons buttons{BUTTONS};

 protected:
  void setup() override;
  bool content_event(const Event& event, Point pos) override;
  void draw_content(SDL_Surface* surface) override;
};

// ---- the Status check ----

class FriendInfoWindow final : public Window, public AimedWindow, public FriendInfoLayout {
 public:
  static constexpr WindowTraits TRAITS = FriendInfoLayout::TRAITS;
  static constexpr std::string_view HEADS = "system/Head.MDA";
  using Window::Window;
  const WindowTraits& traits() const override { return TRAITS; }

  void open_for(std::int64_t char_id, const std::string& name = {}) override;
  // The session's Status record when it is this character's, else nothing.
  const net::session::FriendInfo* _info() const;
  // The frame of the portrait sheet that draws the record: two a class (by gender), the
  // reborn ones 8 further on a sheet of 16 or more, clamped to the sheet; nothing for a
  // sheet of no frames or none at all.
  std::optional<int> head_index(const net::session::FriendInfo& info) const;
  // The portrait cut to a disc, made once per frame index.
  SDL_Surface* _head(const net::session::FriendInfo& info);
  // "Friend (Online)", "Guest (Offline)", or the state alone.
  static std::string relation_text(const net::session::FriendInfo& info);

  std::uint32_t char_id = 0;
  std::map<int, gfx::Surface> _heads;  // a null surface: that frame has no portrait
  FriendButtons buttons{BUTTONS};

 protected:
  void setup() override;
  bool content_event(const Event& event, Point pos) override;
  void draw_content(SDL_Surface* surface) override;
};

// ---- the player search ----

class FriendSearchWindow final : public Window, public FriendSearchLayout {
 public:
  static constexpr WindowTraits TRAITS = FriendSearchLayout::TRAITS;
  using Window::Window;
  const WindowTraits& traits() const override { return TRAITS; }

  void on_open() override;
  bool wants_keys() const override { return true; }
  void _confirm();
  bool _answered() const;
  const net::session::FriendInfo* _found() const;
  std::string focused() const;

  std::string name;
  std::string id_text;
  std::optional<std::uint64_t> asked;
  FriendButtons buttons{BUTTONS};

 protected:
  void setup() override;
  bool content_key(const Event& event) override;
  bool content_event(const Event& event, Point pos) override;
  void draw_content(SDL_Surface* surface) override;
};

// ---- the History log ----

class HistoryLogWindow final : public Window, public HistoryLogLayout {
 public:
  static constexpr WindowTraits TRAITS = HistoryLogLayout::TRAITS;
  static constexpr Rect AREA{LIST.x + 4, LIST.y + 3, LIST.w - 8, LIST.h - 6};
  using Rows = std::vector<std::vector<chatwindow::Piece>>;
  using Window::Window;
  const WindowTraits& traits() const override { return TRAITS; }

  void on_open() override;
  static constexpr Rect _tab_rect(int i) { return {TAB_X + i * TAB_PITCH, TAB_Y, TAB_W, TAB_H}; }
  // The session's lines since the character was selected, of the tab's channels.
  std::vector<const net::session::ChatLine*> _lines() const;
  // Brings the rows up to date when the tab or the session's log moved.
  void _rebuild();
  int _fits_from_end() const;
  std::pair<int, int> scroll_extent() const override;
  bool scroll_by(int rows) override;
  // Shows `index` at its newest rows (the next draw rebuilds it).
  void show_tab(int index);

  int tab = 0;
  std::optional<int> hot_tab;
  bool follow = true;
  std::optional<std::tuple<int, std::uint64_t, std::size_t, std::size_t>> _key;
  Rows _flat;

 protected:
  void setup() override;
  bool content_event(const Event& event, Point pos) override;
  void draw_content(SDL_Surface* surface) override;

 private:
  // The wrapped rows of each line by its identity, for the character they were made
  // for: a rebuild wraps only the lines that are new.
  std::map<std::uint64_t, Rows> layouts_;
  std::uint32_t layouts_for_ = 0;
};

// ---- the mail history with one friend ----

class FriendHistoryWindow final : public Window, public AimedWindow, public FriendHistoryLayout {
 public:
  static constexpr WindowTraits TRAITS = FriendHistoryLayout::TRAITS;
  static constexpr Rect AREA = HistoryLogWindow::AREA;
  struct Run {
    int x = 0;
    std::string text;
    Colour colour;
  };
  using Line = std::vector<Run>;
  using Window::Window;
  const WindowTraits& traits() const override { return TRAITS; }

  void open_for(std::int64_t char_id, const std::string& name) override;
  const net::session::FriendHistory* _history() const;
  void _rebuild();
  static constexpr int _fits() { return std::max(1, (LIST.h - 6) / ROW_H); }
  std::pair<int, int> scroll_extent() const override;
  bool scroll_by(int rows) override;
  SDL_Surface* _reply_art();

  std::uint32_t char_id = 0;
  std::string name;
  bool follow = true;
  std::optional<int> hot_tab;
  std::optional<std::tuple<std::uint32_t, std::uint64_t, bool>> _key;
  std::vector<Line> _flat;
  gfx::Surface _reply;
  FriendButtons buttons{BUTTONS};

 protected:
  void setup() override;
  bool content_event(const Event& event, Point pos) override;
  void draw_content(SDL_Surface* surface) override;
};

// "2026-07-01 19:30": a UTC moment on the server's wall clock.
std::string server_date(std::int64_t epoch);
// "12-31 19:00": the same without the year.
std::string server_stamp(std::int64_t epoch);

}  // namespace ks2::client::ui::panels
