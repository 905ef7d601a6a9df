/*
 * Writes and reads bodies of fixed-size u32 records for a bag, its changed slots, the worn set and
 * a shop's stock, and writes an item's descriptor text. The slot and stock builders check that the
 * records fit a frame, and throw rather than return part of a body. Full dumps and single-slot
 * records share slot_record, so their layouts cannot drift apart. The readers go through
 * for_records, where the body's real length caps the count it claims. An item's value, name and
 * description come from the catalog, not from the caller.
 */
#include "rules/items/bag.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/bytes.h"
#include "core/error.h"
#include "proto/records.h"
#include "rules/common/table_value.h"
#include "rules/items/catalog.h"
#include "rules/items/equip.h"

namespace ks2::rules::items {

namespace {

// The range check comes before the cast, so a figure too large for the field is refused instead of
// losing its high bits.
std::uint32_t u32_member(const core::Json& record, const char* key) {
  auto it = record.find(key);
  if (it == record.end()) throw core::ValueError(std::string("no ") + key);
  return static_cast<std::uint32_t>(table_value::require_whole(*it, key, 0, WIRE_MAX));
}

// The limit works out at (65527 - 4) / 24 = 2730 records, a body of 65524 bytes.
void check_count(std::size_t count, std::string_view what) {
  if (count > static_cast<std::size_t>(MAX_RECORDS)) {
    throw core::ValueError(std::string(what) + ": " + std::to_string(count) +
                           " records do not fit one frame");
  }
}

// Fixes the field order for occupied and empty slots alike. read_slot_records reads the same
// order, so the two must change together.
void slot_record(core::ByteWriter& w, std::uint32_t slot, std::uint32_t flag, std::uint32_t qty,
                 std::uint32_t type, std::uint32_t value) {
  w.u32(slot).u32(flag).u32(qty).u32(type).u32(value).u32(0);
}

}  // namespace

std::int64_t bags_open(std::int64_t /*reborn*/, bool /*royal*/) {
  return NUM_BAGS;
}

std::int64_t open_slots(std::int64_t reborn, bool royal) {
  return SLOTS_PER_BAG * bags_open(reborn, royal);
}

core::Bytes occupancy_record(std::int64_t slot, std::int64_t item_type, std::int64_t qty) {
  core::ByteWriter w;
  // Checked in a statement of its own, so that a type that does not fit throws before value()
  // looks it up; the order in which one call's arguments are evaluated is unspecified.
  const std::uint32_t type = core::checked_u32(item_type, "item type");
  slot_record(w, core::checked_u32(slot, "slot"), 1, core::checked_u32(qty, "qty"), type, value(item_type));
  return w.take();
}

core::Bytes empty_record(std::int64_t slot) {
  core::ByteWriter w;
  slot_record(w, core::checked_u32(slot, "slot"), 0, 0, EMPTY_TYPE, 0);
  return w.take();
}

core::Bytes occupancy_frame_body(std::span<const core::Bytes> records) {
  check_count(records.size(), "slot changes");
  core::ByteWriter w;
  w.u32(static_cast<std::uint32_t>(records.size()));
  // The records arrive as ready bytes of any length, so their count alone does not bound the body.
  // The running size starts at 4 for the count field and is tested before each append.
  std::size_t size = 4;
  for (const core::Bytes& r : records) {
    size += r.size();
    if (size > FRAME_BODY_MAX) throw core::ValueError("slot changes: the records do not fit one frame");
    w.bytes(r);
  }
  return w.take();
}

core::Bytes inventory_snapshot_body(const core::Json& inv, std::optional<std::int64_t> total_slots) {
  const std::int64_t total = total_slots.value_or(TOTAL_SLOTS);
  if (total < 0 || total > MAX_RECORDS) {
    throw core::ValueError("bag dump: " + std::to_string(total) + " slots do not fit one frame");
  }
  core::ByteWriter w;
  w.u32(static_cast<std::uint32_t>(total));
  for (std::int64_t slot = 0; slot < total; ++slot) {
    const core::Json* entry = nullptr;
    // Only the keys "0" to total - 1 are looked up, so entries under other keys are not sent. An
    // `inv` that is not an object gives a bag of empty slots.
    if (inv.is_object()) {
      if (auto it = inv.find(std::to_string(slot)); it != inv.end()) entry = &*it;
    }
    const auto s = static_cast<std::uint32_t>(slot);
    if (entry && entry->is_object() && !entry->empty()) {
      const std::uint32_t type = u32_member(*entry, "type");
      const std::uint32_t qty = u32_member(*entry, "qty");
      slot_record(w, s, 1, qty, type, value(type));
    } else {
      slot_record(w, s, 0, 0, EMPTY_TYPE, 0);
    }
  }
  return w.take();
}

core::Bytes descriptor_body(std::int64_t slot, std::int64_t item_type) {
  const EntryPtr entry = get(item_type);
  // Slot 10 gives "@IT:0000:000a:#Y"; four digits is a minimum, so a slot above 0xffff takes more.
  const std::string text = fmt::format("@IT:0000:{:04x}:#Y", slot) + entry->name + "#N#E" + entry->desc;
  core::ByteWriter w;
  w.u32(0);
  // One "?" for each character past ASCII: a UTF-8 lead byte and the bytes that continue it.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      w.u8(b);
      continue;
    }
    w.u8('?');
    // A lead byte swallows the continuation bytes after it, so the two bytes 0xc3 0xa9 give one
    // "?". A continuation byte without a lead gets a "?" of its own.
    if (b >= 0xc0) {
      while (i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xc0) == 0x80) ++i;
    }
  }
  w.u8(0);
  return w.take();
}

core::Bytes equipment_frame_body(const std::map<std::string, std::int64_t, std::less<>>& equipment) {
  core::ByteWriter w;
  w.u32(static_cast<std::uint32_t>(EQUIP_SLOTS.size()));
  // The loop follows EQUIP_SLOTS and not the map, so each doll slot gets a record, worn or not,
  // and its index is its place in that table.
  for (std::size_t d = 0; d < EQUIP_SLOTS.size(); ++d) {
    auto it = equipment.find(EQUIP_SLOTS[d]);
    w.u32(static_cast<std::uint32_t>(d))
        .u32(it == equipment.end() ? EMPTY_TYPE : core::checked_u32(it->second, "item type"));
  }
  return w.take();
}

// Stops the build if the protocol's record sizes move away from the 24 and 8 bytes the readers
// below step by.
static_assert(SLOT_RECORD_SIZE == proto::INV_RECORD && 8 == proto::EQUIP_RECORD);

namespace {

// Up to the count's whole records of `size` bytes after the count, each handed to `fn`.
template <class Fn>
void for_records(core::ByteView body, std::size_t size, Fn&& fn) {
  // Without this test the unsigned size - 4 below would wrap round to a huge number.
  if (body.size() < 4) return;
  // A 60-byte body has room for (60 - 4) / 24 = 2 whole records: a count of 5 reads two, a count
  // of 1 reads one and leaves the rest.
  const std::uint64_t n = std::min<std::uint64_t>(core::load_u32(body.data()), (body.size() - 4) / size);
  for (std::uint64_t i = 0; i < n; ++i) {
    core::ByteReader r(body.subspan(4 + i * size, size));
    fn(r);
  }
}

}  // namespace

std::vector<SlotRecord> read_slot_records(core::ByteView body) {
  std::vector<SlotRecord> out;
  for_records(body, SLOT_RECORD_SIZE, [&](core::ByteReader& r) {
    SlotRecord rec;
    rec.slot = r.u32();
    rec.flag = r.u32();
    rec.qty = r.u32();
    rec.type = r.u32();
    // The sixth word stays unread. Each record has a reader over its own bytes, so the next one
    // still starts in the right place.
    rec.value = r.u32();
    out.push_back(rec);
  });
  return out;
}

std::vector<WornRecord> read_equipment(core::ByteView body) {
  std::vector<WornRecord> out;
  for_records(body, 8, [&](core::ByteReader& r) {
    const std::uint32_t index = r.u32();
    out.push_back({index, r.u32()});
  });
  return out;
}

std::vector<StockRecord> read_shop_stock(core::ByteView body) {
  std::vector<StockRecord> out;
  for_records(body, SLOT_RECORD_SIZE, [&](core::ByteReader& r) {
    StockRecord rec;
    rec.position = r.u32();
    r.skip(8);  // the type again, then 1
    rec.type = r.u32();
    rec.price = r.u32();
    out.push_back(rec);
  });
  return out;
}

core::Bytes shop_stock_body(std::span<const StockRow> stock) {
  check_count(stock.size(), "shop stock");
  core::ByteWriter w;
  w.u32(static_cast<std::uint32_t>(stock.size()));
  for (std::size_t s = 0; s < stock.size(); ++s) {
    const std::uint32_t type = core::checked_u32(stock[s].type, "item type");
    // A row's place in `stock` becomes its position. The type goes out twice; read_shop_stock
    // skips the first copy and takes the second.
    w.u32(static_cast<std::uint32_t>(s))
        .u32(type)
        .u32(1)
        .u32(type)
        .u32(core::checked_u32(stock[s].price, "price"))
        .u32(0);
  }
  return w.take();
}

}  // namespace ks2::rules::items
