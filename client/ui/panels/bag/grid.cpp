/*
 * Maps window points to cells, tabs and bag slots, and edits the digit texts of staged counts. The
 * cell from grid_at feeds slot_of, which adds the page's offset and passes an empty answer
 * through. count_more and stage_whole change the caller's rows in place, so whatever the caller
 * remembers per row must be brought up to date afterwards.
 */
#include "client/ui/panels/bag/grid.h"

#include <algorithm>
#include <cstdint>

namespace ks2::client::ui::panels::bag {

// Cells run row by row: with the default layout, index 8 is column 2, row 1, and its box starts at
// (105, 95).
Rect slot_rect(int index, const Layout& l) {
  const int col = index % l.cols;
  const int row = index / l.cols;
  return {l.grid_origin.x + col * l.grid_pitch.x, l.grid_origin.y + row * l.grid_pitch.y, l.slot.x, l.slot.y};
}

std::optional<int> grid_at(Point pos, const Layout& l) {
  for (int i = 0; i < l.cols * l.rows; ++i) {
    if (slot_rect(i, l).contains(pos)) return i;
  }
  return std::nullopt;
}

std::optional<int> slot_of(std::optional<int> index, int page) {
  if (!index) return std::nullopt;
  return page * SLOTS_PER_BAG + *index;
}

Rect tab_rect(int i, const Layout& l) {
  return {l.tab_x + i * l.tab_pitch, l.tab_y, l.tab_w, l.tab_h};
}

std::optional<int> page_at(Point pos, int pages, const Layout& l) {
  for (int i = 0; i < pages; ++i) {
    if (tab_rect(i, l).contains(pos)) return i;
  }
  return std::nullopt;
}

Rect low(Rect box, const Layout& l) {
  return {box.x + l.lower_x, box.y + l.lower_y, box.w, box.h};
}

bool Pages::set_page(int p) {
  // std::clamp needs an upper bound not below the lower one; raising count to at least 1 keeps
  // that true for zero pages.
  p = std::clamp(p, 0, std::max(count, 1) - 1);
  if (p == page) return false;
  page = p;
  hot.reset();
  carded = false;
  return true;
}

namespace {

std::int64_t held_of(const Bag& bag, std::uint32_t slot) {
  const auto it = bag.find(slot);
  if (it == bag.end() || it->second.second == 0) return 1;
  return it->second.second;
}

// The digit text as a number, the empty text 0; a text too long for 64 bits saturates.
std::int64_t as_count(std::string_view digits) {
  std::int64_t v = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') continue;
    // Tested before the multiplication, so v * 10 + 9 still fits in 64 bits.
    if (v > (INT64_MAX - 9) / 10) return INT64_MAX / 2;
    v = v * 10 + (c - '0');
  }
  return v;
}

}  // namespace

bool count_more(std::vector<StagedRow>& rows, int i, const Bag& bag, bool bundle, int bundle_step) {
  if (i < 0 || i >= static_cast<int>(rows.size()) || !rows[static_cast<std::size_t>(i)]) return false;
  auto& [slot, count] = *rows[static_cast<std::size_t>(i)];
  const std::int64_t held = held_of(bag, slot);
  const std::int64_t have = as_count(count);
  // With a step of 30 and 45 held, a bundle takes "1" to 30, then to 60, which the next line cuts
  // to 45.
  const std::int64_t want = bundle ? (have < bundle_step ? bundle_step : have + bundle_step) : have + 1;
  count = std::to_string(std::max<std::int64_t>(1, std::min(want, held)));
  return true;
}

bool stage_whole(std::vector<StagedRow>& rows, std::optional<std::uint32_t> slot, const Bag& bag,
                 int digits) {
  if (!slot || !bag.contains(*slot)) return false;
  const std::int64_t held = held_of(bag, *slot);
  auto row =
      std::find_if(rows.begin(), rows.end(), [&](const StagedRow& r) { return r && r->first == *slot; });
  // A free row is tried only after the slot's own row, so staging a slot again rewrites its row.
  if (row == rows.end()) row = std::find_if(rows.begin(), rows.end(), [](const StagedRow& r) { return !r; });
  if (row == rows.end()) return false;
  // Two digits give a cap of 100, so a stack of 250 is staged as "99".
  std::int64_t cap = 1;
  for (int d = 0; d < digits && cap < INT64_MAX / 10; ++d) cap *= 10;
  *row = std::pair{*slot, std::to_string(std::max<std::int64_t>(1, std::min(held, cap - 1)))};
  return true;
}

std::optional<std::string> edit_digits(std::string_view current, SDL_Keycode key, std::string_view typed,
                                       std::size_t limit) {
  if (key == SDLK_BACKSPACE) {
    // Digits are ASCII, so dropping the last byte drops the last character.
    return std::string(current.substr(0, current.empty() ? 0 : current.size() - 1));
  }
  // These keys return the text unchanged instead of nothing, so the caller counts them as taken by
  // the field.
  if (key == SDLK_RETURN || key == SDLK_KP_ENTER || key == SDLK_TAB) return std::string(current);
  if (typed.size() == 1 && typed[0] >= '0' && typed[0] <= '9' && current.size() < limit) {
    return std::string(current) + typed[0];
  }
  return std::nullopt;
}

}  // namespace ks2::client::ui::panels::bag
