/*
 * Gives the front screens one set of small operations over SDL surfaces, the asset store and the
 * pointer. Pixel work goes through row, argb and put, which take a surface to have 32-bit pixels.
 * The hover look is built in steps: ease moves a level, pop turns that level into an enlarged and
 * brightened copy, and blit_centred can place it. The pointer, the clock and the errand each sit
 * in a function-local static that lasts from one screen to the next.
 */
#include "client/screens/front.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "client/assets/loader.h"
#include "client/shell/app.h"

namespace ks2::client::screens::front {

namespace {

// While this is empty, pointer() asks SDL; a value set here is answered instead until it is
// cleared.
std::optional<Point>& pointer_override() {
  static std::optional<Point> pos;
  return pos;
}

std::optional<double>& time_override() {
  static std::optional<double> t;
  return t;
}

// The pitch counts bytes and may exceed four times the width, so the offset is added to a byte
// pointer before the cast to pixels.
Uint32* row(SDL_Surface* s, int y) {
  return reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) +
                                   static_cast<std::ptrdiff_t>(y) * s->pitch);
}

Uint32 argb(SDL_Surface* s, gfx::Rgba c) {
  return SDL_MapRGBA(s->format, c.r, c.g, c.b, c.a);
}

// SDL keeps a clip rectangle inside its surface, so this one test both honours the clip and keeps
// the write within the pixel memory. Shapes may therefore run over the edges.
void put(SDL_Surface* s, int x, int y, Uint32 v) {
  const SDL_Rect& clip = s->clip_rect;
  if (x < clip.x || y < clip.y || x >= clip.x + clip.w || y >= clip.y + clip.h) return;
  row(s, y)[x] = v;
}

}  // namespace

Rect centred(int w, int h, Point c) {
  return {c.x - w / 2, c.y - h / 2, w, h};
}

// For example, a 20 x 11 rectangle at (100, 50) gets its top-left at (80, 45), because 11 / 2
// gives 5.
Rect right_middle(int w, int h, Point rc) {
  return {rc.x - w, rc.y - h / 2, w, h};
}

gfx::Surface load_bg(App& app, std::string_view rel) {
  try {
    auto* store = app.assets ? app.assets->store() : nullptr;
    if (!store) return nullptr;
    auto image = store->bmp(rel);
    // release() hands the picture over to the returned surface, which frees it; the caller owns
    // the result, unlike that of ui_frame.
    return gfx::Surface(image.release());
  } catch (const std::exception&) {
    return nullptr;
  }
}

SDL_Surface* ui_frame(App& app, std::string_view sheet, int index, double hue) {
  try {
    auto* store = app.assets ? app.assets->store() : nullptr;
    if (!store) return nullptr;
    return store->frame(sheet, index, hue);
  } catch (const std::exception&) {
    return nullptr;
  }
}

double ease(double level, double target, double dt, double speed) {
  // The cap at 1 makes a slow frame land on the target instead of passing it: at speed 14, dt 0.05
  // covers 0.7 of the gap, while dt 0.1 would give 1.4 and is cut to 1.
  return level + (target - level) * std::min(1.0, dt * speed);
}

int scaled_side(int side, double scale) {
  return std::max(1, static_cast<int>(std::nearbyint(side * scale)));
}

gfx::Surface scaled(SDL_Surface* surf, double scale) {
  if (std::fabs(scale - 1.0) < 0.002) return nullptr;
  return gfx::scale_smooth(surf, {scaled_side(surf->w, scale), scaled_side(surf->h, scale)});
}

void brighten(SDL_Surface* s, int add) {
  // The channel sums below are unsigned, so a negative `add` could wrap round to a huge value and
  // turn the channel to 255; leaving here prevents that.
  if (add <= 0) return;
  SDL_LockSurface(s);
  for (int y = 0; y < s->h; ++y) {
    Uint32* p = row(s, y);
    for (int x = 0; x < s->w; ++x) {
      const Uint32 v = p[x];
      auto ch = [&](int shift) { return std::min<Uint32>(255, ((v >> shift) & 0xFF) + add) << shift; };
      p[x] = (v & 0xFF000000u) | ch(16) | ch(8) | ch(0);
    }
  }
  SDL_UnlockSurface(s);
}

gfx::Surface pop(SDL_Surface* surf, double h, double pop_factor) {
  if (h <= REST_LEVEL) return nullptr;
  // With a pop factor of 1.04 and h at 0.5 the scale is 1.02, so a side of 100 becomes 102, and
  // the brightening is 20.
  const double scale = 1.0 + (pop_factor - 1.0) * h;
  gfx::Surface out = gfx::scale_smooth(surf, {scaled_side(surf->w, scale), scaled_side(surf->h, scale)});
  brighten(out.get(), static_cast<int>(BRIGHTEN * h));
  return out;
}

void draw_bg(SDL_Surface* surface, const gfx::Surface& bg, gfx::Rgba fallback) {
  if (bg) {
    gfx::blit_blend(bg.get(), surface);
  } else {
    gfx::fill(surface, fallback);
  }
}

void fill_rect(SDL_Surface* s, const Rect& r, gfx::Rgba c) {
  SDL_Rect rect{r.x, r.y, r.w, r.h};
  SDL_FillRect(s, &rect, argb(s, c));
}

void outline(SDL_Surface* s, const Rect& r, gfx::Rgba c, int width, int radius) {
  const Uint32 v = argb(s, c);
  SDL_LockSurface(s);
  for (int y = r.y; y < r.bottom(); ++y) {
    for (int x = r.x; x < r.right(); ++x) {
      // dx and dy are the distances to the nearest vertical and horizontal edge, 0 on the edge
      // itself, so one corner rule serves all four corners.
      const int dx = std::min(x - r.x, r.right() - 1 - x);
      const int dy = std::min(y - r.y, r.bottom() - 1 - y);
      if (radius > 0 && dx < radius && dy < radius) {
        // Corner: the ring between the radius and the radius less the width, about the
        // corner circle's centre.
        const double cx = radius - 0.5 - dx, cy = radius - 0.5 - dy;
        // With radius 6 and width 1, the pixel at dx 0, dy 0 lies 7.78 from the centre and stays
        // empty, while dx 0, dy 5 lies 5.52 away and is drawn, meeting the straight side that
        // starts at dy 6.
        const double d = std::sqrt(cx * cx + cy * cy);
        if (d <= radius && d > radius - width) put(s, x, y, v);
        continue;
      }
      if (dx < width || dy < width) put(s, x, y, v);
    }
  }
  SDL_UnlockSurface(s);
}

void circle(SDL_Surface* s, Point c, int r, gfx::Rgba colour, int width) {
  const Uint32 v = argb(s, colour);
  const double outer = r + 0.5;
  // The -1 lets the centre pixel, at distance 0, pass the inner test, which fills the disc. A ring
  // of radius 10 and width 1 keeps distances from 9.5 up to 10.5.
  const double inner = width > 0 ? r + 0.5 - width : -1.0;
  SDL_LockSurface(s);
  for (int dy = -r; dy <= r; ++dy) {
    for (int dx = -r; dx <= r; ++dx) {
      const double d = std::sqrt(static_cast<double>(dx * dx + dy * dy));
      if (d < outer && d >= inner) put(s, c.x + dx, c.y + dy, v);
    }
  }
  SDL_UnlockSurface(s);
}

// Bresenham's line: dy is held negative, and `err` decides after each point whether to step in x,
// in y or in both. Pens overlap along the way, which is harmless because put overwrites and does
// not blend.
void line(SDL_Surface* s, Point a, Point b, gfx::Rgba c, int width) {
  const Uint32 v = argb(s, c);
  const int dx = std::abs(b.x - a.x), dy = -std::abs(b.y - a.y);
  const int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
  // An odd width centres the pen on the line; an even one reaches one pixel further right and
  // down, so width 2 covers p and p + 1.
  const int lead = (width - 1) / 2;
  int err = dx + dy;
  Point p = a;
  SDL_LockSurface(s);
  for (;;) {
    for (int oy = 0; oy < width; ++oy) {
      for (int ox = 0; ox < width; ++ox) put(s, p.x - lead + ox, p.y - lead + oy, v);
    }
    // Testing after the pen has been drawn includes the end point, and still draws one pen when
    // `a` equals `b`.
    if (p == b) break;
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      p.x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      p.y += sy;
    }
  }
  SDL_UnlockSurface(s);
}

void blit_centred(SDL_Surface* src, SDL_Surface* dst, Point c) {
  const Rect r = centred(src->w, src->h, c);
  gfx::blit_blend(src, dst, r.x, r.y);
}

Click pointer_event(Screen& screen, const Event& event, std::optional<std::string>& pressed,
                    const std::function<std::optional<std::string>(Point)>& hit) {
  const bool left = event.button == SDL_BUTTON_LEFT;
  if (event.type == EventType::MOUSEMOTION && event.pos) {
    screen.set_hover(hit(*event.pos));
    return {true, std::nullopt};
  }
  if (event.type == EventType::MOUSEBUTTONDOWN && left && event.pos) {
    pressed = hit(*event.pos);
    return {true, std::nullopt};
  }
  if (event.type == EventType::MOUSEBUTTONUP && left && event.pos) {
    const auto name = hit(*event.pos);
    // The record is emptied whatever lies under the pointer, so a press on one control released
    // over another activates nothing and leaves nothing behind for the next release.
    const auto was = std::exchange(pressed, std::nullopt);
    if (name && name == was) return {true, name};
    return {true, std::nullopt};
  }
  return {};
}

namespace {
Errand& errand_slot() {
  static Errand slot = Errand::None;
  return slot;
}
}  // namespace

void set_errand(Errand errand) {
  errand_slot() = errand;
}

Errand take_errand() {
  // Reading and clearing in one step means an errand is honoured once; a second take answers None.
  return std::exchange(errand_slot(), Errand::None);
}

Errand errand() {
  return errand_slot();
}

Point pointer() {
  if (pointer_override()) return *pointer_override();
  int x = 0, y = 0;
  SDL_GetMouseState(&x, &y);
  return {x, y};
}

double effects_time() {
  if (time_override()) return *time_override();
  return SDL_GetTicks() / 1000.0;
}

std::int64_t tick_ms() {
  // Built on effects_time, so a clock set by testing::set_time moves this one too.
  return static_cast<std::int64_t>(effects_time() * 1000.0);
}

namespace testing {
void set_time(std::optional<double> t) {
  time_override() = t;
}
void set_pointer(std::optional<Point> pos) {
  pointer_override() = pos;
}
}  // namespace testing

}  // namespace ks2::client::screens::front
