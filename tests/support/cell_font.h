// A font of fixed cells for layout tests: every character is `cell` pixels wide (a CJK
// character `wide`), lines are `height` tall with the baseline `ascent` rows down, and a
// render is a box of the text's size filled with the colour.
#pragma once

#include "client/ui/fonts.h"
#include "core/text.h"

namespace ks2::test {

class CellFont final : public client::ui::Font {
 public:
  CellFont(int cell, int wide, int height, int ascent)
      : cell_(cell), wide_(wide), height_(height), ascent_(ascent) {}
  client::ui::TextSize size(std::string_view text) override {
    int w = 0;
    for (char32_t c : core::text::to_u32(text)) w += client::ui::fonts::is_cjk(c) ? wide_ : cell_;
    return {w, height_};
  }
  client::ui::SurfacePtr render(std::string_view text, bool, client::ui::Colour colour,
                                std::optional<client::ui::Colour> background = std::nullopt) override {
    ++renders;
    last_background = background;
    return client::ui::make_surface(std::max(1, size(text).width), height_, colour);
  }
  int get_height() const override { return height_; }
  int get_linesize() const override { return height_ + 1; }
  int get_ascent() const override { return ascent_; }
  int get_descent() const override { return ascent_ - height_; }

  int renders = 0;
  std::optional<client::ui::Colour> last_background;

 private:
  int cell_, wide_, height_, ascent_;
};

}  // namespace ks2::test
