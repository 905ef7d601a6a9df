// The client's fight frames as the engine reads them, from any bytes: an action frame and
// an acknowledgement. Nothing reads past the body; an order holds only the whole words
// the body had (the rest 0), and the unit-by-unit flag comes only from a ninth word.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/bytes.h"
#include "fuzz/check.h"
#include "server/combat/battle.h"

namespace combat = ks2::server::combat;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ks2::core::ByteView body(data, size);
  const combat::ActionFrame f = combat::read_action(body);
  check(f.fields <= combat::ORDER_FIELDS);
  check(f.fields == std::min(size / 4, combat::ORDER_FIELDS));
  for (std::size_t i = 0; i < combat::ORDER_FIELDS; ++i) {
    check(f.order[i] == (i < f.fields ? ks2::core::load_u32(data + i * 4) : 0u));
  }
  check(!f.per_unit || size >= (combat::ORDER_FIELDS + 1) * 4);
  const std::optional<combat::AckFrame> ack = combat::read_ack(body);
  check(ack.has_value() == (size >= 4));
  check(!ack || ack->segment.has_value() == (size >= 8));
  return 0;
}
