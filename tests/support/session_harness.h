// A Session on the real transport, connected over TLS to the scripted QK server on
// 127.0.0.1, driven the way the shell drives it (start once connected, then pump).
//
//   ks2::test::SessionHarness h;
//   h.server.add(QkScript().expect_frame(0x00, 0x02).send_frame(0x00, 0x03));
//   h.connect();                                   // start() sends the hello
//   ASSERT_TRUE(h.pump_until([&] { return h.session.can_login(); }));
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

#include "client/net/qkclient.h"
#include "client/net/session.h"
#include "core/bytes.h"
#include "tests/support/qk_server.h"

namespace ks2::test {

class SessionHarness {
 public:
  SessionHarness();
  ~SessionHarness();

  // Connects the transport (waiting for the connect to land) and calls start().
  // Answers false when the connect failed.
  bool connect();
  // Pumps the session until `done` holds or the time is up; answers `done()`.
  bool pump_until(const std::function<bool()>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(60));
  // Pumps for a while (to let frames that should change nothing arrive).
  void pump_for(std::chrono::milliseconds d);
  // The frames the server received, as (opcode, subop, body).
  std::vector<proto::QKFrame> sent() const { return server.received(); }

  QkServer server;
  client::net::QKClient client;
  client::net::Session session;
};

// Connects `client` (waiting for the connect to land) and starts `session` on it; false
// when the connect failed or did not land within 60 s.
bool connect_session(client::net::QKClient& client, client::net::Session& session);
// Pumps `session` until `done` holds or the time is up; answers `done()`.
bool pump_session_until(client::net::Session& session, const std::function<bool()>& done,
                        std::chrono::milliseconds timeout = std::chrono::seconds(60));

// A frame as the server sends it.
proto::QKFrame frame(std::uint16_t opcode, std::uint16_t subop, core::Bytes body = {});
// Little-endian u32 values one after the other.
core::Bytes u32s(std::initializer_list<std::uint32_t> values);

// The 0x10 acknowledgement body: u32 code, u32 account id, u8 length, reason.
core::Bytes auth_ack(std::uint32_t code, std::uint32_t account_id = 0, std::string_view reason = {});

// A u8 length and the text (a refusal's body).
core::Bytes short_text(std::string_view text);
// The character list body: u32 count, then one 28-byte record per character (id, the
// 12-byte name field, 3 bytes, class, gender, u16 level, reborn, 4 pick bytes).
core::Bytes char_list(const std::vector<client::net::session::Character>& roster);

// A script that answers the hello: expects 0x00/0x02, sends 0x00/0x9000 and 0x00/0x03.
QkScript hello_script();

}  // namespace ks2::test
