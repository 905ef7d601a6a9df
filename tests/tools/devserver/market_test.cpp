// The development server's trade in goods on the stored character, read back through the
// client's own session: a shop's stock with the stored gold, the character's own shop
// opened after the game server's checks against the stored bag and closed, and Marlo's
// stall browsed, bought from (the stored purse pays, the stored bag takes the goods) and
// changed by another buyer.
#include "tools/devserver/market.h"

#include <gtest/gtest.h>

#include "client/net/session.h"
#include "core/bytes.h"
#include "tests/tools/devserver/stored_play.h"

namespace ks2::devserver {
namespace {

namespace ns = client::net::session;

core::Bytes u32s(std::initializer_list<std::uint32_t> xs) {
  core::ByteWriter w;
  for (auto x : xs) w.u32(x);
  return w.take();
}

constexpr std::int64_t RED_POTION = 7001;

struct MarketTest : ::testing::Test {
  MarketTest() : bag(*env.core, env.stored(test_rig::ZAREDIR)) {
    env.edit([&](auto& store) { return seed_kit(store, bag.who(), dev_starting_kit()); });
  }
  std::vector<Reply> send(std::uint16_t op, std::uint16_t sub, core::Bytes body) {
    auto out = market.handle(test::frame(op, sub, std::move(body)), bag, now);
    for (const Reply& r : out) o.feed(r.opcode, r.subop, r.body);
    return out;
  }
  std::int64_t potions() {
    std::int64_t n = 0;
    for (const auto& [slot, stack] : bag.bag()) n += stack.first == RED_POTION ? stack.second : 0;
    return n;
  }
  test_rig::StoredWorld env;
  StoreBag bag;
  Market market;
  Clock::time_point now{};
  test::OfflineSession o;
};

TEST_F(MarketTest, TheStockTellsTheStoredGold) {
  send(ns::OP_STATUS, ns::SUB_SHOP_STOCK, u32s({1}));
  EXPECT_EQ(o.s.gold, static_cast<std::uint32_t>(bag.gold()));
}

TEST_F(MarketTest, TheCharactersOwnShopIsCheckedAgainstTheStoredBag) {
  ASSERT_EQ(bag.bag().at(0), (std::pair<std::int64_t, std::int64_t>{RED_POTION, 5}));
  const auto open_with = [&](std::string_view name, std::vector<ns::VendorListing> listed) {
    send(ns::OP_WORLD, ns::SUB_VENDOR_OPEN, ns::vendor_open_body(name, listed, {}));
    auto answers = o.s.poll_vendor_answers();
    return answers.empty() ? std::uint32_t{999} : answers.back().code;
  };
  EXPECT_EQ(open_with("  ", {{0, 10, 2}}), ns::VENDOR_NO_NAME);
  EXPECT_EQ(open_with("Aria", {}), ns::VENDOR_EMPTY);
  EXPECT_EQ(open_with("Aria", {{0, 0, 2}}), ns::VENDOR_BAD_LISTING);
  EXPECT_EQ(open_with("Aria", {{0, 10, 6}}), ns::VENDOR_BAD_LISTING);  // more than the stack
  EXPECT_EQ(open_with("Aria", {{90, 10}}), ns::VENDOR_BAD_LISTING);    // an empty slot
  EXPECT_FALSE(o.s.vendor_mine.open);
  EXPECT_EQ(open_with("Aria's Goods", {{0, 25, 2}}), ns::VENDOR_OK);
  EXPECT_TRUE(o.s.vendor_mine.open);
  EXPECT_EQ(o.s.vendor_mine.qtys, (std::map<std::uint32_t, std::uint32_t>{{0, 2}}));
  EXPECT_EQ(open_with("Again", {{0, 25}}), ns::VENDOR_OPEN_ALREADY);
  send(ns::OP_WORLD, ns::SUB_VENDOR_CLOSE, {});
  EXPECT_FALSE(o.s.vendor_mine.open);
}

TEST_F(MarketTest, MarlosStallSellsFromTheStoredPurseIntoTheStoredBag) {
  market.entered(1, 900, 950, now);
  for (const Reply& r : market.tick(now + STALL_KEEPER_AFTER)) o.feed(r.opcode, r.subop, r.body);
  ASSERT_EQ(o.s.players.size(), 1u);
  send(ns::OP_WORLD, ns::SUB_VENDOR_BROWSE, u32s({STALL_KEEPER_ID}));
  ASSERT_TRUE(o.s.vendor_stall);
  ASSERT_EQ(o.s.vendor_stall->items.size(), 3u);
  const std::int64_t gold = bag.gold(), held = potions();
  // Two of the ten potions in slot 2, at 15 each.
  send(ns::OP_WORLD, ns::SUB_VENDOR_BUY, u32s({STALL_KEEPER_ID, ns::VENDOR_KIND_ITEM, 2, 2}));
  EXPECT_EQ(bag.gold(), gold - 30);
  EXPECT_EQ(o.s.gold, static_cast<std::uint32_t>(gold - 30));
  EXPECT_EQ(potions(), held + 2);
  EXPECT_EQ(std::get<2>(o.s.vendor_stall->items[0]), 8u);
  EXPECT_EQ(o.s.poll_vendor_answers().back(), (ns::VendorAnswer{ns::VENDOR_OK, 2, "Red Potion"}));
  // More than listed, a slot not listed, another seller, the pet: refused, nothing moves.
  for (const auto& body : {u32s({STALL_KEEPER_ID, 0, 2, 9}), u32s({STALL_KEEPER_ID, 0, 7, 1}),
                           u32s({5, 0, 2, 1}), u32s({STALL_KEEPER_ID, 1, STALL_PET_UID, 1})}) {
    send(ns::OP_WORLD, ns::SUB_VENDOR_BUY, body);
    EXPECT_NE(o.s.poll_vendor_answers().back().code, ns::VENDOR_OK);
  }
  // A purse short of the price: refused by the store's purchase.
  env.edit([&](auto& store) {
    return store.edit(bag.who().identity, bag.who().id, [](core::Json& c) {
      c["gold"] = 10;
      return true;
    });
  });
  send(ns::OP_WORLD, ns::SUB_VENDOR_BUY, u32s({STALL_KEEPER_ID, 0, 2, 1}));
  EXPECT_EQ(o.s.poll_vendor_answers().back().code, ns::VENDOR_NO_GOLD);
  EXPECT_EQ(potions(), held + 2);
  // Another buyer takes the first listing while the character looks.
  for (const Reply& r : market.tick(*market.due())) o.feed(r.opcode, r.subop, r.body);
  ASSERT_EQ(o.s.vendor_stall->items.size(), 2u);
  send(ns::OP_WORLD, ns::SUB_VENDOR_BUY, u32s({STALL_KEEPER_ID, 0, 2, 1}));
  EXPECT_EQ(o.s.poll_vendor_answers().back().code, ns::VENDOR_SOLD);
}

}  // namespace
}  // namespace ks2::devserver
