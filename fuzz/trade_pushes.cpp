// The trade's two push readers (rules/trade_wire.h) over arbitrary bytes: they never throw,
// read no more cells and pets than the body holds, and what they read builds again into a
// body that reads the same.
#include <cstdint>

#include "core/bytes.h"
#include "fuzz/check.h"
#include "rules/trade_wire.h"

using namespace ks2;
namespace rt = ks2::rules::trade;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const core::ByteView body(data, size);
  if (const auto n = rt::read_notice(body)) {
    check(size >= 12);
    const auto back = rt::read_notice(core::ByteView(rt::notice_body(*n)));
    check(back && back->code == n->code && back->other_id == n->other_id && back->argument == n->argument);
  } else {
    check(size < 12);
  }
  const auto s = rt::read_state(body);
  if (!s) {
    check(size < rt::STATE_RECORD);
    return 0;
  }
  check(s->my_items.size() <= rt::MAX_ITEMS && s->their_items.size() <= rt::MAX_ITEMS);
  check((s->my_pets.size() + s->their_pets.size()) * rules::pets::PET_RECORD <= size - rt::STATE_RECORD);
  const auto again = rt::read_state(core::ByteView(rt::state_body(*s)));
  check(again && again->open == s->open && again->partner_id == s->partner_id &&
        again->my_locked == s->my_locked && again->my_confirmed == s->my_confirmed &&
        again->their_locked == s->their_locked && again->their_confirmed == s->their_confirmed &&
        again->my_gold == s->my_gold && again->my_items == s->my_items &&
        again->their_gold == s->their_gold && again->their_items == s->their_items &&
        again->my_pets.empty() && again->their_pets.empty());
  return 0;
}
