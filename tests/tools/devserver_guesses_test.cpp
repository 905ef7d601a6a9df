// The development server's guard against guessing a password by reconnecting, over TLS on
// 127.0.0.1 against the client's own session: each connection makes one wrong try and
// goes, and the next connection is refused even with the right password.
#include <gtest/gtest.h>

#include <string>

#include "client/net/session.h"
#include "server/auth/guesses.h"
#include "server/auth/rules.h"
#include "tests/tools/devserver_rig.h"

namespace ks2::test {
namespace {

namespace ns = client::net::session;

TEST(DevServerGuesses, APasswordGuesserWhoReconnectsIsLockedOutOfTheAccount) {
  Env env;
  devserver::DevServer& server = env.start();
  const server::auth::Guesses::Limits limits;
  for (int i = 0; i < limits.failures; ++i) {
    Client c(server);  // a new connection for every guess
    ASSERT_TRUE(c.connect()) << i;
    c.session.login(devserver::DEV_ACCOUNT, "not-the-password");
    ASSERT_TRUE(c.pump_until([&] { return c.session.login_error.has_value(); })) << i;
    EXPECT_EQ(c.session.login_error_code, devserver::REFUSE_LOGIN) << i;
  }
  Client c(server);
  ASSERT_TRUE(c.connect());
  c.session.login(devserver::DEV_ACCOUNT, devserver::DEV_PASSWORD);
  ASSERT_TRUE(c.pump_until([&] { return c.session.login_error.has_value(); }));
  EXPECT_EQ(c.session.login_error_code, static_cast<std::int64_t>(server::auth::REFUSE_LOCKED));
  EXPECT_EQ(*c.session.login_error, "Too many failed attempts. Please try again in 5 minutes.");
  EXPECT_EQ(c.session.state, ns::State::AWAITING_LOGIN);
}

}  // namespace
}  // namespace ks2::test
