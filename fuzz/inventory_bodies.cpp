// The session's readers of the bag, worn-set and stock bodies against the rules' builders:
// any bytes read without a crash, and what was read, built again, reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "client/net/session/bodies.h"
#include "rules/items/bag.h"

// Feeds the same whole body to four readers. Where a matching builder is called, the result is
// built into a new body and read again, and a difference aborts. The comparison is between two
// readings and not with the input bytes, so input a reader skips or normalises is no failure by
// itself.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace items = ks2::rules::items;
  namespace session = ks2::client::net::session;
  const ks2::core::ByteView body(data, size);

  (void)session::parse_inventory(body);
  const auto deltas = session::parse_slot_deltas(body);
  // Longer lists are only read: the round trip is held to what MAX_RECORDS allows in one frame.
  if (deltas.size() <= static_cast<std::size_t>(items::MAX_RECORDS)) {
    std::vector<ks2::core::Bytes> records;
    for (const auto& [slot, stack] : deltas) {
      // A delta without a stack has no type or count to dereference, so it takes the empty record
      // instead.
      records.push_back(stack ? items::occupancy_record(slot, stack->first, stack->second)
                              : items::empty_record(slot));
    }
    if (session::parse_slot_deltas(items::occupancy_frame_body(records)) != deltas) std::abort();
  }

  const auto worn = session::parse_equipment(body);
  std::map<std::string, std::int64_t, std::less<>> again(worn.begin(), worn.end());
  if (session::parse_equipment(items::equipment_frame_body(again)) != worn) std::abort();

  const auto stock = session::parse_shop_stock(body);
  if (stock.size() <= static_cast<std::size_t>(items::MAX_RECORDS)) {
    std::vector<items::StockRow> rows;
    for (const auto& row : stock) rows.push_back({row.type, row.price});
    const auto back = session::parse_shop_stock(items::shop_stock_body(rows));
    if (back.size() != stock.size()) std::abort();
    for (std::size_t i = 0; i < back.size(); ++i) {
      // StockRow is given no slot, so the slot read back must be the row's position.
      if (back[i].slot != i || back[i].type != stock[i].type || back[i].price != stock[i].price) std::abort();
    }
  }
  return 0;
}
