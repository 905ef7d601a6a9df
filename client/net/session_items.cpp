// The item requests of the session: the bag (0x07), the crafting services, the NPC shop
// (0x0a), sacks, the bank, ingots, the mall and the experience bonus. Every request
// checks its arguments against their fields before it changes or sends anything, so a
// refused request leaves the session as it was.
#include <algorithm>
#include <string>

#include "client/net/session.h"
#include "core/error.h"
#include "rules/bank.h"
#include "rules/crafting_wire.h"
#include "rules/holy/wire.h"
#include "rules/items/equip.h"

namespace ks2::client::net::session {

namespace {

// A quantity carried in 16 bits: 1 to 65535.
std::uint16_t checked_qty(std::int64_t qty) {
  // The test runs on the 64-bit value, before the cast: 65536 would otherwise wrap to 0 and -1
  // would become 65535.
  if (qty < 1 || qty > 0xFFFF) {
    throw core::ValueError("quantity " + std::to_string(qty) + " is out of range 1..65535");
  }
  return static_cast<std::uint16_t>(qty);
}

// Writes the words in the order given, four bytes per word, so callers set the wire layout by the
// order of their list: {0, s, t} makes a 12-byte body.
core::Bytes u32_body(std::initializer_list<std::uint32_t> words) {
  core::ByteWriter w;
  for (const std::uint32_t v : words) w.u32(v);
  return w.take();
}

}  // namespace

// ---- The bag --------------------------------------------------------------------------

void Session::request_inventory() {
  if (!client.connected()) return;
  _send(OP_STATUS, SUB_INVENTORY);
}

// The connection is tested before the arguments, so a bad slot throws while connected but just
// gives false when offline. The other requests that begin with this test behave alike.
bool Session::use_item(std::int64_t slot, std::int64_t target) {
  if (!client.connected()) return false;
  const std::uint32_t s = core::checked_u32(slot, "bag slot");
  const std::uint32_t t = core::checked_u32(target, "use target");
  // Noted once both figures have passed and before the frame leaves, so a refused target leaves no
  // note behind.
  _note_use(s, t);
  _send(OP_STATUS, SUB_INVENTORY_USE, u32_body({0, s, t}));
  return true;
}

bool Session::open_ticket(std::int64_t slot) {
  // Checked here although use_item checks it again: that second check comes after the reset, too
  // late to keep the old lottery result when the slot is bad.
  core::checked_u32(slot, "bag slot");
  lottery.reset();
  return use_item(slot);
}

void Session::claim_ticket(std::int64_t slot) {
  if (!client.connected()) return;
  // The slot check runs while the argument is built, so a throw happens before _send is entered.
  _send(OP_STATUS, SUB_LOTTERY_CLAIM, u32_body({core::checked_u32(slot, "ticket slot")}));
}

bool Session::drop_item(std::int64_t slot) {
  if (!client.connected()) return false;
  _send(OP_STATUS, SUB_INVENTORY_DROP, u32_body({core::checked_u32(slot, "bag slot")}));
  return true;
}

bool Session::move_item(std::int64_t src, std::int64_t dst) {
  if (!client.connected()) return false;
  const std::uint16_t from = core::checked_u16(src, "source slot");
  const std::uint16_t to = core::checked_u16(dst, "destination slot");
  // A move onto itself is answered with false and sends nothing.
  if (from == to) return false;
  core::ByteWriter w;
  // The destination goes first on the wire, the reverse of the parameter order: moving slot 3 to
  // slot 7 writes 7, then 3.
  w.u16(to).u16(from);
  _send(OP_STATUS, SUB_INVENTORY_DELTA, w.take());
  return true;
}

bool Session::sort_bag() {
  if (!client.connected()) return false;
  _send(OP_STATUS, SUB_SORT_BAG);
  return true;
}

bool Session::split_item(std::int64_t slot, std::int64_t qty, std::int64_t item_type) {
  if (!client.connected()) return false;
  const std::uint32_t s = core::checked_u32(slot, "bag slot");
  const std::uint32_t n = core::checked_u32(qty, "split count");
  const std::uint32_t t = core::checked_u32(item_type, "item type");
  // The wire order is slot, count, type. The count is checked just for fitting 32 bits, so 0
  // passes here.
  _send(OP_STATUS, SUB_SPLIT_STACK, u32_body({s, n, t}));
  return true;
}

bool Session::equip_item(std::int64_t slot) {
  if (!client.connected()) return false;
  _send(OP_STATUS, SUB_EQUIP, u32_body({core::checked_u32(slot, "bag slot")}));
  return true;
}

bool Session::unequip_item(std::string_view slot_name) {
  if (!client.connected()) return false;
  // The slot name is turned into its doll index, which is what the frame carries; an unknown name
  // gives false with nothing sent.
  const auto index = rules::items::doll_index(slot_name);
  if (!index) return false;
  _send(OP_STATUS, SUB_UNEQUIP, u32_body({static_cast<std::uint32_t>(*index)}));
  return true;
}

void Session::grant_item(std::int64_t item_type, std::int64_t qty, std::optional<std::int64_t> slot) {
  if (!client.connected()) return;
  const std::uint32_t t = core::checked_u32(item_type, "item type");
  const std::uint32_t n = core::checked_u32(qty, "grant count");
  // Without a slot the word is still sent, holding SLOT_ANY, so the body keeps its 12 bytes. A
  // given slot is range-checked like the other figures.
  const std::uint32_t s = slot ? core::checked_u32(*slot, "bag slot") : SLOT_ANY;
  _send(OP_STATUS, SUB_ADMIN_GRANT, u32_body({t, n, s}));
}

// ---- Crafting ---------------------------------------------------------------------------

bool Session::gamble(std::int64_t stake, std::int64_t npc_id) {
  if (!client.connected()) return false;
  const core::Bytes body =
      u32_body({core::checked_u32(stake, "stake"), core::checked_u32(npc_id, "npc id")});
  // The previous result is dropped after the body is built and before the request leaves: a stake
  // that throws keeps the old result, and a later answer cannot be confused with it.
  lottery.reset();
  _send(OP_STATUS, SUB_GAMBLE, body);
  return true;
}

bool Session::gem_request(std::int64_t service, std::int64_t npc_id, std::span<const std::int64_t> slots) {
  if (!client.connected()) return false;
  // The rules build the body before _send is entered, so an exception from them stops the request.
  // holy_roll and forge_request work the same way.
  _send(OP_STATUS, SUB_GEM_REQUEST, rules::gems::request_body(service, npc_id, slots));
  return true;
}

bool Session::holy_roll(std::int64_t npc_id, std::int64_t piece_slot, std::span<const std::int64_t> item_slots,
                        std::int64_t service) {
  if (!client.connected()) return false;
  _send(OP_STATUS, SUB_HOLY_ROLL, rules::holy::request_body(npc_id, piece_slot, item_slots, service));
  return true;
}

bool Session::forge_request(std::int64_t service, std::int64_t npc_id, std::int64_t arg) {
  if (!client.connected()) return false;
  // Forging travels in the quest family, not under OP_STATUS like the gem and holy services.
  _send(OP_QUEST, SUB_FORGE_REQUEST, rules::forging::request_body(service, npc_id, arg));
  return true;
}

// ---- NPC shops --------------------------------------------------------------------------

bool Session::request_shop(std::int64_t id) {
  if (!client.connected()) return false;
  const std::uint32_t shop = core::checked_u32(id, "shop id");
  // The shop is remembered and the old stock emptied before asking, so the lines of the previous
  // shop do not stand under the new id while the answer is on its way. The id was checked above,
  // so a bad one keeps the current shop.
  shop_id = shop;
  shop_stock.clear();
  _send(OP_STATUS, SUB_SHOP_STOCK, u32_body({shop}));
  return true;
}

bool Session::buy(std::int64_t shop_slot, std::int64_t qty) {
  if (!client.connected()) return false;
  const std::uint16_t slot = core::checked_u16(shop_slot, "shop slot");
  core::ByteWriter w;
  // Quantity first, then slot, against the parameter order: buying 5 from shop slot 2 writes 5,
  // then 2.
  w.u16(checked_qty(qty)).u16(slot);
  _send(OP_SHOP, SUB_BUY, w.take());
  return true;
}

bool Session::sell(std::int64_t bag_slot, std::int64_t qty) {
  if (!client.connected()) return false;
  const std::uint16_t slot = core::checked_u16(bag_slot, "bag slot");
  core::ByteWriter w;
  // The same four-byte layout as buy, with a bag slot in place of the shop slot. A quantity
  // outside 1 to 65535 throws before anything is sent.
  w.u16(checked_qty(qty)).u16(slot);
  _send(OP_SHOP, SUB_SELL, w.take());
  return true;
}

// Works in two calls: without confirm it asks and remembers the slot and quantity in
// dispose_pending; with confirm it clears that record and sends the go-ahead. Both calls carry the
// full slot and quantity, because the frame is built from the arguments and not from the record.
bool Session::dispose(std::int64_t bag_slot, std::int64_t qty, bool confirm) {
  if (!client.connected()) return false;
  // Quantity first, then the bag slot, then the mode byte, as the sell body.
  const std::uint16_t slot = core::checked_u16(bag_slot, "bag slot");
  // Both checks must stay above the change to dispose_pending, so a bad figure leaves an earlier
  // question standing.
  const std::uint16_t n = checked_qty(qty);
  if (confirm) {
    dispose_pending.reset();
  } else {
    dispose_pending = std::pair<std::uint32_t, std::uint32_t>{slot, n};
  }
  core::ByteWriter w;
  // The mode byte makes this body five bytes long against the four of sell, which goes out under
  // the same subop.
  w.u16(n).u16(slot).u8(static_cast<std::uint8_t>(confirm ? DISPOSE_GO : DISPOSE_ASK));
  _send(OP_SHOP, SUB_SELL, w.take());
  return true;
}

// ---- Sacks, the bank, ingots, the mall, the experience bonus ------------------------------

bool Session::sack_request(std::int64_t action, std::int64_t sack_slot, std::int64_t other, std::int64_t qty) {
  if (!client.connected()) return false;
  // A braced list is evaluated left to right, so with several bad figures the error names the
  // first of them.
  const core::Bytes body = u32_body({core::checked_u32(action, "sack action"), core::checked_u32(sack_slot, "sack slot"),
                                     core::checked_u32(other, "sack argument"), core::checked_u32(qty, "quantity")});
  _send(OP_STATUS, SUB_SACK_REQUEST, body);
  return true;
}

bool Session::bank_request(std::int64_t action, std::int64_t a, std::int64_t b, std::string_view pin,
                           std::string_view new_pin, bool guild) {
  if (!client.connected()) return false;
  // The bank rules write the body; a negative or oversized figure is refused here first
  // (the rules would keep its low 32 bits), so nothing goes out for it.
  core::checked_u32(a, "bank argument");
  // The results are dropped on purpose: these two calls serve to throw. The rules then receive the
  // original 64-bit figures.
  core::checked_u32(b, "bank argument");
  _send(OP_STATUS, SUB_BANK_REQUEST, rules::bank::request_body(action, a, b, pin, new_pin, guild));
  return true;
}

bool Session::buy_gold_ingots(std::int64_t npc_id, std::int64_t count) {
  if (!client.connected()) return false;
  // Npc first, then count. A count of 0 fits the field and is sent as it is.
  const core::Bytes body = u32_body({core::checked_u32(npc_id, "npc id"), core::checked_u32(count, "ingot count")});
  _send(OP_STATUS, SUB_INGOT_BUY, body);
  return true;
}

bool Session::buy_mall_item(std::int64_t tab, std::int64_t item_type, std::int64_t qty, std::int64_t currency) {
  if (!client.connected()) return false;
  // Four words in the order tab, type, quantity, currency. The quantity is a full 32-bit word
  // here, so the 65535 limit of the shop requests does not apply.
  const core::Bytes body =
      u32_body({core::checked_u32(tab, "mall tab"), core::checked_u32(item_type, "item type"),
                core::checked_u32(qty, "quantity"), core::checked_u32(currency, "currency")});
  _send(OP_STATUS, SUB_MALL_BUY, body);
  return true;
}

bool Session::dom_double(std::int64_t npc_id, std::int64_t hours) {
  if (!client.connected()) return false;
  // The hours are checked for fitting 32 bits and nothing more; no local state changes with this
  // request.
  const core::Bytes body = u32_body({core::checked_u32(npc_id, "npc id"), core::checked_u32(hours, "hours")});
  _send(OP_STATUS, SUB_DOM_DOUBLE, body);
  return true;
}

}  // namespace ks2::client::net::session
