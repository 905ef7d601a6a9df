// The development server's trade in goods, read back through the client's own session:
// a shop's stock, purchases and sales paid from and into the purse (and refused when the
// purse, the bag or the slot will not do), a quest item thrown away after the question,
// the character's own shop opened after the game server's checks and closed, and Marlo's
// stall browsed, bought from and changed by another buyer.
#include "tools/devserver/market.h"

#include <gtest/gtest.h>

#include "client/net/session.h"
#include "core/bytes.h"
#include "tests/support/item_tables.h"
#include "tests/support/mirror_frames.h"

namespace ks2::devserver {
namespace {

namespace ns = client::net::session;
using core::Json;

core::Bytes u32s(std::initializer_list<std::uint32_t> xs) {
  core::ByteWriter w;
  for (auto x : xs) w.u32(x);
  return w.take();
}

core::Bytes qty_slot(std::uint16_t qty, std::uint16_t slot, std::optional<std::uint8_t> mode = std::nullopt) {
  core::ByteWriter w;
  w.u16(qty).u16(slot);
  if (mode) w.u8(*mode);
  return w.take();
}

class MarketTest : public test::ItemTablesTest {
 protected:
  void SetUp() override {
    test::ItemTablesTest::SetUp();
    Json potion = entry(7001, "Red Potion", 10);
    potion["stackable"] = true;
    potion["max_stack"] = 99;
    Json letter = entry(7002, "Old Letter", 5);
    letter["quest"] = true;
    put_items("items.json",
              Json::array({potion, letter, entry(7004, "Copper Ring", 15), entry(7005, "Great Potion", 40)}));
    put_json(
        "shops.json",
        Json{{"shops", Json::array({Json{{"id", 1},
                                         {"items", Json::array({Json{{"type", 7001}, {"price", 30}},
                                                                Json{{"type", 7004}, {"price", 70}}})}}})}});
  }
  // Sends one request; every answer goes through the client's session.
  std::vector<Reply> send(std::uint16_t op, std::uint16_t sub, core::Bytes body) {
    auto out = market.handle(test::frame(op, sub, std::move(body)), bag, purse, now);
    for (const Reply& r : out) o.feed(r.opcode, r.subop, r.body);
    return out;
  }
  Market market;
  Market::Bag bag{{0, {7001, 5}}, {3, {7002, 1}}, {4, {7004, 1}}};
  std::int64_t purse = 100;
  Clock::time_point now{};
  test::OfflineSession o;
};

TEST_F(MarketTest, BuyingAndSellingAtTheShop) {
  send(ns::OP_STATUS, ns::SUB_SHOP_STOCK, u32s({1}));
  ASSERT_EQ(o.s.shop_stock.size(), 2u);
  EXPECT_EQ(o.s.shop_stock[1].type, 7004u);
  EXPECT_EQ(o.s.shop_stock[1].price, 70u);
  EXPECT_EQ(o.s.gold, 100u);
  struct Case {
    const char* what;
    std::uint16_t sub;
    core::Bytes body;
    std::uint32_t code;
    std::int64_t purse;
    Market::Bag bag;
  };
  const Case cases[] = {
      {"two potions onto the stack",
       ns::SUB_BUY,
       qty_slot(2, 0),
       ns::BUY_OK,
       40,
       {{0, {7001, 7}}, {3, {7002, 1}}, {4, {7004, 1}}}},
      {"a ring the purse cannot pay",
       ns::SUB_BUY,
       qty_slot(1, 1),
       1,
       40,
       {{0, {7001, 7}}, {3, {7002, 1}}, {4, {7004, 1}}}},
      {"a shop slot that is not there",
       ns::SUB_BUY,
       qty_slot(1, 9),
       1,
       40,
       {{0, {7001, 7}}, {3, {7002, 1}}, {4, {7004, 1}}}},
      {"three potions to the Buyer at the store's price",
       ns::SUB_SELL,
       qty_slot(3, 0),
       ns::BUY_OK,
       130,
       {{0, {7001, 4}}, {3, {7002, 1}}, {4, {7004, 1}}}},
      {"more than the stack",
       ns::SUB_SELL,
       qty_slot(9, 0),
       1,
       130,
       {{0, {7001, 4}}, {3, {7002, 1}}, {4, {7004, 1}}}},
      {"a quest item is not sold",
       ns::SUB_SELL,
       qty_slot(1, 3),
       1,
       130,
       {{0, {7001, 4}}, {3, {7002, 1}}, {4, {7004, 1}}}},
      {"the ring, sold whole",
       ns::SUB_SELL,
       qty_slot(1, 4),
       ns::BUY_OK,
       200,
       {{0, {7001, 4}}, {3, {7002, 1}}}},
      {"the question before a quest item goes",
       ns::SUB_SELL,
       qty_slot(1, 3, ns::DISPOSE_ASK),
       ns::SELL_CONFIRM,
       200,
       {{0, {7001, 4}}, {3, {7002, 1}}}},
      {"thrown away", ns::SUB_SELL, qty_slot(1, 3, ns::DISPOSE_GO), ns::BUY_OK, 200, {{0, {7001, 4}}}},
  };
  for (const Case& c : cases) {
    const auto out = send(ns::OP_SHOP, c.sub, c.body);
    ASSERT_FALSE(out.empty()) << c.what;
    EXPECT_EQ(core::load_u32(out[0].body.data()), c.code) << c.what;
    EXPECT_EQ(purse, c.purse) << c.what;
    EXPECT_EQ(bag, c.bag) << c.what;
    EXPECT_EQ(market.bag_changed(), c.code != 1 && c.code != ns::SELL_CONFIRM) << c.what;
  }
  EXPECT_EQ(o.s.gold, 200u);
}

TEST_F(MarketTest, TheCharactersOwnShop) {
  const auto open_with = [&](std::string_view name, std::vector<ns::VendorListing> listed) {
    const auto out = send(ns::OP_WORLD, ns::SUB_VENDOR_OPEN, ns::vendor_open_body(name, listed, {}));
    auto answers = o.s.poll_vendor_answers();
    return answers.empty() ? std::uint32_t{999} : answers.back().code;
  };
  EXPECT_EQ(open_with("  ", {{0, 10, 2}}), ns::VENDOR_NO_NAME);
  EXPECT_EQ(open_with("Aria", {}), ns::VENDOR_EMPTY);
  EXPECT_EQ(open_with("Aria", {{0, 0, 2}}), ns::VENDOR_BAD_LISTING);
  EXPECT_EQ(open_with("Aria", {{0, 10, 6}}), ns::VENDOR_BAD_LISTING);  // more than the stack
  EXPECT_EQ(open_with("Aria", {{9, 10}}), ns::VENDOR_BAD_LISTING);     // an empty slot
  EXPECT_EQ(open_with("Aria", {{3, 10}}), ns::VENDOR_QUEST_ITEM);
  EXPECT_FALSE(o.s.vendor_mine.open);
  EXPECT_EQ(open_with("Aria's Goods", {{0, 25, 2}, {4, 2'000'000'000, 1}}), ns::VENDOR_OK);
  EXPECT_TRUE(o.s.vendor_mine.open);
  EXPECT_EQ(o.s.vendor_mine.name, "Aria's Goods");
  EXPECT_EQ(o.s.vendor_mine.items,
            (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 25}, {4, 2'000'000'000}}));
  EXPECT_EQ(o.s.vendor_mine.qtys, (std::map<std::uint32_t, std::uint32_t>{{0, 2}, {4, 1}}));
  EXPECT_EQ(open_with("Again", {{0, 25}}), ns::VENDOR_OPEN_ALREADY);
  send(ns::OP_WORLD, ns::SUB_VENDOR_CLOSE, {});
  EXPECT_FALSE(o.s.vendor_mine.open);
  EXPECT_EQ(o.s.poll_vendor_answers().back().code, ns::VENDOR_CLOSED);
}

TEST_F(MarketTest, MarlosStall) {
  // Marlo walks in a moment after the character.
  EXPECT_FALSE(market.due());
  market.entered(1, 900, 950, now);
  ASSERT_EQ(market.due(), now + STALL_KEEPER_AFTER);
  const auto presence = market.tick(now + STALL_KEEPER_AFTER);
  ASSERT_EQ(presence.size(), 1u);
  EXPECT_EQ(presence[0].subop, ns::SUB_PLAYER_HERE);
  o.feed(presence[0].opcode, presence[0].subop, presence[0].body);
  ASSERT_EQ(o.s.players.size(), 1u);
  purse = 1000;
  EXPECT_FALSE(market.due());
  send(ns::OP_WORLD, ns::SUB_VENDOR_BROWSE, u32s({STALL_KEEPER_ID}));
  ASSERT_TRUE(o.s.vendor_stall);
  EXPECT_EQ(o.s.vendor_stall->seller, STALL_KEEPER_ID);
  EXPECT_EQ(o.s.vendor_stall->name, STALL_NAME);
  ASSERT_EQ(o.s.vendor_stall->items.size(), 3u);
  ASSERT_EQ(o.s.vendor_stall->pets.size(), 1u);
  EXPECT_EQ(o.s.vendor_stall->pets[0].first.uid, STALL_PET_UID);
  ASSERT_TRUE(market.due());
  // Two of the ten potions in slot 2, at 15 each.
  send(ns::OP_WORLD, ns::SUB_VENDOR_BUY, u32s({STALL_KEEPER_ID, ns::VENDOR_KIND_ITEM, 2, 2}));
  EXPECT_EQ(purse, 970);
  EXPECT_EQ(bag.at(0), (std::pair<std::int64_t, std::int64_t>{7001, 7}));
  EXPECT_EQ(std::get<2>(o.s.vendor_stall->items[0]), 8u);
  EXPECT_EQ(o.s.poll_vendor_answers().back(), (ns::VendorAnswer{ns::VENDOR_OK, 2, "Red Potion"}));
  // More than listed, a slot not listed, another seller, the pet: refused, nothing moves.
  for (const auto& body : {u32s({STALL_KEEPER_ID, 0, 2, 9}), u32s({STALL_KEEPER_ID, 0, 7, 1}),
                           u32s({5, 0, 2, 1}), u32s({STALL_KEEPER_ID, 1, STALL_PET_UID, 1})}) {
    send(ns::OP_WORLD, ns::SUB_VENDOR_BUY, body);
    EXPECT_NE(o.s.poll_vendor_answers().back().code, ns::VENDOR_OK);
  }
  EXPECT_EQ(purse, 970);
  // Another buyer takes the first listing while the character looks.
  const auto version = o.s.vendor_stall_version;
  for (const Reply& r : market.tick(*market.due())) o.feed(r.opcode, r.subop, r.body);
  EXPECT_EQ(o.s.vendor_stall_version, version + 1);
  ASSERT_EQ(o.s.vendor_stall->items.size(), 2u);
  EXPECT_EQ(std::get<0>(o.s.vendor_stall->items[0]), 5u);
  EXPECT_FALSE(market.due());
  send(ns::OP_WORLD, ns::SUB_VENDOR_BUY, u32s({STALL_KEEPER_ID, 0, 2, 1}));
  EXPECT_EQ(o.s.poll_vendor_answers().back().code, ns::VENDOR_SOLD);
}

}  // namespace
}  // namespace ks2::devserver
