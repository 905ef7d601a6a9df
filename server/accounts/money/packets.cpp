/*
 * Turns purse gold into a sealed bag entry and back again. Sealing writes the amount into the
 * entry's "packet" member and opening reads it from there, so the gold lives on the entry in
 * between. Each function runs its tests on the live record first, then changes bag and purse
 * together under a single save.
 */
#include "server/accounts/money/packets.h"

#include <algorithm>

#include "core/log.h"
#include "rules/bank.h"
#include "rules/items/bond.h"
#include "rules/items/seam.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/money/shop.h"

namespace ks2::server::accounts {

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.accounts");
}

}  // namespace

Sealed seal_packet(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                   std::int64_t slot, std::int64_t amount) {
  Json* c = store.record(identity_hex, char_id);
  // A missing character also leaves entry null, so the one test below covers both cases.
  Json* entry = c ? bag_entry(*c, slot) : nullptr;
  // A stack of none (stack_qty) holds no packet to seal.
  if (!entry || number_at(*entry, "type") != rules::items::RED_PACKET || stack_qty(*entry) < 1)
    return {std::string(PACKET_NONE), std::nullopt};
  if (amount <= 0 || amount > rules::items::RED_PACKET_MAX) return {std::string(PACKET_AMOUNT), std::nullopt};
  const std::int64_t purse = int_field(*c, "gold");
  if (purse < amount) return {std::string(PACKET_NO_GOLD), std::nullopt};
  // A lone packet is replaced in its own slot. From a stack one is split off: with 3 in slot 4 and
  // slot 7 the first free one, slot 4 keeps 2 and the sealed packet lies in slot 7.
  std::int64_t dest = slot;
  const std::int64_t qty = stack_qty(*entry);
  if (qty > 1) {
    // The free slot is found before the stack is lowered, so a full bag refuses with nothing
    // changed.
    const auto free = _first_empty_slot((*c)["inventory"], open_slots(store, c));
    if (!free) return {std::string(rules::items_seam::BAG_FULL), std::nullopt};
    (*entry)["qty"] = qty - 1;
    dest = *free;
  }
  (*c)["gold"] = purse - amount;
  (*c)["inventory"][std::to_string(dest)] =
      Json{{"type", rules::items::SEALED_PACKET}, {"qty", 1}, {"packet", amount}};
  store.save(identity_hex);
  logger()->info("seal_packet: id={} sealed {} gold in slot {}", char_id, amount, dest);
  return {"", dest};
}

Opened open_packet(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                   std::int64_t slot) {
  Json* c = store.record(identity_hex, char_id);
  Json* entry = c ? bag_entry(*c, slot) : nullptr;
  if (!entry || number_at(*entry, "type") != rules::items::SEALED_PACKET) return {};
  // A negative stored amount counts as 0, so opening cannot take gold from the purse.
  const std::int64_t gold = std::max<std::int64_t>(0, number_at(*entry, "packet"));
  const std::int64_t purse = int_field(*c, "gold");
  // Compares against the room left instead of adding first, which could overflow. With room for
  // 30, a packet of 30 opens and one of 31 is refused; a purse already over the cap counts as
  // having room for 0.
  if (gold > rules::bank::PURSE_MAX - std::min(purse, rules::bank::PURSE_MAX))
    return {std::nullopt, std::string(*rules::bank::line(rules::bank::CODE_PURSE_FULL))};
  (*c)["inventory"].erase(std::to_string(slot));
  (*c)["gold"] = purse + gold;
  store.save(identity_hex);
  logger()->info("open_packet: id={} opened {} gold from slot {}", char_id, gold, slot);
  return {gold, std::nullopt};
}

}  // namespace ks2::server::accounts
