// Connections that never end their TLS hand-shake: however many of them an address leaves
// open, a player still logs in, and each is closed once its hand-shake's deadline passes. A
// crowd of registered players arriving at once from a few addresses, many more than the
// places before the log-in, is served in turn, none of it cut.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "proto/codes.h"
#include "server/auth/addresses.h"
#include "server/auth/passwords.h"
#include "tests/support/raw_tls.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_players.h"
#include "tests/tools/devserver_raw_account.h"

namespace ks2::test {
namespace {

using namespace std::chrono_literals;

// A TCP connection to the server that sends nothing: a hand-shake never begun.
struct HalfOpen {
  explicit HalfOpen(std::uint16_t port) : fd(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~HalfOpen() {
    if (fd >= 0) close(fd);
  }
  HalfOpen(const HalfOpen&) = delete;
  HalfOpen& operator=(const HalfOpen&) = delete;
  // Whether the server closed it within `wait`.
  bool closed_within(std::chrono::milliseconds wait) const {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(wait.count())) <= 0) return false;
    char c = 0;
    return recv(fd, &c, 1, 0) <= 0;
  }
  int fd;
  bool connected = false;
};

TEST(DevServerConnections, HalfOpenConnectionsNeverKeepAPlayerOutAndEndAtTheirDeadline) {
  TempDir state;
  devserver::Options o = players_server(state.path());
  // Long enough that only a newer one closes one of them while they are accepted.
  o.limits.handshake = 5s;
  devserver::DevServer server(o);

  // More than an address may leave open before their log-in, all from the player's own
  // address.
  std::vector<std::unique_ptr<HalfOpen>> dribbling;
  constexpr std::size_t PAST = 8;
  const std::size_t many = o.limits.per_address + PAST;
  for (std::size_t i = 0; i < many; ++i) {
    dribbling.push_back(std::make_unique<HalfOpen>(server.port()));
    ASSERT_TRUE(dribbling.back()->connected);
  }
  // Every one of them accepted: the last ones took the places of those that waited longest.
  for (std::size_t i = 0; i < PAST; ++i) EXPECT_TRUE(dribbling[i]->closed_within(60s)) << i;

  headless::Player player(player_options(server));
  player.connect();
  player.log_in();
  EXPECT_NE(player.enter().id, 0u);

  // The newest of the half-open ones (never pushed out by a newer one) end at their
  // deadline (the bound only guards a hang); the player's own connection stays.
  EXPECT_TRUE(dribbling.back()->closed_within(60s));
  EXPECT_TRUE(player.connected());
}

TEST(DevServerConnections, ACrowdArrivingAtOnceIsServedInTurnNoneOfItCut) {
  constexpr int PLAYERS = 200;
  constexpr int ADDRESSES = 10;
  const auto name = [](int i) { return "crowd" + std::to_string(i); };
  const auto password = [](int i) { return "crowd-password-" + std::to_string(i); };
  const auto from = [](int i) { return "127.0.3." + std::to_string(1 + i % ADDRESSES); };
  TempDir state;
  {
    // The accounts registered beforehand, as a restart finds them, each from the place its
    // player comes from: the crowd is of players the server knows, none held as a stranger.
    devserver::ServerCore core(test_core(state.path()));
    core.call([&] {
      for (int i = 0; i < PLAYERS; ++i) {
        const server::auth::Answer made = server::auth::register_account(
            core.accounts(), name(i), name(i) + "@example.com", password(i), true);
        ASSERT_EQ(made.code, server::auth::OK);
        server::auth::note_place(core.accounts(), *made.record, server::auth::PeerAddress(from(i)));
      }
    });
  }
  devserver::Options o = players_server(state.path());
  o.trace = false;
  // Far fewer places before the log-in than the crowd, in all and for each address.
  o.limits.before_login = 16;
  o.limits.per_address = 6;
  devserver::DevServer server(o);
  std::mutex mu;
  std::vector<std::unique_ptr<RawTls>> in;
  std::vector<std::string> failures;
  {
    std::vector<std::jthread> crowd;
    for (int i = 0; i < PLAYERS; ++i) {
      crowd.emplace_back([&, i] {
        const std::string at = from(i);
        auto c = std::make_unique<RawTls>(server.port(), at.c_str());
        std::string failed;
        if (!c->shaken()) {
          failed = "its hand-shake";
        } else if (!greeted(*c)) {
          failed = "its hello";
        } else if (const auto ack = account_request(
                       *c, proto::SUB_AUTH_LOGIN, proto::SUB_AUTH_LOGIN_ACK,
                       {name(i), password(i), "1.3.20.1", "en", "crowd-device-" + std::to_string(i)});
                   !ack || ack->code != proto::AUTH_OK) {
          failed = "its log-in" +
                   (ack ? " (" + std::to_string(ack->code) + ": " + ack->reason + ")" : std::string());
        }
        std::lock_guard lock(mu);
        if (!failed.empty()) {
          std::string line = name(i);
          line += " from " + at;
          line += ": " + failed;
          failures.push_back(std::move(line));
        } else {
          in.push_back(std::move(c));
        }
      });
    }
  }
  EXPECT_EQ(in.size(), static_cast<std::size_t>(PLAYERS)) << (failures.empty() ? "" : failures.front());
}

}  // namespace
}  // namespace ks2::test
