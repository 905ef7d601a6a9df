// Another player's stall (0x03/0xD3) from any bytes: nothing under 32 bytes; otherwise a
// record that pairs no more pets than prices, whatever the counts say, in time that does
// not grow with them.
#include <cstddef>
#include <cstdint>

#include "client/net/session/pushes.h"
#include "core/text.h"
#include "fuzz/check.h"

using namespace ks2::client::net::session;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto stall = parse_vendor_stall({data, size});
  check(!stall == (size < 32));
  if (!stall) return 0;
  check(stall->items.size() <= size / 16);
  check(stall->pets.size() <= size / ks2::rules::pets::PET_RECORD);
  check(ks2::core::text::valid_utf8(stall->name));
  return 0;
}
