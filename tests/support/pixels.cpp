/*
 * Compares and counts pixels of drawn surfaces for test assertions. The whole-surface checks share
 * one scan, all_pixels, while the lattice functions sample every few pixels to give a cheap
 * measure of a whole screen. Apart from load_picture, the functions expect non-null surfaces.
 */
#include "tests/support/pixels.h"

#include <SDL_image.h>

#include <algorithm>
#include <set>
#include <tuple>

namespace ks2::test {

using client::ui::pixel_at;

namespace {
// Stops at the first pixel for which `f` is false. A surface without pixels gives true.
template <typename F>
bool all_pixels(const SDL_Surface* s, F f) {
  for (int y = 0; y < s->h; ++y)
    for (int x = 0; x < s->w; ++x)
      if (!f(x, y)) return false;
  return true;
}
}  // namespace

bool same_pixels(const SDL_Surface* a, const SDL_Surface* b) {
  // The scan takes its bounds from `a` alone, so the sizes must match before `b` is read.
  if (a->w != b->w || a->h != b->h) return false;
  return all_pixels(a, [&](int x, int y) { return pixel_at(a, x, y) == pixel_at(b, x, y); });
}

int lit_pixels(const SDL_Surface* s) {
  int n = 0;
  all_pixels(s, [&](int x, int y) {
    n += pixel_at(s, x, y).a != 0;
    // Always true, so that the scan reaches every pixel.
    return true;
  });
  return n;
}

int pixels_of(const SDL_Surface* s, SDL_Rect area, client::ui::Colour c) {
  int n = 0;
  for (int y = std::max(0, area.y); y < std::min(s->h, area.y + area.h); ++y)
    for (int x = std::max(0, area.x); x < std::min(s->w, area.x + area.w); ++x) n += pixel_at(s, x, y) == c;
  return n;
}

bool only_colour_or_clear(const SDL_Surface* s, client::ui::Colour c) {
  return all_pixels(s, [&](int x, int y) {
    auto p = pixel_at(s, x, y);
    return p.a == 0 || p == c;
  });
}

bool uniform(const SDL_Surface* s) {
  // Needs at least one pixel, since the first is read before any bounds are looked at.
  auto first = pixel_at(s, 0, 0);
  return all_pixels(s, [&](int x, int y) { return pixel_at(s, x, y) == first; });
}

client::gfx::Surface load_picture(const std::filesystem::path& p) {
  SDL_Surface* s = IMG_Load(p.c_str());
  if (!s) return nullptr;
  client::gfx::Surface out = client::gfx::copy_surface(s);
  SDL_FreeSurface(s);
  return out;
}

std::size_t lattice_colours(SDL_Surface* s) {
  std::set<std::tuple<int, int, int>> seen;
  for (int y = 0; y < s->h; y += 10)
    for (int x = 0; x < s->w; x += 10) {
      const client::gfx::Rgba c = client::gfx::pixel(s, x, y);
      // Alpha is left out: colours that differ only in transparency count once.
      seen.emplace(c.r, c.g, c.b);
    }
  return seen.size();
}

int lattice_differences(SDL_Surface* a, SDL_Surface* b) {
  // At most 80 x 60 = 4800 points can differ.
  return lattice_differences(a, b, {0, 0, 800, 600}, 10);
}

// `step` must be above zero or the loops never advance. Unlike in pixels_of, the area is not
// clamped here.
int lattice_differences(SDL_Surface* a, SDL_Surface* b, SDL_Rect area, int step) {
  int differ = 0;
  for (int y = area.y; y < area.y + area.h; y += step)
    for (int x = area.x; x < area.x + area.w; x += step)
      differ += client::gfx::pixel(a, x, y) != client::gfx::pixel(b, x, y);
  return differ;
}

}  // namespace ks2::test
