/*
 * Drawing helpers paint shapes and lettering into 32-bit ARGB surfaces, and block_of turns a
 * finished surface into an encoded image block. Shapes overwrite pixels, alpha included, and clip
 * at the surface edges. The encoding step maps each colour to an entry of a fixed palette of
 * evenly spaced levels and keeps the pixel's own alpha beside it; palette() writes the matching
 * colours, so index_of and colour_of must agree on the order of entries. One optional spot colour
 * gets an entry of its own and skips the rounding.
 */
#include "tools/devkit/sketch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/error.h"
#include "rules/install/palette.h"
#include "tools/devkit/ink.h"
#include "tools/devkit/vexa_writer.h"

namespace ks2::devkit::sketch {

namespace {

// Palette entries 1..252: six levels of red, seven of green, six of blue.
constexpr int LEVELS_R = 6, LEVELS_G = 7, LEVELS_B = 6;

// Rounds to the nearest level: with six levels, 128 gives (640 + 127) / 255 = 3, which value()
// turns back into 153.
int level(int v, int levels) {
  return (v * (levels - 1) + 127) / 255;
}
int value(int lv, int levels) {
  return (lv * 255 + (levels - 1) / 2) / (levels - 1);
}

// Blue varies fastest, then green, then red. Pure red is 1 + (5 * 7 + 0) * 6 + 0 = 211 and white
// is 252; entry 0 is never returned.
std::uint8_t index_of(Rgba c) {
  const int r = level(c.r, LEVELS_R), g = level(c.g, LEVELS_G), b = level(c.b, LEVELS_B);
  return static_cast<std::uint8_t>(1 + (r * LEVELS_G + g) * LEVELS_B + b);
}

std::array<std::uint8_t, 3> colour_of(int index) {
  const int k = index - 1;
  const int b = k % LEVELS_B, g = k / LEVELS_B % LEVELS_G, r = k / (LEVELS_B * LEVELS_G);
  return {static_cast<std::uint8_t>(value(r, LEVELS_R)), static_cast<std::uint8_t>(value(g, LEVELS_G)),
          static_cast<std::uint8_t>(value(b, LEVELS_B))};
}

// The smallest stored value the interface mapping turns into `want` or more.
template <typename Quant>
std::uint8_t unquant(int want, Quant q) {
  for (int v = 0; v < 256; ++v) {
    if (q(v) >= want) return static_cast<std::uint8_t>(v);
  }
  return 255;
}

// The palette entry of a spot colour.
constexpr int SPOT_INDEX = 253;

std::string palette(Decode decode, std::optional<Rgba> spot = std::nullopt) {
  std::string pal(768, '\0');
  for (int i = 1; i <= (spot ? SPOT_INDEX : 252); ++i) {
    auto c = colour_of(i);
    // colour_of(253) falls outside the colour cube, so its result is replaced; the loop gets here
    // only when a spot was given. The spot lands at byte 759 in the plain form and at byte 756 in
    // the interface form.
    if (i == SPOT_INDEX) {
      c = {spot->r, spot->g, spot->b};
    }
    if (decode == Decode::plain) {
      for (int k = 0; k < 3; ++k) pal[static_cast<std::size_t>(3 * i + k)] = static_cast<char>(c[k]);
    } else {
      // The interface mapping draws entry i from stored entry i - 1 as
      // (red <- third, green <- first, blue <- second), each slightly quantised.
      const std::size_t at = static_cast<std::size_t>(3 * (i - 1));
      pal[at] = static_cast<char>(unquant(c[1], rules::install::palette::_quant_g));
      pal[at + 1] = static_cast<char>(unquant(c[2], rules::install::palette::_quant_b));
      pal[at + 2] = static_cast<char>(unquant(c[0], rules::install::palette::_quant_r));
    }
  }
  return pal;
}

// pitch counts bytes and may exceed 4 * w, so the step is made on a byte pointer before the cast.
Uint32* row(SDL_Surface* s, int y) {
  return reinterpret_cast<Uint32*>(static_cast<std::uint8_t*>(s->pixels) +
                                   static_cast<std::ptrdiff_t>(y) * s->pitch);
}
const Uint32* row(const SDL_Surface* s, int y) {
  return reinterpret_cast<const Uint32*>(static_cast<const std::uint8_t*>(s->pixels) +
                                         static_cast<std::ptrdiff_t>(y) * s->pitch);
}

// The packing matches SDL_PIXELFORMAT_ARGB8888, so surfaces drawn on or encoded here must use that
// format.
Uint32 argb(Rgba c) {
  return (Uint32{c.a} << 24) | (Uint32{c.r} << 16) | (Uint32{c.g} << 8) | Uint32{c.b};
}

Rgba pixel(const SDL_Surface* s, int x, int y) {
  const Uint32 v = row(s, y)[x];
  return {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v),
          static_cast<std::uint8_t>(v >> 24)};
}

// There is no bounds check: callers must stay inside the surface or go through put().
void set_pixel(SDL_Surface* s, int x, int y, Rgba c) {
  row(s, y)[x] = argb(c);
}

void put(SDL_Surface* s, int x, int y, Rgba c) {
  if (x < 0 || y < 0 || x >= s->w || y >= s->h) return;
  set_pixel(s, x, y, c);
}

// A w x h ARGB8888 surface (at least 1 x 1) filled with `c`, copied by blending or as it stands.
Surface make(int w, int h, Rgba c, bool blend) {
  Surface s(SDL_CreateRGBSurfaceWithFormat(0, std::max(1, w), std::max(1, h), 32, SDL_PIXELFORMAT_ARGB8888));
  if (!s) throw core::Error(std::string("cannot make a surface: ") + SDL_GetError());
  for (int y = 0; y < s->h; ++y) std::fill_n(row(s.get(), y), s->w, argb(c));
  SDL_SetSurfaceBlendMode(s.get(), blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
  return s;
}

}  // namespace

Surface canvas(int w, int h) {
  return make(w, h, {0, 0, 0, 0}, true);
}

Surface opaque(int w, int h, Rgba c) {
  return make(w, h, c, false);
}

// Clipping happens once up front, which lets the loop use set_pixel; a box wholly outside, or with
// no size, draws nothing.
void rect(SDL_Surface* s, int x, int y, int w, int h, Rgba c) {
  const int x0 = std::max(0, x), y0 = std::max(0, y);
  const int x1 = std::min(s->w, x + w), y1 = std::min(s->h, y + h);
  for (int yy = y0; yy < y1; ++yy)
    for (int xx = x0; xx < x1; ++xx) set_pixel(s, xx, yy, c);
}

// The strips lie inside the box and overlap at the corners, which is harmless because pixels are
// replaced and not blended.
void outline(SDL_Surface* s, int x, int y, int w, int h, int thick, Rgba c) {
  rect(s, x, y, w, thick, c);
  rect(s, x, y + h - thick, w, thick, c);
  rect(s, x, y, thick, h, c);
  rect(s, x + w - thick, y, thick, h, c);
}

void ellipse(SDL_Surface* s, int cx, int cy, int rx, int ry, Rgba c) {
  if (rx <= 0 || ry <= 0) return;
  for (int dy = -ry; dy <= ry; ++dy)
    for (int dx = -rx; dx <= rx; ++dx) {
      const double u = static_cast<double>(dx) / rx, v = static_cast<double>(dy) / ry;
      if (u * u + v * v <= 1.0) put(s, cx + dx, cy + dy, c);
    }
}

void disc(SDL_Surface* s, int cx, int cy, int r, Rgba c) {
  ellipse(s, cx, cy, r, r, c);
}

void ring(SDL_Surface* s, int cx, int cy, int r, int thick, Rgba c) {
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx) {
      const int d2 = dx * dx + dy * dy;
      // Squared distances avoid a root: r = 5 and thick = 2 keep values from 10 to 25.
      if (d2 <= r * r && d2 > (r - thick) * (r - thick)) put(s, cx + dx, cy + dy, c);
    }
}

void arrow(SDL_Surface* s, int x, int y, int w, int h, char dir, Rgba c) {
  for (int yy = 0; yy < h; ++yy)
    for (int xx = 0; xx < w; ++xx) {
      bool in = false;
      // Each pixel is tested at its centre, in fractions of the box. For 'r' the half-height falls
      // from 0.5 at the left edge to 0 at the right, so the tip points right; an unlisted letter
      // points down.
      const double fx = (xx + 0.5) / w, fy = (yy + 0.5) / h;
      switch (dir) {
        case 'r':
          in = std::abs(fy - 0.5) <= 0.5 * (1.0 - fx);
          break;
        case 'l':
          in = std::abs(fy - 0.5) <= 0.5 * fx;
          break;
        case 'u':
          in = std::abs(fx - 0.5) <= 0.5 * fy;
          break;
        default:
          in = std::abs(fx - 0.5) <= 0.5 * (1.0 - fy);
          break;
      }
      if (in) put(s, x + xx, y + yy, c);
    }
}

int text_width(std::string_view text, int size) {
  return ink::width(text, size);
}

void text(SDL_Surface* s, int x, int y, std::string_view t, Rgba c, int size) {
  // Lettering is passed on at full opacity: the alpha in c is not used.
  ink::draw(s, x, y, t, SDL_Color{c.r, c.g, c.b, 255}, size);
}

void text_in(SDL_Surface* s, SDL_Rect box, std::string_view t, Rgba c, int size) {
  const int w = text_width(t, size);
  const int h = ink::height(size);
  // Text larger than the box gets a negative offset, which centres the overhang.
  text(s, box.x + (box.w - w) / 2, box.y + (box.h - h) / 2, t, c, size);
}

void button(SDL_Surface* s, SDL_Rect box, Rgba fill, Rgba rim, std::string_view label, Rgba ink) {
  rect(s, box.x, box.y, box.w, box.h, fill);
  outline(s, box.x, box.y, box.w, box.h, 2, rim);
  if (!label.empty()) text_in(s, box, label, ink, box.h >= 24 ? 12 : 11);
}

// Declared ahead of its definition so that the two overloads below can forward to it.
std::string block_of(SDL_Surface* s, Decode decode, int anchor_x, int anchor_y, std::optional<Rgba> spot);

std::string block_of(SDL_Surface* s, Decode decode, int anchor_x, int anchor_y) {
  return block_of(s, decode, anchor_x, anchor_y, std::nullopt);
}

std::string block_of(SDL_Surface* s, Decode decode, int anchor_x, int anchor_y, Rgba spot) {
  // The explicit optional selects the overload that does the work; a bare Rgba would match this
  // function itself and recurse without end.
  return block_of(s, decode, anchor_x, anchor_y, std::optional<Rgba>(spot));
}

std::string block_of(SDL_Surface* s, Decode decode, int anchor_x, int anchor_y, std::optional<Rgba> spot) {
  std::vector<Pixel> grid;
  grid.reserve(static_cast<std::size_t>(s->w) * static_cast<std::size_t>(s->h));
  for (int y = 0; y < s->h; ++y)
    for (int x = 0; x < s->w; ++x) {
      const Rgba c = pixel(s, x, y);
      // Zero alpha becomes an empty grid cell whatever its colour. Other pixels keep their alpha,
      // and the spot is matched on red, green and blue alone, so a half-transparent spot pixel
      // still gets entry 253.
      if (c.a == 0) {
        grid.emplace_back(std::nullopt);
      } else {
        const bool is_spot = spot && c.r == spot->r && c.g == spot->g && c.b == spot->b;
        grid.emplace_back(std::pair<std::uint8_t, std::uint8_t>(is_spot ? SPOT_INDEX : index_of(c), c.a));
      }
    }
  BlockSpec b;
  b.width = static_cast<std::uint16_t>(s->w);
  b.height = static_cast<std::uint16_t>(s->h);
  b.anchor_x = static_cast<std::int16_t>(anchor_x);
  b.anchor_y = static_cast<std::int16_t>(anchor_y);
  // The palette needs the same spot as the index choice above: without it entry 253 would stay
  // unset.
  b.palette = palette(decode, spot);
  b.stream = encode_stream(s->w, s->h, grid);
  return image_block(b);
}

}  // namespace ks2::devkit::sketch
