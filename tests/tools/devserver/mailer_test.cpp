// The development server's mail over TLS with the client's own session: a registration's
// code and a reset's code land in the state folder's outbox (the owner's alone, and never in
// the log), and the
// client's forms move on with them: verified, the account logs in; reset, only the new
// password does.
#include "tools/devserver/mailer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "rules/account/wire.h"
#include "server/auth/guesses.h"
#include "server/auth/rules.h"
#include "tests/tools/devserver_rig.h"

namespace ks2::test {
namespace {

namespace ns = client::net::session;
using ns::State;

constexpr const char* NAME = "Wren_7";

// Logs in and waits for the roster (true) or a refusal, whose code lands in `refused`.
bool log_in(Client& c, const std::string& password, std::int64_t& refused) {
  c.session.login(NAME, password);
  refused = 0;
  if (!c.pump_until([&] { return c.session.state == State::CHAR_LIST || c.session.login_error.has_value(); }))
    return false;
  if (c.session.login_error) {
    refused = c.session.login_error_code;
    c.session.login_error.reset();
    return false;
  }
  return true;
}

TEST(DevServerMail, ARegistrationsCodeFromTheOutboxVerifiesItAndAResetsCodeSetsANewPassword) {
  Env env;
  env.start();
  const fs::path state = env.state.path();
  std::int64_t refused = 0;
  {
    Client c(*env.server);
    ASSERT_TRUE(c.connect());
    c.session.register_account(NAME, "wren@example.net", "lanterns");
    ASSERT_TRUE(c.pump_until([&] { return c.session.register_result.has_value(); }));
    EXPECT_EQ(c.session.register_result->code, 0);
    EXPECT_EQ(c.session.register_result->reason, "");  // the form's own "enter the code" line
    EXPECT_FALSE(log_in(c, "lanterns", refused));
    EXPECT_EQ(refused, server::auth::REFUSE_UNVERIFIED);  // the client opens its code form on this

    const auto code = devserver::newest_code(state, NAME, "verify");
    ASSERT_TRUE(code);
    EXPECT_EQ(code->size(), static_cast<std::size_t>(rules::account::EMAIL_CODE_DIGITS));
    // The outbox is the owner's alone, as the rest of the state folder.
    EXPECT_EQ(fs::status(state / std::string(devserver::OUTBOX_DIR)).permissions() & fs::perms::all,
              fs::perms::owner_all);
    EXPECT_FALSE(env.log.contains(*code));
    EXPECT_TRUE(env.log.contains("verify code of account Wren_7 is in the outbox"));
    c.session.submit_verify(NAME, *code);
    ASSERT_TRUE(c.pump_until([&] { return c.session.verify_result.has_value(); }));
    EXPECT_EQ(c.session.verify_result->code, 0);
    ASSERT_TRUE(log_in(c, "lanterns", refused)) << refused;
  }
  {
    Client c(*env.server);
    ASSERT_TRUE(c.connect());
    c.session.request_reset("wren@example.net");
    ASSERT_TRUE(c.pump_until([&] { return c.session.reset_request_result.has_value(); }));
    const auto code = devserver::newest_code(state, NAME, "reset");
    ASSERT_TRUE(code);
    c.session.submit_reset(NAME, *code, "candles2");
    ASSERT_TRUE(c.pump_until([&] { return c.session.reset_result.has_value(); }));
    EXPECT_EQ(c.session.reset_result->code, 0);
    EXPECT_FALSE(log_in(c, "lanterns", refused));
    EXPECT_EQ(refused, server::auth::REFUSE_LOGIN);
    // The server's guard holds the account's next try back for a moment after a wrong one.
    std::this_thread::sleep_for(std::chrono::duration<double>(server::auth::Guesses::Limits{}.first_delay) +
                                std::chrono::milliseconds(100));
    EXPECT_TRUE(log_in(c, "candles2", refused)) << refused;
  }
}

}  // namespace
}  // namespace ks2::test
