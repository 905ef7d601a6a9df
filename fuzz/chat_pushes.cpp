// The chat pushes (0x0f/0x02 LINE, 0x05 LINK, 0x03 SERVER TIME) from any bytes: texts are
// valid UTF-8, a link snapshot is stored only when it reads whole, and nothing throws.
#include <cstddef>
#include <cstdint>

#include "client/net/session/pushes.h"
#include "core/text.h"
#include "fuzz/check.h"

using namespace ks2::client::net::session;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ks2::core::ByteView body{data, size};
  if (const auto line = parse_chat_line(body)) {
    check(ks2::core::text::valid_utf8(line->text) && ks2::core::text::valid_utf8(line->from_name));
  }
  if (const auto link = parse_chat_link(body)) {
    check(size >= 8);
    check(link->second.kind == LinkKind::Item || link->second.pet.has_value());
  }
  if (const auto time = parse_server_time(body, 2.0)) check(size >= 52 && time->received == 2.0);
  return 0;
}
