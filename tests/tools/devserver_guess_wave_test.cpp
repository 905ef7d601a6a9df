// Waves of wrong passwords over TLS against the development server, many connections from
// many loopback addresses sending their guesses at the same moment: a wave at one name is
// hashed a few at a time, never whole; it never holds the owner at the address he logs in
// from; and the owner's device text sent from many addresses is one guesser, not many.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "client/net/session.h"
#include "core/bytes.h"
#include "proto/messages.h"
#include "proto/version.h"
#include "rules/account/wire.h"
#include "server/auth/rules.h"
#include "tests/support/raw_tls.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_players.h"
#include "tests/tools/devserver_raw_account.h"

namespace ks2::test {
namespace {

namespace ns = client::net::session;
namespace auth = server::auth;

constexpr std::string_view OWN = "0123456789abcdef0123456789abcdef.fedcba9876543210fedcba9876543210";
constexpr std::string_view NEW_INSTALL = "0123456789abcdef0123456789abcdef.00000000111111112222222233333333";

core::Bytes log_in_body(std::string_view name, std::string_view password, std::string_view device) {
  core::ByteWriter w;
  for (const std::string_view s : {name, password, proto::version::VERSION, std::string_view("en"), device})
    rules::account::put_str(w, s);
  return w.take();
}

// The answer to a log-in on a connection of its own from `from`, or nothing.
std::optional<ns::AuthAck> log_in_from(const devserver::DevServer& server, const std::string& from,
                                       std::string_view name, std::string_view password,
                                       std::string_view device) {
  RawTls c(server.port(), from.c_str());
  if (!greeted(c)) return std::nullopt;
  return account_request(c, proto::SUB_AUTH_LOGIN, proto::SUB_AUTH_LOGIN_ACK,
                         {name, password, proto::version::VERSION, "en", device});
}

struct Wave {
  int hashed = 0;  // refused for the password itself: it was checked
  int held = 0;    // refused before any hash
  int other = 0;
};

// One wrong password for `name` on each of `per` connections from each of `addresses`,
// every connection greeted first and the guesses sent together.
Wave wave(const devserver::DevServer& server, const std::vector<std::string>& addresses, int per,
          std::string_view name, std::string_view device) {
  const std::size_t n = addresses.size() * static_cast<std::size_t>(per);
  std::barrier together(static_cast<std::ptrdiff_t>(n));
  std::atomic<int> hashed = 0, held = 0, other = 0;
  std::vector<std::jthread> threads;
  for (std::size_t i = 0; i < n; ++i)
    threads.emplace_back([&, from = addresses[i % addresses.size()]] {
      RawTls c(server.port(), from.c_str());
      const bool ready = greeted(c);
      together.arrive_and_wait();
      if (!ready ||
          !c.send(proto::OP_AUTH, proto::SUB_AUTH_LOGIN, log_in_body(name, "not-the-password", device))) {
        ++other;
        return;
      }
      for (auto f = c.frame(std::chrono::seconds(60)); f; f = c.frame(std::chrono::seconds(60))) {
        if (f->opcode != proto::OP_AUTH || f->subop != proto::SUB_AUTH_LOGIN_ACK) continue;
        const ns::AuthAck ack = ns::parse_auth_ack(f->body);
        if (ack.code == auth::REFUSE_LOGIN)
          ++hashed;
        else if (ack.code == auth::REFUSE_LOCKED)
          ++held;
        else
          ++other;
        return;
      }
      ++other;
    });
  threads.clear();
  return {hashed, held, other};
}

std::vector<std::string> addresses(const std::string& prefix, int first, int count) {
  std::vector<std::string> out;
  for (int i = first; i < first + count; ++i) out.push_back(prefix + std::to_string(i));
  return out;
}

devserver::Options slow_hashes(const std::filesystem::path& state) {
  devserver::Options o = players_server(state);
  o.iterations = 100'000;  // a hash long enough for a wave to arrive while it runs
  return o;
}

// 250 connections from five addresses, a wrong password each for the development account
// at the same moment: a few are hashed, the rest refused unhashed; then its owner, from an
// address that guessed nothing and on a new install, gets in at his first try.
TEST(DevServerGuessWave, AWaveAtOneNameIsHashedAFewAtATimeAndNeverHoldsTheOwnerAtHome) {
  TempDir state;
  devserver::DevServer server(slow_hashes(state.path()));
  const Wave got = wave(server, addresses("127.0.10.", 1, 5), 50, devserver::DEV_ACCOUNT, NEW_INSTALL);
  EXPECT_EQ(got.other, 0);
  EXPECT_LT(got.hashed, auth::MAX_FAILURES) << got.held << " held";
  const std::optional<ns::AuthAck> owner =
      log_in_from(server, "127.0.0.1", devserver::DEV_ACCOUNT, devserver::dev_password(), NEW_INSTALL);
  ASSERT_TRUE(owner);
  EXPECT_EQ(owner->code, auth::OK) << owner->reason;
}

// The owner's device text, known to the account, sent with a wrong password from forty
// addresses at once: one guesser's tries, a few hashed at most, as from one address.
TEST(DevServerGuessWave, TheOwnersDeviceTextFromFortyAddressesIsOneGuesser) {
  TempDir state;
  devserver::DevServer server(slow_hashes(state.path()));
  const auto first = log_in_from(server, "127.0.0.1", devserver::DEV_ACCOUNT, devserver::dev_password(), OWN);
  ASSERT_TRUE(first);
  ASSERT_EQ(first->code, auth::OK) << first->reason;
  const Wave got = wave(server, addresses("127.0.20.", 1, 40), 1, devserver::DEV_ACCOUNT, OWN);
  EXPECT_EQ(got.other, 0);
  EXPECT_LT(got.hashed, auth::MAX_FAILURES) << got.held << " held";
}

}  // namespace
}  // namespace ks2::test
