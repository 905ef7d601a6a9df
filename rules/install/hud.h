// The HUD's sheets as the install draws them: the chrome (system/c1meu018a.mda: the orb
// cluster, the info cluster, the toolbar, the party ring and the grooves' fills) and its
// overlays (system/c1meu018b.mda: the chat tabs' plates, the toolbar's and the info
// cluster's buttons hovered and pressed). Each table says which frame of which sheet a
// piece is and where it is laid, in the cluster's own pixels. The client's HUD draws and
// hits them there; the development world paints its chrome around them.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "rules/install/layout.h"

namespace ks2::rules::install::hud {

inline constexpr std::string_view SHEET = "system/c1meu018a.mda";
inline constexpr std::string_view TAB_SHEET = "system/c1meu018b.mda";
// The size of a chat tab's plate.
inline constexpr Point TAB_PLATE{53, 20};

// A chat tab: its label and its frames of TAB_SHEET (none for a tab without art).
struct TabChannel {
  std::string_view label;
  std::optional<int> normal, pressed;
};
inline constexpr std::array<TabChannel, 8> TAB_CHANNELS{{
    {"Local", 1, 2},
    {"Party", 3, 4},
    {"World", 11, 12},
    {"Market", 9, 10},
    {"Guild", 7, 8},
    {"PM", 5, 6},
    {"GM", std::nullopt, std::nullopt},
    {"System", std::nullopt, std::nullopt},
}};

// A button: its name, its hovered frame of TAB_SHEET and where that is laid, its pressed
// frame and where that is laid.
struct ButtonRow {
  std::string_view name;
  int hover_frame;
  Point hover_anchor;
  int pressed_frame;
  Point pressed_anchor;
};
inline constexpr std::array<ButtonRow, 19> TOOLBAR_BUTTONS{{
    {"chest", 29, {400, 21}, 30, {400, 21}},   {"banner", 31, {441, 20}, 32, {441, 20}},
    {"sword", 33, {488, 23}, 34, {488, 23}},   {"horn", 60, {528, 21}, 61, {528, 21}},
    {"scales", 37, {563, 20}, 38, {563, 20}},  {"pouch", 35, {605, 22}, 36, {605, 22}},
    {"book", 39, {646, 20}, 40, {646, 20}},    {"shield", 41, {689, 18}, 42, {689, 18}},
    {"monitor", 43, {729, 23}, 44, {729, 23}}, {"chat", 45, {763, 21}, 46, {763, 21}},
    {"quick0", 13, {22, 7}, 14, {20, 7}},      {"quick1", 15, {42, 4}, 16, {42, 4}},
    {"quick2", 17, {66, 5}, 18, {66, 5}},      {"quick3", 58, {94, 9}, 59, {93, 7}},
    {"quick4", 19, {116, 7}, 20, {116, 7}},    {"quick5", 21, {139, 8}, 22, {139, 8}},
    {"quick6", 23, {166, 7}, 24, {166, 7}},    {"quick7", 25, {190, 8}, 26, {190, 8}},
    {"quick8", 27, {214, 7}, 28, {214, 7}},
}};
inline constexpr std::array<ButtonRow, 6> INFO_BUTTONS{{
    {"hex_quest", 47, {137, 1}, 48, {136, 0}},
    {"hex_find", 49, {137, 23}, 50, {136, 22}},
    {"hex_scope", 51, {137, 48}, 52, {136, 47}},
    {"hex_money", 54, {108, 46}, 55, {107, 46}},
    {"hex_help", 56, {79, 47}, 57, {78, 47}},
    {"hex_trophy", 62, {50, 45}, 63, {49, 45}},
}};

// The grooves: fill frame of SHEET, fill anchor, inclusive band corners (frame-0 pixels).
struct BarSpec {
  std::string_view name;
  int fill_frame;
  int ax, ay;
  int x0, y0, x1, y1;
};
inline constexpr std::array<BarSpec, 6> BAR_SPEC{{
    {"php", 5, 70, 20, 68, 20, 167, 32},
    {"pexp", 10, 75, 33, 75, 33, 188, 43},
    {"pmp", 6, 70, 44, 75, 44, 166, 56},
    {"hp", 7, 102, 70, 60, 70, 167, 79},
    {"exp", 8, 105, 80, 60, 80, 186, 87},
    {"mp", 9, 102, 88, 60, 88, 167, 97},
}};

}  // namespace ks2::rules::install::hud
