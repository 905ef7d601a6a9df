// A character's Gold and Silver Ingots on the store's side, and the Item Mall's purchases
// that take them: buying Gold Ingots with gold, the grant (or taking back) of either kind,
// and one purchase of goods into the bag. Every figure of a purchase is checked before
// anything moves (the total with core::checked_mul); a refusal changes nothing, saves
// nothing and writes no line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/accounts/store/store.h"

namespace ks2::server::accounts {

// Refusal words of the purchases.
inline constexpr std::string_view REFUSE_INGOT_COUNT = "count";
inline constexpr std::string_view REFUSE_INGOT_GOLD = "gold";
inline constexpr std::string_view REFUSE_MALL_NOTHING = "nothing";
inline constexpr std::string_view REFUSE_MALL_INGOTS = "ingots";
inline constexpr std::string_view REFUSE_MALL_BAG = "bag";

// (silver, gold) held; 0 for an absent balance.
std::pair<std::int64_t, std::int64_t> ingots(const Json& character);

struct IngotPurchase {
  std::optional<std::string> refusal;
  std::int64_t spent = 0;  // the gold paid
};
// `count` Gold Ingots (1 to INGOT_BUY_MAX) at GOLD_INGOT_PRICE each from the purse.
IngotPurchase buy_gold_ingots(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                              std::int64_t count);

struct MallPurchase {
  std::optional<std::string> refusal;
  std::vector<std::int64_t> slots;  // the bag slots the goods changed
};
// `qty` of `item_type` at `unit_price` each, in Gold Ingots for MALL_GOLD, Silver Ingots
// for any other currency.
MallPurchase buy_mall_item(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                           std::int64_t item_type, std::int64_t qty, std::int64_t currency,
                           std::int64_t unit_price);

// Adds (or, negative, takes) ingots, each balance kept within 0 and BALANCE_CAP; saves and
// logs every time.
// The balances after; nothing for no character.
std::optional<std::pair<std::int64_t, std::int64_t>> grant_ingots(CharacterStore& store,
                                                                  std::string_view identity_hex,
                                                                  std::int64_t char_id,
                                                                  std::int64_t silver = 0,
                                                                  std::int64_t gold = 0);

}  // namespace ks2::server::accounts
