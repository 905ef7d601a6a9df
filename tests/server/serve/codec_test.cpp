// The request codecs as the rows use them: every body the router lets through to a row of
// the status, bag, shop and fight families reads with its codec, and one that does not read
// all the same is refused as a request that could not be served, never served.
#include "server/serve/handlers/codec.h"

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

// Each row takes no body shorter than its codec reads.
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
      {ns::OP_STATUS, ns::SUB_INVENTORY_USE, rq::ITEM_USE_SIZE},
      {ns::OP_STATUS, ns::SUB_ITEM_DESCRIPTOR, rq::ITEM_ASK_SIZE},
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
    EXPECT_GE(row->min_body, c.size);
  }
}

// A pair of both directions takes the shorter of its two bodies (the push's): a request
// shorter than its codec reads reaches the row's reader, which reads nothing of it, and the
// router refuses it as a body that does not read, never served.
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

// A handler's reading of a body its codec does not read throws, which the router answers
// with the row's refusal; a row's reader reads nothing of it, which the router refuses too.
TEST(RequestCodecs, ABodyThatDoesNotReadIsNeverServed) {
  const proto::QKFrame short_buy(0, ns::SUB_BUY, ns::OP_SHOP, {3, 0, 2});
  EXPECT_THROW(read_body(rq::read_buy, short_buy), core::DecodeError);
  const proto::QKFrame buy(0, ns::SUB_BUY, ns::OP_SHOP, {3, 0, 2, 0});
  EXPECT_EQ(read_body(rq::read_buy, buy), (rq::Buy{.qty = 3, .row = 2}));

  const core::Bytes three = {1, 0, 2};
  EXPECT_TRUE(std::holds_alternative<std::monostate>(read_request<rq::read_sell>(core::ByteView(three))));
  const core::Bytes disposal = {1, 0, 2, 0, 1};
  const Request got = read_request<rq::read_sell>(core::ByteView(disposal));
  EXPECT_EQ(asked<rq::Sell>(got), (rq::Sell{.qty = 1, .slot = 2, .step = 1}));
}

}  // namespace
}  // namespace ks2::server::serve
