// The plain trades between a stored character and the game's shops: buying goods for gold
// or for the member's spendable Service Rate at the Guild Shop, the War Fighter Potions an
// identity bought in a guild-war week, throwing a stack away and selling to a Buyer.
//
// Every operation finds the record again by (identity, id); a refusal answers its text and
// changes and saves nothing; a change saves once. The room test is the bag's `bag_room`.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.h"
#include "rules/items/shops.h"
#include "server/accounts/character/growth.h"
#include "server/accounts/store/store.h"

namespace ks2::rules::guilds {
class GuildStore;
}

namespace ks2::server::accounts {

inline constexpr std::string_view REFUSE_NOTHING_TO_BUY = "nothing to buy";
inline constexpr std::string_view REFUSE_SACK_NOT_EMPTY = "Empty the sack first.";
inline constexpr std::string_view REFUSE_PACKET_SEALED = "Open the packet first.";

// Whether a sack entry still holds something: its contents, or a Gem Sack's unidentified gems.
bool holds_contents(const Json& entry);

struct Bought {
  std::optional<Json> record;
  std::optional<std::string> refusal;
  std::vector<std::int64_t> slots;  // the bag slots the grant wrote
};
// Writes a purchase's audit line (`paid`: what it cost) once the purchase is made and
// before its record is committed, so that a line the audit file does not keep refuses the
// purchase (the commit fails) rather than following one that stands.
using PurchaseLine = std::function<void(std::int64_t paid)>;
// Buys `qty` of `item_type` at `price` each: from the purse, or with `service` from the
// member's Service Rate in `guilds` (no guild store, or no guild: no Service Rate). Funds
// are tested before room. A price below 0 is nothing to buy; a total past 64 bits is more
// than any purse or balance holds. A purse purchase is committed before it is answered.
Bought buy_item(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                std::int64_t item_type, std::int64_t qty, std::int64_t price, bool service = false,
                rules::guilds::GuildStore* guilds = nullptr, const PurchaseLine& line = {});

// Buys `qty` of row `row` of the NPC shop `shop_id` (rules/items/shops) at the shop
// table's price, whatever a request says: no such shop or row is nothing to buy, a war shop
// (which prices in service points) is refused with REFUSE_NO_SERVICE; then as buy_item.
Bought buy_from_shop(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                     std::int64_t shop_id, std::int64_t row, std::int64_t qty);
// The same from a shop table already looked up (null: no such shop), so that a request
// reads the table once.
Bought buy_from_shop(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                     const rules::items::Shop* shop, std::int64_t row, std::int64_t qty,
                     const PurchaseLine& line = {});

// The stock push (0x07/0x0E) of the NPC shop `shop_id` as the shop table lists it: each row
// in order with its type and the table's price; a shop the table lacks lists none.
core::Bytes shop_stock_body(std::int64_t shop_id);

// Notes one War Fighter Potion bought in `week`; a new week starts the record afresh.
void note_war_fighter(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                      std::int64_t item_type, std::string_view week);
// Every potion any of the identity's characters noted in `week`, in roster order.
std::vector<std::int64_t> war_fighters_bought(CharacterStore& store, std::string_view identity_hex,
                                              std::string_view week);

// Throws the whole stack in `slot` away, state and all; a quest item stays.
Outcome drop_item(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                  std::int64_t slot);

struct Sold {
  std::optional<Json> record;
  std::optional<std::string> refusal;
  std::int64_t sold = 0;
  std::int64_t paid = 0;
};
// Sells up to `qty` of the stack in `slot` at the Buyer's price. A sack that holds anything
// is refused (REFUSE_SACK_NOT_EMPTY), and so is a Sealed Red Packet with gold in it
// (REFUSE_PACKET_SEALED): the Buyer pays its item's price, never the gold it carries. A purse
// that would pass the bank's PURSE_MAX is refused with the bank's purse-full line, nothing moved.
Sold sell_item(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id, std::int64_t slot,
               std::int64_t qty);
// A sale of exactly `qty` of the stack in `slot`, as the Buyer's window asks: an empty slot
// is REFUSE_NOT_IN_BAG, a count below 1 or above the stack REFUSE_BAD_COUNT (the stack
// kept), else as sell_item.
Sold sell_counted(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                  std::int64_t slot, std::int64_t qty);

}  // namespace ks2::server::accounts
