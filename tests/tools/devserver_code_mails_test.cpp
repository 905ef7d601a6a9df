// The e-mail codes a stranger can have mailed to an account's owner, over TLS against the
// development server: voiding the code with wrong tries and asking for another, round after
// round, mails nothing more within the resend wait.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "proto/messages.h"
#include "server/auth/rules.h"
#include "tests/support/raw_tls.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_players.h"
#include "tests/tools/devserver_raw_account.h"
#include "tools/devserver/mailer.h"

namespace ks2::test {
namespace {

namespace auth = server::auth;

TEST(DevServerCodeMails, VoidingTheCodeAndAskingAgainMailsNothingMoreWithinTheWait) {
  TempDir state;
  devserver::DevServer server(players_server(state.path()));
  RawTls c(server.port(), "127.0.0.1");
  ASSERT_TRUE(greeted(c));
  const auto made = account_request(c, proto::SUB_AUTH_REGISTER, proto::SUB_AUTH_REGISTER_ACK,
                                    {"mailme", "mailme@example.net", "lanterns", ""});
  ASSERT_TRUE(made);
  ASSERT_EQ(made->code, auth::OK) << made->reason;
  int resent = 0;
  for (int round = 0; round < 10; ++round) {
    for (int i = 0; i < auth::CODE_MAX_TRIES; ++i) {
      const auto wrong =
          account_request(c, proto::SUB_AUTH_VERIFY, proto::SUB_AUTH_VERIFY_ACK, {"mailme", "abcdef"});
      ASSERT_TRUE(wrong) << round << " " << i;
      ASSERT_EQ(wrong->code, auth::REFUSE_CODE);
    }
    const auto again = account_request(c, proto::SUB_AUTH_RESEND, proto::SUB_AUTH_RESEND_ACK, {"mailme"});
    ASSERT_TRUE(again) << round;
    if (again->code == auth::OK)
      ++resent;
    else
      EXPECT_EQ(again->code, auth::REFUSE_COOLDOWN) << again->reason;
  }
  EXPECT_EQ(resent, 0);
  int mailed = 0;
  for (const auto& e : std::filesystem::directory_iterator(state.path() / std::string(devserver::OUTBOX_DIR)))
    mailed += e.path().filename().string().ends_with("-mailme-verify.txt") ? 1 : 0;
  EXPECT_EQ(mailed, 1) << "the registration's code alone";
}

}  // namespace
}  // namespace ks2::test
