#include "client/gfx/area_scale.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "client/gfx/bands.h"
#include "core/error.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define KS2_SCALE_AVX2 1
#endif

namespace ks2::client::gfx {

namespace {

// An area at least this wide is made in bands of at least this many rows; a small area,
// such as a tile scaled anew, in one piece.
constexpr int BAND_MIN_WIDTH = 256;
constexpr int BAND_MIN_ROWS = 64;

inline Uint32* row(SDL_Surface* s, int y) {
  return reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) +
                                   static_cast<std::ptrdiff_t>(y) * s->pitch);
}

void require_argb(const SDL_Surface* s) {
  if (!s || s->format->format != SDL_PIXELFORMAT_ARGB8888) throw core::ValueError("surface is not ARGB8888");
}

// The marked tiles of one row of tiles (`y0` to `y1`) as rectangles, neighbours joined,
// clipped to the width `w`.
void add_tile_runs(const char* marked, int tiles, int w, int tile_w, int y0, int y1,
                   std::vector<SDL_Rect>& out) {
  for (int t = 0; t < tiles;) {
    if (!marked[t]) {
      ++t;
      continue;
    }
    int end = t;
    while (end < tiles && marked[end]) ++end;
    const int x = t * tile_w;
    out.push_back({x, y0, std::min(w, end * tile_w) - x, y1 - y0});
    t = end;
  }
}

}  // namespace

// SDL's bilinear taps along one side: a step of src / dst in 16.16 fixed point, the first
// output pixel's centre mapped onto the source and moved back half a pixel, the weight
// the top seven bits of the fraction; outputs left of the first source pixel read it
// alone, those past the last but one read the last (each as the pair beside it, the other
// of the two weighing nothing).
std::vector<SmoothScale::Tap> SmoothScale::taps(int src_n, int dst_n) {
  const int step = static_cast<int>((static_cast<Uint32>(src_n) << 16) / static_cast<Uint32>(dst_n));
  int sum = static_cast<int>((static_cast<std::int64_t>(step) * 0x8000 + 0x8000) >> 16) - 0x8000;
  std::vector<Tap> out;
  out.reserve(static_cast<std::size_t>(dst_n));
  for (int i = 0; i < dst_n; ++i, sum += step) {
    const int index = static_cast<int>(static_cast<Uint32>(sum) >> 16);
    Tap t{index, index + 1, (sum >> 9) & 127, 0};
    if (sum < 0) t = {0, 1, 0, 0};
    if (sum >= 0 && index > src_n - 2) t = {src_n - 2, src_n - 1, 128, 0};
    t.weights = static_cast<int>((static_cast<Uint32>(t.frac) << 16) | (128u - static_cast<Uint32>(t.frac)));
    out.push_back(t);
  }
  return out;
}

SmoothScale::SmoothScale(Size from, Size to) : from_(from), to_(to) {
  if (from.w < 2 || from.h < 2 || to.w < 2 || to.h < 2)
    throw core::ValueError("a smooth scale needs 2 x 2 pixels");
  cols_ = taps(from.w, to.w);
  rows_ = taps(from.h, to.h);
  col_weights_.reserve(cols_.size() * 4);
  for (const Tap& t : cols_) col_weights_.insert(col_weights_.end(), 4, t.weights);
}

#if defined(KS2_SCALE_AVX2)
namespace {

// Two output pixels' weighing, one in each half: each one's column sums (at `p` and `q`)
// beside the next column's, channel by channel, weighed by `w` in one multiply.
__attribute__((target("avx2"))) inline __m256i weigh_two(const std::uint16_t* p, const std::uint16_t* q,
                                                         const std::int32_t* w) {
  const __m256i pairs = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0, 1, 8, 9, 2,
                                         3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
  const __m256i two =
      _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)), 1);
  return _mm256_srli_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(two, pairs),
                                             _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w))),
                           14);
}

}  // namespace

__attribute__((target("avx2"))) int SmoothScale::rows_avx2(const Uint32* a, const Uint32* b, int fa, int fb,
                                                           std::uint16_t* sums, int n) {
  const __m256i wa = _mm256_set1_epi16(static_cast<short>(fa)),
                wb = _mm256_set1_epi16(static_cast<short>(fb));
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m256i pa = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)));
    const __m256i pb = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + 4 * i),
                        _mm256_add_epi16(_mm256_mullo_epi16(pa, wa), _mm256_mullo_epi16(pb, wb)));
  }
  return i;
}

__attribute__((target("avx2"))) int SmoothScale::cols_avx2(const std::uint16_t* sums, int c0, int x0, int x1,
                                                           Uint32* d) const {
  const auto at = [&](int x) { return sums + 4 * (cols_[static_cast<std::size_t>(x)].at - c0); };
  const std::int32_t* w = col_weights_.data();
  // Packed in the halves' order (x, x + 2, x + 4, x + 6 | x + 1, x + 3 ...), put in order.
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  int x = x0;
  for (; x + 8 <= x1; x += 8) {
    const __m256i p01 = _mm256_packs_epi32(weigh_two(at(x), at(x + 1), w + 4 * x),
                                           weigh_two(at(x + 2), at(x + 3), w + 4 * (x + 2)));
    const __m256i p23 = _mm256_packs_epi32(weigh_two(at(x + 4), at(x + 5), w + 4 * (x + 4)),
                                           weigh_two(at(x + 6), at(x + 7), w + 4 * (x + 6)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x),
                        _mm256_permutevar8x32_epi32(_mm256_packus_epi16(p01, p23), order));
  }
  return x;
}
#endif

void SmoothScale::into(SDL_Surface* src, SDL_Surface* dst, const SDL_Rect& area) const {
  require_argb(src);
  require_argb(dst);
  if (src->w != from_.w || src->h != from_.h || dst->w != to_.w || dst->h != to_.h) {
    throw core::ValueError("the surfaces are not the sizes of the smooth scale");
  }
  const int x0 = std::max(0, area.x), x1 = std::min(to_.w, area.x + area.w);
  const int y0 = std::max(0, area.y), y1 = std::min(to_.h, area.y + area.h);
  if (x0 >= x1 || y0 >= y1) return;
  note_drawn(dst, {x0, y0, x1 - x0, y1 - y0});
  // The source columns the area reads, each row's pair weighed down into `mix` first:
  // four 16-bit sums a column (blue, green, red, alpha), kept whole so that the second
  // weighing cuts only once, by 128 x 128.
  const int c0 = cols_[static_cast<std::size_t>(x0)].at;
  const int n = cols_[static_cast<std::size_t>(x1 - 1)].next + 1 - c0;
#if defined(KS2_SCALE_AVX2)
  static const bool avx2 = __builtin_cpu_supports("avx2");
#endif
  // Each output row reads only its two source rows: a large area is made in bands of
  // rows side by side, each band with its own sums.
  const int min_rows = (x1 - x0) >= BAND_MIN_WIDTH ? BAND_MIN_ROWS : y1 - y0;
  for_bands(y0, y1, min_rows, [&](int band_y0, int band_y1) {
    std::vector<std::uint16_t> sums(static_cast<std::size_t>(n) * 4 + 8);
    for (int y = band_y0; y < band_y1; ++y) {
      const Tap& r = rows_[static_cast<std::size_t>(y)];
      const Uint32* a = row(src, r.at) + c0;
      const Uint32* b = row(src, r.next) + c0;
      const auto fb = static_cast<std::uint16_t>(r.frac), fa = static_cast<std::uint16_t>(128 - r.frac);
      Uint32* d = row(dst, y);
      int i = 0;
#if defined(KS2_SCALE_AVX2)
      if (avx2) i = rows_avx2(a, b, fa, fb, sums.data(), n);
#endif
#if defined(__SSE2__)
      const __m128i zero = _mm_setzero_si128();
      const __m128i wa = _mm_set1_epi16(static_cast<short>(fa)), wb = _mm_set1_epi16(static_cast<short>(fb));
      for (; i + 4 <= n; i += 4) {
        const __m128i pa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i pb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        const __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(pa, zero), wa),
                                         _mm_mullo_epi16(_mm_unpacklo_epi8(pb, zero), wb));
        const __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(pa, zero), wa),
                                         _mm_mullo_epi16(_mm_unpackhi_epi8(pb, zero), wb));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums.data() + 4 * i), lo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums.data() + 4 * i + 8), hi);
      }
#endif
      for (; i < n; ++i) {
        for (int ch = 0; ch < 4; ++ch) {
          sums[static_cast<std::size_t>(4 * i + ch)] =
              static_cast<std::uint16_t>(((a[i] >> (8 * ch)) & 0xFF) * fa + ((b[i] >> (8 * ch)) & 0xFF) * fb);
        }
      }
      int x = x0;
#if defined(KS2_SCALE_AVX2)
      if (avx2) x = cols_avx2(sums.data(), c0, x0, x1, d);
#endif
#if defined(__SSE2__)
      // Each output pixel's column sums beside the next column's, channel by channel, weighed
      // in one multiply; four pixels packed and stored at once.
      const auto weigh = [&](int at) {
        const Tap& t = cols_[static_cast<std::size_t>(at)];
        const __m128i two = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums.data() + 4 * (t.at - c0)));
        return _mm_srli_epi32(
            _mm_madd_epi16(_mm_unpacklo_epi16(two, _mm_unpackhi_epi64(two, two)), _mm_set1_epi32(t.weights)),
            14);
      };
      for (; x + 4 <= x1; x += 4) {
        const __m128i p01 = _mm_packs_epi32(weigh(x), weigh(x + 1));
        const __m128i p23 = _mm_packs_epi32(weigh(x + 2), weigh(x + 3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm_packus_epi16(p01, p23));
      }
#endif
      for (; x < x1; ++x) {
        const Tap& t = cols_[static_cast<std::size_t>(x)];
        const std::uint16_t* m = sums.data() + 4 * (t.at - c0);  // this column's sums, then the next's
        const auto fn = static_cast<Uint32>(t.frac), fc = 128 - fn;
        Uint32 out = 0;
        for (int ch = 0; ch < 4; ++ch) out |= ((m[ch] * fc + m[4 + ch] * fn) >> 14) << (8 * ch);
        d[x] = out;
      }
    }
  });
}

SDL_Rect SmoothScale::reach(const SDL_Rect& area) const {
  if (area.w <= 0 || area.h <= 0) return {0, 0, 0, 0};
  // Taps only move forward along a side, so the outputs that read [lo, hi) are one run.
  const auto run = [](const std::vector<Tap>& taps, int lo, int hi) {
    int first = -1, last = -1;
    for (int i = 0; i < static_cast<int>(taps.size()); ++i) {
      const Tap& t = taps[static_cast<std::size_t>(i)];
      if (std::max(t.at, t.next) >= lo && std::min(t.at, t.next) < hi) {
        if (first < 0) first = i;
        last = i;
      } else if (first >= 0) {
        break;
      }
    }
    return std::pair{first, last < 0 ? -1 : last + 1};
  };
  const auto [x0, x1] = run(cols_, area.x, area.x + area.w);
  const auto [y0, y1] = run(rows_, area.y, area.y + area.h);
  if (x0 < 0 || y0 < 0) return {0, 0, 0, 0};
  return {x0, y0, x1 - x0, y1 - y0};
}

std::vector<SDL_Rect> covering_tiles(const std::vector<SDL_Rect>& areas, Size size, int tile_w, int tile_h) {
  tile_w = std::max(1, tile_w);
  tile_h = std::max(1, tile_h);
  std::vector<SDL_Rect> out;
  if (size.w <= 0 || size.h <= 0) return out;
  const int cols = (size.w + tile_w - 1) / tile_w;
  const int rows = (size.h + tile_h - 1) / tile_h;
  std::vector<char> marked(static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows));
  const SDL_Rect bounds{0, 0, size.w, size.h};
  for (const SDL_Rect& area : areas) {
    SDL_Rect r;
    if (!SDL_IntersectRect(&area, &bounds, &r)) continue;
    for (int ty = r.y / tile_h; ty <= (r.y + r.h - 1) / tile_h; ++ty) {
      char* row_marks = marked.data() + static_cast<std::size_t>(ty) * static_cast<std::size_t>(cols);
      std::fill(row_marks + r.x / tile_w, row_marks + (r.x + r.w - 1) / tile_w + 1, 1);
    }
  }
  for (int ty = 0; ty < rows; ++ty) {
    const char* row_marks = marked.data() + static_cast<std::size_t>(ty) * static_cast<std::size_t>(cols);
    add_tile_runs(row_marks, cols, size.w, tile_w, ty * tile_h, std::min(size.h, (ty + 1) * tile_h), out);
  }
  return out;
}

}  // namespace ks2::client::gfx
