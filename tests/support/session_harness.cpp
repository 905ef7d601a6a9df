#include "tests/support/session_harness.h"

#include <thread>

#include "rules/charnames.h"

namespace ks2::test {

using namespace std::chrono_literals;

SessionHarness::SessionHarness()
    : client("127.0.0.1", server.port(), server.cert().fingerprint), session(client) {}

SessionHarness::~SessionHarness() {
  client.close();
}

bool connect_session(client::net::QKClient& client, client::net::Session& session) {
  client.begin_connect();
  const auto until = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < until) {
    if (const auto r = client.poll_connect()) {
      if (!*r) return false;
      session.start();
      return true;
    }
    std::this_thread::sleep_for(2ms);
  }
  return false;
}

bool pump_session_until(client::net::Session& session, const std::function<bool()>& done,
                        std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (true) {
    session.pump();
    if (done()) return true;
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(2ms);
  }
}

bool SessionHarness::connect() {
  return connect_session(client, session);
}

bool SessionHarness::pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  return pump_session_until(session, done, timeout);
}

void SessionHarness::pump_for(std::chrono::milliseconds d) {
  const auto until = std::chrono::steady_clock::now() + d;
  while (std::chrono::steady_clock::now() < until) {
    session.pump();
    std::this_thread::sleep_for(2ms);
  }
}

proto::QKFrame frame(std::uint16_t opcode, std::uint16_t subop, core::Bytes body) {
  return proto::QKFrame(proto::SERVER_ACK, subop, opcode, body);
}

core::Bytes u32s(std::initializer_list<std::uint32_t> values) {
  core::ByteWriter w;
  for (auto v : values) w.u32(v);
  return w.take();
}

core::Bytes auth_ack(std::uint32_t code, std::uint32_t account_id, std::string_view reason) {
  core::ByteWriter w;
  w.u32(code).u32(account_id).u8(static_cast<std::uint8_t>(reason.size())).bytes(reason);
  return w.take();
}

QkScript hello_script() {
  return QkScript().expect_frame(0x00, 0x02).send_frame(0x00, 0x9000).send_frame(0x00, 0x03);
}

core::Bytes short_text(std::string_view text) {
  core::ByteWriter w;
  w.u8(static_cast<std::uint8_t>(text.size())).bytes(text);
  return w.take();
}

core::Bytes char_list(const std::vector<client::net::session::Character>& roster) {
  core::ByteWriter w;
  w.u32(static_cast<std::uint32_t>(roster.size()));
  for (const auto& c : roster) {
    w.u32(c.id);
    w.bytes(rules::charnames::encode(c.name, client::net::session::CHAR_NAME_FIELD, true));
    w.zeros(3);
    w.u8(static_cast<std::uint8_t>(c.cls)).u8(static_cast<std::uint8_t>(c.gender));
    w.u16(static_cast<std::uint16_t>(c.level)).u8(static_cast<std::uint8_t>(c.reborn));
    w.zeros(4);
  }
  return w.take();
}

}  // namespace ks2::test
