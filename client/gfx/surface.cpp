#include "client/gfx/surface.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "core/error.h"

namespace ks2::client::gfx {

namespace {

constexpr Uint32 FORMAT = SDL_PIXELFORMAT_ARGB8888;

inline Uint32* row(SDL_Surface* s, int y) {
  return reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) +
                                   static_cast<std::ptrdiff_t>(y) * s->pitch);
}
inline const Uint32* row(const SDL_Surface* s, int y) {
  return reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) +
                                         static_cast<std::ptrdiff_t>(y) * s->pitch);
}

void require_argb(const SDL_Surface* s) {
  if (!s || s->format->format != FORMAT) throw core::ValueError("surface is not ARGB8888");
}

void check(int rc, const char* what) {
  if (rc != 0) throw core::Error(std::string(what) + ": " + SDL_GetError());
}

// Restores a surface's blend mode and alpha modulation when a blit is done with them.
class BlendScope {
 public:
  BlendScope(SDL_Surface* s, SDL_BlendMode mode, Uint8 alpha) : s_(s) {
    SDL_GetSurfaceBlendMode(s_, &mode_);
    SDL_GetSurfaceAlphaMod(s_, &alpha_);
    SDL_SetSurfaceBlendMode(s_, mode);
    SDL_SetSurfaceAlphaMod(s_, alpha);
  }
  ~BlendScope() {
    SDL_SetSurfaceBlendMode(s_, mode_);
    SDL_SetSurfaceAlphaMod(s_, alpha_);
  }
  BlendScope(const BlendScope&) = delete;
  BlendScope& operator=(const BlendScope&) = delete;

 private:
  SDL_Surface* s_;
  SDL_BlendMode mode_ = SDL_BLENDMODE_NONE;
  Uint8 alpha_ = 255;
};

}  // namespace

Surface make_surface(Size size, bool alpha) {
  Surface s(SDL_CreateRGBSurfaceWithFormat(0, std::max(1, size.w), std::max(1, size.h), 32, FORMAT));
  if (!s) throw core::Error(std::string("cannot make a surface: ") + SDL_GetError());
  fill(s.get(), alpha ? Rgba{0, 0, 0, 0} : Rgba{0, 0, 0, 255});
  SDL_SetSurfaceBlendMode(s.get(), alpha ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
  return s;
}

std::shared_ptr<SDL_Surface> keep_alive(SDL_Surface* s) {
  ++s->refcount;
  return {s, SurfaceDeleter{}};
}

std::shared_ptr<SDL_Surface> to_shared(Surface s) {
  return {s.release(), SurfaceDeleter{}};
}

Surface copy_surface(SDL_Surface* src) {
  Surface s(SDL_ConvertSurfaceFormat(src, FORMAT, 0));
  if (!s) throw core::Error(std::string("cannot copy a surface: ") + SDL_GetError());
  SDL_BlendMode mode = SDL_BLENDMODE_NONE;
  SDL_GetSurfaceBlendMode(src, &mode);
  SDL_SetSurfaceBlendMode(s.get(), mode);
  return s;
}

Size size_of(const SDL_Surface* s) {
  return {s->w, s->h};
}

void fill(SDL_Surface* s, Rgba c) {
  require_argb(s);
  const Uint32 v = (Uint32{c.a} << 24) | (Uint32{c.r} << 16) | (Uint32{c.g} << 8) | Uint32{c.b};
  for (int y = 0; y < s->h; ++y) std::fill_n(row(s, y), s->w, v);
}

Rgba pixel(const SDL_Surface* s, int x, int y) {
  require_argb(s);
  const Uint32 v = row(s, y)[x];
  return {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v),
          static_cast<std::uint8_t>(v >> 24)};
}

void set_pixel(SDL_Surface* s, int x, int y, Rgba c) {
  require_argb(s);
  row(s, y)[x] = (Uint32{c.a} << 24) | (Uint32{c.r} << 16) | (Uint32{c.g} << 8) | Uint32{c.b};
}

bool same_pixels(const SDL_Surface* a, const SDL_Surface* b) {
  if (a->w != b->w || a->h != b->h || a->format->format != b->format->format) return false;
  const std::size_t row = static_cast<std::size_t>(a->w) * a->format->BytesPerPixel;
  const auto* pa = static_cast<const std::uint8_t*>(a->pixels);
  const auto* pb = static_cast<const std::uint8_t*>(b->pixels);
  if (a->pitch == b->pitch && static_cast<std::size_t>(a->pitch) == row)
    return std::memcmp(pa, pb, row * static_cast<std::size_t>(a->h)) == 0;
  for (int y = 0; y < a->h; ++y) {
    if (std::memcmp(pa + static_cast<std::ptrdiff_t>(y) * a->pitch, pb + static_cast<std::ptrdiff_t>(y) * b->pitch,
                    row) != 0)
      return false;
  }
  return true;
}

SDL_Rect rect_union(const SDL_Rect& a, const SDL_Rect& b) {
  if (a.w <= 0 || a.h <= 0) return b;
  if (b.w <= 0 || b.h <= 0) return a;
  SDL_Rect out;
  SDL_UnionRect(&a, &b, &out);
  return out;
}

void blit_blend(SDL_Surface* src, SDL_Surface* dst, int x, int y) {
  BlendScope scope(src, SDL_BLENDMODE_BLEND, 255);
  SDL_Rect at{x, y, 0, 0};
  check(SDL_BlitSurface(src, nullptr, dst, &at), "blit");
}

void blit_copy(SDL_Surface* src, SDL_Surface* dst, int x, int y) {
  BlendScope scope(src, SDL_BLENDMODE_NONE, 255);
  SDL_Rect at{x, y, 0, 0};
  check(SDL_BlitSurface(src, nullptr, dst, &at), "blit");
}

void blit_opacity(SDL_Surface* src, SDL_Surface* dst, int a) {
  a = std::clamp(a, 0, 255);
  if (a == 0) return;
  if (a == 255) return blit_copy(src, dst);
  BlendScope scope(src, SDL_BLENDMODE_BLEND, static_cast<Uint8>(a));
  SDL_Rect at{0, 0, 0, 0};
  check(SDL_BlitSurface(src, nullptr, dst, &at), "blit");
}

Surface scale_smooth(SDL_Surface* src, Size size) {
  SDL_BlendMode mode = SDL_BLENDMODE_NONE;
  SDL_GetSurfaceBlendMode(src, &mode);
  Surface out = make_surface(size, mode != SDL_BLENDMODE_NONE);
  scale_smooth_into(src, out.get());
  return out;
}

void scale_smooth_into(SDL_Surface* src, SDL_Surface* dst) {
  require_argb(src);
  require_argb(dst);
  if (src->w == dst->w && src->h == dst->h) {
    for (int y = 0; y < src->h; ++y) std::copy_n(row(src, y), src->w, row(dst, y));
    return;
  }
  check(SDL_SoftStretchLinear(src, nullptr, dst, nullptr), "smooth scale");
}

void premultiply_and_dim(SDL_Surface* s, int v) {
  require_argb(s);
  v = std::clamp(v, 0, 255);
  for (int y = 0; y < s->h; ++y) {
    Uint32* p = row(s, y);
    for (int x = 0; x < s->w; ++x) {
      const Uint32 px = p[x];
      const Uint32 a = px >> 24;
      // Channel * a / 255 * v / 255, in one rounding.
      const Uint32 k = a * static_cast<Uint32>(v);  // up to 65025
      auto ch = [&](int shift) { return ((((px >> shift) & 0xFF) * k) + 32512) / 65025; };
      p[x] = (px & 0xFF000000u) | (ch(16) << 16) | (ch(8) << 8) | ch(0);
    }
  }
}

namespace {
// Calls fn(source pixel, destination pixel&) for every pixel of `src` laid on `dst` with
// its top-left at (x, y), clipped to `dst`.
template <class Fn>
void each_overlap(SDL_Surface* src, SDL_Surface* dst, int x, int y, Fn fn) {
  require_argb(src);
  require_argb(dst);
  const int x0 = std::max(0, x), y0 = std::max(0, y);
  const int x1 = std::min(dst->w, x + src->w), y1 = std::min(dst->h, y + src->h);
  for (int dy = y0; dy < y1; ++dy) {
    const Uint32* s = row(src, dy - y) + (x0 - x);
    Uint32* d = row(dst, dy) + x0;
    for (int i = 0; i < x1 - x0; ++i) fn(s[i], d[i]);
  }
}
}  // namespace

void add_onto(SDL_Surface* src, SDL_Surface* dst, int x, int y) {
  each_overlap(src, dst, x, y, [](Uint32 sp, Uint32& d) {
    const Uint32 dp = d;
    auto ch = [&](int shift) { return std::min<Uint32>(255, ((sp >> shift) & 0xFF) + ((dp >> shift) & 0xFF)); };
    d = (dp & 0xFF000000u) | (ch(16) << 16) | (ch(8) << 8) | ch(0);
  });
}

void multiply(SDL_Surface* s, Rgba factor) {
  require_argb(s);
  if (factor == Rgba{255, 255, 255, 255}) return;
  const Uint32 f[4] = {factor.b, factor.g, factor.r, factor.a};  // by shift 0, 8, 16, 24
  for (int y = 0; y < s->h; ++y) {
    Uint32* p = row(s, y);
    for (int x = 0; x < s->w; ++x) {
      const Uint32 px = p[x];
      Uint32 out = 0;
      for (int c = 0; c < 4; ++c) out |= (((((px >> (8 * c)) & 0xFF) * f[c]) + 127) / 255) << (8 * c);
      p[x] = out;
    }
  }
}

void add_rgb(SDL_Surface* s, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  require_argb(s);
  if ((r | g | b) == 0) return;
  const Uint32 add[3] = {b, g, r};  // by shift 0, 8, 16
  for (int y = 0; y < s->h; ++y) {
    Uint32* p = row(s, y);
    for (int x = 0; x < s->w; ++x) {
      const Uint32 px = p[x];
      Uint32 out = px & 0xFF000000u;
      for (int c = 0; c < 3; ++c) out |= std::min<Uint32>(255, ((px >> (8 * c)) & 0xFF) + add[c]) << (8 * c);
      p[x] = out;
    }
  }
}

void blit_over(SDL_Surface* src, SDL_Surface* dst, int x, int y) {
  each_overlap(src, dst, x, y, [](Uint32 sp, Uint32& d) {
    const Uint32 sa = sp >> 24;
    if (sa == 255) {
      d = sp;
      return;
    }
    if (sa == 0) return;
    const Uint32 dp = d;
    const Uint32 dw = (dp >> 24) * (255 - sa);  // the ground's weight, in 255ths squared
    const Uint32 oa = sa * 255 + dw;            // out alpha, in 255ths squared
    auto ch = [&](int shift) {
      return (((sp >> shift) & 0xFF) * sa * 255 + ((dp >> shift) & 0xFF) * dw + oa / 2) / oa;
    };
    d = (((oa + 127) / 255) << 24) | (ch(16) << 16) | (ch(8) << 8) | ch(0);
  });
}

Surface grey(SDL_Surface* src) {
  Surface out = copy_surface(src);
  // The three products of each channel value, as the sum uses them.
  static const auto table = [] {
    std::array<std::array<double, 256>, 3> t{};
    for (int v = 0; v < 256; ++v) {
      t[0][v] = v * 0.3;
      t[1][v] = v * 0.59;
      t[2][v] = v * 0.11;
    }
    return t;
  }();
  for (int y = 0; y < out->h; ++y) {
    Uint32* p = row(out.get(), y);
    for (int x = 0; x < out->w; ++x) {
      const Uint32 px = p[x];
      const double sum = (table[0][(px >> 16) & 0xFF] + table[1][(px >> 8) & 0xFF]) + table[2][px & 0xFF];
      const auto l = static_cast<Uint32>(std::min(255.0, sum));
      p[x] = (px & 0xFF000000u) | (l << 16) | (l << 8) | l;
    }
  }
  return out;
}

}  // namespace ks2::client::gfx
