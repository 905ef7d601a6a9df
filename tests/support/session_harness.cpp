#include "tests/support/session_harness.h"

#include <thread>

namespace ks2::test {

using namespace std::chrono_literals;

SessionHarness::SessionHarness()
    : client("127.0.0.1", server.port(), server.cert().fingerprint), session(client) {}

SessionHarness::~SessionHarness() {
  client.close();
}

bool SessionHarness::connect() {
  client.begin_connect();
  const auto until = std::chrono::steady_clock::now() + 10s;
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

bool SessionHarness::pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (true) {
    session.pump();
    if (done()) return true;
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(2ms);
  }
}

void SessionHarness::pump_for(std::chrono::milliseconds d) {
  const auto until = std::chrono::steady_clock::now() + d;
  while (std::chrono::steady_clock::now() < until) {
    session.pump();
    std::this_thread::sleep_for(2ms);
  }
}

core::Bytes auth_ack(std::uint32_t code, std::uint32_t account_id, std::string_view reason) {
  core::ByteWriter w;
  w.u32(code).u32(account_id).u8(static_cast<std::uint8_t>(reason.size())).bytes(reason);
  return w.take();
}

QkScript hello_script() {
  return QkScript().expect_frame(0x00, 0x02).send_frame(0x00, 0x9000).send_frame(0x00, 0x03);
}

}  // namespace ks2::test
