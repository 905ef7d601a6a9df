// The request codecs as the rows use them: every body the router lets through to a row of
// the status, bag, shop and fight families reads with its codec, and one that does not read
// all the same is refused as a request that could not be served, never served.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <variant>

#include "core/error.h"
#include "proto/messages.h"
#include "proto/requests/bag.h"
#include "proto/requests/battle.h"
#include "proto/requests/shop.h"
#include "proto/requests/status_table.h"
#include "server/serve/router.h"

namespace ks2::server::serve {
namespace {

namespace ns = proto;
namespace rq = proto::requests;

// Each row takes the shortest body its codec reads, as the protocol table gives it.
TEST(RequestCodecs, EveryRowTakesWhatItsCodecReads) {
  struct Case {
    std::uint16_t op, sub;
    std::size_t size;
  };
  const Case cases[] = {
      {ns::OP_STATUS_TABLE, ns::SUB_STAT_POINT, rq::STAT_POINTS_SIZE},
      {ns::OP_STATUS_TABLE, ns::SUB_PET_POINTS, rq::PET_POINTS_SIZE},
      {ns::OP_STATUS_TABLE, ns::SUB_PET_COMMAND, rq::PET_COMMAND_SIZE},
      {ns::OP_STATUS_TABLE, ns::SUB_ADMIN_GRANT_PET, rq::PET_GRANT_SIZE},
      {ns::OP_STATUS_TABLE, ns::SUB_ADMIN_LEVEL_EXP, rq::LEVEL_SET_SIZE},
      {ns::OP_STATUS_TABLE, ns::SUB_SKILL_UPGRADE, rq::SKILL_UPGRADE_SIZE},
      {ns::OP_STATUS_TABLE, ns::SUB_ADMIN_SKILL, rq::SKILL_SET_SIZE},
      {ns::OP_STATUS_TABLE, ns::SUB_PET_REBORN, rq::PET_REBORN_SIZE},
      {ns::OP_STATUS_TABLE, ns::SUB_PET_SKILL_REQUEST, rq::PET_SKILLS_ASK_SIZE},
      {ns::OP_STATUS_TABLE, ns::SUB_CHAR_REBORN, rq::CHAR_REBORN_SIZE},
      {ns::OP_STATUS_TABLE, ns::SUB_WEAR_TITLE, rq::WEAR_TITLE_SIZE},
      {ns::OP_STATUS, ns::SUB_INVENTORY_DELTA, rq::ITEM_MOVE_SIZE},
      {ns::OP_STATUS, ns::SUB_INVENTORY_USE, rq::ITEM_USE_SIZE},
      {ns::OP_STATUS, ns::SUB_ITEM_DESCRIPTOR, rq::ITEM_ASK_SIZE},
      {ns::OP_STATUS, ns::SUB_SHOP_STOCK, rq::STOCK_ASK_SIZE},
      {ns::OP_STATUS, ns::SUB_ADMIN_GRANT, rq::ITEM_GRANT_SIZE},
      {ns::OP_STATUS, ns::SUB_EQUIP, rq::EQUIP_SIZE},
      {ns::OP_STATUS, ns::SUB_UNEQUIP, rq::UNEQUIP_SIZE},
      {ns::OP_STATUS, ns::SUB_INVENTORY_DROP, rq::ITEM_DROP_SIZE},
      {ns::OP_STATUS, ns::SUB_LOTTERY_CLAIM, rq::PRIZE_CLAIM_SIZE},
      {ns::OP_STATUS, ns::SUB_GAMBLE, rq::GAMBLE_SIZE},
      {ns::OP_STATUS, ns::SUB_SACK_REQUEST, rq::SACK_ASK_SIZE},
      {ns::OP_STATUS, ns::SUB_INGOT_BUY, rq::INGOT_BUY_SIZE},
      {ns::OP_STATUS, ns::SUB_MALL_BUY, rq::MALL_BUY_SIZE},
      {ns::OP_STATUS, ns::SUB_DOM_DOUBLE, rq::MASTER_HOURS_SIZE},
      {ns::OP_STATUS, ns::SUB_SPLIT_STACK, rq::STACK_SPLIT_SIZE},
      {ns::OP_SHOP, ns::SUB_BUY, rq::BUY_SIZE},
      {ns::OP_SHOP, ns::SUB_SELL, rq::SELL_SIZE},
      {ns::OP_ACTION, ns::SUB_FIGHT_REQUEST, rq::FIGHT_ASK_SIZE},
      {ns::OP_ACTION, ns::SUB_FIGHT_ACTION, rq::FIGHT_ORDER_HEAD},
      {ns::OP_ACTION, ns::SUB_FIGHT_ACK, rq::FIGHT_ACK_HEAD},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(proto::describe_pair(c.op, c.sub));
    const Row* row = default_router().find(c.op, c.sub);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->min_body, c.size);
  }
}

// A pair of both directions whose push is shorter than its ask: the table gives the ask's
// shortest, and a body shorter than its codec reads would read nothing all the same.
TEST(RequestCodecs, ARowOfBothDirectionsReadsItsBodyWithItsCodec) {
  const core::Bytes three = {1, 0, 2};
  EXPECT_FALSE(rq::read_item_move(core::ByteView(three)));
  EXPECT_FALSE(rq::read_stock_ask(core::ByteView(three)));
  for (const std::uint16_t sub : {ns::SUB_INVENTORY_DELTA, ns::SUB_SHOP_STOCK}) {
    SCOPED_TRACE(proto::describe_pair(ns::OP_STATUS, sub));
    const Row* row = default_router().find(ns::OP_STATUS, sub);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->reads());
    EXPECT_TRUE(std::holds_alternative<std::monostate>(row->way.read(core::ByteView(three))));
  }
}

// A row's way reads a body its codec does not read as nothing, which the router refuses; one
// that reads is handed to the serve as the codec read it.
TEST(RequestCodecs, ABodyThatDoesNotReadIsNeverServed) {
  const Row* buy = default_router().find(ns::OP_SHOP, ns::SUB_BUY);
  ASSERT_NE(buy, nullptr);
  const core::Bytes short_buy = {3, 0, 2};
  EXPECT_TRUE(std::holds_alternative<std::monostate>(buy->way.read(core::ByteView(short_buy))));
  const core::Bytes whole_buy = {3, 0, 2, 0};
  EXPECT_EQ(asked<rq::Buy>(buy->way.read(core::ByteView(whole_buy))), (rq::Buy{.qty = 3, .row = 2}));

  const Row* sell = default_router().find(ns::OP_SHOP, ns::SUB_SELL);
  ASSERT_NE(sell, nullptr);
  const core::Bytes three = {1, 0, 2};
  EXPECT_TRUE(std::holds_alternative<std::monostate>(sell->way.read(core::ByteView(three))));
  const core::Bytes disposal = {1, 0, 2, 0, 1};
  EXPECT_EQ(asked<rq::Sell>(sell->way.read(core::ByteView(disposal))),
            (rq::Sell{.qty = 1, .slot = 2, .step = 1}));
}

}  // namespace
}  // namespace ks2::server::serve
