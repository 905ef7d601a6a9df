/*
 * Reads the mall's JSON into one list of rows per tab and answers stock and price lookups from it.
 * Lookups go through mall(), which takes the current table from the table file; parse_table is the
 * hook that turns the file's bytes into a new one. parse_mall treats a wrong shape as an error for
 * the whole file, but drops a single row with an unknown item or too high a price and logs a
 * warning.
 */
#include "rules/items/mall.h"

#include <algorithm>

#include "core/error.h"
#include "rules/common/data_dir.h"
#include "rules/common/table_value.h"
#include "rules/items/detail.h"

namespace ks2::rules::items {

namespace {

namespace tv = table_value;
using detail::logger;

Mall parse_table(std::string_view bytes) {
  // The two pointers are held until the parse ends, so the catalogs passed by reference stay alive
  // throughout.
  const CatalogPtr g = gear();
  const CatalogPtr i = imported();
  return parse_mall(detail::table_text(bytes), *g, *i);
}

// design name: _mall_cache
table_file::TableFile<Mall>& mall_table() {
  static table_file::TableFile<Mall> t(
      [] {
        table_file::Options o = detail::checked_options(MALL_FILE);
        o.unreadable = [](const std::string& why, bool) {
          logger()->warn("data/mall.json unreadable ({}) -- the Item Mall is empty", why);
        };
        return o;
      }(),
      [] { return data_dir::file(MALL_FILE); }, parse_table);
  return t;
}

std::vector<std::pair<ItemType, MallRow>> rows_of(std::size_t tab) {
  // Holding the pointer keeps this mall alive while its rows are copied, even if another thread
  // causes a re-read. Callers get copies, so nothing they keep points into the table.
  MallPtr all = mall();
  std::vector<std::pair<ItemType, MallRow>> out;
  out.reserve((*all)[tab].size());
  for (const MallRow& row : (*all)[tab]) out.emplace_back(row.type, row);
  return out;
}

}  // namespace

void detail::reset_mall() {
  mall_table().invalidate();
}

Mall parse_mall(std::string_view text, const Catalog& gear, const Catalog& imported) {
  const core::Json doc = core::parse_json(text);
  if (!doc.is_object()) throw core::DecodeError("the top level is not an object");
  Mall out;
  auto tabs = doc.find("tabs");
  // Absent or falsy tabs mean an empty mall, not an error; only a truthy value that is not a
  // record throws.
  if (tabs == doc.end() || !core::truthy(*tabs)) return out;
  if (!tabs->is_object()) throw core::DecodeError("tabs is not a record");
  // Goes by the known tab names, not the file's keys, so a tab under any other name is passed over
  // without a warning.
  for (std::size_t t = 0; t < MALL_TABS.size(); ++t) {
    const std::string name(MALL_TABS[t]);
    auto rows = tabs->find(name);
    if (rows == tabs->end()) continue;
    if (!rows->is_array()) throw core::DecodeError("the tab " + name + " is not a list");
    for (const core::Json& row : *rows) {
      if (!row.is_object()) throw core::DecodeError("a row of " + name + " is not a record");
      auto type_field = row.find("type");
      if (type_field == row.end()) throw core::DecodeError("a row of " + name + " has no type");
      const ItemType type = tv::require_whole(*type_field, "type");
      if (!detail::find_entry(type, gear, imported)) {
        logger()->warn("data/mall.json: {} lists unknown item {}", name, type);
        continue;
      }
      std::int64_t gold = 0;
      if (auto g = row.find("gold"); g != row.end() && core::truthy(*g)) gold = tv::require_whole(*g, "gold");
      auto soon_field = row.find("soon");
      const bool soon = soon_field != row.end() && core::truthy(*soon_field);
      // A price equal to WIRE_MAX still passes. A negative price is kept as 0 below, which means
      // not sold for gold.
      if (gold > WIRE_MAX) {
        logger()->warn("data/mall.json: {} prices item {} at {} ingots, more than a purchase carries", name,
                       type, gold);
        continue;
      }
      out[t].push_back({type, std::max<std::int64_t>(gold, 0), soon});
    }
  }
  return out;
}

MallPtr mall() {
  return mall_table().get();
}

std::vector<std::pair<ItemType, MallRow>> mall_stock(std::int64_t tab) {
  // The range is checked while the index is still signed; a cast of -1 would become a huge index.
  if (tab < 0 || tab >= static_cast<std::int64_t>(MALL_TABS.size())) return {};
  return rows_of(static_cast<std::size_t>(tab));
}

std::vector<std::pair<ItemType, MallRow>> mall_stock(std::string_view tab) {
  auto it = std::find(MALL_TABS.begin(), MALL_TABS.end(), tab);
  if (it == MALL_TABS.end()) return {};
  return rows_of(static_cast<std::size_t>(it - MALL_TABS.begin()));
}

std::optional<MallRow> mall_row(std::int64_t tab, ItemType type) {
  if (tab < 0 || tab >= static_cast<std::int64_t>(MALL_TABS.size())) return std::nullopt;
  MallPtr all = mall();
  for (const MallRow& row : (*all)[static_cast<std::size_t>(tab)]) {
    if (row.type == type) return row;
  }
  return std::nullopt;
}

// An unknown currency and an unpriced row both give 0, so a caller must read 0 as not for sale,
// never as free. The soon flag plays no part here.
std::int64_t mall_price(const MallRow& row, std::int64_t currency) {
  return currency == MALL_GOLD ? row.gold : 0;
}

}  // namespace ks2::rules::items
