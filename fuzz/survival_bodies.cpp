// The Survival Test's request 0x03/0x74 (as the server reads it) and state push 0x03/0x75
// (as the session reads it) over arbitrary bytes: nothing for a short body, the fields
// otherwise, and what reads back builds the same bytes again.
#include <algorithm>
#include <cstdint>

#include "core/bytes.h"
#include "fuzz/check.h"
#include "rules/survival/wire.h"

using namespace ks2;
using namespace ks2::rules;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const core::ByteView body(data, size);
  if (const auto request = survival::parse_request(body)) {
    check(size >= 4);
    const core::Bytes again = survival::request_body(request->first, request->second);
    check(std::equal(again.begin(), again.begin() + 4, body.begin()));
  } else {
    check(size < 4);
  }
  if (const auto state = survival::parse_state(body)) {
    check(size >= survival::STATE_SIZE);
    core::ByteWriter w;
    w.u32(state->start)
        .u32(state->won)
        .u32(state->bank)
        .u32(state->next_bank)
        .u32(state->flags)
        .u32(state->code);
    check(std::equal(w.data().begin(), w.data().end(), body.begin()));
    (void)survival::code_line(state->code);
  } else {
    check(size < survival::STATE_SIZE);
  }
  return 0;
}
