// The I/O threads' poller on 127.0.0.1 with real sockets: frames cut whole and in order
// however the stream is split, answers written and an orderly close, a connection's
// reading held until its owner takes its frames and while its outbox has no room, a
// client that never reads cut off at its outbox's bound and a slow one that keeps reading
// never cut, a TLS hand-shake never begun
// ended at its deadline, and a stopped poller that ends every connection and takes no
// more work; a read of many small frames handed a few at a time while the reading is
// held; a crowd connecting at once to a listener that accepts none yet all waiting in
// its queue.
#include "server/host/poller.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "proto/qkframe.h"
#include "server/host/cert.h"
#include "server/host/link.h"

namespace ks2::test {
namespace {

using namespace std::chrono_literals;
using host::Clock;

// What the poller told, kept for the test to wait on.
struct Told {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<proto::QKFrame> frames;
  std::map<std::uint64_t, std::string> ended;
  std::size_t drained = 0;
  bool hold = false;  // `frames` answers false

  host::PollerHandlers handlers() {
    return {.opened = [](std::uint64_t) { return true; },
            .frames =
                [this](std::uint64_t, std::vector<proto::QKFrame> f) {
                  std::lock_guard lock(mu);
                  for (auto& x : f) frames.push_back(std::move(x));
                  cv.notify_all();
                  return !hold;
                },
            .ended =
                [this](std::uint64_t no, std::string why) {
                  std::lock_guard lock(mu);
                  ended[no] = std::move(why);
                  cv.notify_all();
                },
            .drained =
                [this](std::uint64_t) {
                  std::lock_guard lock(mu);
                  ++drained;
                  cv.notify_all();
                }};
  }
  template <class P>
  bool wait(P p, std::chrono::milliseconds d = 60s) {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, d, p);
  }
};

// A client socket and the server's end of it, accepted.
struct Pair {
  // `rcvbuf`: the client's receive buffer, set before the connect (0: the system's).
  explicit Pair(host::Listener& l, int rcvbuf = 0) : client(::socket(AF_INET, SOCK_STREAM, 0)) {
    if (rcvbuf > 0) ::setsockopt(client, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(l.port());
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    server = l.accept(2000ms);
    EXPECT_GE(server, 0);
  }
  ~Pair() { ::close(client); }
  // Everything until the server ends the stream.
  std::string read_to_end() const {
    std::string got;
    char buf[4096];
    for (;;) {
      pollfd p{client, POLLIN, 0};
      if (::poll(&p, 1, 60000) <= 0) return got + "<no end>";
      const long n = ::recv(client, buf, sizeof buf, 0);
      if (n <= 0) return got;
      got.append(buf, static_cast<std::size_t>(n));
    }
  }
  int client;
  int server = -1;
};

TEST(QkPoller, FramesComeWholeAndInOrderAndAnswersGoOutBeforeTheClose) {
  Told told;
  host::Poller poller(nullptr, {.threads = 2}, told.handlers());
  host::Listener listener(0);
  Pair pair(listener);
  poller.add(7, pair.server, Clock::now() + 5s);
  core::Bytes stream;
  for (std::uint16_t sub = 1; sub <= 5; ++sub) {
    const core::Bytes f = proto::build(0x04, sub, core::Bytes(sub * 300u, static_cast<std::uint8_t>(sub)));
    stream.insert(stream.end(), f.begin(), f.end());
  }
  // Byte by byte for the first frame, then the rest in one write.
  for (std::size_t i = 0; i < 40; ++i) ASSERT_EQ(::send(pair.client, &stream[i], 1, 0), 1);
  ASSERT_EQ(::send(pair.client, stream.data() + 40, stream.size() - 40, 0),
            static_cast<long>(stream.size() - 40));
  ASSERT_TRUE(told.wait([&] { return told.frames.size() == 5; }));
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(told.frames[i].subop, i + 1);
    EXPECT_EQ(told.frames[i].body.size(), (i + 1) * 300);
  }
  poller.send(7, core::Bytes{'o', 'k'});
  poller.send(7, core::Bytes{'!'});
  poller.close(7);
  EXPECT_EQ(pair.read_to_end(), "ok!");
  ::shutdown(pair.client, SHUT_WR);
  ASSERT_TRUE(told.wait([&] { return told.ended.contains(7); }));
  EXPECT_EQ(told.ended[7], "");
}

TEST(QkPoller, AStoppedPollerEndsEveryConnectionAndTakesNoMoreWork) {
  // The server stops its poller while conversations may still answer: what they ask of it
  // then does nothing (it once touched I/O threads already gone).
  Told told;
  host::Poller poller(nullptr, {.threads = 2}, told.handlers());
  host::Listener listener(0);
  Pair a(listener), b(listener);
  poller.add(1, a.server, Clock::now() + 5s);
  poller.add(2, b.server, Clock::now() + 5s);
  const core::Bytes one = proto::build(0x04, 1, core::Bytes(10, 1));
  ASSERT_EQ(::send(a.client, one.data(), one.size(), 0), static_cast<long>(one.size()));
  ASSERT_TRUE(told.wait([&] { return told.frames.size() == 1; }));
  poller.stop();
  {
    std::lock_guard lock(told.mu);
    EXPECT_EQ(told.ended.size(), 2u);
  }
  poller.send(1, core::Bytes{'x'});
  poller.close(2);
  poller.cut(1);
  poller.resume(2);
  poller.stop();
  EXPECT_EQ(a.read_to_end(), "");
  EXPECT_EQ(b.read_to_end(), "");
}

TEST(QkPoller, AHeldConnectionIsNotReadUntilResumed) {
  Told told;
  told.hold = true;
  host::Poller poller(nullptr, {.threads = 1}, told.handlers());
  host::Listener listener(0);
  Pair pair(listener);
  poller.add(1, pair.server, Clock::now() + 5s);
  const core::Bytes one = proto::build(0x04, 1, core::Bytes(10, 1));
  ASSERT_EQ(::send(pair.client, one.data(), one.size(), 0), static_cast<long>(one.size()));
  ASSERT_TRUE(told.wait([&] { return told.frames.size() == 1; }));
  ASSERT_EQ(::send(pair.client, one.data(), one.size(), 0), static_cast<long>(one.size()));
  EXPECT_FALSE(told.wait([&] { return told.frames.size() > 1; }, 300ms));
  {
    std::lock_guard lock(told.mu);
    told.hold = false;
  }
  poller.resume(1);
  EXPECT_TRUE(told.wait([&] { return told.frames.size() == 2; }));
}

// Many small frames in one write to a connection whose owner holds the reading after each
// hand-over: the frames come a few at a time, the rest kept as the bytes they came in, so
// that what a read holds never passes the reading's bound; each is handed in order, and
// those read before the peer's end are handed all the same once it ends.
TEST(QkPoller, AReadOfManyFramesIsHandedAFewAtATimeWhileTheReadingIsHeld) {
  enum class End { None, Orderly, Broken };  // how the peer ends while its frames wait, held
  struct Case {
    const char* what;
    End peer_ends;
  };
  for (const Case& c : {Case{"resumed after each hand-over", End::None},
                        Case{"its peer's stream ended meanwhile", End::Orderly},
                        Case{"its peer's connection broken off meanwhile", End::Broken}}) {
    SCOPED_TRACE(c.what);
    constexpr std::size_t AT_ONCE = 8;
    constexpr std::uint16_t FRAMES = 1000;
    Told told;
    told.hold = true;
    host::Poller poller(nullptr, {.threads = 1, .frames_at_once = AT_ONCE}, told.handlers());
    host::Listener listener(0);
    Pair pair(listener);
    poller.add(1, pair.server, Clock::now() + 5s);
    core::Bytes many;
    for (std::uint16_t i = 0; i < FRAMES; ++i) {
      const core::Bytes f = proto::build(0x04, i);
      many.insert(many.end(), f.begin(), f.end());
    }
    ASSERT_EQ(::send(pair.client, many.data(), many.size(), 0), static_cast<long>(many.size()));
    if (c.peer_ends != End::None) {
      ASSERT_TRUE(told.wait([&] { return !told.frames.empty(); }));
    }
    if (c.peer_ends == End::Orderly) ::shutdown(pair.client, SHUT_WR);
    if (c.peer_ends == End::Broken) {
      // Reset at once, its reading held: every frame read is handed as it ends.
      const linger now{1, 0};
      ::setsockopt(pair.client, SOL_SOCKET, SO_LINGER, &now, sizeof now);
      ::close(pair.client);
      pair.client = ::socket(AF_INET, SOCK_STREAM, 0);  // the pair closes one of its own
      ASSERT_TRUE(told.wait([&] { return told.ended.contains(1); }));
    }
    for (std::size_t seen = AT_ONCE; c.peer_ends != End::Broken && seen < FRAMES + AT_ONCE; seen += AT_ONCE) {
      ASSERT_TRUE(told.wait([&] { return told.frames.size() >= std::min<std::size_t>(seen, FRAMES); }));
      std::lock_guard lock(told.mu);
      // Never more than one hand-over past what the owner let it have.
      ASSERT_EQ(told.frames.size(), std::min<std::size_t>(seen, FRAMES)) << seen;
      poller.resume(1);
    }
    if (c.peer_ends == End::Orderly) {
      ASSERT_TRUE(told.wait([&] { return told.ended.contains(1); }));
    }
    std::lock_guard lock(told.mu);
    ASSERT_EQ(told.frames.size(), FRAMES);
    for (std::uint16_t i = 0; i < FRAMES; ++i) EXPECT_EQ(told.frames[i].subop, i);
  }
}

TEST(QkPoller, AConnectionWhoseOutboxHasNoRoomIsNotReadUntilItsPeerTakesTheAnswers) {
  Told told;
  host::Poller poller(nullptr,
                      {.threads = 1, .outbox_max = 64u << 20, .outbox_room = 64u << 10, .write_stall = 60s},
                      told.handlers());
  host::Listener listener(0);
  Pair pair(listener);
  const auto backlog = poller.add(1, pair.server, Clock::now() + 5s);
  // More than the sockets' buffers hold, counted as it is handed over.
  constexpr std::size_t ANSWERS = 16u << 20;
  for (std::size_t at = 0; at < ANSWERS; at += 256u << 10)
    poller.send(1, *backlog, core::Bytes(256u << 10, 'x'));
  // Until the socket's buffers are full and the rest waits in the outbox: on a busy machine
  // the I/O thread may still be writing the first answers when the request comes.
  for (std::size_t before = 0, i = 0; i < 200 && backlog->load() != before; ++i) {
    before = backlog->load();
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_GT(backlog->load(), std::size_t{64} << 10);
  const core::Bytes one = proto::build(0x04, 1, core::Bytes(10, 1));
  ASSERT_EQ(::send(pair.client, one.data(), one.size(), 0), static_cast<long>(one.size()));
  EXPECT_FALSE(told.wait([&] { return !told.frames.empty(); }, 300ms));
  // The peer takes every answer: the outbox drains, its owner is told, the request is read.
  std::size_t got = 0;
  char buf[65536];
  while (got < ANSWERS) {
    const long n = ::recv(pair.client, buf, sizeof buf, 0);
    ASSERT_GT(n, 0);
    got += static_cast<std::size_t>(n);
  }
  EXPECT_TRUE(told.wait([&] { return told.frames.size() == 1 && told.drained >= 1; }));
  // The last write's count may come a moment after its bytes.
  for (int i = 0; i < 6000 && backlog->load() != 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(backlog->load(), 0u);
}

// A slow link: the peer keeps taking its answers, a few KiB at a time, while a burst several
// times the room waits for it longer than the stall allows. It is served whole, never cut.
TEST(QkPoller, APeerThatKeepsReadingABurstLargerThanTheRoomIsNeverCut) {
  Told told;
  host::Poller poller(nullptr,
                      {.threads = 1, .outbox_max = 64u << 20, .outbox_room = 64u << 10, .write_stall = 3s},
                      told.handlers());
  host::Listener listener(0);
  Pair pair(listener, 8 << 10);
  const auto backlog = poller.add(1, pair.server, Clock::now() + 5s);
  constexpr std::size_t BURST = 256u << 10;
  for (std::size_t at = 0; at < BURST; at += 16u << 10) poller.send(1, *backlog, core::Bytes(16u << 10, 'x'));
  // About 32 KiB a second: the room stays full for several seconds, a quarter of it taken
  // each half second.
  std::size_t got = 0;
  char buf[4096];
  while (got < BURST) {
    pollfd p{pair.client, POLLIN, 0};
    ASSERT_GT(::poll(&p, 1, 60000), 0);
    const long n = ::recv(pair.client, buf, sizeof buf, 0);
    ASSERT_GT(n, 0) << "the stream ended after " << got << " bytes";
    got += static_cast<std::size_t>(n);
    if (got % (8u << 10) < static_cast<std::size_t>(n)) std::this_thread::sleep_for(250ms);
  }
  std::lock_guard lock(told.mu);
  EXPECT_FALSE(told.ended.contains(1)) << told.ended[1];
}

TEST(QkPoller, AClientThatNeverReadsIsCutOffAndASilentHandshakeEndsAtItsDeadline) {
  Told told;
  const host::Cert cert = host::make_cert("localhost", -3600, 3600);
  const host::SslCtxPtr tls = host::server_context(cert);
  host::Poller plain(nullptr, {.threads = 1, .outbox_max = 64u << 10}, told.handlers());
  host::Poller secure(tls.get(), {.threads = 1}, told.handlers());
  host::Listener listener(0);
  Pair deaf(listener), silent(listener);
  plain.add(1, deaf.server, Clock::now() + 5s);
  secure.add(2, silent.server, Clock::now() + 300ms);
  // Far more than the socket's buffers hold, and the client reads none of it.
  for (int i = 0; i < 256; ++i) plain.send(1, core::Bytes(256u << 10, 'x'));
  ASSERT_TRUE(told.wait([&] { return told.ended.contains(1) && told.ended.contains(2); }));
  EXPECT_NE(told.ended[1].find("read too slowly"), std::string::npos) << told.ended[1];
  EXPECT_EQ(told.ended[2], "ended: handshake timed out");
}

// A thousand players connecting at once, while the accepting thread has not taken any:
// every opening waits in the listener's queue, none dropped to be tried again seconds later.
TEST(QkListener, ACrowdConnectingAtOnceWaitsInTheQueueToBeAccepted) {
  constexpr int CROWD = 1000;
  int most = 0;
  std::ifstream("/proc/sys/net/core/somaxconn") >> most;
  if (most < CROWD) GTEST_SKIP() << "the system's listen queues hold " << most << " at most";
  host::Listener listener(0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(listener.port());
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::vector<pollfd> crowd;
  for (int i = 0; i < CROWD; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    crowd.push_back({fd, POLLOUT, 0});
    const int r = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ASSERT_TRUE(r == 0 || errno == EINPROGRESS);
  }
  // A connection is open once its socket can be written; one whose opening was dropped
  // stays unwritable until a retry finds room, which nothing makes here.
  int open = 0;
  const auto until = Clock::now() + 60s;
  std::vector<bool> seen(crowd.size());
  while (open < CROWD && Clock::now() < until) {
    if (::poll(crowd.data(), crowd.size(), 100) <= 0) continue;
    for (std::size_t i = 0; i < crowd.size(); ++i) {
      if (seen[i] || !(crowd[i].revents & POLLOUT)) continue;
      int err = 0;
      socklen_t len = sizeof err;
      ::getsockopt(crowd[i].fd, SOL_SOCKET, SO_ERROR, &err, &len);
      EXPECT_EQ(err, 0);
      seen[i] = true;
      crowd[i].events = 0;
      ++open;
    }
  }
  EXPECT_EQ(open, CROWD);
  int accepted = 0;
  for (int fd; accepted < CROWD && (fd = listener.accept(2000ms)) >= 0; ++accepted) ::close(fd);
  EXPECT_EQ(accepted, CROWD);
  for (const pollfd& p : crowd) ::close(p.fd);
}

}  // namespace
}  // namespace ks2::test
