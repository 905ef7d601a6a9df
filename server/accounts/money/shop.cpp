/*
 * Moves goods between shops, the bag and the purse on the stored character record. buy_from_shop
 * resolves a shop row to an item type and price, and buy_item then tests funds and room, charges
 * the purse or the guild service balance, and adds the goods. Selling runs the other way:
 * sell_counted checks the count strictly and hands over to sell_item, which pays the purse. War
 * shop purchases are noted per week on each record and gathered over the whole roster. Once a
 * character is found, the outcomes carry a copy of its record, refused or not.
 */
#include "server/accounts/money/shop.h"

#include <algorithm>

#include "core/arith.h"
#include "core/error.h"
#include "core/log.h"
#include "rules/bank.h"
#include "rules/guilds/ranks.h"
#include "rules/guilds/record.h"
#include "rules/guilds/standing.h"
#include "rules/guilds/store.h"
#include "rules/items/bag.h"
#include "rules/items/seam.h"
#include "rules/items/shops.h"
#include "server/accounts/bag/bag.h"

namespace ks2::server::accounts {

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.accounts");
}

}  // namespace

// Tells whether selling this entry would lose something stored on it: a sack with contents, or a
// nonzero "mined" figure.
bool holds_contents(const Json& entry) {
  const Json* sack = field(entry, "sack");
  // Json's empty() is true for null and for containers without members, but not for numbers or
  // booleans, so those stand-alone values are compared one by one.
  const bool sack_full = sack && !sack->is_null() && !sack->empty() && *sack != Json(false) &&
                         *sack != Json(0) && *sack != Json("");
  return sack_full || number_at(entry, "mined") != 0;
}

// Runs in a fixed order: funds, bag room, charge, goods, the caller's line, then the commit for a
// purse purchase. Everything up to the charge can refuse without having touched a store.
Bought buy_item(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                std::int64_t item_type, std::int64_t qty, std::int64_t price, bool service,
                rules::guilds::GuildStore* guilds, const PurchaseLine& line) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return {std::nullopt, std::string(NO_CHARACTER), {}};
  auto refuse = [&](std::string_view why) { return Bought{*c, std::string(why), {}}; };
  // A price of 0 is accepted and makes a total of 0, whereas a quantity of 0 is refused.
  if (qty <= 0 || price < 0) return refuse(REFUSE_NOTHING_TO_BUY);
  const std::string_view short_funds = service ? REFUSE_NO_SERVICE : REFUSE_NO_GOLD;
  std::int64_t total = 0;
  try {
    // A total past 64 bits is more than any balance holds, so the overflow is answered as short
    // funds of the kind being spent.
    total = core::checked_mul(price, qty);
  } catch (const core::ValueError&) {
    return refuse(short_funds);
  }
  // Stays empty for a purse purchase, without a guild store, or when the character has no guild;
  // the balance lookup is then given null.
  std::optional<rules::guilds::Guild> guild;
  if (service) {
    if (guilds) guild = rules::guilds::of_char(*guilds, rules::guilds::character_of(*c));
    if (rules::guilds::service_balance(guild ? &*guild : nullptr, char_id) < total)
      return refuse(REFUSE_NO_SERVICE);
  } else if (int_field(*c, "gold") < total) {
    return refuse(REFUSE_NO_GOLD);
  }
  // Tested before either kind of charge, so a full bag costs neither gold nor service.
  if (!bag_room((*c)["inventory"], item_type, qty, open_slots(store, c))) return refuse(REFUSE_BAG_FULL);
  // A purse purchase whose record cannot be written is put back and refused.
  std::optional<Json> before;
  // Only the purse branch keeps a copy of the record. That copy also decides further down whether
  // this call commits and can put things back.
  if (service) {
    // The spend can still refuse after the balance test, and a character without a guild is turned
    // away here even at a total of 0. The bag has not been touched yet.
    if (!guild || !rules::guilds::spend_service(*guilds, guild->id, char_id, total))
      return refuse(REFUSE_NO_SERVICE);
  } else {
    before = *c;
    (*c)["gold"] = int_field(*c, "gold") - total;
  }
  // The record moves no further than this call; add_item finds it again.
  const auto added = add_item(store, identity_hex, char_id, item_type, qty, true);
  std::vector<std::int64_t> slots = added ? added->changed_slots : std::vector<std::int64_t>{};
  // Without a changed slot the charge still needs saving, so it is saved here.
  if (slots.empty()) store.save(identity_hex);
  // Its line first: the commit puts it on disk with the record, or refuses both.
  if (line) line(total);
  if (before) {
    try {
      store.commit();
    } catch (const core::IoError& e) {
      // The record is looked up afresh and replaced whole, which undoes the charge and the added
      // goods in one step.
      Json* r = store.record(identity_hex, char_id);
      *r = std::move(*before);
      logger()->error("buy_item: char={} {} x {} not written, put back and refused: {}", char_id, qty,
                      item_type, e.what());
      return {*r, std::string(REFUSE_NOT_WRITTEN), {}};
    }
  }
  return {*store.record(identity_hex, char_id), std::nullopt, std::move(slots)};
}

core::Bytes shop_stock_body(std::int64_t shop_id) {
  const auto shop = rules::items::shop(shop_id);
  // An unknown shop id yields a body with an empty stock list, not an error.
  if (!shop) return rules::items::shop_stock_body({});
  return rules::items::shop_stock_body(shop->items);
}

Bought buy_from_shop(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                     std::int64_t shop_id, std::int64_t row, std::int64_t qty) {
  // The object returned by the lookup lives until this full expression ends, so the raw pointer
  // stays valid throughout the call. No purchase line is passed on.
  return buy_from_shop(store, identity_hex, char_id, rules::items::shop(shop_id).get(), row, qty);
}

Bought buy_from_shop(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                     const rules::items::Shop* shop, std::int64_t row, std::int64_t qty,
                     const PurchaseLine& line) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return {std::nullopt, std::string(NO_CHARACTER), {}};
  // Rows count from 0, so a shop of 3 items takes 0 to 2. The test must precede the indexing
  // below, which has no bounds check of its own.
  if (!shop || row < 0 || row >= static_cast<std::int64_t>(shop->items.size()))
    return {*c, std::string(REFUSE_NOTHING_TO_BUY), {}};
  // War shops are refused on this path, which pays from the purse.
  if (shop->war) return {*c, std::string(REFUSE_NO_SERVICE), {}};
  const auto& stock = shop->items[static_cast<std::size_t>(row)];
  // Type and price come from the stock row; the caller chooses just the row and the quantity.
  return buy_item(store, identity_hex, char_id, stock.type, qty, stock.price, false, nullptr, line);
}

// Appends one bought type to the record's list for the given week. A note from another week is
// discarded first: types [5] under an earlier week become [7] when 7 is bought in the new one.
void note_war_fighter(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                      std::int64_t item_type, std::string_view week) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return;
  Json rec = Json::object();
  if (const Json* old = field(*c, "war_shop"); old && old->is_object()) rec = *old;
  // A malformed note, with "types" absent or not an array, is restarted as well, so the append
  // below has an array to work on.
  if (text_field(rec, "week") != week || !rec.contains("types") || !rec["types"].is_array())
    rec = Json{{"week", std::string(week)}, {"types", Json::array()}};
  // Duplicates are kept: a type noted twice in the week is listed twice.
  rec["types"].push_back(item_type);
  (*c)["war_shop"] = std::move(rec);
  store.save(identity_hex);
}

// Joins the week's lists of all characters on the roster, repeats included, so the result covers
// the whole identity and not one character. A missing roster gives an empty list.
std::vector<std::int64_t> war_fighters_bought(CharacterStore& store, std::string_view identity_hex,
                                              std::string_view week) {
  std::vector<std::int64_t> out;
  const Json* roster = store.roster(identity_hex);
  if (!roster || !roster->is_array()) return out;
  for (const Json& c : *roster) {
    const Json* rec = field(c, "war_shop");
    if (!rec || !rec->is_object() || text_field(*rec, "week") != week) continue;
    for (std::int64_t t : int_list(*rec, "types")) out.push_back(t);
  }
  return out;
}

// Removes the slot's whole stack, whatever its count, and pays nothing.
Outcome drop_item(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                  std::int64_t slot) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return {std::nullopt, std::string(NO_CHARACTER)};
  const Json* entry = bag_entry(*c, slot);
  if (!entry) return {*c, std::string(REFUSE_EMPTY_SLOT)};
  if (rules::items_seam::is_quest_item(number_at(*entry, "type")))
    return {*c, std::string(REFUSE_QUEST_DROP)};
  (*c)["inventory"].erase(std::to_string(slot));
  store.save(identity_hex);
  return {*c, std::nullopt};
}

// Sells up to qty from the slot. The refusals about the entry come first, then the count, then the
// purse's room; the bag and the purse change only after the last of them.
Sold sell_item(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id, std::int64_t slot,
               std::int64_t qty) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return {std::nullopt, std::string(NO_CHARACTER)};
  auto refuse = [&](std::string_view why) { return Sold{*c, std::string(why)}; };
  Json* entry = bag_entry(*c, slot);
  if (!entry) return refuse(REFUSE_EMPTY_SLOT);
  if (holds_contents(*entry)) return refuse(REFUSE_SACK_NOT_EMPTY);
  // The gold sealed in a packet rides on its entry: sold, it would be lost with it.
  if (number_at(*entry, "packet") != 0) return refuse(REFUSE_PACKET_SEALED);
  const std::int64_t type = number_at(*entry, "type");
  if (rules::items_seam::is_quest_item(type)) return refuse(REFUSE_QUEST_ITEM);
  const std::int64_t held = stack_qty(*entry);
  // The request is cut to what is held: 10 asked of a stack of 4 sells 4, while -2 becomes 0 and
  // is refused.
  const std::int64_t sold = std::max<std::int64_t>(0, std::min(qty, held));
  if (sold <= 0) return refuse(REFUSE_NOTHING_TO_SELL);
  const std::int64_t purse = int_field(*c, "gold");
  std::int64_t paid = 0;
  const std::string purse_full(*rules::bank::line(rules::bank::CODE_PURSE_FULL));
  try {
    // A payment past 64 bits could not fit in the purse either, so it gets the same purse-full
    // line.
    paid = core::checked_mul(rules::items::sell_price(type), sold);
  } catch (const core::ValueError&) {
    return refuse(purse_full);
  }
  // Compares with the room left, so purse and payment are not added before they are known to fit.
  // A purse at or over the cap has room for 0.
  if (paid > rules::bank::PURSE_MAX - std::min(purse, rules::bank::PURSE_MAX)) return refuse(purse_full);
  // A stack sold out is erased so that no entry with a count of 0 stays in the slot.
  if (held - sold <= 0) {
    (*c)["inventory"].erase(std::to_string(slot));
  } else {
    (*entry)["qty"] = held - sold;
  }
  (*c)["gold"] = purse + paid;
  store.save(identity_hex);
  return {*c, std::nullopt, sold, paid};
}

// Refuses a count outside 1 to the held amount, where sell_item would cut it down: asking 10 of a
// stack of 4 is refused here.
Sold sell_counted(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                  std::int64_t slot, std::int64_t qty) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return {std::nullopt, std::string(NO_CHARACTER)};
  const Json* entry = bag_entry(*c, slot);
  const std::int64_t held = entry ? stack_qty(*entry) : 0;
  // An empty slot and a stack of none both count as 0 held and get the same refusal.
  if (held <= 0) return {*c, std::string(REFUSE_NOT_IN_BAG)};
  if (qty < 1 || qty > held) return {*c, std::string(REFUSE_BAD_COUNT)};
  // sell_item looks the entry up again and applies its own tests, so contents, sealed gold, quest
  // items and a full purse can still refuse the sale.
  return sell_item(store, identity_hex, char_id, slot, qty);
}

}  // namespace ks2::server::accounts
