/*
 * Measures and draws lines of text through a memory device context that the constructor sets up
 * with the font, a transparent background, white ink and any tight spacing. Rendering turns the
 * text into UTF-16, lets GDI write it on a 32-bit bitmap, paints the accent marks into the
 * headroom and copies the lit pixels to an SDL surface in the caller's colour. Measuring uses the
 * same conversion and context, so widths match what is drawn. The bitmap is shared by successive
 * renders and has to be cleared before each one.
 */
#ifdef _WIN32

#include "client/ui/gdi_font.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cstring>

#include "client/ui/fonts.h"
#include "core/error.h"
#include "core/text.h"

namespace ks2::client::ui {

namespace {

std::u16string to_u16(std::u32string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (char32_t c : s) {
    // NUL, lone surrogates and values past U+10FFFF become U+FFFD, so the output is always
    // well-formed UTF-16.
    if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x10000) {
      out.push_back(static_cast<char16_t>(c));
    } else {
      // Splits into a surrogate pair: U+1F600 leaves 0xF600, which gives 0xD83D and 0xDC00 + 0x200
      // = 0xDE00.
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
  }
  return out;
}

HDC hdc(void* p) {
  return static_cast<HDC>(p);
}
const wchar_t* wide(const std::u16string& s) {
  return reinterpret_cast<const wchar_t*>(s.c_str());
}

}  // namespace

GdiFont::GdiFont(int size, bool bold, bool italic, bool tight) {
  auto [h, w] = fonts::classic_size(size);
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) throw core::IoError("no memory DC", static_cast<int>(GetLastError()));
  std::u16string face = to_u16(core::text::to_u32(fonts::CLASSIC_GDI_FACE));
  // A positive height asks GDI for the cell height, not the character height, so size 12 requests
  // a 12 x 6 cell.
  HFONT font = CreateFontW(h, w, 0, 0, bold ? FW_BOLD : FW_NORMAL, italic ? TRUE : FALSE, FALSE, FALSE,
                           ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY,
                           FIXED_PITCH | FF_DONTCARE, wide(face));
  if (!font) {
    // The destructor does not run when a constructor throws, so the context is released here.
    DeleteDC(dc);
    throw core::IoError("no GDI font", static_cast<int>(GetLastError()));
  }
  dc_ = dc;
  font_ = font;
  old_font_ = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(255, 255, 255));
  // Each character advances one pixel less, and GDI's extents include this: ten 6-pixel characters
  // measure 50, not 60.
  if (tight) SetTextCharacterExtra(dc, -1);
  TEXTMETRICW tm;
  std::memset(&tm, 0, sizeof tm);
  GetTextMetricsW(dc, &tm);
  top_ = fonts::accent_headroom();
  // The headroom goes into both height and ascent, so the descent (ascent minus height) stays that
  // of the face.
  h_ = static_cast<int>(tm.tmHeight) + top_;
  asc_ = static_cast<int>(tm.tmAscent) + top_;
}

GdiFont::~GdiFont() {
  // GDI does not delete an object that is still selected, so the context's original bitmap and
  // font go back in before ours are deleted, and the context goes last.
  HDC dc = hdc(dc_);
  if (old_bmp_) SelectObject(dc, static_cast<HGDIOBJ>(old_bmp_));
  if (bmp_) DeleteObject(static_cast<HGDIOBJ>(bmp_));
  if (old_font_) SelectObject(dc, static_cast<HGDIOBJ>(old_font_));
  if (font_) DeleteObject(static_cast<HGDIOBJ>(font_));
  if (dc) DeleteDC(dc);
}

int GdiFont::width_of(const std::u16string& text) const {
  if (text.empty()) return 0;
  SIZE extent{0, 0};
  if (!GetTextExtentPoint32W(hdc(dc_), wide(text), static_cast<int>(text.size()), &extent)) return 0;
  return static_cast<int>(extent.cx);
}

TextSize GdiFont::size(std::string_view text) {
  if (text.empty()) return {0, h_};
  return {width_of(to_u16(core::text::to_u32(text))), h_};
}

bool GdiFont::dib(int w) {
  if (w <= dib_w_) return true;
  // A first request for 300 makes 300; a later one for 310 makes 600, so slowly growing lines
  // seldom need a new bitmap.
  int new_w = std::max({w, dib_w_ * 2, 256});
  BITMAPINFO info;
  std::memset(&info, 0, sizeof info);
  BITMAPINFOHEADER& hdr = info.bmiHeader;  // design name: BMIH
  hdr.biSize = sizeof(BITMAPINFOHEADER);
  hdr.biWidth = new_w;
  hdr.biHeight = -h_;  // top-down rows
  hdr.biPlanes = 1;
  hdr.biBitCount = 32;
  hdr.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(hdc(dc_), &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  // A bitmap GDI could not make is never selected or written: the old one stays.
  if (!bmp || !bits) {
    if (bmp) DeleteObject(bmp);
    return false;
  }
  // Selecting the new bitmap releases the old one for deletion. Only the first swap yields the
  // context's own bitmap, which is kept for the destructor.
  HGDIOBJ previous = SelectObject(hdc(dc_), bmp);
  if (bmp_) {
    DeleteObject(static_cast<HGDIOBJ>(bmp_));
  } else {
    old_bmp_ = previous;
  }
  bmp_ = bmp;
  bits_ = bits;
  dib_w_ = new_w;
  return true;
}

void GdiFont::paint_marks(const std::u32string& text) {
  auto* px = static_cast<std::uint32_t*>(bits_);
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto mark = fonts::mark(text[i]);
    if (!mark) continue;
    // The mark's column is the measured width of the text before it, so tight spacing and
    // surrogate pairs are counted as GDI drew them.
    int x0 = width_of(to_u16(std::u32string_view(text).substr(0, i)));
    for (int r = 0; r < 3; ++r) {
      for (int d = 0; d < 6; ++d) {
        if ((*mark)[r][d] != '#') continue;
        // The three mark rows end just above the lettering: with a headroom of 3 they are rows 0
        // to 2.
        int y = top_ - 3 + r, x = x0 + d;
        if (x >= 0 && x < dib_w_ && y >= 0 && y < h_) px[static_cast<std::size_t>(y) * dib_w_ + x] = 0xFFFFFF;
      }
    }
  }
}

SurfacePtr GdiFont::render(std::string_view text, bool, Colour colour, std::optional<Colour> background) {
  std::u32string cps = core::text::to_u32(text);
  std::u16string u16 = to_u16(cps);
  int w = width_of(u16);
  SurfacePtr out = make_surface(w, h_, background);
  if (text.empty() || w <= 0) return out;
  if (!dib(w)) {
    warn_once("gdi-bitmap", "GDI gives no drawing bitmap; classic lines are left blank");
    return out;
  }
  std::memset(bits_, 0, static_cast<std::size_t>(dib_w_) * static_cast<std::size_t>(h_) * 4);
  TextOutW(hdc(dc_), 0, top_, wide(u16), static_cast<int>(u16.size()));
  // GDI may batch its drawing; the flush completes it before the pixels are touched directly.
  GdiFlush();
  if (top_ != 0) paint_marks(cps);

  // Lit pixels (any colour byte set) become the caller's colour; the rest stay as the
  // output surface has them. Columns at or right of w are not copied.
  SurfacePtr glyphs = make_surface(w, h_);
  Uint32 ink = SDL_MapRGBA(glyphs->format, colour.r, colour.g, colour.b, colour.a);
  const auto* src = static_cast<const std::uint32_t*>(bits_);
  for (int y = 0; y < h_ && y < glyphs->h; ++y) {
    auto* row = reinterpret_cast<Uint32*>(static_cast<std::uint8_t*>(glyphs->pixels) +
                                          static_cast<std::ptrdiff_t>(y) * glyphs->pitch);
    for (int x = 0; x < w && x < glyphs->w; ++x) {
      // Source rows are dib_w_ pixels apart, not w, because the bitmap may be wider than the line.
      if (src[static_cast<std::size_t>(y) * dib_w_ + x] & 0xFFFFFF) row[x] = ink;
    }
  }
  SDL_BlitSurface(glyphs.get(), nullptr, out.get(), nullptr);
  return out;
}

}  // namespace ks2::client::ui

#endif  // _WIN32
