// The Settings window's board (frame 0 of system/c1meu026.mda) as the install paints it:
// where the checkbox of each setting lies, its label painted beside it. The client's
// Settings window ticks and hits them there; the development world paints its board
// around them.
#pragma once

#include <array>
#include <string_view>

namespace ks2::rules::install::settings {

inline constexpr std::string_view SHEET = "system/c1meu026.mda";

// A checkbox: the setting's key and the box's top-left corner on the board.
struct Check {
  std::string_view key;
  int x, y;
};
// The board's two columns of checkboxes.
inline constexpr int LEFT_X = 18, RIGHT_X = 187;
inline constexpr std::array<Check, 14> CHECKS{{
    {"window_mode", LEFT_X, 83},
    {"full_mode", RIGHT_X, 83},
    {"music", LEFT_X, 113},
    {"effects", RIGHT_X, 113},
    {"recording", LEFT_X, 173},
    {"challenge", LEFT_X, 203},
    {"mail", LEFT_X, 233},
    {"bubble", RIGHT_X, 233},
    {"trade", LEFT_X, 263},
    {"refuse_msg", RIGHT_X, 263},
    {"add_friend", LEFT_X, 293},
    {"right_click", RIGHT_X, 293},
    {"party", LEFT_X, 323},
    {"effects_display", RIGHT_X, 323},
}};

}  // namespace ks2::rules::install::settings
