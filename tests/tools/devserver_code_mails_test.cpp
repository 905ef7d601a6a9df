// The e-mail codes a stranger can reach knowing only an account's name, over TLS against the
// development server: his wrong codes slow and lock his own address, his asks for another
// code mail nothing more within the resend wait, and the owner, at his own address, still
// enters the code mailed to him; wrong codes from many addresses spend a code for strangers
// alone, and the owner at his own address still enters it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "proto/messages.h"
#include "proto/version.h"
#include "server/auth/rules.h"
#include "tests/support/raw_tls.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_players.h"
#include "tests/tools/devserver_raw_account.h"
#include "tools/devserver/mailer.h"

namespace ks2::test {
namespace {

namespace auth = server::auth;

// The codes mailed to `account` for `purpose`, one for each mail.
std::vector<std::string> mailed_codes(const std::filesystem::path& state, const std::string& account,
                                      std::string_view purpose) {
  std::vector<std::string> out;
  const std::string tail = "-" + account + "-" + std::string(purpose) + ".txt";
  for (const auto& e : std::filesystem::directory_iterator(state / std::string(devserver::OUTBOX_DIR))) {
    if (!e.path().filename().string().ends_with(tail)) continue;
    std::ifstream in(e.path());
    for (std::string line; std::getline(in, line);)
      if (line.starts_with("Code: ")) out.push_back(line.substr(6));
  }
  return out;
}

TEST(DevServerCodeMails, AStrangersWrongCodesAndAsksLeaveTheOwnerHisCode) {
  TempDir state;
  devserver::DevServer server(players_server(state.path()));
  RawTls owner(server.port(), "127.0.0.1");
  ASSERT_TRUE(greeted(owner));
  const auto made = account_request(owner, proto::SUB_AUTH_REGISTER, proto::SUB_AUTH_REGISTER_ACK,
                                    {"mailme", "mailme@example.net", "lanterns", ""});
  ASSERT_TRUE(made);
  ASSERT_EQ(made->code, auth::OK) << made->reason;

  RawTls stranger(server.port(), "127.0.10.1");
  ASSERT_TRUE(greeted(stranger));
  // An account never logged in knows no address: CODE_STRANGER_TRIES wrong codes from anywhere
  // would spend its code until the owner asks for a new one, so this stranger stops short.
  int wrong = 0, held = 0;
  for (int i = 0; i < 4 * auth::MAX_FAILURES && wrong < auth::CODE_STRANGER_TRIES - 1; ++i) {
    const auto got =
        account_request(stranger, proto::SUB_AUTH_VERIFY, proto::SUB_AUTH_VERIFY_ACK, {"mailme", "000000"});
    ASSERT_TRUE(got) << i;
    ASSERT_TRUE(got->code == auth::REFUSE_CODE || got->code == auth::REFUSE_LOCKED) << got->reason;
    ++(got->code == auth::REFUSE_CODE ? wrong : held);
    const auto again =
        account_request(stranger, proto::SUB_AUTH_RESEND, proto::SUB_AUTH_RESEND_ACK, {"mailme"});
    ASSERT_TRUE(again) << i;
    EXPECT_EQ(again->code, auth::REFUSE_COOLDOWN) << again->reason;
  }
  EXPECT_GE(held, 1) << "the stranger's address is slowed";

  const std::vector<std::string> codes = mailed_codes(state.path(), "mailme", "verify");
  ASSERT_EQ(codes.size(), 1U) << "the registration's code alone";
  const auto verified =
      account_request(owner, proto::SUB_AUTH_VERIFY, proto::SUB_AUTH_VERIFY_ACK, {"mailme", codes.front()});
  ASSERT_TRUE(verified);
  EXPECT_EQ(verified->code, auth::OK) << verified->reason;
}

TEST(DevServerCodeMails, ManyStrangersWrongCodesLeaveTheOwnerHisResetCode) {
  TempDir state;
  devserver::DevServer server(players_server(state.path()));
  const std::string home = "127.0.0.1";
  {
    RawTls owner(server.port(), home.c_str());
    ASSERT_TRUE(greeted(owner));
    const auto made = account_request(owner, proto::SUB_AUTH_REGISTER, proto::SUB_AUTH_REGISTER_ACK,
                                      {"mailme", "mailme@example.net", "lanterns", ""});
    ASSERT_TRUE(made);
    ASSERT_EQ(made->code, auth::OK) << made->reason;
    const std::vector<std::string> codes = mailed_codes(state.path(), "mailme", "verify");
    ASSERT_EQ(codes.size(), 1U);
    const auto verified =
        account_request(owner, proto::SUB_AUTH_VERIFY, proto::SUB_AUTH_VERIFY_ACK, {"mailme", codes.front()});
    ASSERT_TRUE(verified);
    ASSERT_EQ(verified->code, auth::OK) << verified->reason;
  }
  {
    // The owner's log-in makes his address one the account knows.
    RawTls owner(server.port(), home.c_str());
    ASSERT_TRUE(greeted(owner));
    const auto in = account_request(owner, proto::SUB_AUTH_LOGIN, proto::SUB_AUTH_LOGIN_ACK,
                                    {"mailme", "lanterns", proto::version::VERSION, "en", ""});
    ASSERT_TRUE(in);
    ASSERT_EQ(in->code, auth::OK) << in->reason;
  }
  RawTls owner(server.port(), home.c_str());
  ASSERT_TRUE(greeted(owner));
  ASSERT_TRUE(account_request(owner, proto::SUB_AUTH_RESET_REQ, proto::SUB_AUTH_RESET_REQ_ACK, {"mailme"}));
  const std::vector<std::string> codes = mailed_codes(state.path(), "mailme", "reset");
  ASSERT_EQ(codes.size(), 1U);
  const std::string& code = codes.front();
  const std::string wrong = code == "000000" ? "000001" : "000000";

  // Every address the account does not know waits the name's run of delays: strangers who
  // wait each out from address after address spend the code for strangers.
  const auto reset_from = [&](const std::string& from, const std::string& typed) {
    RawTls c(server.port(), from.c_str());
    EXPECT_TRUE(greeted(c)) << from;
    const auto got =
        account_request(c, proto::SUB_AUTH_RESET, proto::SUB_AUTH_RESET_ACK, {"mailme", typed, "newlamps"});
    return got ? got->code : -1;
  };
  int judged = 0;
  for (int i = 0; i < 400 && judged < auth::CODE_STRANGER_TRIES; ++i) {
    const std::string from = "127.0." + std::to_string(20 + i / 3) + "." + std::to_string(1 + i % 3);
    const std::int64_t got = reset_from(from, wrong);
    ASSERT_TRUE(got == auth::REFUSE_CODE || got == auth::REFUSE_LOCKED) << from << ": " << got;
    if (got == auth::REFUSE_CODE)
      ++judged;
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  ASSERT_EQ(judged, auth::CODE_STRANGER_TRIES);
  const std::int64_t stranger = reset_from("127.0.40.1", code);
  EXPECT_TRUE(stranger == auth::REFUSE_CODE || stranger == auth::REFUSE_LOCKED)
      << "the right code from a stranger: " << stranger;

  const auto reset =
      account_request(owner, proto::SUB_AUTH_RESET, proto::SUB_AUTH_RESET_ACK, {"mailme", code, "newlamps"});
  ASSERT_TRUE(reset);
  EXPECT_EQ(reset->code, auth::OK) << reset->reason;
}

// The owner slips once typing his reset code where he logged in; then fifty wrong codes
// from ten other addresses: his right code is taken there, never held by theirs.
TEST(DevServerCodeMails, StrangersWrongCodesNeverHoldTheOwnerWhereHeLoggedIn) {
  TempDir state;
  devserver::DevServer server(players_server(state.path()));
  const std::string home = "127.0.0.1";
  {
    RawTls owner(server.port(), home.c_str());
    ASSERT_TRUE(greeted(owner));
    const auto in = account_request(
        owner, proto::SUB_AUTH_LOGIN, proto::SUB_AUTH_LOGIN_ACK,
        {devserver::DEV_ACCOUNT, devserver::dev_password(), proto::version::VERSION, "en", ""});
    ASSERT_TRUE(in);
    ASSERT_EQ(in->code, auth::OK) << in->reason;
  }
  RawTls owner(server.port(), home.c_str());
  ASSERT_TRUE(greeted(owner));
  ASSERT_TRUE(account_request(owner, proto::SUB_AUTH_RESET_REQ, proto::SUB_AUTH_RESET_REQ_ACK,
                              {devserver::DEV_ACCOUNT}));
  const std::vector<std::string> codes =
      mailed_codes(state.path(), std::string(devserver::DEV_ACCOUNT), "reset");
  ASSERT_EQ(codes.size(), 1U);
  const std::string& code = codes.front();
  const std::string wrong = code == "000000" ? "000001" : "000000";
  const auto slip = account_request(owner, proto::SUB_AUTH_RESET, proto::SUB_AUTH_RESET_ACK,
                                    {devserver::DEV_ACCOUNT, wrong, "newlamps"});
  ASSERT_TRUE(slip);
  ASSERT_EQ(slip->code, auth::REFUSE_CODE) << slip->reason;
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // his own slip's wait
  for (int a = 0; a < 10; ++a) {
    RawTls c(server.port(), ("127.0.60." + std::to_string(1 + a)).c_str());
    ASSERT_TRUE(greeted(c)) << a;
    for (int i = 0; i < 5; ++i) {
      const auto got = account_request(c, proto::SUB_AUTH_RESET, proto::SUB_AUTH_RESET_ACK,
                                       {devserver::DEV_ACCOUNT, wrong, "newlamps"});
      ASSERT_TRUE(got) << a << "." << i;
      EXPECT_TRUE(got->code == auth::REFUSE_CODE || got->code == auth::REFUSE_LOCKED) << got->reason;
    }
  }
  const auto reset = account_request(owner, proto::SUB_AUTH_RESET, proto::SUB_AUTH_RESET_ACK,
                                     {devserver::DEV_ACCOUNT, code, "newlamps"});
  ASSERT_TRUE(reset);
  EXPECT_EQ(reset->code, auth::OK) << reset->reason;
}

}  // namespace
}  // namespace ks2::test
