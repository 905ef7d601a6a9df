// The Holy service request reader over any bytes: nothing under 24 bytes, never a
// failure, and what it read builds the same request again.
#include <cstdint>
#include <vector>

#include "core/bytes.h"
#include "fuzz/check.h"
#include "rules/holy/wire.h"

using namespace ks2;
using namespace ks2::rules;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto r = holy::parse_request(core::ByteView(data, size));
  check(r.has_value() == (size >= 24));
  if (!r) return 0;
  check(r->item_slots.size() <= (size >= 28 ? 4u : 3u));
  const std::vector<std::int64_t> slots(r->item_slots.begin(), r->item_slots.end());
  const core::Bytes again = holy::request_body(r->npc_id, r->piece_slot, slots, r->service);
  check(again.size() == 28);
  check(holy::parse_request(again) == r);
  return 0;
}
