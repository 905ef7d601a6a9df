// The item requests of the session: the bag (0x07), the crafting services, the NPC shop
// (0x0a), sacks, the bank, ingots, the mall and the experience bonus. Every request
// checks its arguments against their fields while it builds its body, and changes the
// session only once the frame went out, so a refused request and a failed send leave
// the session as it was.
#include <algorithm>
#include <string>

#include "client/net/session.h"
#include "core/error.h"
#include "core/log.h"
#include "proto/requests/bag.h"
#include "proto/requests/shop.h"
#include "rules/bank.h"
#include "rules/crafting_wire.h"
#include "rules/holy/wire.h"
#include "rules/items/equip.h"

namespace ks2::client::net::session {

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.session");
}

// A quantity carried in 16 bits: 1 to 65535.
std::uint16_t checked_qty(std::int64_t qty) {
  // The test runs on the 64-bit value because the cast below would wrap: 65536 would become 0 and
  // 65537 would become 1. Zero and negative counts are refused too. The throw happens inside a
  // body builder, so it ends the request before a frame exists.
  if (qty < 1 || qty > 0xFFFF) {
    throw core::ValueError("quantity " + std::to_string(qty) + " is out of range 1..65535");
  }
  return static_cast<std::uint16_t>(qty);
}

}  // namespace

// ---- The bag --------------------------------------------------------------------------

bool Session::request_inventory() {
  // The body is empty: the opcode pair alone says what is asked.
  return _request("the bag request", OP_STATUS, SUB_INVENTORY, [] { return core::Bytes{}; });
}

bool Session::use_item(std::int64_t slot, std::int64_t target) {
  // Declared outside the builder so that the checked 32-bit values are still there for _note_use
  // once the frame is out.
  std::uint32_t s = 0, t = 0;
  const bool sent = _request("the item use", OP_STATUS, SUB_INVENTORY_USE, [&] {
    s = core::checked_u32(slot, "bag slot");
    t = core::checked_u32(target, "use target");
    return requests::item_use_body({s, t});
  });
  // The use is noted only for a frame that was sent. Noting a refused one would leave a pending
  // use that no answer matches.
  if (sent) _note_use(s, t);
  return sent;
}

bool Session::open_ticket(std::int64_t slot) {
  if (slot < 0 || slot > 0xFFFFFFFFll) return use_item(slot);  // refused and logged there
  lottery.reset();
  return use_item(slot);
}

bool Session::claim_ticket(std::int64_t slot) {
  return _request("the prize claim", OP_STATUS, SUB_LOTTERY_CLAIM,
                  [&] { return requests::prize_claim_body({core::checked_u32(slot, "ticket slot")}); });
}

bool Session::drop_item(std::int64_t slot) {
  return _request("the item drop", OP_STATUS, SUB_INVENTORY_DROP,
                  [&] { return requests::item_drop_body({core::checked_u32(slot, "bag slot")}); });
}

bool Session::move_item(std::int64_t src, std::int64_t dst) {
  // A move onto the same slot is answered with false and sends nothing, without any range check of
  // the slot.
  if (src == dst) return false;
  return _request("the item move", OP_STATUS, SUB_INVENTORY_DELTA, [&] {
    // Moves carry 16-bit slots, unlike the 32-bit slots of use, drop, split and equip. The named
    // locals fix the order of the checks, source before destination, although the body names the
    // destination first.
    const std::uint16_t from = core::checked_u16(src, "source slot");
    const std::uint16_t to = core::checked_u16(dst, "destination slot");
    return requests::item_move_body({.to = to, .from = from});
  });
}

bool Session::sort_bag() {
  return _request("the bag sort", OP_STATUS, SUB_SORT_BAG, [] { return core::Bytes{}; });
}

bool Session::split_item(std::int64_t slot, std::int64_t qty, std::int64_t item_type) {
  return _request("the stack split", OP_STATUS, SUB_SPLIT_STACK, [&] {
    return requests::stack_split_body({core::checked_u32(slot, "bag slot"),
                                       core::checked_u32(qty, "split count"),
                                       core::checked_u32(item_type, "item type")});
  });
}

bool Session::equip_item(std::int64_t slot) {
  return _request("the equip request", OP_STATUS, SUB_EQUIP,
                  [&] { return requests::equip_body({core::checked_u32(slot, "bag slot")}); });
}

bool Session::unequip_item(std::string_view slot_name) {
  // The lookup turns a worn-slot name into its index before any request is begun. The test asks
  // whether an index was found, not whether it is non-zero, so index 0 is a valid slot.
  const auto index = rules::items::doll_index(slot_name);
  if (!index) {
    logger()->warn("the unequip request not sent: \"{}\" is no worn slot", slot_name);
    return false;
  }
  return _request("the unequip request", OP_STATUS, SUB_UNEQUIP,
                  [&] { return requests::unequip_body({static_cast<std::uint32_t>(*index)}); });
}

bool Session::grant_item(std::int64_t item_type, std::int64_t qty, std::optional<std::int64_t> slot) {
  return _request("the item grant", OP_STATUS, SUB_ADMIN_GRANT, [&] {
    // Without a slot the body carries SLOT_ANY, and the range check is skipped because there is
    // nothing to check.
    return requests::item_grant_body({core::checked_u32(item_type, "item type"),
                                      core::checked_u32(qty, "grant count"),
                                      slot ? core::checked_u32(*slot, "bag slot") : SLOT_ANY});
  });
}

// ---- Crafting ---------------------------------------------------------------------------

bool Session::gamble(std::int64_t stake, std::int64_t npc_id) {
  const bool sent = _request("the gamble", OP_STATUS, SUB_GAMBLE, [&] {
    return requests::gamble_body({core::checked_u32(stake, "stake"), core::checked_u32(npc_id, "npc id")});
  });
  // Clearing the lottery record after the send keeps an earlier draw from being read as this
  // gamble's outcome. A refused stake or a failed send leaves the earlier record standing.
  if (sent) lottery.reset();
  return sent;
}

bool Session::gem_request(std::int64_t service, std::int64_t npc_id, std::span<const std::int64_t> slots) {
  // Service, NPC and slots go unconverted to the gem rules, which write the whole body. The slots
  // are only a view, so the caller's array has to live until this call returns.
  return _request("the gem request", OP_STATUS, SUB_GEM_REQUEST,
                  [&] { return rules::gems::request_body(service, npc_id, slots); });
}

bool Session::holy_roll(std::int64_t npc_id, std::int64_t piece_slot,
                        std::span<const std::int64_t> item_slots, std::int64_t service) {
  return _request("the holy-set roll", OP_STATUS, SUB_HOLY_ROLL,
                  [&] { return rules::holy::request_body(npc_id, piece_slot, item_slots, service); });
}

bool Session::forge_request(std::int64_t service, std::int64_t npc_id, std::int64_t arg) {
  // Forging travels in the quest family, not in the status family that the gamble, gem and
  // holy-set requests use.
  return _request("the forge request", OP_QUEST, SUB_FORGE_REQUEST,
                  [&] { return rules::forging::request_body(service, npc_id, arg); });
}

// ---- NPC shops --------------------------------------------------------------------------

bool Session::request_shop(std::int64_t id) {
  std::uint32_t shop = 0;
  const bool sent = _request("the shop request", OP_STATUS, SUB_SHOP_STOCK, [&] {
    shop = core::checked_u32(id, "shop id");
    return requests::stock_ask_body({shop});
  });
  // The id and the emptied stock change together, so rows of the shop shown before never stand
  // under the new id. Until the stock arrives the list is empty. If nothing was sent, the former
  // shop and its rows stay.
  if (sent) {
    shop_id = shop;
    shop_stock.clear();
  }
  return sent;
}

namespace {

// The sale of a count from a bag slot; `step` makes it a quest item's disposal.
core::Bytes sell_body(std::int64_t qty, std::int64_t slot, std::optional<std::uint8_t> step = std::nullopt) {
  // Checked ahead of the quantity, so when both are bad the slot is the one reported.
  const std::uint16_t s = core::checked_u16(slot, "bag slot");
  return requests::sell_body({.qty = checked_qty(qty), .slot = s, .step = step});
}

}  // namespace

bool Session::buy(std::int64_t shop_slot, std::int64_t qty) {
  return _request("the purchase", OP_SHOP, SUB_BUY, [&] {
    // The row is checked before the quantity, in the same order as a sale.
    const std::uint16_t row = core::checked_u16(shop_slot, "shop slot");
    return requests::buy_body({.qty = checked_qty(qty), .row = row});
  });
}

bool Session::sell(std::int64_t bag_slot, std::int64_t qty) {
  return _request("the sale", OP_SHOP, SUB_SELL, [&] { return sell_body(qty, bag_slot); });
}

// Disposal takes two calls over the sale's opcode pair: the first, with confirm false, asks and
// remembers slot and quantity in dispose_pending, and the second, with confirm true, carries it
// out and forgets them. The confirming call sends its own arguments and does not compare them with
// the remembered pair.
bool Session::dispose(std::int64_t bag_slot, std::int64_t qty, bool confirm) {
  const bool sent = _request("the dispose request", OP_SHOP, SUB_SELL, [&] {
    return sell_body(qty, bag_slot, static_cast<std::uint8_t>(confirm ? DISPOSE_GO : DISPOSE_ASK));
  });
  if (!sent) return false;
  if (confirm) {
    dispose_pending.reset();
  } else {
    // The casts lose nothing: a sent frame means sell_body has already accepted the slot as 16
    // bits and the quantity as 1 to 65535.
    dispose_pending = std::pair<std::uint32_t, std::uint32_t>{static_cast<std::uint32_t>(bag_slot),
                                                              static_cast<std::uint32_t>(qty)};
  }
  return true;
}

// ---- Sacks, the bank, ingots, the mall, the experience bonus ------------------------------

bool Session::sack_request(std::int64_t action, std::int64_t sack_slot, std::int64_t other,
                           std::int64_t qty) {
  return _request("the sack request", OP_STATUS, SUB_SACK_REQUEST, [&] {
    return requests::sack_ask_body(
        {core::checked_u32(action, "sack action"), core::checked_u32(sack_slot, "sack slot"),
         core::checked_u32(other, "sack argument"), core::checked_u32(qty, "quantity")});
  });
}

namespace {

// A count the server judges itself travels as its low 32 bits: -1 is FF FF FF FF.
std::uint32_t low_32(std::int64_t v) {
  // The conversion is modulo 2^32 and never throws, so a larger count wraps: 4294967301 travels as
  // 5. Fields that must be refused when out of range go through checked_u32 instead.
  return static_cast<std::uint32_t>(v);
}

}  // namespace

bool Session::bank_request(std::int64_t action, std::int64_t a, std::int64_t b, std::string_view pin,
                           std::string_view new_pin, bool guild) {
  return _request("the bank request", OP_STATUS, SUB_BANK_REQUEST, [&] {
    // The bank rules write the body: `a` and `b` travel as their low 32 bits (-1 is
    // FF FF FF FF), and the bank judges what they name.
    return rules::bank::request_body(action, a, b, pin, new_pin, guild);
  });
}

bool Session::buy_gold_ingots(std::int64_t npc_id, std::int64_t count) {
  return _request("the ingot purchase", OP_STATUS, SUB_INGOT_BUY, [&] {
    // Only the NPC id is range-checked here. A count of 0 or -1 still goes out, for the server to
    // answer.
    return requests::ingot_buy_body({core::checked_u32(npc_id, "npc id"), low_32(count)});
  });
}

bool Session::buy_mall_item(std::int64_t tab, std::int64_t item_type, std::int64_t qty,
                            std::int64_t currency) {
  return _request("the mall purchase", OP_STATUS, SUB_MALL_BUY, [&] {
    // The quantity is the one field of the four that is not range-checked. Tab, item type and
    // currency must fit 32 bits or the purchase is not sent.
    return requests::mall_buy_body({core::checked_u32(tab, "mall tab"),
                                    core::checked_u32(item_type, "item type"), low_32(qty),
                                    core::checked_u32(currency, "currency")});
  });
}

bool Session::dom_double(std::int64_t npc_id, std::int64_t hours) {
  return _request("the double-experience request", OP_STATUS, SUB_DOM_DOUBLE, [&] {
    return requests::master_hours_body(
        {core::checked_u32(npc_id, "npc id"), core::checked_u32(hours, "hours")});
  });
}

}  // namespace ks2::client::net::session
