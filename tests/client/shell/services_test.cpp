// The services of this build put the real modules behind the shell.
#include "client/shell/services.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "client/gfx/surface.h"
#include "client/net/qkclient.h"
#include "client/net/session.h"
#include "client/shell/app.h"
#include "tests/support/qk_server.h"
#include "tests/support/session_harness.h"

namespace ks2::client {
namespace {

// Runs a real client against a local test server. The script is added before connecting so the
// server has its answer ready, and the client is given the fingerprint of the server's own
// certificate.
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
  // Messages arrive in their own time, so the session is fed from poll until it waits for a login.
  // The limit of 10 seconds turns a hang into a failure, which is why the state is checked again
  // after the loop.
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
  // Added through the interface and read from the real session, which shows that both reach the
  // same history.
  EXPECT_EQ(session->real()->chat_lines.back().text, "hello");
  EXPECT_FALSE(session->reborn_done());
}

TEST(Services, TheLostConnectionBoxWritesItsLine) {
  Services services = default_services();
  std::unique_ptr<NoticeBoxApi> box = services.notice_box();
  auto layer = gfx::make_surface({WIDTH, HEIGHT}, true);
  box->show(std::string(DISCONNECTED_LINE), std::nullopt, BOX_INK, "center");
  box->draw(layer.get());

  // The panel's bounds on the layer, then the lettering inside its frame.
  int top = HEIGHT, bottom = -1, left = WIDTH, right = -1;
  for (int y = 0; y < HEIGHT; ++y) {
    for (int x = 0; x < WIDTH; ++x) {
      if (gfx::pixel(layer.get(), x, y).a == 0) continue;
      top = std::min(top, y);
      bottom = std::max(bottom, y);
      left = std::min(left, x);
      right = std::max(right, x);
    }
  }
  // The bounds start inside out, with top at HEIGHT and bottom at -1, so a box that drew nothing
  // fails here.
  ASSERT_LT(top, bottom);
  int lettered = 0;
  // Skips two pixels on every side, so a bright frame is not counted as lettering.
  for (int y = top + 2; y < bottom - 1; ++y) {
    for (int x = left + 2; x < right - 1; ++x) {
      if (gfx::pixel(layer.get(), x, y).r > 100) ++lettered;
    }
  }
  EXPECT_GT(lettered, 50);
}

}  // namespace
}  // namespace ks2::client
