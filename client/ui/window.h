// The base of every in-world window.
//
// A window is authored art, not a layout: one frame of an interface sheet drawn at its
// native size through the interface palette, with its labels, field boxes, slot wells
// and close cross painted in. A window blits its frame and draws only values over it, at
// window-local anchors it knows. The base gives every window the same chrome: a place in
// the 800 x 600 interface space, dragging by the title band (clamped so the window stays
// reachable), a close box that glows on hover and closes on a completed click, closing
// by a right press, a scrollable list (wheel and arrows), keys handed to a field being
// typed into, and a fallback box when the art cannot be loaded.
//
// Writing a window:
//
//   class ConfirmWindow final : public Window {
//    public:
//     static constexpr WindowTraits TRAITS{.frame = 7, .key = "confirm", .pos = {250, 200},
//                                          .closable = false, .modal = true,
//                                          .actions = CONFIRM_ACTIONS};
//     using Window::Window;
//     const WindowTraits& traits() const override { return TRAITS; }
//    protected:
//     void setup() override { setup_actions(); }
//     bool content_event(const Event& e, Point pos) override;
//     void draw_content(SDL_Surface* surface) override;
//   };
//
// The per-class constants live in one WindowTraits value that the class returns from
// traits(); a derived class starts from its base's (`with_key(GuildNameWindow::TRAITS,
// "rename")`). Windows are built only through make_window<T> (the registry and tests
// do it), which constructs the object and then runs build(): the frame is loaded, the
// rectangle placed and setup() called. A window never takes itself off the screen: it
// sets `want_close` and its manager closes it (running on_close). It reads `manager` as
// optional: a window built outside a manager has none.
//
// Cross-window drag and drop: a window that can be the source of a drag also derives
// from DragSource, one that takes drops from DropTarget. The manager finds them by
// type; a window that is not a DropTarget ("has no accept_drop") swallows a drop, which
// is different from a DropTarget that refuses it.
//
// Everything here runs on the main thread.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "client/assets/vexa/vexa.h"
#include "client/net/session/state.h"
#include "client/shell/events.h"
#include "client/ui/font.h"
#include "client/ui/text.h"
#include "core/seam.h"

namespace ks2::client {
class App;
}

namespace ks2::client::ui {

class WindowManager;
using Character = net::session::Character;

// ---- module constants ----

inline constexpr int SCREEN_W = 800;
inline constexpr int SCREEN_H = 600;
// The palette selector every window frame and button is decoded with.
inline constexpr double _H = assets::vexa::UI_HUE_ROTATION;
inline constexpr Colour HOVER_ADD{44, 44, 30};
inline constexpr Colour SELECT_WASH{196, 150, 40, 52};
inline constexpr Colour SELECT_RULE{232, 196, 96, 130};
inline constexpr Colour SELECT_GREEN{135, 231, 68};
inline constexpr Colour SELECT_BOX_GOLD{214, 170, 87};
inline constexpr Colour SELECT_MAGENTA{198, 62, 168};
// The fallback box of a window without art.
inline constexpr int FALLBACK_W = 200;
inline constexpr int FALLBACK_H = 120;
inline constexpr Colour FALLBACK_FILL{10, 12, 40};
inline constexpr Colour FALLBACK_RIM{196, 160, 70};

// A rectangle (x, y, width, height); a point lies in it when x <= px < x + width and
// y <= py < y + height.
struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  constexpr bool contains(Point p) const { return x <= p.x && p.x < x + w && y <= p.y && p.y < y + h; }
  constexpr int right() const { return x + w; }
  constexpr int bottom() const { return y + h; }
  SDL_Rect sdl() const { return {x, y, w, h}; }
  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

// One authored action button: its name (unique in its table), the window-local top-left
// of its art and one to three frames of the action sheet (normal, hover, pressed). A
// frame of nothing is painted into the panel itself. With two frames the hover frame
// also serves as the pressed one; with one there is no hover frame.
struct Action {
  std::string_view name;
  Point pos;
  std::array<std::optional<int>, 3> frames{};
  std::size_t count = 0;

  constexpr Action(std::string_view n, Point p, std::initializer_list<std::optional<int>> f)
      : name(n), pos(p) {
    for (auto it = f.begin(); it != f.end() && count < 3; ++it) frames[count++] = *it;
  }
};

// The per-class constants of a window: each window's TRAITS holds the design's `SHEET`,
// `FRAME`, `KEY`, `POS`, `CLOSE`, `DRAG_H`, `CLOSABLE`, `MODAL`, `UP`, `DOWN` and `ACTIONS`
// under the fields' lower-case names.
struct WindowTraits {
  // The sheet that holds the frame (the design's `SHEET`); nothing draws the fallback box.
  std::optional<std::string_view> sheet = "system/MapMenu.MDA";
  int frame = 0;  // the design's `FRAME`: the frame's index in the sheet
  // The window's key in the registry.
  std::string_view key = "window";
  // Where the top-left corner is placed when the window is built.
  Point pos{0, 0};
  // Window-local hit rectangle of the painted close cross (the design's `CLOSE`).
  Rect close{0, 0, 32, 32};
  // Rows of the title band, from the top edge.
  int drag_h = 62;
  bool closable = true;  // the design's `CLOSABLE`
  // A right press does not close it; the manager keeps it in front and gives it every
  // click while it is open.
  bool modal = false;
  // Window-local rectangles of the painted scroll arrows (the design's `UP` and `DOWN`).
  std::optional<Rect> up;
  std::optional<Rect> down;
  int wheel_rows = 3;  // design name: WHEEL_ROWS (lines a wheel notch scrolls)
  bool right_closes = true;
  // Right presses are offered to content_event before the close rule.
  bool content_right = false;
  std::string_view action_sheet = "system/MapButton.MDA";
  std::span<const Action> actions{};  // the design's `ACTIONS`: the authored buttons
};

// `base` under another key (a derived window keeps its base's other constants).
constexpr WindowTraits with_key(WindowTraits base, std::string_view key) {
  base.key = key;
  return base;
}

// What a window shows at the pointer: the item card draws it over all windows.
class HoverCard {
 public:
  virtual ~HoverCard() = default;
  virtual void draw_at(SDL_Surface* surface, App& app, Point pointer) const = 0;
};

// What one window carries to another: the source ("bag", "vault") and the dragged slot.
struct Carry {
  std::string source;
  int slot = 0;
  friend bool operator==(const Carry&, const Carry&) = default;
};

// A window from which items are dragged to other windows.
class DragSource {
 public:
  virtual ~DragSource() = default;
  // What is being dragged now, or nothing.
  virtual std::optional<Carry> carrying() = 0;
  // Ends the drag without dropping anything.
  virtual void cancel_carry() = 0;
};

// A window that takes items dragged in from other windows.
class DropTarget {
 public:
  virtual ~DropTarget() = default;
  // Takes `payload` released at the window-local `pos`; true when it did.
  virtual bool accept_drop(const Carry& payload, Point pos) = 0;
};

class Window {
 public:
  static constexpr WindowTraits TRAITS{};

  // Stores the application and the character; nothing else happens until build().
  Window(App& app, Character character);
  virtual ~Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  virtual const WindowTraits& traits() const { return TRAITS; }
  std::string_view key() const { return traits().key; }

  // The second step of construction (make_window does it): the frame, the rectangle,
  // the initial state, then setup(). Runs once.
  void build();
  // The manager's, as the window leaves the screen and before it comes back: a closed
  // window no longer holds the frame its traits name (the largest of its art), so that
  // the windows opened in a run do not keep theirs for good; the frame is asked for
  // again as it comes back. A frame the window made or chose itself is kept.
  void let_go_frame();
  void take_frame();

  // ---- hooks ----
  // Called each time the window comes on screen / leaves it (however it went).
  virtual void on_open() {}
  virtual void on_close() {}
  // Per-frame tick while the window is open.
  virtual void update(double dt) {}
  // True while a field of this window is being typed into.
  virtual bool wants_keys() const { return false; }
  // The bag slots the window holds staged for an offer (a trade's, a gift's, a shop's
  // listing), which nothing else may spend meanwhile; none by default.
  virtual std::set<std::int64_t> staged_slots() const { return {}; }
  // Lets go of the field being typed into (see `focus`).
  virtual void blur();
  // Rows of the list and rows that fit; (0, 0): nothing to scroll.
  virtual std::pair<int, int> scroll_extent() const { return {0, 0}; }
  // Scrolls the list by `rows` within 0 .. max(0, total - visible); false when the
  // position did not change.
  virtual bool scroll_by(int rows);
  // The shared input routine; true when the event was consumed.
  virtual bool handle_event(const Event& event);
  // The frame (or fallback box), the content, then the glows.
  virtual void draw(SDL_Surface* surface);

  // ---- geometry ----
  bool covers(Point pos) const { return rect.contains(pos); }
  Point local(Point pos) const { return {pos.x - rect.x, pos.y - rect.y}; }
  Rect close_rect() const;
  Rect rect_at(int x, int y, int w, int h) const { return {rect.x + x, rect.y + y, w, h}; }
  // -1 on the up arrow (tested first), +1 on the down arrow, else 0 (window-local point).
  int scroll_arrow_at(Point pos) const;
  // Moves the top-left corner, clamped so that 24 pixels of width and the title band
  // stay on screen.
  void _move_to(int x, int y);
  // Ends a title-band drag and a pending close-box press (a modal box took the pointer).
  void let_go();
  KS2_TEST_SEAM bool dragging() const { return _drag.has_value(); }

  // ---- shared art operations ----
  // Adds `add` to the RGB of every pixel of `rect` on `surface` (capped at 255).
  static void _brighten(SDL_Surface* surface, Rect rect, Colour add = HOVER_ADD);
  // The selected-row / active-tab treatment: a translucent gold wash with a rule along
  // its top and bottom rows (the rules replace the wash, then the whole is blended).
  static void highlight(SDL_Surface* surface, Rect rect, Colour wash = SELECT_WASH,
                        Colour rule = SELECT_RULE);
  // Fills `rect` with `colour`, replacing the pixels.
  static void select_fill(SDL_Surface* surface, Rect rect, Colour colour = SELECT_GREEN);
  // A 1-pixel outline on the outermost ring inside `rect`; the inside is left alone.
  static void select_box(SDL_Surface* surface, Rect rect, Colour colour = SELECT_BOX_GOLD);
  // Frame `index` of `sheet` through the interface palette; nothing when it cannot be
  // loaded (logged once per sheet at debug level). The window holds a reference on each
  // frame it was given (SDL's count), so the surface stays whole for the window's life
  // even when the asset store lets its copy go.
  SDL_Surface* sheet_frame(std::string_view sheet, int index) const;

  // ---- authored buttons ----
  // Resets the press state and loads the art of every button of traits().actions;
  // call it from setup() in a window that has buttons.
  void setup_actions();
  SDL_Surface* _action_size(std::string_view name) const;
  std::optional<Rect> action_rect(std::string_view name) const;
  // The first button (in table order) under the window-local `pos`.
  std::optional<std::string> action_at(Point pos) const;
  // Press tracking: the button's name on a left release over the button the press
  // started on, else nothing.
  std::optional<std::string> action_click(const Event& event, Point pos);
  void draw_actions(SDL_Surface* surface) const;

  // ---- tab strips ----
  using TabArt = std::array<SDL_Surface*, 3>;  // normal, hover, selected (null: none)
  std::vector<TabArt> load_tabs(std::string_view sheet, std::span<const std::array<int, 3>> triples) const;
  void draw_tab_strip(SDL_Surface* surface, std::span<const TabArt> art, std::span<const Point> anchors,
                      int selected, std::optional<int> hot = std::nullopt) const;

  // ---- text ----
  // `s` inside the window-local field box `box` (text::blit_in: inset 5, translated,
  // centred vertically, narrowed or cut to fit).
  void value(SDL_Surface* surface, Rect box, std::string_view s, Colour colour = text::WHITE,
             std::string_view align = "left", int size = text::SIZE_BODY) const;
  // `s` with its top-left at the window-local (x, y), translated, no shadow.
  void label(SDL_Surface* surface, int x, int y, std::string_view s, Colour colour = text::GOLD,
             int size = text::SIZE_BODY) const;

  // ---- fields ----
  App& app;
  Character character;
  SDL_Surface* surf = nullptr;  // the frame (the asset store's, or the window's own)
  Rect rect;
  bool close_hover = false;
  bool _close_pressed = false;
  std::optional<Point> _drag;  // grab offset while the title band is dragged
  int _arrow_hot = 0;
  int scroll = 0;
  bool want_close = false;
  // The card to show at the pointer; the manager draws the frontmost window's.
  std::shared_ptr<const HoverCard> tooltip;
  // Set by the manager right after construction; null for a window built elsewhere.
  WindowManager* manager = nullptr;
  // A window with a text field: true / false while its single field is (not) typed
  // into, or the name of the field typed into; monostate when no field is.
  std::variant<std::monostate, bool, std::string> focus;

  // Buttons (setup_actions).
  std::optional<std::string> hot_action;
  std::optional<std::string> pressed_action;
  std::map<std::string, std::vector<SDL_Surface*>, std::less<>> action_art;

 protected:
  // The frame; nothing for the fallback box. Bag-shaped windows override it (a surface
  // they make must be kept by the window itself).
  virtual SDL_Surface* _load();
  // Builds per-window state once the frame and the rectangle exist.
  virtual void setup() {}
  // An event at the window-local `pos`; true when the window handled it.
  virtual bool content_event(const Event& event, Point pos) { return false; }
  // A key press, offered only while wants_keys(); false lets it fall through.
  virtual bool content_key(const Event& event) { return false; }
  // The dynamic values over the frame, in interface coordinates.
  virtual void draw_content(SDL_Surface* surface) {}
  // A window-local point over which a right press must not close the window.
  virtual bool keeps_right_click(Point pos) const { return false; }

 private:
  bool built_ = false;
  bool frame_let_go_ = false;
  // The frames handed out, by (sheet, index).
  mutable std::map<std::pair<std::string, int>, std::shared_ptr<SDL_Surface>> held_frames_;
};

// A window of class T, built (frame loaded, setup run), with no manager.
template <class T>
std::unique_ptr<T> make_window(App& app, const Character& character) {
  auto w = std::make_unique<T>(app, character);
  w->build();
  return w;
}

namespace testing {
// Forgets which sheets were reported missing.
void reset_missing_art();
}  // namespace testing

}  // namespace ks2::client::ui
