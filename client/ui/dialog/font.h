// The talk box's body font: a main face, with the tone-marked vowels of romanised Chinese
// (pinyin) drawn in an alternate face that has them, on the main face's baseline.
// Callers treat it as one ordinary font; every metric is the main face's.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/ui/font.h"

namespace ks2::client::world::dialog {

// The 24 tone-marked pinyin vowels (lower case) and the plain u with diaeresis.
inline constexpr std::array<char32_t, 25> ALT_CHARS{
    U'\u0101', U'\u00E1', U'\u01CE', U'\u00E0',  // a
    U'\u0113', U'\u00E9', U'\u011B', U'\u00E8',  // e
    U'\u012B', U'\u00ED', U'\u01D0', U'\u00EC',  // i
    U'\u014D', U'\u00F3', U'\u01D2', U'\u00F2',  // o
    U'\u016B', U'\u00FA', U'\u01D4', U'\u00F9',  // u
    U'\u01D6', U'\u01D8', U'\u01DA', U'\u01DC',  // u with diaeresis
    U'\u00FC',
};
bool is_alt_char(char32_t c);

class MixedFaceFont final : public ui::Font {
 public:
  struct Run {
    std::string piece;
    bool alt = false;
    friend bool operator==(const Run&, const Run&) = default;
  };

  MixedFaceFont(std::shared_ptr<ui::Font> main, std::shared_ptr<ui::Font> alt);

  // The text as runs of alternate and other characters, in order (neighbours differ).
  static std::vector<Run> runs(std::string_view text);

  // A text without an alternate character is exactly the main face's (background too);
  // otherwise the runs side by side, as tall as the main face, each on its baseline.
  ui::TextSize size(std::string_view text) override;
  ui::SurfacePtr render(std::string_view text, bool antialias, ui::Colour colour,
                        std::optional<ui::Colour> background = std::nullopt) override;
  int get_height() const override { return main_->get_height(); }
  int get_linesize() const override { return main_->get_linesize(); }
  int get_ascent() const override { return main_->get_ascent(); }
  int get_descent() const override { return main_->get_descent(); }

 private:
  std::shared_ptr<ui::Font> main_;
  std::shared_ptr<ui::Font> alt_;
};

}  // namespace ks2::client::world::dialog
