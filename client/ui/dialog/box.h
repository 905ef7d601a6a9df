// The NPC talk box: one page of an NPC's dialogue in the game's framed box, the speaker
// named on the plate in its bottom-left corner, the page's body as wrapped coloured text
// and one line per choice under it.
//
// The world screen builds a box per page, hands it the interface events (handle_event
// answers whether an event belongs to the box) and draws it every frame. A choice is
// picked by a left press and release on the same line, or by Escape (the last line). The
// box only records the pick: whoever acts on it takes it with take_result(), which clears
// it, so a box that stays open never acts twice on one pick. The box never closes itself;
// `want_close` asks its owner to drop it (Escape on a page whose last line is not a safe
// way out).
//
// Everything is wrapped, measured and placed when a page is set (construction and
// relayout); drawing reads the placed words and bars. The box is at most MAX_H rows tall
// so that it stays on the interface whatever the server writes: a page that needs more
// scrolls its content (body, extra rows and choices alike) under the wheel, so every
// choice stays reachable.
//
// A subclass (the lottery ticket box) reserves rows between the body and the choices
// (its EXTRA_H, passed to the constructor), draws them in draw_extra and calls relayout
// to change its page in place.
// Main thread only.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/gfx/surface.h"
#include "client/shell/events.h"
#include "client/ui/dialog/font.h"
#include "client/ui/dialog/markup.h"
#include "client/ui/window.h"
#include "core/json.h"
#include "core/seam.h"

namespace ks2::client {
class App;
}
namespace ks2::client::assets::loader {
class AssetStore;
}

namespace ks2::client::world::dialog {

using ui::Rect;

inline constexpr std::string_view SHEET = "system/MapMenu.MDA";
inline constexpr int FRAME = 23;
inline constexpr int TOP_KEEP = 62;
inline constexpr int BOT_KEEP = 42;
inline constexpr int BOX_W = 600;
inline constexpr int PAD_L = 40;
inline constexpr int PAD_R = 30;
inline constexpr int PAD_T = 24;
inline constexpr int PAD_B = 40;
inline constexpr int SCREEN_W = 800;
inline constexpr int BOX_TOP = 186;
inline constexpr int LINE_PITCH = 18;
inline constexpr int CHOICE_GAP = 12;
inline constexpr int CHOICE_PITCH = 24;
inline constexpr int CHOICE_INDENT = 12;
inline constexpr int CHOICE_BAR_H = 17;
inline constexpr std::string_view FONT_NAME = "simsun,nsimsun,microsoftsansserif";
inline constexpr int FONT_SIZE = 13;
inline constexpr std::string_view ALT_FONT_NAME = "consolas,couriernew";
inline constexpr int PLATE_X = 30;
inline constexpr int PLATE_BOTTOM = 14;
inline constexpr int PLATE_H = 24;
inline constexpr int PLATE_ROOM = 114;
inline constexpr std::string_view PLATE_FONT_NAME = "microsoftsansserif";
inline constexpr int PLATE_FONT_SIZE = 11;
inline constexpr Colour PLATE_COLOR{240, 208, 120};
inline constexpr Colour SHADOW_COLOR{0, 0, 0};
inline constexpr Colour HOVER_WASH{196, 150, 40, 46};
inline constexpr Colour HOVER_RULE{232, 196, 96, 130};
inline constexpr Colour HOVER_TEXT{255, 236, 160};
// The tallest box: from BOX_TOP to the interface's bottom edge.
inline constexpr int MAX_H = ui::SCREEN_H - BOX_TOP;
// Pixels the content moves per wheel notch when it scrolls.
inline constexpr int SCROLL_STEP = 3 * LINE_PITCH;

// The NPC a box speaks for: its id (sent with talk actions) and its display name.
struct Speaker {
  std::int64_t npc_id = 0;
  std::string name;
};

// One word of the wrapped body: its text, colour, width and the blank pixels before it.
struct PlacedWord {
  std::string word;
  Colour colour;
  int w = 0;
  int gap = 0;
  friend bool operator==(const PlacedWord&, const PlacedWord&) = default;
};
using Line = std::vector<PlacedWord>;

// How Escape treats a choice that stands last on its page.
enum class EscapeGuard {
  Pick,   // a way out: Escape picks it
  Close,  // a loss its box rightly puts last (a crystal's Discard): Escape only closes the box
  Wrong,  // deletes, disposes, divorces or rebirths: a page must not end on it, so Escape
          // only closes the box and the page is reported as authored wrongly
};
// Wrong for a choice record whose action keys `delete_character`, `dispose`, `pet_reborn`
// are set or `divorce`, `dispose_go`, `reborn` present; Close for a crystal's discard
// (`pet_stone` the discard); Pick otherwise.
EscapeGuard escape_guard(const core::Json& choice);

class DialogWindow {
 public:
  static constexpr int EXTRA_H = 0;

  // `extra_h` is the subclass's EXTRA_H (rows reserved under the body), given here so
  // that the first layout counts it.
  DialogWindow(App& app, std::optional<Speaker> npc, std::string_view text,
               const std::vector<std::string>& choices, std::optional<std::string> title = std::nullopt,
               int extra_h = EXTRA_H);
  virtual ~DialogWindow() = default;
  DialogWindow(const DialogWindow&) = delete;
  DialogWindow& operator=(const DialogWindow&) = delete;

  // Sets (or replaces) the page: translated, parsed, wrapped, sized and placed; the pick,
  // the hover, the arming, the scroll and the unsafe marks are cleared.
  void relayout(std::string_view text, const std::vector<std::string>& choices);
  // The guard of each choice (see escape_guard); missing entries are Pick.
  void set_escape_guards(std::vector<EscapeGuard> guards) { guards_ = std::move(guards); }

  // Moves the box, its choices with it, so that its top stands at `top`, kept inside the
  // interface (a box that must leave a spot of the screen clear).
  void move_top(int top);
  bool covers(Point pos) const { return rect.contains(pos); }
  // The choice whose bar holds `pos`, within the visible part of the box.
  std::optional<int> _hit(Point pos) const;
  bool handle_event(const Event& event);
  // The picked index, taken once: the caller acts on it and the box forgets it.
  std::optional<int> take_result() { return std::exchange(result, std::nullopt); }

  void draw(SDL_Surface* surface);
  void _draw_frame(SDL_Surface* surface);
  // One run with its drop shadow at (x, y); the run's width.
  int _blit_text(SDL_Surface* surface, int x, int y, std::string_view text, Colour colour,
                 ui::Font* font = nullptr);

  // ---- layout pieces ----
  struct Bands {
    gfx::Surface top, mid, bot;  // design names: _top, _mid, _bot
  };
  static Bands _slices(assets::loader::AssetStore* assets);
  static std::vector<Line> _wrap(const std::vector<ColouredRun>& runs, int width, ui::Font& font);
  std::vector<Rect> _layout_choices(int body_h) const;

  // Pixels the content is scrolled by, and the most it can be.
  KS2_TEST_SEAM int scroll() const { return scroll_; }
  KS2_TEST_SEAM int max_scroll() const { return _max_scroll; }

  // ---- fields ----
  App& app;
  std::optional<Speaker> npc;
  std::optional<std::string> title;
  std::shared_ptr<MixedFaceFont> font;
  std::optional<int> hover;
  std::optional<int> result;
  std::optional<int> _armed;
  bool want_close = false;
  Bands bands;
  int _text_x = PAD_L;
  std::vector<Line> _body;
  std::vector<std::vector<ColouredRun>> _choices;
  Rect rect;
  std::vector<Rect> _choice_rects;  // unscrolled

 protected:
  virtual void draw_extra(SDL_Surface* surface, int x, int y) {}

 private:
  // The rows in which content shows (between the top padding and the bottom padding).
  Rect viewport() const;
  void escape();

  int extra_h_;
  std::vector<EscapeGuard> guards_;
  int scroll_ = 0;
  int _max_scroll = 0;
  bool esc_held_ = false;
};

namespace testing {
// Replaces the check of whether Escape is held down when a page is set (SDL's keyboard
// state by default); nothing restores it.
void set_escape_held(std::function<bool()> probe);
}  // namespace testing

}  // namespace ks2::client::world::dialog
