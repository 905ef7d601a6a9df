// The bag and item family's request readers (proto/requests/bag.h) over arbitrary bytes.
#include <cstdint>

#include "fuzz/request_codec.h"
#include "proto/requests/bag.h"

using namespace ks2::proto::requests;

// Each call ties one size constant to the reader and writer of the same request. The compiler
// deduces T from both functions, so a reader paired with the writer of another type will not
// build, but a wrong size constant compiles and shows only when a body's length falls between the
// wrong size and the true one. A new request in this family needs its own line here to be covered.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ks2::core::ByteView body(data, size);
  check_codec(body, ITEM_MOVE_SIZE, read_item_move, item_move_body);
  check_codec(body, ITEM_USE_SIZE, read_item_use, item_use_body);
  check_codec(body, ITEM_ASK_SIZE, read_item_ask, item_ask_body);
  check_codec(body, STOCK_ASK_SIZE, read_stock_ask, stock_ask_body);
  check_codec(body, ITEM_GRANT_SIZE, read_item_grant, item_grant_body);
  check_codec(body, EQUIP_SIZE, read_equip, equip_body);
  check_codec(body, UNEQUIP_SIZE, read_unequip, unequip_body);
  check_codec(body, ITEM_DROP_SIZE, read_item_drop, item_drop_body);
  check_codec(body, PRIZE_CLAIM_SIZE, read_prize_claim, prize_claim_body);
  check_codec(body, GAMBLE_SIZE, read_gamble, gamble_body);
  check_codec(body, SACK_ASK_SIZE, read_sack_ask, sack_ask_body);
  check_codec(body, INGOT_BUY_SIZE, read_ingot_buy, ingot_buy_body);
  check_codec(body, MALL_BUY_SIZE, read_mall_buy, mall_buy_body);
  check_codec(body, MASTER_HOURS_SIZE, read_master_hours, master_hours_body);
  check_codec(body, STACK_SPLIT_SIZE, read_stack_split, stack_split_body);
  return 0;
}
