// The development server's trade with Sable and its sack, read back through the client's
// own session: the ask, the open trade with her offer, the character's offer and lock,
// her confirm, the settlement, a changed stack that ends the trade unmoved, and whole
// stacks into and out of the Gripesack.
#include "tools/devserver/trade.h"

#include <gtest/gtest.h>

#include "client/net/session.h"
#include "core/bytes.h"
#include "rules/items/sacks.h"
#include "rules/trade.h"
#include "tests/support/mirror_frames.h"
#include "tools/devserver/visitor.h"

namespace ks2::devserver {
namespace {

namespace ns = client::net::session;

core::Bytes u32s(std::initializer_list<std::uint32_t> xs) {
  core::ByteWriter w;
  for (auto x : xs) w.u32(x);
  return w.take();
}

struct Desk {
  Desk() : desk(Clock::time_point{} + std::chrono::seconds(5)) {}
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
  EXPECT_EQ(d.bag, (TradeDesk::Bag{{0, {7001, 3}}, {1, {GRIPESACK, 1}}, {2, {7004, 1}}}));
}

TEST(TradeDesk, AStackChangedAfterTheLockMovesNothing) {
  Desk d;
  d.desk.tick(Clock::time_point{} + std::chrono::seconds(5));
  d.send(ns::OP_WORLD, ns::SUB_TRADE_ANSWER, u32s({VISITOR_ID, ns::TRADE_ACCEPT}));
  d.send(ns::OP_WORLD, ns::SUB_TRADE_OFFER, rules::trade::trade_offer_body(0, {{2, 1}}, {}));
  d.send(ns::OP_WORLD, ns::SUB_TRADE_ACTION, u32s({ns::TRADE_LOCK}));
  d.bag[2] = {7003, 1};
  const auto before = d.bag;
  d.send(ns::OP_WORLD, ns::SUB_TRADE_ACTION, u32s({ns::TRADE_CONFIRM}));
  EXPECT_FALSE(d.o.s.in_trade());
  EXPECT_EQ(d.bag, before);
  EXPECT_EQ(d.dumps, 0);
}

TEST(TradeDesk, WholeStacksIntoAndOutOfTheSack) {
  Desk d;
  d.bag[1] = {GRIPESACK, 1};
  d.send(ns::OP_STATUS, ns::SUB_SACK_REQUEST, u32s({1, 1, 0, 0}));  // open
  ASSERT_TRUE(d.o.s.sack);
  EXPECT_EQ(d.o.s.sack->capacity, 96u);
  d.send(ns::OP_STATUS, ns::SUB_SACK_REQUEST, u32s({2, 1, 0, 5}));  // put all five potions
  EXPECT_EQ(d.o.s.sack->rows.size(), 1u);
  EXPECT_FALSE(d.bag.contains(0));
  d.send(ns::OP_STATUS, ns::SUB_SACK_REQUEST, u32s({2, 1, 1, 1}));  // the sack itself: refused
  EXPECT_NE(d.o.s.sack->code, 0u);
  d.send(ns::OP_STATUS, ns::SUB_SACK_REQUEST, u32s({3, 1, 0, 5}));  // take them back
  EXPECT_TRUE(d.o.s.sack->rows.empty());
  EXPECT_EQ(d.bag.at(0), (std::pair<std::int64_t, std::int64_t>{7001, 5}));
  EXPECT_EQ(d.dumps, 2);
  d.send(ns::OP_STATUS, ns::SUB_SACK_REQUEST, u32s({1, 2, 0, 0}));  // not a sack
  EXPECT_EQ(d.o.s.sack->code, static_cast<std::uint32_t>(rules::items::SACK_NOT_A_SACK));
}

}  // namespace
// Two sacks of the bag keep their own contents: what one holds, the other does not show.
TEST(TradeDesk, EachSackKeepsItsOwnContents) {
  Desk d;
  d.bag[1] = {GRIPESACK, 1};
  d.bag[3] = {GRIPESACK, 1};
  d.send(ns::OP_STATUS, ns::SUB_SACK_REQUEST, u32s({2, 1, 0, 5}));  // the potions into the first
  ASSERT_TRUE(d.o.s.sack);
  EXPECT_EQ(d.o.s.sack->rows.size(), 1u);
  d.send(ns::OP_STATUS, ns::SUB_SACK_REQUEST, u32s({1, 3, 0, 0}));  // the second opens empty
  EXPECT_TRUE(d.o.s.sack->rows.empty());
  d.send(ns::OP_STATUS, ns::SUB_SACK_REQUEST, u32s({3, 3, 0, 5}));  // nothing of the first comes out of it
  EXPECT_FALSE(d.bag.contains(0));
  d.send(ns::OP_STATUS, ns::SUB_SACK_REQUEST, u32s({1, 1, 0, 0}));
  EXPECT_EQ(d.o.s.sack->rows.size(), 1u);
}

}  // namespace ks2::devserver
