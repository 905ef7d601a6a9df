// The NPC shop family's request readers (proto/requests/shop.h) over arbitrary bytes; a
// sale's step is its fifth byte, when there is one.
#include <cstdint>

#include "fuzz/request_codec.h"
#include "proto/requests/shop.h"

using namespace ks2::proto::requests;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ks2::core::ByteView body(data, size);
  check_codec(body, BUY_SIZE, read_buy, buy_body);
  check_codec(body, SELL_SIZE, read_sell, sell_body);
  if (const auto sale = read_sell(body)) check(sale->step.has_value() == (size > SELL_SIZE));
  return 0;
}
