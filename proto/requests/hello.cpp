#include "proto/requests/hello.h"

namespace ks2::proto::requests {

core::Bytes hello_body(const Hello& hello) {
  return core::ByteWriter().u16(hello.first).u16(hello.second).take();
}

std::optional<Hello> read_hello(core::ByteView body) {
  if (body.size() < HELLO_BODY) return std::nullopt;
  return Hello{core::load_u16(body.data()), core::load_u16(body.data() + 2)};
}

}  // namespace ks2::proto::requests
