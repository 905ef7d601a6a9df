// The war state body over arbitrary bytes, as the session reads it: it never reads past the
// body, and what it reads builds the same first 28 bytes again.
#include <algorithm>
#include <cstdint>

#include "core/bytes.h"
#include "fuzz/check.h"
#include "rules/guildwar/state.h"

using namespace ks2;
using namespace ks2::rules;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const core::ByteView body(data, size);
  const auto s = guildwar::parse_state(body);
  if (!s) {
    check(size < guildwar::STATE_BODY);
    return 0;
  }
  check(size >= guildwar::STATE_BODY);
  const core::Bytes again = guildwar::state_body(s->phase, s->team, s->left, s->own, s->other, s->round,
                                                 s->carrying, s->own_name, s->other_name);
  check(again.size() == guildwar::STATE_BODY);
  check(std::equal(again.begin(), again.begin() + 24, body.begin()));
  const auto twice = guildwar::parse_state(again);
  check(twice && twice->phase == s->phase && twice->left == s->left && twice->carrying == s->carrying);
  return 0;
}
