#include "client/gfx/shapes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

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

// One output index's share of the source: source indices first .. first + weights.size()
// - 1 with their weights (summing to 1).
struct Taps {
  int first = 0;
  std::vector<float> weights;
};

std::vector<Taps> area_taps(int src, int dst) {
  std::vector<Taps> out(static_cast<std::size_t>(dst));
  const double step = static_cast<double>(src) / dst;
  for (int i = 0; i < dst; ++i) {
    const double a = i * step, b = std::min<double>(src, (i + 1) * step);
    Taps& t = out[static_cast<std::size_t>(i)];
    t.first = static_cast<int>(std::floor(a));
    for (int k = t.first; k < b; ++k) {
      const double cover = std::min<double>(k + 1, b) - std::max<double>(k, a);
      t.weights.push_back(static_cast<float>(cover / step));
    }
  }
  return out;
}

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
  const auto cols = area_taps(src->w, size.w);
  const auto rows = area_taps(src->h, size.h);
  // Each output row: its source rows reduced across, four channels a column, summed down.
  std::vector<float> acc(static_cast<std::size_t>(size.w) * 4);
  for (int y = 0; y < size.h; ++y) {
    std::fill(acc.begin(), acc.end(), 0.0f);
    const Taps& ry = rows[static_cast<std::size_t>(y)];
    for (std::size_t k = 0; k < ry.weights.size(); ++k) {
      const Uint32* in = row_of(src, ry.first + static_cast<int>(k));
      const float wy = ry.weights[k];
      for (int x = 0; x < size.w; ++x) {
        const Taps& cx = cols[static_cast<std::size_t>(x)];
        float a = 0, r = 0, g = 0, b = 0;
        for (std::size_t j = 0; j < cx.weights.size(); ++j) {
          const Uint32 p = in[cx.first + static_cast<int>(j)];
          const float w = cx.weights[j];
          a += w * static_cast<float>(p >> 24);
          r += w * static_cast<float>((p >> 16) & 0xFF);
          g += w * static_cast<float>((p >> 8) & 0xFF);
          b += w * static_cast<float>(p & 0xFF);
        }
        float* o = &acc[static_cast<std::size_t>(x) * 4];
        o[0] += wy * a, o[1] += wy * r, o[2] += wy * g, o[3] += wy * b;
      }
    }
    Uint32* dst = row_of(out.get(), y);
    for (int x = 0; x < size.w; ++x) {
      const float* o = &acc[static_cast<std::size_t>(x) * 4];
      auto ch = [](float f) { return static_cast<Uint32>(std::clamp(std::lround(f), 0L, 255L)); };
      dst[x] = (ch(o[0]) << 24) | (ch(o[1]) << 16) | (ch(o[2]) << 8) | ch(o[3]);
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
