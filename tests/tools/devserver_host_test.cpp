// The development server's connections against the host's limits, over real TLS on
// 127.0.0.x: a logged-in client that floods requests and never reads is held and cut while
// the server's memory stays within its caps and another player is served; connections that
// finish their hand-shake and say nothing are closed at their hello deadline and never keep
// a player of another address out; one address past its cap is refused, another served.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/bytes.h"
#include "proto/messages.h"
#include "proto/qkframe.h"
#include "rules/account/wire.h"
#include "server/host/link.h"
#include "tests/support/sanitized.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_players.h"

namespace ks2::test {
namespace {

using namespace std::chrono_literals;

// A TLS client of our own from a source address of 127.0.0.0/8, on a blocking socket whose
// every read and write waits one second at most.
class RawTls {
 public:
  RawTls(std::uint16_t port, const char* from) : ctx_(SSL_CTX_new(TLS_client_method())) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval wait{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    sockaddr_in me{};
    me.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &me.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&me), sizeof me) != 0 ||
        ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
      return;
    ssl_ = SSL_new(ctx_);
    SSL_set_fd(ssl_, fd_);
    ERR_clear_error();
    shaken_ = SSL_connect(ssl_) == 1;
  }
  ~RawTls() {
    if (ssl_ != nullptr) SSL_free(ssl_);
    SSL_CTX_free(ctx_);
    ::close(fd_);
  }
  RawTls(const RawTls&) = delete;
  RawTls& operator=(const RawTls&) = delete;

  // Whether the TLS hand-shake ended: the server took the connection.
  bool shaken() const { return shaken_; }
  // Writes all of `bytes`; false when the server stopped taking them for a second or went.
  bool send(core::ByteView bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
      ERR_clear_error();
      const int n = SSL_write(ssl_, bytes.data() + at, static_cast<int>(bytes.size() - at));
      if (n <= 0) return false;
      at += static_cast<std::size_t>(n);
    }
    return true;
  }
  bool send(std::uint16_t op, std::uint16_t sub, core::ByteView body = {}) {
    return send(proto::build(op, sub, body));
  }
  // The next frame, or nothing when none came within `wait` or the stream ended.
  std::optional<proto::QKFrame> frame(std::chrono::seconds wait = 10s) {
    const auto until = std::chrono::steady_clock::now() + wait;
    while (pending_.empty() && std::chrono::steady_clock::now() < until) {
      std::uint8_t chunk[16384];
      ERR_clear_error();
      const int n = SSL_read(ssl_, chunk, sizeof chunk);
      if (n <= 0) {
        if (SSL_get_error(ssl_, n) == SSL_ERROR_ZERO_RETURN || !timed_out()) return std::nullopt;
        continue;
      }
      for (auto& f : frames_.feed(core::ByteView(chunk, static_cast<std::size_t>(n))))
        pending_.push_back(std::move(f));
    }
    if (pending_.empty()) return std::nullopt;
    proto::QKFrame f = std::move(pending_.front());
    pending_.erase(pending_.begin());
    return f;
  }
  // Whether the server ended the stream within `wait` (what it still sent read and dropped).
  bool ended_within(std::chrono::seconds wait) {
    const auto until = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < until) {
      std::uint8_t chunk[16384];
      ERR_clear_error();
      const int n = SSL_read(ssl_, chunk, sizeof chunk);
      if (n <= 0 && !timed_out()) return true;
    }
    return false;
  }

 private:
  static bool timed_out() { return errno == EAGAIN || errno == EWOULDBLOCK; }
  SSL_CTX* ctx_;
  SSL* ssl_ = nullptr;
  int fd_ = -1;
  bool shaken_ = false;
  host::FrameBuffer frames_;
  std::vector<proto::QKFrame> pending_;
};

// The hello a client opens with (u16 1 and u16 49).
const core::Bytes HELLO{1, 0, 0x31, 0};

// Says hello; true when the server answered it.
bool greeted(RawTls& c) {
  if (!c.send(proto::OP_HELLO, proto::SUB_HELLO, HELLO)) return false;
  for (auto f = c.frame(); f; f = c.frame()) {
    if (f->opcode == proto::OP_HELLO && f->subop == proto::SUB_HELLO_ECHO) return true;
  }
  return false;
}

// The memory this process holds (the server runs in it), in bytes: resident, or under the
// address sanitizer its live heap (tests/support/sanitized.h).
std::size_t resident() {
  return held_memory();
}

TEST(DevServerHost, AFloodThatNeverReadsIsCutWithinTheCapsWhileAnotherPlayerIsServed) {
  TempDir state;
  LogCapture log;
  devserver::Options o = players_server(state.path());
  o.trace = false;  // the flood's frames would fill the capture
  devserver::DevServer server(o);

  RawTls flood(server.port(), "127.0.0.1");
  ASSERT_TRUE(flood.shaken());
  ASSERT_TRUE(greeted(flood));
  core::ByteWriter w;
  const std::string password = devserver::dev_password();
  for (const std::string_view s :
       {std::string_view(devserver::DEV_ACCOUNT), std::string_view(password), std::string_view("1.3.20.1"),
        std::string_view("en"), std::string_view("id")})
    rules::account::put_str(w, s);
  ASSERT_TRUE(flood.send(proto::OP_AUTH, proto::SUB_AUTH_LOGIN, w.take()));
  ASSERT_TRUE(flood.send(proto::OP_LOGIN, proto::SUB_LOGIN, core::Bytes(68, 0)));
  core::ByteWriter who;
  who.u32(1001);
  ASSERT_TRUE(flood.send(proto::OP_WORLD, proto::SUB_CHARSELECT, who.take()));
  ASSERT_TRUE(flood.send(proto::OP_WORLD, proto::SUB_LOCATION_REQUEST));
  bool bag = false;  // the first bag answered: the flooder is in the world
  ASSERT_TRUE(flood.send(proto::OP_STATUS, proto::SUB_INVENTORY));
  for (auto f = flood.frame(); f && !bag; f = flood.frame()) bag = f->opcode == proto::OP_STATUS;
  ASSERT_TRUE(bag);

  const std::size_t before = resident();
  // Bag requests, a thousand a write, until the server stops taking them (64 MiB at most).
  core::Bytes thousand;
  for (int i = 0; i < 1000; ++i) {
    const core::Bytes f = proto::build(proto::OP_STATUS, proto::SUB_INVENTORY);
    thousand.insert(thousand.end(), f.begin(), f.end());
  }
  std::size_t sent = 0;
  while (sent < (64u << 20) && flood.send(thousand)) sent += thousand.size();
  EXPECT_LT(sent, 64u << 20) << "the server read every request of a client that never reads";

  // Another player logs in and enters meanwhile, each answer within 5 s.
  headless::Player other(own_account_options(server, "witness", 5.0));
  other.connect();
  other.register_account();
  other.log_in();
  EXPECT_NE(other.enter("Witness").id, 0u);
  const std::size_t during = resident();

  // The flooder, still reading nothing, is cut once its answers stayed unread too long.
  bool cut = false;
  for (int i = 0; i < 300 && !cut; ++i) {
    cut = log.contains("cut off", "ks2.devserver");
    if (!cut) std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(cut);
  EXPECT_TRUE(flood.ended_within(30s));
  EXPECT_LT(std::max(during, resident()), before + (64u << 20));
  EXPECT_TRUE(other.connected());
}

TEST(DevServerHost, SilentConnectionsEndAtTheHelloDeadlineAndNeverKeepAnotherAddressOut) {
  TempDir state;
  LogCapture log;
  devserver::Options o = players_server(state.path());
  o.limits.hello = 3s;
  devserver::DevServer server(o);

  std::vector<std::unique_ptr<RawTls>> silent;
  std::size_t taken = 0;
  for (std::size_t i = 0; i < host::Limits{}.connections; ++i) {
    silent.push_back(std::make_unique<RawTls>(server.port(), "127.0.0.2"));
    taken += silent.back()->shaken() ? 1 : 0;
  }
  EXPECT_EQ(taken, host::Limits{}.per_address);

  headless::Player player(player_options(server));
  player.connect();
  player.log_in();
  EXPECT_NE(player.enter().id, 0u);

  for (const auto& s : silent) {
    if (s->shaken()) EXPECT_TRUE(s->ended_within(10s));
  }
  EXPECT_TRUE(log.contains("no hello within 3 s; closed", "ks2.devserver"));
  EXPECT_TRUE(player.connected());
}

TEST(DevServerHost, ConnectionsPastTheCapsAreRefusedAndAnotherAddressIsServed) {
  struct Case {
    const char* what;
    std::size_t per_address;
    std::size_t connections;
    std::vector<const char*> from;  // in order, each kept open
    std::vector<bool> taken;
  };
  const std::vector<Case> cases = {
      {"one address past its cap",
       3,
       16,
       {"127.0.0.3", "127.0.0.3", "127.0.0.3", "127.0.0.3", "127.0.0.4"},
       {true, true, true, false, true}},
      {"every address past the cap in all",
       3,
       4,
       {"127.0.0.3", "127.0.0.3", "127.0.0.4", "127.0.0.4", "127.0.0.5"},
       {true, true, true, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir state;
    LogCapture log;
    devserver::Options o = players_server(state.path());
    o.limits.per_address = c.per_address;
    o.limits.connections = c.connections;
    devserver::DevServer server(o);
    std::vector<std::unique_ptr<RawTls>> open;
    for (std::size_t i = 0; i < c.from.size(); ++i) {
      open.push_back(std::make_unique<RawTls>(server.port(), c.from[i]));
      EXPECT_EQ(open.back()->shaken(), c.taken[i]) << "connection " << i << " from " << c.from[i];
      if (c.taken[i] && open.back()->shaken()) EXPECT_TRUE(greeted(*open.back())) << "connection " << i;
    }
    EXPECT_TRUE(log.contains("refused", "ks2.devserver"));
  }
}

}  // namespace
}  // namespace ks2::test
