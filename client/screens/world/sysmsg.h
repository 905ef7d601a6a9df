// The system-message box: the feed of gains over the right end of the toolbar, each line
// baked once into a picture (hard-edged lettering with a 1-pixel shadow, numbers in their
// own colour, a line too wide for the box wrapped at its words onto at most three and
// what still does not fit cut with "…"), the newest ten kept until newer ones push them
// out (a line never leaves with time), and the family of lines that word each gain.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/gfx/surface.h"
#include "client/screens/world/consts.h"

namespace ks2::client::ui {
class MixedFont;
}

namespace ks2::client::screens::world {

inline constexpr int SYSMSG_LINES = 10;
inline constexpr int SYSMSG_PITCH = 14;
inline constexpr int SYSMSG_W = 190;
inline constexpr int SYSMSG_PAD_X = 8;
inline constexpr int SYSMSG_PAD_Y = 5;
inline constexpr int SYSMSG_GAP = 6;
// The most lines of the box one text takes: past them the rest is cut with "…".
inline constexpr int SYSMSG_WRAP = 3;
inline constexpr gfx::Rgba SYSMSG_BG{0, 0, 0, 104};
inline constexpr gfx::Rgba SYSMSG_EDGE{168, 188, 168, 46};
inline constexpr gfx::Rgba SYSMSG_GREEN{0, 247, 0, 255};
inline constexpr gfx::Rgba SYSMSG_YELLOW{247, 243, 0, 255};

class SystemFeed {
 public:
  // One text in `color`, its runs of digits in `number_color` (yellow when none): one line
  // of the box, or up to SYSMSG_WRAP when it is wider than the box.
  void say(std::string_view text, gfx::Rgba color = SYSMSG_GREEN,
           std::optional<gfx::Rgba> number_color = std::nullopt);
  void exp(std::int64_t amount);
  void pet_exp(std::int64_t amount);
  void gold(std::int64_t amount);
  void level(std::int64_t level);
  void pet_level(std::int64_t level);
  void capture(const std::string& name);
  // The box on the interface (its height follows the lines), and the box drawn there.
  Rect rect() const;
  void draw(SDL_Surface* surface) const;

  std::vector<gfx::Surface> lines;  // oldest first (design name: sysmsgs)
  std::shared_ptr<ui::MixedFont> font;
  std::uint64_t seq = 0;  // one more for every text said (the drawing's key)

 private:
  // One line's picture, pushed onto `lines`.
  void bake(std::string_view shown, gfx::Rgba color, gfx::Rgba numbers);
};

}  // namespace ks2::client::screens::world
