// Two pixel repairs of decoded battle art, each on a copy (the store's frames are shared):
// the damage digits' stray green pixels take the mean colour of their sound neighbours,
// and the holes that solid art closes within a row of the bar's lower right corner are
// backed with the colour to their left.
#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "client/world/battle/scene.h"

namespace ks2::client::world::battle {

namespace {

constexpr int OPAQUE_ABOVE = 8;
constexpr int STRAY_GREEN = 220;

bool opaque(const gfx::Rgba& p) {
  return p.a > OPAQUE_ABOVE;
}
bool stray(const gfx::Rgba& p) {
  return p.r == 0 && p.g >= STRAY_GREEN;
}

}  // namespace

gfx::Surface clean_digits(SDL_Surface* digit) {
  gfx::Surface out = gfx::copy_surface(digit);
  SDL_Surface* s = out.get();
  const int w = s->w;
  const int h = s->h;
  std::vector<std::pair<int, int>> strays;
  for (int x = 0; x < w; ++x) {
    for (int y = 0; y < h; ++y) {
      const gfx::Rgba p = gfx::pixel(s, x, y);
      if (opaque(p) && stray(p)) strays.emplace_back(x, y);
    }
  }
  for (const auto& [x, y] : strays) {
    int r = 0, g = 0, b = 0, n = 0;
    for (int ox = -1; ox <= 1; ++ox) {
      for (int oy = -1; oy <= 1; ++oy) {
        if (ox == 0 && oy == 0) continue;
        const int nx = x + ox;
        const int ny = y + oy;
        if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
        const gfx::Rgba q = gfx::pixel(s, nx, ny);
        if (!opaque(q) || stray(q)) continue;
        r += q.r;
        g += q.g;
        b += q.b;
        ++n;
      }
    }
    if (n == 0) continue;
    gfx::Rgba p = gfx::pixel(s, x, y);
    p.r = static_cast<std::uint8_t>(r / n);
    p.g = static_cast<std::uint8_t>(g / n);
    p.b = static_cast<std::uint8_t>(b / n);
    gfx::set_pixel(s, x, y, p);
  }
  return out;
}

gfx::Surface close_bar_cutout(SDL_Surface* bar) {
  gfx::Surface out = gfx::copy_surface(bar);
  SDL_Surface* s = out.get();
  const auto [bx, by, bw, bh] = BAR_CUTOUT_BOX;
  // A bar smaller than the box is backed where it reaches.
  const int right = std::min(bx + bw, s->w);
  const int bottom = std::min(by + bh, s->h);
  for (int y = by; y < bottom; ++y) {
    int x = bx;
    while (x < right) {
      if (gfx::pixel(s, x, y).a == 255) {
        ++x;
        continue;
      }
      int end = x;
      std::vector<std::uint8_t> alphas;
      while (end < right && gfx::pixel(s, end, y).a != 255) {
        alphas.push_back(gfx::pixel(s, end, y).a);
        ++end;
      }
      if (x > bx && end < right && cutout_run_has_hole(alphas)) {
        // Each pixel of the run laid over the colour to its left (source over), opaque.
        const gfx::Rgba left = gfx::pixel(s, x - 1, y);
        const auto over = [](int under, int top, int a) {
          return static_cast<std::uint8_t>(under + ((top - under) * a + (top >= under ? 127 : -127)) / 255);
        };
        for (int i = x; i < end; ++i) {
          const gfx::Rgba p = gfx::pixel(s, i, y);
          gfx::set_pixel(s, i, y,
                         {over(left.r, p.r, p.a), over(left.g, p.g, p.a), over(left.b, p.b, p.a), 255});
        }
      }
      x = end + 1;
    }
  }
  return out;
}

}  // namespace ks2::client::world::battle
