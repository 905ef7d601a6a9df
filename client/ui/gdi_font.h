// The classic lettering drawn through Windows GDI: the classic face in its 12 x 6 cell,
// never antialiased, with three rows of headroom and painted accent marks over
// capitals in a client not in English. One memory device context, one font and one
// 32-bit bitmap per font; the bitmap grows (at least 256 wide, at least doubling) and
// never shrinks. Windows only; elsewhere the FreeType lettering serves.
#pragma once

#ifdef _WIN32

#include <string>

#include "client/ui/font.h"

namespace ks2::client::ui {

class GdiFont final : public Font {
 public:
  // Throws core::IoError "no memory DC" when GDI gives no memory context, and
  // core::IoError "no GDI font" when the font cannot be made; classic_font then
  // draws through FreeType.
  GdiFont(int size, bool bold = false, bool italic = false, bool tight = false);
  ~GdiFont() override;
  GdiFont(const GdiFont&) = delete;
  GdiFont& operator=(const GdiFont&) = delete;

  TextSize size(std::string_view text) override;
  // `antialias` is ignored.
  SurfacePtr render(std::string_view text, bool antialias, Colour colour,
                    std::optional<Colour> background = std::nullopt) override;
  int get_height() const override { return h_; }
  int get_linesize() const override { return h_; }
  int get_ascent() const override { return asc_; }
  int get_descent() const override { return asc_ - h_; }

  int dib_width() const { return dib_w_; }

 private:
  // Makes sure the drawing bitmap is at least `w` wide; false when GDI gives none.
  bool dib(int w);  // design name: _dib
  // design name: _paint_marks
  void paint_marks(const std::u32string& text);
  int width_of(const std::u16string& text) const;

  void* dc_ = nullptr;    // HDC
  void* font_ = nullptr;  // HFONT
  void* bmp_ = nullptr;   // HBITMAP
  void* old_bmp_ = nullptr;
  void* old_font_ = nullptr;
  void* bits_ = nullptr;
  int dib_w_ = 0;
  int top_ = 0;
  int h_ = 0;
  int asc_ = 0;
};

}  // namespace ks2::client::ui

#endif  // _WIN32
