/*
 * Resolves where a dragged item is let go and paints it while it travels. _drag_item pairs a kind
 * with a payload: "bag" with a whole-bag slot number, or "worn" with the name of a doll box. The
 * release handler calls _drop_drag before it clears that field, and the target decides whether a
 * move, equip or unequip request follows. The carry methods expose a bag stack in transit and take
 * in one carried from the vault.
 */
#include "client/net/session.h"
#include "client/shell/reach.h"
#include "client/ui/manager.h"
#include "client/ui/panels/equipment/window.h"
#include "rules/items/bag.h"
#include "rules/items/catalog.h"

namespace ks2::client::ui::panels {

// Targets are tried in order: page tab, bag cell, doll box. A worn piece is taken off only over a
// bag cell, and which cell it was does not go into the request.
void EquipmentWindow::_drop_drag(Point pos) {
  if (!_drag_item) return;
  net::Session* s = session();
  const auto [kind, what] = *_drag_item;
  const auto* bag_slot = std::get_if<std::int64_t>(&what);
  const auto* worn_name = std::get_if<std::string>(&what);
  if (const auto tab = _tab_at(pos); tab && kind == "bag" && bag_slot) {
    _drop_on_tab(*tab, *bag_slot);
    return;
  }
  if (const auto i = _bag_at(pos)) {
    const std::int64_t slot = page * PER_PAGE + *i;
    if (kind == "bag" && bag_slot && slot != *bag_slot && s) {
      if (guarded([&] { return s->move_item(*bag_slot, slot); })) play("Button02");
    } else if (kind == "worn" && worn_name && s) {
      if (guarded([&] { return s->unequip_item(*worn_name); })) play("Button01");
    }
    return;
  }
  const auto box = _equip_at(pos);
  if (!box || kind != "bag" || !bag_slot || s == nullptr) return;
  const auto it = bag().find(static_cast<std::uint32_t>(*bag_slot));
  if (it == bag().end()) return;
  const auto& equip = rules::items::get(it->second.first)->equip;
  if (equip && equip->slot == *box && guarded([&] { return s->equip_item(*bag_slot); })) play("Button01");
}

void EquipmentWindow::_drop_on_tab(int to_page, std::int64_t src) {
  net::Session* s = session();
  // Pages are compared by division, so a stack let go on the tab of its own page stays put, even
  // if the drag turned other pages on the way.
  if (s == nullptr || src / PER_PAGE == to_page) return;
  if (to_page >= _bags_open()) {
    _notice(NOT_OPEN);
    return;
  }
  const auto dst = _slot_in_bag(to_page, src);
  if (!dst) {
    _notice(BAG_FULL);
    return;
  }
  if (guarded([&] { return s->move_item(src, *dst); })) play("Button02");
}

// Looks in two passes: first for a stack of the same type below its cap, then for an empty slot.
// With a cap of 10, a stack of 9 is chosen over an empty slot, whatever the size of the source
// stack. Returns nothing when the source slot is empty or neither pass finds a place.
std::optional<std::int64_t> EquipmentWindow::_slot_in_bag(int to_page, std::int64_t src) const {
  const auto& stacks = bag();
  const auto it = stacks.find(static_cast<std::uint32_t>(src));
  if (it == stacks.end()) return std::nullopt;
  const std::int64_t type = it->second.first;
  const std::int64_t first = static_cast<std::int64_t>(to_page) * PER_PAGE;
  if (rules::items::is_stackable(type)) {
    const std::int64_t cap = rules::items::max_stack(type);
    for (std::int64_t slot = first; slot < first + PER_PAGE; ++slot) {
      if (slot == src) continue;
      const auto there = stacks.find(static_cast<std::uint32_t>(slot));
      if (there != stacks.end() && there->second.first == type && there->second.second < cap) return slot;
    }
  }
  for (std::int64_t slot = first; slot < first + PER_PAGE; ++slot) {
    if (!stacks.contains(static_cast<std::uint32_t>(slot))) return slot;
  }
  return std::nullopt;
}

int EquipmentWindow::_bags_open() const {
  const net::Session* s = session();
  std::int64_t reborn = 0;
  bool royal = false;
  if (s != nullptr) {
    if (s->vitals) reborn = s->vitals->reborn;
    const auto it = s->effects.find(ROYAL_CARD);
    // The card counts only while its effect ends strictly after the session clock's time; without
    // a clock it counts as absent.
    royal = it != s->effects.end() && s->clock && it->second > s->clock();
  }
  return static_cast<int>(rules::items::bags_open(reborn, royal));
}

std::optional<Carry> EquipmentWindow::carrying() {
  if (!_drag_item || _drag_item->first != "bag") return std::nullopt;
  return Carry{"bag", static_cast<int>(std::get<std::int64_t>(_drag_item->second))};
}

void EquipmentWindow::cancel_carry() {
  // The press goes too: left in place, the next motion with the button held could start the same
  // drag again.
  _press.reset();
  _drag_item.reset();
}

bool EquipmentWindow::accept_drop(const Carry& payload, Point pos) {
  if (payload.source != "vault" || manager == nullptr || !_bag_at(pos)) return false;
  auto* vault = dynamic_cast<VaultTaker*>(manager->get("vault"));
  if (vault == nullptr || !vault->has_flow()) return false;
  vault->take(payload.slot);
  return true;
}

void EquipmentWindow::_draw_drag(SDL_Surface* surface) {
  if (!_drag_item) return;
  std::optional<std::int64_t> type;
  const auto& what = _drag_item->second;
  if (const auto* slot = std::get_if<std::int64_t>(&what)) {
    if (auto it = bag().find(static_cast<std::uint32_t>(*slot)); it != bag().end()) type = it->second.first;
  } else if (auto it = worn().find(std::get<std::string>(what)); it != worn().end()) {
    type = it->second;
  }
  if (!type) {
    // The item left its place during the drag, for example through a server push, so the carry
    // ends here.
    _drag_item.reset();
    return;
  }
  // The fade is applied to a copy because the bag page and the doll draw from _icon as well.
  gfx::Surface ghost = gfx::copy_surface(_icon(*type));
  gfx::multiply(ghost.get(), {255, 255, 255, GHOST_ALPHA});  // the icon at 200 of 255
  // The pointer in interface coordinates (the window may be scaled).
  Point at{};
  if (manager != nullptr && manager->pointer) {
    at = manager->pointer();
  } else {
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    at = reach::ui_pos(app, {x, y});
  }
  gfx::blit_blend(ghost.get(), surface, at.x - ghost->w / 2, at.y - ghost->h / 2);
}

}  // namespace ks2::client::ui::panels
