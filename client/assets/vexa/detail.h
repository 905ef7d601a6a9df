// Private to the VEXA decoder: what its palette, block, vector and sheet files share.
// The vector paths (block_simd.cpp) are declared with the instruction sets they use and
// are called only once has_avx2() or has_vbmi() (block.cpp) has found them.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KS2_VEXA_VECTOR 1
#include <immintrin.h>
#define KS2_VEXA_VBMI __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,bmi2")))
#endif

#include "client/assets/loader.h"
#include "client/assets/vexa/vexa.h"
#include "core/bytes.h"
#include "core/error.h"

namespace ks2::client::assets::vexa::detail {

// Whether `data` starts with `magic`.
bool starts_with(core::ByteView data, std::string_view magic);
// DecodeError "truncated <what>".
core::DecodeError truncated(const char* what);

// ---- Image blocks ----------------------------------------------------------------------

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

// One run's pixels drawn from the colour table (block.cpp).
void place_run_scalar(std::uint8_t* __restrict dst, const std::uint8_t* __restrict pair, std::size_t n,
                      const std::uint32_t* __restrict table, bool fill_key, Noted* noted, std::uint64_t at);

// A run as the scan of the stream finds it, cut to the canvas.
struct Span {
  std::uint32_t at;   // the canvas pixel it starts on (y * width + x)
  std::uint32_t src;  // stream offset of its first pixel pair
  std::uint32_t n;    // pixels drawn
};
static_assert(MAX_CANVAS_PIXELS <= 1ull << 32);

// Without the staged drawing, runs are read into a batch of this many and then drawn
// together: the drawing loop keeps its tables in registers and has no stream branches to
// mispredict.
constexpr std::size_t SPAN_BATCH = 128;

// Throws DecodeError "truncated <what>" (kept out of line, off the scan's path).
[[noreturn]] void throw_truncated(const char* what);

// Where the scan of a pixel-code stream stands: its offset in the stream, the canvas
// pixel the next code starts on (y * width + x) and the end of that row. (A canvas
// without rows has nothing to scan. On one without columns a row counts as one pixel,
// which the scan stands past, so that its rows are counted and no run is drawn.)
struct ScanState {
  ScanState(std::uint32_t width, std::uint32_t height)
      : i(height == 0 ? ~std::uint64_t{0} : 0), at(width == 0), row_end(std::max<std::uint32_t>(width, 1)) {}
  std::uint64_t i, at, row_end;
};

// Reads the next run of a pixel-code stream (`n` bytes at `s`) from `st` on, cut to a
// `width` x `height` canvas, into `run`; false once the stream or canvas ends. Throws
// DecodeError for a truncated stream. (Inlined where it is called, the scan's state in
// registers: the vector drawing stages each run as it is found. The state is three
// numbers, so that the drawing's fit in the registers beside it.)
inline bool next_run(const std::uint8_t* s, std::uint64_t n, std::uint32_t width, std::uint32_t height,
                     ScanState& st, Span& run) {
  const std::uint64_t row = std::max<std::uint32_t>(width, 1);
  while (st.i < n) {
    const std::uint8_t code = s[st.i];
    if (code >= 0xFE) {
      if (st.i + 2 >= n) throw_truncated("pixel-code stream (count past the end)");
      const std::uint64_t count = core::load_u16(s + st.i + 1);
      if (code == 0xFF) {
        const std::uint64_t src = st.i + 3, next = src + 2 * count;
        if (next > n) throw_truncated("pixel-code stream (run past the end)");
        const std::uint64_t at = st.at;
        st.at += count;
        st.i = next;
        // A gap after the run is taken with it: one turn of the loop less.
        if (next + 2 < n && s[next] == 0xFE) {
          st.at += core::load_u16(s + next + 1);
          st.i = next + 3;
        }
        if (at < st.row_end && count != 0) {
          run = {static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(src),
                 static_cast<std::uint32_t>(std::min<std::uint64_t>(count, st.row_end - at))};
          return true;
        }
      } else {
        st.i += 3;
        st.at += count;
      }
    } else {
      ++st.i;
      if (code == 0xFD) [[unlikely]] {
        st.at = st.row_end + (width == 0);
        st.row_end += row;
        if (st.row_end > row * height) {
          st.i = n;  // the canvas ends: a later call reads nothing
          return false;
        }
      }
    }
  }
  return false;
}

// Staged drawing (block_simd.cpp): pixels staged at a time, and the longest gap that
// is staged rather than cleared on the canvas directly.
constexpr std::size_t STAGE_PIXELS = 4096;
constexpr std::uint64_t DIRECT_GAP = 256;

// The canvas being drawn, carried from one batch of runs to the next.
struct Canvas {
  // (The stage is not cleared: only pairs that runs wrote are read into the canvas.)
  Canvas(std::uint8_t* canvas, std::uint64_t count, std::uint32_t w) : out(canvas), pixels(count), width(w) {}
  std::uint8_t* out;
  std::uint64_t pixels;
  std::uint32_t width;
  bool staged = false;     // drawn through the stage (block_simd.cpp)
  std::uint64_t done = 0;  // pixels before this one are drawn or cleared
  // Staged drawing: canvas pixels from `done` up to `filled`: the pixel pairs runs put
  // there, with clear pairs between them or with which pixels runs cover.
  std::uint64_t filled = 0;
  alignas(64) std::uint16_t stage[STAGE_PIXELS + 64];
  // A byte per pixel, not 0 where covered: kept only by the drawings that read it,
  // cleared first and again as it is read.
  alignas(64) std::uint8_t cover[STAGE_PIXELS + 64];
};

#ifdef KS2_VEXA_VECTOR
// The colour table's red, green and blue bytes, 64 entries to a register.
struct BytePlanes {
  __m512i tab[3][4];
};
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

// The generation of the ready colours (block.cpp): raised to empty them with the palette
// memo. A cached choice of another generation is never used.
extern std::atomic<std::uint64_t> colours_generation;

// The darkening factor of each alpha (block.cpp).
const std::array<double, 256>& darken_factors();

// Shades pixel `d` with the drawn neighbour `best`, darkened by the keyed alpha.
inline void shade(std::uint8_t* d, const std::uint8_t* best, double k) {
  const std::uint8_t a = best[3];
  const std::uint8_t r = static_cast<std::uint8_t>(static_cast<int>(best[0] * k));
  const std::uint8_t g = static_cast<std::uint8_t>(static_cast<int>(best[1] * k));
  const std::uint8_t b = static_cast<std::uint8_t>(static_cast<int>(best[2] * k));
  d[0] = r, d[1] = g, d[2] = b, d[3] = a;
}

#ifdef KS2_VEXA_VECTOR
// ---- The vector paths (block_simd.cpp) -------------------------------------------------

// place_run_scalar eight pixels at a time with AVX2.
__attribute__((target("avx2"))) void place_run_avx2(std::uint8_t* __restrict dst,
                                                    const std::uint8_t* __restrict pair, std::size_t n,
                                                    const std::uint32_t* __restrict table, bool fill_key,
                                                    Noted* noted, std::uint64_t at);

// The colour table split into its byte planes.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void split_planes(const std::uint32_t* table,
                                                                         BytePlanes& planes);

// The whole pixel-code stream (`n` bytes at `s`) drawn onto a staged canvas with AVX-512
// VBMI, each run staged as the scan finds it, and the canvas finished: what the scan in
// batches, draw_spans and finish_canvas (block.cpp) do on a plain one. Keyed pixels are
// noted in `noted`, when given, unless the key is filled.
KS2_VEXA_VBMI void decode_staged(const Colours& c, Canvas& cv, const std::uint8_t* s, std::uint64_t n,
                                 std::uint32_t height, Noted* noted);

// shade_enclosed (block.cpp) with AVX-512.
KS2_VEXA_VBMI void shade_enclosed_avx512(std::uint8_t* out, std::int64_t W, const std::uint32_t* enclosed,
                                         std::size_t count);
#endif

}  // namespace ks2::client::assets::vexa::detail
