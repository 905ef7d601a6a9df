// The bag, item and shop pushes (families 0x07 and 0x0a), and the item requests the
// pending uses come from.
#include <algorithm>
#include <tuple>

#include "client/net/session/families.h"
#include "proto/bodies.h"
#include "rules/crafting_wire.h"
#include "rules/gems/wire.h"
#include "rules/items/bonus.h"

namespace ks2::client::net::session {

namespace bag_frames {

bool on_inventory(Session& s, const QKFrame& f) {
  std::vector<std::uint32_t> order;
  s.inventory = parse_inventory(f.body, &order);
  s.inventory_order = std::move(order);
  // Holds the bag to INVENTORY_SLOTS_MAX: with three stacks too many, the last three in the
  // container's order go.
  if (s.inventory.size() > INVENTORY_SLOTS_MAX) {
    s.inventory.erase(std::next(s.inventory.begin(), INVENTORY_SLOTS_MAX), s.inventory.end());
  }
  // Removes the slots just cut, so that the order list names only slots the bag holds.
  std::erase_if(s.inventory_order, [&](std::uint32_t slot) { return !s.inventory.contains(slot); });
  return true;
}

// Applies the changed slots first, then settles pending uses against the result; the other way
// round would compare them with old counts.
bool on_delta(Session& s, const QKFrame& f) {
  const auto deltas = parse_slot_deltas(f.body);
  for (const auto& [slot, stack] : deltas) {
    if (!stack) {
      s.inventory.erase(slot);
      // An empty stack means the slot was cleared, so it leaves both the bag and the order list.
      std::erase(s.inventory_order, slot);
    } else if (s.inventory.size() < INVENTORY_SLOTS_MAX || s.inventory.contains(slot)) {
      // Must be tested before the assignment below, since indexing creates the slot and contains
      // would then be true. A full bag still takes changes to slots it holds, but no new ones.
      if (!s.inventory.contains(slot)) s.inventory_order.push_back(slot);
      s.inventory[slot] = *stack;
    }
  }
  if (s._pending_uses.empty()) return true;
  std::vector<PendingUse> still;
  for (const PendingUse& use : s._pending_uses) {
    // A delta that does not touch the slot says nothing about the use, so it waits for a later
    // one.
    if (!deltas.contains(use.slot)) {
      still.push_back(use);
      continue;
    }
    const auto held = s.inventory.find(use.slot);
    // Used up means the slot is gone, holds another item type, or has fewer than when noted. Noted
    // at 5, a delta leaving 4 counts as used; one leaving 5 does not. Either way the use stops
    // being pending.
    const bool consumed =
        held == s.inventory.end() || held->second.first != use.item_type || held->second.second < use.held;
    if (consumed) push_capped(s.used_items, UsedItem{use.target, use.item_type});
  }
  s._pending_uses = std::move(still);
  return true;
}

bool on_shop_stock(Session& s, const QKFrame& f) {
  s.shop_stock = parse_shop_stock(f.body);
  return true;
}

bool on_equipment(Session& s, const QKFrame& f) {
  s.equipment = parse_equipment(f.body);
  return true;
}

bool on_equip_refuse(Session& s, const QKFrame& f) {
  if (auto line = proto::read_code_text(f.body)) push_capped(s.equip_notices, std::move(line->text));
  return true;
}

bool on_effects(Session& s, const QKFrame& f) {
  const double now = s.clock();
  std::map<std::uint32_t, double> effects;
  core::ByteReader r(f.body);
  const std::uint32_t count = r.u32();
  // The has(8) test stops a count larger than the body: a count of 3 followed by 16 bytes gives
  // two effects.
  for (std::uint32_t i = 0; i < count && r.has(8); ++i) {
    const std::uint32_t id = r.u32();
    // The frame carries time left, stored as an end time on the session clock. With the clock at
    // 100, a value of 30 ends at 130.
    effects[id] = now + r.u32();
  }
  // Replaces the whole set, so an effect missing from the frame is over.
  s.effects = std::move(effects);
  ++s.effects_version;
  return true;
}

bool on_lottery(Session& s, const QKFrame& f) {
  s.lottery = parse_lottery(f.body);
  ++s.lottery_version;
  return true;
}

bool on_ingots(Session& s, const QKFrame& f) {
  s.ingots = Ingots{core::load_u32(f.body.data()), core::load_u32(f.body.data() + 4)};
  return true;
}

bool on_gem_result(Session& s, const QKFrame& f) {
  if (auto result = rules::gems::parse_result(f.body)) push_capped(s.gem_results, std::move(*result));
  return true;
}

bool on_sockets(Session& s, const QKFrame& f) {
  std::tie(s.bag_gems, s.worn_gems) = rules::gems::parse_sockets(f.body);
  ++s.sockets_version;
  return true;
}

bool on_holy_lines(Session& s, const QKFrame& f) {
  std::tie(s.bag_holy, s.worn_holy) = rules::items::read_holy_lines(f.body);
  ++s.holy_version;
  return true;
}

bool on_bag_stones(Session& s, const QKFrame& f) {
  s.bag_stones = parse_stones(f.body);
  ++s.stones_version;
  return true;
}

bool on_shape(Session& s, const QKFrame& f) {
  const std::optional<proto::Shape> worn = proto::read_shape(f.body);
  if (!worn) return true;
  Shape shape;
  // File 0 means no shape is worn and stores the default Shape, while an unreadable body returned
  // above and kept the old one.
  if (worn->file != 0) shape = Shape{worn->file, worn->item, s.clock() + worn->seconds, worn->reduced};
  s.shape = shape;
  ++s.shape_version;
  return true;
}

bool on_container(Session& s, const QKFrame& f) {
  auto box = parse_container(f.body);
  // Copied out because box is moved from on the next line.
  const std::uint32_t slot = box->slot;
  push_capped(s.containers, std::move(*box));
  // The container answers the use of that slot, so a later delta must not report it as a used item
  // too.
  std::erase_if(s._pending_uses, [&](const PendingUse& use) { return use.slot == slot; });
  return true;
}

bool on_reserve(Session& s, const QKFrame& f) {
  if (const std::optional<Reserve> r = proto::read_reserve(f.body)) s.reserve = *r;
  return true;
}

bool on_sack(Session& s, const QKFrame& f) {
  s.sack = parse_sack(f.body);
  ++s.sack_version;
  return true;
}

bool on_bank(Session& s, const QKFrame& f) {
  auto [vault, guild] = *parse_vault(f.body);
  if (guild) {
    // The code is queued before the vault is moved into the session. Guild and own bank keep
    // separate queues and versions.
    push_capped(s.guild_bank_codes, vault.code);
    s.guild_bank = std::move(vault);
    ++s.guild_bank_version;
  } else {
    push_capped(s.bank_codes, vault.code);
    s.bank = std::move(vault);
    ++s.bank_version;
  }
  return true;
}

bool on_buy(Session& s, const QKFrame& f) {
  push_capped(s.shop_notices, *parse_notice(f.body));
  return true;
}

bool on_sell(Session& s, const QKFrame& f) {
  push_capped(s.sell_notices, *parse_notice(f.body));
  return true;
}

}  // namespace bag_frames

// Records the count and type held now, which on_delta compares later, so it has to run before the
// delta for that use is applied. An empty slot records nothing.
void Session::_note_use(std::uint32_t slot, std::uint32_t target) {
  if (const auto it = inventory.find(slot); it != inventory.end()) {
    push_capped(_pending_uses, PendingUse{slot, it->second.second, it->second.first, target},
                PENDING_USES_MAX);
  }
}

}  // namespace ks2::client::net::session
