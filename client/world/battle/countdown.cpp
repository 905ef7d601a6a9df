/*
 * Repaints a digit picture for the countdown and works out where the digits of the remaining
 * seconds stand. The painting takes two passes, because the colour ramp needs the stroke's top and
 * bottom rows, known only after the whole picture has been scanned.
 */
#include "client/world/battle/countdown.h"

#include <cmath>
#include <string>

#include "client/world/battle/scene.h"
#include "core/arith.h"

namespace ks2::client::world::battle {

gfx::Surface countdown_digit(SDL_Surface* digit) {
  // The work is done on a copy, so the source digit keeps its ink colour and can be repainted
  // again.
  gfx::Surface out = gfx::copy_surface(digit);
  if (!out) return out;
  SDL_Surface* s = out.get();
  if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
  const auto pixel = [s](int x, int y) {
    return reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(s->pixels) + y * s->pitch) + x;
  };
  // The ink rows, and every other pixel blackened with its alpha kept.
  std::vector<std::vector<int>> ink_rows(static_cast<std::size_t>(s->h));
  // Stays -1 when no pixel has the ink colour, and the ramp is then skipped.
  int y0 = -1;
  int y1 = -1;
  for (int y = 0; y < s->h; ++y) {
    for (int x = 0; x < s->w; ++x) {
      std::uint8_t r, g, b, a;
      SDL_GetRGBA(*pixel(x, y), s->format, &r, &g, &b, &a);
      if (r == COUNT_INK.r && g == COUNT_INK.g && b == COUNT_INK.b) {
        ink_rows[static_cast<std::size_t>(y)].push_back(x);
        if (y0 < 0) y0 = y;
        y1 = y;
      } else {
        *pixel(x, y) = SDL_MapRGBA(s->format, 0, 0, 0, a);
      }
    }
  }
  if (y0 >= 0) {
    // At least 1, so a stroke one row high does not divide by zero. With rows 4 to 24 the span is
    // 20, and row 14 gets the colour halfway down.
    const int span = std::max(1, y1 - y0);
    for (int y = y0; y <= y1; ++y) {
      const double k = static_cast<double>(y - y0) / span;
      const auto ramp = [k](int top, int bottom) {
        return static_cast<std::uint8_t>(std::trunc(top + (bottom - top) * k));
      };
      const std::uint8_t r = ramp(COUNT_TOP.r, COUNT_BOTTOM.r);
      const std::uint8_t g = ramp(COUNT_TOP.g, COUNT_BOTTOM.g);
      const std::uint8_t b = ramp(COUNT_TOP.b, COUNT_BOTTOM.b);
      for (int x : ink_rows[static_cast<std::size_t>(y)]) {
        std::uint8_t pr, pg, pb, a;
        SDL_GetRGBA(*pixel(x, y), s->format, &pr, &pg, &pb, &a);
        *pixel(x, y) = SDL_MapRGBA(s->format, r, g, b, a);
      }
    }
  }
  if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
  return out;
}

std::vector<CountdownDigit> countdown_layout(double seconds) {
  // 2.1 seconds show as 3, and 0 appears only once the time is up. A non-finite time counts as 0,
  // and the clamp keeps the cast in range.
  const double up = std::isfinite(seconds) ? std::ceil(seconds) : 0.0;
  const std::string text = std::to_string(static_cast<long long>(std::clamp(up, 0.0, 1e9)));
  const int n = static_cast<int>(text.size());
  // For three digits this is one whole pitch left of the centre, which puts the middle digit
  // exactly on it.
  const int first = COUNTDOWN_POS.x - core::floor_div(COUNT_PITCH * (n - 1), 2);
  std::vector<CountdownDigit> out;
  for (int i = 0; i < n; ++i)
    out.push_back({text[static_cast<std::size_t>(i)] - '0', {first + COUNT_PITCH * i, COUNTDOWN_POS.y}});
  return out;
}

}  // namespace ks2::client::world::battle
