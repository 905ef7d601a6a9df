/*
 * Paints the window's contents back to front from the session's state and from the hover and
 * selection fields the input handlers keep. The order matters: the wash follows the tabs it dims,
 * highlights follow the icons, and the carried stack comes last so that nothing here covers it.
 * Without a session both gold figures are drawn as zero.
 */
#include <algorithm>
#include <cstdint>
#include <string>

#include "client/net/session.h"
#include "client/ui/panels/common.h"
#include "client/ui/panels/equipment/window.h"
#include "client/ui/panels/shop/vendor.h"
#include "client/ui/text.h"
#include "rules/items/catalog.h"

namespace ks2::client::ui::panels {

namespace {

// A 64-bit figure with a comma between groups of three digits.
std::string grouped(std::uint64_t n) {
  // A comma goes before a digit when the digits left, itself included, number a multiple of three:
  // 1234567 has 6 left at index 1 and 3 at index 4, giving 1,234,567. The i > 0 test keeps 123456
  // from starting with a comma.
  const std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

void blit_centred(SDL_Surface* art, SDL_Surface* surface, Rect r) {
  gfx::blit_blend(art, surface, r.x + r.w / 2 - art->w / 2, r.y + r.h / 2 - art->h / 2);
}

}  // namespace

void EquipmentWindow::draw_content(SDL_Surface* surface) {
  const net::Session* s = session();
  // 1, 2. Gold and the gold saved in the bank (a 64-bit figure).
  const std::int64_t gold = s ? static_cast<std::int64_t>(s->gold) : 0;
  value(surface, GOLD, _fmt(gold), gold_colour(gold));
  const std::uint64_t saved = (s && s->bank) ? s->bank->gold : 0;
  // The colour is chosen from a signed figure, so the total is capped at INT64_MAX before the
  // cast; the text keeps the full value.
  value(surface, DEPOSIT, grouped(saved),
        gold_colour(static_cast<std::int64_t>(std::min<std::uint64_t>(saved, INT64_MAX))));
  // 3, 4. The buttons.
  draw_actions(surface);
  _draw_sort(surface);
  // 5. Page tabs: shown wins over hovered.
  for (int i = 0; i < PAGES; ++i) {
    const int state = i == page ? 2 : (hot_tab == i ? 1 : 0);
    // The sheet holds three frames per tab (plain, hovered, shown), so page 2 when shown uses
    // frame 3 * 2 + 2 = 8.
    if (SDL_Surface* art = sheet_frame(TAB_SHEET, 3 * i + state)) {
      const Rect t = _tab_rect(i);
      blit_centred(art, surface, rect_at(t.x, t.y, t.w, t.h));
    }
  }
  // 6. A wash over the tabs of pages that take no new items.
  for (int i = std::max(0, _bags_open()); i < PAGES; ++i) {
    // With three bags open the wash starts at index 3. It does not block input: such a tab can
    // still be pressed to show its page.
    const Rect t = _tab_rect(i);
    gfx::Surface wash = gfx::make_surface({t.w, t.h}, true);
    gfx::fill(wash.get(), {TAB_WASH.r, TAB_WASH.g, TAB_WASH.b, TAB_WASH.a});
    const Rect r = rect_at(t.x, t.y, t.w, t.h);
    gfx::blit_blend(wash.get(), surface, r.x, r.y);
  }
  // 7. The paper doll.
  const auto& worn_set = worn();
  for (const auto& [name, box] : EQUIP) {
    const Rect r = rect_at(box.x, box.y, box.w, box.h);
    if (auto it = worn_set.find(std::string(name)); it != worn_set.end())
      blit_centred(_icon(it->second), surface, r);
    if (selected_equip == name) {
      select_box(surface, r);
    } else if (hot_equip == name) {
      _brighten(surface, r, HOVER);
    }
  }
  // 8. The bag page.
  const auto& stacks = bag();
  // These are whole-bag slot numbers, which is why the lookup below uses base + i and not the cell
  // index.
  const std::set<std::int64_t> on_sale = _listed_slots();
  const int base = page * PER_PAGE;
  for (int i = 0; i < COLS * ROWS; ++i) {
    const Rect l = _slot_rect(i);
    const Rect r = rect_at(l.x, l.y, l.w, l.h);
    if (auto it = stacks.find(static_cast<std::uint32_t>(base + i)); it != stacks.end()) {
      const auto [type, qty] = it->second;
      blit_centred(_icon(type), surface, r);
      draw_gem_level(surface, r, type);
      if (qty > 1) draw_stack_count(surface, r, qty);
      if (on_sale.contains(base + i)) draw_sale_tag(surface, r);
    }
    if (selected == i) {
      select_box(surface, r);
    } else if (hot == i) {
      _brighten(surface, r, HOVER);
    }
  }
  // 9. The selected item's name.
  if (selected) {
    if (auto it = stacks.find(static_cast<std::uint32_t>(base + *selected)); it != stacks.end()) {
      value(surface, NAME_BOX, rules::items::get(it->second.first)->name, text::YELLOW);
    }
  } else if (selected_equip) {
    if (auto it = worn_set.find(*selected_equip); it != worn_set.end()) {
      value(surface, NAME_BOX, rules::items::get(it->second)->name, text::YELLOW);
    }
  }
  // 10. The carried stack over everything.
  _draw_drag(surface);
}

}  // namespace ks2::client::ui::panels
