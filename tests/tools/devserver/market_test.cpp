// Marlo, the development world's stall keeper, in a whole conversation read back through
// the client's own session: she walks in a little after the entry, her stall (her script's
// listings) is browsed and bought from through the request layer, the stored purse paying
// and the stored bag taking the goods, and a little after the first look another buyer of
// her script takes a listing, so the browser sees the stall change.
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

struct MarketTest : ::testing::Test {
  MarketTest() : p(*env.shared, test_rig::ZAREDIR) {}
  void feed(const std::vector<Reply>& out) {
    for (const Reply& r : out) p.o.feed(r.opcode, r.subop, r.body);
  }
  std::int64_t gold() {
    const StoredCharacter who = env.stored(test_rig::ZAREDIR);
    return env.edit([&](auto& store) {
      return store.record(who.identity, who.id)->at("gold").template get<std::int64_t>();
    });
  }
  test_rig::StoredWorld env;
  test_rig::StoredPlay p;
};

TEST_F(MarketTest, MarlosStallSellsThroughTheStoreAndChangesUnderTheBrowser) {
  const auto start = Clock::now();
  feed(p.play.tick(start + STALL_KEEPER_AFTER + std::chrono::milliseconds(10)));
  ASSERT_TRUE(p.o.s.players.contains(STALL_KEEPER_ID));
  p.send(ns::OP_WORLD, ns::SUB_VENDOR_BROWSE, u32s({STALL_KEEPER_ID}));
  ASSERT_TRUE(p.o.s.vendor_stall);
  ASSERT_EQ(p.o.s.vendor_stall->items.size(), 3u);
  const std::int64_t before = gold();
  // Two of the ten potions in slot 2, at her 15 each.
  p.send(ns::OP_WORLD, ns::SUB_VENDOR_BUY, u32s({STALL_KEEPER_ID, ns::VENDOR_KIND_ITEM, 2, 2}));
  EXPECT_EQ(p.o.s.poll_vendor_answers().back(), (ns::VendorAnswer{ns::VENDOR_OK, 2, "Red Potion"}));
  EXPECT_EQ(gold(), before - 30);
  EXPECT_EQ(p.o.s.gold, static_cast<std::uint32_t>(before - 30));
  EXPECT_EQ(std::get<2>(p.o.s.vendor_stall->items[0]), 8u);
  // Another buyer takes the first listing while the character looks.
  ASSERT_TRUE(p.play.due());
  feed(p.play.tick(Clock::now() + RIVAL_BUYER_AFTER + std::chrono::milliseconds(10)));
  ASSERT_EQ(p.o.s.vendor_stall->items.size(), 2u);
  p.send(ns::OP_WORLD, ns::SUB_VENDOR_BUY, u32s({STALL_KEEPER_ID, ns::VENDOR_KIND_ITEM, 2, 1}));
  EXPECT_EQ(p.o.s.poll_vendor_answers().back().code, ns::VENDOR_SOLD);
  EXPECT_EQ(gold(), before - 30);
}

}  // namespace
}  // namespace ks2::devserver
