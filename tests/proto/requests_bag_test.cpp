/*
 * Holds the bag and item requests to their wire form: a sample of each is written, compared with
 * bytes set down by hand and read back. The rows only supply data; make_case runs the writer and
 * wraps the reader, and check_cases does the comparing, cuts the body short and looks the pair up
 * in the message table. A second test covers what a fixed sample cannot, the item use whose body
 * may be shorter or longer than usual.
 */
#include <gtest/gtest.h>

#include "proto/codes.h"
#include "proto/messages.h"
#include "proto/requests/bag.h"
#include "tests/proto/requests_cases.h"

namespace ks2::proto::requests {
namespace {

using testing::make_case;

// Each request of the bag and item family goes out as it always has.
TEST(BagRequests, WriteTheWireAndReadItBack) {
  // Numbers go low byte first: item 900 is 0x0384 and leaves as 0x84, 3, 0, 0. The move packs two
  // 16-bit slots into four bytes, so from = 0x0105 ends it as 5, 1. Each size must equal the
  // table's shortest body if the pair is a request only, and be no smaller if it goes both ways. A
  // writer and reader of different types do not compile, as make_case takes one T for both.
  testing::check_cases({
      make_case("move", OP_STATUS, SUB_INVENTORY_DELTA, ITEM_MOVE_SIZE, ItemMove{.to = 3, .from = 0x0105},
                item_move_body, read_item_move, {3, 0, 5, 1}),
      make_case("use", OP_STATUS, SUB_INVENTORY_USE, ITEM_USE_SIZE, ItemUse{4, 77}, item_use_body,
                read_item_use, {0, 0, 0, 0, 4, 0, 0, 0, 77, 0, 0, 0}),
      make_case("descriptor", OP_STATUS, SUB_ITEM_DESCRIPTOR, ITEM_ASK_SIZE, ItemAsk{9}, item_ask_body,
                read_item_ask, {9, 0, 0, 0}),
      make_case("shop stock", OP_STATUS, SUB_SHOP_STOCK, STOCK_ASK_SIZE, StockAsk{0x0302}, stock_ask_body,
                read_stock_ask, {2, 3, 0, 0}),
      make_case("grant", OP_STATUS, SUB_ADMIN_GRANT, ITEM_GRANT_SIZE, ItemGrant{900, 2, SLOT_ANY},
                item_grant_body, read_item_grant, {0x84, 3, 0, 0, 2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}),
      make_case("equip", OP_STATUS, SUB_EQUIP, EQUIP_SIZE, Equip{6}, equip_body, read_equip, {6, 0, 0, 0}),
      make_case("unequip", OP_STATUS, SUB_UNEQUIP, UNEQUIP_SIZE, Unequip{2}, unequip_body, read_unequip,
                {2, 0, 0, 0}),
      make_case("drop", OP_STATUS, SUB_INVENTORY_DROP, ITEM_DROP_SIZE, ItemDrop{11}, item_drop_body,
                read_item_drop, {11, 0, 0, 0}),
      make_case("prize claim", OP_STATUS, SUB_LOTTERY_CLAIM, PRIZE_CLAIM_SIZE, PrizeClaim{5},
                prize_claim_body, read_prize_claim, {5, 0, 0, 0}),
      make_case("gamble", OP_STATUS, SUB_GAMBLE, GAMBLE_SIZE, Gamble{1000, 31}, gamble_body, read_gamble,
                {0xE8, 3, 0, 0, 31, 0, 0, 0}),
      make_case("sack", OP_STATUS, SUB_SACK_REQUEST, SACK_ASK_SIZE, SackAsk{1, 2, 3, 4}, sack_ask_body,
                read_sack_ask, {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0}),
      make_case("ingots", OP_STATUS, SUB_INGOT_BUY, INGOT_BUY_SIZE, IngotBuy{40, 3}, ingot_buy_body,
                read_ingot_buy, {40, 0, 0, 0, 3, 0, 0, 0}),
      make_case("mall", OP_STATUS, SUB_MALL_BUY, MALL_BUY_SIZE, MallBuy{1, 0x0203, 5, 1}, mall_buy_body,
                read_mall_buy, {1, 0, 0, 0, 3, 2, 0, 0, 5, 0, 0, 0, 1, 0, 0, 0}),
      make_case("exp hours", OP_STATUS, SUB_DOM_DOUBLE, MASTER_HOURS_SIZE, MasterHours{0, 2},
                master_hours_body, read_master_hours, {0, 0, 0, 0, 2, 0, 0, 0}),
      make_case("split", OP_STATUS, SUB_SPLIT_STACK, STACK_SPLIT_SIZE, StackSplit{3, 10, 900},
                stack_split_body, read_stack_split, {3, 0, 0, 0, 10, 0, 0, 0, 0x84, 3, 0, 0}),
  });
}

// A use whose target was left out names none; one past it reads only its words.
TEST(BagRequests, AUseWithoutItsTargetNamesNone) {
  // The first word is filled with junk to show that the reader passes over it; the writer puts 0
  // there. Eight bytes being enough, ITEM_USE_SIZE can be no more than 8.
  const core::Bytes head = {0xAA, 0xBB, 0xCC, 0xDD, 7, 0, 0, 0};
  EXPECT_EQ(read_item_use(core::ByteView(head)), (ItemUse{7, 0}));
  core::Bytes longer = item_use_body({7, 8});
  longer.push_back(0xEE);
  EXPECT_EQ(read_item_use(core::ByteView(longer)), (ItemUse{7, 8}));
}

}  // namespace
}  // namespace ks2::proto::requests
