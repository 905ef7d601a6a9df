// The e-mail codes a stranger can reach knowing only an account's name, over TLS against the
// development server: his wrong codes slow and lock his own address, his asks for another
// code mail nothing more within the resend wait, and the owner, at his own address, still
// enters the code mailed to him; wrong codes spend a code only for the addresses that sent
// them, so that the owner at a new place still enters it; and strangers' asks for code
// mails, from one address, one network or a fresh network each, mail a few mailboxes,
// while the owner's own ask where he logged in still goes.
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
#include "server/auth/passwords.h"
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

// The code of the development account's log-in by password from `from`, on a connection of
// its own (-1: no answer).
std::int64_t dev_logs_in(const devserver::DevServer& server, const std::string& from) {
  RawTls c(server.port(), from.c_str());
  if (!greeted(c)) return -1;
  const auto in =
      account_request(c, proto::SUB_AUTH_LOGIN, proto::SUB_AUTH_LOGIN_ACK,
                      {devserver::DEV_ACCOUNT, devserver::dev_password(), proto::version::VERSION, "en", ""});
  return in ? static_cast<std::int64_t>(in->code) : -1;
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
  // One stranger's address waits each out: its wrong codes spend the code there alone.
  const std::string stranger = "127.0.20.1";
  int judged = 0;
  for (int i = 0; i < 400 && judged < auth::CODE_STRANGER_TRIES; ++i) {
    const std::int64_t got = reset_from(stranger, wrong);
    ASSERT_TRUE(got == auth::REFUSE_CODE || got == auth::REFUSE_LOCKED) << i << ": " << got;
    if (got == auth::REFUSE_CODE)
      ++judged;
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  ASSERT_EQ(judged, auth::CODE_STRANGER_TRIES);
  const std::int64_t again = reset_from(stranger, code);
  EXPECT_TRUE(again == auth::REFUSE_CODE || again == auth::REFUSE_LOCKED)
      << "the right code from him: " << again;

  // The owner away from home, on no device his account knows, waits at most the account's
  // run of delays (a minute at most), and his code works there.
  const auto away = std::chrono::steady_clock::now();
  std::int64_t got = -1;
  for (int i = 0; i < 400; ++i) {
    got = reset_from("127.0.41.1", code);
    if (got != auth::REFUSE_LOCKED) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  EXPECT_EQ(got, auth::OK);
  EXPECT_LT(std::chrono::steady_clock::now() - away, std::chrono::seconds(61))
      << "kept out for more than the run";
}

// The owner slips once typing his reset code where he logged in; then fifty wrong codes
// from ten other addresses: his right code is taken there, never held by theirs.
TEST(DevServerCodeMails, StrangersWrongCodesNeverHoldTheOwnerWhereHeLoggedIn) {
  TempDir state;
  devserver::DevServer server(players_server(state.path()));
  const std::string home = "127.0.0.1";
  ASSERT_EQ(dev_logs_in(server, home), auth::OK) << "where he logs in is a place the account knows";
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

// Strangers ask for reset mails for a hundred accounts from one connection, then from fifty
// addresses of one network, then from a fresh network each: each is mailed up to its bound
// (an address's, a network's, the host's) and refused past it with the budget's words; the
// owner's own ask from where he logged in still mails him.
TEST(DevServerCodeMails, StrangersAsksForResetMailsMeetAnAddressANetworkAndTheHost) {
  TempDir state;
  devserver::DevServer server(players_server(state.path()));
  constexpr int ACCOUNTS = 300;
  server.core().call([&] {
    for (int i = 0; i < ACCOUNTS; ++i) {
      const std::string name = "box" + std::to_string(i);
      ASSERT_EQ(
          auth::register_account(server.core().accounts(), name, name + "@example.net", "lanterns", true)
              .code,
          auth::OK);
    }
  });
  ASSERT_EQ(dev_logs_in(server, "127.0.0.1"), auth::OK);
  const auto boxes_mailed = [&] {
    std::size_t n = 0;
    for (const auto& e :
         std::filesystem::directory_iterator(state.path() / std::string(devserver::OUTBOX_DIR)))
      n += e.path().filename().string().find("-box") != std::string::npos ? 1 : 0;
    return n;
  };
  const auto ask = [&](RawTls& c, int box, int& answered) {
    const auto got = account_request(c, proto::SUB_AUTH_RESET_REQ, proto::SUB_AUTH_RESET_REQ_ACK,
                                     {"box" + std::to_string(box)});
    ASSERT_TRUE(got) << box;
    if (got->code == auth::OK) {
      ++answered;
      return;
    }
    EXPECT_EQ(got->code, auth::REFUSE_COOLDOWN) << got->reason;
    EXPECT_TRUE(got->reason.starts_with("Too many codes were asked for from here. Please try again in "))
        << got->reason;
  };
  int box = 0;
  int one = 0;
  {
    RawTls c(server.port(), "127.0.30.1");
    ASSERT_TRUE(greeted(c));
    for (int i = 0; i < 100; ++i) ask(c, box++, one);
  }
  EXPECT_EQ(one, static_cast<int>(auth::CODE_ASKS_BURST)) << "from one address";
  int network = 0;
  for (int i = 0; i < 50; ++i) {
    RawTls c(server.port(), ("127.0.31." + std::to_string(1 + i)).c_str());
    ASSERT_TRUE(greeted(c));
    ask(c, box++, network);
  }
  EXPECT_EQ(network, static_cast<int>(2 * auth::CODE_ASKS_BURST)) << "from one network";
  int host = 0;
  for (int i = 0; i < 150; ++i) {
    RawTls c(server.port(), ("127.0." + std::to_string(40 + i) + ".1").c_str());
    ASSERT_TRUE(greeted(c));
    ask(c, box++, host);
  }
  EXPECT_EQ(one + network + host, static_cast<int>(auth::CODE_ASKS_HOST_BURST)) << "on the whole host";
  EXPECT_EQ(boxes_mailed(), static_cast<std::size_t>(auth::CODE_ASKS_HOST_BURST));

  RawTls owner(server.port(), "127.0.0.1");
  ASSERT_TRUE(greeted(owner));
  const auto asked = account_request(owner, proto::SUB_AUTH_RESET_REQ, proto::SUB_AUTH_RESET_REQ_ACK,
                                     {devserver::DEV_ACCOUNT});
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->code, auth::OK) << asked->reason;
  EXPECT_EQ(mailed_codes(state.path(), std::string(devserver::DEV_ACCOUNT), "reset").size(), 1U)
      << "the owner's own ask is mailed";
}

}  // namespace
}  // namespace ks2::test
