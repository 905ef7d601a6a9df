// The bank's bodies over arbitrary bytes: the state push as the session reads it (rows, the
// tail blocks) and the request as the server reads it. None may crash, hang or grow without
// bound; what they give back keeps its promises.
#include <cstdint>

#include "core/bytes.h"
#include "core/error.h"
#include "fuzz/check.h"
#include "rules/bank.h"

using namespace ks2;
using namespace ks2::rules;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const core::ByteView body(data, size);
  if (const auto s = bank::parse_state(body)) {
    check(size >= bank::STATE_HEAD);
    check(s->rows.size() <= (size - bank::STATE_HEAD) / bank::STATE_ROW);
    check(s->tail_at >= bank::STATE_HEAD && s->tail_at <= size);
  } else {
    check(size < bank::STATE_HEAD);
  }
  try {
    const bank::Request q = bank::parse_request(body);
    check(q.pin.size() <= 255 && q.new_pin.size() <= 255);
    // What reads back builds the same head and texts again.
    const core::Bytes again = bank::request_body(q.action, q.a, q.b, q.pin, q.new_pin, q.guild());
    const bank::Request twice = bank::parse_request(core::ByteView(again));
    check(twice.pin == q.pin && twice.new_pin == q.new_pin && twice.action == q.action);
  } catch (const core::DecodeError&) {
  }
  return 0;
}
