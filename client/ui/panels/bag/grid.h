// The bag panel's geometry and its staging rules, without a window: the 6 x 4 grid on a
// 40-pixel pitch, the page tabs, the page a grid shows of the character's four bags,
// the staged rows of picked stacks, and the digits-only fields. The bag panel window and
// every bag-shaped window built on it use these.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/ui/window.h"

namespace ks2::client::ui::panels::bag {

// The layout of a bag panel; every bag-shaped window shares the grid and the tabs.
struct Layout {
  Point grid_origin{25, 55};
  Point grid_pitch{40, 40};
  Point slot{35, 35};
  int cols = 6;
  int rows = 4;
  int tab_x = 108;
  int tab_y = 15;
  int tab_w = 26;
  int tab_h = 24;
  int tab_pitch = 32;
  int lower_x = 2;
  int lower_y = 217;
};
inline constexpr Layout LAYOUT{};
inline constexpr int SLOTS_PER_BAG = 24;
inline constexpr int NUM_BAGS = 4;
inline constexpr std::array<std::string_view, 4> PAGE_TABS{"I", "II", "III", "IV"};

// The window-local box of grid cell `index`.
Rect slot_rect(int index, const Layout& l = LAYOUT);
// The first cell (in index order) whose box holds `pos`, or nothing.
std::optional<int> grid_at(Point pos, const Layout& l = LAYOUT);
// The bag slot a grid cell shows on `page`: page x 24 + index.
std::optional<int> slot_of(std::optional<int> index, int page);
Rect tab_rect(int i, const Layout& l = LAYOUT);
// The first tab of `pages` whose box holds `pos`, or nothing.
std::optional<int> page_at(Point pos, int pages, const Layout& l = LAYOUT);
// A lower-panel box lifted into window-local coordinates (design name: _low).
Rect low(Rect box, const Layout& l = LAYOUT);

// The page shown, its hover and its card: a change of page clears the other two.
struct Pages {
  int page = 0;
  int count = NUM_BAGS;
  std::optional<int> hot;
  bool carded = false;
  // The page clamped to 0 .. count - 1; true when it changed.
  bool set_page(int p);
};

using Bag = std::map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>>;  // slot -> (type, qty)
// A staged row: nothing (free) or (bag slot, count as digit text).
using StagedRow = std::optional<std::pair<std::uint32_t, std::string>>;

inline constexpr int QTY_BUNDLE = 30;

// One more of row i's stack (a bundle: up to QTY_BUNDLE, then QTY_BUNDLE more), never past
// what the bag holds and never below 1. False (no change, no sound) for a free row or an
// index out of range.
bool count_more(std::vector<StagedRow>& rows, int i, const Bag& bag, bool bundle = false,
                int bundle_step = QTY_BUNDLE);
// Stages the whole stack of `slot` (capped at 10^digits - 1) on its row or the first free
// row. False (no change) when the slot is not in the bag or no row is free.
bool stage_whole(std::vector<StagedRow>& rows, std::optional<std::uint32_t> slot, const Bag& bag,
                 int digits = 2);

// One key press on a digits-only field of at most `limit` characters: the new text, or
// nothing when the key is not one for the field. `typed` is the text the key typed
// (text input events): only the ASCII digits 0 to 9 enter.
std::optional<std::string> edit_digits(std::string_view current, SDL_Keycode key, std::string_view typed,
                                       std::size_t limit);

}  // namespace ks2::client::ui::panels::bag
