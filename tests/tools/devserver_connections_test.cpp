// Connections that never end their TLS hand-shake: however many of them an address leaves
// open, a player still logs in, and each is closed once its hand-shake's deadline passes.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_players.h"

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

}  // namespace
}  // namespace ks2::test
