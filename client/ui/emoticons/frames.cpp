/*
 * Lays decoded sheet frames on their face's box, resizes them and keeps the results. A request
 * turns the clock into a frame position, then _composed finds the frame in its cache or builds it
 * from box, lift_at and _native; frame_scaled puts a second cache on top. Entries carry the round
 * of their last use, and next_round drops the idle ones here and among the sheet's decoded frames.
 * The caches have no lock, so calls must stay on one thread.
 */
#include "client/ui/emoticons/frames.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>

#include "client/gfx/surface.h"
#include "client/ui/clock.h"
#include "client/ui/emoticons/sheet.h"

namespace ks2::client::ui::emoticons {

namespace {

// A laid or scaled frame with the round it was last asked for in.
struct Kept {
  FaceSurface surface;
  std::uint64_t used = 0;
};
// The design's `_frames` (the composed frames: `sized` and `scaled`) and `_bodies`.
struct FrameCaches {
  std::map<std::tuple<int, int, int>, Kept> sized;            // (face, position, size)
  std::map<std::tuple<int, int, std::int64_t>, Kept> scaled;  // (face, position, factor x 1000)
  std::map<int, std::pair<double, double>> bodies;
  std::uint64_t round = 0;
};

FrameCaches& caches() {
  static FrameCaches c;
  return c;
}

bool in_range(int n) {
  return n >= 1 && n <= static_cast<int>(runs().size());
}

// Halves go to the even side under the default rounding mode: 5 at 0.5 is 2.5 and gives 2, 7 at
// 0.5 is 3.5 and gives 4.
int scaled_side(int side, double factor) {
  return std::max(1, static_cast<int>(std::nearbyint(static_cast<double>(side) * factor)));
}

FaceSurface resized(SDL_Surface* src, double factor) {
  return gfx::to_shared(gfx::scale_smooth(src, {scaled_side(src->w, factor), scaled_side(src->h, factor)}));
}

int position_now(int n, std::optional<std::uint64_t> ticks) {
  return frame_position(ticks ? *ticks : clock::ticks(), frame_count(n));
}

}  // namespace

int frame_position(std::uint64_t ticks, int frames) {
  if (frames <= 0) return 0;
  // At ten frames a second, 1234 ms is step 12; a face of 5 frames then shows position 2.
  const auto step = static_cast<std::uint64_t>(static_cast<double>(ticks) * FPS / 1000.0);
  return static_cast<int>(step % static_cast<std::uint64_t>(frames));
}

std::pair<int, int> size_of(int n) {
  const Box b = box(n);
  return {b.width, b.height};
}

FaceSurface _composed(int n, int j, std::optional<int> size) {
  const int sz = size.value_or(0);
  // No size and size 0 share one entry.
  const auto key = std::tuple{n, j, sz};
  auto& c = caches();
  if (auto it = c.sized.find(key); it != c.sized.end()) {
    it->second.used = c.round;
    return it->second.surface;
  }
  const auto& r = runs();
  if (r.empty()) return nullptr;  // not kept: the sheet may read later
  FaceSurface out;
  const Box b = box(n);
  if (b.width > 0 && b.height > 0 && in_range(n) && j >= 0 && j < frame_count(n)) {
    if (const auto f = _native(r[static_cast<std::size_t>(n - 1)].first + j)) {
      gfx::Surface laid = gfx::make_surface({b.width, b.height}, true);
      SDL_BlendMode mode = SDL_BLENDMODE_BLEND;
      SDL_GetSurfaceBlendMode(f->surface.get(), &mode);
      // Blending onto the empty box would darken half-transparent pixels by their alpha, so the
      // blit copies instead. The decoded surface is shared, hence its mode is put back afterwards.
      SDL_SetSurfaceBlendMode(f->surface.get(), SDL_BLENDMODE_NONE);
      // Box and anchors share one origin, and the box's top already includes the largest lift, so
      // y stays at 0 or more: top -34, anchor 30 and lift 4 give 0, and an unlifted frame lands at
      // 4.
      SDL_Rect at{-f->anchor_x - b.left, -f->anchor_y - b.top - lift_at(n, j), 0, 0};
      SDL_BlitSurface(f->surface.get(), nullptr, laid.get(), &at);
      SDL_SetSurfaceBlendMode(f->surface.get(), mode);
      const int longer = std::max(b.width, b.height);
      if (sz != 0 && sz != longer) {
        out = resized(laid.get(), static_cast<double>(sz) / static_cast<double>(longer));
      } else {
        out = gfx::to_shared(std::move(laid));
      }
    }
  }
  // A null result is kept too, so a frame that does not decode is not laid again at every draw.
  c.sized[key] = Kept{out, c.round};
  return out;
}

FaceSurface frame_at(int n, std::optional<int> size, std::optional<std::uint64_t> ticks) {
  if (!in_range(n)) return nullptr;
  return _composed(n, position_now(n, ticks), size);
}

FaceSurface icon(int n, std::optional<int> size) {
  return frame_at(n, size);
}

FaceSurface cell(int n) {
  if (!in_range(n)) return nullptr;
  return _composed(n, 0, std::nullopt);
}

FaceSurface frame_scaled(int n, double scale, std::optional<std::uint64_t> ticks) {
  if (!in_range(n) || !std::isfinite(scale) || scale <= 0.0) return nullptr;
  const int j = position_now(n, ticks);
  const auto key = std::tuple{n, j, static_cast<std::int64_t>(std::nearbyint(scale * 1000.0))};
  auto& c = caches();
  if (auto it = c.scaled.find(key); it != c.scaled.end()) {
    it->second.used = c.round;
    return it->second.surface;
  }
  FaceSurface own = _composed(n, j, std::nullopt);
  FaceSurface out = own;
  if (own && std::abs(scale - 1.0) > 0.001) out = resized(own.get(), scale);
  c.scaled[key] = Kept{out, c.round};
  return out;
}

std::optional<SDL_Rect> solid_rect(SDL_Surface* s) {
  int x0 = s->w, y0 = s->h, x1 = -1, y1 = -1;
  for (int y = 0; y < s->h; ++y) {
    for (int x = 0; x < s->w; ++x) {
      if (gfx::pixel(s, x, y).a < 128) continue;
      x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
  }
  if (x1 < 0) return std::nullopt;
  return SDL_Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

std::pair<double, double> body(int n) {
  auto& c = caches();
  if (auto it = c.bodies.find(n); it != c.bodies.end()) return it->second;
  const auto& r = runs();
  if (r.empty()) return {0.0, 0.0};
  std::pair<double, double> out{0.0, 0.0};
  if (in_range(n)) {
    const Run run = r[static_cast<std::size_t>(n - 1)];
    std::vector<int> ws, hs;
    for (int i = run.first; i <= run.last; ++i) {
      const auto f = _native(i);
      if (!f) continue;
      // A frame without a solid pixel has no body to measure.
      if (const auto rect = solid_rect(f->surface.get())) {
        ws.push_back(rect->w);
        hs.push_back(rect->h);
      }
    }
    if (!ws.empty()) {
      std::sort(ws.begin(), ws.end());
      std::sort(hs.begin(), hs.end());
      // Widths and heights are sorted apart, so the pair may match no single frame. With an even
      // number the upper middle counts: 10, 12, 14, 20 gives 14.
      out = {static_cast<double>(ws[ws.size() / 2]), static_cast<double>(hs[hs.size() / 2])};
    }
  }
  c.bodies[n] = out;
  return out;
}

void next_round() {
  auto& c = caches();
  // With IDLE_ROUNDS at 1, an entry last used in round 5 survives the call that ends round 5 and
  // goes in the one that ends round 6. A caller still holding its surface keeps it alive through
  // the shared pointer.
  const auto idle = [&c](const auto& entry) { return entry.second.used + IDLE_ROUNDS <= c.round; };
  std::erase_if(c.sized, idle);
  std::erase_if(c.scaled, idle);
  detail::let_go_natives(c.round, IDLE_ROUNDS);
  ++c.round;
}

namespace detail {
std::uint64_t round() {
  return caches().round;
}

void reset_frames() {
  // The round starts again at 0, so decoded frames stamped with older rounds must be cleared too,
  // as testing::reset does.
  caches() = FrameCaches{};
}
}  // namespace detail

}  // namespace ks2::client::ui::emoticons
