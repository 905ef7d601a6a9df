// The vector drawing of image blocks: runs placed eight pixels at a time with AVX2, and
// the staged drawing and the enclosed-key shading with AVX-512 VBMI.
//
// Every function here carries its instruction sets as a target attribute, and the file
// is compiled with the tree's ordinary flags rather than -mavx2 or -mavx512*: it
// instantiates inline functions and templates that the scalar files share (Noted's,
// shade, std::min, the vector that Noted grows), and a copy of one built for AVX-512
// could be the one the linker keeps for the scalar paths, which run on any processor.
// Nor could the AVX2 placement, which runs where AVX-512 is missing, share the flags of
// the rest.
#include "client/assets/vexa/detail.h"

#ifdef KS2_VEXA_VECTOR

#include <algorithm>
#include <bit>
#include <cstring>

namespace ks2::client::assets::vexa::detail {

// place_run_scalar (block.cpp) eight pixels at a time with AVX2: the table read is one
// gather, the clearing a mask, and the cleared pixels are found from the mask's bits.
__attribute__((target("avx2"))) void place_run_avx2(std::uint8_t* __restrict dst,
                                                    const std::uint8_t* __restrict pair, std::size_t n,
                                                    const std::uint32_t* __restrict table, bool fill_key,
                                                    Noted* noted, std::uint64_t at) {
  static_assert(std::endian::native == std::endian::little);
  const __m256i low_byte = _mm256_set1_epi32(0xFF);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i shadow = _mm256_set1_epi32(KEY_SHADOW_ALPHA);
  const __m256i keep_all = fill_key ? _mm256_set1_epi32(-1) : zero;
  std::size_t k = 0;
  for (; k + 8 <= n; k += 8) {
    const __m256i w = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pair + 2 * k)));
    const __m256i idx = _mm256_and_si256(w, low_byte);
    const __m256i alpha = _mm256_srli_epi32(w, 8);
    const __m256i colour = _mm256_i32gather_epi32(reinterpret_cast<const int*>(table), idx, 4);
    const __m256i word = _mm256_or_si256(colour, _mm256_slli_epi32(alpha, 24));
    // Cleared: index 0 and alpha below the shadow alpha, unless the key is filled.
    const __m256i cleared = _mm256_andnot_si256(
        keep_all, _mm256_and_si256(_mm256_cmpeq_epi32(idx, zero), _mm256_cmpgt_epi32(shadow, alpha)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * k), _mm256_andnot_si256(cleared, word));
    if (noted) {
      for (unsigned bits = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(cleared))); bits != 0;
           bits &= bits - 1) {
        const std::size_t b = k + static_cast<std::size_t>(std::countr_zero(bits));
        noted->push(at + b, pair[2 * b + 1]);
      }
    }
  }
  place_run_scalar(dst + 4 * k, pair + 2 * k, n - k, table, fill_key, noted, at + k);
}

namespace {

// Where pixel `p` of 64 sits in the byte planes below: laid out so that interleaving the
// planes within their 128-bit lanes gives the pixels back in order.
constexpr std::uint8_t plane_slot_pixel(int slot) {
  const int lane = slot >> 4, quarter = (slot >> 2) & 3, m = slot & 3;
  return static_cast<std::uint8_t>(16 * quarter + 4 * lane + m);
}

}  // namespace

// GCC 12's AVX-512 headers start some results from a deliberately undefined register,
// which its uninitialised-value warnings mistake for a fault.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
namespace {

// The byte planes' slots and the selectors that fill them from 64 pixel pairs.
struct PlaneSlots {
  alignas(64) std::uint8_t sel_idx[64];
  alignas(64) std::uint8_t sel_alpha[64];
};

constexpr PlaneSlots make_slots() {
  PlaneSlots t{};
  for (int slot = 0; slot < 64; ++slot) {
    const std::uint8_t pixel = plane_slot_pixel(slot);
    t.sel_idx[slot] = static_cast<std::uint8_t>(2 * pixel);
    t.sel_alpha[slot] = static_cast<std::uint8_t>(2 * pixel + 1);
  }
  return t;
}

constexpr PlaneSlots SLOTS = make_slots();

// One byte per pixel from a 256-byte table held in four registers.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline __m512i look_up(const __m512i* t, __m512i idx) {
  const __m512i lo = _mm512_permutex2var_epi8(t[0], idx, t[1]);
  const __m512i hi = _mm512_permutex2var_epi8(t[2], idx, t[3]);
  return _mm512_mask_blend_epi8(_mm512_movepi8_mask(idx), lo, hi);
}

}  // namespace

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void split_planes(const std::uint32_t* table,
                                                                         BytePlanes& planes) {
  for (int q = 0; q < 4; ++q) {
    __m128i bytes[3][4];
    for (int part = 0; part < 4; ++part) {
      const __m512i words = _mm512_loadu_si512(table + 64 * q + 16 * part);
      for (int c = 0; c < 3; ++c) bytes[c][part] = _mm512_cvtepi32_epi8(_mm512_srli_epi32(words, 8 * c));
    }
    for (int c = 0; c < 3; ++c) {
      const __m256i lo = _mm256_set_m128i(bytes[c][1], bytes[c][0]),
                    hi = _mm256_set_m128i(bytes[c][3], bytes[c][2]);
      planes.tab[c][q] = _mm512_inserti64x4(_mm512_castsi256_si512(lo), hi, 1);
    }
  }
}

namespace {

// The staged drawing with AVX-512 VBMI, in two steps without a branch on the picture:
// runs are copied as they come into the stage, 64 pixel pairs a piece, and the pixels
// they cover marked; then the stage is turned into RGBA words 64 pixels at a time, each
// pixel's three bytes looked up in the byte planes by byte permutes and the planes
// interleaved back, pixels no run covers cleared, and written with whole stores as a
// copy would. `Clear`: an index-0 pixel below the shadow alpha is left clear (the key is
// not filled); `Note`: such pixels are noted in `noted`.
template <bool Clear, bool Note>
struct StageDrawer {
  // Which staged pixels runs cover is kept where a gap's clear pair would not come out
  // clear (the filled key draws index 0 in the block colour) and where only run pixels
  // are noted; otherwise gaps are staged as clear pairs.
  static constexpr bool COVER = Note || !Clear;
  const BytePlanes& planes;
  Canvas& cv;
  Noted* noted;

  // Scans the whole stream (`n` bytes at `s`), staging each run as it is found, and
  // finishes the canvas. (Staging as it goes keeps the processor busy while the scan
  // waits on each count it reads to find the next code.) A run of up to 64 pixels that
  // fits the stage is staged in the scan's loop, which calls nothing, so that the scan's
  // state stays in registers; the rest leave it for `stage`.
  KS2_VEXA_VBMI void decode(const std::uint8_t* s, std::uint64_t n, std::uint32_t height) {
    if constexpr (COVER) std::memset(cv.cover, 0, std::min<std::uint64_t>(cv.pixels + 64, sizeof cv.cover));
    // (Kept in locals: the stores below may alias the canvas's fields.)
    const std::uint32_t width = cv.width;
    ScanState st(width, height);
    Span run;
    for (;;) {
      std::uint64_t done = cv.done, filled = cv.filled;
      bool more;
      while ((more = next_run(s, n, width, height, st, run))) {
        const std::uint64_t p = run.at;
        if (run.n > 64 || p + 64 > done + STAGE_PIXELS || p > filled + DIRECT_GAP) [[unlikely]]
          break;
        filled = done + put(filled - done, p - done, run.n, s + run.src);
      }
      cv.filled = filled;
      if (!more) break;
      stage(s, run);
    }
    flush(cv.pixels);
  }

  // Stages a run of `m` pixels (up to 64) at stage pixel `p`, its pairs at `from`, the
  // stage staged up to `filled`; where it is staged up to then.
  KS2_VEXA_VBMI std::uint64_t put(std::uint64_t filled, std::uint64_t p, std::uint64_t m,
                                  const std::uint8_t* from) {
    // The pairs only (a masked load reads no other byte).
    const std::uint64_t bits = _bzhi_u64(~0ull, static_cast<unsigned>(m));
    const __m512i lo = _mm512_maskz_loadu_epi16(static_cast<__mmask32>(bits), from);
    const __m512i hi = _mm512_maskz_loadu_epi16(static_cast<__mmask32>(bits >> 32), from + 64);
    std::uint16_t* to = cv.stage + p;
    if constexpr (COVER) {
      // Whole stores: past the run they put clear pairs and no cover, which the runs
      // after it (coming in canvas order) write over. (A store per run: or-ing bits into
      // words would chain each run to the last.)
      _mm512_storeu_si512(to, lo);
      _mm512_storeu_si512(to + 32, hi);
      _mm512_storeu_si512(cv.cover + p, _mm512_movm_epi8(bits));
      return p + m;
    } else {
      // Gaps are staged as clear pairs, which come out clear: the gap since the last
      // piece, then the piece with clear pairs after it. (The zero is hidden from the
      // compiler, which would otherwise make the few stores a call to memset.)
      __m512i clear = _mm512_setzero_si512();
      asm("" : "+v"(clear));
      for (std::uint64_t q = filled; q < p; q += 32) _mm512_storeu_si512(cv.stage + q, clear);
      _mm512_storeu_si512(to, lo);
      _mm512_storeu_si512(to + 32, hi);
      return p + 64;
    }
  }

  // Stages a run 64 pixels at a time (pairs at `s` + its offset), drawing the stage and
  // starting it again first wherever it is full or a long gap comes before.
  KS2_VEXA_VBMI __attribute__((noinline)) void stage(const std::uint8_t* s, Span run) {
    for (std::uint64_t k = 0; k < run.n; k += 64) {
      const std::uint64_t p = run.at + k, m = std::min<std::uint64_t>(64, run.n - k);
      if (p + 64 > cv.done + STAGE_PIXELS || p > cv.filled + DIRECT_GAP) flush(p);
      cv.filled = cv.done + put(cv.filled - cv.done, p - cv.done, m, s + run.src + 2 * k);
    }
  }

  // Draws the staged pixels before canvas pixel `at` and clears the canvas from there up
  // to `at`; the stage starts again at `at`.
  KS2_VEXA_VBMI void flush(std::uint64_t at) {
    const std::uint64_t staged = std::min(cv.filled, at) - cv.done;
    convert(staged);
    if (cv.done + staged < at) std::memset(cv.out + 4 * (cv.done + staged), 0, 4 * (at - cv.done - staged));
    cv.done = cv.filled = at;
  }

  // What turning staged pixels into RGBA words reads, held in registers.
  struct Tables {
    __m512i tab[3][4];
    __m512i sel_idx, sel_alpha, low, limit, shadow;
    KS2_VEXA_VBMI explicit Tables(const BytePlanes& planes) {
      for (int c = 0; c < 3; ++c)
        for (int q = 0; q < 4; ++q) tab[c][q] = planes.tab[c][q];
      sel_idx = _mm512_load_si512(SLOTS.sel_idx);
      sel_alpha = _mm512_load_si512(SLOTS.sel_alpha);
      // A pair is the 16-bit word index | alpha << 8: index 0 below the shadow alpha is a
      // word with a clear low byte below 0xE000.
      low = _mm512_set1_epi16(0x00FF);
      limit = _mm512_set1_epi16(static_cast<short>(KEY_SHADOW_ALPHA << 8));
      shadow = _mm512_set1_epi8(static_cast<char>(KEY_SHADOW_ALPHA));
    }
  };

  // The first `count` staged pixels onto the canvas.
  KS2_VEXA_VBMI void convert(std::uint64_t count) {
    const Tables t(planes);
    for (std::uint64_t j = 0; j < count; j += 64)
      chunk(t, j, _bzhi_u64(~0ull, static_cast<unsigned>(std::min<std::uint64_t>(64, count - j))));
  }

  // Staged pixels `j` to `j` + 63 onto the canvas, those of `shown` only.
  KS2_VEXA_VBMI void chunk(const Tables& t, std::uint64_t j, std::uint64_t shown) {
    const __m512i p0 = _mm512_load_si512(cv.stage + j), p1 = _mm512_load_si512(cv.stage + j + 32);
    // Pixels to draw: in pixel order where coverage is kept, else every pixel shown (a
    // gap's clear pair and a cleared key pixel come out clear below).
    std::uint64_t drawn = shown;
    if constexpr (COVER) {
      // (Cleared as it is read, for the stage's next start: the pixels runs cover all
      // lie among the staged ones drawn, so drawing them clears every mark.)
      const __m512i cover = _mm512_load_si512(cv.cover + j);
      _mm512_store_si512(cv.cover + j, _mm512_setzero_si512());
      drawn &= _mm512_test_epi8_mask(cover, cover);
      if constexpr (Clear) {
        const __mmask32 k0 = _mm512_mask_cmplt_epu16_mask(_mm512_testn_epi16_mask(p0, t.low), p0, t.limit);
        const __mmask32 k1 = _mm512_mask_cmplt_epu16_mask(_mm512_testn_epi16_mask(p1, t.low), p1, t.limit);
        const std::uint64_t cleared = (static_cast<std::uint64_t>(k1) << 32 | k0) & drawn;
        if constexpr (Note) {
          if (cleared) note(cleared, cv.done + j, p0, p1);
        }
        drawn &= ~cleared;
      }
    }
    const __m512i idx = _mm512_permutex2var_epi8(p0, t.sel_idx, p1);
    __m512i alpha = _mm512_permutex2var_epi8(p0, t.sel_alpha, p1);
    if constexpr (Clear && !COVER) {
      // Index 0's colour is black here, so clearing such a pixel is clearing its alpha.
      alpha = _mm512_maskz_mov_epi8(
          ~_mm512_mask_cmplt_epu8_mask(_mm512_testn_epi8_mask(idx, idx), alpha, t.shadow), alpha);
    }
    const __m512i red = look_up(t.tab[0], idx), green = look_up(t.tab[1], idx), blue = look_up(t.tab[2], idx);
    const __m512i rg_lo = _mm512_unpacklo_epi8(red, green), rg_hi = _mm512_unpackhi_epi8(red, green);
    const __m512i ba_lo = _mm512_unpacklo_epi8(blue, alpha), ba_hi = _mm512_unpackhi_epi8(blue, alpha);
    __m512i words[4] = {_mm512_unpacklo_epi16(rg_lo, ba_lo), _mm512_unpackhi_epi16(rg_lo, ba_lo),
                        _mm512_unpacklo_epi16(rg_hi, ba_hi), _mm512_unpackhi_epi16(rg_hi, ba_hi)};
    if constexpr (COVER) {
      for (int w = 0; w < 4; ++w)
        words[w] = _mm512_maskz_mov_epi32(static_cast<__mmask16>(drawn >> (16 * w)), words[w]);
    }
    std::uint8_t* d = cv.out + 4 * (cv.done + j);
    if (shown == ~0ull) {
      for (int w = 0; w < 4; ++w) _mm512_storeu_si512(d + 64 * w, words[w]);
    } else {
      for (int w = 0; w < 4; ++w)
        _mm512_mask_storeu_epi32(d + 64 * w, static_cast<__mmask16>(shown >> (16 * w)), words[w]);
    }
  }

  // Notes the cleared pixels of the 64 from canvas pixel `at` (their pairs `p0`, `p1`), in
  // canvas order: a quarter's entries are packed together and stored whole, without a
  // branch per pixel.
  KS2_VEXA_VBMI void note(std::uint64_t cleared, std::uint64_t at, __m512i p0, __m512i p1) {
    std::uint32_t* to = noted->room(64 + 16);
    std::uint32_t* const first = to;
    const __m512i lanes = _mm512_set_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    const __m512i alpha_bits = _mm512_set1_epi32(static_cast<int>(0xFF000000u));
    const __m256i quarters[4] = {_mm512_castsi512_si256(p0), _mm512_extracti64x4_epi64(p0, 1),
                                 _mm512_castsi512_si256(p1), _mm512_extracti64x4_epi64(p1, 1)};
    for (int q = 0; q < 4; ++q) {
      const __mmask16 m = static_cast<__mmask16>(cleared >> (16 * q));
      const __m512i pixel = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(at + 16 * q)), lanes);
      const __m512i alpha =
          _mm512_and_si512(_mm512_slli_epi32(_mm512_cvtepu16_epi32(quarters[q]), 16), alpha_bits);
      _mm512_storeu_si512(to, _mm512_maskz_compress_epi32(m, _mm512_or_si512(pixel, alpha)));
      to += std::popcount(static_cast<unsigned>(m));
    }
    noted->count += static_cast<std::size_t>(to - first);
  }
};

}  // namespace

// The staged decoding of a stream, by the drawer for how the key is treated.
KS2_VEXA_VBMI void decode_staged(const Colours& c, Canvas& cv, const std::uint8_t* s, std::uint64_t n,
                                 std::uint32_t height, Noted* noted) {
  if (c.fill_key) return StageDrawer<false, false>{c.planes, cv, nullptr}.decode(s, n, height);
  if (noted) return StageDrawer<true, true>{c.planes, cv, noted}.decode(s, n, height);
  return StageDrawer<true, false>{c.planes, cv, nullptr}.decode(s, n, height);
}

// shade_enclosed (block.cpp) with AVX-512: the three neighbours above, the two beside
// and the three below are read as three short rows into one register (lanes 0-2, 4 and
// 6, 8-10: their row order), and the darkest drawn one is a masked minimum of the lanes'
// keys.
KS2_VEXA_VBMI void shade_enclosed_avx512(std::uint8_t* out, std::int64_t W, const std::uint32_t* enclosed,
                                         std::size_t count) {
  const std::int64_t row = W * 4;
  std::int64_t around[16] = {};
  for (int lane : {0, 1, 2, 4, 6, 8, 9, 10}) around[lane] = (lane / 4 - 1) * row + (lane % 4 - 1) * 4;
  const auto& darken = darken_factors();
  const __m512i lanes = _mm512_set_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  const __m512i rgb_weights = _mm512_set1_epi32(0x00010101), ones = _mm512_set1_epi16(1);
  const __m512i alpha_bits = _mm512_set1_epi32(static_cast<int>(0xFF000000u));
  for (std::size_t i = 0; i < count; ++i) {
    std::uint8_t* d = out + 4 * static_cast<std::int64_t>(enclosed[i] & 0xFFFFFF);
    // (Masked loads: the pixel after the last neighbour may lie past the canvas.)
    const __m128i up = _mm_maskz_loadu_epi32(0x7, d - row - 4);
    const __m128i beside = _mm_maskz_loadu_epi32(0x5, d - 4);
    const __m128i down = _mm_maskz_loadu_epi32(0x7, d + row - 4);
    const __m512i px = _mm512_inserti32x4(_mm512_inserti32x4(_mm512_zextsi128_si512(up), beside, 1), down, 2);
    const __m512i bright = _mm512_madd_epi16(_mm512_maddubs_epi16(px, rgb_weights), ones);
    const __m512i key = _mm512_or_si512(_mm512_slli_epi32(bright, 4), lanes);
    const __mmask16 drawn = _mm512_test_epi32_mask(px, alpha_bits) & 0x0757;
    if (drawn == 0) continue;
    const std::uint32_t best = _mm512_mask_reduce_min_epu32(drawn, key);
    shade(d, d + around[best & 15], darken[enclosed[i] >> 24]);
  }
}
#pragma GCC diagnostic pop

}  // namespace ks2::client::assets::vexa::detail

#endif
