// Marlo, the development world's stall keeper, in a whole conversation read back through
// the client's own session: she walks in a little after the entry, her stall (opened on her
// stored bag at the world's listing prices) is browsed and bought from through the request
// layer, the buyer's stored purse paying hers and her stored bag giving the goods; a little
// after the first look another buyer takes a listing, so the browser sees the stall change;
// opened again, her stock is restocked first.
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
  // A stored figure of the character `who` (the player's, or Marlo's with her own identity).
  std::int64_t stored(const StoredCharacter& who, const char* key) {
    return env.edit([&](auto& store) {
      return store.record(who.identity, who.id)->at(key).template get<std::int64_t>();
    });
  }
  // How many of `type` Marlo's stored bag holds.
  std::int64_t keeper_holds(std::int64_t type) {
    return env.edit([&](auto& store) {
      const StoredCharacter marlo = stall_keeper(store);
      std::int64_t n = 0;
      for (const auto& [slot, e] : store.record(marlo.identity, marlo.id)->at("inventory").items())
        if (e.value("type", std::int64_t{0}) == type) n += e.value("qty", std::int64_t{0});
      return n;
    });
  }
  test_rig::StoredWorld env;
  test_rig::StoredPlay p;
};

constexpr std::int64_t RED_POTION = 7001;

TEST_F(MarketTest, MarlosStallSellsFromHerStoredBagAndChangesUnderTheBrowser) {
  const auto start = Clock::now();
  feed(p.play.tick(start + STALL_KEEPER_AFTER + std::chrono::milliseconds(10)));
  ASSERT_TRUE(p.o.s.players.contains(STALL_KEEPER_ID));
  p.send(ns::OP_WORLD, ns::SUB_VENDOR_BROWSE, u32s({STALL_KEEPER_ID}));
  ASSERT_TRUE(p.o.s.vendor_stall);
  ASSERT_EQ(p.o.s.vendor_stall->items.size(), 3u);
  // Her first listing: the ten Red Potions her stored bag holds, at 15 each.
  const auto [slot, type, qty, price] = p.o.s.vendor_stall->items[0];
  EXPECT_EQ(type, RED_POTION);
  EXPECT_EQ(qty, 10u);
  EXPECT_EQ(price, 15u);
  ASSERT_EQ(keeper_holds(RED_POTION), 10);
  const StoredCharacter me = env.stored(test_rig::ZAREDIR);
  const StoredCharacter marlo = env.edit([](auto& store) { return stall_keeper(store); });
  const std::int64_t before = stored(me, "gold"), hers = stored(marlo, "gold");
  p.send(ns::OP_WORLD, ns::SUB_VENDOR_BUY, u32s({STALL_KEEPER_ID, ns::VENDOR_KIND_ITEM, slot, 2}));
  EXPECT_EQ(p.o.s.poll_vendor_answers().back(), (ns::VendorAnswer{ns::VENDOR_OK, 2, "Red Potion"}));
  EXPECT_EQ(stored(me, "gold"), before - 30);
  EXPECT_EQ(p.o.s.gold, static_cast<std::uint32_t>(before - 30));
  EXPECT_EQ(stored(marlo, "gold"), hers + 30) << "the price goes into her stored purse";
  EXPECT_EQ(keeper_holds(RED_POTION), 8) << "the goods leave her stored bag";
  EXPECT_EQ(std::get<2>(p.o.s.vendor_stall->items[0]), 8u);
  // Another buyer takes the first listing while the character looks, out of her bag too.
  ASSERT_TRUE(p.play.due());
  feed(p.play.tick(Clock::now() + RIVAL_BUYER_AFTER + std::chrono::milliseconds(10)));
  ASSERT_EQ(p.o.s.vendor_stall->items.size(), 2u);
  EXPECT_EQ(keeper_holds(RED_POTION), 0);
  EXPECT_EQ(stored(marlo, "gold"), hers + 30 + 8 * 15);
  p.send(ns::OP_WORLD, ns::SUB_VENDOR_BUY, u32s({STALL_KEEPER_ID, ns::VENDOR_KIND_ITEM, slot, 1}));
  EXPECT_EQ(p.o.s.poll_vendor_answers().back().code, ns::VENDOR_SOLD);
  EXPECT_EQ(stored(me, "gold"), before - 30);
  // Her stall opened again (once it closed): her script restocked her bag first.
  const std::size_t listed = env.core->call([&] {
    env.core->players().stand(STALL_KEEPER_ID, std::nullopt);
    open_marlos_stall(env.core->characters(), env.core->players());
    return env.core->players().stall(STALL_KEEPER_ID)->items.size();
  });
  EXPECT_EQ(listed, 3u);
  EXPECT_EQ(keeper_holds(RED_POTION), 10);
}

}  // namespace
}  // namespace ks2::devserver
