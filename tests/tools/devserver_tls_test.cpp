// The development server's door, against the client's own session over TLS on 127.0.0.1:
// the log-in refused or let in by password, a remembered log-in by token, an account that
// another connection holds, and clients that send garbage or vanish. Play, the server's
// conversation, is fed frames directly for what comes before a character: the hello and
// log-ins out of turn or cut short, registrations, refused passwords and bans. The state
// folder's certificate is made, kept and made again when it does not read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "client/net/session.h"
#include "client/net/session/consts.h"
#include "client/net/session/readers.h"
#include "client/net/tokens.h"
#include "core/files.h"
#include "server/auth/addresses.h"
#include "server/auth/bans.h"
#include "server/auth/devices.h"
#include "server/auth/guesses.h"
#include "server/auth/passwords.h"
#include "tests/tools/devserver_rig.h"
#include "tools/devserver/mailer.h"

namespace ks2::test {
namespace {

namespace fs = std::filesystem;
namespace ns = client::net::session;
using namespace std::chrono_literals;
using devserver::DevServer;
using ns::State;

// Waits out the delay the server's guard asks of an account after `wrong` wrong passwords
// in a row (none after none).
void wait_after_wrong_guesses(int wrong) {
  if (wrong <= 0) return;
  const double delay = std::ldexp(server::auth::Guesses::Limits{}.first_delay, wrong - 1);
  std::this_thread::sleep_for(std::chrono::duration<double>(delay) + 100ms);
}

TEST(DevServer, AWrongPasswordIsRefusedAndTheRightOneLeadsToTheRoster) {
  Env env;
  Client c(env.start());
  ASSERT_TRUE(c.connect());

  c.session.login(devserver::DEV_ACCOUNT, "not-the-password");
  ASSERT_TRUE(c.pump_until([&] { return c.session.login_error.has_value(); }));
  EXPECT_EQ(*c.session.login_error, devserver::REFUSE_LOGIN_TEXT);
  EXPECT_EQ(c.session.login_error_code, devserver::REFUSE_LOGIN);
  EXPECT_EQ(c.session.state, State::AWAITING_LOGIN);

  wait_after_wrong_guesses(1);
  ASSERT_TRUE(c.enter_roster());
  ASSERT_EQ(c.session.characters.size(), 3u);
  EXPECT_EQ(c.session.characters[0].id, ZAREDIR);
  EXPECT_EQ(c.session.characters[0].name, "ZarEdir");
  EXPECT_EQ(c.session.characters[0].cls, 2);
  EXPECT_EQ(c.session.characters[0].level, 12);
  EXPECT_EQ(c.session.characters[1].name, "Tomlin");
  EXPECT_EQ(c.session.characters[2].name, "Spare");  // the one a deletion may take
}

TEST(DevServer, TheConnectionThatRefusedTooManyPasswordsEndsAndANewOneLogsIn) {
  Env env;
  DevServer& server = env.start();
  Client c(server);
  ASSERT_TRUE(c.connect());
  // Wrong passwords, each for another name no account holds, so that the server's guard
  // asks no wait between them (the server ends a connection silent for long before a log-in).
  for (int i = 0; i < server::auth::MAX_FAILURES; ++i) {
    c.session.login("nobody_" + std::to_string(i), "not-the-password");
    ASSERT_TRUE(c.pump_until([&] { return c.session.login_error.has_value(); })) << i;
    EXPECT_EQ(c.session.login_error_code, devserver::REFUSE_LOGIN) << i;
    c.session.login_error.reset();
    EXPECT_TRUE(c.client.connected()) << i;
  }
  // The next try on it, even with the right password, is told to reconnect, and the
  // server then ends the connection.
  c.session.login(devserver::DEV_ACCOUNT, devserver::DEV_PASSWORD);
  ASSERT_TRUE(c.pump_until([&] { return c.session.login_error.has_value(); }));
  EXPECT_EQ(*c.session.login_error, "Too many failed attempts. Please reconnect.");
  EXPECT_EQ(c.session.login_error_code, static_cast<std::int64_t>(server::auth::REFUSE_LOCKED));
  ASSERT_TRUE(c.pump_until([&] { return !c.client.connected() && !c.client.connecting(); }));
  // Ended for the refusal, not for the silence before a log-in.
  EXPECT_TRUE(env.log.contains("for a new log-in", "ks2.devserver"));
  EXPECT_FALSE(env.log.contains("said nothing", "ks2.devserver"));
  // A new connection starts afresh: the development account was never guessed at.
  Client again(server);
  ASSERT_TRUE(again.connect());
  EXPECT_TRUE(again.enter_roster());
}

// A player who guesses his own password wrong until his name locks: the try that locks it
// and the right password after it on the same connection are told how long the lock
// lasts, not to reconnect (a new connection meets the same lock), and the connection ends.
TEST(DevServer, TheTryThatLocksANameAndTheTriesAfterItAreToldTheLocksWait) {
  Env env;
  // The waits between the tries (1 s, doubled) outlast the rig's usual silence.
  devserver::Options options = Env::options(env.state.path());
  options.limits.idle = std::chrono::seconds(60);
  DevServer& server = env.server.emplace(options);
  Client c(server);
  ASSERT_TRUE(c.connect());
  const std::string lock_wait = "Too many failed attempts. Please try again in 5 minutes.";
  struct Try {
    std::string_view password;
    std::int64_t code;
    std::string text;
  };
  std::vector<Try> tries;
  for (int i = 0; i + 1 < server::auth::MAX_FAILURES; ++i)
    tries.push_back({"not-the-password", devserver::REFUSE_LOGIN, "Wrong account name or password."});
  tries.push_back({"not-the-password", server::auth::REFUSE_LOCKED, lock_wait});
  tries.push_back({devserver::DEV_PASSWORD, server::auth::REFUSE_LOCKED, lock_wait});
  for (std::size_t i = 0; i < tries.size(); ++i) {
    const auto wrong_so_far = static_cast<int>(i);
    if (wrong_so_far < server::auth::MAX_FAILURES) wait_after_wrong_guesses(wrong_so_far);
    c.session.login(devserver::DEV_ACCOUNT, tries[i].password);
    ASSERT_TRUE(c.pump_until([&] { return c.session.login_error.has_value(); })) << i;
    EXPECT_EQ(c.session.login_error_code, tries[i].code) << i;
    EXPECT_EQ(*c.session.login_error, tries[i].text) << i;
    c.session.login_error.reset();
  }
  // The connection past its count ends; a new one from the same address meets the lock.
  ASSERT_TRUE(c.pump_until([&] { return !c.client.connected() && !c.client.connecting(); }));
  Client again(server);
  ASSERT_TRUE(again.connect());
  again.session.login(devserver::DEV_ACCOUNT, devserver::DEV_PASSWORD);
  ASSERT_TRUE(again.pump_until([&] { return again.session.login_error.has_value(); }));
  EXPECT_EQ(*again.session.login_error, lock_wait);
}

TEST(DevServer, ARememberedLogInComesBackByTokenAndAWrongTokenIsForgotten) {
  Env env;
  DevServer& server = env.start();
  std::string token;
  {
    Client c(server);
    ASSERT_TRUE(c.connect());
    ASSERT_TRUE(c.enter_roster(true));
    ASSERT_TRUE(c.pump_until([&] { return client::net::tokens::get(devserver::DEV_ACCOUNT).has_value(); }));
    token = *client::net::tokens::get(devserver::DEV_ACCOUNT);
  }
  EXPECT_EQ(token.size(), 43u);
  for (const auto& l : env.log.lines()) EXPECT_EQ(l.text.find(token), std::string::npos) << l.text;
  {
    Client c(server);
    ASSERT_TRUE(c.connect());
    c.session.login_with_token(devserver::DEV_ACCOUNT, token);
    ASSERT_TRUE(c.pump_until([&] { return c.session.state == State::CHAR_LIST; }));
  }
  {
    Client c(server);
    ASSERT_TRUE(c.connect());
    c.session.login_with_token(devserver::DEV_ACCOUNT, token + "x");
    ASSERT_TRUE(c.pump_until([&] { return c.session.login_error.has_value(); }));
    EXPECT_EQ(*c.session.login_error, devserver::REFUSE_TOKEN_TEXT);
    EXPECT_FALSE(client::net::tokens::get(devserver::DEV_ACCOUNT).has_value());
  }
}

TEST(DevServer, ASecondConnectionToAnOnlineAccountIsRefusedAndAQuickReconnectGetsIn) {
  Env env;
  DevServer& server = env.start();
  {
    Client first(server);
    ASSERT_TRUE(first.connect());
    ASSERT_TRUE(first.enter_roster());
    Client second(server);
    ASSERT_TRUE(second.connect());
    second.session.login(devserver::DEV_ACCOUNT, devserver::DEV_PASSWORD);
    ASSERT_TRUE(second.pump_until([&] { return second.session.login_error.has_value(); }));
    EXPECT_EQ(*second.session.login_error, "That account is already logged in.");
    EXPECT_EQ(second.session.login_error_code, static_cast<std::int64_t>(server::auth::REFUSE_ONLINE));
  }  // both gone: the next connection logs in at once
  Client again(server);
  ASSERT_TRUE(again.connect());
  EXPECT_TRUE(again.enter_roster());
}

TEST(DevServer, GarbageAndVanishingClientsLeaveTheServerServing) {
  Env env;
  DevServer& server = env.start();
  {
    Client garbage(server);
    ASSERT_TRUE(garbage.connect());
    garbage.client.send(core::as_bytes("this is not a QK frame at all"));
    ASSERT_TRUE(garbage.pump_until([&] { return !garbage.client.connected(); }));
  }
  {
    Client vanishing(server);
    ASSERT_TRUE(vanishing.connect());
    vanishing.session.login(devserver::DEV_ACCOUNT, devserver::DEV_PASSWORD);
  }  // gone before the answer
  {
    Client half(server);
    half.client.begin_connect();  // and closed in the middle of the handshake
  }
  {
    Client silent(server);  // says hello, then nothing more
    ASSERT_TRUE(silent.connect());
    EXPECT_TRUE(silent.pump_until([&] { return !silent.client.connected(); }, 10s));
  }
  Client c(server);
  ASSERT_TRUE(c.connect());
  ASSERT_TRUE(c.enter_roster());
  EXPECT_TRUE(env.log.contains("what is not QK framing", "ks2.devserver"));
  EXPECT_TRUE(env.log.contains("said nothing for 3 s; closed", "ks2.devserver"));
}

TEST(DevServerPlay, RequestsOutOfTurnAndBodiesThatDoNotReadAreAnsweredWithNothingOrARefusal) {
  PlayRig rig;
  // Nothing but the hello opens a conversation.
  EXPECT_TRUE(rig.send(ns::OP_WORLD, ns::SUB_CHARLIST).empty());
  EXPECT_TRUE(rig.send(ns::OP_LOGIN, ns::SUB_LOGIN).empty());
  ASSERT_EQ(rig.send(ns::OP_HELLO, ns::SUB_HELLO, {1, 0, 0x31, 0}).size(), 2u);
  EXPECT_TRUE(rig.send(ns::OP_HELLO, ns::SUB_HELLO).empty());  // once only

  struct Case {
    const char* what;
    core::Bytes body;
    std::uint32_t code;
  };
  const Case cases[] = {
      {"a body cut short", {5, 'd', 'e'}, devserver::REFUSE_LOGIN},
      {"an empty body", {}, devserver::REFUSE_LOGIN},
      {"another account", rig.log_in_body("zed", devserver::DEV_PASSWORD, "1.3.20.1"),
       devserver::REFUSE_LOGIN},
      {"an old client", rig.log_in_body("dev", devserver::DEV_PASSWORD, "1.2"), devserver::REFUSE_VERSION},
  };
  for (const Case& k : cases) {
    const auto out = rig.send(ns::OP_AUTH, ns::SUB_AUTH_LOGIN, k.body);
    ASSERT_EQ(out.size(), 1u) << k.what;
    EXPECT_EQ(ns::parse_auth_ack(out[0].body).code, k.code) << k.what;
    EXPECT_EQ(rig.play.stage(), devserver::Play::Stage::Account) << k.what;
  }
  // Signed in, the world's requests still wait for a selected character; one not on the
  // account is refused.
  ASSERT_EQ(ns::parse_auth_ack(rig.send(ns::OP_AUTH, ns::SUB_AUTH_LOGIN,
                                        rig.log_in_body(" DEV ", devserver::DEV_PASSWORD, "1.3.20.1"))[0]
                                   .body)
                .code,
            0);
  rig.send(ns::OP_LOGIN, ns::SUB_LOGIN, core::Bytes(68, 0));  // the identity blob
  EXPECT_TRUE(rig.send(ns::OP_WORLD, ns::SUB_LOCATION_REQUEST).empty());
  EXPECT_TRUE(rig.send(ns::OP_ACTION, ns::SUB_FIGHT_REQUEST, u32s({PRACTICE})).empty());
  const auto refused = rig.send(ns::OP_WORLD, ns::SUB_CHARSELECT, u32s({4242}));
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].subop, ns::SUB_SELECT_REFUSED);
  EXPECT_TRUE(rig.send(ns::OP_WORLD, ns::SUB_CHARSELECT, {1, 2}).empty());  // too short to name one
  EXPECT_FALSE(rig.play.hero().has_value());
}

TEST(DevServerPlay, TheCertificateIsMadeOnceKeptAndMadeAgainWhenItDoesNotRead) {
  TempDir state;
  const auto first = devserver::state_cert(state.path());
  struct stat st {};
  ASSERT_EQ(::stat((state.path() / devserver::KEY_FILE).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(devserver::state_cert(state.path()).fingerprint, first.fingerprint);

  core::write_atomic(state.path() / devserver::CERT_FILE, "not a certificate");
  const auto again = devserver::state_cert(state.path());
  EXPECT_NE(again.fingerprint, first.fingerprint);
  std::size_t kept = 0;
  for (const auto& e : fs::directory_iterator(state.path()))
    kept += e.path().string().find(".bad-") != std::string::npos;
  EXPECT_EQ(kept, 2u);  // the damaged certificate and its key
}

namespace auth = server::auth;

core::Bytes register_body(std::string_view name, std::string_view email, std::string_view password) {
  core::ByteWriter w;
  for (const auto s : {name, email, password, std::string_view("")}) ns::put_str(w, s);
  return w.take();
}

TEST(DevServerPlay, ARegistrationIsRefusedWithTheAccountRulesCodeOrLetsTheNewAccountIn) {
  PlayRig rig;
  ASSERT_EQ(rig.send(ns::OP_HELLO, ns::SUB_HELLO, {1, 0, 0x31, 0}).size(), 2u);
  struct Case {
    const char* what;
    std::string name, email, password;
    int code;
  };
  const Case cases[] = {
      {"a good one", " Wren_7 ", "wren@example.net", "lanterns", auth::OK},
      {"the same name in capitals", "WREN_7", "wren@example.net", "lanterns", auth::REFUSE_TAKEN},
      {"the development account's name", "dev", "dev@example.net", "lanterns", auth::REFUSE_TAKEN},
      {"a name too short", "ab", "ab@example.net", "lanterns", auth::REFUSE_NAME},
      {"an address without its domain", "Odile", "odile@example", "lanterns", auth::REFUSE_EMAIL},
      {"a password too short", "Odile", "odile@example.net", "lamp", auth::REFUSE_PASSWORD},
  };
  for (const Case& k : cases) {
    const auto out = rig.send(ns::OP_AUTH, ns::SUB_AUTH_REGISTER, register_body(k.name, k.email, k.password));
    ASSERT_EQ(out.size(), 1u) << k.what;
    EXPECT_EQ(out[0].subop, ns::SUB_AUTH_REGISTER_ACK) << k.what;
    const ns::AuthAck ack = ns::parse_auth_ack(out[0].body);
    EXPECT_EQ(ack.code, static_cast<std::uint32_t>(k.code)) << k.what;
    // An account made answers the empty text: the client's form asks for the mailed code.
    EXPECT_EQ(ack.reason, k.code == auth::OK ? std::string() : *auth::reason(k.code)) << k.what;
  }
  EXPECT_EQ(rig.play.stage(), devserver::Play::Stage::Account);
  // The new account logs in once the code from the outbox verified it, and has no
  // characters yet; the development account's are filed under its own key.
  EXPECT_EQ(rig.log_in("wren_7", "wrong-one").code, static_cast<std::uint32_t>(auth::REFUSE_LOGIN));
  wait_after_wrong_guesses(1);
  EXPECT_EQ(rig.log_in("wren_7", "lanterns").code, static_cast<std::uint32_t>(auth::REFUSE_UNVERIFIED));
  const auto code = devserver::newest_code(rig.core.state(), "wren_7", "verify");
  ASSERT_TRUE(code);
  core::ByteWriter verify;
  ns::put_str(verify, "wren_7");
  ns::put_str(verify, *code);
  const auto verified = rig.send(ns::OP_AUTH, ns::SUB_AUTH_VERIFY, verify.take());
  ASSERT_EQ(verified.size(), 1u);
  EXPECT_EQ(ns::parse_auth_ack(verified[0].body).code, 0u);
  ASSERT_EQ(rig.log_in("wren_7", "lanterns").code, 0u);
  const auto list = rig.send(ns::OP_WORLD, ns::SUB_CHARLIST);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(core::load_u32(list[0].body.data()), 0u);
  EXPECT_EQ(rig.send(ns::OP_WORLD, ns::SUB_CHARSELECT, u32s({ZAREDIR})).at(0).subop, ns::SUB_SELECT_REFUSED);
}

TEST(DevServerPlay, RefusedPasswordsLockTheConnectionAndTheServerKeepsTheAccountsCount) {
  PlayRig rig;
  const auto again_from = [&](std::string peer) {
    devserver::Play again(rig.shared, std::move(peer));
    again.handle(frame(ns::OP_HELLO, ns::SUB_HELLO, {1, 0, 0x31, 0}), devserver::Clock::now());
    const auto out = again.handle(
        frame(ns::OP_AUTH, ns::SUB_AUTH_LOGIN, rig.log_in_body("dev", devserver::DEV_PASSWORD, "1.3.20.1")),
        devserver::Clock::now());
    return out.size() == 1 ? ns::parse_auth_ack(out[0].body) : ns::AuthAck{};
  };
  // The owner logged in from 10.0.0.2 before: a place the account knows.
  ASSERT_EQ(again_from("10.0.0.2").code, static_cast<std::uint32_t>(auth::OK));
  for (int i = 0; i < auth::MAX_FAILURES; ++i) {
    wait_after_wrong_guesses(i);
    EXPECT_EQ(
        rig.log_in(devserver::DEV_ACCOUNT, "not-the-password").code,
        static_cast<std::uint32_t>(i + 1 < auth::MAX_FAILURES ? auth::REFUSE_LOGIN : auth::REFUSE_LOCKED));
  }
  // The connection's count is reached and the name locked there: the lock's wait is told.
  const ns::AuthAck locked = rig.log_in();
  EXPECT_EQ(locked.code, static_cast<std::uint32_t>(auth::REFUSE_LOCKED));
  EXPECT_EQ(locked.reason, "Too many failed attempts. Please try again in 5 minutes.");
  // A new connection meets the server's own count of the account's failures: from the
  // same address a lock that names how long it lasts; an address the owner logged in from
  // before, which guessed nothing, is let in.
  const ns::AuthAck still = again_from("127.0.0.1");
  EXPECT_EQ(still.code, static_cast<std::uint32_t>(auth::REFUSE_LOCKED));
  EXPECT_EQ(still.reason, "Too many failed attempts. Please try again in 5 minutes.");
  const ns::AuthAck elsewhere = again_from("10.0.0.2");
  EXPECT_EQ(elsewhere.code, static_cast<std::uint32_t>(auth::OK)) << elsewhere.reason;
}

TEST(DevServerPlay, AnAccountALiveConnectionHoldsIsRefusedUntilThatConnectionEnds) {
  LogCapture log;
  PlayRig rig;
  const auto send = [&](devserver::Play& p, std::uint16_t sub, core::Bytes body) {
    const auto out = p.handle(frame(ns::OP_AUTH, sub, std::move(body)), devserver::Clock::now());
    return out.size() == 1 ? ns::parse_auth_ack(out[0].body) : ns::AuthAck{};
  };
  std::string token;
  const auto log_in = [&](devserver::Play& p, bool by_token) {
    p.handle(frame(ns::OP_HELLO, ns::SUB_HELLO, {1, 0, 0x31, 0}), devserver::Clock::now());
    return send(
        p, by_token ? ns::SUB_AUTH_TOKEN_LOGIN : ns::SUB_AUTH_LOGIN,
        rig.log_in_body(devserver::DEV_ACCOUNT, by_token ? token : devserver::DEV_PASSWORD, "1.3.20.1"));
  };
  auto first = std::make_unique<devserver::Play>(rig.shared);
  ASSERT_EQ(log_in(*first, false).code, 0u);
  token = send(*first, ns::SUB_AUTH_TOKEN_ISSUE, {}).reason;
  for (const bool by_token : {false, true}) {
    devserver::Play second(rig.shared);
    const ns::AuthAck ack = log_in(second, by_token);
    EXPECT_EQ(ack.code, static_cast<std::uint32_t>(auth::REFUSE_ONLINE)) << by_token;
    EXPECT_EQ(ack.reason, "That account is already logged in.") << by_token;
    EXPECT_EQ(second.stage(), devserver::Play::Stage::Account) << by_token;
  }
  EXPECT_TRUE(log.contains("another connection holds it", "ks2.serve"));
  // A conversation that ends while the next log-in waits lets it in (a client that quit
  // and logged in again at once); so does one that ended before.
  {
    std::jthread quits([&] {
      std::this_thread::sleep_for(100ms);
      first.reset();
    });
    devserver::Play again(rig.shared);
    EXPECT_EQ(log_in(again, true).code, 0u);
  }
  EXPECT_EQ(rig.log_in().code, 0u);
}

TEST(DevServerPlay, ABannedAccountAddressOrDeviceIsRefusedWithItsBanLine) {
  const std::string device = std::string(32, 'a') + "." + std::string(32, 'b');
  struct Case {
    const char* what;
    std::function<void(auth::Accounts&)> ban;
    std::string line;
  };
  const Case cases[] = {
      {"the account", [](auth::Accounts& a) { auth::ban(a, "dev", std::nullopt, "cheating", "admin"); },
       "This account is banned permanently."},
      {"the address", [](auth::Accounts& a) { auth::ip_ban(a, "127.0.0.1", std::nullopt, "spam", "admin"); },
       "This connection is banned permanently."},
      {"the device",
       [&](auth::Accounts& a) {
         auth::device_ban(a, {*auth::parse_device(device)}, std::nullopt, "spam", "admin");
       },
       "This computer is banned permanently."},
  };
  for (const Case& k : cases) {
    PlayRig rig;
    rig.core.call([&] { k.ban(rig.core.accounts()); });
    const ns::AuthAck ack = rig.log_in(devserver::DEV_ACCOUNT, devserver::DEV_PASSWORD, device);
    EXPECT_EQ(ack.code, static_cast<std::uint32_t>(auth::REFUSE_BANNED)) << k.what;
    EXPECT_EQ(ack.reason.rfind(k.line, 0), 0u) << k.what << ": " << ack.reason;
    EXPECT_EQ(rig.play.stage(), devserver::Play::Stage::Account) << k.what;
  }
}

}  // namespace
}  // namespace ks2::test
