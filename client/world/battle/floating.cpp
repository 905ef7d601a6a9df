// The rising numbers, drifting words and pinned frame runs over the battle field, and the
// place each stands on every frame (see effects.h).
#include <algorithm>
#include <cmath>

#include "client/world/battle/effects.h"

namespace ks2::client::world::battle {

namespace {

// A clock step that is not a finite, non-negative number counts as no time.
double step(double dt) {
  // A NaN let into a clock would stay there and make every later lifetime test false, ending the
  // effect at once; a negative step would run it backwards.
  return std::isfinite(dt) && dt > 0.0 ? dt : 0.0;
}

// A mirrored copy of `src`, left to right.
gfx::Surface mirrored(SDL_Surface* src) {
  gfx::Surface out = gfx::copy_surface(src);
  for (int y = 0; y < out->h; ++y) {
    // Pixels are read from `src` and not from the copy, whose left half is already overwritten by
    // the time the right half needs it.
    for (int x = 0; x < out->w; ++x) gfx::set_pixel(out.get(), x, y, gfx::pixel(src, src->w - 1 - x, y));
  }
  return out;
}

// Blends `src` onto `dst` at (x, y) through its per-pixel alpha times `alpha`, then
// sets the shared surface back to full opacity and its own blend mode.
void blit_faded(SDL_Surface* src, SDL_Surface* dst, int x, int y, int alpha) {
  SDL_BlendMode mode = SDL_BLENDMODE_BLEND;
  SDL_GetSurfaceBlendMode(src, &mode);
  SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_BLEND);
  SDL_SetSurfaceAlphaMod(src, static_cast<Uint8>(std::clamp(alpha, 0, 255)));
  // SDL ignores this rectangle's size and writes back the clipped area it drew, so `note_drawn`
  // has to come after the blit.
  SDL_Rect at{x, y, 0, 0};
  SDL_BlitSurface(src, nullptr, dst, &at);
  gfx::note_drawn(dst, at);
  SDL_SetSurfaceAlphaMod(src, 255);
  SDL_SetSurfaceBlendMode(src, mode);
}

}  // namespace

// ---- Placement ------------------------------------------------------------------------------

void Marker::_anchor(const Unit* a, double bx, double by) {
  anchor = a;
  dx = 0.0;
  dy = 0.0;
  if (anchor) {
    // A number born at x 310 over a fighter at 300 keeps dx 10; with the fighter at 340 and the
    // camera at 100 it stands at 250.
    dx = bx - anchor->pos[0];
    dy = by - anchor->pos[1];
  }
}

std::pair<int, int> Marker::_at(int cam) const {
  // Without an anchor the point is already in screen coordinates, so the camera is not subtracted.
  if (!anchor) return {trunc_int(x), trunc_int(y)};
  return {trunc_int(anchor->pos[0] + dx) - cam, trunc_int(anchor->pos[1] + dy)};
}

// ---- FloatingNumber -------------------------------------------------------------------------

FloatingNumber::FloatingNumber(const std::array<gfx::Surface, 10>& digits, double bx, double by,
                               std::string txt, const Unit* a, double rise_time)
    : text(std::move(txt)), rise_t(rise_time), digits_(digits) {
  x = bx;
  y = by;
  t = 0.0;
  _anchor(a, bx, by);
}

bool FloatingNumber::update(double dt) {
  t += step(dt);
  return t < NUMBER_T;
}

double FloatingNumber::rise() const {
  // The climb stops at `rise_t`, and the number then hangs at its peak until its time is up.
  return NUMBER_RISE_SPEED * std::min(t, rise_t);
}

int FloatingNumber::opacity() const {
  if (t < NUMBER_T - NUMBER_FADE_T) return 255;
  // Halfway through the fade this gives 127; the floor of 0 covers a draw after the clock has
  // passed NUMBER_T.
  return std::max(0, trunc_int(255.0 * (NUMBER_T - t) / NUMBER_FADE_T));
}

void FloatingNumber::draw(SDL_Surface* surface, int cam) {
  std::vector<SDL_Surface*> glyphs;
  std::vector<int> widths;
  for (char ch : text) {
    if (ch < '0' || ch > '9') continue;
    SDL_Surface* g = digits_[static_cast<std::size_t>(ch - '0')].get();
    if (!g) continue;
    glyphs.push_back(g);
    // Widths are kept only for glyphs that will be drawn, so skipped characters do not push the
    // number off centre.
    widths.push_back(g->w);
  }
  if (glyphs.empty()) return;
  const auto [ax, ay] = _at(cam);
  const double climb = rise();
  const int alpha = opacity();
  int left = ax - floor_int(floating_number_width(widths) / 2.0);
  for (SDL_Surface* g : glyphs) {
    // Each glyph is raised by its own height, which keeps digits of different heights on one
    // baseline.
    blit_faded(g, surface, left, trunc_int(ay - climb - g->h), alpha);
    left += g->w - FLOAT_GLYPH_OVERLAP;
  }
}

// ---- FloatingSprite -------------------------------------------------------------------------

FloatingSprite::FloatingSprite(gfx::Surface s, double bx, double by, double lifetime, double climb,
                               const Unit* a)
    : surf(std::move(s)), life(lifetime), rise(climb) {
  x = bx;
  y = by;
  t = 0.0;
  _anchor(a, bx, by);
}

bool FloatingSprite::update(double dt) {
  t += step(dt);
  return t < life;
}

int FloatingSprite::opacity() const {
  if (t < life - FLOAT_SPRITE_FADE_T) return 255;
  // A life shorter than the fade starts partly transparent: 0.2 seconds against 0.25 opens at 204.
  return std::clamp(trunc_int(255.0 * (life - t) / FLOAT_SPRITE_FADE_T), 0, 255);
}

void FloatingSprite::draw(SDL_Surface* surface, int cam) {
  if (!surf) return;
  const double climb = life > 0.0 ? rise * (t / life) : 0.0;
  const auto [ax, ay] = _at(cam);
  blit_faded(surf.get(), surface, ax - surf->w / 2, trunc_int(ay - climb) - surf->h / 2, opacity());
}

// ---- TimedSprite ----------------------------------------------------------------------------

TimedSprite::TimedSprite(std::vector<const Anchored*> run, double bx, double by, double lifetime, bool mirror,
                         bool add, const Unit* a)
    : frames(std::move(run)), life(lifetime), flip(mirror), additive(add) {
  // Dropping null frames here lets `draw` dereference whatever `index` picks, and the life is
  // shared among the frames that remain.
  std::erase(frames, nullptr);
  x = bx;
  y = by;
  t = 0.0;
  _anchor(a, bx, by);
}

bool TimedSprite::update(double dt) {
  t += step(dt);
  return t < life;
}

std::size_t TimedSprite::index() const {
  const auto n = static_cast<double>(frames.size());
  // Written as a negation so that a NaN life also lands here, before the division.
  if (frames.empty() || !(life > 0.0)) return 0;
  // With 4 frames over 0.4 seconds, a clock of 0.25 gives 2.5 and so frame 2; the upper clamp
  // holds the last frame once the clock reaches `life`.
  const double k = std::clamp(std::trunc(t / life * n), 0.0, n - 1.0);
  return static_cast<std::size_t>(k);
}

void TimedSprite::draw(SDL_Surface* surface, int cam) {
  // An empty run draws nothing but still lives out its time.
  if (frames.empty()) return;
  const Anchored& f = *frames[index()];
  if (!f.surface) return;
  SDL_Surface* image = f.surface.get();
  int ax = f.ax;
  // Declared outside the branch because `image` points into it until the blit is done.
  gfx::Surface flipped;
  if (flip) {
    flipped = mirrored(image);
    image = flipped.get();
    // The anchor is mirrored with the picture: 10 in a frame 64 wide becomes 54.
    ax = image->w - ax;
  }
  const auto [px, py] = _at(cam);
  if (additive) {
    gfx::add_onto(image, surface, px - ax, py - f.ay);
  } else {
    gfx::blit_blend(image, surface, px - ax, py - f.ay);
  }
}

// ---- The restore sparkle's seam ---------------------------------------------------------------

SparkleMaker& heal_sparkle_maker() {
  // Built on first call, so it can be installed even during static initialisation. It starts
  // empty, and calling an empty std::function throws, so callers must test it first.
  static SparkleMaker maker;
  return maker;
}

}  // namespace ks2::client::world::battle
