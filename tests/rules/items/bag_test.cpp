/*
 * Checks the bodies that carry bag slots, worn items and shop stock, then feeds them to the
 * matching readers. Expected bytes are spelled out word by word with u32s and joined with cat, so
 * a field that moves or changes size shows up as a difference. The bodies share one shape, a count
 * followed by fixed-size records: 24 bytes for a slot or stock row, 8 for a worn place. An item's
 * value comes from the item tables, so an item added with put_items must be in place before the
 * body is built.
 */
#include "rules/items/bag.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "core/error.h"
#include "tests/support/item_tables.h"

namespace ks2::rules::items {
namespace {

using core::Bytes;
using core::Json;

Bytes u32s(std::initializer_list<std::uint32_t> values) {
  core::ByteWriter w;
  for (std::uint32_t v : values) w.u32(v);
  return w.take();
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

class BagTest : public test::ItemTablesTest {};

TEST_F(BagTest, SlotMap) {
  EXPECT_EQ(TOTAL_SLOTS, 96);
  // Neither argument changes the answer: four bags are open for each combination tried.
  for (auto [reborn, royal] : {std::pair{0, false}, {3, true}, {0, true}})
    EXPECT_EQ(bags_open(reborn, royal), 4);
  EXPECT_EQ(bags_open(), 4);
  EXPECT_EQ(open_slots(0), 96);
}

TEST_F(BagTest, SlotRecords) {
  // An empty slot is a full 24-byte record whose type is 65535. That is stored as a 32-bit word,
  // so only two of its four bytes are FF.
  EXPECT_EQ(empty_record(7),
            (Bytes{7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // The arguments come as slot, type, quantity, but the record holds slot, flag, quantity, type,
  // value and a zero. Swapping the two middle ones would still build, so the numbers here all
  // differ. The 400 is looked up from the item tables.
  EXPECT_EQ(occupancy_record(3, 108, 5), u32s({3, 1, 5, 108, 400, 0}));
  EXPECT_EQ(occupancy_record(3, 424242, 0), u32s({3, 1, 0, 424242, 0, 0}));  // unknown: value 0
  EXPECT_EQ(occupancy_frame_body({}), u32s({0}));
  const std::vector<Bytes> records{occupancy_record(1, 108, 2), empty_record(9)};
  EXPECT_EQ(occupancy_frame_body(records), cat({u32s({2}), records[0], records[1]}));
  // Each row breaks one argument: a slot below zero, a type one past the 32-bit range and a
  // quantity below zero.
  for (auto [slot, type, qty] : {std::tuple{-1LL, 1LL, 1LL}, {1, 4294967296LL, 1}, {1, 1, -2}}) {
    EXPECT_THROW(occupancy_record(slot, type, qty), core::ValueError) << slot << " " << type << " " << qty;
  }
}

TEST_F(BagTest, FullDump) {
  const Bytes empty = inventory_snapshot_body(Json::object());
  // The count takes 4 bytes and 96 records take 24 each: 4 + 2304 = 2308. Empty slots are sent as
  // records too, so the size does not depend on what the bag holds.
  ASSERT_EQ(empty.size(), 2308u);
  Bytes expected = u32s({96});
  for (std::uint32_t s = 0; s < 96; ++s) {
    const Bytes r = u32s({s, 0, 0, 65535, 0, 0});
    expected.insert(expected.end(), r.begin(), r.end());
  }
  EXPECT_EQ(empty, expected);

  put_items("items.json", Json::array({test::ItemTablesTest::entry(21085, "Mantle", 12)}));
  // Slot 5 holds an empty record and counts as empty. Slot 7 gives its type as text and a quantity
  // of 0, yet counts as occupied. Slot 30 lies past the 24 slots asked for, and "x" is no slot
  // number, so both are left out.
  const Json inv = {{"3", {{"type", 21085}, {"qty", 1}}},
                    {"5", Json::object()},
                    {"7", {{"type", "108"}, {"qty", 0}}},
                    {"30", {{"type", 1}, {"qty", 1}}},
                    {"x", {{"type", 1}, {"qty", 1}}}};
  const Bytes dump = inventory_snapshot_body(inv, 24);
  Bytes want = u32s({24});
  for (std::uint32_t s = 0; s < 24; ++s) {
    const Bytes r = s == 3   ? u32s({3, 1, 1, 21085, 12, 0})
                    : s == 7 ? u32s({7, 1, 0, 108, 400, 0})
                             : u32s({s, 0, 0, 65535, 0, 0});
    want.insert(want.end(), r.begin(), r.end());
  }
  EXPECT_EQ(dump, want);

  // A record with a type but no quantity is an error and not an empty slot.
  EXPECT_THROW(inventory_snapshot_body(Json{{"1", {{"type", 5}}}}), core::ValueError);
  EXPECT_THROW(inventory_snapshot_body(Json{{"1", {{"type", -5}, {"qty", 1}}}}), core::ValueError);
  // The slot count is bounded by what one frame carries.
  EXPECT_EQ(inventory_snapshot_body(Json::object(), MAX_RECORDS).size(), 4u + 24u * MAX_RECORDS);
  EXPECT_LE(4u + 24u * MAX_RECORDS, FRAME_BODY_MAX);
  EXPECT_THROW(inventory_snapshot_body(Json::object(), MAX_RECORDS + 1), core::ValueError);
  EXPECT_THROW(inventory_snapshot_body(Json::object(), -1), core::ValueError);
  EXPECT_EQ(inventory_snapshot_body(Json::object(), 0), u32s({0}));
}

TEST_F(BagTest, WornSet) {
  Bytes none = u32s({7});
  for (std::uint32_t d = 0; d < 7; ++d) {
    const Bytes r = u32s({d, 65535});
    none.insert(none.end(), r.begin(), r.end());
  }
  EXPECT_EQ(equipment_frame_body({}), none);
  Bytes ring = none;
  const Bytes last = u32s({6, 930});
  // The ring is place 6, the last of the seven, so its place and type are the final 8 bytes of the
  // body. The "tail" entry below names no place and changes nothing.
  std::copy(last.begin(), last.end(), ring.end() - 8);
  EXPECT_EQ(equipment_frame_body({{"ring", 930}, {"tail", 5}}), ring);
  EXPECT_THROW(equipment_frame_body({{"ring", -1}}), core::ValueError);
}

TEST_F(BagTest, ShopStock) {
  EXPECT_EQ(shop_stock_body({}), u32s({0}));
  const std::vector<StockRow> rows{{547, 300}, {108, 0}};
  // Each stock row is six words: its position, the type, a 1, the type again, the row's second
  // number and a zero. That makes 24 bytes, the same as a slot record.
  EXPECT_EQ(shop_stock_body(rows), u32s({2, 0, 547, 1, 547, 300, 0, 1, 108, 1, 108, 0, 0}));
  const std::vector<StockRow> bad{{547, 4294967296LL}};
  EXPECT_THROW(shop_stock_body(bad), core::ValueError);
}

// What the server writes reads back on the client; a count beyond the body reads the whole
// records there, and a body under a count reads none.
TEST_F(BagTest, ReadersTakeWhatTheWritersWrote) {
  const std::vector<Bytes> changed{occupancy_record(3, 547, 2), empty_record(9)};
  const std::vector<SlotRecord> slots = read_slot_records(occupancy_frame_body(changed));
  ASSERT_EQ(slots.size(), 2u);
  EXPECT_EQ((std::vector<std::uint32_t>{slots[0].slot, slots[0].flag, slots[0].qty, slots[0].type}),
            (std::vector<std::uint32_t>{3, 1, 2, 547}));
  // An empty slot reads back with type 0xFFFF, not 0, so callers must test for that or for the
  // flag.
  EXPECT_EQ(slots[1], (SlotRecord{9, 0, 0, 0xFFFF, 0}));
  EXPECT_EQ(read_slot_records(inventory_snapshot_body(Json::object(), 5)).size(), 5u);
  EXPECT_EQ(read_equipment(equipment_frame_body({{"ring", 930}})).back(), (WornRecord{6, 930}));
  EXPECT_EQ(read_equipment(equipment_frame_body({})).size(), 7u);
  const std::vector<StockRow> rows{{547, 300}, {108, 0}};
  EXPECT_EQ(read_shop_stock(shop_stock_body(rows)), (std::vector<StockRecord>{{0, 547, 300}, {1, 108, 0}}));
  struct Case {
    const char* what;
    Bytes body;
    std::size_t slots, worn;
  };
  // The readers trust the bytes present over the count. In the last case 32 bytes follow the
  // count: one whole 24-byte slot record with 8 left over, but four whole 8-byte worn records. In
  // the third, 8 bytes are too few for a slot and just enough for one worn place.
  const Case cases[] = {
      {"nothing", {}, 0, 0},
      {"a count alone", u32s({3}), 0, 0},
      {"a huge count over one worn record", u32s({0xFFFFFFFF, 6, 930}), 0, 1},
      {"one slot record and a cut one", cat({u32s({9, 1, 1, 2, 547, 0, 0}), u32s({2, 1})}), 1, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(read_slot_records(c.body).size(), c.slots);
    EXPECT_EQ(read_shop_stock(c.body).size(), c.slots);
    EXPECT_EQ(read_equipment(c.body).size(), c.worn);
  }
}

}  // namespace
}  // namespace ks2::rules::items
