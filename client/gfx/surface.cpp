#include "client/gfx/surface.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/error.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define KS2_MULTIPLY_AVX2 1
#endif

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

namespace {
// The innermost open DrawnAreas of this thread; each holds the one opened before it.
thread_local DrawnAreas* open_areas = nullptr;
}  // namespace

DrawnAreas::DrawnAreas(const SDL_Surface* target) : target_(target), outer_(open_areas) {
  open_areas = this;
}

DrawnAreas::~DrawnAreas() {
  open_areas = outer_;
}

void DrawnAreas::add(const SDL_Rect& area) {
  const SDL_Rect bounds{0, 0, target_->w, target_->h};
  SDL_Rect r;
  if (!SDL_IntersectRect(&area, &bounds, &r)) return;
  if (!areas_.empty()) {
    SDL_Rect& last = areas_.back();
    if (r.x >= last.x && r.x + r.w <= last.x + last.w && r.y >= last.y && r.y + r.h <= last.y + last.h)
      return;
    if (r.x == last.x && r.w == last.w && r.y >= last.y && r.y <= last.y + last.h) {
      last.h = std::max(last.h, r.y + r.h - last.y);
      return;
    }
  }
  areas_.push_back(r);
}

void note_drawn(const SDL_Surface* dst, const SDL_Rect& area) {
  for (DrawnAreas* a = open_areas; a; a = a->outer_) {
    if (a->target_ == dst) a->add(area);
  }
}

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
  // Inside the clip rectangle, as SDL's own fill (all of the surface unless one is set).
  const SDL_Rect& r = s->clip_rect;
  if (r.w <= 0 || r.h <= 0) return;
  for (int y = r.y; y < r.y + r.h; ++y) std::fill_n(row(s, y) + r.x, r.w, v);
  note_drawn(s, r);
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
  note_drawn(s, {x, y, 1, 1});
}

bool same_pixels(const SDL_Surface* a, const SDL_Surface* b) {
  if (a->w != b->w || a->h != b->h || a->format->format != b->format->format) return false;
  const std::size_t row = static_cast<std::size_t>(a->w) * a->format->BytesPerPixel;
  const auto* pa = static_cast<const std::uint8_t*>(a->pixels);
  const auto* pb = static_cast<const std::uint8_t*>(b->pixels);
  if (a->pitch == b->pitch && static_cast<std::size_t>(a->pitch) == row)
    return std::memcmp(pa, pb, row * static_cast<std::size_t>(a->h)) == 0;
  for (int y = 0; y < a->h; ++y) {
    if (std::memcmp(pa + static_cast<std::ptrdiff_t>(y) * a->pitch,
                    pb + static_cast<std::ptrdiff_t>(y) * b->pitch, row) != 0)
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

namespace {

// Whether every pixel of `s` has alpha 255: a picture of a format without alpha (a decoded
// JPEG's) and without a colour key, or an ARGB8888 one whose every alpha is 255 (false at
// the first that is not: for most sprites at once).
bool opaque_all_over(SDL_Surface* s) {
  if (s->format->Amask == 0 && s->format->BytesPerPixel >= 3) return SDL_HasColorKey(s) == SDL_FALSE;
  if (s->format->format != FORMAT || SDL_MUSTLOCK(s)) return false;
  constexpr Uint32 ALPHA = 0xFF000000u;
  for (int y = 0; y < s->h; ++y) {
    const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch);
    int x = 0;
#if defined(__SSE2__)
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(ALPHA));
    for (; x + 4 <= s->w; x += 4) {
      const __m128i v = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)), alpha);
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(v, alpha)) != 0xFFFF) return false;
    }
#endif
    for (; x < s->w; ++x) {
      if ((row[x] & ALPHA) != ALPHA) return false;
    }
  }
  return true;
}

}  // namespace

namespace {

// One pixel of `s` laid over `d` by its alpha a, with the arithmetic of SDL's own
// per-pixel alpha blit on this platform (its MMX path): each colour channel becomes
// (s * a >> 8) + (d * (255 - a) >> 8), alpha (a * 255 >> 8) + (dA * (255 - a) >> 8),
// each capped at 255; a clear pixel leaves `d`, an opaque one replaces it.
inline Uint32 blend_pixel(Uint32 s, Uint32 d) {
  const Uint32 a = s >> 24;
  if (a == 0) return d;
  if (a == 255) return s;
  Uint32 out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const Uint32 weight = shift == 24 ? 255 : a;
    const Uint32 v = ((((s >> shift) & 0xFF) * weight) >> 8) + ((((d >> shift) & 0xFF) * (255 - a)) >> 8);
    out |= std::min<Uint32>(v, 255) << shift;
  }
  return out;
}

// blend_pixel over `n` pixels, four at a time where SSE2 is there.
void blend_row(const Uint32* src, Uint32* dst, int n) {
  int x = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i full = _mm_set1_epi32(255);
  const __m128i alpha_lanes = _mm_set_epi16(0xFF, 0, 0, 0, 0xFF, 0, 0, 0);
  const __m128i low_bytes = _mm_set1_epi16(0xFF);
  for (; x + 4 <= n; x += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
    const __m128i a = _mm_srli_epi32(s, 24);
    const __m128i clear = _mm_cmpeq_epi32(a, zero), opaque = _mm_cmpeq_epi32(a, full);
    // Four clear pixels leave the ground as it is, four opaque ones replace it.
    if (_mm_movemask_epi8(clear) == 0xFFFF) continue;
    if (_mm_movemask_epi8(opaque) == 0xFFFF) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), s);
      continue;
    }
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + x));
    const __m128i pair = _mm_or_si128(a, _mm_slli_epi32(a, 16));
    const __m128i a_lo = _mm_unpacklo_epi32(pair, pair), a_hi = _mm_unpackhi_epi32(pair, pair);
    auto mix = [&](__m128i sc, __m128i dc, __m128i aw) {
      const __m128i ws = _mm_or_si128(aw, alpha_lanes), wd = _mm_xor_si128(aw, low_bytes);
      return _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(sc, ws), 8),
                           _mm_srli_epi16(_mm_mullo_epi16(dc, wd), 8));
    };
    const __m128i lo = mix(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero), a_lo);
    const __m128i hi = mix(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero), a_hi);
    __m128i out = _mm_packus_epi16(lo, hi);
    out = _mm_or_si128(_mm_and_si128(opaque, s), _mm_andnot_si128(opaque, out));
    out = _mm_or_si128(_mm_and_si128(clear, d), _mm_andnot_si128(clear, out));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), out);
  }
#endif
  for (; x < n; ++x) dst[x] = blend_pixel(src[x], dst[x]);
}

}  // namespace

void blit_blend(SDL_Surface* src, SDL_Surface* dst, int x, int y) {
  const SDL_Rect box{x, y, src->w, src->h};
  SDL_Rect at;
  if (SDL_IntersectRect(&box, &dst->clip_rect, &at) != SDL_TRUE) return;  // nothing of it is drawn
  Uint8 r = 255, g = 255, b = 255;
  SDL_GetSurfaceColorMod(src, &r, &g, &b);
  const bool plain = r == 255 && g == 255 && b == 255;
  // A picture opaque all over blends into itself (a backdrop, a panel): it is copied,
  // which gives the same pixels at a fraction of the blend's cost.
  if (plain && opaque_all_over(src)) return blit_copy(src, dst, x, y);
  if (plain && src->format->format == FORMAT && dst->format->format == FORMAT && !SDL_MUSTLOCK(src) &&
      !SDL_MUSTLOCK(dst) && SDL_HasColorKey(src) != SDL_TRUE) {
    // The same pixels as SDL's blit, four at a time.
    for (int row_y = at.y; row_y < at.y + at.h; ++row_y)
      blend_row(row(static_cast<const SDL_Surface*>(src), row_y - y) + (at.x - x), row(dst, row_y) + at.x,
                at.w);
    note_drawn(dst, at);
    return;
  }
  BlendScope scope(src, SDL_BLENDMODE_BLEND, 255);
  at = {x, y, 0, 0};
  check(SDL_BlitSurface(src, nullptr, dst, &at), "blit");
  note_drawn(dst, at);
}

namespace {

// Clear gaps narrower than this are blended through rather than cut out of a span.
constexpr int SPAN_BRIDGE = 48;
// Beyond this many rectangles a layer is covered whole (each costs a blit of its own).
constexpr std::size_t MAX_AREAS = 512;

}  // namespace

namespace {

// The first pixel at or after `x` (before `w`) whose alpha is, or is not, 0: `w` when
// there is none. Four pixels a step where SSE2 is there.
template <bool DRAWN>
int next_pixel(const Uint32* p, int x, int w) {
#if defined(__SSE2__)
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i zero = _mm_setzero_si128();
  for (; x + 4 <= w; x += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x));
    const int clear = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(v, alpha), zero)));
    const int hit = DRAWN ? (~clear & 0xF) : clear;
    if (hit != 0) return x + std::countr_zero(static_cast<unsigned>(hit));
  }
#endif
  for (; x < w; ++x)
    if (((p[x] >> 24) != 0) == DRAWN) return x;
  return w;
}

}  // namespace

namespace {
// Rows are compared in bands of this many.
constexpr int DAMAGE_BAND = 16;

// The first pixel of [from, to) where the two rows differ (`to` where none does), four
// pixels a step.
int first_differing(const std::uint32_t* a, const std::uint32_t* b, int from, int to) {
  int x = from;
#if defined(__SSE2__)
  for (; x + 4 <= to; x += 4) {
    const __m128i eq = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x)),
                                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x)));
    const int differ = ~_mm_movemask_ps(_mm_castsi128_ps(eq)) & 0xF;
    if (differ != 0) return x + std::countr_zero(static_cast<unsigned>(differ));
  }
#endif
  for (; x < to; ++x)
    if (a[x] != b[x]) return x;
  return to;
}

// One past the last pixel of [from, to) where the two rows differ (`from` where none does).
int last_differing_end(const std::uint32_t* a, const std::uint32_t* b, int from, int to) {
  int x = to;
#if defined(__SSE2__)
  for (; x - 4 >= from; x -= 4) {
    const __m128i eq = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x - 4)),
                                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x - 4)));
    const int differ = ~_mm_movemask_ps(_mm_castsi128_ps(eq)) & 0xF;
    if (differ != 0) return x - 4 + (31 - std::countl_zero(static_cast<unsigned>(differ))) + 1;
  }
#endif
  for (; x > from; --x)
    if (a[x - 1] != b[x - 1]) return x;
  return from;
}

}  // namespace

std::vector<SDL_Rect> differing_areas(const SDL_Surface* a, const SDL_Surface* b) {
  return differing_areas(a, b, SDL_Rect{0, 0, a->w, a->h});
}

std::vector<SDL_Rect> differing_areas(const SDL_Surface* a, const SDL_Surface* b, const SDL_Rect& within) {
  std::vector<SDL_Rect> out;
  const SDL_Rect bounds{0, 0, a->w, a->h};
  SDL_Rect in;
  if (!SDL_IntersectRect(&within, &bounds, &in)) return out;
  const auto row = [](const SDL_Surface* s, int y) {
    return reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(s->pixels) +
                                                  static_cast<std::ptrdiff_t>(y) * s->pitch);
  };
  const int left = in.x, right = in.x + in.w;
  for (int y0 = in.y; y0 < in.y + in.h; y0 += DAMAGE_BAND) {
    const int y1 = std::min(in.y + in.h, y0 + DAMAGE_BAND);
    // The band's columns [x0, x1) that differ so far: a later row can only widen them,
    // so only what lies outside them is read again.
    int x0 = right, x1 = left;
    for (int y = y0; y < y1; ++y) {
      const std::uint32_t* pa = row(a, y);
      const std::uint32_t* pb = row(b, y);
      if (x1 <= x0) {
        const int l = first_differing(pa, pb, left, right);
        if (l == right) continue;
        x0 = l;
        x1 = last_differing_end(pa, pb, l, right);
        continue;
      }
      x0 = std::min(x0, first_differing(pa, pb, left, x0));
      x1 = std::max(x1, last_differing_end(pa, pb, x1, right));
    }
    if (x1 <= x0) continue;
    SDL_Rect band{x0, y0, x1 - x0, y1 - y0};
    if (!out.empty() && out.back().y + out.back().h == y0) {
      out.back() = rect_union(out.back(), band);
    } else {
      out.push_back(band);
    }
  }
  return out;
}

std::vector<SDL_Rect> merged_areas(std::vector<SDL_Rect> areas) {
  std::erase_if(areas, [](const SDL_Rect& r) { return r.w <= 0 || r.h <= 0; });
  for (bool again = true; again;) {
    again = false;
    for (std::size_t i = 0; i < areas.size() && !again; ++i) {
      for (std::size_t j = i + 1; j < areas.size(); ++j) {
        if (SDL_HasIntersection(&areas[i], &areas[j]) == SDL_TRUE) {
          areas[i] = rect_union(areas[i], areas[j]);
          areas.erase(areas.begin() + static_cast<std::ptrdiff_t>(j));
          again = true;
          break;
        }
      }
    }
  }
  return areas;
}

void add_merged(std::vector<SDL_Rect>& areas, SDL_Rect more) {
  if (more.w <= 0 || more.h <= 0) return;
  for (auto it = areas.begin(); it != areas.end();) {
    if (SDL_HasIntersection(&*it, &more) == SDL_TRUE) {
      more = rect_union(more, *it);
      areas.erase(it);
      it = areas.begin();  // the union may reach areas already passed
    } else {
      ++it;
    }
  }
  areas.push_back(more);
}

std::vector<SDL_Rect> drawn_areas(const SDL_Surface* s) {
  require_argb(s);
  std::vector<SDL_Rect> done;
  std::vector<SDL_Rect> open;  // the rectangles the last row's spans extend
  std::vector<std::pair<int, int>> spans, last;
  const int w = s->w;
  for (int y = 0; y < s->h; ++y) {
    spans.clear();
    const Uint32* p = row(s, y);
    int x = next_pixel<true>(p, 0, w);
    while (x < w) {
      const int start = x;
      int end = next_pixel<false>(p, x, w);  // one past the span's last drawn pixel
      x = next_pixel<true>(p, end, w);
      while (x < w && x - end < SPAN_BRIDGE) {
        end = next_pixel<false>(p, x, w);
        x = next_pixel<true>(p, end, w);
      }
      spans.emplace_back(start, end);
    }
    if (spans == last) {
      for (SDL_Rect& r : open) ++r.h;
      continue;
    }
    done.insert(done.end(), open.begin(), open.end());
    open.clear();
    for (const auto& [x0, x1] : spans) open.push_back({x0, y, x1 - x0, 1});
    std::swap(spans, last);
    if (done.size() + open.size() > MAX_AREAS) return {SDL_Rect{0, 0, s->w, s->h}};
  }
  done.insert(done.end(), open.begin(), open.end());
  return done;
}

void blit_blend_areas(SDL_Surface* src, SDL_Surface* dst, const std::vector<SDL_Rect>& areas) {
  const bool own = src->format->format == FORMAT && dst->format->format == FORMAT && !SDL_MUSTLOCK(src) &&
                   !SDL_MUSTLOCK(dst);
  if (!own) {
    BlendScope scope(src, SDL_BLENDMODE_BLEND, 255);
    for (const SDL_Rect& area : areas) {
      SDL_Rect from = area, at = area;
      check(SDL_BlitSurface(src, &from, dst, &at), "blit");
      note_drawn(dst, at);
    }
    return;
  }
  const SDL_Rect src_bounds{0, 0, src->w, src->h};
  for (const SDL_Rect& area : areas) {
    SDL_Rect r;
    if (!SDL_IntersectRect(&area, &src_bounds, &r) || !SDL_IntersectRect(&r, &dst->clip_rect, &r)) continue;
    for (int y = r.y; y < r.y + r.h; ++y)
      blend_row(row(static_cast<const SDL_Surface*>(src), y) + r.x, row(dst, y) + r.x, r.w);
    note_drawn(dst, r);
  }
}

void copy_shown(SDL_Surface* src, SDL_Surface* dst) {
  copy_shown(src, dst, SDL_Rect{0, 0, src->w, src->h});
}

void copy_shown(SDL_Surface* src, SDL_Surface* dst, const SDL_Rect& area) {
  require_argb(src);
  const Uint32 to = dst->format->format;
  const bool as_is = (to == FORMAT || to == SDL_PIXELFORMAT_XRGB8888) && src->w == dst->w && src->h == dst->h;
  if (!as_is) {
    BlendScope scope(src, SDL_BLENDMODE_NONE, 255);
    SDL_Rect from = area, at = area;
    check(SDL_BlitSurface(src, &from, dst, &at), "blit");
    note_drawn(dst, at);
    return;
  }
  const SDL_Rect bounds{0, 0, src->w, src->h};
  SDL_Rect r;
  if (!SDL_IntersectRect(&area, &bounds, &r)) return;
  note_drawn(dst, r);
  const bool lock = SDL_MUSTLOCK(dst);
  if (lock) check(SDL_LockSurface(dst), "lock");
  const std::size_t bytes = static_cast<std::size_t>(r.w) * 4;
  for (int y = r.y; y < r.y + r.h; ++y)
    std::memcpy(row(dst, y) + r.x, row(static_cast<const SDL_Surface*>(src), y) + r.x, bytes);
  if (lock) SDL_UnlockSurface(dst);
}

void scroll(SDL_Surface* s, SDL_Point by) {
  require_argb(s);
  const std::int64_t w = s->w, h = s->h;
  if (w <= 0 || h <= 0 || std::abs(std::int64_t{by.x}) >= w || std::abs(std::int64_t{by.y}) >= h ||
      (by.x == 0 && by.y == 0))
    return;
  note_drawn(s, SDL_Rect{0, 0, s->w, s->h});
  const bool lock = SDL_MUSTLOCK(s);
  if (lock) check(SDL_LockSurface(s), "lock");
  auto* base = static_cast<std::uint8_t*>(s->pixels);
  if (s->pitch == w * 4) {
    // Rows laid end to end: one move of the whole block by the rows and columns together.
    // A pixel carried past its row's end lands in a column that came into view.
    const std::int64_t shift = (std::int64_t{by.y} * w + by.x) * 4, bytes = w * h * 4;
    if (shift > 0) {
      std::memmove(base + shift, base, static_cast<std::size_t>(bytes - shift));
    } else {
      std::memmove(base, base - shift, static_cast<std::size_t>(bytes + shift));
    }
  } else {
    // Row by row, in the order that reads each row before it is written over.
    const std::int64_t kept = (w - std::abs(std::int64_t{by.x})) * 4;
    const std::int64_t from_x = by.x < 0 ? -by.x : 0, to_x = by.x > 0 ? by.x : 0;
    const auto move_row = [&](std::int64_t to_y) {
      std::memmove(base + to_y * s->pitch + to_x * 4, base + (to_y - by.y) * s->pitch + from_x * 4,
                   static_cast<std::size_t>(kept));
    };
    if (by.y > 0) {
      for (std::int64_t y = h - 1; y >= by.y; --y) move_row(y);
    } else {
      for (std::int64_t y = 0; y < h + by.y; ++y) move_row(y);
    }
  }
  if (lock) SDL_UnlockSurface(s);
}

Surface argb_view(SDL_Surface* s) {
  if (s == nullptr || SDL_MUSTLOCK(s)) return nullptr;
  const Uint32 format = s->format->format;
  if (format != FORMAT && format != SDL_PIXELFORMAT_XRGB8888) return nullptr;
  Surface view(SDL_CreateRGBSurfaceWithFormatFrom(s->pixels, s->w, s->h, 32, s->pitch, FORMAT));
  if (!view) throw core::Error(std::string("cannot make a view of a surface: ") + SDL_GetError());
  return view;
}

void blit_copy(SDL_Surface* src, SDL_Surface* dst, int x, int y) {
  BlendScope scope(src, SDL_BLENDMODE_NONE, 255);
  SDL_Rect at{x, y, 0, 0};
  check(SDL_BlitSurface(src, nullptr, dst, &at), "blit");
  note_drawn(dst, at);
}

void blit_rect(SDL_Surface* src, const SDL_Rect& from, SDL_Surface* dst, int x, int y) {
  SDL_BlendMode mode = SDL_BLENDMODE_NONE;
  SDL_GetSurfaceBlendMode(src, &mode);
  if (mode != SDL_BLENDMODE_NONE || src->format->format != FORMAT || dst->format->format != FORMAT ||
      SDL_MUSTLOCK(src) || SDL_MUSTLOCK(dst)) {
    SDL_Rect f = from, at{x, y, 0, 0};
    check(SDL_BlitSurface(src, &f, dst, &at), "blit");
    note_drawn(dst, at);
    return;
  }
  const SDL_Rect bounds{0, 0, src->w, src->h};
  SDL_Rect s;
  if (!SDL_IntersectRect(&from, &bounds, &s)) return;
  const SDL_Rect to{x + (s.x - from.x), y + (s.y - from.y), s.w, s.h};
  SDL_Rect d;
  if (!SDL_IntersectRect(&to, &dst->clip_rect, &d)) return;
  s.x += d.x - to.x;
  s.y += d.y - to.y;
  note_drawn(dst, d);
  const std::size_t bytes = static_cast<std::size_t>(d.w) * 4;
  for (int r = 0; r < d.h; ++r) {
    std::memcpy(row(dst, d.y + r) + d.x, row(static_cast<const SDL_Surface*>(src), s.y + r) + s.x, bytes);
  }
}

void blit_opacity(SDL_Surface* src, SDL_Surface* dst, int a) {
  a = std::clamp(a, 0, 255);
  if (a == 0) return;
  if (a == 255) return blit_copy(src, dst);
  BlendScope scope(src, SDL_BLENDMODE_BLEND, static_cast<Uint8>(a));
  SDL_Rect at{0, 0, 0, 0};
  check(SDL_BlitSurface(src, nullptr, dst, &at), "blit");
  note_drawn(dst, at);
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
  note_drawn(dst, {0, 0, dst->w, dst->h});
  if (src->w == dst->w && src->h == dst->h) {
    for (int y = 0; y < src->h; ++y) std::copy_n(row(src, y), src->w, row(dst, y));
    return;
  }
  check(SDL_SoftStretchLinear(src, nullptr, dst, nullptr), "smooth scale");
}

void premultiply_and_dim(SDL_Surface* s, int v) {
  require_argb(s);
  note_drawn(s, {0, 0, s->w, s->h});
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
// Calls fn(source row, destination row, n) for every row of `src` laid on `dst` with its
// top-left at (x, y), clipped to `dst`: the n pixels of the two that overlap.
template <class Fn>
void each_overlap_row(SDL_Surface* src, SDL_Surface* dst, int x, int y, Fn fn) {
  require_argb(src);
  require_argb(dst);
  // Inside `dst`'s clip rectangle (all of it unless one is set), as SDL's blits.
  const SDL_Rect& clip = dst->clip_rect;
  const int x0 = std::max(clip.x, x), y0 = std::max(clip.y, y);
  const int x1 = std::min(clip.x + clip.w, x + src->w), y1 = std::min(clip.y + clip.h, y + src->h);
  if (x0 < x1 && y0 < y1) note_drawn(dst, {x0, y0, x1 - x0, y1 - y0});
  for (int dy = y0; dy < y1; ++dy) fn(row(src, dy - y) + (x0 - x), row(dst, dy) + x0, x1 - x0);
}
// Calls fn(source pixel, destination pixel&) for every pixel of the overlap.
template <class Fn>
void each_overlap(SDL_Surface* src, SDL_Surface* dst, int x, int y, Fn fn) {
  each_overlap_row(src, dst, x, y, [&](const Uint32* s, Uint32* d, int n) {
    for (int i = 0; i < n; ++i) fn(s[i], d[i]);
  });
}
}  // namespace

void add_onto(SDL_Surface* src, SDL_Surface* dst, int x, int y) {
  each_overlap_row(src, dst, x, y, [](const Uint32* s, Uint32* d, int n) {
    int i = 0;
#if defined(__SSE2__)
    // Four pixels a step: the colour bytes added with the sum held at 255, alpha kept.
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    for (; i + 4 <= n; i += 4) {
      const __m128i sp = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)), colour);
      const __m128i dp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
      const __m128i sum = _mm_adds_epu8(sp, dp);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i),
                       _mm_or_si128(_mm_and_si128(sum, colour), _mm_andnot_si128(colour, dp)));
    }
#endif
    // The three colour bytes added at once, each held at 255: the low seven bits of each
    // byte add without reaching the next, the top bits then give the byte's sum and whether
    // it ran over.
    for (; i < n; ++i) {
      const Uint32 dp = d[i];
      const Uint32 a = s[i] & 0x00FFFFFFu, b = dp & 0x00FFFFFFu;
      const Uint32 low = (a & 0x007F7F7Fu) + (b & 0x007F7F7Fu);
      const Uint32 over = ((a & b) | (low & (a ^ b))) & 0x00808080u;
      const Uint32 sum = (low ^ ((a ^ b) & 0x00808080u)) | ((over >> 7) * 0xFFu);
      d[i] = (dp & 0xFF000000u) | sum;
    }
  });
}

void add_onto_tinted(SDL_Surface* src, SDL_Surface* dst, int x, int y, Rgba tint) {
  const Uint32 f[3] = {tint.b, tint.g, tint.r};  // by shift 0, 8, 16
  each_overlap(src, dst, x, y, [&f](Uint32 s, Uint32& d) {
    Uint32 out = d & 0xFF000000u;
    for (int c = 0; c < 3; ++c) {
      const Uint32 shift = 8u * static_cast<Uint32>(c);
      const Uint32 tinted = (((s >> shift) & 0xFFu) * f[c] + 127u) / 255u;
      out |= std::min<Uint32>(255u, tinted + ((d >> shift) & 0xFFu)) << shift;
    }
    d = out;
  });
}

#if defined(KS2_MULTIPLY_AVX2)
namespace {

// t / 255 of t = v * f + 127 (in 16 bits) as (t + 1 + t / 256) / 256, sixteen channels at once.
__attribute__((target("avx2"))) inline __m256i times_sixteen(__m256i v, __m256i by) {
  const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(v, by), _mm256_set1_epi16(127));
  return _mm256_srli_epi16(
      _mm256_add_epi16(_mm256_add_epi16(t, _mm256_set1_epi16(1)), _mm256_srli_epi16(t, 8)), 8);
}

// multiply's row eight pixels a step, for processors with AVX2: the pixels it reached.
__attribute__((target("avx2"))) int multiply_row_avx2(Uint32* p, int w, const Uint32 f[4]) {
  const auto k = [&](int c) { return static_cast<short>(f[c]); };
  const __m256i by = _mm256_setr_epi16(k(0), k(1), k(2), k(3), k(0), k(1), k(2), k(3), k(0), k(1), k(2), k(3),
                                       k(0), k(1), k(2), k(3));
  const __m256i zero = _mm256_setzero_si256();
  int x = 0;
  for (; x + 8 <= w; x += 8) {
    const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + x));
    const __m256i lo = times_sixteen(_mm256_unpacklo_epi8(px, zero), by);
    const __m256i hi = times_sixteen(_mm256_unpackhi_epi8(px, zero), by);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + x), _mm256_packus_epi16(lo, hi));
  }
  return x;
}

}  // namespace
#endif

void multiply(SDL_Surface* s, Rgba factor) {
  require_argb(s);
  if (factor == Rgba{255, 255, 255, 255}) return;
  note_drawn(s, {0, 0, s->w, s->h});
  const Uint32 f[4] = {factor.b, factor.g, factor.r, factor.a};  // by shift 0, 8, 16, 24
#if defined(KS2_MULTIPLY_AVX2)
  static const bool avx2 = __builtin_cpu_supports("avx2");
#endif
#if defined(__SSE2__)
  // Four pixels a step: t = v * f + 127 in 16 bits, and t / 255 as (t + 1 + t / 256) / 256,
  // which is exact for every t up to 255 * 255 + 127.
  const __m128i zero = _mm_setzero_si128();
  const __m128i by = _mm_set_epi16(
      static_cast<short>(f[3]), static_cast<short>(f[2]), static_cast<short>(f[1]), static_cast<short>(f[0]),
      static_cast<short>(f[3]), static_cast<short>(f[2]), static_cast<short>(f[1]), static_cast<short>(f[0]));
  const __m128i half = _mm_set1_epi16(127), one = _mm_set1_epi16(1);
  const auto times4 = [&](__m128i v) {
    const __m128i t = _mm_add_epi16(_mm_mullo_epi16(v, by), half);
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, one), _mm_srli_epi16(t, 8)), 8);
  };
#endif
  for (int y = 0; y < s->h; ++y) {
    Uint32* p = row(s, y);
    int x = 0;
#if defined(KS2_MULTIPLY_AVX2)
    if (avx2) x = multiply_row_avx2(p, s->w, f);
#endif
#if defined(__SSE2__)
    for (; x + 4 <= s->w; x += 4) {
      const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x));
      const __m128i lo = times4(_mm_unpacklo_epi8(px, zero));
      const __m128i hi = times4(_mm_unpackhi_epi8(px, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p + x), _mm_packus_epi16(lo, hi));
    }
#endif
    // The pixels past the last four, a channel at a time.
    for (; x < s->w; ++x) {
      const Uint32 px = p[x];
      Uint32 out = 0;
      for (int c = 0; c < 4; ++c) out |= ((((px >> (8 * c)) & 0xFF) * f[c] + 127) / 255) << (8 * c);
      p[x] = out;
    }
  }
}

void add_rgb(SDL_Surface* s, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  require_argb(s);
  if ((r | g | b) == 0) return;
  note_drawn(s, {0, 0, s->w, s->h});
  const Uint32 add = (Uint32{r} << 16) | (Uint32{g} << 8) | b;  // alpha gains nothing
#if defined(__SSE2__)
  const __m128i by = _mm_set1_epi32(static_cast<int>(add));
#endif
  for (int y = 0; y < s->h; ++y) {
    Uint32* p = row(s, y);
    int x = 0;
#if defined(__SSE2__)
    // Each channel's sum held at 255, sixteen channels at once.
    for (; x + 4 <= s->w; x += 4) {
      const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p + x), _mm_adds_epu8(px, by));
    }
#endif
    for (; x < s->w; ++x) {
      const Uint32 px = p[x];
      Uint32 out = px & 0xFF000000u;
      for (int c = 0; c < 3; ++c)
        out |= std::min<Uint32>(255, ((px >> (8 * c)) & 0xFF) + ((add >> (8 * c)) & 0xFF)) << (8 * c);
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
