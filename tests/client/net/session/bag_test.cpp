// The bag family's merges: slot deltas and the pending item uses they resolve,
// containers, the vault and its piece tail, the bag's cap.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include "client/net/session.h"
#include "rules/holy/install.h"
#include "rules/items/bonus.h"
#include "tests/support/hex_bytes.h"
#include "tests/support/mirror_frames.h"

namespace ks2::client::net::session {
namespace {

using core::Bytes;
using test::cat;
using test::u32s;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// One bag record: slot, flag, quantity, item type, value, extra.
Bytes rec(std::uint32_t slot, std::uint32_t qty, std::uint32_t type) {
  return u32s({slot, 0, qty, type, 0, 0});
}

Bytes bag(std::initializer_list<Bytes> records) {
  Bytes out = u32s({static_cast<std::uint32_t>(records.size())});
  for (const Bytes& r : records) out.insert(out.end(), r.begin(), r.end());
  return out;
}

class Bag : public ::testing::Test {
 protected:
  void SetUp() override {
    o.feed(OP_STATUS, SUB_INVENTORY, bag({rec(1, 5, 200), rec(2, 1, 300), rec(3, 9, 400)}));
  }
  test::OfflineSession o;
  Session& s = o.s;
};

TEST_F(Bag, DeltasMergeAndEmptyMarksRemove) {
  o.feed(OP_STATUS, SUB_INVENTORY_DELTA, bag({rec(2, 0, 300), rec(4, 2, 500), rec(9, 3, EMPTY_ITEM_TYPE)}));
  EXPECT_EQ(s.inventory, (std::map<std::uint32_t, Stack>{{1, {200, 5}}, {3, {400, 9}}, {4, {500, 2}}}));
  o.feed(OP_STATUS, SUB_INVENTORY_DELTA, Bytes{1, 0});  // under 4 bytes: nothing
  EXPECT_EQ(s.inventory.size(), 3u);
  o.feed(OP_STATUS, SUB_INVENTORY, Bytes{});  // an empty bag push empties the bag
  EXPECT_THAT(s.inventory, IsEmpty());
}

TEST_F(Bag, PendingUsesAreReportedOnceWhenConsumed) {
  s._note_use(1, 0);
  s._note_use(2, 77);
  s._note_use(5, 0);  // an empty slot: nothing to wait for
  EXPECT_EQ(s._pending_uses.size(), 2u);
  o.feed(OP_STATUS, SUB_INVENTORY_DELTA, bag({rec(3, 9, 400)}));  // other slots: all stay
  EXPECT_EQ(s._pending_uses.size(), 2u);
  o.feed(OP_STATUS, SUB_INVENTORY_DELTA, bag({rec(2, 0, 300)}));  // emptied
  EXPECT_THAT(s.poll_used_items(), ElementsAre(UsedItem{77, 300}));
  o.feed(OP_STATUS, SUB_INVENTORY_DELTA, bag({rec(2, 0, 300)}));
  EXPECT_THAT(s.poll_used_items(), IsEmpty());
  EXPECT_THAT(s._pending_uses, ElementsAre(PendingUse{1, 5, 200, 0}));
}

TEST_F(Bag, RefusedUsesLeaveWithoutAReport) {
  struct Row {
    std::uint32_t qty, type;
    bool reported;
  };
  for (const Row& row : {Row{5, 200, false}, Row{7, 200, false}, Row{4, 200, true}, Row{5, 201, true}}) {
    s.inventory[1] = {200, 5};
    s._note_use(1, 3);
    o.feed(OP_STATUS, SUB_INVENTORY_DELTA, bag({rec(1, row.qty, row.type)}));
    EXPECT_THAT(s._pending_uses, IsEmpty());
    EXPECT_EQ(s.poll_used_items().size(), row.reported ? 1u : 0u) << row.qty << " of " << row.type;
  }
}

TEST_F(Bag, TwoUsesOfOneSlotResolveTogether) {
  s._note_use(3);
  s._note_use(3);
  o.feed(OP_STATUS, SUB_INVENTORY_DELTA, bag({rec(3, 8, 400)}));
  EXPECT_THAT(s.poll_used_items(), ElementsAre(UsedItem{0, 400}, UsedItem{0, 400}));
}

TEST_F(Bag, PendingUsesAreCapped) {
  for (std::size_t i = 0; i < PENDING_USES_MAX + 5; ++i) s._note_use(1);
  EXPECT_EQ(s._pending_uses.size(), PENDING_USES_MAX);
}

TEST_F(Bag, ContainerDropsItsPendingUsesWithoutAReport) {
  s._note_use(1);
  s._note_use(3);
  o.feed(OP_STATUS, SUB_CONTAINER, u32s({1, 200, 0xFFFFFFFF, 7, 2}));  // count past the body: one row
  EXPECT_THAT(s.poll_containers(), ElementsAre(Container{1, 200, {{7, 2}}}));
  EXPECT_THAT(s._pending_uses, ElementsAre(PendingUse{3, 9, 400, 0}));
  EXPECT_THAT(s.poll_used_items(), IsEmpty());
}

TEST_F(Bag, ShapeWithNoFormIsEmpty) {
  o.feed(OP_STATUS, SUB_SHAPE, u32s({0, 44, 30, 1}));
  EXPECT_EQ(s.shape, Shape{});
  EXPECT_EQ(s.shape_version, 1u);
}

TEST_F(Bag, EffectsAreReplacedWholeEvenByNone) {
  o.feed(OP_STATUS, SUB_EFFECTS, u32s({1, 4, 60}));
  EXPECT_EQ(s.effects, (std::map<std::uint32_t, double>{{4, 160.0}}));
  o.feed(OP_STATUS, SUB_EFFECTS, u32s({0}));
  EXPECT_THAT(s.effects, IsEmpty());
  EXPECT_EQ(s.effects_version, 2u);
  o.feed(OP_STATUS, SUB_EFFECTS, u32s({0xFFFFFFFF, 4, 1}));  // a hostile count ends at the body
  EXPECT_EQ(s.effects.size(), 1u);
}

TEST_F(Bag, GuildVaultLeavesTheOwnBank) {
  const Bytes head = cat({u32s({0, 4}), Bytes(8, 0), u32s({10, 2, 1, 5, 1, 1, 6, 2})});
  o.feed(OP_STATUS, SUB_BANK_STATE, head);
  ASSERT_TRUE(s.guild_bank);
  EXPECT_EQ(s.guild_bank->rows, (std::map<std::uint32_t, Stack>{{1, {6, 2}}}));
  EXPECT_FALSE(s.guild_bank->has_pin || s.guild_bank->open);
  EXPECT_FALSE(s.bank);
  EXPECT_EQ(s.bank_version, 0u);
  EXPECT_EQ(s.guild_bank_version, 1u);
}

TEST(PieceTail, ReadsThreeBodiesAndCutsTheLastAtTheEnd) {
  const Bytes gems = u32s({1, 3, 71, 0, 72});
  const Bytes stones = u32s({1, 4, 2, 0, 1, 1, 2, 2});
  const auto len = [](const Bytes& b) { return u32s({static_cast<std::uint32_t>(b.size())}); };
  const Bytes whole = cat({len(gems), gems, u32s({0}), len(stones), stones});
  const PieceTail t = parse_piece_tail(whole, 0);
  EXPECT_EQ(t.gems, (GemsBySlot{{3, {71, 72}}}));
  EXPECT_THAT(t.holy, IsEmpty());
  EXPECT_EQ(t.stones.at(4).grade, 2u);
  // The third part cut short is read as far as it goes: its stone is not whole.
  const PieceTail cut = parse_piece_tail(test::cut(whole, whole.size() - 1), 0);
  EXPECT_EQ(cut.gems, t.gems);
  EXPECT_THAT(cut.stones, IsEmpty());
  // A first or second part cut short leaves the next length missing: all three empty.
  EXPECT_EQ(parse_piece_tail(test::cut(whole, len(gems).size() + gems.size() - 1), 0), PieceTail{});
  EXPECT_EQ(parse_piece_tail(whole, whole.size() + 3), PieceTail{});
  EXPECT_EQ(parse_piece_tail(u32s({0xFFFFFFFF}), 0), PieceTail{});
  // Three empty parts are the three readers' empty results.
  EXPECT_EQ(parse_piece_tail(u32s({0, 0, 0}), 0), PieceTail{});
  // Offsets and declared lengths near the top of the range never wrap.
  EXPECT_EQ(parse_piece_tail(whole, std::numeric_limits<std::uint64_t>::max() - 2), PieceTail{});
  EXPECT_EQ(parse_piece_tail(u32s({0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}), 0), PieceTail{});
}

TEST(PieceTail, HolyLinesAreTheHolySetRulesReadingKeyedBySlot) {
  // A stand-in reader: one record under the slot the body's first word names.
  rules::items::set_holy_lines_reader([](core::ByteView body) {
    rules::items::HolyPieces out;
    if (body.size() >= 4) out.first[core::load_u32(body.data())] = core::Json{{"bytes", body.size()}};
    return out;
  });
  const Bytes holy = u32s({6, 1, 2});
  const Bytes tail = cat({u32s({0}), u32s({static_cast<std::uint32_t>(holy.size())}), holy, u32s({0})});
  const PieceTail t = parse_piece_tail(tail, 0);
  rules::items::set_holy_lines_reader({});
  EXPECT_EQ(t.holy, (HolyBySlot{{6, core::Json{{"bytes", 12}}}}));
  // Without the holy-set rules the lines read as none.
  EXPECT_THAT(parse_piece_tail(tail, 0).holy, IsEmpty());
}

// Holy-lines pushes as the server sent them, read by the Holy Set's own reader.
TEST(HolyLinesPush, EachPushReplacesTheLinesWhole) {
  rules::holy::install();
  test::OfflineSession o;
  // Bag slot 5: white str 14, rolled Neglect fire 8, asking Stamina.
  o.feed(OP_STATUS, SUB_HOLY_LINES,
         test::bytes_of("0100000005000000010000000000000001000000000000000500000"
                        "00e000000010000002d0000000800000000000000010000000500000002000000"));
  EXPECT_EQ(o.s.holy_version, 1u);
  ASSERT_EQ(o.s.bag_holy.size(), 1u);
  EXPECT_EQ(o.s.bag_holy.at(5).dump(),
            R"({"base":[["b","str",14]],"fixed":[],"rolled":[["n","fire",8]],"need":"vit"})");
  EXPECT_TRUE(o.s.worn_holy.empty());
  // The worn armor (WORN_BASE + 2) with its Melee line, struck; no bag piece any more.
  o.feed(OP_STATUS, SUB_HOLY_LINES,
         test::bytes_of("0100000002100000010000000000000000000000000000001100000013000000"
                        "010000000210000000000000"));
  EXPECT_EQ(o.s.holy_version, 2u);
  EXPECT_TRUE(o.s.bag_holy.empty());
  EXPECT_EQ(o.s.worn_holy.at("armor").dump(),
            R"({"base":[["b","res_physical",19]],"fixed":[],"rolled":[],"rainbow":true})");
  // A push cut short still counts, with what it holds.
  o.feed(OP_STATUS, SUB_HOLY_LINES, test::bytes_of("01000000"));
  EXPECT_EQ(o.s.holy_version, 3u);
  EXPECT_TRUE(o.s.worn_holy.empty());
  // The vault's piece tail carries the same body, keyed by the vault's slots.
  const Bytes holy =
      test::bytes_of("01000000070000000100000000000000000000000000000005000000100000000000000000000000");
  const Bytes tail = cat({u32s({0}), u32s({static_cast<std::uint32_t>(holy.size())}), holy, u32s({0})});
  EXPECT_EQ(parse_piece_tail(tail, 0).holy.at(7).dump(),
            R"({"base":[["b","str",16]],"fixed":[],"rolled":[]})");
  rules::items::set_holy_lines_reader({});
  rules::items::set_holy_bonus({});
}

TEST_F(Bag, TheBagIsCapped) {
  Bytes many = u32s({static_cast<std::uint32_t>(INVENTORY_SLOTS_MAX + 10)});
  for (std::uint32_t i = 0; i < INVENTORY_SLOTS_MAX + 10; ++i) {
    const Bytes r = rec(1000 + i, 1, 5);
    many.insert(many.end(), r.begin(), r.end());
  }
  o.feed(OP_STATUS, SUB_INVENTORY_DELTA, many);
  EXPECT_EQ(s.inventory.size(), INVENTORY_SLOTS_MAX);
  o.feed(OP_STATUS, SUB_INVENTORY, many);
  EXPECT_EQ(s.inventory.size(), INVENTORY_SLOTS_MAX);
}

// A full bag push is read once: its stacks by slot and the slots in the push's order, a
// slot named again keeping its first place and its last stack, an emptied one left out.
TEST(BagRecords, AFullPushGivesItsStacksAndTheirOrderInOneRead) {
  const Bytes body = cat({u32s({4}), rec(5, 1, 300), rec(2, 2, 400), rec(5, 3, 500), rec(9, 0, 600)});
  std::vector<std::uint32_t> order{77};
  EXPECT_EQ(parse_inventory(body, &order),
            (std::map<std::uint32_t, Stack>{{2, Stack{400, 2}}, {5, Stack{500, 3}}}));
  EXPECT_EQ(order, (std::vector<std::uint32_t>{5, 2}));
  test::OfflineSession offline;
  offline.feed(OP_STATUS, SUB_INVENTORY, body);
  EXPECT_EQ(offline.s.inventory_order, (std::vector<std::uint32_t>{5, 2}));
  EXPECT_EQ(offline.s.inventory.at(5), (Stack{500, 3}));
}

TEST(BagRecords, CountsPastTheBodyReadTheWholeRecords) {
  const Bytes body = cat({u32s({0xFFFFFFFF}), rec(1, 2, 3), Bytes{1, 2, 3}});
  EXPECT_EQ(parse_inventory(body).size(), 1u);
  // A dump leaves an empty record out; it does not empty a slot an earlier record filled.
  const Bytes again = cat({u32s({2}), rec(1, 2, 3), rec(1, 0, 3)});
  EXPECT_EQ(parse_inventory(again), (std::map<std::uint32_t, Stack>{{1, Stack{3, 2}}}));
  EXPECT_EQ(parse_shop_stock(body).size(), 1u);
  EXPECT_EQ(parse_equipment(u32s({9, 6, 70, 7, 80})), (std::map<std::string, std::uint32_t>{{"ring", 70}}));
  // A grid that claims more faces than the answer holds is no answer at all.
  EXPECT_EQ(parse_lottery(u32s({1, 2, 0xFFFFFFFF, 4})), std::nullopt);
  EXPECT_EQ(parse_lottery(u32s({1, 2, 2, 4})), std::nullopt);
  EXPECT_EQ(parse_lottery(u32s({1, 2, 2, 4, 5})), (Lottery{1, 2, {4, 5}, ""}));
  // A label whose length byte runs past the end keeps the bytes that are there.
  EXPECT_EQ(parse_lottery(cat({u32s({1, 2, 0}), Bytes{9, 'a', 'b'}})), (Lottery{1, 2, {}, "ab"}));
}

}  // namespace
}  // namespace ks2::client::net::session
