// What the tests of the development server share: the development account's characters
// and the NPCs they talk to; a server of the development world on a state folder of the
// test's own, with a client of the real transport and session on it over TLS on
// 127.0.0.1; the server's exchange read back from its log; and the server's conversation,
// Play, fed frames directly where no socket is needed.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/net/qkclient.h"
#include "client/net/session.h"
#include "client/net/session/consts.h"
#include "client/net/session/readers.h"
#include "core/bytes.h"
#include "proto/requests/hello.h"
#include "proto/requests/world.h"
#include "rules/account/wire.h"
#include "rules/common/data_dir.h"
#include "server/accounts/bag/bag.h"
#include "server/auth/accounts.h"
#include "server/auth/passwords.h"
#include "tests/support/session_harness.h"
#include "tests/support/temp_dir.h"
#include "tests/support/user_env.h"
#include "tests/tools/devserver_state.h"
#include "tools/devserver/accounts.h"
#include "tools/devserver/play.h"
#include "tools/devserver/roster.h"
#include "tools/devserver/server.h"

namespace ks2::test {

// The development account's main character, the elder, the guard and the practice fight
// the guard offers.
inline constexpr std::uint32_t ZAREDIR = 1001;
inline constexpr std::uint32_t ELDER = 9001;
inline constexpr std::uint32_t GUARD = 9002;
inline constexpr std::uint32_t PRACTICE = 1;

// One client of the server: the real transport pinned to the server's certificate and a
// session on it, pumped as the shell pumps it.
struct Client {
  explicit Client(const devserver::DevServer& server)
      : client("127.0.0.1", server.port(), qkserve_fingerprint(server)), session(client) {}
  ~Client() { client.close(); }

  static std::string qkserve_fingerprint(const devserver::DevServer& server) {
    return devserver::state_cert(server.cert_path().parent_path()).fingerprint;
  }

  bool connect() {
    return connect_session(client, session) && pump_until([&] { return session.can_login(); });
  }
  bool pump_until(const std::function<bool()>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    return pump_session_until(session, done, timeout);
  }
  // Logs in as the development account and waits for the roster.
  bool enter_roster(bool remember = false) {
    session.login(devserver::DEV_ACCOUNT, devserver::DEV_PASSWORD, remember);
    return pump_until([&] { return session.state == client::net::session::State::CHAR_LIST; });
  }
  // Selects a character and waits for its location.
  std::optional<client::net::session::Location> select(std::uint32_t id) {
    for (const auto& c : session.characters) {
      if (c.id != id) continue;
      session.select(c);
      if (!pump_until([&] { return session.location.has_value(); })) return std::nullopt;
      return session.location;
    }
    return std::nullopt;
  }
  void send_u32s(std::uint16_t op, std::uint16_t sub, std::initializer_list<std::uint32_t> values) {
    session._send(op, sub, u32s(values));
  }
  // The fight entries that arrive until one of `kind` has, in order.
  std::vector<client::net::session::FightEntry> fight_until(
      client::net::session::FightKind kind, std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    std::vector<client::net::session::FightEntry> got;
    pump_until(
        [&] {
          for (auto& e : session.poll_fight_events()) got.push_back(std::move(e));
          return !got.empty() && got.back().kind == kind;
        },
        timeout);
    return got;
  }

  client::net::QKClient client;
  client::net::session::Session session;
};

// A user of the test's own, the server's state folder, the log, and the server.
struct Env {
  IsolatedUser user;
  TempDir state;
  LogCapture log;
  std::optional<devserver::DevServer> server;

  // A server of the development world on `state`: fights that wait 300 ms for an order,
  // a client that says nothing for 3 s closed, hashing at the tests' cost.
  static devserver::Options options(const std::filesystem::path& state) {
    devserver::Options o{world(), state, 0, std::chrono::milliseconds(300)};
    o.limits.idle = std::chrono::milliseconds(3000);
    o.iterations = TEST_ITERATIONS;
    return o;
  }
  // Starts the server (again: a restart on the same state).
  devserver::DevServer& start() {
    server.reset();
    server.emplace(options(state.path()));
    return *server;
  }
};

// The server's lines about messages, from the direction mark on.
inline std::vector<std::string> exchange(const LogCapture& log) {
  std::vector<std::string> out;
  for (const auto& l : log.lines()) {
    if (l.logger != "ks2.devserver") continue;
    for (const char* mark : {"<- ", "-> "}) {
      if (const auto at = l.text.find(mark); at != std::string::npos) out.push_back(l.text.substr(at));
    }
  }
  return out;
}

// The rules read the world's own tables (the NPC gate its NPCs) while a rig lives.
struct WorldTables {
  WorldTables() : before(rules::data_dir::get()) { rules::data_dir::set(world() / "data"); }
  ~WorldTables() { rules::data_dir::set(before); }
  std::filesystem::path before;
};

// One conversation of the server on stores of its own, fed frames without a socket.
struct PlayRig {
  PlayRig() : PlayRig(0) {}
  // `save_delay`: the stores' seconds from a change to its whole write (0: at once; more:
  // each change on the journal first, as the server runs them).
  explicit PlayRig(double save_delay) : core{delayed(test_core(state.path()), save_delay)} {
    devserver::open_dev_account(core);
  }
  static devserver::CoreOptions delayed(devserver::CoreOptions o, double save_delay) {
    o.save_delay = save_delay;
    return o;
  }
  TempDir state;
  WorldTables tables;
  devserver::DevWorld w{world()};
  devserver::ServerCore core;
  devserver::Shared shared{w, core, std::chrono::milliseconds(300)};
  devserver::Play play{shared};

  std::vector<devserver::Reply> send(std::uint16_t op, std::uint16_t sub, core::Bytes body = {}) {
    return play.handle(frame(op, sub, std::move(body)), devserver::Clock::now());
  }
  core::Bytes log_in_body(std::string_view account, std::string_view secret, std::string_view version,
                          std::string_view device = "id") {
    return rules::account::login_request_body({.account = std::string(account),
                                               .secret = std::string(secret),
                                               .version = std::string(version),
                                               .language = "en",
                                               .device = std::string(device)});
  }
  // The hello, the development account's log-in and its identity.
  client::net::session::AuthAck log_in(std::string_view account = devserver::DEV_ACCOUNT,
                                       std::string_view secret = devserver::DEV_PASSWORD,
                                       std::string_view device = "id") {
    namespace ns = client::net::session;
    if (play.stage() == devserver::Play::Stage::Hello)
      send(ns::OP_HELLO, ns::SUB_HELLO, proto::requests::hello_body());
    const auto out = send(ns::OP_AUTH, ns::SUB_AUTH_LOGIN, log_in_body(account, secret, "1.3.20.1", device));
    if (out.size() != 1) return {};
    ns::AuthAck ack = ns::parse_auth_ack(out[0].body);
    if (ack.code == 0) send(ns::OP_LOGIN, ns::SUB_LOGIN, rules::account::identity_body({}));  // a blank blob
    return ack;
  }
  // Logged in, enters the world as character `id`: the location push.
  std::vector<devserver::Reply> enter(std::uint32_t id) {
    namespace ns = client::net::session;
    log_in();
    send(ns::OP_WORLD, ns::SUB_CHARSELECT, proto::requests::char_select_body({id}));
    return send(ns::OP_WORLD, ns::SUB_LOCATION_REQUEST);
  }
};

// One conversation of the server on a state folder that outlives its restarts, fed frames
// without a socket: each start makes the core, the shared parts and the conversation
// anew, as a new process does. `tweak` changes the shared parts before the conversation.
struct RestartRig {
  explicit RestartRig(const std::filesystem::path& world_folder) : w(world_folder) {}
  RestartRig(const RestartRig&) = delete;
  RestartRig& operator=(const RestartRig&) = delete;
  ~RestartRig() { stop(); }

  void start() {
    core = std::make_unique<devserver::ServerCore>(test_core(state.path()));
    devserver::open_dev_account(*core);
    shared = std::make_unique<devserver::Shared>(devserver::Shared{w, *core, std::chrono::milliseconds(300)});
    if (tweak) tweak(*shared);
    play = std::make_unique<devserver::Play>(*shared);
  }
  void stop() {
    play.reset();
    shared.reset();
    core.reset();
  }
  std::vector<devserver::Reply> send(std::uint16_t op, std::uint16_t sub, core::Bytes body = {}) {
    return play->handle(frame(op, sub, std::move(body)), devserver::Clock::now());
  }
  // In the world as the development character `who`, standing at (x, y) of map `map`; what
  // the entry was answered in `entry`.
  void enter_as(std::uint32_t who, std::uint32_t map, std::uint32_t x, std::uint32_t y) {
    ASSERT_TRUE(devserver::place_dev_character(*core, who, map, x, y));
    entry.clear();
    enter_dev_character(who, [&](std::uint16_t op, std::uint16_t sub, core::Bytes body) {
      for (auto& r : send(op, sub, std::move(body))) entry.push_back(std::move(r));
    });
    ASSERT_EQ(play->stage(), devserver::Play::Stage::World);
  }
  std::string identity() {
    return core->call([&] {
      return server::auth::roster_key(*server::auth::get(core->accounts(), devserver::DEV_ACCOUNT));
    });
  }
  core::Json record(std::uint32_t who = 1001) {
    const std::string id = identity();
    return core->call([&] { return *core->characters().record(id, who); });
  }
  // How many of item `type` the character's stored bag holds.
  std::int64_t count(std::int64_t type, std::uint32_t who = 1001) {
    std::int64_t n = 0;
    const core::Json bag = record(who)["inventory"];
    for (const auto& e : bag) {
      if (server::accounts::number_at(e, "type") == type) n += server::accounts::number_at(e, "qty");
    }
    return n;
  }

  TempDir state;
  devserver::DevWorld w;
  std::function<void(devserver::Shared&)> tweak;
  std::unique_ptr<devserver::ServerCore> core;
  std::unique_ptr<devserver::Shared> shared;
  std::unique_ptr<devserver::Play> play;
  std::vector<devserver::Reply> entry;  // what the last entry was answered
};

}  // namespace ks2::test
