#include "client/assets/vexa/vexa.h"

#include <algorithm>
#include <atomic>
#include <bit>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <list>
#include <mutex>
#include <unordered_map>

#include "core/arith.h"
#include "core/codec.h"
#include "core/error.h"

namespace ks2::client::assets::vexa {

namespace {

std::string latin1(const std::uint8_t* p, std::size_t n) {
  return core::codec::from_latin1(std::string_view(reinterpret_cast<const char*>(p), n));
}

// Text cut at its first zero byte.
std::string cut_text(const std::uint8_t* p, std::size_t n) {
  const void* z = std::memchr(p, 0, n);
  return latin1(p, z ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(z) - p) : n);
}

bool starts_with(core::ByteView data, std::string_view magic) {
  return data.size() >= magic.size() && std::memcmp(data.data(), magic.data(), magic.size()) == 0;
}

// ---- Palette memo -----------------------------------------------------------------

class PaletteMemo {
 public:
  std::optional<core::Bytes> get(const std::string& key) {
    std::lock_guard lock(mu_);
    auto it = index_.find(key);
    if (it == index_.end()) return std::nullopt;
    order_.splice(order_.begin(), order_, it->second);
    return it->second->second;
  }
  void put(std::string key, core::Bytes value) {
    std::lock_guard lock(mu_);
    ++computed_;
    if (auto it = index_.find(key); it != index_.end()) {
      it->second->second = std::move(value);
      order_.splice(order_.begin(), order_, it->second);
      return;
    }
    order_.emplace_front(std::move(key), std::move(value));
    index_.emplace(order_.front().first, order_.begin());
    if (order_.size() > PALETTE_MEMO_SIZE) {
      index_.erase(order_.back().first);
      order_.pop_back();
    }
  }
  std::uint64_t computed() {
    std::lock_guard lock(mu_);
    return computed_;
  }
  void reset() {
    std::lock_guard lock(mu_);
    index_.clear();
    order_.clear();
  }

 private:
  std::mutex mu_;
  std::list<std::pair<std::string, core::Bytes>> order_;
  std::unordered_map<std::string, std::list<std::pair<std::string, core::Bytes>>::iterator> index_;
  std::uint64_t computed_ = 0;
};

PaletteMemo& memo() {
  static PaletteMemo m;
  return m;
}

std::array<std::uint8_t, 256> make_table(int (*q)(int)) {
  std::array<std::uint8_t, 256> t{};
  for (int v = 0; v < 256; ++v) t[v] = static_cast<std::uint8_t>(q(v));
  return t;
}

// The hexcone conversions, evaluated in the order of the usual reference formulas.
void rgb_to_hsv(double r, double g, double b, double& h, double& s, double& v) {
  double maxc = std::max(std::max(r, g), b);
  double minc = std::min(std::min(r, g), b);
  v = maxc;
  if (minc == maxc) {
    h = 0.0;
    s = 0.0;
    return;
  }
  double rangec = maxc - minc;
  s = rangec / maxc;
  double rc = (maxc - r) / rangec;
  double gc = (maxc - g) / rangec;
  double bc = (maxc - b) / rangec;
  if (r == maxc) {
    h = bc - gc;
  } else if (g == maxc) {
    h = 2.0 + rc - bc;
  } else {
    h = 4.0 + gc - rc;
  }
  h = core::floor_mod(h / 6.0, 1.0);
}

void hsv_to_rgb(double h, double s, double v, double& r, double& g, double& b) {
  if (s == 0.0) {
    r = g = b = v;
    return;
  }
  int i = static_cast<int>(h * 6.0);
  double f = (h * 6.0) - i;
  double p = v * (1.0 - s);
  double q = v * (1.0 - s * f);
  double t = v * (1.0 - s * (1.0 - f));
  // The six sectors of the hexcone: which of v, t, p, q each channel takes.
  const double* const sector[6][3] = {{&v, &t, &p}, {&q, &v, &p}, {&p, &v, &t},
                                      {&p, &q, &v}, {&t, &p, &v}, {&v, &p, &q}};
  const auto& pick = sector[core::floor_mod(i, 6)];
  r = *pick[0];
  g = *pick[1];
  b = *pick[2];
}

std::uint8_t to_byte(double c) {
  double x = c * 255 + 0.5;
  return static_cast<std::uint8_t>(std::clamp(static_cast<int>(x), 0, 255));
}

core::Bytes turn_hue(core::ByteView pal, double degrees) {
  if (pal.size() < PALETTE_BYTES) throw core::DecodeError("palette holds fewer than 256 colours");
  double dh = core::floor_mod(degrees / 360.0, 1.0);
  core::Bytes out(PALETTE_BYTES);
  for (std::size_t e = 0; e < 256; ++e) {
    const std::uint8_t* in = pal.data() + 3 * e;
    double h, s, v;
    rgb_to_hsv(in[0] / 255.0, in[1] / 255.0, in[2] / 255.0, h, s, v);
    h = core::floor_mod(h + dh, 1.0);
    double r, g, b;
    hsv_to_rgb(h, s, v, r, g, b);
    out[3 * e] = to_byte(r);
    out[3 * e + 1] = to_byte(g);
    out[3 * e + 2] = to_byte(b);
  }
  return out;
}

core::DecodeError truncated(const char* what) {
  return core::DecodeError(std::string("truncated ") + what);
}

}  // namespace

// ---- Palettes -------------------------------------------------------------------------

int _quant_r(int v) {
  return v >= 40 ? v - 8 : v;
}
int _quant_g(int v) {
  return v >= 148 ? v - 8 : (v >= 20 ? v - 4 : v);
}
int _quant_b(int v) {
  return v >= 56 ? v - 8 : v;
}

const std::array<std::uint8_t, 256>& _QUANT_R() {
  static const auto t = make_table(_quant_r);
  return t;
}
const std::array<std::uint8_t, 256>& _QUANT_G() {
  static const auto t = make_table(_quant_g);
  return t;
}
const std::array<std::uint8_t, 256>& _QUANT_B() {
  static const auto t = make_table(_quant_b);
  return t;
}

core::Bytes _ui_palette(core::ByteView pal) {
  if (pal.size() < PALETTE_BYTES) throw core::DecodeError("palette holds fewer than 256 colours");
  const auto& qr = _QUANT_R();
  const auto& qg = _QUANT_G();
  const auto& qb = _QUANT_B();
  core::Bytes out(PALETTE_BYTES, 0);
  for (std::size_t i = 1; i <= 254; ++i) {
    const std::uint8_t* s = pal.data() + 3 * (i - 1);
    out[3 * i] = qr[s[2]];
    out[3 * i + 1] = qg[s[0]];
    out[3 * i + 2] = qb[s[1]];
  }
  out[765] = 240;
  out[766] = 244;
  out[767] = 240;
  return out;
}

core::Bytes _rotate_palette(core::ByteView pal, double degrees) {
  if (!std::isfinite(degrees)) throw core::ValueError("hue rotation must be a finite angle");
  if (degrees == 0.0) degrees = 0.0;  // one key for 0.0 and -0.0
  std::string key(core::as_chars(pal));
  key.append(reinterpret_cast<const char*>(&degrees), sizeof degrees);
  if (auto hit = memo().get(key)) return std::move(*hit);
  core::Bytes out;
  if (degrees == 0.0) {
    out.assign(pal.begin(), pal.end());
  } else if (degrees == UI_HUE_ROTATION) {
    out = _ui_palette(pal);
  } else {
    out = turn_hue(pal, degrees);
  }
  memo().put(std::move(key), out);
  return out;
}

// ---- Image blocks ----------------------------------------------------------------------

namespace {

// The 32-bit word of a pixel as its four bytes R, G, B, A lie in memory.
inline std::uint32_t rgba_word(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  if constexpr (std::endian::native == std::endian::little) {
    return r | (std::uint32_t{g} << 8) | (std::uint32_t{b} << 16) | (std::uint32_t{a} << 24);
  } else {
    return (std::uint32_t{r} << 24) | (std::uint32_t{g} << 16) | (std::uint32_t{b} << 8) | a;
  }
}

inline std::uint32_t alpha_word(std::uint8_t a) {
  return rgba_word(0, 0, 0, a);
}

inline void store_word(std::uint8_t* dst, std::uint32_t word) {
  std::memcpy(dst, &word, 4);
}

// Keyed pixels as drawing notes them, in canvas order: the canvas pixel (y * width + x)
// in the low 24 bits (a canvas holds at most 2^24 pixels), the stored alpha in the high
// 8. The buffer is kept from one decode to the next and never filled before use.
struct Noted {
  std::vector<std::uint32_t, loader::NoFillAllocator<std::uint32_t>> buf;
  std::size_t count = 0;
  static std::uint32_t pack(std::uint64_t at, std::uint8_t alpha) {
    return static_cast<std::uint32_t>(at) | static_cast<std::uint32_t>(alpha) << 24;
  }
  // Room for `n` more entries at the end.
  std::uint32_t* room(std::size_t n) {
    if (buf.size() - count < n) buf.resize(std::max(2 * buf.size(), count + n));
    return buf.data() + count;
  }
  void push(std::uint64_t at, std::uint8_t alpha) { *room(1) = pack(at, alpha), ++count; }
};
static_assert(MAX_CANVAS_PIXELS <= 1ull << 24);

// Throws DecodeError when one of `n` pixel pairs needs a palette entry that is missing.
void check_palette(const std::array<bool, 256>& missing, const std::uint8_t* pair, std::uint64_t n) {
  for (std::uint64_t k = 0; k < n; ++k)
    if (missing[pair[2 * k]]) throw core::DecodeError("pixel index past the end of a short palette");
}

// One run's pixels from the colour table with their own alpha. Unless `fill_key`, an
// index-0 pixel below the shadow alpha is left clear, and noted in `noted` when given
// (the run starts on canvas pixel `at`).
void place_run_scalar(std::uint8_t* __restrict dst, const std::uint8_t* __restrict pair, std::size_t n,
                      const std::uint32_t* __restrict table, bool fill_key, Noted* noted, std::uint64_t at) {
  for (std::size_t k = 0; k < n; ++k) {
    const std::uint8_t idx = pair[2 * k], alpha = pair[2 * k + 1];
    const bool cleared = !fill_key && idx == 0 && alpha < KEY_SHADOW_ALPHA;
    store_word(dst + 4 * k, cleared ? 0u : table[idx] | alpha_word(alpha));
    if (cleared && noted) noted->push(at + k, alpha);
  }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The same eight pixels at a time with AVX2: the table read is one gather, the clearing
// a mask, and the cleared pixels are found from the mask's bits.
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
    const __m256i cleared =
        _mm256_andnot_si256(keep_all, _mm256_and_si256(_mm256_cmpeq_epi32(idx, zero), _mm256_cmpgt_epi32(shadow, alpha)));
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

bool has_avx2() {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
}

bool has_vbmi() {
  static const bool yes = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                          __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
                          __builtin_cpu_supports("bmi2");
  return yes;
}

// Where pixel `p` of 64 sits in the byte planes below: laid out so that interleaving the
// planes within their 128-bit lanes gives the pixels back in order.
constexpr std::uint8_t plane_slot_pixel(int slot) {
  const int lane = slot >> 4, quarter = (slot >> 2) & 3, m = slot & 3;
  return static_cast<std::uint8_t>(16 * quarter + 4 * lane + m);
}

// GCC 12's AVX-512 headers start some results from a deliberately undefined register,
// which its uninitialised-value warnings mistake for a fault.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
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

// The colour table's red, green and blue bytes, 64 entries to a register.
struct BytePlanes {
  __m512i tab[3][4];
};

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void split_planes(const std::uint32_t* table,
                                                                         BytePlanes& planes) {
  for (int q = 0; q < 4; ++q) {
    __m128i bytes[3][4];
    for (int part = 0; part < 4; ++part) {
      const __m512i words = _mm512_loadu_si512(table + 64 * q + 16 * part);
      for (int c = 0; c < 3; ++c) bytes[c][part] = _mm512_cvtepi32_epi8(_mm512_srli_epi32(words, 8 * c));
    }
    for (int c = 0; c < 3; ++c) {
      const __m256i lo = _mm256_set_m128i(bytes[c][1], bytes[c][0]), hi = _mm256_set_m128i(bytes[c][3], bytes[c][2]);
      planes.tab[c][q] = _mm512_inserti64x4(_mm512_castsi256_si512(lo), hi, 1);
    }
  }
}

// A run as the scan of the stream finds it, cut to the canvas.
struct Span {
  std::uint32_t at;   // the canvas pixel it starts on (y * width + x)
  std::uint32_t src;  // stream offset of its first pixel pair
  std::uint32_t n;    // pixels drawn
};
static_assert(MAX_CANVAS_PIXELS <= 1ull << 32);

// Runs are read into a batch of this many and then drawn together: the drawing loop
// keeps its tables in registers and has no stream branches to mispredict.
constexpr std::size_t SPAN_BATCH = 128;

// Staged drawing (below): pixels staged at a time, and the longest gap that is staged
// rather than cleared on the canvas directly.
constexpr std::size_t STAGE_PIXELS = 4096;
constexpr std::uint64_t DIRECT_GAP = 256;

// The canvas being drawn, carried from one batch of runs to the next.
struct Canvas {
  // (The stage is not cleared: only pairs that runs wrote are read into the canvas.)
  Canvas(std::uint8_t* canvas, std::uint64_t count, std::uint32_t w) : out(canvas), pixels(count), width(w) {}
  std::uint8_t* out;
  std::uint64_t pixels;
  std::uint32_t width;
  bool staged = false;     // drawn through the stage (below)
  std::uint64_t done = 0;  // pixels before this one are drawn or cleared
  // Staged drawing: canvas pixels from `done` up to `filled`: the pixel pairs runs put
  // there, with clear pairs between them or with which pixels runs cover.
  std::uint64_t filled = 0;
  alignas(64) std::uint16_t stage[STAGE_PIXELS + 64];
  alignas(64) std::uint8_t cover[STAGE_PIXELS + 64];  // a byte per pixel: not 0 where covered
};

#define KS2_VEXA_VBMI __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,bmi2")))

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

  KS2_VEXA_VBMI void draw(const std::uint8_t* s, const Span* spans, std::size_t count) {
    // (Kept in locals: the stores below may alias the canvas's fields.)
    std::uint64_t done = cv.done, filled = cv.filled;
    std::uint16_t* const stage = cv.stage;
    std::uint8_t* const cover = cv.cover;
    for (std::size_t r = 0; r < count; ++r) {
      const Span& sp = spans[r];
      for (std::uint64_t k = 0; k < sp.n; k += 64) {
        const std::uint64_t p = sp.at + k, m = std::min<std::uint64_t>(64, sp.n - k);
        if (p + 64 > done + STAGE_PIXELS || p > filled + DIRECT_GAP) [[unlikely]] {
          cv.filled = filled;
          flush(p, true);
          done = filled = p;
        }
        // The pairs only (a masked load reads no other byte).
        const std::uint64_t bits = _bzhi_u64(~0ull, static_cast<unsigned>(m));
        const std::uint8_t* from = s + sp.src + 2 * k;
        std::uint16_t* to = stage + (p - done);
        const __m512i lo = _mm512_maskz_loadu_epi16(static_cast<__mmask32>(bits), from);
        const __m512i hi = _mm512_maskz_loadu_epi16(static_cast<__mmask32>(bits >> 32), from + 64);
        if constexpr (COVER) {
          // A store with an empty mask costs next to nothing: a short run pays for one.
          _mm512_storeu_si512(to, lo);
          _mm512_mask_storeu_epi16(to + 32, static_cast<__mmask32>(bits >> 32), hi);
          // (A store per run: or-ing bits into words would chain each run to the last.)
          _mm512_mask_storeu_epi8(cover + (p - done), bits, _mm512_set1_epi8(-1));
          filled = p + m;
        } else {
          // Gaps are staged as clear pairs, which come out clear: the gap since the last
          // piece, then the piece with clear pairs after it.
          for (std::uint64_t q = filled; q < p; q += 32) _mm512_storeu_si512(stage + (q - done), _mm512_setzero_si512());
          _mm512_storeu_si512(to, lo);
          _mm512_storeu_si512(to + 32, hi);
          filled = p + 64;
        }
      }
    }
    cv.filled = filled;
  }

  // Draws the staged pixels before canvas pixel `at` and clears the canvas from there up
  // to `at`; the stage starts again at `at` (emptied when `again`).
  KS2_VEXA_VBMI void flush(std::uint64_t at, bool again) {
    const std::uint64_t staged = std::min(cv.filled, at) - cv.done;
    convert(staged);
    if (cv.done + staged < at) std::memset(cv.out + 4 * (cv.done + staged), 0, 4 * (at - cv.done - staged));
    if (COVER && again) std::memset(cv.cover, 0, std::min<std::uint64_t>(cv.filled - cv.done + 64, sizeof cv.cover));
    cv.done = cv.filled = at;
  }

  KS2_VEXA_VBMI void finish() { flush(cv.pixels, false); }

  // The first `count` staged pixels onto the canvas.
  KS2_VEXA_VBMI void convert(std::uint64_t count) {
    __m512i tab[3][4];
    for (int c = 0; c < 3; ++c)
      for (int q = 0; q < 4; ++q) tab[c][q] = planes.tab[c][q];
    const __m512i sel_idx = _mm512_load_si512(SLOTS.sel_idx), sel_alpha = _mm512_load_si512(SLOTS.sel_alpha);
    // A pair is the 16-bit word index | alpha << 8: index 0 below the shadow alpha is a
    // word with a clear low byte below 0xE000.
    const __m512i low = _mm512_set1_epi16(0x00FF), limit = _mm512_set1_epi16(static_cast<short>(KEY_SHADOW_ALPHA << 8));
    const __m512i shadow = _mm512_set1_epi8(static_cast<char>(KEY_SHADOW_ALPHA));
    for (std::uint64_t j = 0; j < count; j += 64) {
      const __m512i p0 = _mm512_load_si512(cv.stage + j), p1 = _mm512_load_si512(cv.stage + j + 32);
      const std::uint64_t shown = _bzhi_u64(~0ull, static_cast<unsigned>(std::min<std::uint64_t>(64, count - j)));
      // Pixels to draw: in pixel order where coverage is kept, else every pixel shown (a
      // gap's clear pair and a cleared key pixel come out clear below).
      std::uint64_t drawn = shown;
      if constexpr (COVER) {
        drawn &= _mm512_test_epi8_mask(_mm512_load_si512(cv.cover + j), _mm512_load_si512(cv.cover + j));
        if constexpr (Clear) {
          const __mmask32 k0 = _mm512_mask_cmplt_epu16_mask(_mm512_testn_epi16_mask(p0, low), p0, limit);
          const __mmask32 k1 = _mm512_mask_cmplt_epu16_mask(_mm512_testn_epi16_mask(p1, low), p1, limit);
          const std::uint64_t cleared = (static_cast<std::uint64_t>(k1) << 32 | k0) & drawn;
          if constexpr (Note) {
            if (cleared) note(cleared, cv.done + j, p0, p1);
          }
          drawn &= ~cleared;
        }
      }
      const __m512i idx = _mm512_permutex2var_epi8(p0, sel_idx, p1);
      __m512i alpha = _mm512_permutex2var_epi8(p0, sel_alpha, p1);
      if constexpr (Clear && !COVER) {
        // Index 0's colour is black here, so clearing such a pixel is clearing its alpha.
        alpha = _mm512_maskz_mov_epi8(~_mm512_mask_cmplt_epu8_mask(_mm512_testn_epi8_mask(idx, idx), alpha, shadow), alpha);
      }
      const __m512i red = look_up(tab[0], idx), green = look_up(tab[1], idx), blue = look_up(tab[2], idx);
      const __m512i rg_lo = _mm512_unpacklo_epi8(red, green), rg_hi = _mm512_unpackhi_epi8(red, green);
      const __m512i ba_lo = _mm512_unpacklo_epi8(blue, alpha), ba_hi = _mm512_unpackhi_epi8(blue, alpha);
      __m512i words[4] = {_mm512_unpacklo_epi16(rg_lo, ba_lo), _mm512_unpackhi_epi16(rg_lo, ba_lo),
                          _mm512_unpacklo_epi16(rg_hi, ba_hi), _mm512_unpackhi_epi16(rg_hi, ba_hi)};
      if constexpr (COVER) {
        for (int w = 0; w < 4; ++w) words[w] = _mm512_maskz_mov_epi32(static_cast<__mmask16>(drawn >> (16 * w)), words[w]);
      }
      std::uint8_t* d = cv.out + 4 * (cv.done + j);
      if (shown == ~0ull) {
        for (int w = 0; w < 4; ++w) _mm512_storeu_si512(d + 64 * w, words[w]);
      } else {
        for (int w = 0; w < 4; ++w)
          _mm512_mask_storeu_epi32(d + 64 * w, static_cast<__mmask16>(shown >> (16 * w)), words[w]);
      }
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
      const __m512i alpha = _mm512_and_si512(_mm512_slli_epi32(_mm512_cvtepu16_epi32(quarters[q]), 16), alpha_bits);
      _mm512_storeu_si512(to, _mm512_maskz_compress_epi32(m, _mm512_or_si512(pixel, alpha)));
      to += std::popcount(static_cast<unsigned>(m));
    }
    noted->count += static_cast<std::size_t>(to - first);
  }
};
#pragma GCC diagnostic pop
#endif

// Off only in tests, to hold the vector paths against the scalar one.
bool vector_placement = true;

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KS2_VEXA_VECTOR 1
#endif

// The colours a block draws with, ready for placement: one colour word per palette
// index (alpha left 0) and the indices a short palette lacks; on machines with AVX-512
// VBMI the same table split into byte planes.
struct Colours {
  // Index 0 is the block colour when filling, else black (a solid shadow keeps it; a
  // lighter key pixel is cleared); marked indices take the block colour.
  std::array<std::uint32_t, 256> table{};
  // Indices a short palette lacks (index 0 and marked indices never read the palette).
  std::array<bool, 256> missing{};
  bool any_missing = false;
  bool fill_key = false;
#ifdef KS2_VEXA_VECTOR
  bool has_planes = false;
  BytePlanes planes;
#endif
};

void make_colours(core::ByteView pal, const std::optional<std::array<std::uint8_t, 3>>& fill,
                  const std::array<bool, 256>& marker, Colours& c) {
  const std::size_t pal_entries = std::min<std::size_t>(pal.size() / 3, 256);
  const std::array<std::uint8_t, 3> colour = fill.value_or(std::array<std::uint8_t, 3>{0, 0, 0});
  c.fill_key = fill.has_value();
  c.table[0] = 0;
  for (std::size_t i = 1; i < pal_entries; ++i) {
    const std::uint8_t* e = pal.data() + 3 * i;
    c.table[i] = rgba_word(e[0], e[1], e[2], 0);
  }
  for (std::size_t i = std::max<std::size_t>(pal_entries, 1); i < 256; ++i) c.table[i] = 0;
  const std::uint32_t fill_word = rgba_word(colour[0], colour[1], colour[2], 0);
  for (std::size_t i = 1; i < 256; ++i)
    if (marker[i]) c.table[i] = fill_word;
  if (c.fill_key) c.table[0] = fill_word;
  c.missing.fill(false);
  c.any_missing = false;
  for (std::size_t i = std::max<std::size_t>(pal_entries, 1); i < 256; ++i) {
    c.missing[i] = !marker[i];
    c.any_missing |= c.missing[i];
  }
#ifdef KS2_VEXA_VECTOR
  c.has_planes = has_vbmi();
  if (c.has_planes) split_planes(c.table.data(), c.planes);
#endif
}

// Draws a batch of runs, in canvas order; the canvas between runs comes out clear.
// Keyed pixels are noted in `noted`, when given, unless the key is filled.
void draw_spans(const Colours& c, Canvas& cv, const std::uint8_t* s, const Span* spans, std::size_t count,
                Noted* noted) {
  if (c.fill_key) noted = nullptr;
#ifdef KS2_VEXA_VECTOR
  if (cv.staged) {
    if (c.fill_key) return StageDrawer<false, false>{c.planes, cv, nullptr}.draw(s, spans, count);
    if (noted) return StageDrawer<true, true>{c.planes, cv, noted}.draw(s, spans, count);
    return StageDrawer<true, false>{c.planes, cv, nullptr}.draw(s, spans, count);
  }
  const bool avx2 = vector_placement && has_avx2();
#endif
  for (std::size_t r = 0; r < count; ++r) {
    const Span& sp = spans[r];
    std::uint8_t* const dst = cv.out + 4 * sp.at;
    std::memset(cv.out + 4 * cv.done, 0, 4 * (sp.at - cv.done));
#ifdef KS2_VEXA_VECTOR
    if (avx2) {
      place_run_avx2(dst, s + sp.src, sp.n, c.table.data(), c.fill_key, noted, sp.at);
    } else
#endif
      place_run_scalar(dst, s + sp.src, sp.n, c.table.data(), c.fill_key, noted, sp.at);
    cv.done = sp.at + sp.n;
  }
}

// Draws what is left open after the last run and clears the rest of the canvas.
void finish_canvas(const Colours& c, Canvas& cv, Noted* noted) {
#ifdef KS2_VEXA_VECTOR
  if (cv.staged) {
    if (c.fill_key) return StageDrawer<false, false>{c.planes, cv, nullptr}.finish();
    if (noted) return StageDrawer<true, true>{c.planes, cv, noted}.finish();
    return StageDrawer<true, false>{c.planes, cv, nullptr}.finish();
  }
#endif
  (void)c, (void)noted;
  if (cv.done < cv.pixels) std::memset(cv.out + 4 * cv.done, 0, 4 * (cv.pixels - cv.done));
  cv.done = cv.pixels;
}

[[noreturn]] __attribute__((noinline, cold)) void throw_truncated(const char* what) {
  throw truncated(what);
}

// Where the scan of a pixel-code stream stands.
struct ScanState {
  std::uint64_t i = 0, x = 0, y = 0, row = 0;  // row: y * width
  bool done(std::uint64_t n, std::uint32_t height) const { return i >= n || y >= height; }
};

// Reads runs of a pixel-code stream (`n` bytes at `s`) from `st` on, cut to a `width` x
// `height` canvas, into `spans` until SPAN_BATCH are read or the stream or canvas ends;
// the number read. Throws DecodeError for a truncated stream. (No call in the loop: its
// state stays in registers.)
std::size_t scan_runs(const std::uint8_t* s, std::uint64_t n, std::uint32_t width, std::uint32_t height,
                      ScanState& st, Span* spans) {
  std::size_t batch = 0;
  std::uint64_t i = st.i, x = st.x, y = st.y, row = st.row;
  while (i < n && y < height && batch < SPAN_BATCH) {
    const std::uint8_t code = s[i];
    if (code >= 0xFE) {
      if (i + 2 >= n) throw_truncated("pixel-code stream (count past the end)");
      const std::uint64_t count = core::load_u16(s + i + 1);
      i += 3;
      if (code == 0xFF && count != 0) {
        if (i + 2 * count > n) throw_truncated("pixel-code stream (run past the end)");
        if (x < width) {
          spans[batch++] = {static_cast<std::uint32_t>(row + x), static_cast<std::uint32_t>(i),
                            static_cast<std::uint32_t>(std::min<std::uint64_t>(count, width - x))};
        }
        i += 2 * count;
      }
      x += count;
    } else {
      if (code == 0xFD) {
        x = 0;
        ++y;
        row += width;
      }
      ++i;
    }
  }
  st = {i, x, y, row};
  return batch;
}

// Draws one run (its pixel pairs at `pair`, `len` of them, from (x0, y)) cut to the
// canvas; a run that starts outside it draws nothing. Keyed pixels are noted in `noted`,
// when given, unless the key is filled. Throws DecodeError for a pixel that needs an entry
// a short palette lacks.
inline void place(const Colours& c, std::uint8_t* out, std::uint32_t w, std::uint32_t h, const std::uint8_t* pair,
                  std::uint64_t len, std::uint64_t x0, std::uint64_t y, Noted* noted) {
  if (y >= h || x0 >= w) return;
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(len, w - x0));
  if (c.any_missing) check_palette(c.missing, pair, n);
  if (c.fill_key) noted = nullptr;
  const std::uint64_t at = y * w + x0;
#ifdef KS2_VEXA_VECTOR
  if (vector_placement && has_avx2())
    return place_run_avx2(out + 4 * at, pair, n, c.table.data(), c.fill_key, noted, at);
#endif
  place_run_scalar(out + 4 * at, pair, n, c.table.data(), c.fill_key, noted, at);
}

// The ready colours of recent (palette, hue, fill) choices, per thread: a sheet's frames
// mostly share a palette, and a hit costs a hash and a compare of the stored bytes
// instead of a palette mapping, a table and its byte planes. Direct-mapped; emptied
// with the palette memo.
std::atomic<std::uint64_t> colours_generation{1};

struct ReadyColours {
  std::uint64_t generation = 0;  // 0: empty
  std::uint64_t hash = 0;
  std::size_t stored_len = 0;
  std::array<std::uint8_t, PALETTE_BYTES> stored{};
  double hue = 0.0;
  std::optional<std::array<std::uint8_t, 3>> fill;
  Colours colours;
};

constexpr std::size_t READY_COLOURS = 64;

std::uint64_t hash_choice(core::ByteView stored, double hue, const std::optional<std::array<std::uint8_t, 3>>& fill) {
  // Four independent lanes over the bytes, eight at a time, then the tail and the rest.
  constexpr std::uint64_t K = 0x9E3779B97F4A7C15ull;
  std::uint64_t lane[4] = {K, K ^ 1, K ^ 2, K ^ 3};
  const std::uint8_t* p = stored.data();
  std::size_t i = 0;
  for (; i + 32 <= stored.size(); i += 32) {
    for (int j = 0; j < 4; ++j) {
      lane[j] = (lane[j] ^ core::load_u64(p + i + 8 * j)) * K;
      lane[j] ^= lane[j] >> 31;
    }
  }
  std::uint64_t h = stored.size();
  for (; i < stored.size(); ++i) h = (h ^ p[i]) * K;
  std::uint64_t bits;
  std::memcpy(&bits, &hue, sizeof bits);
  h = (h ^ bits) * K;
  h = (h ^ (fill ? 0x1000000u | (*fill)[0] << 16 | (*fill)[1] << 8 | (*fill)[2] : 0u)) * K;
  for (int j = 0; j < 4; ++j) h = (h ^ lane[j]) * K;
  return h ^ (h >> 29);
}

const Colours& ready_colours(core::ByteView stored, double hue, const std::optional<std::array<std::uint8_t, 3>>& fill) {
  thread_local std::unique_ptr<ReadyColours[]> slots;
  thread_local ReadyColours* last = nullptr;  // the choice of the last block, most often the next one's
  if (!slots) slots = std::make_unique<ReadyColours[]>(READY_COLOURS);
  if (hue == 0.0) hue = 0.0;  // one choice for 0.0 and -0.0
  const std::uint64_t generation = colours_generation.load(std::memory_order_relaxed);
  const auto same = [&](const ReadyColours& e) {
    return e.generation == generation && e.hue == hue && e.fill == fill && e.stored_len == stored.size() &&
           std::equal(stored.begin(), stored.end(), e.stored.begin());
  };
  if (last && same(*last)) return last->colours;
  const std::uint64_t h = hash_choice(stored, hue, fill);
  ReadyColours& e = slots[h % READY_COLOURS];
  last = &e;
  if (e.hash == h && same(e)) return e.colours;
  e.generation = 0;
  const core::Bytes pal = _rotate_palette(stored, hue);
  // With the key filled, entries stored as the marker colour draw in the block colour
  // (the interface mapping moves every entry up by one).
  std::array<bool, 256> marker{};
  if (fill) {
    const std::size_t shift = hue == UI_HUE_ROTATION ? 1 : 0;
    for (std::size_t i = shift; i < 256; ++i) {
      const std::size_t at = 3 * (i - shift);
      if (at + 3 <= stored.size() &&
          std::equal(KEY_FILL_MARKER.begin(), KEY_FILL_MARKER.end(), stored.data() + at))
        marker[i] = true;
    }
  }
  make_colours(pal, fill, marker, e.colours);
  std::copy(stored.begin(), stored.end(), e.stored.begin());  // (a block may hold no palette)
  e.stored_len = stored.size();
  e.hue = hue;
  e.fill = fill;
  e.hash = h;
  e.generation = generation;
  return e.colours;
}

// The darkening factor of each alpha, worked out as the shading writes it.
const std::array<double, 256>& darken_factors() {
  static const std::array<double, 256> t = [] {
    std::array<double, 256> f{};
    for (int a = 0; a < 256; ++a) f[a] = 1.0 - a / 255.0;
    return f;
  }();
  return t;
}

// Shades pixel `d` with the drawn neighbour `best`, darkened by the keyed alpha.
inline void shade(std::uint8_t* d, const std::uint8_t* best, double k) {
  const std::uint8_t a = best[3];
  const std::uint8_t r = static_cast<std::uint8_t>(static_cast<int>(best[0] * k));
  const std::uint8_t g = static_cast<std::uint8_t>(static_cast<int>(best[1] * k));
  const std::uint8_t b = static_cast<std::uint8_t>(static_cast<int>(best[2] * k));
  d[0] = r, d[1] = g, d[2] = b, d[3] = a;
}

// Finds the row and column of canvas pixels given mostly in canvas order.
struct RowFinder {
  std::uint64_t w, row = 0, start = 0;
  void find(std::uint64_t at, std::int64_t& x, std::int64_t& y) {
    if (at < start || at - start >= 2 * w) {
      row = at / w;
      start = row * w;
    } else if (at - start >= w) {
      ++row;
      start += w;
    }
    x = static_cast<std::int64_t>(at - start);
    y = static_cast<std::int64_t>(row);
  }
};

// Shades the enclosed keyed pixels (packed as noted), in order, with their darkest drawn
// neighbour: the eight are read in row order and the first of equals wins, chosen
// without a branch per neighbour (a drawn neighbour's key is its brightness then its
// place in that order). Earlier shading counts: a shaded pixel is drawn.
void shade_enclosed(std::uint8_t* out, std::int64_t W, const std::uint32_t* enclosed, std::size_t count) {
  const std::int64_t row = W * 4;
  const std::int64_t around[8] = {-row - 4, -row, -row + 4, -4, 4, row - 4, row, row + 4};
  const auto& darken = darken_factors();
  for (std::size_t i = 0; i < count; ++i) {
    std::uint8_t* d = out + 4 * static_cast<std::int64_t>(enclosed[i] & 0xFFFFFF);
    std::uint32_t best_key = ~0u;
    for (std::uint32_t k = 0; k < 8; ++k) {
      const std::uint8_t* p = d + around[k];
      const std::uint32_t key = (static_cast<std::uint32_t>(p[0] + p[1] + p[2]) << 3) | k;
      best_key = std::min(best_key, p[3] != 0 ? key : ~0u);
    }
    if (best_key != ~0u) shade(d, d + around[best_key & 7], darken[enclosed[i] >> 24]);
  }
}

#ifdef KS2_VEXA_VECTOR
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// The same with AVX-512: the three neighbours above, the two beside and the three below
// are read as three short rows into one register (lanes 0-2, 4 and 6, 8-10: their row
// order), and the darkest drawn one is a masked minimum of the lanes' keys.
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
#endif

// Shades the enclosed keyed pixels of a `w` x `h` canvas from the noted ones: those that
// drawn artwork encloses on all four sides. (The noted list is cut down to them.)
void shade_noted(std::uint8_t* out, std::uint32_t w, std::uint32_t h, std::uint32_t* noted, std::size_t count) {
  const std::int64_t W = w, H = h;
  auto drawn = [&](std::int64_t x, std::int64_t y) { return out[(y * W + x) * 4 + 3] != 0; };
  // The first and last drawn pixel of each row and column that holds a keyed pixel,
  // worked out before any keyed pixel is shaded (shading draws it). A bound that is not
  // yet known is marked by lo > hi; a line without a drawn pixel gets (W or H, -1).
  constexpr std::int64_t UNKNOWN = std::numeric_limits<std::int64_t>::max();
  std::vector<std::int64_t> bounds(2 * (static_cast<std::size_t>(w) + h));
  std::int64_t* const row_lo = bounds.data();
  std::int64_t* const row_hi = row_lo + h;
  std::int64_t* const col_lo = row_hi + h;
  std::int64_t* const col_hi = col_lo + w;
  std::fill(row_lo, row_hi, UNKNOWN);
  std::fill(col_lo, col_hi, UNKNOWN);
  RowFinder rows{w};
  std::size_t kept = 0;
  for (std::size_t i = 0; i < count; ++i) {
    std::int64_t x, y;
    rows.find(noted[i] & 0xFFFFFF, x, y);
    if (row_lo[y] == UNKNOWN) {
      std::int64_t lo = 0, hi = W - 1;
      while (lo < W && !drawn(lo, y)) ++lo;
      while (hi >= lo && !drawn(hi, y)) --hi;
      row_lo[y] = lo;
      row_hi[y] = lo < W ? hi : -1;
    }
    if (col_lo[x] == UNKNOWN) {
      std::int64_t lo = 0, hi = H - 1;
      while (lo < H && !drawn(x, lo)) ++lo;
      while (hi >= lo && !drawn(x, hi)) --hi;
      col_lo[x] = lo;
      col_hi[x] = lo < H ? hi : -1;
    }
    // An enclosed pixel has drawn pixels on both sides in its row and column, so all
    // eight neighbours lie inside the canvas.
    if (row_lo[y] < x && x < row_hi[y] && col_lo[x] < y && y < col_hi[x]) noted[kept++] = noted[i];
  }
#ifdef KS2_VEXA_VECTOR
  if (vector_placement && has_vbmi()) return shade_enclosed_avx512(out, W, noted, kept);
#endif
  shade_enclosed(out, W, noted, kept);
}

}  // namespace

void _place_runs(std::uint8_t* out, std::uint32_t w, std::uint32_t h, core::ByteView px, core::ByteView pal,
                 const Runs& runs, const std::optional<std::array<std::uint8_t, 3>>& fill,
                 const std::array<bool, 256>& marker, std::vector<Keyed>* keyed) {
  if (keyed && static_cast<std::uint64_t>(w) * h > MAX_CANVAS_PIXELS)
    throw core::ValueError("canvas larger than a sheet frame");
  Colours c;
  make_colours(pal, fill, marker, c);
  Noted noted;
  for (std::size_t r = 0; r < runs.size(); ++r)
    place(c, out, w, h, px.data() + runs.src[r], runs.len[r], runs.x[r], runs.y[r], keyed ? &noted : nullptr);
  for (std::size_t i = 0; i < noted.count; ++i) {
    const std::uint32_t at = noted.buf[i] & 0xFFFFFF;
    keyed->push_back({at % w, at / w, static_cast<std::uint8_t>(noted.buf[i] >> 24)});
  }
}

void _fill_enclosed_key(std::uint8_t* out, std::uint32_t w, std::uint32_t h, const std::vector<Keyed>& keyed) {
  if (static_cast<std::uint64_t>(w) * h > MAX_CANVAS_PIXELS) throw core::ValueError("canvas larger than a sheet frame");
  Noted noted;
  for (const Keyed& kp : keyed)
    if (kp.x < w && kp.y < h) noted.push(static_cast<std::uint64_t>(kp.y) * w + kp.x, kp.alpha);
  shade_noted(out, w, h, noted.buf.data(), noted.count);
}

Frame decode_block(core::ByteView blk, double hue, bool fill_enclosed, bool key_fill) {
  if (!starts_with(blk, IMG_MAGIC)) throw core::DecodeError("not a VEXA IMG256 block");
  if (blk.size() < BLOCK_HEADER_BYTES) throw truncated("image block header");
  const std::uint8_t* b = blk.data();
  const std::uint32_t width = core::load_u16(b + 20);
  const std::uint32_t height = core::load_u16(b + 22);
  const int anchor_x = static_cast<std::int16_t>(core::load_u16(b + 28));
  const int anchor_y = static_cast<std::int16_t>(core::load_u16(b + 30));
  const std::uint64_t stream_len = core::load_u32(b + 32);

  // The block colour lies inside the palette's bytes' lead-in; a block too short to hold
  // it draws the key fill in black, that is, not at all.
  std::array<std::uint8_t, 3> colour{0, 0, 0};
  for (std::size_t c = 0; c < 3; ++c)
    if (36 + c < blk.size()) colour[c] = b[36 + c];

  const std::size_t pal_end = std::min<std::size_t>(blk.size(), BLOCK_PALETTE_AT + PALETTE_BYTES);
  const core::ByteView stored = blk.size() > BLOCK_PALETTE_AT
                                    ? blk.subspan(BLOCK_PALETTE_AT, pal_end - BLOCK_PALETTE_AT)
                                    : core::ByteView{};

  core::ByteView px{};
  if (blk.size() > BLOCK_STREAM_AT)
    px = blk.subspan(BLOCK_STREAM_AT, std::min<std::uint64_t>(stream_len, blk.size() - BLOCK_STREAM_AT));

  const std::uint64_t pixels = static_cast<std::uint64_t>(width) * height;
  if (pixels > MAX_CANVAS_PIXELS)
    throw core::DecodeError("image block canvas " + std::to_string(width) + "x" + std::to_string(height) +
                            " is too large");
  Frame f;
  f.width = static_cast<int>(width);
  f.height = static_cast<int>(height);
  f.anchor_x = anchor_x;
  f.anchor_y = anchor_y;
  f.rgba.resize(pixels * 4);  // not filled: runs are drawn and the rest cleared below

  std::optional<std::array<std::uint8_t, 3>> fill;
  if (key_fill && (colour[0] || colour[1] || colour[2])) fill = colour;

  // One pass over the stream, runs drawn a batch at a time. Runs come in canvas order
  // (x only grows within a row, rows only move down).
  const Colours& colours = ready_colours(stored, hue, fill);
  // (Kept from one decode to the next on this thread, so that noting does not allocate.)
  thread_local Noted noted;
  noted.count = 0;
  Noted* note = fill_enclosed ? &noted : nullptr;
  Canvas cv{f.rgba.data(), pixels, width};
#ifdef KS2_VEXA_VECTOR
  cv.staged = vector_placement && colours.has_planes;
  if (cv.staged) std::memset(cv.cover, 0, std::min<std::uint64_t>(pixels + 64, sizeof cv.cover));
#endif
  // (Where there is a stream the palette is whole: the stream lies after its bytes.)
  Span spans[SPAN_BATCH];
  for (ScanState st; !st.done(px.size(), height);)
    draw_spans(colours, cv, px.data(), spans, scan_runs(px.data(), px.size(), width, height, st, spans), note);
  finish_canvas(colours, cv, note);
  if (fill_enclosed && noted.count != 0) shade_noted(cv.out, width, height, noted.buf.data(), noted.count);
  return f;
}

// ---- Sheets ------------------------------------------------------------------------------

std::vector<FrameInfo> parse_frame_table(core::ByteView data) {
  if (!starts_with(data, MAGIC)) throw core::DecodeError("not a VEXA MEDIA FILE");
  if (data.size() < 40) throw truncated("sheet header");
  const std::uint64_t count = core::load_u32(data.data() + 24);
  const std::uint64_t table = core::load_u32(data.data() + 32);
  if (table + 40 * count > data.size()) throw truncated("frame table");
  std::vector<FrameInfo> frames;
  frames.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint8_t* rec = data.data() + table + 40 * i;
    // A label runs to the record's first zero byte, over the whole record.
    const void* z = std::memchr(rec, 0, 40);
    if (!z) throw truncated("frame label (no terminating zero)");
    const std::size_t len = static_cast<std::size_t>(static_cast<const std::uint8_t*>(z) - rec);
    frames.push_back({latin1(rec, len), core::load_u32(rec + 32), core::load_u32(rec + 36)});
  }
  return frames;
}

std::map<std::string, std::string> parse_directory(core::ByteView data) {
  std::map<std::string, std::string> out;
  if (data.size() < 40) return out;
  const std::uint64_t pos = core::load_u32(data.data() + 36);
  if (pos >= data.size()) return out;
  const core::ByteView dir = data.subspan(pos);
  const std::uint64_t n = dir.size();
  std::optional<std::string> pending;
  std::uint64_t i = 4;
  while (i < n) {
    const std::uint8_t tag = dir[i];
    if ((tag == 0x01 || tag == 0x02) && i + 1 < n) {
      const std::uint64_t len = dir[i + 1];
      const std::uint64_t start = i + 2;
      const std::uint64_t end = std::min(start + len, n);
      std::string text = start < end ? cut_text(dir.data() + start, end - start) : std::string();
      i += 2 + len;
      if (tag == 0x01) {
        pending = std::move(text);
      } else if (pending) {
        out[*pending] = std::move(text);
        pending.reset();
      }
    } else {
      ++i;
    }
  }
  return out;
}

namespace {
std::map<std::string, int, std::less<>> index_labels(const std::vector<FrameInfo>& frames) {
  std::map<std::string, int, std::less<>> idx;
  for (std::size_t i = 0; i < frames.size(); ++i) idx[frames[i].label] = static_cast<int>(i);
  return idx;
}
}  // namespace

MDAFile::MDAFile(vfs::Buffer bytes, bool fill)
    : data(std::move(bytes)),
      fill_enclosed(fill),
      frames(parse_frame_table(data.bytes())),
      directory(parse_directory(data.bytes())),
      _label_index(index_labels(frames)) {
  if (frames.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    throw core::DecodeError("sheet has too many frames");
}

std::size_t MDAFile::resolve(std::int64_t index) const {
  const std::int64_t n = static_cast<std::int64_t>(frames.size());
  const std::int64_t i = index < 0 ? index + n : index;
  if (i < 0 || i >= n)
    throw core::NotFoundError("frame index " + std::to_string(index) + " out of range (" + std::to_string(n) +
                              " frames)");
  return static_cast<std::size_t>(i);
}

core::ByteView MDAFile::payload(std::size_t index) const {
  const FrameInfo& fi = frames.at(index);
  const std::uint64_t start = std::min<std::uint64_t>(fi.offset, data.size());
  const std::uint64_t end =
      std::min<std::uint64_t>(static_cast<std::uint64_t>(fi.offset) + fi.size, data.size());
  return data.bytes().subspan(start, end - start);
}

std::optional<core::ByteView> wave_of(core::ByteView entry) {
  if (entry.size() < 12) return std::nullopt;
  if (core::as_chars(entry.subspan(0, 4)) != "RIFF" || core::as_chars(entry.subspan(8, 4)) != "WAVE") return std::nullopt;
  const std::uint64_t claimed = std::uint64_t{core::load_u32(entry.data() + 4)} + 8;
  return entry.first(static_cast<std::size_t>(std::min<std::uint64_t>(claimed, entry.size())));
}

Frame MDAFile::decode(std::int64_t index, double hue, bool key_fill) const {
  const std::size_t i = resolve(index);
  Frame f = decode_block(payload(i), hue, fill_enclosed, key_fill);
  f.label = frames[i].label;
  return f;
}

std::pair<int, int> MDAFile::frame_size(std::int64_t index) const {
  const std::size_t i = resolve(index);
  const std::uint64_t at = static_cast<std::uint64_t>(frames[i].offset) + 20;
  if (at + 4 > data.size()) throw truncated("frame header (size past the end of the sheet)");
  return {core::load_u16(data.data() + at), core::load_u16(data.data() + at + 2)};
}

Frame MDAFile::decode_label(std::string_view label) const {
  auto it = _label_index.find(label);
  if (it == _label_index.end()) throw core::NotFoundError(std::string(label));
  return decode(static_cast<std::int64_t>(it->second));
}

Frame MDAFile::decode_group(std::string_view group) const {
  auto it = directory.find(std::string(group));
  if (it == directory.end()) throw core::NotFoundError(std::string(group));
  return decode_label(it->second);
}

std::optional<std::string> MDAFile::directory_label(std::string_view group) const {
  auto it = directory.find(std::string(group));
  if (it == directory.end()) return std::nullopt;
  return it->second;
}

std::optional<int> MDAFile::label_index(std::string_view label) const {
  auto it = _label_index.find(label);
  if (it == _label_index.end()) return std::nullopt;
  return it->second;
}

namespace testing {
std::uint64_t palette_computations() {
  return memo().computed();
}
void reset_palette_memo() {
  memo().reset();
  colours_generation.fetch_add(1, std::memory_order_relaxed);
}
void set_vector_placement(bool on) {
  vector_placement = on;
}
}  // namespace testing

}  // namespace ks2::client::assets::vexa
