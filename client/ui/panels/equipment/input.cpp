/*
 * Routes mouse events to the window's actions and keeps the hover, selection, press and drag
 * fields that drawing and dropping read. A left press on an item records _press; enough motion
 * turns it into _drag_item, and the release either drops that or fires the Use or Drop button. Two
 * quick presses on the same cell or box wear, use or take off the item. The hover card is rebuilt
 * on motion, and from update when the item under a still pointer changes.
 */
#include <cstdlib>

#include "client/net/session.h"
#include "client/ui/manager.h"
#include "client/ui/panels/bag/bag.h"
#include "client/ui/panels/equipment/window.h"
#include "rules/gems/table.h"
#include "rules/items/catalog.h"

namespace ks2::client::ui::panels {

namespace {

bool left_press(const Event& e) {
  return e.type == EventType::MOUSEBUTTONDOWN && e.button == SDL_BUTTON_LEFT;
}

}  // namespace

std::shared_ptr<tooltip::Cards> EquipmentWindow::cards() {
  if (!cards_) cards_ = item_cards(app);
  return cards_;
}

// A match clears the record, so three quick clicks give one double and a fresh first click, not
// two doubles.
bool EquipmentWindow::_double(const ClickKey& key) {
  const std::uint64_t now = ticks();
  const auto& [last_key, last_time] = _last_click;
  const bool twice = key == last_key && now >= last_time && now - last_time <= DOUBLE_CLICK_MS;
  _last_click = twice ? std::pair<ClickKey, std::uint64_t>{} : std::pair<ClickKey, std::uint64_t>{key, now};
  return twice;
}

void EquipmentWindow::_vendor() {
  if (manager == nullptr) return;
  Window* menu = manager->get("vendor");
  if (menu == nullptr) return;
  auto* shop = dynamic_cast<VendorShop*>(menu);
  // A shop that runs while its window is closed is handled here too: the window is reopened, then
  // the shop toggled.
  if (manager->is_open("vendor") || (shop && shop->shop_open())) {
    if (!manager->is_open("vendor")) manager->open("vendor");
    if (shop) shop->toggle_shop();
    return;
  }
  manager->open("vendor");
  play("Button02");
}

void EquipmentWindow::_sort() {
  if (manager != nullptr) {
    bool blocked = false;
    for (std::string_view key : SORT_BLOCKERS) blocked = blocked || manager->is_open(key);
    if (const auto* shop = dynamic_cast<const VendorShop*>(manager->get("vendor"))) {
      blocked = blocked || shop->shop_open();
    }
    if (blocked) {
      _notice(SORT_BLOCKED);
      return;
    }
  }
  net::Session* s = session();
  if (s == nullptr || !s->sort_bag()) return;
  // The selection names cells, not items, so after a sort it would point at whatever landed there.
  // A sort that was not sent keeps it.
  selected.reset();
  selected_equip.reset();
  play("Button02");
}

bool EquipmentWindow::content_event(const Event& event, Point pos) {
  const std::uint16_t held = event.mod != 0 ? event.mod : mods();
  const bool alt = (held & KMOD_ALT) != 0;
  const bool shift = (held & KMOD_SHIFT) != 0;
  // 1. A motion while a press is held: release outside, start of a drag, page turns.
  if (event.type == EventType::MOUSEMOTION && _press) _held_motion(event, pos);
  // 2. A left release: the end of a drag, or the Use and Drop buttons.
  if (event.type == EventType::MOUSEBUTTONUP && event.button == SDL_BUTTON_LEFT)
    return _left_release(event, pos);
  // 3. Any motion: the hover fields and the card.
  if (event.type == EventType::MOUSEMOTION) return _hover(pos);
  // 4, 5. Vendor and Sort act on the press.
  if (left_press(event) && VENDOR.contains(pos)) {
    _vendor();
    return true;
  }
  if (left_press(event) && SORT.contains(pos)) {
    _sort();
    return true;
  }
  // 6. A press on an action button is recorded; its release fires it.
  if (event.type == EventType::MOUSEBUTTONDOWN) action_click(event, pos);
  // 7. A right press on a bag slot: quick use, or a split with Shift or Alt.
  if (event.type == EventType::MOUSEBUTTONDOWN && event.button == SDL_BUTTON_RIGHT)
    return _right_press(pos, alt || shift, alt);
  // 8. Nothing else but a left press goes further.
  if (!left_press(event)) return false;
  // 9. Use and Drop act on their release.
  if (action_at(pos)) return true;
  // 10. Page tabs.
  if (const auto tab = _tab_at(pos)) {
    if (*tab != page) {
      page = *tab;
      selected.reset();
      selected_equip.reset();
      play("Button02");
    }
    return true;
  }
  // 11. The paper doll.
  if (const auto name = _equip_at(pos)) {
    selected.reset();
    selected_equip = *name;
    if (worn().contains(*name)) {
      _press = {{"worn", *name}, pos};
      if (_double(ClickKey{*name})) _wear_or_use();
    }
    return true;
  }
  // 12. The bag page.
  return _bag_press(pos, alt);
}

// Needs _press to be set, since its position is read below; the caller checks that. A motion with
// the left button up means the release was not seen here, so press and drag are dropped without
// any action.
void EquipmentWindow::_held_motion(const Event& event, Point pos) {
  const bool left_held = event.buttons == 0 ? false : (event.buttons & SDL_BUTTON_LMASK) != 0;
  if (!left_held) {
    _press.reset();
    _drag_item.reset();
  } else if (!_drag_item) {
    const Point from = _press->second;
    // Distance is the sum of both axes: 3 across and 2 down count as 5. Below the threshold the
    // press stays a click.
    if (std::abs(pos.x - from.x) + std::abs(pos.y - from.y) >= DRAG_PX) {
      _drag_item = _press->first;
      tooltip = nullptr;
    }
  } else if (const auto tab = _tab_at(pos); tab && *tab != page) {
    // Moving onto a tab during a drag turns the page. The drag holds a whole-bag slot, so its
    // source stays right on the new page.
    page = *tab;
    selected.reset();
  }
}

bool EquipmentWindow::_left_release(const Event& event, Point pos) {
  const bool dragged = _drag_item.has_value();
  // Has to come before the resets, since _drop_drag reads _drag_item.
  if (dragged) _drop_drag(pos);
  _press.reset();
  _drag_item.reset();
  const auto fired = action_click(event, pos);
  // A release that ends a drag does not fire Use or Drop, even over their buttons.
  if (dragged) return false;
  if (fired == "use") {
    _wear_or_use();
    return true;
  }
  if (fired == "drop") {
    _drop();
    return true;
  }
  return false;
}

// Names what the card should show, such as bag:5:1200 for type 1200 in slot 5, and is empty when
// there is nothing to show. Quantity is left out, so a changed count alone does not rebuild the
// card.
std::string EquipmentWindow::_card_key() const {
  if (_drag_item) return {};
  if (hot) {
    const auto slot = static_cast<std::uint32_t>(page * PER_PAGE + *hot);
    if (auto it = bag().find(slot); it != bag().end())
      return "bag:" + std::to_string(slot) + ":" + std::to_string(it->second.first);
  }
  if (hot_equip) {
    if (auto it = worn().find(*hot_equip); it != worn().end())
      return "worn:" + *hot_equip + ":" + std::to_string(it->second);
  }
  return {};
}

void EquipmentWindow::update(double) {
  if (_hovered_at && _card_key() != _carded) _hover(*_hovered_at);
}

bool EquipmentWindow::_hover(Point pos) {
  _hovered_at = pos;
  const bool carded = _hover_card(pos);
  // Taken after _hover_card, because the key is built from the hover fields which that call sets.
  _carded = _card_key();
  return carded;
}

bool EquipmentWindow::_hover_card(Point pos) {
  // The hover fields are set before the drag test, so a drag still lights up the cell, box or tab
  // beneath it; only the card is withheld.
  hot = _bag_at(pos);
  hot_equip = _equip_at(pos);
  hot_tab = _tab_at(pos);
  hot_action = action_at(pos);
  hot_sort = SORT.contains(pos);
  if (_drag_item) {
    tooltip = nullptr;
    return false;
  }
  const auto& stacks = bag();
  if (hot) {
    const auto slot = static_cast<std::uint32_t>(page * PER_PAGE + *hot);
    if (auto it = stacks.find(slot); it != stacks.end()) {
      tooltip = item_hover(cards(), bag_tip(app, slot, it->second.first));
      return false;
    }
  }
  if (hot_equip) {
    const auto& pieces = worn();
    if (auto it = pieces.find(*hot_equip); it != pieces.end()) {
      tooltip::ItemTip tip;
      tip.item_type = it->second;
      // Gems and Holy lines of worn pieces sit in separate session records keyed by box name; a
      // piece with no entry in either gets a card from its type alone.
      if (const net::Session* s = session()) {
        if (auto g = s->worn_gems.find(*hot_equip); g != s->worn_gems.end()) {
          tip.seated.assign(g->second.begin(), g->second.end());
        }
        if (auto h = s->worn_holy.find(*hot_equip); h != s->worn_holy.end()) tip.holy = h->second;
      }
      tooltip = item_hover(cards(), std::move(tip));
      return false;
    }
  }
  tooltip = nullptr;
  return false;
}

bool EquipmentWindow::_right_press(Point pos, bool split, bool alt) {
  const auto i = _bag_at(pos);
  if (!i) return false;
  const std::int64_t slot = page * PER_PAGE + *i;
  // A press on an empty cell is consumed but leaves the selection as it was.
  if (!bag().contains(static_cast<std::uint32_t>(slot))) return true;
  selected = *i;
  selected_equip.reset();
  if (split) {
    // Shift alone halves the stack at once; Alt, with or without Shift, asks for the amount.
    _split(slot, alt);
  } else {
    _wear_or_use(true);
  }
  return true;
}

bool EquipmentWindow::_bag_press(Point pos, bool alt) {
  const auto i = _bag_at(pos);
  if (!i) return false;
  const std::int64_t slot = page * PER_PAGE + *i;
  const auto& stacks = bag();
  const auto it = stacks.find(static_cast<std::uint32_t>(slot));
  if (it != stacks.end() && alt) {
    if (ItemPromptHost* host = prompt_host()) {
      const std::int64_t type = it->second.first;
      const std::string name =
          rules::gems::gem_info(type) ? rules::gems::label(type) : rules::items::get(type)->name;
      if (host->link_to_chat("I", slot, name).value_or(false)) play("Button02");
    }
    return true;
  }
  selected = *i;
  selected_equip.reset();
  if (it != stacks.end()) _press = {{"bag", slot}, pos};
  // The page is part of the key, so pressing the same cell on two pages in quick succession is no
  // double. On an empty cell _wear_or_use finds no item and does nothing.
  if (_double(ClickKey{std::pair{page, *i}})) _wear_or_use();
  return true;
}

}  // namespace ks2::client::ui::panels
