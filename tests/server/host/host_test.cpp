// The host on 127.0.0.1 with conversations of the test's own: each stage's deadline closes a
// connection that stands in it too long, and a turn answers no more than its share of
// frames however many came at once (over plain TCP); over real TLS, connections that say
// their hello and nothing more never keep a player out however many they are and however
// often they open again, nor do strangers' frames or hand-shakes that hold every place, one past every place
// in play is refused in order, the lines any peer can make are told once a minute for each address,
// connections that send many requests and read none of the answers are read no more once a few dozen KiB of
// answers wait while another is answered, and the connections a host serves by default are those the file
// limit allows.
#include "server/host/host.h"

#include <gtest/gtest.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/paced.h"
#include "proto/messages.h"
#include "proto/qkframe.h"
#include "server/host/cert.h"
#include "server/host/link.h"
#include "tests/support/raw_tls.h"
#include "tests/support/temp_dir.h"

namespace ks2::test {
namespace {

using namespace std::chrono_literals;

// Answers every frame with one of its own and stands in the stage it is given; counts the
// most frames one turn was handed.
struct Echo final : host::Responder {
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
  // Reads until the host ends the stream (60 s at most between bytes); answers the bytes read.
  std::size_t read_to_end() const {
    std::size_t got = 0;
    char buf[4096];
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 60000) <= 0) return got;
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

// Answers every frame and notes the thread each turn ran on.
struct Threaded final : host::Responder {
  Threaded(std::mutex& mu, std::set<std::thread::id>& ran) : mu_(mu), ran_(ran) {}
  Turn turn(std::span<const proto::QKFrame> frames, host::Line& line) override {
    {
      std::lock_guard lock(mu_);
      ran_.insert(std::this_thread::get_id());
    }
    std::size_t i = 0;
    for (; i < frames.size() && line.room(); ++i) line.send(proto::build(0x01, frames[i].subop));
    return {.answered = i};
  }
  host::Stage stage() const override { return host::Stage::Served; }
  std::mutex& mu_;
  std::set<std::thread::id>& ran_;
};

// Each thread keeps a cache of what it freed that it never gives back while idle, so work that
// one thread at a time could do stays on a few threads rather than passing through the pool.
TEST(Host, OneRequestAtATimeIsAnsweredOnAFewOfTheThreads) {
  constexpr std::size_t THREADS = 32;
  std::mutex mu;
  std::set<std::thread::id> ran;
  host::Host h(nullptr, 0, {.conversation_threads = THREADS},
               [&](host::Line&) { return std::make_unique<Threaded>(mu, ran); });
  Peer peer(h.port());
  for (std::uint16_t i = 0; i < 300; ++i) {
    const core::Bytes f = proto::build(0x01, i);
    ASSERT_EQ(::send(peer.fd, f.data(), f.size(), 0), static_cast<long>(f.size()));
    std::size_t got = 0;
    char buf[64];
    while (got < f.size()) {
      pollfd p{peer.fd, POLLIN, 0};
      ASSERT_GT(::poll(&p, 1, 60000), 0) << "no answer to request " << i;
      const long n = ::recv(peer.fd, buf, std::min(sizeof buf, f.size() - got), 0);
      ASSERT_GT(n, 0);
      got += static_cast<std::size_t>(n);
    }
  }
  std::lock_guard lock(mu);
  // The one that answers, and now and then the one watching the timers that hands its watch over.
  // A thread that has run is idle above every one that never has, so a new one is woken only
  // while all that ran are still busy: on a loaded machine, one the system held up between its
  // answer and its going idle, a few times over. Woken in turn, the 300 would pass through all 32.
  EXPECT_LE(ran.size(), THREADS / 2) << "300 requests one after another ran on " << ran.size() << " of "
                                     << THREADS << " threads";
}

// A conversation whose turns are due an hour apart, its waker called from another thread after
// its first turn: the next turn comes at once, and its frame reaches the peer.
struct Woken final : host::Responder {
  explicit Woken(std::function<void()>& wake, host::Line& line) { wake = line.waker(); }
  Turn turn(std::span<const proto::QKFrame> frames, host::Line& line) override {
    line.send(proto::build(0x01, static_cast<std::uint16_t>(turns++)));
    return {.answered = frames.size(), .next = host::Clock::now() + 1h};
  }
  host::Stage stage() const override { return host::Stage::Served; }
  int turns = 0;
};

TEST(Host, AConversationWokenFromAnotherThreadTakesItsTurnAtOnce) {
  std::function<void()> wake;
  std::atomic<bool> made{false};
  host::Host h(nullptr, 0, {.idle = 2h}, [&](host::Line& line) {
    auto c = std::make_unique<Woken>(wake, line);
    made = true;
    return c;
  });
  Peer peer(h.port());
  const core::Bytes hello = proto::build(0x01, 0);
  ASSERT_EQ(::send(peer.fd, hello.data(), hello.size(), 0), static_cast<long>(hello.size()));
  const auto read_frame = [&] {
    char buf[64];
    pollfd p{peer.fd, POLLIN, 0};
    return ::poll(&p, 1, 60000) > 0 &&
           ::recv(peer.fd, buf, proto::HEADER_LEN, MSG_WAITALL) == proto::HEADER_LEN;
  };
  // Its first turn, made as the connection is served.
  ASSERT_TRUE(read_frame());
  ASSERT_TRUE(made.load());
  const auto asked = std::chrono::steady_clock::now();
  std::jthread other([&] { wake(); });
  other.join();
  // Its next turn is due an hour on: one within the minute came of the wake.
  ASSERT_TRUE(read_frame()) << "no turn within 60 s of the wake";
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 60s);
}

// A conversation whose first turn parks a request (a log-in waiting for its hash): the frames
// that come meanwhile are handed no turn; once woken, its next turn comes with them.
struct Parking final : host::Responder {
  Parking(std::function<void()>& wake, const std::atomic<bool>& woken, std::atomic<int>& early,
          host::Line& line)
      : woken_(woken), early_(early) {
    wake = line.waker();
  }
  Turn turn(std::span<const proto::QKFrame> frames, host::Line& line) override {
    if (parked_ && !woken_) {
      if (!frames.empty()) ++early_;
      return {.answered = 0, .parked = true};
    }
    for (const proto::QKFrame& f : frames) line.send(proto::build(0x01, f.subop));
    parked_ = !frames.empty() && !woken_;
    return {.answered = frames.size(), .parked = parked_};
  }
  host::Stage stage() const override { return host::Stage::LogIn; }
  const std::atomic<bool>& woken_;
  std::atomic<int>& early_;
  bool parked_ = false;
};

TEST(Host, AParkedConversationsFramesWaitForItsWake) {
  std::function<void()> wake;
  std::atomic<bool> woken{false};
  std::atomic<int> early{0};
  host::Host h(nullptr, 0, {.idle = 2h},
               [&](host::Line& line) { return std::make_unique<Parking>(wake, woken, early, line); });
  Peer peer(h.port());
  const auto send_frame = [&](std::uint16_t sub) {
    const core::Bytes f = proto::build(0x01, sub);
    return ::send(peer.fd, f.data(), f.size(), 0) == static_cast<long>(f.size());
  };
  // The subop of the next frame the host sends, or nothing within 60 s.
  const auto read_sub = [&]() -> std::optional<std::uint16_t> {
    unsigned char buf[proto::HEADER_LEN];
    pollfd p{peer.fd, POLLIN, 0};
    if (::poll(&p, 1, 60000) <= 0 || ::recv(peer.fd, buf, sizeof buf, MSG_WAITALL) != proto::HEADER_LEN)
      return std::nullopt;
    return static_cast<std::uint16_t>(buf[8] | buf[9] << 8);
  };
  ASSERT_TRUE(send_frame(1));
  ASSERT_EQ(read_sub(), std::optional<std::uint16_t>(1)) << "the turn that parks answers its frame";
  ASSERT_TRUE(send_frame(2));
  ASSERT_TRUE(send_frame(3));
  // Frames given a turn before the wake would be counted: none may be (the pause only lets
  // them reach the host first).
  std::this_thread::sleep_for(200ms);
  woken = true;
  std::jthread([&] { wake(); }).join();
  EXPECT_EQ(read_sub(), std::optional<std::uint16_t>(2));
  EXPECT_EQ(read_sub(), std::optional<std::uint16_t>(3));
  EXPECT_EQ(early.load(), 0);
}

// The stages of a client's opening as the server's door walks them: a hello answered with
// its echo, then a log-in answered and passed, then every frame echoed.
struct Door final : host::Responder {
  Turn turn(std::span<const proto::QKFrame> frames, host::Line& line) override {
    std::size_t i = 0;
    for (; i < frames.size() && line.room(); ++i) {
      const proto::QKFrame& f = frames[i];
      if (stage_ == host::Stage::Hello && f.opcode == proto::OP_HELLO && f.subop == proto::SUB_HELLO) {
        line.send(proto::build(proto::OP_HELLO, proto::SUB_HELLO_ECHO));
        stage_ = host::Stage::LogIn;
      } else if (stage_ == host::Stage::LogIn && f.opcode == proto::OP_AUTH &&
                 f.subop == proto::SUB_AUTH_LOGIN) {
        line.send(proto::build(proto::OP_AUTH, proto::SUB_AUTH_LOGIN_ACK));
        stage_ = host::Stage::Served;
      } else if (stage_ == host::Stage::Served) {
        line.send(proto::build(f.opcode, f.subop));
      }
    }
    return {.answered = i};
  }
  host::Stage stage() const override { return stage_; }
  host::Stage stage_ = host::Stage::Hello;
};

// A host over TLS whose every connection meets the door.
struct DoorHost {
  explicit DoorHost(host::Limits limits)
      : cert(host::make_cert()),
        ctx(host::server_context(cert)),
        h(ctx.get(), 0, limits, [](host::Line&) { return std::make_unique<Door>(); }) {}
  host::Cert cert;
  host::SslCtxPtr ctx;
  host::Host h;
};

// A connection that says its hello and nothing more; true when the hello was answered.
std::unique_ptr<RawTls> silent(std::uint16_t port, const char* from) {
  auto c = std::make_unique<RawTls>(port, from);
  EXPECT_TRUE(greeted(*c)) << "a silent connection from " << from << " was not let in";
  return c;
}

// A player's opening: the hand-shake, the hello and a log-in, each answered.
bool logs_in(RawTls& c) {
  if (!greeted(c) || !c.send(proto::OP_AUTH, proto::SUB_AUTH_LOGIN)) return false;
  for (auto f = c.frame(); f; f = c.frame()) {
    if (f->opcode == proto::OP_AUTH && f->subop == proto::SUB_AUTH_LOGIN_ACK) return true;
  }
  return false;
}

// Info lines of the host's logger that hold both fragments.
std::size_t lines_with(const LogCapture& log, const std::string& a, const std::string& b) {
  std::size_t n = 0;
  for (const auto& l : log.lines()) {
    n += l.logger == "ks2.host" && l.level == "info" && l.text.find(a) != std::string::npos &&
                 l.text.find(b) != std::string::npos
             ? 1
             : 0;
  }
  return n;
}

TEST(HostPlaces, ConnectionsThatSayNothingAfterTheirHelloNeverKeepAPlayerOut) {
  struct Case {
    const char* what;
    std::size_t connections, before_login, per_address;
    std::vector<const char*> silent_from;  // each says its hello, in order, and waits
    int rounds;                            // times every silent one opens again, the old kept open
    const char* player_from;
  };
  const std::vector<const char*> eight_local(8, "127.0.0.1");
  const std::vector<const char*> sixteen_local(16, "127.0.0.1");
  const std::vector<Case> cases = {
      {"eight from the player's own loopback, the host's own figures", host::Limits{}.connections,
       host::Limits{}.before_login, host::Limits{}.per_address, eight_local, 1, "127.0.0.1"},
      {"sixteen from loopback, past its places before the log-in", 64, 32, 4, sixteen_local, 1, "127.0.0.1"},
      {"the places before the log-in in all, held from three addresses",
       64,
       6,
       4,
       {"127.0.0.2", "127.0.0.2", "127.0.0.3", "127.0.0.3", "127.0.0.4", "127.0.0.4", "127.0.0.2"},
       1,
       "127.0.0.5"},
      {"every place of the host held before the log-in", 6, 32, 32, eight_local, 1, "127.0.0.1"},
      {"the same address opening again and again", 64, 32, 4, eight_local, 4, "127.0.0.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LogCapture log;
    DoorHost door(
        {.connections = c.connections, .before_login = c.before_login, .per_address = c.per_address});
    std::vector<std::unique_ptr<RawTls>> held;
    for (int round = 0; round < c.rounds; ++round) {
      for (const char* from : c.silent_from) held.push_back(silent(door.h.port(), from));
    }
    RawTls player(door.h.port(), c.player_from);
    EXPECT_TRUE(logs_in(player));
    // The one that waited longest made room, closed in order; the newest still stands.
    const std::size_t places = std::min({c.connections, c.before_login, c.per_address});
    if (held.size() >= places) {
      EXPECT_EQ(held.front()->end_within(60s), RawTls::End::Orderly);
    }
    EXPECT_EQ(held.back()->end_within(0s), RawTls::End::None);
    // Once in play, the player holds its place whatever comes after it.
    for (int i = 0; i < static_cast<int>(places) + 2; ++i)
      held.push_back(silent(door.h.port(), c.player_from));
    EXPECT_TRUE(player.send(proto::OP_WORLD, proto::SUB_CHARLIST));
    EXPECT_TRUE(player.frame().has_value());
  }
}

// Every place before the log-in taken by strangers that keep at it, each in its own way,
// and many more of theirs waiting for a place: a newcomer from elsewhere still logs in.
// Frames, answered or not, keep no place; hand-shakes under way keep theirs until their
// deadline, and the first that frees goes to the newcomer, whose address holds none, ahead
// of every stranger's that waited before him.
TEST(HostPlaces, NoStrangersPlacesKeepANewcomerOutHoweverTheyHoldThem) {
  enum class Hold { Frames, HandShake };
  struct Case {
    const char* what;
    Hold hold;
    std::vector<std::string> from;  // each holds a place or waits for one
    std::size_t places;
    const char* newcomer_from;
  };
  const auto spread = [](const std::string& prefix, int addresses, int connections) {
    std::vector<std::string> out;
    for (int i = 0; i < connections; ++i) out.push_back(prefix + std::to_string(1 + i % addresses));
    return out;
  };
  const std::vector<Case> cases = {
      {"a frame every quarter second from eight addresses of the newcomer's network", Hold::Frames,
       spread("127.0.6.", 8, 8), 8, "127.0.6.9"},
      {"a frame every quarter second from two addresses", Hold::Frames, spread("127.0.7.", 2, 8), 8,
       "127.0.7.9"},
      {"hand-shakes never begun from two addresses, 300 of them waiting for the eight places",
       Hold::HandShake, spread("127.0.8.", 2, 308), 8, "127.0.8.9"},
      {"hand-shakes never begun from another network, as many", Hold::HandShake, spread("127.0.9.", 8, 308),
       8, "127.0.10.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LogCapture log;
    // Hand-shakes that hold their places three seconds each: taken in the order they came,
    // the newcomer's place would come after 300 of them, two minutes on.
    DoorHost door({.before_login = c.places, .per_address = c.places, .handshake = 3s});
    std::vector<std::unique_ptr<RawTls>> talking;
    std::vector<std::unique_ptr<HalfOpen>> shaking;
    for (const std::string& from : c.from) {
      if (c.hold == Hold::Frames) {
        talking.push_back(silent(door.h.port(), from.c_str()));
      } else {
        shaking.push_back(std::make_unique<HalfOpen>(door.h.port(), from.c_str()));
        ASSERT_TRUE(shaking.back()->connected);
      }
    }
    // Each says something nobody serves, over and over, until the newcomer is in.
    std::atomic<bool> in{false};
    std::jthread chatter([&] {
      while (!in) {
        for (const auto& t : talking) (void)t->send(0x7e, 0x7e);
        std::this_thread::sleep_for(250ms);
      }
    });
    RawTls newcomer(door.h.port(), c.newcomer_from);
    EXPECT_TRUE(logs_in(newcomer));
    in = true;
  }
}

// The door, its turn held after it answered the frame that ends `at`'s stage until the test
// lets it go: the newcomer that takes its place comes while the turn runs.
struct HeldDoor final : host::Responder {
  struct Gate {
    std::mutex mu;
    std::condition_variable cv;
    bool open = false;
    void let_go() {
      std::lock_guard lock(mu);
      open = true;
      cv.notify_all();
    }
  };
  HeldDoor(host::Stage at, std::shared_ptr<Gate> gate) : at_(at), gate_(std::move(gate)) {}
  Turn turn(std::span<const proto::QKFrame> frames, host::Line& line) override {
    const host::Stage before = door_.stage();
    const Turn t = door_.turn(frames, line);
    if (before == at_ && door_.stage() != at_) {
      std::unique_lock lock(gate_->mu);
      gate_->cv.wait(lock, [&] { return gate_->open; });
    }
    return t;
  }
  host::Stage stage() const override { return door_.stage(); }
  Door door_;
  host::Stage at_;
  std::shared_ptr<Gate> gate_;
};

TEST(HostPlaces, OneWhosePlaceIsTakenWhileItsTurnRunsStaysIfThatTurnLoggedItIn) {
  struct Case {
    const char* what;
    host::Stage held_at;
    bool stays;
  };
  for (const Case& c : std::vector<Case>{{"held as its log-in is answered", host::Stage::LogIn, true},
                                         {"held as its hello is answered", host::Stage::Hello, false}}) {
    SCOPED_TRACE(c.what);
    LogCapture log;
    auto gate = std::make_shared<HeldDoor::Gate>();
    const host::Cert cert = host::make_cert();
    const host::SslCtxPtr ctx = host::server_context(cert);
    host::Host h(ctx.get(), 0, {.connections = 1},
                 [&](host::Line&) { return std::make_unique<HeldDoor>(c.held_at, gate); });
    RawTls first(h.port(), "127.0.0.1");
    // Its answer is out and its turn still runs.
    ASSERT_TRUE(c.stays ? logs_in(first) : greeted(first));
    RawTls newer(h.port(), "127.0.0.2");
    EXPECT_TRUE(greeted(newer));
    gate->let_go();
    if (c.stays) {
      EXPECT_TRUE(first.send(proto::OP_WORLD, proto::SUB_CHARLIST));
      EXPECT_TRUE(first.frame().has_value());
      EXPECT_EQ(lines_with(log, "closed before its log-in", "127.0.0.1"), 0u);
    } else {
      EXPECT_EQ(first.end_within(60s), RawTls::End::Orderly);
      EXPECT_EQ(lines_with(log, "closed before its log-in", "127.0.0.1"), 1u);
    }
  }
}

TEST(HostPlaces, OnePastEveryPlaceInPlayIsRefusedInOrderAndToldOnceAMinuteForEachAddress) {
  LogCapture log;
  DoorHost door({.connections = 2});
  std::vector<std::unique_ptr<RawTls>> players;
  for (int i = 0; i < 2; ++i) {
    players.push_back(std::make_unique<RawTls>(door.h.port(), "127.0.0.1"));
    ASSERT_TRUE(logs_in(*players.back()));
    // A request answered after the log-in: its log-in turn has ended, so the host holds it
    // in play (a turn still running may lose its place to a newer connection, and keep it).
    ASSERT_TRUE(players.back()->send(proto::OP_WORLD, proto::SUB_CHARLIST));
    ASSERT_TRUE(players.back()->frame().has_value());
  }
  struct Case {
    const char* from;
    int tries;
  };
  for (const Case& c : std::vector<Case>{{"127.0.0.6", 6}, {"127.0.0.7", 1}}) {
    SCOPED_TRACE(c.from);
    for (int i = 0; i < c.tries; ++i) {
      RawTls late(door.h.port(), c.from);
      // Its hand-shake ends; then the stream ends in order, its hello unanswered.
      EXPECT_TRUE(late.shaken());
      EXPECT_FALSE(greeted(late));
      EXPECT_EQ(late.end_within(60s), RawTls::End::Orderly);
    }
    EXPECT_EQ(lines_with(log, "refused", c.from), 1u);
  }
  for (const auto& p : players) {
    EXPECT_TRUE(p->send(proto::OP_WORLD, proto::SUB_CHARLIST));
    EXPECT_TRUE(p->frame().has_value());
  }
}

TEST(HostPlaces, LinesAnyPeerCanMakeAreToldOnceAMinuteForEachAddress) {
  struct Case {
    const char* kind;  // what the line says
    const char* from;
    int times;
  };
  const std::vector<Case> cases = {
      {"accepted from", "127.0.0.8", 12},
      {"closed before its log-in", "127.0.0.8", 8},
      {"ended", "127.0.0.8", 12},
      {"accepted from", "127.0.0.9", 1},
  };
  LogCapture log;
  DoorHost door({.before_login = 4, .per_address = 4});
  std::vector<std::unique_ptr<RawTls>> held;
  for (const char* from : {"127.0.0.8", "127.0.0.9"}) {
    for (int i = 0; i < (from[8] == '8' ? 12 : 1); ++i) held.push_back(silent(door.h.port(), from));
  }
  held.clear();
  // Every end seen: each kind of line told at least once (the bound only guards a hang).
  const auto all_told = [&] {
    return std::ranges::all_of(cases, [&](const Case& c) { return lines_with(log, c.kind, c.from) >= 1; });
  };
  for (int i = 0; i < 6000 && !all_told(); ++i) std::this_thread::sleep_for(10ms);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.from);
    EXPECT_EQ(lines_with(log, c.kind, c.from), 1u);
  }
}

TEST(HostPlaces, APlayerThatEndsAndOpensAgainIsToldAtItsAddressPace) {
  constexpr int TIMES = 3 * static_cast<int>(core::log::PACED_LINES);
  LogCapture log;
  {
    DoorHost door({});
    for (int i = 0; i < TIMES; ++i) {
      RawTls player(door.h.port(), "127.0.0.10");
      ASSERT_TRUE(logs_in(player));
      // Answered past its log-in: the host holds it in play before it ends.
      ASSERT_TRUE(player.send(proto::OP_WORLD, proto::SUB_CHARLIST));
      ASSERT_TRUE(player.frame().has_value());
    }
  }  // the host's stop tells every end
  const std::size_t ended = lines_with(log, "ended", "127.0.0.10");
  EXPECT_GE(ended, 1u);
  EXPECT_LE(ended, core::log::PACED_LINES);
}

#if defined(__GLIBC__)
// The heap's arenas, as the C library tells them.
std::size_t heap_arenas() {
  char* text = nullptr;
  std::size_t size = 0;
  FILE* out = ::open_memstream(&text, &size);
  if (out == nullptr) return 0;
  ::malloc_info(0, out);
  std::fclose(out);
  std::size_t n = 0;
  for (const char* at = text; (at = std::strstr(at, "<heap nr=")) != nullptr; ++at) ++n;
  std::free(text);
  return n;
}

TEST(Host, ThreadsThatComeAndGoShareAFewArenasOfTheHeap) {
  const std::size_t before = heap_arenas();
  DoorHost door({});
  // Threads of their own, each allocating at once: every one would be given an arena of its
  // own, up to eight a core, each keeping what it held once they are gone.
  std::vector<std::jthread> threads;
  for (int i = 0; i < 64; ++i) {
    threads.emplace_back([] {
      for (int j = 0; j < 100; ++j) {
        std::vector<char> block(64u << 10, 'x');
        EXPECT_EQ(block[j], 'x');
      }
    });
  }
  threads.clear();
  EXPECT_LE(heap_arenas(), std::max<std::size_t>(before, 4));
}
#endif

// Answers every frame with `ANSWER` bytes while its line has room, and notes for its peer's
// address the frames it was handed (each ask numbered in its sub-operation), the ones it
// answered, and whether its line ever had no room.
struct Bulky final : host::Responder {
  static constexpr std::size_t ANSWER = 4096;
  struct Seen {
    std::size_t read = 0, answered = 0;
    bool held = false;
  };
  struct Book {
    std::mutex mu;
    std::condition_variable cv;
    std::map<std::string, Seen> of;
  };
  Bulky(Book& book, std::string peer) : book_(book), peer_(std::move(peer)) {}
  Turn turn(std::span<const proto::QKFrame> frames, host::Line& line) override {
    std::size_t i = 0;
    bool room = line.room();
    for (; i < frames.size() && room; ++i) {
      line.send(proto::build(0x01, frames[i].subop, core::Bytes(ANSWER, 0x5a)));
      room = line.room();
    }
    std::lock_guard lock(book_.mu);
    Seen& s = book_.of[peer_];
    if (!frames.empty()) s.read = std::max<std::size_t>(s.read, frames.back().subop + 1u);
    s.answered += i;
    s.held |= !room;
    book_.cv.notify_all();
    return {.answered = i};
  }
  host::Stage stage() const override { return host::Stage::Served; }
  Book& book_;
  std::string peer_;
};

TEST(HostReading, ConnectionsThatNeverReadAreReadNoMoreOnceTheirAnswersWaitAndAnotherIsAnswered) {
  constexpr std::size_t ASKS = 1000;
  // What a stalled peer's own socket takes of its answers, unread.
  constexpr int PEER_BUFFER = 16 << 10;
  Bulky::Book book;
  const host::Cert cert = host::make_cert();
  const host::SslCtxPtr ctx = host::server_context(cert);
  // No cut meanwhile: the stalled connections stay, their answers unread, to the end.
  host::Host h(ctx.get(), 0, {.write_stall = 600s},
               [&](host::Line& line) { return std::make_unique<Bulky>(book, line.peer()); });
  core::Bytes many;
  for (std::uint16_t i = 0; i < ASKS; ++i) {
    const core::Bytes f = proto::build(0x04, i, core::Bytes(100, 1));
    many.insert(many.end(), f.begin(), f.end());
  }
  // Each sends every ask in one write and reads nothing.
  const std::vector<std::string> stalled = {"127.0.3.1", "127.0.3.2", "127.0.3.3", "127.0.3.4",
                                            "127.0.3.5", "127.0.3.6", "127.0.3.7", "127.0.3.8"};
  std::vector<std::unique_ptr<RawTls>> crowd;
  for (const std::string& from : stalled) {
    crowd.push_back(std::make_unique<RawTls>(h.port(), from.c_str(), PEER_BUFFER));
    ASSERT_TRUE(crowd.back()->send(many)) << from;
  }
  // Every one of them has answers waiting that it does not read (the bound only guards a hang).
  {
    std::unique_lock lock(book.mu);
    ASSERT_TRUE(book.cv.wait_for(lock, 120s, [&] {
      return std::ranges::all_of(stalled, [&](const std::string& a) { return book.of[a].held; });
    }));
  }
  RawTls other(h.port(), "127.0.3.9");
  ASSERT_TRUE(other.send(proto::OP_WORLD, 7));
  const auto answer = other.frame(60s);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->subop, 7u);
  // Each stalled connection cost the answers its own buffer, a few KiB in the server's socket
  // and the outbox's room hold (once megabytes, all made before its outbox grew at all), and
  // was read no further than an inbox past them: its other asks wait in the network, unread.
  std::lock_guard lock(book.mu);
  for (const std::string& from : stalled) {
    SCOPED_TRACE(from);
    const Bulky::Seen& s = book.of[from];
    EXPECT_LE(s.answered * Bulky::ANSWER, std::size_t{192} << 10);
    EXPECT_LE(s.read, ASKS / 4);
  }
}

TEST(HostPlaces, TheHostServesAsManyConnectionsAsTheFileLimitAllowsAndAThousandAtLeast) {
  const std::size_t served = host::Limits{}.connections;
  EXPECT_GE(served, host::MIN_CONNECTIONS);
  rlimit files{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
  // The soft limit was raised to the hard one, and the connections fill it but for a few.
  EXPECT_EQ(files.rlim_cur, files.rlim_max);
  if (files.rlim_cur != RLIM_INFINITY && files.rlim_cur > host::MIN_CONNECTIONS + 256) {
    EXPECT_LT(served, files.rlim_cur);
    EXPECT_GT(served, files.rlim_cur - 256);
  }
  EXPECT_NE(host::describe(host::Limits{}).find(std::to_string(served)), std::string::npos);
}

// Answers each frame with `answer` bytes, one frame a turn, and notes whose turn each was;
// the turn of another than `reader` that comes once each of `crowd` others had `hold_after`
// turns waits until `hold` is cleared.
struct Noted final : host::Responder {
  struct Book {
    std::size_t answer = 0;
    std::mutex mu;
    std::condition_variable cv;
    std::vector<std::string> turns;
    std::string reader;
    std::size_t crowd = 0, hold_after = 0;
    std::map<std::string, std::size_t> others;
    bool hold = false, holding = false;
  };
  Noted(Book& book, std::string peer) : book_(book), peer_(std::move(peer)) {}
  Turn turn(std::span<const proto::QKFrame> frames, host::Line& line) override {
    if (frames.empty()) return {};
    {
      std::unique_lock lock(book_.mu);
      if (peer_ != book_.reader && ++book_.others[peer_] && book_.others.size() == book_.crowd &&
          std::ranges::all_of(book_.others, [&](const auto& o) { return o.second >= book_.hold_after; }))
        book_.hold = std::exchange(book_.crowd, 0) > 0;
      if (peer_ != book_.reader && book_.hold) {
        book_.holding = true;
        book_.cv.notify_all();
        book_.cv.wait(lock, [&] { return !book_.hold; });
        book_.holding = false;
      }
      book_.turns.push_back(peer_);
      book_.cv.notify_all();
    }
    line.send(proto::build(0x01, frames[0].subop, core::Bytes(book_.answer, 0x5a)));
    return {.answered = 1};
  }
  host::Stage stage() const override { return host::Stage::Served; }
  Book& book_;
  std::string peer_;
};

// Connections with many asks waiting, and one that asks once: its ask, come while every
// other's turn is queued, is answered before theirs, however many they are (one conversation
// thread, so that the turns come one at a time in the host's order). The crowd either never
// reads its answers, a share of its outbox left unsent, or reads them all as they come.
TEST(HostReading, TheTurnOfAConnectionThatAsksOnceComesBeforeThoseOfConnectionsWithManyAsks) {
  struct Case {
    const char* what;
    std::size_t answer;  // bytes of each answer
    int peer_buffer;     // what a crowd connection's socket takes unread (0: the system's)
  };
  const std::vector<Case> cases = {
      {"a crowd that never reads its answers", 60u << 10, 16 << 10},
      {"a crowd that reads every answer", 16, 1 << 20},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.what);
    constexpr std::size_t CROWD = 16;
    Noted::Book book;
    book.answer = cs.answer;
    book.reader = "127.0.4.200";
    const host::Cert cert = host::make_cert();
    const host::SslCtxPtr ctx = host::server_context(cert);
    // A turn held when the test stops early goes on, so that the host can stop.
    struct Release {
      Noted::Book& book;
      ~Release() {
        const std::lock_guard lock(book.mu);
        book.hold = false;
        book.cv.notify_all();
      }
    };
    host::Host h(
        ctx.get(), 0,
        {.outbox_room = 4u << 20, .write_stall = 600s, .frames_per_turn = 1, .conversation_threads = 1},
        [&](host::Line& line) { return std::make_unique<Noted>(book, line.peer()); });
    core::Bytes asks;
    for (std::uint16_t i = 0; i < 200; ++i) {
      const core::Bytes f = proto::build(0x04, i);
      asks.insert(asks.end(), f.begin(), f.end());
    }
    // Once each of the crowd answered enough that a share of its outbox waits unsent (its own
    // socket takes a few dozen KiB) or, reading, a good part of its asks, the next of its turns
    // is held.
    book.crowd = CROWD;
    book.hold_after = 24;
    const Release release{book};
    RawTls reader(h.port(), book.reader.c_str());
    ASSERT_TRUE(reader.send(0x04, 0));
    ASSERT_TRUE(reader.frame());
    std::vector<std::unique_ptr<RawTls>> crowd;
    std::vector<std::string> from;
    for (std::size_t i = 0; i < CROWD; ++i) {
      from.push_back("127.0.4." + std::to_string(1 + i));
      crowd.push_back(std::make_unique<RawTls>(h.port(), from.back().c_str(), cs.peer_buffer));
    }
    // All at once, so that their turns go round.
    for (std::size_t i = 0; i < CROWD; ++i) ASSERT_TRUE(crowd[i]->send(asks)) << from[i];
    {
      std::unique_lock lock(book.mu);  // the bound only guards a hang
      ASSERT_TRUE(book.cv.wait_for(lock, 60s, [&] { return book.holding; }));
      for (const std::string& f : from) ASSERT_GE(std::ranges::count(book.turns, f), 16) << f;
    }
    // Every other of the crowd's turns is queued now; the reader's ask comes behind them.
    ASSERT_TRUE(reader.send(0x04, 1));
    std::this_thread::sleep_for(1s);  // for the ask to be read; a later one only makes the test pass
    std::size_t before = 0;
    {
      std::unique_lock lock(book.mu);
      const std::size_t at = book.turns.size();
      book.hold = false;
      book.cv.notify_all();
      ASSERT_TRUE(book.cv.wait_for(lock, 60s, [&] {
        return std::find(book.turns.begin() + static_cast<std::ptrdiff_t>(at), book.turns.end(),
                         book.reader) != book.turns.end();
      }));
      const auto it =
          std::find(book.turns.begin() + static_cast<std::ptrdiff_t>(at), book.turns.end(), book.reader);
      // The held turn itself is noted once it goes on.
      before = static_cast<std::size_t>(it - (book.turns.begin() + static_cast<std::ptrdiff_t>(at)));
    }
    EXPECT_LE(before, 1u) << "the reader's turn came after " << before << " turns of the crowd's";
    EXPECT_TRUE(reader.frame());
  }
}

// Answers one frame a turn, each on a "loop" of the test's own that serves one turn at a
// time in the order they came (a ticket each) for a moment (a sleep), as the server's loop
// takes one hand-off at a time; notes, for the turns of `reader`, the most turns ahead of one
// on the loop. With `ticks`, a connection other than the reader also has a turn of its own
// clock due at once after each of its turns, on the loop too, until `stop`.
struct Looped final : host::Responder {
  struct Book {
    std::string reader;
    bool ticks = false;
    std::atomic<bool> stop{false};
    std::mutex mu;
    std::condition_variable cv;
    std::uint64_t next = 0, serving = 0;
    std::uint64_t most_ahead = 0;
  };
  Looped(Book& book, std::string peer) : book_(book), peer_(std::move(peer)) {}
  Turn turn(std::span<const proto::QKFrame> frames, host::Line& line) override {
    const bool ticking = book_.ticks && peer_ != book_.reader && !book_.stop;
    if (frames.empty() && !ticking) return {};
    {
      std::unique_lock lock(book_.mu);
      const std::uint64_t mine = book_.next++;
      if (peer_ == book_.reader) book_.most_ahead = std::max(book_.most_ahead, mine - book_.serving);
      book_.cv.wait(lock, [&] { return book_.serving == mine; });
    }
    if (peer_ != book_.reader) std::this_thread::sleep_for(2ms);
    {
      const std::lock_guard lock(book_.mu);
      ++book_.serving;
      book_.cv.notify_all();
    }
    if (!frames.empty()) line.send(proto::build(0x01, frames[0].subop));
    Turn t{.answered = std::min<std::size_t>(frames.size(), 1)};
    if (ticking) t.next = host::Clock::now();
    return t;
  }
  host::Stage stage() const override { return host::Stage::Served; }
  Book& book_;
  std::string peer_;
};

// Connections with many asks waiting, or with a turn of their own clock always due, hold at
// most a quarter of the conversation threads at once, however many they are: their work is
// the loop's, one hand-off at a time, and a turn of a player's one ask, taken by the next
// thread free, finds few of theirs ahead of it there.
TEST(HostReading, ConnectionsWithManyAsksOrTicksLeaveFewTurnsAheadOfAPlayersOnTheLoop) {
  struct Case {
    const char* what;
    bool ticks;
    std::uint16_t asks;  // sent by each of the crowd at once
  };
  for (const Case& cs : {Case{"a crowd with a hundred asks each", false, 100},
                         Case{"a crowd whose own clock always has a turn due", true, 1}}) {
    SCOPED_TRACE(cs.what);
    constexpr std::size_t THREADS = 16;
    constexpr std::size_t CROWD = 32;
    Looped::Book book;
    book.reader = "127.0.5.200";
    book.ticks = cs.ticks;
    const host::Cert cert = host::make_cert();
    const host::SslCtxPtr ctx = host::server_context(cert);
    host::Host h(ctx.get(), 0, {.frames_per_turn = 1, .conversation_threads = THREADS},
                 [&](host::Line& line) { return std::make_unique<Looped>(book, line.peer()); });
    core::Bytes asks;
    for (std::uint16_t i = 0; i < cs.asks; ++i) {
      const core::Bytes f = proto::build(0x04, i);
      asks.insert(asks.end(), f.begin(), f.end());
    }
    std::vector<std::unique_ptr<RawTls>> crowd;
    for (std::size_t i = 0; i < CROWD; ++i) {
      const std::string from = "127.0.5." + std::to_string(1 + i);
      crowd.push_back(std::make_unique<RawTls>(h.port(), from.c_str(), 1 << 20));
      ASSERT_TRUE(crowd.back()->send(asks)) << from;
    }
    // Each of the crowd's first asks answered: a request like any player's, it went with
    // theirs; what follows it is its flood or its clock.
    std::vector<std::optional<proto::QKFrame>> first;
    for (auto& c : crowd) {
      first.push_back(c->frame());
      ASSERT_TRUE(first.back());
    }
    RawTls reader(h.port(), book.reader.c_str());
    for (std::uint16_t i = 0; i < 20; ++i) {
      ASSERT_TRUE(reader.send(0x04, i));
      ASSERT_TRUE(reader.frame());
    }
    book.stop = true;
    // Every crowd connection answered to its last ask (the bound only guards a hang).
    for (std::size_t i = 0; i < crowd.size(); ++i) {
      std::optional<proto::QKFrame> f = std::move(first[i]);
      while (f && f->subop != cs.asks - 1) f = crowd[i]->frame();
      ASSERT_TRUE(f);
    }
    // A quarter of the threads, and a turn or two of a crowd connection taken while it had
    // a single ask read (as its asks came in), which waits among the players'.
    const std::lock_guard lock(book.mu);
    EXPECT_LE(book.most_ahead, THREADS / 4 + 2);
  }
}

}  // namespace
}  // namespace ks2::test
