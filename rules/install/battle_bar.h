// The battle bar's sheet (system/fightmenu.mda) as the install draws it: the bar is
// VIEW_W x BAR_H across the bottom of the 800 x 600 view, and on it, bar-relative, the
// wells of the vitals, the portrait disc, the log box, the auto switch, the command
// buttons of the character's row and the pet's (each with its frames at rest and lit)
// and the quick bottles. The client's fight draws and hits them there; the development
// world paints its bar around them.
#pragma once

#include <array>
#include <string_view>

#include "rules/install/layout.h"

namespace ks2::rules::install::battle {

// ---- View and bar ------------------------------------------------------------------------
inline constexpr int VIEW_W = 800;
inline constexpr int VIEW_H = 600;
inline constexpr int BAR_H = 171;
inline constexpr int BAR_Y = VIEW_H - BAR_H;  // 429

// ---- Bar contents (bar-relative) -------------------------------------------------------------
inline constexpr Point HP_FILL_POS{478, 45};
inline constexpr Point MP_FILL_POS{480, 61};
inline constexpr Point CHARGE_POS{485, 79};
inline constexpr int PET_ROW_DY = 59;  // the pet's row lies this far below the character's
inline constexpr Point PORTRAIT_CENTER{460, 56};
inline constexpr int PORTRAIT_R = 26;
inline constexpr Point LOG_BOX_CENTER{603, 14};
inline constexpr int LOG_BOX_W = 300;
inline constexpr Point AUTO_POS{402, 68};
inline constexpr Point AUTO_SIZE{17, 80};
inline constexpr int BUTTON_Y = 33;
inline constexpr int BUTTON_W = 22;
inline constexpr int BUTTON_H = 45;
inline constexpr int PET_BUTTON_Y = BUTTON_Y + PET_ROW_DY;  // 92
inline constexpr int QUICK_POT_X = 599;

// A command button: its key, its left x, and the bar sheet's frames of the button at rest
// and lit (drawn over it while the pointer rests on it).
struct Button {
  std::string_view key;
  int x = 0;
  int frame = 0;
  int lit_frame = 0;
};
inline constexpr std::array<Button, 7> BUTTONS{{
    {"atk", 622, 7, 8},
    {"skill", 647, 9, 10},
    {"bag", 671, 11, 12},
    {"def", 695, 13, 14},
    {"dodge", 719, 15, 16},
    {"ctu", 743, 33, 34},
    {"esc", 767, 17, 18},
}};
inline constexpr std::array<Button, 7> PET_BUTTONS{{
    {"atk", 622, 7, 8},
    {"skill", 647, 9, 10},
    {"bag", 671, 11, 12},
    {"def", 695, 13, 14},
    {"dodge", 719, 15, 16},
    {"recall", 743, 31, 32},
    {"change", 767, 19, 20},
}};
// A quick bottle: its key, the bar it restores, its bar-relative y and its lit frame.
struct QuickPot {
  std::string_view key;
  std::string_view bar;
  int y = 0;
  int lit_frame = 0;
};
inline constexpr std::array<QuickPot, 2> QUICK_POTS{{{"hp_pot", "hp", 33, 22}, {"mp_pot", "mp", 56, 24}}};

}  // namespace ks2::rules::install::battle
