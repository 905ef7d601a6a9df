/*
 * Gives windows their shared behaviour: loading sheet art, dragging, closing and scrolling, and
 * drawing buttons, tabs and text. The close box, arrows and buttons are placed by traits()
 * relative to the window's corner, and rect holds that corner on the screen. build() loads the
 * frame and resets the state; after that handle_event() changes scroll, hover and want_close, and
 * draw() paints from the scroll and hover state. The raw surface pointers in surf, action_art and
 * the tab art stay valid because held_frames_ holds the frames behind them.
 */
#include "client/ui/window.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include "client/assets/loader.h"
#include "client/gfx/surface.h"
#include "client/shell/reach.h"
#include "core/arith.h"
#include "core/log.h"

namespace ks2::client::ui {

namespace {

auto logger() {
  static auto l = core::log::get("ks2.ui");
  return l;
}

// std::less<> lets a string_view be looked up without building a string first.
std::set<std::string, std::less<>>& missing_sheets() {
  static std::set<std::string, std::less<>> sheets;
  return sheets;
}

// Logs a frame that could not be loaded, once per sheet for the run.
void report_missing(std::string_view sheet, int index, std::string_view why) {
  auto& seen = missing_sheets();
  if (seen.contains(sheet)) return;
  seen.emplace(sheet);
  logger()->debug("window art {} frame {} not loaded: {}", sheet, index, why);
}

// Turns both a missing store and an error from it into null, so callers need only a null test and
// a window without art still works.
SDL_Surface* load_frame(App& app, std::string_view sheet, int index) {
  auto* store = reach::assets(app) ? reach::assets(app)->store() : nullptr;
  if (!store) {
    report_missing(sheet, index, "no asset store");
    return nullptr;
  }
  try {
    return store->frame(sheet, index, _H);
  } catch (const std::exception& e) {
    report_missing(sheet, index, e.what());
    return nullptr;
  }
}

Uint32 map(SDL_Surface* s, Colour c) {
  return SDL_MapRGBA(s->format, c.r, c.g, c.b, c.a);
}

// Cuts r to the surface and gives nothing when no pixel is left. On a surface 800 wide, x 780 with
// width 40 keeps a width of 20.
std::optional<Rect> clip(SDL_Surface* surface, Rect r) {
  const int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
  const int x1 = std::min(r.right(), surface->w), y1 = std::min(r.bottom(), surface->h);
  if (x1 <= x0 || y1 <= y0) return std::nullopt;
  return Rect{x0, y0, x1 - x0, y1 - y0};
}

void outline(SDL_Surface* surface, Rect r, Colour c) {
  if (r.w <= 0 || r.h <= 0) return;
  const Uint32 v = map(surface, c);
  // right() and bottom() lie one past the last pixel, so the far edges step back by one to stay
  // inside r.
  SDL_Rect edges[4] = {
      {r.x, r.y, r.w, 1}, {r.x, r.bottom() - 1, r.w, 1}, {r.x, r.y, 1, r.h}, {r.right() - 1, r.y, 1, r.h}};
  for (auto& e : edges) SDL_FillRect(surface, &e, v);
}

// The floor of (a - b) / 2.
int half_diff(int a, int b) {
  // Flooring rounds the same way for either sign: 20 and 23 give -2, where plain division would
  // give -1.
  return core::floor_div(a - b, 2);
}

}  // namespace

Window::Window(App& app, Character character) : app(app), character(std::move(character)) {}

void Window::build() {
  if (built_) return;
  // Set before setup(), so a build() call made from inside it returns at once.
  built_ = true;
  surf = _load();
  const auto& t = traits();
  rect = {t.pos.x, t.pos.y, surf ? surf->w : FALLBACK_W, surf ? surf->h : FALLBACK_H};
  close_hover = false;
  _close_pressed = false;
  _drag.reset();
  _arrow_hot = 0;
  scroll = 0;
  want_close = false;
  tooltip.reset();
  // Comes last, so setup() finds the window placed and its own changes are not overwritten by the
  // resets above.
  setup();
}

// Lets go only when surf is still the very surface held under the traits' sheet and frame; other
// art in surf is left alone. surf is cleared along with the hold so that it cannot dangle, and
// draw() uses the plain fill until take_frame().
void Window::let_go_frame() {
  const auto& t = traits();
  if (!surf || !t.sheet) return;
  const auto it = held_frames_.find(std::pair{std::string(*t.sheet), t.frame});
  if (it == held_frames_.end() || it->second.get() != surf) return;
  held_frames_.erase(it);
  surf = nullptr;
  frame_let_go_ = true;
}

void Window::take_frame() {
  // The exchange clears the flag, so a second call loads nothing and a window that kept its frame
  // is untouched.
  if (!std::exchange(frame_let_go_, false)) return;
  surf = _load();
}

SDL_Surface* Window::_load() {
  const auto& t = traits();
  if (!t.sheet) return nullptr;
  return sheet_frame(*t.sheet, t.frame);
}

// A bool focus stays a bool and turns false, while a named field goes back to the empty state.
void Window::blur() {
  if (auto* b = std::get_if<bool>(&focus)) {
    *b = false;
  } else if (std::holds_alternative<std::string>(focus)) {
    focus = std::monostate{};
  }
}

bool Window::scroll_by(int rows) {
  const auto [total, visible] = scroll_extent();
  // With 20 rows, 8 visible and scroll 10, a step of 5 stops at 12. When all rows fit the limit is
  // 0, never negative.
  const int want = std::max(0, std::min(scroll + rows, std::max(0, total - visible)));
  if (want == scroll) return false;
  scroll = want;
  return true;
}

Rect Window::close_rect() const {
  const Rect& c = traits().close;
  return {rect.x + c.x, rect.y + c.y, c.w, c.h};
}

// Takes a point relative to the window, whereas close_rect() is in screen coordinates. The result
// is the row step that handle_event() passes to scroll_by().
int Window::scroll_arrow_at(Point pos) const {
  const auto& t = traits();
  if (t.up && t.up->contains(pos)) return -1;
  if (t.down && t.down->contains(pos)) return 1;
  return 0;
}

void Window::_move_to(int x, int y) {
  const int drag_h = traits().drag_h;
  // At least 24 pixels of the width stay on the screen: a window 300 wide can go left to x -276.
  // Below, the top stops where the drag strip, or the whole of a shorter window, still fits.
  rect.x = std::max(24 - rect.w, std::min(x, SCREEN_W - 24));
  rect.y = std::max(0, std::min(y, SCREEN_H - std::min(drag_h, rect.h)));
}

// Forgets a drag or close press in progress, so a later release neither closes the window nor
// counts as the end of a drag.
void Window::let_go() {
  _drag.reset();
  _close_pressed = false;
}

// True means the event is used up. For a left press the order decides who gets it: the close box,
// the arrows, the content and last the drag strip, so a drag starts only where the content
// declined the press.
bool Window::handle_event(const Event& event) {
  const auto& t = traits();
  const Point pos = event.pos.value_or(Point{});
  switch (event.type) {
    case EventType::MOUSEBUTTONDOWN:
      if (event.button == 3) {
        if (!covers(pos)) return false;
        const Point at = local(pos);
        // The content sees a right press only if the traits ask for it. A press on the window is
        // used up in any case, even when a modal window declines to close.
        if ((t.content_right && content_event(event, at)) || keeps_right_click(at)) return true;
        if (t.right_closes && !t.modal) want_close = true;
        return true;
      }
      if (event.button == 1) {
        if (!covers(pos)) return false;
        if (t.closable && close_rect().contains(pos)) {
          _close_pressed = true;
          return true;
        }
        if (const int step = scroll_arrow_at(local(pos)); step != 0) {
          scroll_by(step);
          return true;
        }
        if (content_event(event, local(pos))) return true;
        // Stores where inside the window it was grabbed, so it does not jump to the pointer.
        // Grabbed at 130 with its left edge at 100, the offset is 30, and a pointer at 200 puts
        // the edge at 170.
        if (pos.y - rect.y < t.drag_h) _drag = Point{pos.x - rect.x, pos.y - rect.y};
        return true;
      }
      return false;
    case EventType::KEYDOWN:
      return content_key(event);
    case EventType::MOUSEWHEEL:
      // A positive wheel.y moves toward the first row, hence the minus. The event counts as used
      // even at the end of the list.
      scroll_by(-event.wheel.y * t.wheel_rows);
      return true;
    case EventType::MOUSEMOTION:
      // During a drag the content and the hover marks see no motion.
      if (_drag) {
        _move_to(pos.x - _drag->x, pos.y - _drag->y);
        return true;
      }
      close_hover = t.closable && close_rect().contains(pos);
      _arrow_hot = scroll_arrow_at(local(pos));
      // Sent even when the pointer is outside the window, which lets the content drop a hover mark
      // of its own.
      content_event(event, local(pos));
      return covers(pos);
    case EventType::MOUSEBUTTONUP: {
      if (event.button != 1) return false;
      const bool was_dragging = _drag.has_value();
      _drag.reset();
      // Both marks are cleared before any return below, so neither outlives the release. Closing
      // needs press and release on the box; sliding off it cancels.
      const bool pressed = std::exchange(_close_pressed, false);
      if (pressed && close_rect().contains(pos)) {
        want_close = true;
        return true;
      }
      if (was_dragging) return true;
      if (covers(pos)) {
        content_event(event, local(pos));
        return true;
      }
      return false;
    }
    default:
      return false;
  }
}

void Window::draw(SDL_Surface* surface) {
  const auto& t = traits();
  if (surf) {
    gfx::blit_blend(surf, surface, rect.x, rect.y);
  } else {
    SDL_Rect r = rect.sdl();
    SDL_FillRect(surface, &r, map(surface, FALLBACK_FILL));
    outline(surface, rect, FALLBACK_RIM);
  }
  // Content goes over the frame, and the glows come after it so that they brighten what is finally
  // shown.
  draw_content(surface);
  if (t.closable && close_hover && surf) _brighten(surface, close_rect());
  if (_arrow_hot != 0 && surf) {
    const auto [total, visible] = scroll_extent();
    const int at = _arrow_hot > 0 ? scroll + t.wheel_rows : scroll - 1;
    const auto& arrow = _arrow_hot > 0 ? t.down : t.up;
    if (arrow && ((0 <= at && at <= std::max(0, total - visible)) || (_arrow_hot < 0 && scroll != 0)))
      _brighten(surface, rect_at(arrow->x, arrow->y, arrow->w, arrow->h));
  }
}

// ---- shared art operations ----

void Window::_brighten(SDL_Surface* surface, Rect r, Colour add) {
  // Clipping first means that a rectangle off the surface costs nothing and the glow is no larger
  // than what shows.
  const auto c = clip(surface, r);
  if (!c) return;
  auto glow = gfx::make_surface({c->w, c->h}, false);
  gfx::fill(glow.get(), {add.r, add.g, add.b, 255});
  gfx::add_onto(glow.get(), surface, c->x, c->y);
}

void Window::highlight(SDL_Surface* surface, Rect r, Colour wash_colour, Colour rule_colour) {
  if (r.w <= 0 || r.h <= 0) return;
  auto wash = gfx::make_surface({r.w, r.h}, true);
  gfx::fill(wash.get(), {wash_colour.r, wash_colour.g, wash_colour.b, wash_colour.a});
  const gfx::Rgba rule{rule_colour.r, rule_colour.g, rule_colour.b, rule_colour.a};
  // The rules are written into the wash before the one blend, so they replace its colour in the
  // top and bottom rows instead of mixing with it.
  for (int x = 0; x < r.w; ++x) {
    gfx::set_pixel(wash.get(), x, 0, rule);
    gfx::set_pixel(wash.get(), x, r.h - 1, rule);
  }
  gfx::blit_blend(wash.get(), surface, r.x, r.y);
}

// SDL_FillRect overwrites without blending, so this covers what lies beneath, unlike highlight();
// draw it before the text it should sit behind.
void Window::select_fill(SDL_Surface* surface, Rect r, Colour colour) {
  SDL_Rect s = r.sdl();
  SDL_FillRect(surface, &s, map(surface, colour));
}

void Window::select_box(SDL_Surface* surface, Rect r, Colour colour) {
  outline(surface, r, colour);
}

// The pointer stays good while its entry remains in held_frames_, so callers may keep it raw. A
// frame that failed to load is not remembered, and the next call asks the store again.
SDL_Surface* Window::sheet_frame(std::string_view sheet, int index) const {
  std::pair<std::string, int> key{std::string(sheet), index};
  if (auto it = held_frames_.find(key); it != held_frames_.end()) return it->second.get();
  SDL_Surface* frame = load_frame(app, sheet, index);
  if (frame) held_frames_.emplace(std::move(key), gfx::keep_alive(frame));
  return frame;
}

// ---- authored buttons ----

void Window::setup_actions() {
  hot_action.reset();
  pressed_action.reset();
  action_art.clear();
  const auto& t = traits();
  for (const Action& a : t.actions) {
    std::vector<SDL_Surface*> states;
    // A state without art keeps its slot as null, because draw_actions() reads the index as the
    // state: 0 normal, 1 hover, 2 pressed.
    for (std::size_t i = 0; i < a.count; ++i)
      states.push_back(a.frames[i] ? sheet_frame(t.action_sheet, *a.frames[i]) : nullptr);
    action_art[std::string(a.name)] = std::move(states);
  }
}

SDL_Surface* Window::_action_size(std::string_view name) const {
  const auto it = action_art.find(name);
  if (it == action_art.end()) return nullptr;
  // The first state that has art gives the size, so a button lacking its normal frame can still be
  // hit.
  for (SDL_Surface* s : it->second)
    if (s) return s;
  return nullptr;
}

// Relative to the window, like the point action_at() tests against it. A button with no art at all
// has no rectangle and cannot be clicked.
std::optional<Rect> Window::action_rect(std::string_view name) const {
  SDL_Surface* art = _action_size(name);
  if (!art) return std::nullopt;
  for (const Action& a : traits().actions)
    if (a.name == name) return Rect{a.pos.x, a.pos.y, art->w, art->h};
  return std::nullopt;
}

// Where buttons overlap, the first in the traits' order wins.
std::optional<std::string> Window::action_at(Point pos) const {
  for (const Action& a : traits().actions) {
    const auto r = action_rect(a.name);
    if (r && r->contains(pos)) return std::string(a.name);
  }
  return std::nullopt;
}

// Names an action only on release, and only if the press began on the same one. A press on empty
// ground stores nothing and so replaces any older press.
std::optional<std::string> Window::action_click(const Event& event, Point pos) {
  if (event.button != 1) return std::nullopt;
  if (event.type == EventType::MOUSEBUTTONDOWN) {
    pressed_action = action_at(pos);
    return std::nullopt;
  }
  if (event.type == EventType::MOUSEBUTTONUP) {
    auto p = std::exchange(pressed_action, std::nullopt);
    if (p && action_at(pos) == p) return p;
  }
  return std::nullopt;
}

void Window::draw_actions(SDL_Surface* surface) const {
  for (const Action& a : traits().actions) {
    const auto it = action_art.find(a.name);
    static const std::vector<SDL_Surface*> none;
    const auto& states = it == action_art.end() ? none : it->second;
    SDL_Surface* normal = states.empty() ? nullptr : states[0];
    SDL_Surface* hover = states.size() > 1 ? states[1] : nullptr;
    // With fewer than three states the hover art serves as pressed. A null third slot does not
    // fall back here, so the button then shows its hover or normal look.
    SDL_Surface* pressed = states.size() > 2 ? states[2] : hover;
    SDL_Surface* chosen = normal;
    if (pressed_action == a.name && pressed) {
      chosen = pressed;
    } else if (hot_action == a.name && hover) {
      chosen = hover;
    }
    if (!chosen) continue;
    // Centres art of another height on the normal frame: 20 against 24 gives -2, two more pixels
    // above and below.
    const int dy = normal ? half_diff(normal->h, chosen->h) : 0;
    gfx::blit_blend(chosen, surface, rect.x + a.pos.x, rect.y + a.pos.y + dy);
  }
}

// ---- tab strips ----

std::vector<Window::TabArt> Window::load_tabs(std::string_view sheet,
                                              std::span<const std::array<int, 3>> triples) const {
  std::vector<TabArt> out;
  // A triple lists normal, hover and selected, the order in which draw_tab_strip() unpacks a
  // TabArt.
  for (const auto& t : triples)
    out.push_back({sheet_frame(sheet, t[0]), sheet_frame(sheet, t[1]), sheet_frame(sheet, t[2])});
  return out;
}

void Window::draw_tab_strip(SDL_Surface* surface, std::span<const TabArt> art, std::span<const Point> anchors,
                            int selected, std::optional<int> hot) const {
  // Stops at the shorter list, so art without an anchor, or the reverse, is passed over.
  const std::size_t n = std::min(art.size(), anchors.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto& [normal, hover, sel] = art[i];
    const int index = static_cast<int>(i);
    // Selected wins over hot, and a tab lacking the chosen art falls back to its normal frame.
    SDL_Surface* chosen = index == selected ? sel : (hot && *hot == index) ? hover : normal;
    if (!chosen) chosen = normal;
    if (!chosen) continue;
    const int dy = normal ? half_diff(normal->h, chosen->h) : 0;
    gfx::blit_blend(chosen, surface, rect.x + anchors[i].x, rect.y + anchors[i].y + dy);
  }
}

// ---- text ----

void Window::value(SDL_Surface* surface, Rect box, std::string_view s, Colour colour, std::string_view align,
                   int size) const {
  text::blit_in(surface, rect_at(box.x, box.y, box.w, box.h).sdl(), s, colour, size, align);
}

// x and y count from the window's corner, so the text follows the window when it is dragged.
void Window::label(SDL_Surface* surface, int x, int y, std::string_view s, Colour colour, int size) const {
  text::blit(surface, rect.x + x, rect.y + y, s, colour, size);
}

namespace testing {
// Forgets which sheets were reported, so the same sheet can be logged again within one run.
void reset_missing_art() {
  missing_sheets().clear();
}
}  // namespace testing

}  // namespace ks2::client::ui
