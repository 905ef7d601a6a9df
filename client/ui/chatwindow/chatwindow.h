// The chat window: a second operating-system window beside the game window that shows
// the session's chat log. Its panel is drawn, not taken from art: a System pane over the
// server-time strip, then the main view of every other channel (or, in the history view,
// one channel under a tab strip), each line with its channel tag, speaker, colours, faces
// and links; a left click on a link shows the linked item's or pet's card. When the
// player hides the window, the world screen draws the same lines in a transparent box on
// the game screen (draw_mini).
//
// One class, a file per concern: state.cpp (the feed and the view state), layout.cpp
// (runs and wrapped rows), draw.cpp (the panel, the panes, the clock, the box), card.cpp
// (link cards), window.cpp (the OS window, placement, redraw and presentation) and
// input.cpp (the window's own mouse input).
//
// Lines keep their identity by the sequence number the session's append gives them: the
// pause finds its line again by it and the feed tells kept lines from new ones by it,
// never by their text. Everything here runs on the main thread; the panel can be drawn
// with no OS window at all (SDL's dummy driver).
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "client/gfx/surface.h"
#include "client/net/session.h"
#include "client/net/session/state.h"
#include "client/shell/services.h"
#include "client/ui/font.h"
#include "core/json.h"
#include "core/seam.h"

namespace ks2::client {
class App;
namespace ui::tooltip {
class Cards;
}
}  // namespace ks2::client

namespace ks2::client::ui::chatwindow {

using net::session::ChatLine;

// ---- Sizes, colours and timing ----
inline constexpr int WIDTH = 236;
inline constexpr int HEIGHT = 600;
inline constexpr int GAP = 6;      // between the two windows' frames
inline constexpr int FRAME_W = 8;  // one window frame border; placement counts two
inline constexpr const char* TITLE = "Thessil Chat";
inline constexpr int MIN_W = 120;
inline constexpr int MIN_H = 160;
// The narrowest room beside the game window the chat window narrows itself to, rather
// than run past the screen's edge, when the screen has no room for its whole width.
inline constexpr int ROOM_MIN_W = 80;
inline constexpr int PAD = 8;
inline constexpr int LINE_H = 16;
inline constexpr int FACE_ROW_H = 32 + 4;  // a face's line size plus 4
inline constexpr int HEADER_H = 22;
inline constexpr int TABS_H = 40;
inline constexpr int SYSTEM_ROWS = 12;
inline constexpr Colour FILL{10, 24, 96};
inline constexpr Colour RIM{108, 148, 224};
inline constexpr Colour HEADER_INK{240, 208, 120};
inline constexpr Colour NAME_INK{0, 247, 0};
inline constexpr Colour LINK_INK{120, 200, 255};
inline constexpr Colour WHITE{224, 228, 224};
inline constexpr gfx::Rgba MINI_FILL{8, 12, 48, 150};
inline constexpr std::size_t MAX_LINES = 2000;
// The laid-out rows kept for lines no pane drew in its last PANES_KEPT draws, once more than
// LAYOUT_KEPT are held: a long session scrolls thousands of lines past at two or three
// widths, and each line's rows cost a few KiB.
inline constexpr std::size_t LAYOUT_KEPT = 256;
inline constexpr std::uint64_t PANES_KEPT = 16;
inline constexpr double REDRAW_SECONDS = 1.0;
inline constexpr int BOX_EXTRA_STEP = 1;
inline constexpr int BOX_EXTRA_MAX = 7;
inline constexpr const char* BOX_EXTRA_SETTING = "chat_box_extra";
// The largest zone offset a clock can have: a day less one minute either way.
inline constexpr int OFFSET_LIMIT_MIN = 1439;

// ---- Channels ----
inline constexpr int ALL = 0;  // the history tab of every channel
inline constexpr int LOCAL = 1;
inline constexpr int PARTY = 2;
inline constexpr int WORLD = 3;
inline constexpr int MARKET = 4;
inline constexpr int GUILD = 5;
inline constexpr int PM = 6;
inline constexpr int GM = 7;
inline constexpr int SYSTEM = 8;
inline constexpr int MESSAGE = ChatWindowApi::MESSAGE;
inline constexpr std::array<int, 9> HISTORY_TABS{ALL, LOCAL, PARTY, WORLD, MARKET, GUILD, PM, GM, SYSTEM};

// The tag text and colour of a channel: "?" in WHITE for one outside the tables.
std::string_view channel_name(int channel);  // design name: CHANNEL_NAMES
Colour channel_colour(int channel);          // design name: CHANNEL_COLORS

// ---- Runs and rows ----
enum class Kind { Text, Blink, Emote };

// What a click on a piece does: nothing, whisper to a speaker, or open a link's card.
struct NameMeta {
  std::string name;
  std::uint32_t char_id = 0;
  friend bool operator==(const NameMeta&, const NameMeta&) = default;
};
struct LinkMeta {
  std::uint32_t link_id = 0;
  friend bool operator==(const LinkMeta&, const LinkMeta&) = default;
};
using Meta = std::variant<std::monostate, NameMeta, LinkMeta>;

struct Run {
  Kind kind = Kind::Text;
  std::string text;  // Text, Blink
  int face = 0;      // Emote
  Colour colour = WHITE;
  Meta meta;
  friend bool operator==(const Run&, const Run&) = default;
};

struct Piece {
  int x = 0;
  Kind kind = Kind::Text;
  std::string text;
  int face = 0;
  Colour colour = WHITE;
  Meta meta;
  int w = 0;
  friend bool operator==(const Piece&, const Piece&) = default;
};
using Row = std::vector<Piece>;

// The room a face takes in a line: its box width (LINE_ICON when 0) plus 2.
int face_w(int face);
// LINE_H without faces, else the largest of FACE_ROW_H and each face's box height + 4.
int face_row_h(const std::vector<int>& faces);
int row_height(const Row& row);
// A piece cut into slices that each fit `width` (at least one code point each); the piece
// itself when it fits. Cuts fall between code points, never inside one.
std::vector<std::string> _break_long(std::string_view piece, int width);
// A chat line as runs: its prefix (unless bare: the channel tag, the speaker, or the
// whisper wording, "You whisper to" when the line is from `my_id`), then the body with its
// colour markup, blinking, faces and links ("[name]" in the reader's language).
std::vector<Run> line_runs(const ChatLine& line, std::uint32_t my_id, const App* app);
// Runs wrapped into rows `width` pixels wide: text cut into words, a word wider than a
// row broken where it runs out, a face in its own box and a 2-pixel gap; measured
// without the language lookup.
std::vector<Row> wrap_runs(const std::vector<Run>& runs, int width);
// The name a link shows in the reader's language (`shown` unless the language names
// things in its own words).
std::string link_name(const App* app, std::uint32_t link_id, const std::string& shown);
// Whether blinking text shows now (the one blink clock).
bool blink_on();
// The server's time of day and zone ("9:17 PM EDT"), or "" with no clock, or with an
// offset beyond a day (a record no zone can have).
std::string server_clock(const net::Session* session);
// The server-time strip's line for a panel with `room` pixels for it: "Server time" and the
// clock when that fits, else the longest shorter form that does (TITLE with no clock).
std::string fitted_strip(const std::string& clock, int room);

// The transparent box of its own: the last `rows` lines, one row each, cut to fit;
// nothing (a null surface) for a width or a count below 1.
KS2_TEST_SEAM gfx::Surface mini_box(const std::vector<ChatLine>& lines, int width, int rows);

// Everything the panel's drawing reads that can change from one frame to the next.
struct RedrawKey {
  std::uint64_t seen = 0;
  int scroll = 0;
  bool frozen = false, history = false;
  int history_tab = ALL;
  bool hidden = false;
  std::optional<std::pair<std::uint32_t, SDL_Point>> card;
  gfx::Size panel;
  std::uint32_t my_id = 0;
  std::string clock;
  std::size_t links = 0;
  std::uint64_t tick = 0;
  std::optional<bool> blink;
  friend bool operator==(const RedrawKey& a, const RedrawKey& b) {
    auto card_eq = [](const auto& x, const auto& y) {
      if (x.has_value() != y.has_value()) return false;
      return !x || (x->first == y->first && x->second.x == y->second.x && x->second.y == y->second.y);
    };
    return a.seen == b.seen && a.scroll == b.scroll && a.frozen == b.frozen && a.history == b.history &&
           a.history_tab == b.history_tab && a.hidden == b.hidden && card_eq(a.card, b.card) &&
           a.panel == b.panel && a.my_id == b.my_id && a.clock == b.clock && a.links == b.links &&
           a.tick == b.tick && a.blink == b.blink;
  }
};

struct NameRect {
  SDL_Rect rect;
  std::string name;
  std::uint32_t char_id = 0;
};
struct LinkRect {
  SDL_Rect rect;
  std::uint32_t link_id = 0;
};
struct TabRect {
  SDL_Rect rect;
  int tab = ALL;
};

// Where the game window stands, as the chat window follows it.
struct Placement {
  SDL_Point main_pos{};
  gfx::Size main_size;
  gfx::Size panel;
  SDL_Point chat_pos{};
  friend bool operator==(const Placement& a, const Placement& b) {
    return a.main_pos.x == b.main_pos.x && a.main_pos.y == b.main_pos.y && a.main_size == b.main_size &&
           a.panel == b.panel && a.chat_pos.x == b.chat_pos.x && a.chat_pos.y == b.chat_pos.y;
  }
};

class ChatWindow final : public ChatWindowApi {
 public:
  // `app` may be null (a panel drawn on its own): there are then no settings but the
  // window's own, no game window to stand beside and no item cards.
  explicit ChatWindow(App* app);
  ~ChatWindow() override;
  ChatWindow(const ChatWindow&) = delete;
  ChatWindow& operator=(const ChatWindow&) = delete;

  // ---- The shell's interface ----
  bool is_open() const override { return window_ != nullptr; }
  std::optional<double> next_change() const override;
  bool open() override;
  void track() override;
  void sync(SessionApi& session) override;
  bool refresh(SessionApi& session) override;
  void close() override;
  bool owns(const Event& event) const override;
  void handle_event(const Event& event) override { (void)handle(event); }
  bool hidden() const override { return hidden_; }
  void toggle_hidden() override { (void)toggle_hide(); }
  bool mouse_over() const override { return mouse_over_; }
  void set_mouse_over(bool on) override { mouse_over_ = on; }
  void set_on_pm(std::function<void(const std::string&, std::uint32_t)> on_pm) override {
    on_pm_ = std::move(on_pm);
  }
  void draw_mini(SDL_Surface* surface, const SDL_Rect& rect, bool fill = true) override;

  // ---- Window, placement and presentation ----
  // The bounds of the monitor that holds the point (the nearest one); nothing when no
  // monitor is known.
  // design name: _monitor_left (the left edge is the bounds' x).
  static std::optional<SDL_Rect> _monitor_bounds(int x, int y);
  // Where the chat window's top-left corner goes for a game window at `pos` of `size`: left
  // of it when that fits on its monitor, else right of it, and kept inside the monitor's
  // right edge where the monitor is known (a screen without a window manager adds no frame
  // and lets a window run past its edge) as far as that leaves the game window uncovered.
  // `width` is the chat window's (nothing: the panel's).
  SDL_Point _beside(SDL_Point pos, gfx::Size size, std::optional<int> width = std::nullopt) const;
  // How wide the chat window stands beside a game window at `pos` of `size` when it is
  // `width` wide now: as it is when that fits left or right of the game window on its
  // monitor (or no monitor is known), else the room right of the game window up to the
  // monitor's edge when that is at least ROOM_MIN_W (a 1024 x 768 screen leaves about
  // 100 pixels), so that it neither covers the game nor runs past the edge.
  int _fit_width(SDL_Point pos, gfx::Size size, int width) const;
  void resize(gfx::Size size);
  RedrawKey _redraw_key(const net::Session* session) const;
  bool refresh(const net::Session* session);
  void present();

  // ---- The feed and the view state ----
  void sync(const net::session::ChatState* chat, std::uint32_t my_id);
  void set_pm_target(const std::string& name, std::uint32_t char_id = 0);
  std::vector<std::size_t> _visible() const;
  std::vector<std::size_t> _system_lines() const;
  std::vector<std::size_t> _view() const;
  std::size_t _paused_end(const std::vector<std::size_t>& view) const;
  void scroll_by(int n);
  // Scrolls the view to its oldest line.
  KS2_BY_DESIGN void to_top();
  bool toggle_freeze();
  bool toggle_hide();
  bool toggle_history();
  int box_extra() const;
  int grow_box();
  SDL_Rect box_rect(const SDL_Rect& rect) const;
  // The last n lines, oldest first, as a new list; nothing for n below 1.
  KS2_TEST_SEAM std::vector<ChatLine> recent(int n) const;

  // ---- Layout ----
  std::vector<Run> _segments(const ChatLine& line) const;
  const std::vector<Row>& _rows(std::size_t index, int width);
  // A link's name as this reader shows it: link_name() over this window's app.
  KS2_BY_DESIGN std::string _link_name(std::uint32_t link_id, const std::string& shown) const;

  // ---- Drawing ----
  SDL_Surface* render(const net::Session* session = nullptr);
  void _draw_lines(SDL_Surface* s, const SDL_Rect& area, const std::vector<std::size_t>& visible, int scroll,
                   bool record = true);
  // The card of a link the session holds, or null; the surface stays the card cache's.
  SDL_Surface* link_card(const net::Session* session, std::uint32_t link_id);
  void _draw_card(SDL_Surface* s, const net::Session* session);

  // ---- Input ----
  bool handle(const Event& event);

  // ---- Fields ----
  App* app = nullptr;
  gfx::Surface surface;
  std::vector<ChatLine> lines;
  std::uint64_t _seen = 0;
  // A line's rows by its index and the pane's width, with the pane draw that last used them.
  struct Laid {
    std::vector<Row> rows;
    std::uint64_t drawn = 0;
  };
  std::map<std::pair<std::size_t, int>, Laid> _layout;
  std::uint64_t _panes_drawn = 0;
  int scroll = 0;
  bool frozen = false;
  std::optional<std::uint64_t> _pause_line;  // the pause line's sequence number
  bool history = false;
  int history_tab = ALL;
  std::optional<std::pair<std::string, std::uint32_t>> pm_target;
  std::vector<NameRect> _name_rects;
  std::vector<TabRect> _tab_rects;
  // The server-time strip as the last render drew it: a left click on it turns the
  // history view on or off (empty before the first render).
  SDL_Rect _strip_rect{};
  std::uint32_t _my_id = 0;
  std::vector<LinkRect> _link_rects;
  std::optional<std::pair<std::uint32_t, SDL_Point>> card;
  std::optional<RedrawKey> _key;
  double _next_full = 0.0;
  bool _animated = false;
  bool _blinking = false;
  std::optional<Placement> _tracked;
  // The settings when there is no App (a panel drawn on its own).
  core::Json own_settings = core::Json::object();
  // The monotonic clock in seconds, and the bounds of the monitor of a point; tests may
  // replace them.
  std::function<double()> now;
  std::function<std::optional<SDL_Rect>(int, int)> monitor_bounds;

 private:
  core::Json* settings_map();
  const core::Json* settings_map() const;
  void draw_tabs(SDL_Surface* s, int top);

  bool hidden_ = false;
  bool mouse_over_ = false;
  std::function<void(const std::string&, std::uint32_t)> on_pm_;
  struct WindowDeleter {
    void operator()(SDL_Window* w) const noexcept { SDL_DestroyWindow(w); }
  };
  SDL_Window* main_ = nullptr;  // the game window (the shell owns it)
  // Drawn on through its own surface (SDL's, freed with the window). That surface stands in
  // for the design's `renderer`, `_tex` and `_tex_size` (a renderer on the window and the
  // one streaming texture the panel is copied into, with the size it was made for): SDL
  // makes the surface again at the window's size, so there is no texture to make or size,
  // and no GL driver is loaded.
  std::unique_ptr<SDL_Window, WindowDeleter> window_;
  std::shared_ptr<tooltip::Cards> cards_;
};

}  // namespace ks2::client::ui::chatwindow
