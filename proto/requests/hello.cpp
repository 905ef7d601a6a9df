/*
 * Copies the header's fixed hello bytes into a core::Bytes body and loads the two figures back
 * from offsets 0 and 2.
 */
#include "proto/requests/hello.h"

namespace ks2::proto::requests {

core::Bytes hello_body(const Hello& hello) {
  const auto bytes = hello_bytes(hello);
  return core::Bytes(bytes.begin(), bytes.end());
}

std::optional<Hello> read_hello(core::ByteView body) {
  if (body.size() < HELLO_SIZE) return std::nullopt;
  return Hello{core::load_u16(body.data()), core::load_u16(body.data() + 2)};
}

}  // namespace ks2::proto::requests
