// The development server's connections against the host's limits, over real TLS on
// 127.0.0.x: a logged-in client that floods requests and never reads is held and cut while
// the server's memory stays within its caps (no more than the outbox's room waits for it)
// and another player is served; connections that finish their hand-shake and say nothing
// are closed at their hello deadline and never keep a player out; one past the places
// before the log-in takes the longest waiting's, one past the players in play is refused in
// order.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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
#include "proto/qkframe.h"
#include "rules/account/wire.h"
#include "server/auth/registrations.h"
#include "server/auth/rules.h"
#include "server/host/link.h"
#include "tests/support/raw_tls.h"
#include "tests/support/sanitized.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_players.h"
#include "tests/tools/devserver_raw_account.h"

namespace ks2::test {
namespace {

using namespace std::chrono_literals;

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
  // What waited unsent for it at the cut: the outbox's room and the last answer made, never
  // a hand-off's worth of answers past the room.
  for (const auto& line : log.lines()) {
    const auto at = line.text.find("read nothing of ");
    if (at == std::string::npos) continue;
    const std::size_t waited = std::stoul(line.text.substr(at + 16));
    EXPECT_LE(waited, o.limits.outbox_room + (8u << 10)) << line.text;
  }
}

TEST(DevServerHost, SilentConnectionsEndAtTheHelloDeadlineAndNeverKeepAPlayerOut) {
  TempDir state;
  LogCapture log;
  devserver::Options o = players_server(state.path());
  o.limits.hello = 3s;
  devserver::DevServer server(o);

  // Sixteen that end their hand-shake and say nothing, from the player's own loopback.
  std::vector<std::unique_ptr<RawTls>> silent;
  for (int i = 0; i < 16; ++i) {
    silent.push_back(std::make_unique<RawTls>(server.port(), "127.0.0.1"));
    EXPECT_TRUE(silent.back()->shaken());
  }

  headless::Player player(player_options(server));
  player.connect();
  player.log_in();
  EXPECT_NE(player.enter().id, 0u);

  for (const auto& s : silent) EXPECT_EQ(s->end_within(10s), RawTls::End::Orderly);
  EXPECT_TRUE(log.contains("no hello within 3 s; closed", "ks2.devserver"));
  EXPECT_TRUE(player.connected());
}

TEST(DevServerHost, OnePastAPlaceBeforeTheLogInTakesTheLongestWaitingsAndOnePastThePlayersIsRefusedInOrder) {
  struct Case {
    const char* what;
    std::size_t connections, before_login, per_address;
    std::vector<const char*> from;  // in order, each saying its hello and kept open
    std::size_t closed;             // the first this many are closed in order for the newer ones
  };
  const std::vector<Case> cases = {
      {"one address past its places",
       16,
       16,
       3,
       {"127.0.0.3", "127.0.0.3", "127.0.0.3", "127.0.0.3", "127.0.0.4"},
       1},
      {"every address past the places in all",
       16,
       4,
       3,
       {"127.0.0.3", "127.0.0.3", "127.0.0.4", "127.0.0.4", "127.0.0.5", "127.0.0.5"},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir state;
    LogCapture log;
    devserver::Options o = players_server(state.path());
    o.limits.connections = c.connections;
    o.limits.before_login = c.before_login;
    o.limits.per_address = c.per_address;
    devserver::DevServer server(o);
    std::vector<std::unique_ptr<RawTls>> open;
    for (const char* from : c.from) {
      open.push_back(std::make_unique<RawTls>(server.port(), from));
      EXPECT_TRUE(greeted(*open.back())) << "from " << from;
    }
    for (std::size_t i = 0; i < open.size(); ++i)
      EXPECT_EQ(open[i]->end_within(i < c.closed ? 60s : 1s),
                i < c.closed ? RawTls::End::Orderly : RawTls::End::None)
          << "connection " << i;
    EXPECT_TRUE(log.contains("closed before its log-in", "ks2.devserver"));
  }

  // Every place held by a player in play: one more ends its hand-shake and is closed in
  // order, unanswered, which the client tells as a server it cannot get into.
  TempDir state;
  LogCapture log;
  devserver::Options o = players_server(state.path());
  o.limits.connections = 1;
  devserver::DevServer server(o);
  headless::Player player(player_options(server));
  player.connect();
  player.log_in();
  // Entering answers a request after the log-in, so the log-in's turn has ended and the
  // player holds its place (one whose turn still runs may lose it to a newer connection).
  EXPECT_NE(player.enter().id, 0u);
  RawTls late(server.port(), "127.0.0.1");
  EXPECT_TRUE(late.shaken());
  EXPECT_FALSE(greeted(late));
  EXPECT_EQ(late.end_within(60s), RawTls::End::Orderly);
  EXPECT_TRUE(log.contains("refused", "ks2.devserver"));
  player.bag();
  EXPECT_TRUE(player.connected());
}

TEST(DevServerHost, FramesNobodyServesAreLoggedOnceAMinuteForEachAddress) {
  TempDir state;
  LogCapture log;
  devserver::DevServer server(players_server(state.path()));
  const auto told = [&](const char* from) {
    std::size_t n = 0;
    for (const auto& line : log.lines())
      if (line.text.find("is not served here") != std::string::npos &&
          line.text.find(std::string("from ") + from + " ") != std::string::npos)
        ++n;
    return n;
  };
  // A code resend is answered after every frame sent before it.
  const auto answered = [](RawTls& c) {
    if (!c.send(proto::OP_AUTH, proto::SUB_AUTH_RESEND)) return false;
    for (auto f = c.frame(60s); f; f = c.frame(60s))
      if (f->opcode == proto::OP_AUTH && f->subop == proto::SUB_AUTH_RESEND_ACK) return true;
    return false;
  };
  RawTls flood(server.port(), "127.0.0.6");
  ASSERT_TRUE(greeted(flood));
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(flood.send(0x7e, 0x7e));
  ASSERT_TRUE(answered(flood)) << "the flood was not read to its end";
  // Another address is told at once, whatever the first one sent.
  RawTls other(server.port(), "127.0.0.7");
  ASSERT_TRUE(greeted(other));
  ASSERT_TRUE(other.send(0x7e, 0x7e));
  ASSERT_TRUE(answered(other));
  EXPECT_EQ(told("127.0.0.6"), 1u);
  EXPECT_EQ(told("127.0.0.7"), 1u);
}

TEST(DevServerHost, ConnectionLinesHeldBackAreToldAtTheStop) {
  TempDir state;
  LogCapture log;
  {
    devserver::DevServer server(players_server(state.path()));
    for (int i = 0; i < 3; ++i) {
      RawTls c(server.port(), "127.0.0.8");
      ASSERT_TRUE(greeted(c));
    }
  }
  std::vector<std::string> told;
  for (const auto& line : log.lines())
    if (line.text.find("held back and not written") != std::string::npos) told.push_back(line.text);
  ASSERT_EQ(told.size(), 1u);
  // Two "accepted" lines of the three, and as many "ended" at most.
  EXPECT_NE(told[0].find("of them of accepted 127.0.0.8"), std::string::npos) << told[0];
}

// One registration on `c`: its answer, or nothing.
std::optional<client::net::session::AuthAck> register_on(RawTls& c, const std::string& name,
                                                         std::string_view password) {
  const std::string email = name + "@example.net";
  return account_request(c, proto::SUB_AUTH_REGISTER, proto::SUB_AUTH_REGISTER_ACK,
                         {name, email, password, ""});
}

// A local user holds every loopback address: new accounts from one after another, each
// address within its own burst, are refused once the whole host's burst is spent down to
// the newcomers' reserve (the addresses share a network that made accounts), with the
// words of the address's pace and before any hash.
TEST(DevServerHost, RegistrationsFromManyAddressesMeetTheHostsPace) {
  namespace auth = server::auth;
  TempDir state;
  const devserver::Options o = players_server(state.path());
  devserver::DevServer server(o);
  const int per =
      static_cast<int>(std::max(auth::Registrations::BURST, static_cast<double>(o.limits.per_address)));
  int n = 0, made = 0, fresh_left = 0;
  std::optional<client::net::session::AuthAck> held;
  for (int address = 20; address < 40 && !held; ++address) {
    RawTls c(server.port(), ("127.0.0." + std::to_string(address)).c_str());
    ASSERT_TRUE(greeted(c)) << address;
    for (int i = 0; i < per && !held; ++i) {
      const auto ack = register_on(c, "spray" + std::to_string(n++), "lanterns");
      ASSERT_TRUE(ack) << address << " " << i;
      if (ack->code == auth::OK) {
        ++made;
        continue;
      }
      held = ack;
      fresh_left = per - i;
    }
  }
  ASSERT_TRUE(held) << made << " made";
  EXPECT_EQ(held->code, auth::REFUSE_LOCKED);
  EXPECT_TRUE(held->reason.starts_with("Too many new accounts from here. Please try again in"))
      << held->reason;
  EXPECT_GT(fresh_left, 0) << "refused while its own address had places left";
  EXPECT_GE(made, static_cast<int>(auth::Registrations::HOST_BURST - auth::Registrations::HOST_RESERVE));
}

// Five addresses registering a taken name without end make nothing and so spend nothing of
// the pace: a newcomer from another address is served at his first try while they run.
TEST(DevServerHost, AFloodOfTakenNamesNeverHoldsANewcomer) {
  namespace auth = server::auth;
  TempDir state;
  devserver::DevServer server(players_server(state.path()));
  std::atomic<int> answered = 0, taken = 0;
  std::atomic<bool> stop = false;
  std::vector<std::jthread> flood;
  for (int address = 50; address < 55; ++address)
    flood.emplace_back([&, from = "127.0.0." + std::to_string(address)] {
      RawTls c(server.port(), from.c_str());
      if (!greeted(c)) return;
      while (!stop) {
        const auto ack = register_on(c, std::string(devserver::DEV_ACCOUNT), "lanterns");
        if (!ack) return;
        ++answered;
        taken += ack->code == auth::REFUSE_TAKEN ? 1 : 0;
      }
    });
  const int enough = static_cast<int>(2 * auth::Registrations::HOST_BURST + 5 * auth::Registrations::BURST);
  for (int i = 0; i < 6000 && answered < enough; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_GE(answered.load(), enough);
  RawTls newcomer(server.port(), "127.0.0.60");
  ASSERT_TRUE(greeted(newcomer));
  const auto ack = register_on(newcomer, "newcomer", "lanterns");
  stop = true;
  flood.clear();
  ASSERT_TRUE(ack);
  EXPECT_EQ(ack->code, auth::OK) << ack->reason;
  EXPECT_EQ(taken.load(), answered.load()) << "every flood registration is told the name is taken";
}

}  // namespace
}  // namespace ks2::test
