#include "client/net/session/wire.h"

#include <algorithm>

namespace ks2::client::net::session {

std::string read_short_text(core::ByteReader& r) {
  const std::size_t n = r.u8();
  return utf8_lossy(r.bytes(std::min(n, r.remaining())));
}

}  // namespace ks2::client::net::session
