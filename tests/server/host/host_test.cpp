// The host over plain TCP on 127.0.0.1 with a conversation of the test's own: each stage's
// deadline closes a connection that stands in it too long, and a turn answers no more than
// its share of frames however many came at once.
#include "server/host/host.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "proto/qkframe.h"
#include "tests/support/temp_dir.h"

namespace ks2::test {
namespace {

using namespace std::chrono_literals;

// Answers every frame with one of its own and stands in the stage it is given; counts the
// most frames one turn was handed.
struct Echo final : host::Conversation {
  Echo(host::Stage s, std::atomic<std::size_t>& most) : stage_(s), most_(most) {}
  Turn turn(std::span<const proto::QKFrame> frames, host::Line& line) override {
    if (frames.size() > most_) most_ = frames.size();
    std::size_t i = 0;
    for (; i < frames.size() && line.room(); ++i) line.send(proto::build(0x01, frames[i].subop));
    return {.answered = i};
  }
  host::Stage stage() const override { return stage_; }
  host::Stage stage_;
  std::atomic<std::size_t>& most_;
};

// A plain TCP client of the host.
struct Peer {
  explicit Peer(std::uint16_t port) : fd(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  }
  ~Peer() { ::close(fd); }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;
  // Reads until the host ends the stream (10 s at most); answers the bytes read.
  std::size_t read_to_end() const {
    std::size_t got = 0;
    char buf[4096];
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 10000) <= 0) return got;
      const long n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return got;
      got += static_cast<std::size_t>(n);
    }
  }
  int fd;
};

TEST(Host, EachStageEndsAtItsOwnDeadline) {
  struct Case {
    host::Stage stage;
    const char* said;
  };
  const std::vector<Case> cases = {
      {host::Stage::Hello, "no hello within 1 s; closed"},
      {host::Stage::LogIn, "not logged in within 2 s; closed"},
      {host::Stage::Served, "said nothing for 3 s; closed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    LogCapture log;
    std::atomic<std::size_t> most{0};
    host::Host h(nullptr, 0, {.idle = 3s, .hello = 1s, .login = 2s},
                 [&](host::Line&) { return std::make_unique<Echo>(c.stage, most); });
    Peer peer(h.port());
    peer.read_to_end();
    EXPECT_TRUE(log.contains(c.said, "ks2.host"));
  }
}

TEST(Host, ATurnAnswersNoMoreThanItsShareOfFrames) {
  LogCapture log;
  std::atomic<std::size_t> most{0};
  host::Host h(nullptr, 0, {.idle = 1s, .frames_per_turn = 4, .inbox_frames = 8},
               [&](host::Line&) { return std::make_unique<Echo>(host::Stage::Served, most); });
  Peer peer(h.port());
  core::Bytes many;
  for (std::uint16_t i = 0; i < 200; ++i) {
    const core::Bytes f = proto::build(0x01, i);
    many.insert(many.end(), f.begin(), f.end());
  }
  ASSERT_EQ(::send(peer.fd, many.data(), many.size(), 0), static_cast<long>(many.size()));
  // Every frame answered, then the idle deadline.
  EXPECT_EQ(peer.read_to_end(), many.size());
  EXPECT_GE(most.load(), 1u);
  EXPECT_LE(most.load(), 4u);
}

}  // namespace
}  // namespace ks2::test
