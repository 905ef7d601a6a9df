// The timed-event pushes (0x03/0x70, 0x71) from any bytes: the state reads or fails with
// its own error, the spawns never fail and name no more spawns than the body holds.
#include <cstddef>
#include <cstdint>

#include "client/net/session/pushes.h"
#include "core/error.h"
#include "core/text.h"
#include "fuzz/check.h"

using namespace ks2::client::net::session;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ks2::core::ByteView body{data, size};
  try {
    const EventTable table = parse_event_state(body, 1.5);
    check(table.size() <= size / 18);
    for (const auto& [key, event] : table) check(ks2::core::text::valid_utf8(key) && event.received == 1.5);
  } catch (const ks2::core::DecodeError&) {
  }
  const auto spawns = parse_event_spawns(body);
  check(!spawns == (size < 12));
  if (spawns) {
    check(spawns->spawns.size() <= size / 16);
    for (const auto& s : spawns->spawns) check(ks2::core::text::valid_utf8(s.name));
  }
  return 0;
}
