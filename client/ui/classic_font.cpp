/*
 * Draws text with FreeType in hard one-bit glyphs, each pixel either full ink or none. A font
 * opens its face once and then fills a cache of glyph bitmaps as characters are first met.
 * Measuring and drawing share one layout step, which places cached glyphs along a pen line, so
 * non-empty text is drawn at the width it was measured. FreeType positions are in 64ths of a pixel
 * and are rounded only where a whole pixel is needed.
 */
#include "client/ui/classic_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <mutex>

#include "client/ui/fonts.h"
#include "core/error.h"
#include "core/text.h"

namespace ks2::client::ui {

namespace {
// The glyph cache is emptied whole past this many code points.
constexpr std::size_t GLYPH_CACHE_MAX = 4096;

FT_Face ft(void* p) {
  return static_cast<FT_Face>(p);
}

// Rounds 64ths up to whole pixels: 64 gives 1 and 65 gives 2.
int ceil26(long v) {
  return static_cast<int>((v + 63) >> 6);
}
// Rounds down, also below zero: -65 gives -2, not -1, so a descender's last part row is kept.
int floor26(long v) {
  return static_cast<int>(v >> 6);
}
}  // namespace

// FreeType is initialised once and stays so while any classic font lives.
class ClassicFont::Library {
 public:
  // The weak pointer does not keep the library alive; it goes with its last font and the next call
  // makes a new one. The lock covers both the look and the making, so two threads cannot each
  // start one.
  static std::shared_ptr<Library> get() {
    static std::mutex mu;
    static std::weak_ptr<Library> current;
    std::lock_guard lock(mu);
    if (auto lib = current.lock()) return lib;
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) throw core::Error("FreeType does not initialise");
    // The constructor is private, which std::make_shared could not reach.
    auto lib = std::shared_ptr<Library>(new Library(l));
    current = lib;
    return lib;
  }
  ~Library() { FT_Done_FreeType(lib_); }
  FT_Library handle() const { return lib_; }

 private:
  explicit Library(FT_Library l) : lib_(l) {}
  FT_Library lib_;
};

// classic_size gives height first, while this returns width first, the order FT_Set_Pixel_Sizes
// takes. The division drops the fraction: a width of 7 becomes 11.
std::pair<int, int> ClassicFont::size_pair(int size) {
  auto [h, w] = fonts::classic_size(size);
  return {w * 10 / 6, h};
}

ClassicFont::ClassicFont(const FaceFile& face, int size, bool bold, bool italic)
    : lib_(Library::get()), bold_(bold), italic_(italic), sz_(size_pair(size)) {
  FT_Face f = nullptr;
  if (FT_New_Face(lib_->handle(), face.path.string().c_str(), face.index, &f) != 0 || !f) {
    throw core::Error("cannot open the classic face " + face.path.string());
  }
  face_ = f;
  if (!FT_IS_SCALABLE(f) ||
      FT_Set_Pixel_Sizes(f, static_cast<FT_UInt>(sz_.first), static_cast<FT_UInt>(sz_.second)) != 0) {
    // The destructor does not run when a constructor throws, so the face is released here.
    FT_Done_Face(f);
    throw core::Error("the classic face " + face.path.string() + " does not scale");
  }
  // The padded box spans the face's whole line at this size, whatever the text's ink.
  asc_ = ceil26(f->size->metrics.ascender);
  // The descender is negative below the baseline, so subtracting it adds its depth: 12 above and
  // -3 below make 15 rows.
  h_ = asc_ - floor26(f->size->metrics.descender);
  if (h_ <= 0) h_ = sz_.second;
}

// lib_ is a member and is released after this body, so the face is closed while its library still
// lives.
ClassicFont::~ClassicFont() {
  if (face_) FT_Done_Face(ft(face_));
}

// A glyph that fails to load or render is cached as well, without ink, and is not tried again. A
// character the face lacks has index 0, the face's own missing-glyph shape.
const ClassicFont::Glyph& ClassicFont::glyph(char32_t c) {
  if (auto it = glyphs_.find(c); it != glyphs_.end()) return it->second;
  Glyph g;
  FT_Face f = ft(face_);
  g.index = FT_Get_Char_Index(f, c);
  if (FT_Load_Glyph(f, g.index, FT_LOAD_TARGET_MONO) == 0) {
    FT_GlyphSlot slot = f->glyph;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
      if (bold_) FT_GlyphSlot_Embolden(slot);
      if (italic_) FT_GlyphSlot_Oblique(slot);
    }
    // Read after the emboldening, which widens the advance too.
    g.advance = slot->advance.x;
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) == 0) {
      const FT_Bitmap& bm = slot->bitmap;
      g.left = slot->bitmap_left;
      g.top = slot->bitmap_top;
      g.width = static_cast<int>(bm.width);
      g.rows = static_cast<int>(bm.rows);
      g.ink.assign(static_cast<std::size_t>(g.width) * g.rows, 0);
      int pitch = bm.pitch < 0 ? -bm.pitch : bm.pitch;
      for (int r = 0; r < g.rows; ++r) {
        // With a negative pitch the bottom row comes first in memory, so the top row of a 10-row
        // glyph is row 9 of the buffer.
        const unsigned char* row =
            bm.buffer + static_cast<std::ptrdiff_t>(bm.pitch < 0 ? g.rows - 1 - r : r) * pitch;
        for (int x = 0; x < g.width; ++x) {
          // One-bit rows hold the leftmost pixel in the highest bit: x 10 is byte 1, mask 0x20.
          bool lit = bm.pixel_mode == FT_PIXEL_MODE_MONO   ? (row[x >> 3] & (0x80 >> (x & 7))) != 0
                     : bm.pixel_mode == FT_PIXEL_MODE_GRAY ? row[x] >= 128
                                                           : false;
          g.ink[static_cast<std::size_t>(r) * g.width + x] = lit ? 1 : 0;
        }
      }
    }
  }
  return glyphs_.emplace(c, std::move(g)).first->second;
}

ClassicFont::Layout ClassicFont::layout(std::string_view text) {
  // Emptied only here, before any glyph is placed, because the layout holds pointers into the
  // cache. A Layout is therefore good only until the next call.
  if (glyphs_.size() > GLYPH_CACHE_MAX) glyphs_.clear();
  Layout out;
  FT_Face f = ft(face_);
  long pen = 0;
  int right = 0;
  unsigned prev = 0;
  for (char32_t c : core::text::to_u32(text)) {
    if (c == 0) c = U'\uFFFD';
    const Glyph& g = glyph(c);
    if (prev && g.index && FT_HAS_KERNING(f)) {
      FT_Vector delta{};
      if (FT_Get_Kerning(f, prev, g.index, FT_KERNING_DEFAULT, &delta) == 0) pen += delta.x;
    }
    // Rounded to the nearest pixel for placing only (95 gives 1, 96 gives 2); the pen keeps its
    // fraction so that errors do not add up.
    int x = static_cast<int>((pen + 32) >> 6);
    out.placed.emplace_back(&g, x);
    if (g.width > 0) right = std::max(right, x + g.left + g.width);
    pen += g.advance;
    prev = g.index;
    // The shift by 7 is twice MAX_SURFACE_SIDE in 64ths of a pixel, which bounds the work on very
    // long text.
    if (pen > (static_cast<long>(MAX_SURFACE_SIDE) << 7)) break;  // far past any surface
  }
  // Ink can reach past the last advance, as slanted glyphs do, and the wider of the two keeps it
  // from being cut.
  out.width = std::max(ceil26(pen), right);
  return out;
}

TextSize ClassicFont::size(std::string_view text) {
  if (text.empty()) return {0, h_};
  return {layout(text).width, h_};
}

SurfacePtr ClassicFont::render(std::string_view text, bool, Colour colour, std::optional<Colour> background) {
  // One pixel wide, though size() reports 0 for empty text.
  if (text.empty()) return make_surface(1, h_, background);
  Layout lay = layout(text);
  SurfacePtr out = make_surface(lay.width, h_, background);
  // The ink: the colour itself on a transparent ground, the colour laid over the
  // background where there is one.
  Colour ink = colour;
  // Pixels are overwritten below, not blended, so the mix is made once here. Ink 200 at alpha 128
  // over an opaque 100 gives (200 * 128 + 100 * 127) / 255 = 150.
  if (background && colour.a < 255) {
    const Colour& bg = *background;
    int sa = colour.a, da = bg.a * (255 - sa) / 255, oa = sa + da;
    auto mix = [&](int s, int d) { return static_cast<std::uint8_t>(oa ? (s * sa + d * da) / oa : 0); };
    ink = {mix(colour.r, bg.r), mix(colour.g, bg.g), mix(colour.b, bg.b), static_cast<std::uint8_t>(oa)};
  }
  Uint32 px = SDL_MapRGBA(out->format, ink.r, ink.g, ink.b, ink.a);
  SDL_LockSurface(out.get());
  auto* base = static_cast<std::uint8_t*>(out->pixels);
  for (const auto& [g, pen_x] : lay.placed) {
    for (int r = 0; r < g->rows; ++r) {
      // top is the glyph's height above the baseline: with asc_ 12 and top 9 its first row lands
      // on row 3.
      int y = asc_ - g->top + r;
      if (y < 0 || y >= out->h) continue;
      auto* row = reinterpret_cast<Uint32*>(base + static_cast<std::ptrdiff_t>(y) * out->pitch);
      for (int c = 0; c < g->width; ++c) {
        int x = pen_x + g->left + c;
        // Ink left of the origin or past the edge is dropped, so no write leaves the row.
        if (x < 0 || x >= out->w || !g->ink[static_cast<std::size_t>(r) * g->width + c]) continue;
        row[x] = px;
      }
    }
  }
  SDL_UnlockSurface(out.get());
  return out;
}

}  // namespace ks2::client::ui
