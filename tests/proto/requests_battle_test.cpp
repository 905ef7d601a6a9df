#include <gtest/gtest.h>

#include "proto/messages.h"
#include "proto/requests/battle.h"
#include "tests/proto/requests_cases.h"

namespace ks2::proto::requests {
namespace {

using testing::make_case;

// The fight's ask, an order and a round's acknowledgement go out as they always have.
TEST(FightRequests, WriteTheWireAndReadItBack) {
  const FightOrder order{.words = {CMD_SKILL, 11, CMD_ATTACK, 12, 301, 0, 0, 0}};
  FightOrder per_unit = order;
  per_unit.flags = FIGHT_PER_UNIT;
  testing::check_cases({
      make_case("fight", OP_ACTION, SUB_FIGHT_REQUEST, FIGHT_ASK_SIZE, FightAsk{0x0201}, fight_ask_body,
                read_fight_ask, {1, 2, 0, 0}),
      make_case("order", OP_ACTION, SUB_FIGHT_ACTION, FIGHT_ORDER_HEAD, order, fight_order_body,
                read_fight_order, {CMD_SKILL, 0, 0, 0, 11, 0, 0, 0, CMD_ATTACK, 0, 0, 0, 12, 0, 0, 0,
                                   0x2D,      1, 0, 0, 0,  0, 0, 0, 0,          0, 0, 0, 0,  0, 0, 0}),
      make_case(
          "order unit by unit", OP_ACTION, SUB_FIGHT_ACTION, FIGHT_ORDER_HEAD, per_unit, fight_order_body,
          read_fight_order,
          {CMD_SKILL, 0, 0, 0, 11, 0, 0, 0, CMD_ATTACK,     0, 0, 0, 12, 0, 0, 0, 0x2D, 1, 0, 0, 0, 0, 0, 0,
           0,         0, 0, 0, 0,  0, 0, 0, FIGHT_PER_UNIT, 0, 0, 0}),
      make_case("round played", OP_ACTION, SUB_FIGHT_ACK, FIGHT_ACK_HEAD, FightAck{4, std::nullopt},
                fight_ack_body, read_fight_ack, {4, 0, 0, 0}),
      make_case("pause played", OP_ACTION, SUB_FIGHT_ACK, FIGHT_ACK_HEAD, FightAck{4, 2}, fight_ack_body,
                read_fight_ack, {4, 0, 0, 0, 2, 0, 0, 0}),
  });
}

// An order reads the whole words its body holds, up to the order's, and a flag word only
// after all of them; bytes past a whole word are not read.
TEST(FightRequests, AnOrderReadsItsWholeWords) {
  const core::Bytes three = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0xFF};
  const auto read = read_fight_order(core::ByteView(three));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->fields, 3u);
  EXPECT_EQ(read->words, (std::array<std::uint32_t, ORDER_FIELDS>{1, 2, 3, 0, 0, 0, 0, 0}));
  EXPECT_FALSE(read->flags);
  EXPECT_EQ(read_fight_order(core::ByteView(fight_order_body(*read))), read);
  // A flag set on a short order is not written: it would read as one of the order's words.
  FightOrder short_flagged = *read;
  short_flagged.flags = FIGHT_PER_UNIT;
  EXPECT_EQ(fight_order_body(short_flagged).size(), 12u);
}

}  // namespace
}  // namespace ks2::proto::requests
