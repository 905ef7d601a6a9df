// Image blocks: the drawing of their runs (scalar here, the vector paths chosen at run
// time), and the shading of enclosed key pixels.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>

#include "client/assets/vexa/detail.h"
#include "client/assets/vexa/vexa.h"
#include "core/error.h"

namespace ks2::client::assets::vexa {

namespace detail {

bool starts_with(core::ByteView data, std::string_view magic) {
  return data.size() >= magic.size() && std::memcmp(data.data(), magic.data(), magic.size()) == 0;
}

core::DecodeError truncated(const char* what) {
  return core::DecodeError(std::string("truncated ") + what);
}

// ---- Image blocks ----------------------------------------------------------------------

[[noreturn]] __attribute__((noinline, cold)) void throw_truncated(const char* what) {
  throw truncated(what);
}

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

// Throws DecodeError when one of `n` pixel pairs needs a palette entry that is missing.
void check_palette(const std::array<bool, 256>& missing, const std::uint8_t* pair, std::uint64_t n) {
  for (std::uint64_t k = 0; k < n; ++k)
    if (missing[pair[2 * k]]) throw core::DecodeError("pixel index past the end of a short palette");
}

}  // namespace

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

namespace {

#ifdef KS2_VEXA_VECTOR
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
#endif

// Off only in tests, to hold the vector paths against the scalar one.
bool vector_placement = true;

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

// Clears the canvas after the last run.
void finish_canvas(Canvas& cv) {
  if (cv.done < cv.pixels) std::memset(cv.out + 4 * cv.done, 0, 4 * (cv.pixels - cv.done));
  cv.done = cv.pixels;
}

// Draws one run (its pixel pairs at `pair`, `len` of them, from (x0, y)) cut to the
// canvas; a run that starts outside it draws nothing. Keyed pixels are noted in `noted`,
// when given, unless the key is filled. Throws DecodeError for a pixel that needs an entry
// a short palette lacks.
inline void place(const Colours& c, std::uint8_t* out, std::uint32_t w, std::uint32_t h,
                  const std::uint8_t* pair, std::uint64_t len, std::uint64_t x0, std::uint64_t y,
                  Noted* noted) {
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

}  // namespace

// The ready colours of recent (palette, hue, fill) choices, per thread: a sheet's frames
// mostly share a palette, and a hit costs a hash and a compare of the stored bytes
// instead of a palette mapping, a table and its byte planes. Direct-mapped; emptied
// with the palette memo.
std::atomic<std::uint64_t> colours_generation{1};

namespace {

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

std::uint64_t hash_choice(core::ByteView stored, double hue,
                          const std::optional<std::array<std::uint8_t, 3>>& fill) {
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

const Colours& ready_colours(core::ByteView stored, double hue,
                             const std::optional<std::array<std::uint8_t, 3>>& fill) {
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

}  // namespace

// The darkening factor of each alpha, worked out as the shading writes it.
const std::array<double, 256>& darken_factors() {
  static const std::array<double, 256> t = [] {
    std::array<double, 256> f{};
    for (int a = 0; a < 256; ++a) f[a] = 1.0 - a / 255.0;
    return f;
  }();
  return t;
}

namespace {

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

// Shades the enclosed keyed pixels of a `w` x `h` canvas from the noted ones: those that
// drawn artwork encloses on all four sides. (The noted list is cut down to them.)
void shade_noted(std::uint8_t* out, std::uint32_t w, std::uint32_t h, std::uint32_t* noted,
                 std::size_t count) {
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

}  // namespace detail

using namespace detail;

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

void _fill_enclosed_key(std::uint8_t* out, std::uint32_t w, std::uint32_t h,
                        const std::vector<Keyed>& keyed) {
  if (static_cast<std::uint64_t>(w) * h > MAX_CANVAS_PIXELS)
    throw core::ValueError("canvas larger than a sheet frame");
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
#endif
  // (Where there is a stream the palette is whole: the stream lies after its bytes.)
#ifdef KS2_VEXA_VECTOR
  if (cv.staged) {
    decode_staged(colours, cv, px.data(), px.size(), height, note);
  } else
#endif
  {
    Span spans[SPAN_BATCH];
    ScanState st(width, height);
    for (std::size_t batch = SPAN_BATCH; batch == SPAN_BATCH;) {
      batch = 0;
      while (batch < SPAN_BATCH && next_run(px.data(), px.size(), width, height, st, spans[batch])) ++batch;
      draw_spans(colours, cv, px.data(), spans, batch, note);
    }
    finish_canvas(cv);
  }
  if (fill_enclosed && noted.count != 0) shade_noted(cv.out, width, height, noted.buf.data(), noted.count);
  return f;
}

namespace testing {
void set_vector_placement(bool on) {
  vector_placement = on;
}
}  // namespace testing

}  // namespace ks2::client::assets::vexa
