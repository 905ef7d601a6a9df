// What the front screens (menu, information pages, server selection) share: their
// guarded art accessors, the eased hover levels, the pop of a hovered control, the
// rectangle rule, and the few plain shapes they draw (outlines, rings, discs).
//
// Art on these screens is optional: an accessor answers nothing on any error of the
// asset store, and the store's surfaces are never drawn into (they are scaled or copied
// first). Main thread only.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "client/gfx/surface.h"
#include "client/shell/events.h"
#include "client/shell/screen.h"
#include "client/ui/font.h"

namespace ks2::client {
class App;
}

namespace ks2::client::screens::front {

// Rate of the eased hover level of every front-screen control, per second.
inline constexpr double HOVER_SPEED = 14.0;
// At or below this a hover level draws the control at rest.
inline constexpr double REST_LEVEL = 0.01;
// Brightening added to each colour channel at full hover.
inline constexpr int BRIGHTEN = 40;

// (x, y, width, height) in interface pixels; holds (px, py) when x <= px < x + w and
// y <= py < y + h.
struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool contains(Point p) const { return x <= p.x && p.x < x + w && y <= p.y && p.y < y + h; }
  int right() const { return x + w; }
  int bottom() const { return y + h; }
  int centre_y() const { return y + h / 2; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// A w x h rectangle centred on (cx, cy): top-left at (cx - w/2, cy - h/2), halves floored.
Rect centred(int w, int h, Point c);
// A w x h rectangle with the middle of its right edge on (rx, cy).
Rect right_middle(int w, int h, Point rc);

// The picture at `rel` from the application's asset store, nothing on any error (or when
// this build holds no art).
gfx::Surface load_bg(App& app, std::string_view rel);
// Frame `index` of the sheet `sheet` at `hue`: the store's cached surface (never drawn
// into), nothing on any error.
SDL_Surface* ui_frame(App& app, std::string_view sheet, int index, double hue);

// The level eased one pass toward `target`: level + (target - level) * min(1, dt * speed).
double ease(double level, double target, double dt, double speed = HOVER_SPEED);

// A side scaled by `scale`: the nearest whole number (halves to even), at least 1.
int scaled_side(int side, double scale);
// `surf` smoothly scaled by `scale` into a new surface; nothing (use `surf` itself) when
// |scale - 1| < 0.002.
gfx::Surface scaled(SDL_Surface* surf, double scale);
// Adds `add` to red, green and blue of every pixel, saturating at 255; alpha unchanged.
void brighten(SDL_Surface* s, int add);
// The hovered look of a control: nothing (draw `surf` itself) at a level of 0.01 or less;
// otherwise a new surface scaled by 1 + (pop - 1) * h and brightened by trunc(40 * h).
gfx::Surface pop(SDL_Surface* surf, double h, double pop);

// The background: `bg` at (0, 0), or the whole surface filled with `fallback` (design
// name: _bg, the roster screens' background).
void draw_bg(SDL_Surface* surface, const gfx::Surface& bg, gfx::Rgba fallback);

// ---- Plain shapes (1 pixel = one interface pixel, opaque colour) ----

// Fills `r` (clipped to the surface).
void fill_rect(SDL_Surface* s, const Rect& r, gfx::Rgba c);
// An outline `width` pixels wide inside `r`; `radius` rounds its corners.
void outline(SDL_Surface* s, const Rect& r, gfx::Rgba c, int width = 1, int radius = 0);
// A circle of radius `r` about (cx, cy): a ring `width` pixels wide, or filled when
// `width` is 0.
void circle(SDL_Surface* s, Point c, int r, gfx::Rgba colour, int width = 0);
// A straight line from `a` to `b` (both ends included), drawn with a square pen
// `width` pixels wide.
void line(SDL_Surface* s, Point a, Point b, gfx::Rgba c, int width = 1);
// Blends `src` over `dst` with its centre at `c`.
void blit_centred(SDL_Surface* src, SDL_Surface* dst, Point c);

// ---- Clicks ----

// The front screens' pointer rule for one event: motion moves the hover (`screen`'s
// set_hover); a left press records the control under the pointer in `pressed` (nothing
// over empty space); a left release clears the record and answers the control to carry
// out when it is the recorded one. `handled` is false for every other event.
struct Click {
  bool handled = false;
  std::optional<std::string> activate;
};
Click pointer_event(Screen& screen, const Event& event, std::optional<std::string>& pressed,
                    const std::function<std::optional<std::string>(Point)>& hit);

// ---- The road from the menu ----

// Where the menu's road leads once it is taken: the usual way; the information pages open
// on their getting-started article (Help); the log-in screen opens on its registration form
// (New Account). The screen that honours it takes it; the menu clears it on entry.
enum class Errand { None, Help, Register };
void set_errand(Errand errand);
// The errand set, which is cleared.
Errand take_errand();
// The errand set, left as it is.
Errand errand();

// ---- The pointer ----

// The pointer's current position in window pixels (SDL's mouse state).
Point pointer();
// The effects' clock: SDL's millisecond tick count / 1000.0, read once per drawn frame.
double effects_time();
// The same clock in whole milliseconds (what a blinking caret counts in).
std::int64_t tick_ms();

// A drawing colour as the fonts take it (opaque).
inline ui::Colour ink(gfx::Rgba c) {
  return {c.r, c.g, c.b, 255};
}

namespace testing {
// Stands in for the effects' clock (nothing: SDL's again).
void set_time(std::optional<double> t);
// Stands in for the pointer's window position (nothing: SDL's again).
void set_pointer(std::optional<Point> pos);
}  // namespace testing

}  // namespace ks2::client::screens::front
