// The item mall (data/mall.json): the shop paid in ingots, five tabs of rows, each an
// item type with its price in Gold Ingots and a flag for rows listed but not yet sold.
//
// Read again when the file's version moves or the item tables it was checked against
// were re-read. A missing file serves the last mall read (five empty tabs before any
// good read); a file that does not read or parse is logged and the mall is empty until
// the file changes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/seam.h"
#include "rules/items/catalog.h"

namespace ks2::rules::items {

inline constexpr std::string_view MALL_FILE = "mall.json";  // in the data folder (design name: MALL_PATH)
// The tabs; a tab's index is its place here and the window's tab.
inline constexpr std::array<std::string_view, 5> MALL_TABS{"new", "potion", "others", "material", "rent"};
// The currency codes (no row takes Silver Ingots), and the currencies a purchase may be
// paid in.
inline constexpr std::int64_t MALL_GOLD = 1;
KS2_BY_DESIGN inline constexpr std::int64_t MALL_SILVER = 2;  // no row is priced in it
inline constexpr std::array<std::pair<std::int64_t, std::string_view>, 1> MALL_CURRENCY_NAMES{{
    {MALL_GOLD, "Gold Ingots"},
}};

struct MallRow {
  ItemType type = 0;
  std::int64_t gold = 0;  // price of one unit in Gold Ingots; 0: not sold for gold
  bool soon = false;      // listed, not for sale yet
  friend bool operator==(const MallRow&, const MallRow&) = default;
};
// Tab index -> that tab's rows in file order.
using Mall = std::array<std::vector<MallRow>, MALL_TABS.size()>;
using MallPtr = std::shared_ptr<const Mall>;

// The mall; the same object until it is read again.
MallPtr mall();
// One tab's rows as (item type, row), by index or by name; empty for an index outside
// 0 to 4 or a name that is not a tab.
std::vector<std::pair<ItemType, MallRow>> mall_stock(std::int64_t tab = 0);
KS2_BY_DESIGN std::vector<std::pair<ItemType, MallRow>> mall_stock(std::string_view tab);
// The first row of the tab that sells the item, or nothing (also for a tab out of range).
std::optional<MallRow> mall_row(std::int64_t tab, ItemType type);
// The row's price in the currency: its gold for MALL_GOLD, else 0 (not sold in it).
std::int64_t mall_price(const MallRow& row, std::int64_t currency);

// The mall file's text read into tabs, checking item types against the catalog tables
// given. Throws core::Error when the text is not a mall table.
Mall parse_mall(std::string_view text, const Catalog& gear, const Catalog& imported);

}  // namespace ks2::rules::items
