/*
 * Turns the current selection into server requests: wear, take off, use, drop or split. The input
 * handlers set selected or selected_equip and then call in here; the methods turn page and cell
 * into a whole-bag slot, read the item type from the session's bag, and choose between a direct
 * request and a prompt. A prompt is answered later, when the bag may have changed, so the drop and
 * split answers check the slot again through still_holds before they send.
 */
#include <algorithm>
#include <memory>

#include "client/net/session.h"
#include "client/ui/manager.h"
#include "client/ui/panels/equipment/window.h"
#include "client/ui/panels/prompts.h"
#include "client/ui/panels/status/status.h"
#include "rules/items/bond.h"
#include "rules/items/catalog.h"
#include "rules/items/chests.h"
#include "rules/items/effects.h"
#include "rules/items/equip.h"
#include "rules/items/families.h"
#include "rules/items/grants.h"
#include "rules/items/sacks.h"
#include "rules/postbox.h"
#include "rules/shapeshift/table.h"

namespace ks2::client::ui::panels {

namespace {

template <class C, class T>
bool holds(const C& set, const T& t) {
  return std::find(set.begin(), set.end(), t) != set.end();
}

bool is_scroll(std::int64_t t) {
  return std::any_of(rules::items::TELEPORT_SCROLLS.begin(), rules::items::TELEPORT_SCROLLS.end(),
                     [t](const auto& row) { return row.first == t; });
}

// Whether bag slot `slot` of the session still holds `item_type`.
bool still_holds(const net::Session& s, std::int64_t slot, std::int64_t item_type) {
  // Only the type is compared, so a stack whose quantity changed while the prompt was open still
  // counts as the same item.
  const auto it = s.inventory.find(static_cast<std::uint32_t>(slot));
  return it != s.inventory.end() && it->second.first == item_type;
}

}  // namespace

// A selected doll box takes precedence over a bag cell and can only lead to taking the piece off.
// For a bag item the first matching test decides; what is left is worn if it is gear, else used.
// The quick flag comes from a right press and reaches only the scroll prompt.
void EquipmentWindow::_wear_or_use(bool quick) {
  net::Session* s = session();
  if (s == nullptr) return;
  if (selected_equip) {
    if (worn().contains(*selected_equip) && guarded([&] { return s->unequip_item(*selected_equip); })) {
      play("Button01");
    }
    return;
  }
  if (!selected) return;
  const std::int64_t slot = page * PER_PAGE + *selected;
  const auto it = bag().find(static_cast<std::uint32_t>(slot));
  if (it == bag().end()) return;
  const std::int64_t t = it->second.first;
  ItemPromptHost* host = prompt_host();
  // Without a host the call is skipped silently, yet the return at each call site still ends the
  // method, so an item with its own prompt does not go on to the plain use request.
  const auto prompt = [&](const std::function<bool(ItemPromptHost&)>& call) {
    if (host != nullptr && call(*host)) play("Button01");
  };
  namespace items = rules::items;
  if (t == rules::postbox::MAIL_ITEM) return prompt([&](ItemPromptHost& h) { return h.open_composer(slot); });
  if (is_scroll(t)) return prompt([&](ItemPromptHost& h) { return h.use_scroll(slot, t, quick); });
  if (holds(items::WINDSEEKERS, t))
    return prompt([&](ItemPromptHost& h) { return h.confirm_windseeker(slot, t); });
  if (holds(items::TELEPORT_CRYSTALS, t))
    return prompt([&](ItemPromptHost& h) { return h.confirm_crystal(slot, t); });
  if (t == items::RED_PACKET) return prompt([&](ItemPromptHost& h) { return h.ask_packet(slot); });
  if (items::is_sack(t)) return prompt([&](ItemPromptHost& h) { return h.open_sack(slot, t); });
  if (holds(items::CONVENIENCE_STORES, t))
    return prompt([&](ItemPromptHost& h) { return h.open_store(slot, t); });
  if (t == items::DRAGON_MEDAL) return prompt([&](ItemPromptHost& h) { return h.confirm_medal(slot, t); });
  if (holds(items::HERO_MEDALS, t))
    return prompt([&](ItemPromptHost& h) { return h.confirm_hero_medal(slot); });
  if (rules::shapeshift::is_potion(t))
    return prompt([&](ItemPromptHost& h) { return h.confirm_shape(slot, t); });
  if (t == items::REVUDE_TICKET) return prompt([&](ItemPromptHost& h) { return h.use_ticket(slot); });
  const bool gear = items::is_gear(t);
  const std::string_view effect = items::use_effect(t)->effect;
  // Gear is worn without a question unless it is the Gods Chest type; other items ask unless their
  // effect is in USE_WITHOUT_ASKING. With no host the box is skipped too and the request goes out.
  const bool asks = t == items::GODS_CHEST || (!gear && !holds(USE_WITHOUT_ASKING, effect));
  // In a fight the box is skipped and the item goes to the server at once, a Gods Chest and
  // a pet's life-span item too: what such a use can do there is the server's to answer.
  if (asks && host != nullptr && !host->in_fight())
    return prompt([&](ItemPromptHost& h) { return h.confirm_use(slot, t); });
  const bool sent = guarded([&] { return gear ? s->equip_item(slot) : s->use_item(slot); });
  if (sent) play("Button01");
}

void EquipmentWindow::_drop() {
  net::Session* s = session();
  if (s == nullptr || manager == nullptr || !selected) return;
  const std::int64_t slot = page * PER_PAGE + *selected;
  const auto it = bag().find(static_cast<std::uint32_t>(slot));
  if (it == bag().end()) return;
  const std::int64_t type = it->second.first;
  auto* box = dynamic_cast<ConfirmWindow*>(manager->get("confirm"));
  if (box == nullptr) return;
  const std::string name = rules::items::get_raw(type)->name;
  const std::string shown = name.empty() ? "this item" : name;
  // The answer re-checks the slot: the drop request names no item type, so a slot that
  // now holds something else would drop that instead.
  box->ask("Are you sure you want to drop " + shown + "?", [this, slot, type] {
    // The session is fetched anew because the box is answered after this method has returned, when
    // the pointer s may be out of date.
    net::Session* now = session();
    if (now == nullptr) return;
    if (!still_holds(*now, slot, type)) {
      _notice(SLOT_CHANGED);
      return;
    }
    guarded([&] { return now->drop_item(slot); });
  });
  manager->open("confirm");
  play("Button01");
}

void EquipmentWindow::_split(std::int64_t slot, bool ask) {
  net::Session* s = session();
  if (s == nullptr) return;
  const auto it = bag().find(static_cast<std::uint32_t>(slot));
  if (it == bag().end()) return;
  const std::int64_t type = it->second.first;
  const std::int64_t held = it->second.second;
  // Only a stack of two or more has an amount to choose; a single item falls through to the
  // halving below.
  if (ask && held > 1 && manager != nullptr) {
    manager->open("bankamount");
    auto* box = dynamic_cast<RedeemAmountWindow*>(manager->get("bankamount"));
    if (box == nullptr) return;
    const std::int64_t item_type = type;
    box->open_for(std::string(SPLIT_ASK), [this, slot, item_type](std::int64_t n) {
      net::Session* now = session();
      if (now == nullptr) return;
      if (!still_holds(*now, slot, item_type)) {
        _notice(SLOT_CHANGED);
        return;
      }
      guarded([&] { return now->split_item(slot, n, item_type); });
    });
    play("Button01");
    return;
  }
  // Integer halving rounds down: 7 held splits off 3, while 1 held gives 0, which max lifts to 1.
  const std::int64_t qty = std::max<std::int64_t>(1, held / 2);
  if (guarded([&] { return s->split_item(slot, qty, type); })) play("Button02");
}

}  // namespace ks2::client::ui::panels
