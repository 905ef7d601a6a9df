// The NPC shops (data/shops.json) and what a Buyer NPC pays for an item.
//
// The table is read again when the file's version moves, and also when the item tables
// it was checked against were re-read: a row naming an item the catalog does not know is
// dropped with a warning, and comes back once the catalog knows the item. A missing file
// serves the last table read (an empty one before any good read); a file that does not
// read or parse is logged and reads as empty until it changes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rules/items/bag.h"
#include "rules/items/catalog.h"

namespace ks2::rules::items {

inline constexpr std::string_view SHOPS_FILE = "shops.json";  // in the data folder (design name: SHOPS_PATH)
// The most rows one shop keeps: the cells of the buy window's grid.
inline constexpr std::int64_t SHOP_SLOTS = SLOTS_PER_BAG;
// The flat price a Buyer pays for one unit, before the cheapest-shop cap.
inline constexpr std::int64_t SELL_PRICE = 100;

struct Shop {
  std::int64_t id = 0;
  std::string name;
  std::vector<StockRow> items;  // in file order, at most SHOP_SLOTS
  std::string event;
  bool war = false;  // a war shop prices in service points and takes no part in sell prices
};
using Shops = std::map<std::int64_t, Shop>;
using ShopsPtr = std::shared_ptr<const Shops>;

// Shop id -> shop; the same object until the table is read again.
ShopsPtr shops();
// One shop, or null when no shop has the id.
std::shared_ptr<const Shop> shop(std::int64_t id);
// What a Buyer pays for one unit: SELL_PRICE, but never more than the cheapest ordinary
// (not war) shop sells the item for.
std::int64_t sell_price(ItemType type);

// The shops file's text read into shops, checking item types against the catalog tables
// given. Throws core::Error when the text is not a shops table.
Shops parse_shops(std::string_view text, const Catalog& gear, const Catalog& imported);

}  // namespace ks2::rules::items
