// The development server's guard against guessing passwords, over TLS on 127.0.0.1 against
// the client's own session, each log-in on a connection of its own: a stranger's wrong
// guesses at other names leave the owner in, one at the owner's name costs the owner a
// short wait, and a guesser who reconnects after every try, waiting out each delay, ends
// locked out of the account from its address, even with the right password.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "client/net/session.h"
#include "core/bytes.h"
#include "core/paced.h"
#include "proto/messages.h"
#include "rules/account/wire.h"
#include "server/auth/accounts.h"
#include "server/auth/guesses.h"
#include "server/auth/hasher.h"
#include "server/auth/registrations.h"
#include "server/auth/rules.h"
#include "tests/support/raw_tls.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_raw_account.h"
#include "tests/tools/devserver_rig.h"

namespace ks2::test {
namespace {

namespace ns = client::net::session;

struct Refusal {
  std::int64_t code = 0;
  std::string text;
};

// One log-in by password on a new connection: nothing once the roster is reached, else
// what refused it.
std::optional<Refusal> log_in_once(devserver::DevServer& server, std::string_view name,
                                   std::string_view password) {
  Client c(server);
  if (!c.connect()) return Refusal{-1, "no connection"};
  c.session.login(std::string(name), std::string(password));
  if (!c.pump_until(
          [&] { return c.session.login_error.has_value() || c.session.state == ns::State::CHAR_LIST; }))
    return Refusal{-1, "no answer"};
  if (!c.session.login_error) return std::nullopt;
  return Refusal{c.session.login_error_code, *c.session.login_error};
}

// The seconds a refusal asks the player to wait for; nothing for any other refusal.
std::optional<int> seconds_asked(const std::optional<Refusal>& r) {
  static const std::regex WAIT(R"(Please try again in (\d+) seconds?\.)");
  std::smatch m;
  if (!r || r->code != server::auth::REFUSE_LOCKED || !std::regex_search(r->text, m, WAIT))
    return std::nullopt;
  return std::stoi(m[1].str());
}

// log_in_once, the waits the server asks for waited out, at most `tries` times in all.
std::optional<Refusal> log_in_waiting(devserver::DevServer& server, std::string_view name,
                                      std::string_view password, int tries) {
  std::optional<Refusal> got = log_in_once(server, name, password);
  for (int i = 1; i < tries; ++i) {
    const auto wait = seconds_asked(got);
    if (!wait) break;
    std::this_thread::sleep_for(std::chrono::seconds(*wait) + std::chrono::milliseconds(100));
    got = log_in_once(server, name, password);
  }
  return got;
}

TEST(DevServerGuesses, AStrangersWrongGuessesFromTheSameAddressLeaveTheOwnerIn) {
  Env env;
  devserver::DevServer& server = env.start();
  const server::auth::Guesses::Limits limits;
  // Guesses at a name that has no account, more than would lock a name: only the guesser's
  // own next tries at it are held back, nobody else's.
  for (int i = 0; i <= limits.failures; ++i) {
    const auto got = log_in_once(server, "nobody_here", "not-the-password");
    ASSERT_TRUE(got) << i;
    EXPECT_EQ(got->code,
              i == 0 ? devserver::REFUSE_LOGIN : static_cast<std::int64_t>(server::auth::REFUSE_LOCKED))
        << i << ": " << got->text;
  }
  const auto owner = log_in_once(server, devserver::DEV_ACCOUNT, devserver::DEV_PASSWORD);
  EXPECT_FALSE(owner) << owner->text;
  // One guess at the owner's own name: the owner gets in after a short wait at most.
  const auto guess = log_in_once(server, devserver::DEV_ACCOUNT, "not-the-password");
  ASSERT_TRUE(guess);
  EXPECT_EQ(guess->code, devserver::REFUSE_LOGIN) << guess->text;
  const auto later = log_in_waiting(server, devserver::DEV_ACCOUNT, devserver::DEV_PASSWORD, 3);
  EXPECT_FALSE(later) << later->text;
}

// The hashing threads (named ks2-hash-<n>) this process runs.
int hashing_threads() {
  int n = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    n += name.starts_with("ks2-hash") ? 1 : 0;
  }
  return n;
}

// A server no one logged in to runs no hashing thread; the first log-in by password starts
// them.
TEST(DevServerGuesses, TheHashingThreadsStartWithTheFirstHash) {
  Env env;
  devserver::DevServer& server = env.start();
  EXPECT_EQ(hashing_threads(), 0);
  EXPECT_FALSE(log_in_once(server, devserver::DEV_ACCOUNT, devserver::DEV_PASSWORD));
  EXPECT_GT(hashing_threads(), 0);
}

// One account request over raw TLS from 127.0.0.1, its fields as given (a device text of
// the test's own choosing among them): the answer, or nothing.
std::optional<ns::AuthAck> ask_raw(devserver::DevServer& server, std::uint16_t sub, std::uint16_t answer,
                                   std::initializer_list<std::string_view> fields) {
  RawTls c(server.port(), "127.0.0.1");
  if (!greeted(c)) return std::nullopt;
  return account_request(c, sub, answer, fields);
}

// A log-in by password from `device`, the waits it is told waited out (at most 8 of them).
std::optional<ns::AuthAck> log_in_raw(devserver::DevServer& server, std::string_view name,
                                      std::string_view password, std::string_view device, bool wait = true) {
  for (int i = 0;; ++i) {
    auto got = ask_raw(server, proto::SUB_AUTH_LOGIN, proto::SUB_AUTH_LOGIN_ACK,
                       {name, password, "1.3.20.1", "en", device});
    const auto asked = got ? seconds_asked(Refusal{got->code, got->reason}) : std::nullopt;
    if (!wait || !asked || i == 8) return got;
    std::this_thread::sleep_for(std::chrono::seconds(*asked) + std::chrono::milliseconds(100));
  }
}

// Trust goes first. A guesser at the owner's own address, each guess sent after the wait he
// was told, holds only his own tries: the owner on the device he logged in from gets in at
// once; and once the address has guessed wrong at many names, a player who registered from
// his device and never logged in still gets in from it, while the guesser waits.
TEST(DevServerGuesses, AGuesserAtTheOwnersAddressNeverHoldsTheOwnersDevice) {
  Env env;
  devserver::DevServer& server = env.start();
  constexpr std::string_view OWN = "0123456789abcdef0123456789abcdef.fedcba9876543210fedcba9876543210";
  constexpr std::string_view NEWCOMER = "11112222333344445555666677778888.88887777666655554444333322221111";
  constexpr std::string_view GUESSER = "id";
  const auto code = [](const std::optional<ns::AuthAck>& a) { return a ? a->code : std::int64_t{-1}; };
  const std::string password(devserver::DEV_PASSWORD);
  ASSERT_EQ(code(log_in_raw(server, devserver::DEV_ACCOUNT, password, OWN)), 0);
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(code(log_in_raw(server, devserver::DEV_ACCOUNT, "not-the-password", GUESSER)),
              devserver::REFUSE_LOGIN)
        << i;
  const auto held = log_in_raw(server, devserver::DEV_ACCOUNT, password, GUESSER, false);
  EXPECT_EQ(code(held), static_cast<std::int64_t>(server::auth::REFUSE_LOCKED)) << "the guesser's own wait";
  const auto owner = log_in_raw(server, devserver::DEV_ACCOUNT, password, OWN, false);
  EXPECT_EQ(code(owner), 0) << (owner ? owner->reason : "no answer");

  // A newcomer registers from his device; the guesser guesses wrong at 25 other names.
  ASSERT_EQ(code(ask_raw(server, proto::SUB_AUTH_REGISTER, proto::SUB_AUTH_REGISTER_ACK,
                         {"newcomer", "newcomer@example.net", "lanterns", NEWCOMER})),
            0);
  constexpr int NAMES = 25;
  for (int i = 0; i < NAMES; ++i) {
    const std::string name = "mark" + std::to_string(i);
    ASSERT_EQ(code(ask_raw(server, proto::SUB_AUTH_REGISTER, proto::SUB_AUTH_REGISTER_ACK,
                           {name, name + "@example.net", "lanterns", GUESSER})),
              0)
        << name;
  }
  for (int i = 0; i < NAMES; ++i)
    ASSERT_EQ(code(log_in_raw(server, "mark" + std::to_string(i), "not-the-password", GUESSER)),
              devserver::REFUSE_LOGIN)
        << i;
  // His password checked (the account waits for its e-mail code), not held back.
  const auto newcomer = log_in_raw(server, "newcomer", "lanterns", NEWCOMER, false);
  EXPECT_EQ(code(newcomer), static_cast<std::int64_t>(server::auth::REFUSE_UNVERIFIED))
      << (newcomer ? newcomer->reason : "no answer");
  const auto slowed = log_in_raw(server, "mark0", "lanterns", GUESSER, false);
  EXPECT_EQ(code(slowed), static_cast<std::int64_t>(server::auth::REFUSE_LOCKED)) << "the address is slowed";
}

// A guesser who reconnects and tries again at once, then after each wait he is told: each
// wrong guess doubles his wait, and his tries inside a wait are refused unhashed, so that
// the right password too waits out the doubled delay; polling wins him nothing.
TEST(DevServerGuesses, APasswordGuesserWhoReconnectsIsHeldOutOfTheAccount) {
  Env env;
  devserver::DevServer& server = env.start();
  constexpr int WRONG = 3;
  int refused = 0;
  for (int i = 0; i < 2 * WRONG && refused < WRONG; ++i) {
    const auto got = log_in_waiting(server, devserver::DEV_ACCOUNT, "not-the-password", 2);
    ASSERT_TRUE(got) << i;
    if (got->code == devserver::REFUSE_LOGIN) ++refused;
  }
  ASSERT_EQ(refused, WRONG);
  const auto got = log_in_once(server, devserver::DEV_ACCOUNT, devserver::DEV_PASSWORD);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->code, static_cast<std::int64_t>(server::auth::REFUSE_LOCKED));
  EXPECT_GE(seconds_asked(got).value_or(0), 3) << got->text;
}

// The owner mistypes once at home, then retries every half second from the same address
// (every player of one host shares it): each retry is told the same short wait, and the
// owner is in as soon as it ends.
TEST(DevServerGuesses, TheOwnerWhoSlipsOnceAndPollsGetsIn) {
  Env env;
  devserver::DevServer& server = env.start();
  const auto slip = log_in_once(server, devserver::DEV_ACCOUNT, "not-the-password");
  ASSERT_TRUE(slip);
  ASSERT_EQ(slip->code, devserver::REFUSE_LOGIN) << slip->text;
  std::optional<Refusal> got = slip;
  int tries = 0;
  while (got && tries < 20) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    got = log_in_once(server, devserver::DEV_ACCOUNT, devserver::DEV_PASSWORD);
    ++tries;
    if (got) {
      EXPECT_EQ(seconds_asked(got), 1) << tries << ": " << got->text;
    }
  }
  EXPECT_FALSE(got) << got->text;
}

// One peer registering new accounts on connection after connection, each a real hash over
// TLS: the first burst is made, then the next is refused with the wait, unhashed, and
// nothing is made for it.
TEST(DevServerGuesses, NewAccountsFromOneAddressAreMadeAtAPace) {
  Env env;
  devserver::DevServer& server = env.start();
  const auto register_once = [&](int n) -> std::optional<Refusal> {
    Client c(server);
    if (!c.connect()) return Refusal{-1, "no connection"};
    const std::string name = "flood" + std::to_string(n);
    c.session.register_account(name, name + "@example.net", "lanterns");
    if (!c.pump_until([&] { return c.session.register_result.has_value(); })) return Refusal{-1, "no answer"};
    if (c.session.register_result->code == 0) return std::nullopt;
    return Refusal{c.session.register_result->code, c.session.register_result->reason};
  };
  const int burst = static_cast<int>(server::auth::Registrations::BURST);
  int made = 0;
  std::optional<Refusal> refused;
  for (int i = 0; i < burst + 8 && !refused; ++i) {
    refused = register_once(i);
    if (!refused) ++made;
  }
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->code, static_cast<std::int64_t>(server::auth::REFUSE_LOCKED)) << refused->text;
  EXPECT_NE(refused->text.find("Too many new accounts from here. Please try again in"), std::string::npos)
      << refused->text;
  EXPECT_GE(made, burst - 1);  // a second or so of the run gives a place back at most
  EXPECT_LE(made, burst + 1);
}

// A registration sent over TLS while every hashing thread is busy, its connection closed
// while it waits: its hash is dropped from the queue unhashed and no account is made.
// Whether `done` came true within a minute, looked at every 5 ms.
bool until(const std::function<bool()>& done) {
  for (int i = 0; i < 12000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return done();
}

// Whether every hashing thread of `pool` took a job that waits for `go`, in time.
bool every_hasher_held(server::auth::HashPool& pool, const std::shared_future<void>& go) {
  auto holding = std::make_shared<std::atomic<std::size_t>>(0);
  for (std::size_t i = 0; i < pool.size(); ++i)
    if (!pool.submit([holding, go] {
          ++*holding;
          go.wait();
        }))
      return false;
  return until([&] { return *holding == pool.size(); });
}

TEST(DevServerGuesses, AGoneConnectionsWaitingRegistrationIsNeverHashed) {
  Env env;
  devserver::DevServer& server = env.start();
  server::auth::HashPool& pool = server.core().accounts().hasher();
  std::promise<void> release;
  ASSERT_TRUE(every_hasher_held(pool, release.get_future().share()));
  {
    Client c(server);
    ASSERT_TRUE(c.connect());
    c.session.register_account("gone_away", "gone_away@example.net", "lanterns");
    c.pump_until([&] { return pool.waiting() > 0; }, std::chrono::seconds(60));
    ASSERT_EQ(pool.waiting(), 1u);
  }
  EXPECT_TRUE(until([&] { return pool.waiting() == 0; })) << "the gone connection's hash still waits";
  release.set_value();
  // A registration of the name made now goes through: nothing took it meanwhile.
  Client later(server);
  ASSERT_TRUE(later.connect());
  later.session.register_account("gone_away", "gone_away@example.net", "lanterns");
  ASSERT_TRUE(later.pump_until([&] { return later.session.register_result.has_value(); }));
  EXPECT_EQ(later.session.register_result->code, 0) << later.session.register_result->reason;
}

// Connections that leave while their log-ins wait for a hash, every hashing thread busy:
// however many leave so, the lines that tell of their dropped hashes are one address's share.
TEST(DevServerGuesses, TheLinesOfGoneConnectionsDroppedHashesAreTheirAddresssShare) {
  Env env;
  constexpr std::size_t GONE = 60;
  devserver::DevServer& server = env.server.emplace(Env::options(env.state.path()));
  server::auth::HashPool& pool = server.core().accounts().hasher();
  std::promise<void> release;
  ASSERT_TRUE(every_hasher_held(pool, release.get_future().share()));
  LogCapture log;
  std::size_t queued = 0;
  {
    std::vector<std::unique_ptr<Client>> gone;
    for (std::size_t i = 0; i < GONE; ++i) {
      auto& c = *gone.emplace_back(std::make_unique<Client>(server));
      ASSERT_TRUE(c.connect());
      c.session.login("nobody" + std::to_string(i), "lanterns");
      if (!c.pump_until([&] { return pool.waiting() > i; }, std::chrono::seconds(60))) break;
    }
    queued = pool.waiting();
  }  // every connection closes
  EXPECT_TRUE(until([&] { return pool.waiting() == 0; })) << "the gone connections' hashes still wait";
  release.set_value();
  std::size_t lines = 0;
  for (const auto& l : log.lines()) lines += l.text.find("dropped unhashed") != std::string::npos ? 1 : 0;
  EXPECT_GT(queued, core::log::PACED_LINES);
  EXPECT_LE(lines, core::log::PACED_LINES);
}

}  // namespace
}  // namespace ks2::test
