/*
 * Reads the shop table into shops by id and derives from it the price a Buyer pays. The cached
 * table file runs parse_table, which has parse_shops check every row against both item catalogs
 * and then collects the lowest ordinary price of each item. Shops and prices live in one
 * ShopsTable, so a reader never sees prices from another read. Callers get shared pointers into
 * that table, which stay valid after a reload.
 */
#include "rules/items/shops.h"

#include <algorithm>
#include <unordered_map>

#include "core/error.h"
#include "rules/common/data_dir.h"
#include "rules/common/table_value.h"
#include "rules/items/detail.h"

namespace ks2::rules::items {

namespace {

namespace tv = table_value;
using detail::logger;

using Cheapest = std::unordered_map<ItemType, std::int64_t>;

// The shops and, by item, the lowest price a shop outside a war sells it at: the
// design's lowest-price map (_cheapest_in_shops, kept as _cheapest_cache beside the very
// shops map it was built from) is built with the shops, so it is new exactly when they are.
struct ShopsTable {
  Shops shops;
  Cheapest cheapest;
};

ShopsTable parse_table(std::string_view bytes) {
  ShopsTable t;
  // Both catalogs are held for the whole parse, so all rows are checked against the same two
  // tables.
  const CatalogPtr g = gear();
  const CatalogPtr i = imported();
  t.shops = parse_shops(detail::table_text(bytes), *g, *i);
  for (const auto& [id, s] : t.shops) {
    if (s.war) continue;
    for (const StockRow& row : s.items) {
      // try_emplace stores the first price seen and later ones can only lower it: 80 and then 60
      // leaves 60. Rows that parse_shops dropped or cut off have no effect here.
      auto [it, fresh] = t.cheapest.try_emplace(row.type, row.price);
      if (!fresh) it->second = std::min(it->second, row.price);
    }
  }
  return t;
}

// design name: _shops_cache
table_file::TableFile<ShopsTable>& shops_table() {
  static table_file::TableFile<ShopsTable> t(
      [] {
        table_file::Options o = detail::checked_options(SHOPS_FILE);
        o.unreadable = [](const std::string& why, bool) {
          logger()->error("data/shops.json unreadable: {}", why);
        };
        return o;
      }(),
      [] { return data_dir::file(SHOPS_FILE); }, parse_table);
  return t;
}

const core::Json& list_member(const core::Json& record, const char* key, std::string_view what) {
  // A static stands in for an absent or null list because the function returns a reference.
  // Otherwise the result points into the record and lives only as long as the parsed document.
  static const core::Json empty = core::Json::array();
  auto it = record.find(key);
  if (it == record.end() || it->is_null()) return empty;
  if (!it->is_array()) throw core::DecodeError(std::string(what) + " is not a list");
  return *it;
}

}  // namespace

void detail::reset_shops() {
  shops_table().invalidate();
}

Shops parse_shops(std::string_view text, const Catalog& gear, const Catalog& imported) {
  const core::Json doc = core::parse_json(text);
  if (!doc.is_object()) throw core::DecodeError("the top level is not an object");
  Shops out;
  for (const core::Json& record : list_member(doc, "shops", "shops")) {
    if (!record.is_object()) throw core::DecodeError("a shop is not a record");
    auto id_field = record.find("id");
    if (id_field == record.end()) throw core::DecodeError("a shop has no id");
    const std::int64_t id = tv::require_whole(*id_field, "shop id");
    const std::string shown_id = detail::text_form(*id_field);
    Shop s;
    s.id = id;
    for (const core::Json& row : list_member(record, "items", "a shop's items")) {
      if (!row.is_object()) throw core::DecodeError("a row is not a record");
      auto type_field = row.find("type");
      if (type_field == row.end()) throw core::DecodeError("a row has no type");
      const ItemType type = tv::require_whole(*type_field, "type");
      const EntryPtr* entry = detail::find_entry(type, gear, imported);
      if (!entry) {
        logger()->warn("data/shops.json: shop {} sells unknown item {}", shown_id, type);
        // Skips only this row, whereas a malformed row throws and fails the whole table.
        continue;
      }
      std::int64_t price = 0;
      if (auto p = row.find("price"); p != row.end()) {
        price = tv::require_whole(*p, "price");
      } else {
        // A row without a price costs twice the item's catalog value, so a value of 40 gives 80. A
        // price that is present but not a whole number is an error and does not fall back to this.
        price = 2 * static_cast<std::int64_t>((*entry)->value);
      }
      // A negative price becomes 0 before the upper check, so every kept price lies between 0 and
      // WIRE_MAX.
      price = std::max<std::int64_t>(price, 0);
      if (price > WIRE_MAX) {
        logger()->warn("data/shops.json: shop {} prices item {} at {}, more than a stock body carries",
                       shown_id, type, price);
        continue;
      }
      s.items.push_back({type, price});
    }
    if (static_cast<std::int64_t>(s.items.size()) > SHOP_SLOTS) {
      logger()->warn("data/shops.json: shop {} lists {} items, the grid shows {}", shown_id, s.items.size(),
                     SHOP_SLOTS);
      // Keeps the first rows in file order; unknown and overpriced items were already skipped and
      // take up no cell.
      s.items.resize(SHOP_SLOTS);
    }
    if (auto name = record.find("name"); name != record.end() && !name->is_null())
      s.name = detail::text_form(*name);
    if (auto event = record.find("event"); event != record.end() && core::truthy(*event)) {
      s.event = detail::text_form(*event);
    }
    if (auto war = record.find("war"); war != record.end()) s.war = core::truthy(*war);
    // When two records share an id, the later one replaces the earlier one whole; their items are
    // not merged.
    out.insert_or_assign(id, std::move(s));
  }
  return out;
}

ShopsPtr shops() {
  auto t = shops_table().get();
  // The aliasing pointer addresses the shops but owns the whole ShopsTable, so no map is copied.
  return ShopsPtr(t, &t->shops);
}

std::shared_ptr<const Shop> shop(std::int64_t id) {
  ShopsPtr all = shops();
  auto it = all->find(id);
  if (it == all->end()) return nullptr;
  // Shares ownership in the same way: holding one shop keeps the entire table it came from in
  // memory.
  return std::shared_ptr<const Shop>(all, &it->second);
}

std::int64_t sell_price(ItemType type) {
  const auto t = shops_table().get();
  auto it = t->cheapest.find(type);
  // An item whose lowest ordinary price is 60 sells for 60, one at 250 sells for the flat 100, and
  // one sold only in war shops also gets 100.
  return it == t->cheapest.end() ? SELL_PRICE : std::min(SELL_PRICE, it->second);
}

}  // namespace ks2::rules::items
