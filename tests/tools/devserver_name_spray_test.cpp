// An address trying a fresh name at each log-in, over TLS against the development server:
// past its 20 names guessed wrong it waits a doubling delay whether the names have accounts
// or not, so that it makes a few dozen hashes, not one a try; the owner at the place he
// logged in from, the guesser's own address, gets in at his first try all the same.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "client/net/session.h"
#include "proto/messages.h"
#include "proto/version.h"
#include "server/auth/rules.h"
#include "tests/support/raw_tls.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_players.h"
#include "tests/tools/devserver_raw_account.h"

namespace ks2::test {
namespace {

namespace ns = client::net::session;
namespace auth = server::auth;

// The answer to a log-in on a connection of its own from `from`, or nothing.
std::optional<ns::AuthAck> log_in_from(const devserver::DevServer& server, const char* from,
                                       std::string_view name, std::string_view password) {
  RawTls c(server.port(), from);
  if (!greeted(c)) return std::nullopt;
  return account_request(c, proto::SUB_AUTH_LOGIN, proto::SUB_AUTH_LOGIN_ACK,
                         {name, password, proto::version::VERSION, "en", ""});
}

TEST(DevServerNameSpray, AnAddressTryingFreshNamesMakesFewHashesAndTheOwnerBesideItGetsIn) {
  constexpr const char* FROM = "127.0.250.1";
  constexpr int TRIES = 300;
  TempDir state;
  devserver::Options o = players_server(state.path());
  o.trace = false;
  devserver::DevServer server(o);
  // The owner's place: he logged in from it before.
  const auto home = log_in_from(server, FROM, devserver::DEV_ACCOUNT, devserver::dev_password());
  ASSERT_TRUE(home);
  ASSERT_EQ(home->code, auth::OK) << home->reason;

  int hashed = 0, held = 0;
  for (int i = 0; i < TRIES; ++i) {
    const auto got = log_in_from(server, FROM, "nobody" + std::to_string(i), "not-the-password");
    ASSERT_TRUE(got) << i;
    if (got->code == auth::REFUSE_LOGIN) {
      ++hashed;  // refused for the password: it was hashed
    } else {
      EXPECT_EQ(got->code, auth::REFUSE_LOCKED) << i << ": " << got->reason;
      EXPECT_TRUE(got->reason.starts_with("Too many failed attempts. Please try again in")) << got->reason;
      ++held;
    }
  }
  RecordProperty("hashed", hashed);
  // 20 names, the one past them, then one after each doubled wait of the run (1, 2, 4, ...
  // seconds: a few in the time the tries take).
  EXPECT_GE(hashed, 21);
  EXPECT_LE(hashed, 30);
  EXPECT_EQ(hashed + held, TRIES);

  const auto owner = log_in_from(server, FROM, devserver::DEV_ACCOUNT, devserver::dev_password());
  ASSERT_TRUE(owner);
  EXPECT_EQ(owner->code, auth::OK) << owner->reason;
}

}  // namespace
}  // namespace ks2::test
