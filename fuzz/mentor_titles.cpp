// The mentor state (0x04/0x3D) and the titles (0x05/0x21) from any bytes: never a failure,
// never more Disciples or titles than the body holds.
#include <cstddef>
#include <cstdint>

#include "client/net/session/pushes.h"
#include "core/text.h"
#include "fuzz/check.h"

using namespace ks2::client::net::session;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ks2::core::ByteView body{data, size};
  const MentorState mentor = parse_mentor_state(body);
  check(mentor.disciples.size() <= size / MENTOR_RECORD);
  for (const auto& d : mentor.disciples) check(ks2::core::text::valid_utf8(d.name));
  const auto [worn, held] = parse_titles(body);
  check(held.size() <= size / 4);
  if (size < 8) check(worn == 0 && held.empty());
  return 0;
}
