// The bag's slot map and the bodies of operation 0x07 that carry a bag, the worn set and a
// shop's stock. The builders take plain values and answer
// the body bytes; framing belongs to the protocol layer.
//
// Every field is a little-endian u32. A figure that does not fit one (negative, or 2^32
// and more), an occupied entry without "type" or "qty", a stock row without "type" or
// "price", or a body longer than one frame carries makes the build throw
// core::ValueError, and no body is produced.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.h"
#include "core/json.h"
#include "rules/items/catalog.h"

namespace ks2::rules::items {

inline constexpr std::int64_t SLOTS_PER_BAG = 24;
inline constexpr std::int64_t NUM_BAGS = 4;
inline constexpr std::int64_t TOTAL_SLOTS = SLOTS_PER_BAG * NUM_BAGS;
// The item type written where nothing is: an empty bag slot, an empty doll slot.
inline constexpr std::uint32_t EMPTY_TYPE = 0xFFFF;
// The most body bytes one frame carries (the frame's 16-bit length less its 8 header bytes).
inline constexpr std::size_t FRAME_BODY_MAX = 65535 - 8;
// The size of one slot and stock record.
inline constexpr std::size_t SLOT_RECORD_SIZE = 24;
// The most records one count-prefixed body of slot or stock records holds.
inline constexpr std::int64_t MAX_RECORDS =
    static_cast<std::int64_t>((FRAME_BODY_MAX - 4) / SLOT_RECORD_SIZE);

// How many bags a character may use (all four, whatever its rebirths or royal card).
std::int64_t bags_open(std::int64_t reborn = 0, bool royal = false);
// The slots a character may use: SLOTS_PER_BAG x bags_open.
std::int64_t open_slots(std::int64_t reborn, bool royal = false);

// One 24-byte slot record: an occupied slot (slot, 1, qty, type, catalog value, 0).
core::Bytes occupancy_record(std::int64_t slot, std::int64_t item_type, std::int64_t qty);
// One 24-byte slot record clearing the slot (slot, 0, 0, 0xFFFF, 0, 0).
core::Bytes empty_record(std::int64_t slot);
// 0x07/0x04, changed slots: the count, then the records as given.
core::Bytes occupancy_frame_body(std::span<const core::Bytes> records);
// 0x07/0x01, the full bag: one record for every slot from 0 to total - 1 (TOTAL_SLOTS
// when nothing), read from `inv`, a JSON object from slot (its decimal text) to an entry
// {"type", "qty", ...}; an empty object, null or no entry is an empty slot.
core::Bytes inventory_snapshot_body(const core::Json& inv,
                                    std::optional<std::int64_t> total_slots = std::nullopt);
// 0x07/0x0d, the descriptor of the item in a bag slot: u32 0, then "@IT:0000:" + the slot
// in lower-case hex of at least four digits + ":#Y" + name + "#N#E" + description, as
// ASCII (anything else written "?"), then one NUL.
core::Bytes descriptor_body(std::int64_t slot, std::int64_t item_type);
// 0x07/0x43, the worn set: seven doll records (index, type or EMPTY_TYPE), from doll slot
// name to the item type worn there; other names are ignored.
core::Bytes equipment_frame_body(const std::map<std::string, std::int64_t, std::less<>>& equipment);
// 0x07/0x0e, a shop's stock: per row (position, type, 1, type, price, 0).
struct StockRow {
  std::int64_t type = 0;
  std::int64_t price = 0;
  friend bool operator==(const StockRow&, const StockRow&) = default;
};
core::Bytes shop_stock_body(std::span<const StockRow> stock);

// The readers of these bodies, the client's side: each reads the u32 count, then only the
// whole records the body holds and never more than the count (a body under 4 bytes holds
// none). Never throws.
struct SlotRecord {
  std::uint32_t slot = 0, flag = 0, qty = 0, type = 0, value = 0;
  friend bool operator==(const SlotRecord&, const SlotRecord&) = default;
};
// The full bag (0x07/0x01) and the changed slots (0x07/0x04).
std::vector<SlotRecord> read_slot_records(core::ByteView body);
struct WornRecord {
  std::uint32_t index = 0, type = 0;
  friend bool operator==(const WornRecord&, const WornRecord&) = default;
};
// The worn set (0x07/0x43).
std::vector<WornRecord> read_equipment(core::ByteView body);
struct StockRecord {
  std::uint32_t position = 0, type = 0, price = 0;
  friend bool operator==(const StockRecord&, const StockRecord&) = default;
};
// A shop's stock (0x07/0x0e).
std::vector<StockRecord> read_shop_stock(core::ByteView body);

}  // namespace ks2::rules::items
