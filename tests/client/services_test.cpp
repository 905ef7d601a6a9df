// The services of this build put the real modules behind the shell.
#include "client/services.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "client/net/qkclient.h"
#include "client/net/session.h"
#include "tests/support/qk_server.h"
#include "tests/support/session_harness.h"

namespace ks2::client {
namespace {

TEST(Services, TheSessionIsTheRealOneDrivenThroughTheShellsSeam) {
  test::QkServer server;
  server.add(test::hello_script());
  net::QKClient client("127.0.0.1", server.port(), server.cert().fingerprint);
  client.connect();

  Services services = default_services();
  std::unique_ptr<SessionApi> session = services.session(client);
  ASSERT_NE(session->real(), nullptr);
  EXPECT_EQ(session->state(), SessionState::DISCONNECTED);
  session->start();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (session->state() != SessionState::AWAITING_LOGIN && std::chrono::steady_clock::now() < deadline) {
    session->update(client.poll());
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(session->state(), SessionState::AWAITING_LOGIN);
  EXPECT_TRUE(session->real()->can_login());

  // The shell's own lines reach the session's chat through the same capped history.
  ASSERT_NE(session->chat(), nullptr);
  net::session::append_chat(*session->chat(), {ChatLine{9, 0, "", 0, 0, 0, "hello"}});
  EXPECT_EQ(session->real()->chat_lines.back().text, "hello");
  EXPECT_FALSE(session->reborn_done());
}

}  // namespace
}  // namespace ks2::client
