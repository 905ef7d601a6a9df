// The development server's trade with Sable, read back through the client's own session:
// the world's trade registry on the request layer's trade rows, her script stepping her side.
// Her ask, the open trade with her offer locked, the character's offer and lock, her confirm
// and the settlement of the store; an ask of the character's, which she accepts, and one
// while she trades with another character, the rules' refusal; a stack changed after the lock that ends the
// trade unmoved; an offer checked against the stored bag and purse; her offer of nothing she does not
// hold; and the gold told after the settlement as the store holds it.
#include "tools/devserver/trade.h"

#include <gtest/gtest.h>

#include "client/net/session.h"
#include "core/bytes.h"
#include "core/json.h"
#include "rules/items/bag.h"
#include "rules/trade.h"
#include "server/accounts/bag/bag.h"
#include "server/world/trades.h"
#include "tests/support/mirror_frames.h"
#include "tests/tools/devserver/stored_play.h"
#include "tools/devserver/cast.h"
#include "tools/devserver/visitor.h"

namespace ks2::devserver {
namespace {

namespace ns = client::net::session;

core::Bytes u32s(std::initializer_list<std::uint32_t> xs) {
  core::ByteWriter w;
  for (auto x : xs) w.u32(x);
  return w.take();
}
constexpr std::int64_t GREAT_POTION = 7005;

struct Trading {
  // `asks`: Sable asks at the entry (else the character asks her).
  explicit Trading(bool asks = true, bool answer = true) {
    if (asks) env.shared->trade_after = std::chrono::milliseconds(0);
    p = std::make_unique<test_rig::StoredPlay>(*env.shared, test_rig::ZAREDIR);
    p->send(ns::OP_STATUS, ns::SUB_INVENTORY);
    if (answer) p->send(ns::OP_WORLD, ns::SUB_TRADE_ANSWER, u32s({VISITOR_ID, ns::TRADE_ACCEPT}));
  }
  test_rig::StoredWorld env;
  std::unique_ptr<test_rig::StoredPlay> p;
};

// Her ask (or her accept of the character's), the open trade with her offer on the table
// and locked, the character's offer and lock, her confirm, and the store's settlement.
TEST(DevServerTrade, SablesTradeFromAskToSettlementIsTheRegistrysOnTheRows) {
  for (const bool she_asks : {true, false}) {
    SCOPED_TRACE(she_asks ? "she asks" : "the character asks her");
    Trading t(she_asks, false);
    if (she_asks) {
      const auto notices = t.p->o.s.poll_trade_notices();
      ASSERT_FALSE(notices.empty());
      EXPECT_EQ(notices.back().code, ns::TRADE_ASKED);
      EXPECT_EQ(notices.back().name, VISITOR_NAME);
      t.p->send(ns::OP_WORLD, ns::SUB_TRADE_ANSWER, u32s({VISITOR_ID, ns::TRADE_ACCEPT}));
    } else {
      t.p->send(ns::OP_WORLD, ns::SUB_TRADE_ASK, u32s({VISITOR_ID}));  // she accepts
    }
    ASSERT_TRUE(t.p->o.s.in_trade());
    EXPECT_EQ(t.p->o.s.trade->their_gold, SABLE_GOLD);
    EXPECT_EQ(t.p->o.s.trade->their_items, (std::vector<ns::TheirTradeItem>{{GRIPESACK, 1}}));
    EXPECT_TRUE(t.p->o.s.trade->their_locked);
    const bool dealing = t.env.core->call([&] { return t.env.core->players().trades().dealing(VISITOR_ID); });
    EXPECT_TRUE(dealing) << "the trade is the world's registry's";
    t.p->send(ns::OP_WORLD, ns::SUB_TRADE_OFFER, rules::trade::trade_offer_body(40, {{4, 1}}, {}));
    EXPECT_EQ(t.p->o.s.trade->my_items, (std::vector<ns::MyTradeItem>{{4, GREAT_POTION, 1}}));
    t.p->send(ns::OP_WORLD, ns::SUB_TRADE_ACTION, u32s({ns::TRADE_LOCK}));
    EXPECT_TRUE(t.p->o.s.trade->my_locked);
    EXPECT_TRUE(t.p->o.s.trade->their_confirmed);
    t.p->send(ns::OP_WORLD, ns::SUB_TRADE_ACTION, u32s({ns::TRADE_CONFIRM}));
    EXPECT_FALSE(t.p->o.s.in_trade());
    StoreBag mine(*t.env.core, t.env.stored(test_rig::ZAREDIR));
    EXPECT_EQ(mine.gold(), DEV_GOLD - 40 + SABLE_GOLD);
    std::int64_t sacks = 0;
    for (const auto& [slot, stack] : mine.bag()) sacks += stack.first == GRIPESACK ? stack.second : 0;
    EXPECT_GE(sacks, 1);
    EXPECT_EQ(t.p->o.s.gold, mine.gold());
  }
}

// Sable trades with one character at a time: another's ask while her trade is open is the
// rules' refusal, and that trade goes on to its settlement.
TEST(DevServerTrade, AnAskWhileSheTradesWithAnotherIsTheRulesRefusal) {
  Trading t;
  ASSERT_TRUE(t.p->o.s.in_trade());
  test_rig::StoredPlay orrin(*t.env.shared, test_rig::ORRIN, SECOND_ACCOUNT);
  orrin.o.s.poll_trade_notices();
  orrin.send(ns::OP_WORLD, ns::SUB_TRADE_ASK, u32s({VISITOR_ID}));
  const auto notices = orrin.o.s.poll_trade_notices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].code, ns::TRADE_TRADING);
  EXPECT_FALSE(orrin.o.s.in_trade());
  t.p->send(ns::OP_WORLD, ns::SUB_TRADE_ACTION, u32s({ns::TRADE_LOCK}));
  t.p->send(ns::OP_WORLD, ns::SUB_TRADE_ACTION, u32s({ns::TRADE_CONFIRM}));
  EXPECT_FALSE(t.p->o.s.in_trade());
  EXPECT_EQ(StoreBag(*t.env.core, t.env.stored(test_rig::ZAREDIR)).gold(), DEV_GOLD + SABLE_GOLD);
}

// A stack that went from the stored bag after the lock ends the trade at the settlement
// with nothing moved on either side.
TEST(DevServerTrade, AStackChangedAfterTheLockMovesNothing) {
  Trading t;
  ASSERT_TRUE(t.p->o.s.in_trade());
  t.p->send(ns::OP_WORLD, ns::SUB_TRADE_OFFER, rules::trade::trade_offer_body(0, {{4, 2}}, {}));
  t.p->send(ns::OP_WORLD, ns::SUB_TRADE_ACTION, u32s({ns::TRADE_LOCK}));
  const StoredCharacter me = t.env.stored(test_rig::ZAREDIR);
  t.env.edit([&](auto& store) {
    return server::accounts::consume_item(store, me.identity, me.id, 4, GREAT_POTION, 1);
  });
  StoreBag mine(*t.env.core, me);
  const std::int64_t gold = mine.gold();
  t.p->send(ns::OP_WORLD, ns::SUB_TRADE_ACTION, u32s({ns::TRADE_CONFIRM}));
  EXPECT_FALSE(t.p->o.s.in_trade());
  EXPECT_EQ(mine.gold(), gold);
  EXPECT_EQ(mine.bag().at(4), (std::pair<std::int64_t, std::int64_t>(GREAT_POTION, 1)));
}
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

// Her Gripesack gone and her bag full of other things, her top-up cannot bring it back: she
// offers nothing in its place and does not lock, and the trade waits open.
TEST(DevServerTrade, SheOffersNothingSheDoesNotHold) {
  Trading t(true, false);
  t.env.edit([&](auto& store) {
    core::Json& inv = (*store.record(sable_actor().identity, VISITOR_ID))["inventory"];
    inv = core::Json::object();
    for (int slot = 0; slot < rules::items::TOTAL_SLOTS; ++slot)
      inv[std::to_string(slot)] = core::Json{{"type", GREAT_POTION}, {"qty", 1}};
    return true;
  });
  t.p->send(ns::OP_WORLD, ns::SUB_TRADE_ANSWER, u32s({VISITOR_ID, ns::TRADE_ACCEPT}));
  ASSERT_TRUE(t.p->o.s.in_trade());
  EXPECT_TRUE(t.p->o.s.trade->their_items.empty());
  EXPECT_FALSE(t.p->o.s.trade->their_locked);
  const bool locked = t.env.core->call([&] {
    const auto offers = t.env.core->players().trades().offers(VISITOR_ID);
    return !offers || offers->first.locked;
  });
  EXPECT_FALSE(locked);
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
