// The trade state push (0x03/0x86) from any bytes, pet tails included: nothing under the
// 108-byte record, never more than three cells a side, and no more pets than the bytes
// behind the record hold whole.
#include <cstddef>
#include <cstdint>

#include "client/net/session/social.h"
#include "fuzz/check.h"

using namespace ks2::client::net::session;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto t = parse_trade_state({data, size});
  check(!t == (size < TRADE_STATE_RECORD));
  if (!t) return 0;
  check(t->my_items.size() <= TRADE_MAX_ITEMS && t->their_items.size() <= TRADE_MAX_ITEMS);
  for (const auto& c : t->my_items) check(c.slot != TRADE_EMPTY_SLOT && c.qty > 0);
  for (const auto& c : t->their_items) check(c.type != 0 && c.qty > 0);
  check((t->my_pets.size() + t->their_pets.size()) * ks2::rules::pets::PET_RECORD <=
        size - TRADE_STATE_RECORD);
  (void)t->both_locked();
  return 0;
}
