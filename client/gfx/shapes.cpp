#include "client/gfx/shapes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ks2::client::gfx {

namespace {

Uint32 pack(Rgba c) {
  return (Uint32{c.a} << 24) | (Uint32{c.r} << 16) | (Uint32{c.g} << 8) | Uint32{c.b};
}

Uint32* row_of(SDL_Surface* s, int y) {
  return reinterpret_cast<Uint32*>(static_cast<std::uint8_t*>(s->pixels) +
                                   static_cast<std::ptrdiff_t>(y) * s->pitch);
}

// Fills x0 .. x1 (both included) of row y, clipped to the surface's clip rectangle.
void span(SDL_Surface* s, int y, int x0, int x1, Uint32 v) {
  const SDL_Rect& clip = s->clip_rect;
  if (y < clip.y || y >= clip.y + clip.h) return;
  x0 = std::max(x0, clip.x);
  x1 = std::min(x1, clip.x + clip.w - 1);
  if (x0 > x1) return;
  std::fill(row_of(s, y) + x0, row_of(s, y) + x1 + 1, v);
  note_drawn(s, {x0, y, x1 - x0 + 1, 1});
}

// Whether the pixel at (x, y) of `r` lies inside the rectangle rounded with `radius`:
// in a corner square, its centre is at most `radius` from the corner circle's centre.
// `inner` grows the test inwards by that many pixels (0 for the shape itself).
bool in_rounded(const SDL_Rect& r, int radius, int x, int y, double inner = 0.0) {
  const int dx = std::min(x - r.x, r.x + r.w - 1 - x);
  const int dy = std::min(y - r.y, r.y + r.h - 1 - y);
  if (dx < 0 || dy < 0) return false;
  if (dx < radius && dy < radius) {
    const double cx = radius - 0.5 - dx, cy = radius - 0.5 - dy;
    return std::sqrt(cx * cx + cy * cy) <= radius - inner;
  }
  return dx >= inner && dy >= inner;
}

}  // namespace

void fill_rect(SDL_Surface* s, const SDL_Rect& r, Rgba c) {
  for (int y = r.y; y < r.y + r.h; ++y) span(s, y, r.x, r.x + r.w - 1, pack(c));
}

void outline_rect(SDL_Surface* s, const SDL_Rect& r, Rgba c) {
  if (r.w <= 0 || r.h <= 0) return;
  const Uint32 v = pack(c);
  span(s, r.y, r.x, r.x + r.w - 1, v);
  span(s, r.y + r.h - 1, r.x, r.x + r.w - 1, v);
  for (int y = r.y + 1; y < r.y + r.h - 1; ++y) {
    span(s, y, r.x, r.x, v);
    span(s, y, r.x + r.w - 1, r.x + r.w - 1, v);
  }
}

void line(SDL_Surface* s, SDL_Point a, SDL_Point b, Rgba c, int width) {
  const Uint32 v = pack(c);
  const int lead = (std::max(width, 1) - 1) / 2;
  const int dx = std::abs(b.x - a.x), dy = -std::abs(b.y - a.y);
  const int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
  int err = dx + dy;
  for (SDL_Point p = a;;) {
    for (int oy = 0; oy < std::max(width, 1); ++oy)
      span(s, p.y - lead + oy, p.x - lead, p.x - lead + width - 1, v);
    if (p.x == b.x && p.y == b.y) break;
    const int e2 = 2 * err;
    if (e2 >= dy) err += dy, p.x += sx;
    if (e2 <= dx) err += dx, p.y += sy;
  }
}

void polyline(SDL_Surface* s, std::span<const SDL_Point> points, Rgba c, int width) {
  for (std::size_t i = 1; i < points.size(); ++i) line(s, points[i - 1], points[i], c, width);
}

void fill_rounded(SDL_Surface* s, const SDL_Rect& r, int radius, Rgba c) {
  const Uint32 v = pack(c);
  note_drawn(s, r);
  const SDL_Rect& clip = s->clip_rect;
  for (int y = std::max(r.y, clip.y); y < std::min(r.y + r.h, clip.y + clip.h); ++y)
    for (int x = std::max(r.x, clip.x); x < std::min(r.x + r.w, clip.x + clip.w); ++x)
      if (in_rounded(r, radius, x, y)) row_of(s, y)[x] = v;
}

void outline_rounded(SDL_Surface* s, const SDL_Rect& r, int radius, Rgba c) {
  const Uint32 v = pack(c);
  note_drawn(s, r);
  const SDL_Rect& clip = s->clip_rect;
  for (int y = std::max(r.y, clip.y); y < std::min(r.y + r.h, clip.y + clip.h); ++y)
    for (int x = std::max(r.x, clip.x); x < std::min(r.x + r.w, clip.x + clip.w); ++x)
      if (in_rounded(r, radius, x, y) && !in_rounded(r, radius, x, y, 1.0)) row_of(s, y)[x] = v;
}

void fill_polygon(SDL_Surface* s, std::span<const SDL_Point> points, Rgba c) {
  if (points.size() < 3) return;
  const Uint32 v = pack(c);
  int top = points[0].y, bottom = points[0].y;
  for (const auto& p : points) top = std::min(top, p.y), bottom = std::max(bottom, p.y);
  std::vector<double> xs;
  for (int y = std::max(top, 0); y <= std::min(bottom, s->h - 1); ++y) {
    xs.clear();
    for (std::size_t i = 0; i < points.size(); ++i) {
      const SDL_Point a = points[i], b = points[(i + 1) % points.size()];
      if (a.y == b.y) {
        if (a.y == y) xs.push_back(a.x), xs.push_back(b.x);  // a flat edge on this row
        continue;
      }
      // Half-open in y so that a shared vertex counts once, except at the bottom row.
      const int lo = std::min(a.y, b.y), hi = std::max(a.y, b.y);
      if (y < lo || y > hi || (y == hi && hi != bottom)) continue;
      xs.push_back(a.x + static_cast<double>(y - a.y) * (b.x - a.x) / (b.y - a.y));
    }
    std::sort(xs.begin(), xs.end());
    if (xs.size() == 1) xs.push_back(xs[0]);
    for (std::size_t i = 0; i + 1 < xs.size(); i += 2)
      span(s, y, static_cast<int>(std::ceil(xs[i])), static_cast<int>(std::floor(xs[i + 1])), v);
  }
}

namespace {

// Each output index's share of the source along one side: output i reads source indices
// first[i] .. first[i] + count[i] - 1 with the weights from weights[at[i]] on (summing to 1).
struct Taps {
  std::vector<int> first, count, at;
  std::vector<float> weights;
};

Taps area_taps(int src, int dst) {
  Taps t;
  const auto n = static_cast<std::size_t>(dst);
  t.first.resize(n), t.count.resize(n), t.at.resize(n);
  const double step = static_cast<double>(src) / dst;
  for (int i = 0; i < dst; ++i) {
    const double a = i * step, b = std::min<double>(src, (i + 1) * step);
    const auto u = static_cast<std::size_t>(i);
    t.first[u] = static_cast<int>(std::floor(a));
    t.at[u] = static_cast<int>(t.weights.size());
    for (int k = t.first[u]; k < b; ++k) {
      const double cover = std::min<double>(k + 1, b) - std::max<double>(k, a);
      t.weights.push_back(static_cast<float>(cover / step));
    }
    t.count[u] = static_cast<int>(t.weights.size()) - t.at[u];
  }
  return t;
}

// A pixel's four channels as floats, in the order of its bytes in memory (blue, green,
// red, alpha), and the weighted sums over them: one lane a channel, each lane summed
// exactly as a float of its own would be.
#if defined(__SSE2__)
using Quad = __m128;
inline Quad quad_zero() {
  return _mm_setzero_ps();
}
inline Quad quad_of(Uint32 p) {
  const __m128i zero = _mm_setzero_si128();
  __m128i v = _mm_cvtsi32_si128(static_cast<int>(p));
  v = _mm_unpacklo_epi16(_mm_unpacklo_epi8(v, zero), zero);
  return _mm_cvtepi32_ps(v);
}
inline Quad quad_add_scaled(Quad sum, float w, Quad q) {
  return _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(w), q));
}
inline Quad quad_load(const float* f) {
  return _mm_loadu_ps(f);
}
inline void quad_store(float* f, Quad q) {
  _mm_storeu_ps(f, q);
}
#else
struct Quad {
  float v[4];
};
inline Quad quad_zero() {
  return {};
}
inline Quad quad_of(Uint32 p) {
  return {{static_cast<float>(p & 0xFF), static_cast<float>((p >> 8) & 0xFF),
           static_cast<float>((p >> 16) & 0xFF), static_cast<float>(p >> 24)}};
}
inline Quad quad_add_scaled(Quad sum, float w, Quad q) {
  for (int i = 0; i < 4; ++i) sum.v[i] += w * q.v[i];
  return sum;
}
inline Quad quad_load(const float* f) {
  return {{f[0], f[1], f[2], f[3]}};
}
inline void quad_store(float* f, Quad q) {
  for (int i = 0; i < 4; ++i) f[i] = q.v[i];
}
#endif

}  // namespace

Surface scale_area(SDL_Surface* src, Size size) {
  if (size.w <= 0 || size.h <= 0) throw std::invalid_argument("scale_area: empty size");
  if (size.w > src->w || size.h > src->h) return scale_smooth(src, size);
  Surface own;
  if (src->format->format != SDL_PIXELFORMAT_ARGB8888 || SDL_MUSTLOCK(src)) {
    own = copy_surface(src);
    src = own.get();
  }
  SDL_BlendMode mode = SDL_BLENDMODE_NONE;
  SDL_GetSurfaceBlendMode(src, &mode);
  Surface out = make_surface(size, mode != SDL_BLENDMODE_NONE);
  const Taps cols = area_taps(src->w, size.w);
  const Taps rows = area_taps(src->h, size.h);
  // Each output row: its source rows reduced across, four channels a column, summed down.
  std::vector<float> acc(static_cast<std::size_t>(size.w) * 4);
  for (int y = 0; y < size.h; ++y) {
    std::fill(acc.begin(), acc.end(), 0.0f);
    const auto uy = static_cast<std::size_t>(y);
    for (int k = 0; k < rows.count[uy]; ++k) {
      const Uint32* in = row_of(src, rows.first[uy] + k);
      const float wy = rows.weights[static_cast<std::size_t>(rows.at[uy] + k)];
      // Two columns at a time, their sums independent of each other, so that one waits
      // less on the adds before it.
      const auto w_end = static_cast<std::size_t>(size.w);
      for (std::size_t x = 0; x < w_end; x += 2) {
        const std::size_t x1 = std::min(x + 1, w_end - 1);
        const Uint32* from0 = in + cols.first[x];
        const Uint32* from1 = in + cols.first[x1];
        const float* w0 = &cols.weights[static_cast<std::size_t>(cols.at[x])];
        const float* w1 = &cols.weights[static_cast<std::size_t>(cols.at[x1])];
        const int n0 = cols.count[x], n1 = cols.count[x1];
        Quad across0 = quad_zero(), across1 = quad_zero();
        int j = 0;
        for (; j < std::min(n0, n1); ++j) {
          across0 = quad_add_scaled(across0, w0[j], quad_of(from0[j]));
          across1 = quad_add_scaled(across1, w1[j], quad_of(from1[j]));
        }
        for (int i = j; i < n0; ++i) across0 = quad_add_scaled(across0, w0[i], quad_of(from0[i]));
        for (int i = j; i < n1; ++i) across1 = quad_add_scaled(across1, w1[i], quad_of(from1[i]));
        float* o0 = &acc[x * 4];
        quad_store(o0, quad_add_scaled(quad_load(o0), wy, across0));
        if (x1 != x) {
          float* o1 = &acc[x1 * 4];
          quad_store(o1, quad_add_scaled(quad_load(o1), wy, across1));
        }
      }
    }
    Uint32* dst = row_of(out.get(), y);
    for (int x = 0; x < size.w; ++x) {
      const float* o = &acc[static_cast<std::size_t>(x) * 4];
      auto ch = [](float f) { return static_cast<Uint32>(std::clamp(std::lround(f), 0L, 255L)); };
      dst[x] = (ch(o[3]) << 24) | (ch(o[2]) << 16) | (ch(o[1]) << 8) | ch(o[0]);
    }
  }
  return out;
}

}  // namespace ks2::client::gfx

namespace ks2::client::gfx {

Surface disc_portrait(SDL_Surface* src, int diameter) {
  if (!src || diameter < 1) return nullptr;
  Surface out = scale_smooth(src, {diameter, diameter});
  if (!out) return nullptr;
  const int r = diameter / 2;
  // A pixel keeps its colour when its centre lies in the disc; the disc's ink is opaque
  // white, so the product is the pixel itself inside and transparent black outside.
  for (int y = 0; y < diameter; ++y) {
    for (int x = 0; x < diameter; ++x) {
      const double dx = x + 0.5 - r, dy = y + 0.5 - r;
      if (dx * dx + dy * dy > static_cast<double>(r) * r) set_pixel(out.get(), x, y, {0, 0, 0, 0});
    }
  }
  SDL_SetSurfaceBlendMode(out.get(), SDL_BLENDMODE_BLEND);
  return out;
}

}  // namespace ks2::client::gfx
