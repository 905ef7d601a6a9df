// The classic lettering drawn through FreeType: the fixed-pitch classic face in its
// 12 x 6 cell (size x size/2 above 12), monochrome, FreeType's own hinting. It has no
// accent headroom and no tight variant.
#pragma once

#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "client/ui/font.h"
#include "client/ui/ttf_font.h"
#include "core/seam.h"

namespace ks2::client::ui {

class ClassicFont final : public Font {
 public:
  // Opens `face` for the window size `size`. Throws core::Error when the file does not
  // open as a scalable face.
  ClassicFont(const FaceFile& face, int size, bool bold = false, bool italic = false);
  ~ClassicFont() override;
  ClassicFont(const ClassicFont&) = delete;
  ClassicFont& operator=(const ClassicFont&) = delete;

  TextSize size(std::string_view text) override;
  // `antialias` is ignored: the lettering is always monochrome.
  SurfacePtr render(std::string_view text, bool antialias, Colour colour,
                    std::optional<Colour> background = std::nullopt) override;
  int get_height() const override { return h_; }
  int get_linesize() const override { return h_; }
  int get_ascent() const override { return asc_; }
  int get_descent() const override { return asc_ - h_; }

  // The (horizontal, vertical) pixels per em FreeType draws at.
  KS2_TEST_SEAM std::pair<int, int> sz() const { return sz_; }

  // The size pair of a window size: (w * 10 / 6, h) where (h, w) = classic_size(size).
  static std::pair<int, int> size_pair(int size);

 private:
  struct Glyph {
    int left = 0;  // ink offset from the pen
    int top = 0;   // ink rows above the baseline
    int width = 0;
    int rows = 0;
    long advance = 0;  // 26.6 pixels
    unsigned index = 0;
    std::vector<std::uint8_t> ink;  // width x rows, 1 where lit
  };
  struct Layout {
    int width = 0;
    std::vector<std::pair<const Glyph*, int>> placed;  // glyph and pen x in pixels
  };
  class Library;

  const Glyph& glyph(char32_t c);
  Layout layout(std::string_view text);

  std::shared_ptr<Library> lib_;
  void* face_ = nullptr;  // FT_Face
  bool bold_;
  bool italic_;
  std::pair<int, int> sz_;
  int h_ = 0;
  int asc_ = 0;
  std::unordered_map<char32_t, Glyph> glyphs_;
};

}  // namespace ks2::client::ui
