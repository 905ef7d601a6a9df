// The screen geometry of a fight: the 800 x 600 view, the battle bar across its bottom
// and everything placed on it, the two ten-cell formations units stand on, and the fixed
// spots of the field's overlays. Interface positions are view pixels; a bar-relative
// position has its y added to BAR_Y; formation points are field pixels.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "rules/install/battle_bar.h"

namespace ks2::client::world::battle {

// The bar's places are the install's (rules/install/battle_bar.h), in its point type.
using rules::install::Point;
struct Rect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};
struct Rgb {
  int r = 0;
  int g = 0;
  int b = 0;
  friend constexpr bool operator==(const Rgb&, const Rgb&) = default;
};

// ---- View and bar ------------------------------------------------------------------------
// The view and the bar sheet's size, the install's.
using rules::install::battle::BAR_H;
using rules::install::battle::BAR_Y;
using rules::install::battle::VIEW_H;
using rules::install::battle::VIEW_W;
// The world HUD strip that stays live under the bar: x 0, y 535, 400 wide, to the bottom.
inline constexpr int HUD_STRIP_Y = 535;
inline constexpr int HUD_STRIP_W = 400;
// In the bar sheet's own frame: the box inside which the sheet's transparent notch is backed.
inline constexpr Rect BAR_CUTOUT_BOX{750, 135, 50, 36};
// Whether a run of not-fully-opaque bar pixels (their alphas, left to right) holds a fully
// transparent one: only such a run is a notch worth backing; a run of partly transparent
// edge pixels is antialiasing and stays as drawn. An empty run is no notch.
constexpr bool cutout_run_has_hole(std::span<const std::uint8_t> alphas) {
  for (const std::uint8_t a : alphas) {
    if (a == 0) return true;
  }
  return false;
}
// The bar underlay gradient's top and bottom rows.
inline constexpr Rgb PANEL_TOP{9, 5, 42};
inline constexpr Rgb PANEL_BOTTOM{13, 7, 70};

// ---- Bar contents (bar-relative) -------------------------------------------------------------
// Where the bar sheet has its wells, portrait, log box, switch, buttons and bottles.
using rules::install::battle::AUTO_POS;
using rules::install::battle::AUTO_SIZE;
using rules::install::battle::Button;
using rules::install::battle::BUTTON_H;
using rules::install::battle::BUTTON_W;
using rules::install::battle::BUTTON_Y;
using rules::install::battle::BUTTONS;
using rules::install::battle::CHARGE_POS;
using rules::install::battle::HP_FILL_POS;
using rules::install::battle::LOG_BOX_CENTER;
using rules::install::battle::LOG_BOX_W;
using rules::install::battle::MP_FILL_POS;
using rules::install::battle::PET_BUTTON_Y;
using rules::install::battle::PET_BUTTONS;
using rules::install::battle::PET_ROW_DY;
using rules::install::battle::PORTRAIT_CENTER;
using rules::install::battle::PORTRAIT_R;
using rules::install::battle::QUICK_POT_X;
using rules::install::battle::QUICK_POTS;
using rules::install::battle::QuickPot;
inline constexpr int VITALS_TEXT_PAD = 4;
// The narrowest a bar's numbers are drawn, as a share of their own width: numbers that
// would be narrowed further to fit (figures of ten digits and more, a server's extremes)
// are written short instead (vitals_short), and only then narrowed to fit.
inline constexpr double VITALS_MIN_NARROW = 0.8;
inline constexpr int LOG_CENTER_X = 234;
inline constexpr int LOG_LINE1_Y = 50;
// A bottle's hit box: x, the bottle's y plus this y, width, height.
inline constexpr Rect QUICK_POT_HIT{602, 1, 20, 19};
// Where the icon of a row's armed item is drawn (design name: ITEM_ICON_POS, a table of
// the two rows, here a point each).
inline constexpr Point ITEM_ICON_POS_PLAYER{352, 96};
inline constexpr Point ITEM_ICON_POS_PET{745, PET_ROW_DY + 41};

// Whether a screen point hits a row's portrait disc (the pet's lies PET_ROW_DY lower).
constexpr bool portrait_hit(int x, int y, bool pet_row = false) {
  const int dx = x - PORTRAIT_CENTER.x;
  const int dy = y - (BAR_Y + PORTRAIT_CENTER.y + (pet_row ? PET_ROW_DY : 0));
  return dx * dx + dy * dy <= PORTRAIT_R * PORTRAIT_R;
}

// The buttons of each row that light while the pointer is over them.
inline constexpr std::array<std::string_view, 7> LIVE_BUTTONS{"atk",   "skill", "bag", "def",
                                                              "dodge", "ctu",   "esc"};
inline constexpr std::array<std::string_view, 7> PET_LIVE_BUTTONS{"atk", "def",    "dodge", "skill",
                                                                  "bag", "recall", "change"};
// A button's screen rectangle on the character's row or the pet's.
constexpr Rect button_rect(const Button& b, bool pet_row) {
  return {b.x, BAR_Y + (pet_row ? PET_BUTTON_Y : BUTTON_Y), BUTTON_W, BUTTON_H};
}

// The bar a bottle restores ("hp_pot" -> "hp"), read off QUICK_POTS (design name:
// QUICK_POT_BARS, the table this look-up stands for).
constexpr std::optional<std::string_view> quick_pot_bar(std::string_view key) {
  for (const auto& pot : QUICK_POTS) {
    if (pot.key == key) return pot.bar;
  }
  return std::nullopt;
}

// Pressed with Alt, these press the character's and the pet's skill button: the "1" and
// keypad "1" keys, the "2" and keypad "2" keys, as the key codes of SDL (whose values
// are fixed by its ABI; this library does not include SDL).
inline constexpr std::array<std::int32_t, 2> SKILL_KEYS{'1', (1 << 30) | 0x59};
inline constexpr std::array<std::int32_t, 2> PET_SKILL_KEYS{'2', (1 << 30) | 0x5A};

// ---- Field ----------------------------------------------------------------------------------
inline constexpr double ART_SCALE = 1.0;
inline constexpr double FIELD_ZOOM = 0.9;
inline constexpr int SIDE_GAP = 100;

// The formation lattice: five rows by two bands a side (band 0 the back, 1 the front).
inline constexpr int ROWS = 5;
inline constexpr int COLS = 2;
inline constexpr int CENTER_ROW = ROWS / 2;
inline constexpr Point ENEMY_ORIGIN{128, 253};
inline constexpr Point COL_STEP{100, 0};
inline constexpr Point ROW_STEP{-50, 70};
inline constexpr Point PLAYER_ORIGIN{665, 295};
inline constexpr Point PLAYER_COL_STEP{120, 18};  // taken with sign -1: the front band is up and left
inline constexpr Point PLAYER_ROW_STEP{-45, 75};

using Slots = std::array<Point, ROWS * COLS>;

// A side's ten ground points in fill order: the centre row's back and front cells, then
// the back cells of the rows one step out (upper first), then their fronts, and so on.
// Side 0 is the player's; any other side is the enemy's.
constexpr Slots formation(int side) {
  const bool player = side == 0;
  const Point origin = player ? PLAYER_ORIGIN : ENEMY_ORIGIN;
  const int sign = player ? -1 : 1;
  const Point col = player ? PLAYER_COL_STEP : COL_STEP;
  const Point row_step = player ? PLAYER_ROW_STEP : ROW_STEP;
  const int cx = col.x * sign;
  const int cy = col.y * sign;
  Slots out{};
  std::size_t n = 0;
  for (int dist = 0; dist <= CENTER_ROW; ++dist) {
    std::array<int, 2> rows{};
    std::size_t count = 0;
    for (int r : {CENTER_ROW - dist, CENTER_ROW + dist}) {
      if (r < 0 || r >= ROWS || (count == 1 && rows[0] == r)) continue;
      rows[count++] = r;
    }
    for (int band = 0; band < COLS; ++band) {
      for (std::size_t i = 0; i < count; ++i) {
        const int d = rows[i] - CENTER_ROW;
        out[n++] = {origin.x + row_step.x * d + cx * band, origin.y + row_step.y * d + cy * band};
      }
    }
  }
  return out;
}
inline constexpr Slots ENEMY_SLOTS = formation(1);
inline constexpr Slots PLAYER_SLOTS = formation(0);

// The slot a character's pet takes, by the character's slot: the front cell of its row.
inline constexpr std::array<std::pair<int, int>, 5> PET_SLOT_OF{{{0, 1}, {2, 4}, {3, 5}, {6, 8}, {7, 9}}};
constexpr std::optional<int> pet_slot_of(int slot) {
  for (const auto& [owner, pet] : PET_SLOT_OF) {
    if (owner == slot) return pet;
  }
  return std::nullopt;
}

// The mean point of a side's cells, where a rank II or IV cast's art plays. Needs at
// least one point (an empty list has no mean: the answer is (0, 0)).
constexpr std::pair<double, double> lattice_centre(std::span<const Point> slots) {
  if (slots.empty()) return {0.0, 0.0};
  double sx = 0.0;
  double sy = 0.0;
  for (const Point& p : slots) {
    sx += p.x;
    sy += p.y;
  }
  const auto n = static_cast<double>(slots.size());
  return {sx / n, sy / n};
}

// The width of a floating number drawn from its glyphs: the glyphs' widths added, less
// FLOAT_GLYPH_OVERLAP for each pair of neighbours (the digits are drawn overlapping).
inline constexpr int FLOAT_GLYPH_OVERLAP = 4;
constexpr int floating_number_width(std::span<const int> glyph_widths) {
  int total = 0;
  for (const int w : glyph_widths) total += w;
  if (glyph_widths.size() > 1) total -= FLOAT_GLYPH_OVERLAP * static_cast<int>(glyph_widths.size() - 1);
  return total;
}

// ---- Overlays and markers on the field ------------------------------------------------------
inline constexpr int BANNER_H = 28;
inline constexpr int NUMBER_TOP = 32;
inline constexpr Point COUNTDOWN_POS{413, 133};
inline constexpr int COUNT_PITCH = 60;
inline constexpr double COUNT_SCALE = 47.0 / 54.0;
inline constexpr Point COMBO_POS{352, 366};
inline constexpr Point COMBO_DIGIT_AT{-6, 28};
inline constexpr double COMBO_DIGIT_SCALE = 0.82;
inline constexpr int COUNTDOWN_DX = 34;
inline constexpr int COUNTDOWN_STACK = 26;
inline constexpr int CROSS_LIFT = 40;
inline constexpr std::int64_t MARK_CROSS = 1;
inline constexpr int AWAY_FACE = 10;
inline constexpr int AWAY_FACE_SIZE = 32;
inline constexpr double GUARD_STEP = 46.0;

// ---- Inks of the recoloured digits ----------------------------------------------------------
inline constexpr Rgb COUNT_INK{0, 244, 240};
inline constexpr Rgb COUNT_TOP{124, 201, 85};
inline constexpr Rgb COUNT_BOTTOM{124, 201, 205};
inline constexpr Rgb COMBO_INK{255, 240, 232};
inline constexpr Rgb COMBO_HALO{214, 46, 26};

// ---- Spectators' corner --------------------------------------------------------------------
inline constexpr double WATCH_X = 0.06;
inline constexpr double WATCH_Y = 0.19;
inline constexpr int WATCH_DX = 80;
inline constexpr int WATCH_DY = 70;
inline constexpr int WATCH_ROW = 5;
inline constexpr int WATCH_SHOWN = 4;

}  // namespace ks2::client::world::battle
