// Connections that never end their TLS hand-shake: however many of them an address leaves
// open, a player still logs in, and each is closed once its hand-shake's deadline passes. A
// crowd of registered players arriving at once from a few addresses, many more than the
// places before the log-in, is served in turn, none of it cut. Strangers holding every such
// place, with frames nobody serves or with hand-shakes never begun, and opening again what
// is closed, never keep the owner out.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "proto/codes.h"
#include "server/auth/addresses.h"
#include "server/auth/passwords.h"
#include "server/auth/rules.h"
#include "server/auth/tokens.h"
#include "tests/support/raw_tls.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_players.h"
#include "tests/tools/devserver_raw_account.h"

namespace ks2::test {
namespace {

using namespace std::chrono_literals;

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

// Strangers hold every place before the log-in and open again each connection that is
// closed: each saying its hello and then, every second, a frame nobody serves, or each a
// hand-shake never begun. The owner at his known place logs in and enters at each of his
// tries while they go on, however they spread over addresses.
TEST(DevServerConnections, StrangersHoldingEveryPlaceNeverKeepTheOwnerOut) {
  enum class Hold { Frames, HandShake };
  struct Case {
    const char* what;
    Hold hold;
    std::vector<std::string> from;  // one connection each
  };
  const auto spread = [](const std::string& prefix, int addresses, int connections) {
    std::vector<std::string> out;
    for (int i = 0; i < connections; ++i) out.push_back(prefix + std::to_string(1 + i % addresses));
    return out;
  };
  const int all = static_cast<int>(devserver::Options{}.limits.before_login);
  const std::vector<Case> cases = {
      {"frames from eight addresses, 32 connections each", Hold::Frames, spread("127.0.240.", 8, all)},
      {"frames from four addresses, as many connections as one may hold", Hold::Frames,
       spread("127.0.241.", 4, all)},
      {"frames from 128 addresses, two connections each", Hold::Frames, spread("127.0.242.", 128, all)},
      {"hand-shakes never begun from eight addresses", Hold::HandShake, spread("127.0.243.", 8, all)},
  };
  constexpr int TRIES = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir state;
    devserver::Options o = players_server(state.path());
    o.trace = false;
    devserver::DevServer server(o);
    // The owner's place is known: he logged in from it before.
    {
      headless::Player owner(player_options(server));
      owner.connect();
      owner.log_in();
    }
    std::atomic<bool> stop{false};
    std::atomic<int> opened{0}, holding{0};
    std::vector<std::jthread> strangers;
    for (const std::string& from : c.from) {
      strangers.emplace_back([&, from] {
        bool counted = false;
        const auto held = [&] {
          ++opened;
          if (!std::exchange(counted, true)) ++holding;
        };
        if (c.hold == Hold::HandShake) {
          while (!stop) {
            const HalfOpen h(server.port(), from.c_str());
            if (!h.connected) continue;
            held();
            while (!stop && !h.closed_within(1s)) {
            }
          }
          return;
        }
        std::unique_ptr<RawTls> conn;
        while (!stop) {
          if (!conn || !conn->send(0x7e, 0x7e) || conn->ended_within(0s)) {
            conn = std::make_unique<RawTls>(server.port(), from.c_str());
            if (greeted(*conn)) held();
            continue;
          }
          (void)conn->frame(1s);  // a second, reading whatever comes
        }
      });
    }
    // Every place held before the owner comes (the bound only guards a hang).
    for (int i = 0; i < 6000 && holding < all; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(holding.load(), all);
    for (int i = 0; i < TRIES; ++i) {
      SCOPED_TRACE("try " + std::to_string(i));
      headless::Options po = player_options(server);
      po.timeout = 30.0;  // a hang's guard
      headless::Player owner(po);
      const auto asked = std::chrono::steady_clock::now();
      EXPECT_NO_THROW({
        owner.connect();
        owner.log_in();
        EXPECT_NE(owner.enter().id, 0u);
        owner.bag();
      });
      RecordProperty("case_" + std::to_string(&c - cases.data()) + "_try_" + std::to_string(i) + "_ms",
                     static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - asked)
                                          .count()));
    }
    RecordProperty("case_" + std::to_string(&c - cases.data()) + "_reopened", opened.load() - all);
    stop = true;
    strangers.clear();
  }
}

// Strangers hold every place before the log-in, each connection logging in again and again
// to an account of its own, the next log-ins sent before the last is answered, none of
// them logging in: by password to accounts registered from their addresses and never
// verified (each a hash), or by a saved token to a verified account another connection of
// theirs holds (each a wait for it to let the account go, no hash at all). The owner at his
// known place gets a place and logs in while they go on.
TEST(DevServerConnections, StrangersLoggingInToTheirOwnAccountsOverAndOverNeverKeepTheOwnerOut) {
  struct Case {
    const char* what;
    bool token;
  };
  constexpr int ADDRESSES = 4;
  constexpr int EACH = 4;
  constexpr int STRANGERS = ADDRESSES * EACH;
  constexpr int AHEAD = 4;     // log-ins sent before the first is answered
  constexpr int ATTACK = 400;  // log-ins answered in all, after which the strangers stop
  const auto from = [](int i) { return "127.0.244." + std::to_string(1 + i % ADDRESSES); };
  for (const Case& c : {Case{"by password, never verified", false}, Case{"by token, held elsewhere", true}}) {
    SCOPED_TRACE(c.what);
    // One account for each connection by password; one for them all by token.
    const auto name = [&](int i) { return "holder" + std::to_string(c.token ? 0 : i); };
    TempDir state;
    std::string token;
    {
      devserver::ServerCore core(test_core(state.path()));
      core.call([&] {
        for (int i = 0; i < (c.token ? 1 : STRANGERS); ++i) {
          const server::auth::Answer made = server::auth::register_account(
              core.accounts(), name(i), name(i) + "@example.com", "lanterns", c.token);
          ASSERT_EQ(made.code, server::auth::OK);
          server::auth::note_place(core.accounts(), *made.record, server::auth::PeerAddress(from(i)));
        }
        if (c.token) token = server::auth::issue_token(core.accounts(), name(0)).value_or("");
      });
    }
    ASSERT_EQ(c.token, !token.empty());
    devserver::Options o = players_server(state.path());
    o.trace = false;
    o.iterations = 100'000;  // a hash long enough that the strangers' log-ins are mostly hashing
    o.online_wait = 100ms;   // what a log-in to an account held elsewhere waits for it
    o.limits.before_login = STRANGERS;
    o.limits.per_address = EACH;
    devserver::DevServer server(o);
    {
      RawTls first(server.port(), "127.0.0.1");
      ASSERT_TRUE(greeted(first));
      const auto in =
          account_request(first, proto::SUB_AUTH_LOGIN, proto::SUB_AUTH_LOGIN_ACK,
                          {devserver::DEV_ACCOUNT, devserver::dev_password(), "1.3.20.1", "en", ""});
      ASSERT_TRUE(in);
      ASSERT_EQ(in->code, proto::AUTH_OK) << in->reason;
    }
    const auto log_in = [&](RawTls& line, int i) {
      const std::string mine = name(i);
      const std::string secret = c.token ? token : std::string("lanterns");
      core::ByteWriter w;
      for (const std::string_view f :
           {std::string_view(mine), std::string_view(secret), std::string_view("1.3.20.1"),
            std::string_view("en"), std::string_view()})
        rules::account::put_str(w, f);
      return line.send(proto::OP_AUTH, c.token ? proto::SUB_AUTH_TOKEN_LOGIN : proto::SUB_AUTH_LOGIN,
                       w.take());
    };
    // By token, the account held by a connection of theirs that logged in (a place the
    // owner never takes: it is in play).
    std::unique_ptr<RawTls> holder;
    if (c.token) {
      holder = std::make_unique<RawTls>(server.port(), from(0).c_str());
      ASSERT_TRUE(greeted(*holder));
      ASSERT_TRUE(log_in(*holder, 0));
      std::optional<client::net::session::AuthAck> in;
      for (auto f = holder->frame(); f; f = holder->frame())
        if (f->opcode == proto::OP_AUTH && f->subop == proto::SUB_AUTH_LOGIN_ACK) {
          in = client::net::session::parse_auth_ack(f->body);
          break;
        }
      ASSERT_TRUE(in);
      ASSERT_EQ(in->code, proto::AUTH_OK) << in->reason;
    }
    const std::uint32_t again =
        c.token ? static_cast<std::uint32_t>(server::auth::REFUSE_ONLINE) : proto::AUTH_REFUSE_UNVERIFIED;
    std::atomic<int> answered{0}, holding{0};
    std::atomic<bool> stop{false};
    std::vector<std::jthread> strangers;
    for (int i = 0; i < STRANGERS; ++i)
      strangers.emplace_back([&, i] {
        bool counted = false;
        while (!stop && answered < ATTACK) {
          RawTls line(server.port(), from(i).c_str());
          if (!greeted(line)) continue;
          if (!std::exchange(counted, true)) ++holding;
          bool sent = true;
          for (int k = 0; k < AHEAD && sent; ++k) sent = log_in(line, i);
          // Each answer sends the next log-in, until the connection is refused more of them.
          while (sent && !stop && answered < ATTACK) {
            const auto f = line.frame(30s);
            if (!f) break;
            if (f->opcode != proto::OP_AUTH || f->subop != proto::SUB_AUTH_LOGIN_ACK) continue;
            ++answered;
            if (client::net::session::parse_auth_ack(f->body).code != again) break;
            sent = log_in(line, i);
          }
        }
      });
    for (int i = 0; i < 6000 && holding < STRANGERS; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(holding.load(), STRANGERS);
    RawTls owner(server.port(), "127.0.0.1");
    const bool greeted_owner = greeted(owner);
    const auto in =
        greeted_owner
            ? account_request(owner, proto::SUB_AUTH_LOGIN, proto::SUB_AUTH_LOGIN_ACK,
                              {devserver::DEV_ACCOUNT, devserver::dev_password(), "1.3.20.1", "en", ""})
            : std::nullopt;
    const int by_then = answered;
    stop = true;
    strangers.clear();
    ASSERT_TRUE(greeted_owner);
    ASSERT_TRUE(in);
    EXPECT_EQ(in->code, proto::AUTH_OK) << in->reason;
    EXPECT_LT(by_then, ATTACK) << "the owner got a place only once the strangers stopped";
    RecordProperty(std::string(c.token ? "token" : "password") + "_answered_before_the_owner", by_then);
  }
}

}  // namespace
}  // namespace ks2::test
