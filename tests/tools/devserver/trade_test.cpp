// The development server's trade with Sable, read back through the client's own session:
// the ask, the open trade with her offer, the character's offer and lock, her confirm and
// the settlement handed to the store; a changed stack that ends the trade unmoved; and, in
// a conversation on the store, an offer checked against the stored bag and the gold told
// after the settlement as the store holds it.
#include "tools/devserver/trade.h"

#include <gtest/gtest.h>

#include "client/net/session.h"
#include "core/bytes.h"
#include "rules/trade.h"
#include "server/accounts/bag.h"
#include "tests/support/mirror_frames.h"
#include "tests/tools/devserver/stored_play.h"
#include "tools/devserver/visitor.h"

namespace ks2::devserver {
namespace {

namespace ns = client::net::session;
using Stacks = std::vector<std::pair<std::int64_t, std::int64_t>>;

core::Bytes u32s(std::initializer_list<std::uint32_t> xs) {
  core::ByteWriter w;
  for (auto x : xs) w.u32(x);
  return w.take();
}

struct Desk {
  Desk() : desk(Clock::time_point{} + std::chrono::seconds(5)) {
    desk.settle = [this](std::int64_t gold, const Stacks& stacks) -> std::optional<std::uint32_t> {
      settled.emplace_back(gold, stacks);
      return std::nullopt;
    };
  }
  void send(std::uint16_t op, std::uint16_t sub, core::Bytes body) {
    for (Reply& r : desk.handle(test::frame(op, sub, std::move(body)), bag, [this] {
           ++dumps;
           return std::vector<Reply>{};
         })) {
      o.feed(r.opcode, r.subop, r.body);
    }
  }
  test::OfflineSession o;
  TradeDesk desk;
  TradeDesk::Bag bag{{0, {7001, 5}}, {2, {7004, 1}}};
  std::vector<std::pair<std::int64_t, Stacks>> settled;
  int dumps = 0;
};

TEST(TradeDesk, ATradeFromAskToSettlement) {
  Desk d;
  EXPECT_TRUE(d.desk.tick(Clock::time_point{} + std::chrono::seconds(4)).empty());
  for (Reply& r : d.desk.tick(Clock::time_point{} + std::chrono::seconds(5)))
    d.o.feed(r.opcode, r.subop, r.body);
  auto notices = d.o.s.poll_trade_notices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].code, ns::TRADE_ASKED);
  EXPECT_EQ(notices[0].name, VISITOR_NAME);
  d.send(ns::OP_WORLD, ns::SUB_TRADE_ANSWER, u32s({VISITOR_ID, ns::TRADE_ACCEPT}));
  ASSERT_TRUE(d.o.s.in_trade());
  EXPECT_EQ(d.o.s.trade->their_gold, SABLE_GOLD);
  EXPECT_EQ(d.o.s.trade->their_items, (std::vector<ns::TheirTradeItem>{{GRIPESACK, 1}}));
  EXPECT_TRUE(d.o.s.trade->their_locked);
  d.send(ns::OP_WORLD, ns::SUB_TRADE_OFFER, rules::trade::trade_offer_body(40, {{0, 2}}, {}));
  EXPECT_EQ(d.o.s.trade->my_items, (std::vector<ns::MyTradeItem>{{0, 7001, 2}}));
  d.send(ns::OP_WORLD, ns::SUB_TRADE_ACTION, u32s({ns::TRADE_LOCK}));
  EXPECT_TRUE(d.o.s.trade->my_locked);
  EXPECT_TRUE(d.o.s.trade->their_confirmed);
  d.send(ns::OP_WORLD, ns::SUB_TRADE_ACTION, u32s({ns::TRADE_CONFIRM}));
  EXPECT_FALSE(d.o.s.in_trade());
  EXPECT_EQ(d.dumps, 1);
  EXPECT_EQ(d.settled, (std::vector<std::pair<std::int64_t, Stacks>>{{40, {{0, 2}}}}));
}

TEST(TradeDesk, AStackChangedAfterTheLockMovesNothing) {
  Desk d;
  d.desk.tick(Clock::time_point{} + std::chrono::seconds(5));
  d.send(ns::OP_WORLD, ns::SUB_TRADE_ANSWER, u32s({VISITOR_ID, ns::TRADE_ACCEPT}));
  d.send(ns::OP_WORLD, ns::SUB_TRADE_OFFER, rules::trade::trade_offer_body(0, {{2, 1}}, {}));
  d.send(ns::OP_WORLD, ns::SUB_TRADE_ACTION, u32s({ns::TRADE_LOCK}));
  d.bag[2] = {7003, 1};
  d.send(ns::OP_WORLD, ns::SUB_TRADE_ACTION, u32s({ns::TRADE_CONFIRM}));
  EXPECT_FALSE(d.o.s.in_trade());
  EXPECT_TRUE(d.settled.empty());
  EXPECT_EQ(d.dumps, 0);
}

// ---- the trade of a conversation on the store

constexpr std::int64_t GREAT_POTION = 7005;

struct Trading {
  Trading() {
    env.shared->trade_after = std::chrono::milliseconds(0);
    p = std::make_unique<test_rig::StoredPlay>(*env.shared, test_rig::ZAREDIR);
    p->send(ns::OP_STATUS, ns::SUB_INVENTORY);
    p->send(ns::OP_WORLD, ns::SUB_TRADE_ANSWER, u32s({VISITOR_ID, ns::TRADE_ACCEPT}));
  }
  test_rig::StoredWorld env;
  std::unique_ptr<test_rig::StoredPlay> p;
};

// The stack went from the stored bag after the bag was last told (another connection's
// change): the offer of it is refused.
TEST(DevServerTrade, AnOfferOfAStackTheStoredBagNoLongerHoldsIsRefused) {
  Trading t;
  ASSERT_TRUE(t.p->o.s.in_trade());
  ASSERT_EQ(t.p->o.s.inventory.at(4), (std::pair<std::uint32_t, std::uint32_t>(GREAT_POTION, 2)));
  const StoredCharacter me = t.env.stored(test_rig::ZAREDIR);
  t.env.edit([&](auto& store) {
    return server::accounts::consume_item(store, me.identity, me.id, 4, GREAT_POTION, 2);
  });
  t.p->o.s.poll_trade_notices();
  t.p->send(ns::OP_WORLD, ns::SUB_TRADE_OFFER, rules::trade::trade_offer_body(0, {{4, 1}}, {}));
  const auto notices = t.p->o.s.poll_trade_notices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].code, ns::TRADE_BAD_OFFER);
  EXPECT_TRUE(t.p->o.s.trade->my_items.empty());
}

// An offer to Sable is judged as one to a player, on the stored character: more gold than
// the stored purse holds is refused and stages nothing.
TEST(DevServerTrade, AnOfferOfMoreGoldThanTheStoredPurseIsRefused) {
  Trading t;
  ASSERT_TRUE(t.p->o.s.in_trade());
  const std::int64_t purse = StoreBag(*t.env.core, t.env.stored(test_rig::ZAREDIR)).gold();
  t.p->o.s.poll_trade_notices();
  t.p->send(ns::OP_WORLD, ns::SUB_TRADE_OFFER, rules::trade::trade_offer_body(purse + 1, {{4, 1}}, {}));
  const auto notices = t.p->o.s.poll_trade_notices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].code, ns::TRADE_BAD_OFFER);
  EXPECT_TRUE(t.p->o.s.trade->my_items.empty());
  EXPECT_EQ(t.p->o.s.trade->my_gold, 0u);
}

// The gold Sable's trade brought is told as the store holds it once the trade settles.
TEST(DevServerTrade, TheGoldAfterTheTradeIsTheStoredGold) {
  Trading t;
  t.p->send(ns::OP_WORLD, ns::SUB_TRADE_OFFER, rules::trade::trade_offer_body(30, {{4, 1}}, {}));
  t.p->send(ns::OP_WORLD, ns::SUB_TRADE_ACTION, u32s({ns::TRADE_LOCK}));
  t.p->send(ns::OP_WORLD, ns::SUB_TRADE_ACTION, u32s({ns::TRADE_CONFIRM}));
  EXPECT_FALSE(t.p->o.s.in_trade());
  const std::int64_t stored = StoreBag(*t.env.core, t.env.stored(test_rig::ZAREDIR)).gold();
  EXPECT_EQ(stored, DEV_GOLD - 30 + SABLE_GOLD);
  EXPECT_EQ(t.p->o.s.gold, stored);
  EXPECT_EQ(t.p->o.s.inventory.at(4), (std::pair<std::uint32_t, std::uint32_t>(GREAT_POTION, 1)));
}

}  // namespace
}  // namespace ks2::devserver
