// The vendor pushes' readers (rules/vendor_wire.h) over arbitrary bytes: they never throw,
// read no more listings, rows and pets than the body holds, in time that does not grow
// with the counts it states, and what they read builds again into a body that reads the same.
#include <cstdint>

#include "core/bytes.h"
#include "core/text.h"
#include "fuzz/check.h"
#include "rules/vendor_wire.h"

using namespace ks2;
namespace rv = ks2::rules::vendor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const core::ByteView body(data, size);
  if (const auto a = rv::read_answer(body)) {
    check(size >= rv::ANSWER_HEAD && core::text::valid_utf8(a->text));
    check(rv::read_answer(core::ByteView(rv::answer_body(*a))) == a);
  } else {
    check(size < rv::ANSWER_HEAD);
  }
  if (const auto m = rv::read_mine(body)) {
    check((m->items.size() + m->pets.size()) * 8 <= size - rv::MINE_HEAD + 8);
    const auto again = rv::read_mine(core::ByteView(rv::mine_body(*m)));
    check(again && again->open == m->open && again->name == m->name && again->items == m->items &&
          again->pets == m->pets);
  } else {
    check(size < rv::MINE_HEAD);
  }
  const auto s = rv::read_stall(body);
  if (!s) {
    check(size < rv::STALL_HEAD);
    return 0;
  }
  check(s->stall.items.size() * rv::STALL_ITEM <= size - rv::STALL_HEAD);
  check(s->stall.pets.size() * rules::pets::PET_RECORD <= size);
  check(core::text::valid_utf8(s->stall.name));
  const auto again = rv::read_stall(core::ByteView(rv::stall_body(s->stall, {})));
  check(again && again->stall.seller == s->stall.seller && again->stall.name == s->stall.name &&
        again->stall.items == s->stall.items && again->stall.pets.empty());
  return 0;
}
