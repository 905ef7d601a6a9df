// The floating label under every world character (NPCs, other players, the player's own
// character, follow pets): up to three centred lines of unantialiased text, a title, the
// name and the rank, each over a one-pixel black drop shadow. The lines are baked into
// one transparent surface that is reused until a text, a colour or the title changes,
// so a label costs one copy a frame. Every setter does nothing while its arguments equal
// what the label holds, so owners hand it their live values every frame.
//
// Main thread only.
#pragma once

#include <SDL.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/gfx/surface.h"
#include "client/ui/font.h"
#include "core/seam.h"
#include "rules/rank_colors.h"

namespace ks2::client::world::namelabel {

using Rgb = rules::rank_colors::Rgb;

inline constexpr const char* FONT_NAME = "verdana";
inline constexpr int FONT_SIZE = 11;
inline constexpr Rgb TEXT_COLOR = rules::rank_colors::TEXT_COLOR;
inline constexpr Rgb NPC_COLOR{247, 243, 0};
inline constexpr Rgb NPC_HOVER_COLOR{247, 0, 0};
inline constexpr Rgb SHADOW_COLOR{0, 0, 0};
// The drop shadow's offset, 1 px right and 1 px down (design name: SHADOW_OFFSET).
inline constexpr int SHADOW_DX = 1;
inline constexpr int SHADOW_DY = 1;
// Pixels from the ground point down to the name line's cap-top, and between lines.
inline constexpr int NAME_TOP = 23;
inline constexpr int LINE_PITCH = 16;
inline constexpr Rgb PET_OWNER_COLOR{247, 152, 247};
inline constexpr Rgb TITLE_COLOR{240, 208, 120};

// The name line's colour by reborn count (clamped to 0..3).
inline Rgb reborn_color(std::int64_t reborn) {
  return rules::rank_colors::reborn_color(reborn);
}

// Empty rows a white unantialiased render of "MR" leaves above the first ink (0 when the
// probe shows no ink).
int _ink_top(ui::Font& font);

class NameLabel {
 public:
  // The label's font is the shared verdana 11 of the font service unless `font` is given.
  explicit NameLabel(std::string name, std::string rank = {}, Rgb color = TEXT_COLOR,
                     std::optional<Rgb> rank_color = std::nullopt, std::string title = {},
                     Rgb title_color = TITLE_COLOR, std::shared_ptr<ui::Font> font = nullptr);

  void set_text(const std::string& name, const std::string& rank = {});
  void set_title(const std::string& title, Rgb color = TITLE_COLOR);
  void set_color(Rgb color) { set_colors(color, color); }
  // Sets the two lines' colours (design names name_colour, rank_colour); no work while
  // they are unchanged.
  void set_colors(Rgb name_color, Rgb rank_color);
  // Draws the label under the ground point (x, y) of `surface`.
  void draw(SDL_Surface* surface, int x, int y);

  struct Composed {
    std::shared_ptr<SDL_Surface> surface;  // null: nothing to draw
    int x = 0;
    int y = 0;
  };
  // The baked label and its offset from the ground point (rebuilt when stale).
  const Composed& composed();

  KS2_TEST_SEAM const std::pair<std::string, std::string>& text() const { return text_; }
  KS2_TEST_SEAM const std::pair<Rgb, Rgb>& colors() const { return colors_; }
  KS2_TEST_SEAM const std::pair<std::string, Rgb>& title() const { return title_; }
  KS2_TEST_SEAM int ink_dy() const { return ink_dy_; }
  // How many times the name and rank lines were rendered (for tests of the setters).
  KS2_TEST_SEAM int rebuilds() const { return rebuilds_; }

  // One line: the glyphs in `color` over their black shadow one pixel right and down.
  gfx::Surface _render_line(const std::string& text, Rgb color);

 private:
  // design name: _rebuild
  void rebuild();
  Composed compose();  // design name: _compose

  std::shared_ptr<ui::Font> font_;
  int ink_dy_ = 0;
  std::pair<std::string, std::string> text_;
  std::pair<Rgb, Rgb> colors_;
  std::vector<gfx::Surface> lines_;
  std::optional<Composed> composed_;
  std::pair<std::string, Rgb> title_;
  gfx::Surface title_line_;
  int rebuilds_ = 0;
};

}  // namespace ks2::client::world::namelabel
