// The battle family's request readers (proto/requests/battle.h) over arbitrary bytes: an order
// holds the whole words its body holds, up to the order's, and its flag word only after them.
#include <algorithm>
#include <cstdint>

#include "fuzz/request_codec.h"
#include "proto/requests/battle.h"

using namespace ks2::proto::requests;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ks2::core::ByteView body(data, size);
  check_codec(body, FIGHT_ASK_SIZE, read_fight_ask, fight_ask_body);
  check_codec(body, FIGHT_ORDER_HEAD, read_fight_order, fight_order_body);
  check_codec(body, FIGHT_ACK_HEAD, read_fight_ack, fight_ack_body);
  if (const auto order = read_fight_order(body)) {
    check(order->fields == std::min(size / 4, ks2::proto::ORDER_FIELDS));
    check(order->flags.has_value() == (size >= 4 * (ks2::proto::ORDER_FIELDS + 1)));
    for (std::size_t i = order->fields; i < ks2::proto::ORDER_FIELDS; ++i) check(order->words[i] == 0);
  }
  return 0;
}
