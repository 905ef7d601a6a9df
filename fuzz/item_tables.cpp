// The item rules' table readers (catalog, shops, mall): any bytes give a table or a plain
// error, never a crash; every entry a table keeps carries figures the wire can carry.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/error.h"
#include "rules/items/bag.h"
#include "rules/items/catalog.h"
#include "rules/items/mall.h"
#include "rules/items/shops.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ks2::rules::items;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Catalog table;
  try {
    table = parse_table(text, "fuzz");
    for (const auto& [type, entry] : table) {
      if (entry->max_stack < 0 || entry->max_stack > WIRE_MAX) std::abort();
    }
  } catch (const ks2::core::Error&) {
  }
  try {
    const Shops shops = parse_shops(text, table, table);
    for (const auto& [id, shop] : shops) {
      if (shop.items.size() > static_cast<std::size_t>(SHOP_SLOTS)) std::abort();
      (void)shop_stock_body(shop.items);
    }
  } catch (const ks2::core::Error&) {
  }
  try {
    const Mall mall = parse_mall(text, table, table);
    for (const auto& tab : mall) {
      for (const MallRow& row : tab) {
        if (row.gold < 0 || row.gold > WIRE_MAX) std::abort();
        if (!table.contains(row.type) && !CATALOG().contains(row.type)) std::abort();
      }
    }
  } catch (const ks2::core::Error&) {
  }
  return 0;
}
