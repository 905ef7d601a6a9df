// The hello, the log-in, the registration, the saved log-in's token and the identity
// frame through the router on a real account store in a scratch folder (two PBKDF2
// iterations, the hash on its own threads): the stage each moves the session to, the
// account store's refusals, the lock after too many refused passwords, the one connection
// an account may have, and a token only for a log-in by password.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/bytes.h"
#include "core/files.h"
#include "proto/messages.h"
#include "proto/version.h"
#include "rules/account/wire.h"
#include "server/auth/addresses.h"
#include "server/auth/codes.h"
#include "server/auth/guesses.h"
#include "server/auth/hasher.h"
#include "server/auth/passwords.h"
#include "server/auth/registrations.h"
#include "server/auth/rules.h"
#include "server/serve/handlers/common.h"
#include "server/serve/handlers/families.h"
#include "tests/server/auth/fixture.h"
#include "tests/server/serve/serve_fixture.h"
#include "tests/support/temp_dir.h"

namespace ks2::server::serve {
namespace {

using namespace test_fixture;
namespace ns = proto;

struct Door : ServeRig {
  Router router;
  test::TempDir auth_dir;
  auth::test_fixture::CountingRandom auth_random;
  std::unique_ptr<auth::Accounts> accounts;
  std::vector<std::int64_t> held;  // the accounts the owner was asked to hold
  bool others_hold = false;        // another connection holds every account

  void SetUp() override {
    ServeRig::SetUp();
    router.add(door_rows());
    accounts = std::make_unique<auth::Accounts>(auth::Settings{.path = auth_dir / "auth.json",
                                                               .save_delay = 0,
                                                               .hash_workers = 1,
                                                               .iterations = auth::test_fixture::FAST,
                                                               .write = {.sync = false}},
                                                rig.loop, auth_random);
    auth::register_account(*accounts, "ann", "ann@example.org", "secret1", true);
    ctx->door.accounts = accounts.get();
    ctx->door.hold = [this](std::int64_t account) {
      held.push_back(account);
      return !others_hold;
    };
    session = Session{};
    session.peer = "127.0.0.1";
  }
  void TearDown() override {
    accounts.reset();
    ServeRig::TearDown();
  }
  static core::Bytes log_in_body(std::string_view name, std::string_view secret,
                                 std::string_view version = proto::version::VERSION) {
    core::ByteWriter w;
    for (const auto s : {name, secret, version, std::string_view("en"), std::string_view("id")})
      rules::account::put_str(w, s);
    return w.take();
  }
  static Answer ack(std::uint16_t sub, int code, std::int64_t account, std::string_view text) {
    core::ByteWriter w;
    w.u32(static_cast<std::uint32_t>(code)).u32(static_cast<std::uint32_t>(account));
    rules::account::put_str(w, text);
    return {ns::OP_AUTH, sub, w.take()};
  }
  static core::Bytes strs(std::initializer_list<std::string_view> texts) {
    core::ByteWriter w;
    for (const auto s : texts) rules::account::put_str(w, s);
    return w.take();
  }
  static std::string reason(int code) { return std::string(auth::reason(code).value_or("")); }
  std::vector<Answer> log_in(core::Bytes body, std::uint16_t sub = ns::SUB_AUTH_LOGIN) {
    session.stage = Stage::Account;
    return ask(router, ns::OP_AUTH, sub, std::move(body));
  }
  std::int64_t ann() { return auth::int_member(*auth::get(*accounts, "ann"), "id"); }
};

TEST_F(Door, TheHelloIsEchoedOnceAndOpensTheLogIn) {
  Routed why{};
  EXPECT_TRUE(ask(router, ns::OP_HELLO, ns::SUB_HELLO, {1, 0}, &why).empty());
  EXPECT_EQ(why, Routed::SHORT);
  const std::vector<Answer> out = ask(router, ns::OP_HELLO, ns::SUB_HELLO, {1, 0, 0x31, 0});
  EXPECT_EQ(out, (std::vector<Answer>{{ns::OP_HELLO, ns::SUB_HELLO_MYSTERY, {}},
                                      {ns::OP_HELLO, ns::SUB_HELLO_ECHO, {1, 0, 0x31, 0}}}));
  EXPECT_EQ(session.stage, Stage::Account);
  EXPECT_TRUE(ask(router, ns::OP_HELLO, ns::SUB_HELLO, {1, 0, 0x31, 0}, &why).empty());
  EXPECT_EQ(why, Routed::STAGE);
}

TEST_F(Door, APasswordLogInSetsWhoTheSessionIsAndHoldsTheAccount) {
  session.stage = Stage::Hello;
  Routed why{};
  EXPECT_TRUE(ask(router, ns::OP_AUTH, ns::SUB_AUTH_LOGIN, log_in_body("ann", "secret1"), &why).empty());
  EXPECT_EQ(why, Routed::STAGE);
  EXPECT_EQ(log_in(log_in_body(" ANN ", "secret1")),
            (std::vector<Answer>{ack(ns::SUB_AUTH_LOGIN_ACK, auth::OK, ann(), "")}));
  EXPECT_EQ(session.stage, Stage::Identity);
  EXPECT_EQ(session.account, ann());
  EXPECT_EQ(session.identity, auth::roster_key(*auth::get(*accounts, "ann")));
  EXPECT_EQ(held, (std::vector<std::int64_t>{ann()}));
}

TEST_F(Door, ALogInTheAccountStoreRefusesLeavesTheSessionAtTheLogIn) {
  struct Case {
    const char* what;
    core::Bytes body;
    int code;
  };
  const std::vector<Case> cases{
      {"fields that do not read", {3, 'a'}, auth::REFUSE_LOGIN},
      {"a wrong password", log_in_body("ann", "secret2"), auth::REFUSE_LOGIN},
      {"no such account", log_in_body("zed", "secret1"), auth::REFUSE_LOGIN},
      {"an old client", log_in_body("ann", "secret1", "1.2"), auth::REFUSE_VERSION},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(log_in(c.body), (std::vector<Answer>{ack(ns::SUB_AUTH_LOGIN_ACK, c.code, 0, reason(c.code))}))
        << c.what;
    EXPECT_EQ(session.stage, Stage::Account) << c.what;
    EXPECT_FALSE(session.account) << c.what;
  }
  // An account another connection holds is refused as already in play (once the wait
  // after the wrong password is over).
  rig.loop.advance(auth::Guesses::Limits{}.first_delay);
  others_hold = true;
  EXPECT_EQ(log_in(log_in_body("ann", "secret1")),
            (std::vector<Answer>{
                ack(ns::SUB_AUTH_LOGIN_ACK, auth::REFUSE_ONLINE, 0, reason(auth::REFUSE_ONLINE))}));
  EXPECT_EQ(session.stage, Stage::Account);
}

// A connection's refused log-ins, each after the longest wait the server's guard asks (so
// that each is hashed): the wrong password that locks its name is told the lock's wait, a
// name that has no account alike; once the connection's count is reached it takes no more
// and ends, telling the name's own wait when it has one (a new connection would meet it
// too), else to reconnect.
TEST_F(Door, TooManyRefusedPasswordsLockTheConnection) {
  const auth::Guesses::Limits limits;
  const std::string wrong = reason(auth::REFUSE_LOGIN);
  const auto wait = [](std::string_view left) {
    return "Too many failed attempts. Please try again in " + std::string(left) + ".";
  };
  struct Try {
    std::string_view name, secret;
    int code;
    std::string text;
    bool closes = false;
  };
  struct Case {
    const char* what;
    std::string_view peer;
    std::vector<Try> tries;
  };
  const auto wrongs = [&](std::initializer_list<std::string_view> names) {
    std::vector<Try> tries;
    for (const auto name : names) tries.push_back({name, "wrong", auth::REFUSE_LOGIN, wrong});
    return tries;
  };
  const auto then = [](std::vector<Try> tries, std::initializer_list<Try> more) {
    tries.insert(tries.end(), more);
    return tries;
  };
  const std::vector<Case> cases{
      {"a name guessed wrong until it locks, then its right password", "10.0.1.1",
       then(wrongs({"ann", "ann", "ann", "ann"}),
            {{"ann", "wrong", auth::REFUSE_LOCKED, wait("5 minutes")},
             {"ann", "secret1", auth::REFUSE_LOCKED, wait("4 minutes"), true}})},
      {"a name that has no account, told alike", "10.0.1.2",
       then(wrongs({"zed", "zed", "zed", "zed"}),
            {{"zed", "wrong", auth::REFUSE_LOCKED, wait("5 minutes")},
             {"zed", "guess", auth::REFUSE_LOCKED, wait("4 minutes"), true}})},
      {"the count reached on names none of which waits", "10.0.1.3",
       then(wrongs({"cy1", "cy2", "cy3", "cy4", "cy5"}),
            {{"ann", "secret1", auth::REFUSE_LOCKED, reason(auth::REFUSE_LOCKED), true}})},
  };
  for (const Case& c : cases) {
    session = Session{};  // a new connection
    session.peer = std::string(c.peer);
    for (std::size_t i = 0; i < c.tries.size(); ++i) {
      const Try& t = c.tries[i];
      rig.loop.advance(limits.max_delay);
      EXPECT_EQ(log_in(log_in_body(t.name, t.secret)),
                (std::vector<Answer>{ack(ns::SUB_AUTH_LOGIN_ACK, t.code, 0, t.text)}))
          << c.what << ", try " << i;
      // Only a try on a connection past its count ends it, once its words are out.
      EXPECT_EQ(ctx->out.take_close(), t.closes) << c.what << ", try " << i;
    }
  }
  EXPECT_TRUE(held.empty());
  // A new connection starts without the connection's count; the account's, kept by the
  // server, lifts after its lock.
  session = Session{};
  session.peer = "10.0.1.1";
  rig.loop.advance(limits.lock);
  EXPECT_EQ(log_in(log_in_body("ann", "secret1"))[0], ack(ns::SUB_AUTH_LOGIN_ACK, auth::OK, ann(), ""));
}

// A guesser who reconnects after every try, waiting out each delay: the server's own count
// locks the account from the guesser's address for a while, the right password too; from
// an address he logged in from before its owner gets in at once; other accounts are not
// held back.
TEST_F(Door, WrongPasswordsAcrossReconnectsLockTheAccountFromTheAddressOnly) {
  auth::register_account(*accounts, "bob", "bob@example.org", "secret2", true);
  const auth::Guesses::Limits limits;
  const auto try_from = [&](std::string_view peer, std::string_view name, std::string_view secret) {
    session = Session{};  // a new connection
    session.peer = std::string(peer);
    const std::vector<Answer> out = log_in(log_in_body(name, secret));
    return out.empty() ? Answer{} : out[0];
  };
  const auto wait = [](std::string_view left) {
    return ack(ns::SUB_AUTH_LOGIN_ACK, auth::REFUSE_LOCKED, 0,
               "Too many failed attempts. Please try again in " + std::string(left) + ".");
  };
  ASSERT_EQ(word_at(try_from("10.0.0.2", "ann", "secret1").body, 0), static_cast<std::uint32_t>(auth::OK));
  double waited = 0.0;
  for (int i = 0; i < limits.failures; ++i) {
    const double delay = i == 0 ? 0.0 : std::ldexp(limits.first_delay, i - 1);
    rig.loop.advance(delay);
    waited += delay;
    // The wrong password that locks the name is told the lock's wait.
    EXPECT_EQ(try_from("10.0.0.1", "ann", "wrong"),
              i + 1 < limits.failures
                  ? ack(ns::SUB_AUTH_LOGIN_ACK, auth::REFUSE_LOGIN, 0, reason(auth::REFUSE_LOGIN))
                  : wait("5 minutes"))
        << i;
  }
  struct Case {
    const char* what;
    std::string_view peer, name, secret;
    std::optional<Answer> refused;  // nothing: let in
  };
  const std::vector<Case> cases{
      {"the account, right password, same address", "10.0.0.1", "ann", "secret1", wait("5 minutes")},
      {"the account from an address it logged in from before", "10.0.0.2", "ann", "secret1", std::nullopt},
      {"another account from the address", "10.0.0.1", "bob", "secret2", std::nullopt},
      {"another account from another address", "10.0.0.3", "bob", "secret2", std::nullopt},
  };
  for (const Case& c : cases) {
    const Answer got = try_from(c.peer, c.name, c.secret);
    if (c.refused) {
      EXPECT_EQ(got, *c.refused) << c.what;
    } else {
      EXPECT_EQ(got.sub, ns::SUB_AUTH_LOGIN_ACK) << c.what;
      EXPECT_EQ(word_at(got.body, 0), static_cast<std::uint32_t>(auth::OK)) << c.what;
    }
  }
  // The lock lifts after its time, on the server's clock.
  const double locked_at = waited;
  rig.loop.advance(locked_at + limits.lock - waited - 1);
  EXPECT_EQ(try_from("10.0.0.1", "ann", "secret1"), wait("1 second"));
  rig.loop.advance(1);
  EXPECT_EQ(try_from("10.0.0.1", "ann", "secret1"), ack(ns::SUB_AUTH_LOGIN_ACK, auth::OK, ann(), ""));
}

// A good log-in ends its own account's delay, never another's; wrong guesses older than the
// window no longer count toward a lock; a name that has no account slows nobody.
TEST_F(Door, AGoodLogInEndsOnlyItsOwnAccountsDelay) {
  auth::register_account(*accounts, "bob", "bob@example.org", "secret2", true);
  const auth::Guesses::Limits limits;
  const auto try_from = [&](std::string_view peer, std::string_view name, std::string_view secret) {
    session = Session{};
    session.peer = std::string(peer);
    return word_at(log_in(log_in_body(name, secret)).at(0).body, 0);
  };
  constexpr auto IN = static_cast<std::uint32_t>(auth::OK);
  constexpr auto WRONG = static_cast<std::uint32_t>(auth::REFUSE_LOGIN);
  constexpr auto HELD = static_cast<std::uint32_t>(auth::REFUSE_LOCKED);
  // A name that has no account holds only its own guesser's next tries.
  EXPECT_EQ(try_from("10.0.0.7", "zed", "guess"), WRONG);
  for (int i = 1; i < 2 * limits.failures; ++i) EXPECT_EQ(try_from("10.0.0.7", "zed", "guess"), HELD) << i;
  EXPECT_EQ(try_from("10.0.0.7", "bob", "wrong"), WRONG);
  EXPECT_EQ(try_from("10.0.0.7", "ann", "secret1"), IN);
  EXPECT_EQ(try_from("10.0.0.7", "bob", "secret2"), HELD) << "bob's delay stands, lengthened by the try";
  rig.loop.advance(2 * limits.first_delay);
  EXPECT_EQ(try_from("10.0.0.7", "bob", "secret2"), IN);

  for (int i = 0; i + 1 < limits.failures; ++i) {
    rig.loop.advance(limits.max_delay);
    EXPECT_EQ(try_from("10.0.0.8", "ann", "guess"), WRONG) << i;
  }
  rig.loop.advance(limits.window);
  EXPECT_EQ(try_from("10.0.0.8", "ann", "guess"), WRONG);
  rig.loop.advance(limits.max_delay);
  EXPECT_EQ(try_from("10.0.0.8", "ann", "secret1"), IN) << "the older failures left the window";
}

// Strangers' log-ins and registrations wait for their hashes in the strangers' lane: past
// its waiting jobs a stranger is told the server is busy and when to come back (a code and
// words of their own, never a failed log-in's), his try unhashed and uncounted, and once the
// lane has room he is hashed as any stranger is.
TEST_F(Door, AStrangerPastTheStrangersLaneIsToldTheServerIsBusyNeverThatHeFailed) {
  auth::HashPool& pool = accounts->hasher();
  std::promise<void> release;
  ASSERT_TRUE(auth::test_fixture::fill_strangers_lane(pool, release.get_future().share()));
  const std::string busy = auth::busy_text(pool.busy_for(auth::HashPool::Lane::Stranger));
  const core::Bytes registration = [] {
    core::ByteWriter w;
    for (const auto s : {std::string_view("bonnie"), std::string_view("bonnie@example.org"),
                         std::string_view("secret1"), std::string_view("id")})
      rules::account::put_str(w, s);
    return w.take();
  }();
  const struct Case {
    const char* what;
    std::string_view peer, name, secret;
  } cases[] = {
      {"a stranger at a name with no account", "10.0.1.1", "zed", "guess"},
      {"the owner at a new place", "10.0.1.3", "ann", "secret1"},
      {"a stranger at the owner's name", "10.0.1.2", "ann", "guess"},
  };
  for (const Case& c : cases) {
    session = Session{};
    session.peer = std::string(c.peer);
    EXPECT_EQ(log_in(log_in_body(c.name, c.secret)),
              (std::vector<Answer>{ack(ns::SUB_AUTH_LOGIN_ACK, auth::REFUSE_NOT_OPEN, 0, busy)}))
        << c.what;
    EXPECT_EQ(session.refused_passwords, 0) << c.what << ": nothing counted";
  }
  session = Session{};
  session.peer = "10.0.1.4";
  session.stage = Stage::Account;
  EXPECT_EQ(ask(router, ns::OP_AUTH, ns::SUB_AUTH_REGISTER, registration),
            (std::vector<Answer>{ack(ns::SUB_AUTH_REGISTER_ACK, auth::REFUSE_NOT_OPEN, 0, busy)}));
  EXPECT_FALSE(auth::get(*accounts, "bonnie"));

  release.set_value();
  while (pool.waiting() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The same strangers once the lane has room: their tries held nothing.
  for (const Case& c : cases) {
    session = Session{};
    session.peer = std::string(c.peer);
    const std::vector<Answer> out = log_in(log_in_body(c.name, c.secret));
    ASSERT_EQ(out.size(), 1u) << c.what;
    EXPECT_EQ(word_at(out[0].body, 0),
              static_cast<std::uint32_t>(c.secret == "secret1" ? auth::OK : auth::REFUSE_LOGIN))
        << c.what;
  }
}

TEST_F(Door, ATokenIsIssuedOnceForAPasswordLogInAndLetsATokenLogInIn) {
  ASSERT_EQ(log_in(log_in_body("ann", "secret1"))[0].body, ack(ns::SUB_AUTH_LOGIN_ACK, 0, ann(), "").body);
  const std::vector<Answer> issued = ask(router, ns::OP_AUTH, ns::SUB_AUTH_TOKEN_ISSUE, {});
  ASSERT_EQ(issued.size(), 1u);
  ASSERT_GT(issued[0].body.size(), 9u);
  const std::string token(issued[0].body.begin() + 9, issued[0].body.end());
  EXPECT_EQ(issued[0], ack(ns::SUB_AUTH_TOKEN_ACK, auth::OK, ann(), token));
  // One for each log-in by password.
  EXPECT_TRUE(ask(router, ns::OP_AUTH, ns::SUB_AUTH_TOKEN_ISSUE, {}).empty());

  session = Session{};
  EXPECT_EQ(log_in(log_in_body("ann", token), ns::SUB_AUTH_TOKEN_LOGIN),
            (std::vector<Answer>{ack(ns::SUB_AUTH_LOGIN_ACK, auth::OK, ann(), "")}));
  EXPECT_EQ(session.stage, Stage::Identity);
  // A token log-in asks for no token: none is issued.
  EXPECT_TRUE(ask(router, ns::OP_AUTH, ns::SUB_AUTH_TOKEN_ISSUE, {}).empty());
  session = Session{};
  EXPECT_EQ(log_in(log_in_body("ann", "not-a-token"), ns::SUB_AUTH_TOKEN_LOGIN)[0],
            ack(ns::SUB_AUTH_LOGIN_ACK, auth::REFUSE_TOKEN, 0, reason(auth::REFUSE_TOKEN)));
}

TEST_F(Door, ATokenAskedBeforeAnyLogInIsRefused) {
  session.stage = Stage::Identity;
  session.remember = false;
  EXPECT_TRUE(ask(router, ns::OP_AUTH, ns::SUB_AUTH_TOKEN_ISSUE, {}).empty());
  EXPECT_FALSE(auth::get(*accounts, "ann")->contains("tokens"));
}

TEST_F(Door, ARegistrationWaitsForItsCodeAndANameTakenIsRefused) {
  const auto body = [](std::string_view name) {
    core::ByteWriter w;
    for (const auto s :
         {name, std::string_view("bonnie@example.org"), std::string_view("secret1"), std::string_view("id")})
      rules::account::put_str(w, s);
    return w.take();
  };
  session.stage = Stage::Account;
  const std::vector<Answer> out = ask(router, ns::OP_AUTH, ns::SUB_AUTH_REGISTER, body("bonnie"));
  const auto bonnie = auth::get(*accounts, "bonnie");
  ASSERT_TRUE(bonnie);
  EXPECT_EQ(out, (std::vector<Answer>{ack(ns::SUB_AUTH_REGISTER_ACK, auth::OK,
                                          auth::int_member(*bonnie, "id"), NOT_MAILED_LINE)}));
  EXPECT_EQ(session.stage, Stage::Account);
  // No mail goes here (the codes' own tests mail them): the account is not verified yet.
  EXPECT_EQ(core::load_u32(log_in(log_in_body("bonnie", "secret1"))[0].body.data()), auth::REFUSE_UNVERIFIED);
  session = Session{};
  session.stage = Stage::Account;
  EXPECT_EQ(ask(router, ns::OP_AUTH, ns::SUB_AUTH_REGISTER, body("ann"))[0],
            ack(ns::SUB_AUTH_REGISTER_ACK, auth::REFUSE_TAKEN, 0, reason(auth::REFUSE_TAKEN)));
}

// A registration that makes no account spends nothing of the pace of new accounts, its
// address's nor the whole host's: after a flood of each kind, more than both bursts from a
// few addresses, a newcomer from another address and one from the flood's are let in.
TEST_F(Door, ARegistrationThatMakesNothingSpendsNothingOfThePace) {
  const auto body = [](std::string_view name, std::string_view email, std::string_view password) {
    return strs({name, email, password, "id"});
  };
  auth::ip_ban(*accounts, "10.9.0.1", std::nullopt, "", "test");
  const std::string long_name(2000, 'n');
  const struct Case {
    const char* what;
    std::string name, email, password;
    std::string_view peer = {};  // the flood's own address, else four of its own
    bool full_disk = false;
    int told = -1;  // past this many answers the pace's words refuse it instead (none: -1)
  } cases[] = {
      {"a taken name", "ann", "x@example.org", "secret1"},
      {"a name that does not read", "a b", "x@example.org", "secret1"},
      {"a name too long to look at", long_name, "x@example.org", "secret1"},
      {"a bad e-mail address", "newname", "nowhere", "secret1"},
      {"an address another account holds",
       "newname",
       "ann@example.org",
       "secret1",
       {},
       false,
       static_cast<int>(2 * auth::Registrations::EMAIL_BURST)},
      {"a bad password", "newname", "x@example.org", "short"},
      {"a banned address", "newname", "x@example.org", "secret1", "10.9.0.1"},
      {"a write that fails", "newname", "x@example.org", "secret1", {}, true},
  };
  const int flood = static_cast<int>(2 * auth::Registrations::HOST_BURST);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ++n;
    const std::string base = "10." + std::to_string(n) + ".0.";
    {
      std::optional<core::WriteFault> full;
      if (c.full_disk) full.emplace(auth_dir.path(), ENOSPC);
      for (int i = 0; i < flood; ++i) {
        session = Session{};
        session.stage = Stage::Account;
        session.peer = c.peer.empty() ? base + std::to_string(1 + i % 4) : std::string(c.peer);
        const std::vector<Answer> out =
            ask(router, ns::OP_AUTH, ns::SUB_AUTH_REGISTER, body(c.name, c.email, c.password));
        ASSERT_EQ(out.size(), 1u) << i;
        ASSERT_NE(word_at(out[0].body, 0), static_cast<std::uint32_t>(auth::OK)) << i;
        ASSERT_EQ(word_at(out[0].body, 0) == static_cast<std::uint32_t>(auth::REFUSE_LOCKED),
                  c.told >= 0 && i >= c.told)
            << i;
      }
    }
    for (const std::string& peer : {base + "9", base + "1"}) {
      session = Session{};
      session.stage = Stage::Account;
      session.peer = peer;
      const std::string name = "honest" + std::to_string(n) + peer.back();
      const std::vector<Answer> out =
          ask(router, ns::OP_AUTH, ns::SUB_AUTH_REGISTER, body(name, name + "@example.org", "secret1"));
      ASSERT_EQ(out.size(), 1u);
      EXPECT_EQ(word_at(out[0].body, 0), static_cast<std::uint32_t>(auth::OK)) << peer;
    }
  }
}

// A registration on a full disk is refused with the one wording and leaves no account: when
// the account store's write fails, and while the state folder takes no writes at all.
TEST_F(Door, ARegistrationThatCannotBeWrittenIsRefusedAndLeavesNoAccount) {
  const auto body = [](std::string_view name) {
    core::ByteWriter w;
    for (const auto s :
         {name, std::string_view("bonnie@example.org"), std::string_view("secret1"), std::string_view("id")})
      rules::account::put_str(w, s);
    return w.take();
  };
  const std::vector<Answer> not_kept{ack(ns::SUB_AUTH_REGISTER_ACK, auth::REFUSE_NOT_OPEN, 0, NOT_KEPT_LINE)};
  session.stage = Stage::Account;
  {
    core::WriteFault full(auth_dir.path(), ENOSPC);
    EXPECT_EQ(ask(router, ns::OP_AUTH, ns::SUB_AUTH_REGISTER, body("bonnie")), not_kept);
    EXPECT_FALSE(auth::get(*accounts, "bonnie"));
  }
  rig->folder_failed(auth_dir / "auth.json", "no room");
  EXPECT_EQ(ask(router, ns::OP_AUTH, ns::SUB_AUTH_REGISTER, body("clyde")), not_kept);
  accounts->flush();
  accounts->reload();
  EXPECT_FALSE(auth::get(*accounts, "bonnie"));
  EXPECT_FALSE(auth::get(*accounts, "clyde"));
  // The log-in still reaches the roster.
  EXPECT_EQ(core::load_u32(log_in(log_in_body("ann", "secret1"))[0].body.data()), auth::OK);
}

// A verification or a password reset on a full disk is refused with the one wording and
// changes nothing, in memory or on disk: its code still serves once there is room.
TEST_F(Door, AVerificationOrAResetThatCannotBeWrittenIsRefusedAndChangesNothing) {
  auth::register_account(*accounts, "bonnie", "bonnie@example.org", "secret1", false);
  const auto verify_code = auth::start_verify(*accounts, "bonnie").second;
  const auto reset_code = auth::start_reset(*accounts, "ann").second;
  ASSERT_TRUE(verify_code && reset_code);
  struct Case {
    const char* what;
    std::uint16_t sub, ack_sub;
    core::Bytes body;
    const char* name;
    const char* field;  // the member the change sets
  };
  const std::vector<Case> cases{
      {"a verification", ns::SUB_AUTH_VERIFY, ns::SUB_AUTH_VERIFY_ACK, strs({"bonnie", *verify_code}),
       "bonnie", "verified_at"},
      {"a password reset", ns::SUB_AUTH_RESET, ns::SUB_AUTH_RESET_ACK, strs({"ann", *reset_code, "secret9"}),
       "ann", "hash"},
  };
  for (const Case& c : cases) {
    const auto member = [&] { return auth::get(*accounts, c.name)->value(c.field, core::Json()); };
    const core::Json before = member();
    session.stage = Stage::Account;
    {
      core::WriteFault full(auth_dir.path(), ENOSPC);
      EXPECT_EQ(ask(router, ns::OP_AUTH, c.sub, c.body),
                (std::vector<Answer>{ack(c.ack_sub, auth::REFUSE_NOT_OPEN, 0, NOT_KEPT_LINE)}))
          << c.what;
      EXPECT_EQ(member(), before) << c.what;
    }
    accounts->flush();
    accounts->reload();
    EXPECT_EQ(member(), before) << c.what;
    EXPECT_EQ(word_at(ask(router, ns::OP_AUTH, c.sub, c.body).at(0).body, 0),
              static_cast<std::uint32_t>(auth::OK))
        << c.what;
    accounts->reload();
    EXPECT_NE(member(), before) << c.what;
  }
}

TEST_F(Door, TheIdentityFrameOpensTheRosterOnlyAfterALogIn) {
  session.stage = Stage::Account;
  Routed why{};
  EXPECT_TRUE(ask(router, ns::OP_LOGIN, ns::SUB_LOGIN, {}, &why).empty());
  EXPECT_EQ(why, Routed::STAGE);
  session.stage = Stage::Identity;
  EXPECT_EQ(ask(router, ns::OP_LOGIN, ns::SUB_LOGIN, core::Bytes(68, 0)),
            (std::vector<Answer>{{ns::OP_LOGIN, ns::SUB_MYSTERY_ACK, {}}}));
  EXPECT_EQ(session.stage, Stage::Roster);
}

// A flood of refused requests from one address, none hashed, writes one line a minute with
// the count it held back; another address's refusal has its own line. Each case runs on a
// fresh account store for `seconds` of the server's clock, one refusal each `every`.
TEST_F(Door, AFloodOfRefusalsFromOneAddressWritesALineAMinuteWithItsCount) {
  struct Case {
    const char* what;
    std::uint16_t sub;
    core::Bytes body;
    double every, seconds;
    std::size_t lines;
    const char* held;  // what the second line says it held back
  };
  const std::vector<Case> cases{
      {"log-ins from an old client", ns::SUB_AUTH_LOGIN, log_in_body("ann", "secret1", "1.2"), 0.5, 180, 3,
       "(119 more refusal(s) from 127.0.0.1"},
      {"log-ins that do not read",
       ns::SUB_AUTH_LOGIN,
       {3, 'a'},
       0.125,
       120,
       2,
       "(479 more refusal(s) from 127.0.0.1"},
      {"registrations that do not read",
       ns::SUB_AUTH_REGISTER,
       {3, 'a'},
       0.25,
       120,
       2,
       "(239 more refusal(s) from 127.0.0.1"},
      {"wrong verification codes", ns::SUB_AUTH_VERIFY, Door::strs({"ann", "000000"}), 1, 240, 4,
       "(59 more refusal(s) from 127.0.0.1"},
  };
  std::vector<std::unique_ptr<test::TempDir>> dirs;
  for (const Case& c : cases) {
    // A fresh account store, and a fresh connection from the flooding address.
    dirs.push_back(std::make_unique<test::TempDir>());
    accounts = std::make_unique<auth::Accounts>(auth::Settings{.path = *dirs.back() / "auth.json",
                                                               .save_delay = 0,
                                                               .hash_workers = 1,
                                                               .iterations = auth::test_fixture::FAST,
                                                               .write = {.sync = false}},
                                                rig.loop, auth_random);
    auth::register_account(*accounts, "ann", "ann@example.org", "secret1", true);
    ctx->door.accounts = accounts.get();
    session = Session{};
    session.peer = "127.0.0.1";
    test::LogCapture log;
    for (double t = 0; t < c.seconds; t += c.every) {
      session.stage = Stage::Account;
      ask(router, ns::OP_AUTH, c.sub, c.body);
      rig.loop.advance(c.every);
    }
    session.peer = "10.0.0.9";
    session.stage = Stage::Account;
    ask(router, ns::OP_AUTH, c.sub, c.body);
    std::vector<std::string> here, there;
    for (const auto& line : log.lines()) {
      if (line.text.find("from 127.0.0.1") != std::string::npos) here.push_back(line.text);
      if (line.text.find("from 10.0.0.9") != std::string::npos) there.push_back(line.text);
    }
    EXPECT_EQ(here.size(), c.lines) << c.what;
    ASSERT_GE(here.size(), 2u) << c.what;
    EXPECT_NE(here[1].find(c.held), std::string::npos) << c.what << ": " << here[1];
    EXPECT_EQ(there.size(), 1u) << c.what;
  }
  accounts.reset();
  ctx->door.accounts = nullptr;
}

// The e-mail code lets the owner in from an address the account never saw, once he slipped
// there, while a guesser keeps the account's delay long.
TEST_F(Door, TheEmailCodeLetsTheOwnerInPastAGuessersDelay) {
  session.peer = "10.0.8.1";
  for (int i = 0; i < 4; ++i) {
    rig.loop.advance(i == 0 ? 0.0 : std::ldexp(1.0, i - 1));
    EXPECT_EQ(word_at(log_in(log_in_body("ann", "guess")).at(0).body, 0),
              static_cast<std::uint32_t>(auth::REFUSE_LOGIN));
  }
  session = Session{};
  session.peer = "10.0.7.7";
  // New there, on no device it knows: held by the name's delay as a stranger is.
  EXPECT_EQ(word_at(log_in(log_in_body("ann", "slip")).at(0).body, 0),
            static_cast<std::uint32_t>(auth::REFUSE_LOCKED));
  EXPECT_EQ(word_at(log_in(log_in_body("ann", "secret1")).at(0).body, 0),
            static_cast<std::uint32_t>(auth::REFUSE_LOCKED));
  const auto [record, code] = auth::start_reset(*accounts, "ann");
  ASSERT_TRUE(record && code);
  session.stage = Stage::Account;
  EXPECT_EQ(
      word_at(ask(router, ns::OP_AUTH, ns::SUB_AUTH_RESET, strs({"ann", *code, "secret9"})).at(0).body, 0),
      static_cast<std::uint32_t>(auth::OK));
  EXPECT_EQ(log_in(log_in_body("ann", "secret9"))[0], ack(ns::SUB_AUTH_LOGIN_ACK, auth::OK, ann(), ""));
}

}  // namespace
}  // namespace ks2::server::serve
