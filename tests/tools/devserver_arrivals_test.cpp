// Players arriving at places their accounts do not know, over TLS against the development
// server from many loopback addresses: a crowd of them arriving together at the real
// password hash's cost is let in whole, none told it failed; and past a full strangers'
// lane a stranger is told the server is busy and when to come back, in words the client
// shows as they are, while the owner where he logged in before is let in.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "client/net/session.h"
#include "proto/codes.h"
#include "proto/messages.h"
#include "proto/version.h"
#include "server/auth/accounts.h"
#include "server/auth/hasher.h"
#include "server/auth/passwords.h"
#include "server/auth/rules.h"
#include "tests/server/auth/fixture.h"
#include "tests/support/raw_tls.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_players.h"
#include "tests/tools/devserver_raw_account.h"
#include "tests/tools/devserver_rig.h"

namespace ks2::test {
namespace {

using namespace std::chrono_literals;
namespace auth = server::auth;

std::string name_of(int i) {
  return "arrival" + std::to_string(i);
}
std::string password_of(int i) {
  return "arrival-password-" + std::to_string(i);
}

// `n` accounts registered beforehand, as a restart finds them, hashed at `iterations` (their
// hashes made on every core at once first), from nowhere their players come from: no place
// nor device of theirs is known.
void register_accounts(const std::filesystem::path& state, int n, int iterations) {
  std::vector<auth::Hashed> hashed(static_cast<std::size_t>(n));
  {
    std::atomic<int> next = 0;
    std::vector<std::jthread> workers;
    for (unsigned w = 0; w < std::max(1u, std::thread::hardware_concurrency()); ++w)
      workers.emplace_back([&] {
        for (int i; (i = next++) < n;) {
          std::string salt(auth::SALT_BYTES, '\0');
          const std::string seed = name_of(i);
          std::copy_n(seed.begin(), std::min(seed.size(), salt.size()), salt.begin());
          hashed[static_cast<std::size_t>(i)] = {salt, auth::hash_password(password_of(i), salt, iterations)};
        }
      });
  }
  devserver::CoreOptions options = test_core(state);
  options.iterations = iterations;
  devserver::ServerCore core(options);
  core.call([&] {
    for (int i = 0; i < n; ++i)
      ASSERT_EQ(auth::register_account(core.accounts(), name_of(i), name_of(i) + "@example.com",
                                       password_of(i), true, hashed[static_cast<std::size_t>(i)])
                    .code,
                auth::OK)
          << i;
  });
}

// A log-in on a connection of its own from `from`, on a device of its own: the answer, or
// nothing when none came.
std::optional<client::net::session::AuthAck> log_in_from(std::uint16_t port, const std::string& from,
                                                         const std::string& name, const std::string& password,
                                                         const std::string& device) {
  RawTls c(port, from.c_str());
  if (!greeted(c)) return std::nullopt;
  return account_request(c, proto::SUB_AUTH_LOGIN, proto::SUB_AUTH_LOGIN_ACK,
                         {name, password, proto::version::VERSION, "en", device});
}

// The owner of the development account logging in from `from` on `device`, asked again
// while his last connection still holds the account (its close not yet seen by the server).
std::optional<client::net::session::AuthAck> owner_from(std::uint16_t port, const std::string& from,
                                                        const std::string& device) {
  std::optional<client::net::session::AuthAck> got;
  for (int i = 0; i < 300; ++i) {
    got = log_in_from(port, from, std::string(devserver::DEV_ACCOUNT), devserver::dev_password(), device);
    if (!got || got->code != auth::REFUSE_ONLINE) break;
    std::this_thread::sleep_for(200ms);
  }
  return got;
}

// 300 players with accounts of their own, each at a place and on a device its account does
// not know, from 60 addresses, their log-ins sent at one moment, each hashed at the real
// cost: every one is let in, none told to wait nor that it failed.
TEST(DevServerArrivals, HonestPlayersAtNewPlacesArrivingTogetherAreAllLetIn) {
  constexpr int PLAYERS = 300;
  constexpr int ADDRESSES = 60;
  TempDir state;
  register_accounts(state.path(), PLAYERS, auth::ITERATIONS);
  devserver::Options o = players_server(state.path());
  o.trace = false;
  // Places before the log-in for all of them at once: what is under test is their hashes.
  o.limits.before_login = PLAYERS + 16;
  devserver::DevServer server(o);
  std::barrier together(PLAYERS);
  std::mutex mu;
  int in = 0;
  std::vector<std::string> refused;
  {
    std::vector<std::jthread> crowd;
    for (int i = 0; i < PLAYERS; ++i)
      crowd.emplace_back([&, i] {
        const std::string from =
            "127.0." + std::to_string(10 + i % ADDRESSES / 20) + "." + std::to_string(1 + i % ADDRESSES % 20);
        RawTls c(server.port(), from.c_str());
        const bool ready = greeted(c);
        together.arrive_and_wait();
        const auto ack = ready ? account_request(c, proto::SUB_AUTH_LOGIN, proto::SUB_AUTH_LOGIN_ACK,
                                                 {name_of(i), password_of(i), proto::version::VERSION, "en",
                                                  "new-device-" + std::to_string(i)})
                               : std::nullopt;
        std::lock_guard lock(mu);
        if (ack && ack->code == proto::AUTH_OK) {
          ++in;
        } else {
          refused.push_back(name_of(i) + " from " + from + ": " +
                            (ack ? std::to_string(ack->code) + " " + ack->reason
                                 : std::string(ready ? "no answer" : "no hello")));
        }
      });
  }
  EXPECT_EQ(in, PLAYERS) << refused.size() << " refused, the first: " << (refused.empty() ? "" : refused[0]);
}

// Every worker the strangers' lane may take held, and its waiting jobs all there: a
// stranger's log-in (the client's own session) and another's registration are told the
// server is busy and when to come back, a code and words of their own; the owner where he
// logged in before logs in meanwhile; and once the lane has room the stranger is let in.
TEST(DevServerArrivals, PastAFullStrangersLaneAStrangerIsToldTheServerIsBusyAndTheOwnerAtHomeIsLetIn) {
  Env env;
  register_accounts(env.state.path(), 1, TEST_ITERATIONS);
  devserver::DevServer& server = env.start();
  const std::string home_device = "0123456789abcdef0123456789abcdef.fedcba9876543210fedcba9876543210";
  const auto owner_first = owner_from(server.port(), "127.0.0.1", home_device);
  ASSERT_TRUE(owner_first);
  ASSERT_EQ(owner_first->code, proto::AUTH_OK) << owner_first->reason;

  auth::HashPool& pool = server.core().accounts().hasher();
  std::promise<void> release;
  ASSERT_TRUE(auth::test_fixture::fill_strangers_lane(pool, release.get_future().share()));
  const std::string busy = auth::busy_text(pool.busy_for(auth::HashPool::Lane::Stranger));

  Client stranger(server);
  ASSERT_TRUE(stranger.connect());
  stranger.session.login(name_of(0), password_of(0));
  ASSERT_TRUE(stranger.pump_until([&] { return stranger.session.login_error.has_value(); }));
  EXPECT_EQ(stranger.session.login_error_code, auth::REFUSE_NOT_OPEN);
  EXPECT_EQ(*stranger.session.login_error, busy);
  EXPECT_NE(busy.find("busy"), std::string::npos);

  RawTls newcomer(server.port(), "127.0.7.2");
  ASSERT_TRUE(greeted(newcomer));
  const auto registered = account_request(newcomer, proto::SUB_AUTH_REGISTER, proto::SUB_AUTH_REGISTER_ACK,
                                          {"newcomer", "newcomer@example.com", "newcomer-password", "id"});
  ASSERT_TRUE(registered);
  EXPECT_EQ(registered->code, auth::REFUSE_NOT_OPEN);
  EXPECT_EQ(registered->reason, busy);

  const auto owner = owner_from(server.port(), "127.0.0.1", home_device);
  ASSERT_TRUE(owner);
  EXPECT_EQ(owner->code, proto::AUTH_OK) << owner->reason;

  release.set_value();
  for (int i = 0; i < 60'000 && pool.waiting() > 0; ++i) std::this_thread::sleep_for(1ms);
  const auto again = log_in_from(server.port(), "127.0.7.1", name_of(0), password_of(0), "new-device");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->code, proto::AUTH_OK) << again->reason;
}

}  // namespace
}  // namespace ks2::test
