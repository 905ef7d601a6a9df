// One account request (the door family 0x02) over a raw TLS connection to the development
// server, its fields as the test gives them: a device text or a version of its own choosing.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "client/net/session.h"
#include "core/bytes.h"
#include "proto/messages.h"
#include "rules/account/wire.h"
#include "tests/support/raw_tls.h"

namespace ks2::test {

// Sends the request `sub` with `fields` on `c` and waits for its answer `answer`: the
// answer, or nothing when none came.
inline std::optional<client::net::session::AuthAck> account_request(
    RawTls& c, std::uint16_t sub, std::uint16_t answer, std::initializer_list<std::string_view> fields) {
  core::ByteWriter w;
  for (const std::string_view f : fields) rules::account::put_str(w, f);
  if (!c.send(proto::OP_AUTH, sub, w.take())) return std::nullopt;
  for (auto f = c.frame(); f; f = c.frame())
    if (f->opcode == proto::OP_AUTH && f->subop == answer)
      return client::net::session::parse_auth_ack(f->body);
  return std::nullopt;
}

}  // namespace ks2::test
