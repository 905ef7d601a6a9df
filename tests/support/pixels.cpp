#include "tests/support/pixels.h"

namespace ks2::test {

using client::ui::pixel_at;

namespace {
template <typename F>
bool all_pixels(const SDL_Surface* s, F f) {
  for (int y = 0; y < s->h; ++y)
    for (int x = 0; x < s->w; ++x)
      if (!f(x, y)) return false;
  return true;
}
}  // namespace

bool same_pixels(const SDL_Surface* a, const SDL_Surface* b) {
  if (a->w != b->w || a->h != b->h) return false;
  return all_pixels(a, [&](int x, int y) { return pixel_at(a, x, y) == pixel_at(b, x, y); });
}

int lit_pixels(const SDL_Surface* s) {
  int n = 0;
  all_pixels(s, [&](int x, int y) {
    n += pixel_at(s, x, y).a != 0;
    return true;
  });
  return n;
}

bool only_colour_or_clear(const SDL_Surface* s, client::ui::Colour c) {
  return all_pixels(s, [&](int x, int y) {
    auto p = pixel_at(s, x, y);
    return p.a == 0 || p == c;
  });
}

bool uniform(const SDL_Surface* s) {
  auto first = pixel_at(s, 0, 0);
  return all_pixels(s, [&](int x, int y) { return pixel_at(s, x, y) == first; });
}

}  // namespace ks2::test
