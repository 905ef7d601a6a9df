// The operator's account tools on a stopped development server's state folder, checked
// with the client's own session over TLS after a restart: a ban of the account, of its
// address and of its device refuses the log-in with the ban's own line, and its lift lets
// it in again, an address or device ban bringing the accounts seen there with it; the
// look-ups find the account by name, address, device, roster key and permanent ban; a
// deleted account logs in no more. On a running server (which holds its folder) the
// command is handed to the server, which runs it on its loop: a ban ends the connection of
// the player in play after telling it the ban's line, the log-in is refused, and the lift
// lets it in again; a held folder whose server does not answer is refused.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "client/net/device.h"
#include "core/text.h"
#include "rules/common/rng.h"
#include "rules/guilds/membership.h"
#include "rules/guilds/ranks.h"
#include "rules/guilds/store.h"
#include "rules/postbox.h"
#include "server/accounts/character/titles.h"
#include "server/accounts/money/vault.h"
#include "server/accounts/store/store.h"
#include "server/auth/accounts.h"
#include "server/auth/bans.h"
#include "server/auth/passwords.h"
#include "server/auth/rules.h"
#include "server/auth/tokens.h"
#include "server/loop.h"
#include "server/random.h"
#include "tests/tools/devserver_players.h"
#include "tests/tools/devserver_rig.h"
#include "tools/devkit/devworld_parts.h"
#include "tools/devserver/admin.h"
#include "tools/devserver/core.h"
#include "tools/devserver/roster.h"

namespace ks2::test {
namespace {

namespace ns = client::net::session;

struct Ran {
  int code;
  std::string out, err;
};

Ran admin(std::vector<std::string> args, const fs::path& state) {
  args.insert(args.begin() + 1, {"--state", state.string()});
  std::ostringstream out, err;
  const int code = devserver::run_admin(args, out, err);
  return {code, out.str(), err.str()};
}

// The development account's log-in on a fresh client: empty when it reached the roster,
// else the refusal's text, with its code in `code`.
std::string log_in(Env& env, std::int64_t& code) {
  Client c(*env.server);
  if (!c.connect()) return "no connection";
  c.session.login(devserver::DEV_ACCOUNT, devserver::DEV_PASSWORD);
  c.pump_until([&] { return c.session.state == ns::State::CHAR_LIST || c.session.login_error.has_value(); });
  code = c.session.login_error_code;
  return c.session.login_error.value_or(c.session.state == ns::State::CHAR_LIST ? "" : "no answer");
}

// The install part of this machine's device text, the part the client always has.
std::string install_part() {
  const std::string id = client::net::device::device_id();
  return id.substr(id.find('.') + 1);
}

TEST(DevServerAdmin, BansMadeOnTheStoppedFolderRefuseTheLogInUntilTheyAreLifted) {
  Env env;
  env.start();
  std::int64_t code = 0;
  ASSERT_EQ(log_in(env, code), "");  // the address and the device are noted
  struct Case {
    std::vector<std::string> ban, lift;
    std::string first_words;
  };
  const std::vector<Case> cases{
      {{"ban", "dev"}, {"unban", "dev"}, "This account is banned until "},
      {{"ban-ip", "127.0.0.1"}, {"unban-ip", "127.0.0.1"}, "This connection is banned until "},
      {{"ban-device", "dev"}, {"unban-device", install_part()}, "This computer is banned until "},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.ban[0]);
    env.server.reset();
    std::vector<std::string> ban = k.ban;
    ban.insert(ban.end(), {"--reason", "spamming the market", "--for", "2h"});
    const Ran banned = admin(ban, env.state.path());
    ASSERT_EQ(banned.code, 0) << banned.err;
    EXPECT_NE(banned.out.find("banned until"), std::string::npos) << banned.out;
    env.start();
    const std::string refused = log_in(env, code);
    EXPECT_TRUE(refused.starts_with(k.first_words)) << refused;
    EXPECT_NE(refused.find("Reason: spamming the market"), std::string::npos) << refused;
    EXPECT_EQ(code, server::auth::REFUSE_BANNED);

    env.server.reset();
    const Ran lifted = admin(k.lift, env.state.path());
    ASSERT_EQ(lifted.code, 0) << lifted.err;
    env.start();
    EXPECT_EQ(log_in(env, code), "");
  }
}

TEST(DevServerAdmin, LookUpsFindTheAccountAndADeletedAccountLogsInNoMore) {
  Env env;
  env.start();
  {
    Client c(*env.server);
    ASSERT_TRUE(c.connect());
    c.session.register_account("Odile", "odile@example.net", "lanterns");
    ASSERT_TRUE(c.pump_until([&] { return c.session.register_result.has_value(); }));
  }
  std::int64_t code = 0;
  ASSERT_EQ(log_in(env, code), "");
  env.server.reset();
  const fs::path state = env.state.path();

  const Ran found = admin({"find", "ODILE@"}, state);
  EXPECT_EQ(found.code, 0);
  EXPECT_TRUE(found.out.starts_with("Odile  id ")) << found.out;
  EXPECT_NE(found.out.find("unverified"), std::string::npos);
  EXPECT_EQ(admin({"on-ip", "127.0.0.1"}, state).out, "dev\n");
  // Odile was registered from this machine's device: the account knows it too.
  EXPECT_EQ(admin({"on-device", "dev"}, state).out, "Odile\ndev\n");
  EXPECT_EQ(admin({"on-ip", "10.0.0.9"}, state).out, "no account on that address\n");
  const Ran nobody = admin({"find-character", "zzqx"}, state);
  EXPECT_EQ(nobody.code, 0);
  EXPECT_EQ(nobody.out, "no character's name holds 'zzqx'\n");

  // Only a banned account is deleted.
  const Ran unbanned = admin({"delete", "odile"}, state);
  EXPECT_EQ(unbanned.code, 1);
  EXPECT_NE(unbanned.err.find("ban it before deleting it"), std::string::npos) << unbanned.err;
  ASSERT_EQ(admin({"ban", "odile"}, state).code, 0);
  ASSERT_EQ(admin({"delete", "odile"}, state).code, 0);
  EXPECT_EQ(admin({"find", "odile"}, state).out, "no account holds 'odile'\n");
  env.start();
  Client c(*env.server);
  ASSERT_TRUE(c.connect());
  c.session.login("Odile", "lanterns");
  ASSERT_TRUE(c.pump_until([&] { return c.session.login_error.has_value(); }));
  EXPECT_EQ(c.session.login_error_code, server::auth::REFUSE_LOGIN);
}

// The account tool's verification and e-mail change: an account registered by its player
// cannot log in until verified; the operator gives it a new address and verifies it on the
// stopped folder, and after the restart it logs in. A bad address or an unknown name is
// refused with nothing changed.
TEST(DevServerAdmin, TheOperatorVerifiesAnAccountAndGivesItANewAddress) {
  Env env;
  env.start();
  const auto odile_logs_in = [&](std::int64_t& code) {
    Client c(*env.server);
    if (!c.connect()) return false;
    c.session.login("Odile", "lanterns");
    c.pump_until(
        [&] { return c.session.state == ns::State::CHAR_LIST || c.session.login_error.has_value(); });
    code = c.session.login_error_code;
    return c.session.state == ns::State::CHAR_LIST;
  };
  {
    Client c(*env.server);
    ASSERT_TRUE(c.connect());
    c.session.register_account("Odile", "odile@example.net", "lanterns");
    ASSERT_TRUE(c.pump_until([&] { return c.session.register_result.has_value(); }));
    // Her address is hers: another registration with it is refused as the operator is.
    c.session.register_result.reset();
    c.session.register_account("Odette", " ODILE@example.net ", "lanterns");
    ASSERT_TRUE(c.pump_until([&] { return c.session.register_result.has_value(); }));
    EXPECT_EQ(c.session.register_result->code, server::auth::REFUSE_EMAIL);
    EXPECT_EQ(c.session.register_result->reason, server::auth::EMAIL_HELD_LINE);
  }
  std::int64_t code = 0;
  EXPECT_FALSE(odile_logs_in(code));
  EXPECT_EQ(code, server::auth::REFUSE_UNVERIFIED);
  env.server.reset();
  const fs::path state = env.state.path();

  const Ran bad = admin({"email", "odile", "no address"}, state);
  EXPECT_EQ(bad.code, 1);
  EXPECT_NE(bad.err.find("That does not look like an email address."), std::string::npos) << bad.err;
  EXPECT_EQ(admin({"verify", "nobody"}, state).err, "devserver admin: no account 'nobody'\n");
  EXPECT_EQ(admin({"email", "nobody", "n@example.net"}, state).err, "devserver admin: no account 'nobody'\n");
  EXPECT_NE(admin({"find", "odile"}, state).out.find("<odile@example.net>  unverified"), std::string::npos);

  const Ran moved = admin({"email", "odile", " odile@harbour.example.net "}, state);
  EXPECT_EQ(moved.code, 0) << moved.err;
  EXPECT_EQ(moved.out, "account 'Odile' now has the e-mail address odile@harbour.example.net\n");
  // Another account's address is refused; the account's own is its again.
  const Ran taken = admin({"email", "dev", "odile@harbour.example.net"}, state);
  EXPECT_EQ(taken.code, 1);
  EXPECT_EQ(taken.err,
            "devserver admin: the e-mail address odile@harbour.example.net is account 'Odile''s; give it "
            "another\n");
  EXPECT_EQ(admin({"email", "odile", "odile@harbour.example.net"}, state).code, 0);
  const Ran verified = admin({"verify", "odile"}, state);
  EXPECT_EQ(verified.code, 0) << verified.err;
  EXPECT_EQ(verified.out, "account 'Odile' is verified\n");
  EXPECT_NE(admin({"find", "odile"}, state).out.find("<odile@harbour.example.net>  verified"),
            std::string::npos);

  env.start();
  EXPECT_TRUE(odile_logs_in(code)) << "refused with code " << code;
}

// An address or device ban that brings the accounts seen there down with it: the account's
// own ban holds after the restart, the look-up names it, and the lift of the address or
// device lifts it again.
TEST(DevServerAdmin, AnAddressOrDeviceBanBringsItsAccountsAndItsLiftLiftsThem) {
  Env env;
  env.start();
  std::int64_t code = 0;
  ASSERT_EQ(log_in(env, code), "");
  struct Case {
    std::vector<std::string> ban, lift;
    std::string item;
  };
  const std::vector<Case> cases{
      {{"ban-ip", "127.0.0.1"}, {"unban-ip", "127.0.0.1"}, "ip:127.0.0.1"},
      {{"ban-device", "dev"}, {"unban-device", install_part()}, "pc:" + install_part()},
  };
  const fs::path state = env.state.path();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.ban[0]);
    env.server.reset();
    std::vector<std::string> ban = k.ban;
    ban.insert(ban.end(), {"--accounts", "--for", "1d"});
    const Ran banned = admin(ban, state);
    ASSERT_EQ(banned.code, 0) << banned.err;
    EXPECT_NE(banned.out.find("account 'dev' banned until"), std::string::npos) << banned.out;
    EXPECT_EQ(admin({"brought-by", k.item}, state).out, "dev\n");
    env.start();
    EXPECT_NE(log_in(env, code).find(" banned until "), std::string::npos);
    EXPECT_EQ(code, server::auth::REFUSE_BANNED);
    env.server.reset();
    const Ran lifted = admin(k.lift, state);
    ASSERT_EQ(lifted.code, 0) << lifted.err;
    EXPECT_NE(lifted.out.find("account 'dev' is not banned now"), std::string::npos) << lifted.out;
    EXPECT_EQ(admin({"brought-by", k.item}, state).out, "no account banned by it\n");
    env.start();
    EXPECT_EQ(log_in(env, code), "");
  }
  // A permanent ban is listed with the account's roster key, which names the account back.
  env.server.reset();
  ASSERT_EQ(admin({"ban", "dev"}, state).code, 0);
  const Ran permanent = admin({"permanent"}, state);
  ASSERT_TRUE(permanent.out.starts_with("dev\nroster key ")) << permanent.out;
  const std::string key =
      permanent.out.substr(std::string("dev\nroster key ").size(),
                           permanent.out.size() - std::string("dev\nroster key \n").size());
  EXPECT_TRUE(admin({"whose", key}, state).out.starts_with("dev  id ")) << key;
  EXPECT_EQ(admin({"whose", "00ff"}, state).code, 1);
  ASSERT_EQ(admin({"unban", "dev"}, state).code, 0);
  EXPECT_EQ(admin({"permanent"}, state).out, "no account banned for good\n");
}

// The stopped folder's account store, handed to `f`.
template <class F>
void with_accounts(const fs::path& state, F f) {
  server::ThreadLoop loop;
  server::SecureRandom random;
  server::auth::Settings s;
  s.path = state / std::string(devserver::AUTH_FILE);
  s.save_delay = 0;
  server::auth::Accounts a(s, loop, random);
  f(a);
}

// The stopped folder's character store, handed to `f` and written back after it.
template <class F>
void with_characters(const fs::path& state, F f) {
  server::ThreadLoop loop;  // never run: every change is written at the end
  server::accounts::Settings s;
  s.path = state / std::string(devserver::ACCOUNTS_FILE);
  s.save_delay = 0;
  server::accounts::CharacterStore store(s, loop);
  f(store);
  store.flush();
}

// The development account's roster key, read from the stopped folder's account store.
std::string dev_key(const fs::path& state) {
  std::string key;
  with_accounts(state, [&](server::auth::Accounts& a) {
    if (const auto record = server::auth::get(a, std::string(devserver::DEV_ACCOUNT)))
      key = server::auth::roster_key(*record);
  });
  return key;
}

// The listing names every ban in force, an account's among the address's and the device's
// (and what brought it), none that has run out; the lift says what it lifted.
TEST(DevServerAdmin, BansListsEveryBanInForceAndUnbanSaysWhatItLifted) {
  Env env;
  env.start();
  std::int64_t code = 0;
  ASSERT_EQ(log_in(env, code), "");  // the address and the device are noted
  env.server.reset();
  const fs::path state = env.state.path();
  EXPECT_EQ(admin({"bans"}, state).out, "no ban in force\n");

  ASSERT_EQ(admin({"ban", "dev", "--for", "2h", "--reason", "spamming the market"}, state).code, 0);
  ASSERT_EQ(admin({"ban-ip", "127.0.0.1", "--for", "1d", "--accounts"}, state).code, 0);
  ASSERT_EQ(admin({"ban-device", "dev", "--for", "1d"}, state).code, 0);
  with_accounts(state,
                [](server::auth::Accounts& a) { server::auth::ban(a, "dev2", -5, "long ago", "test"); });
  const Ran listed = admin({"bans"}, state);
  ASSERT_EQ(listed.code, 0) << listed.err;
  // dev's own ban was replaced by the one the address ban brought.
  EXPECT_TRUE(listed.out.starts_with("account 'dev' banned until ")) << listed.out;
  EXPECT_NE(listed.out.find("(brought by ip:127.0.0.1)\n"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("\naddress 127.0.0.1 banned until "), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("\ndevice "), std::string::npos) << listed.out;
  EXPECT_EQ(listed.out.find("dev2"), std::string::npos) << "a ban that has run out is listed: " << listed.out;

  struct Case {
    std::string name;
    int code;
    std::string said;  // the start of what it prints (the error for a refusal)
  };
  const std::vector<Case> cases{
      {"dev", 0, "account 'dev' is not banned now: lifted its ban (banned until "},
      {"dev2", 0, "account 'dev2' is not banned now: removed its ban that had run out (banned until "},
      {"dev", 1, "devserver admin: the account 'dev' is not banned: there was no ban to lift\n"},
      {"nobody", 1, "devserver admin: no account 'nobody'\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const Ran lifted = admin({"unban", k.name}, state);
    EXPECT_EQ(lifted.code, k.code);
    EXPECT_TRUE((k.code == 0 ? lifted.out : lifted.err).starts_with(k.said)) << lifted.out << lifted.err;
  }
  const Ran after = admin({"bans"}, state);
  EXPECT_EQ(after.out.find("account "), std::string::npos) << after.out;
  EXPECT_TRUE(after.out.starts_with("address 127.0.0.1 banned until ")) << after.out;
}

TEST(DevServerAdmin, ABanForGoodCutsTheMentorBondsOfTheAccountsCharactersAndATimedOneKeepsThem) {
  struct Case {
    std::vector<std::string> ban;
    bool cut;
  };
  for (const Case& k : {Case{{"ban", "dev", "--for", "2h"}, false}, Case{{"ban", "dev"}, true},
                        Case{{"ban-ip", "127.0.0.1", "--accounts"}, true}}) {
    SCOPED_TRACE(k.ban[0] + (k.cut ? " for good" : " for two hours"));
    Env env;
    env.start();
    std::int64_t code = 0;
    ASSERT_EQ(log_in(env, code), "");  // the address is noted
    env.server.reset();
    const std::string key = dev_key(env.state.path());
    ASSERT_FALSE(key.empty());
    // The development character a Disciple of a character of another account.
    std::int64_t mine = 0, master = 0;
    with_characters(env.state.path(), [&](server::accounts::CharacterStore& store) {
      store.each_record([&](const std::string& identity, core::Json& r) {
        if (identity == key && mine == 0) mine = r.value("id", std::int64_t{0});
        if (identity != key && master == 0) master = r.value("id", std::int64_t{0});
      });
      ASSERT_NE(mine, 0);
      ASSERT_NE(master, 0);
      store.each_record([&](const std::string&, core::Json& r) {
        const std::int64_t id = r.value("id", std::int64_t{0});
        if (id == mine) r["master"] = core::Json{{"id", master}, {"name", "Mentor"}};
        if (id == master) r["disciples"] = core::Json::array({core::Json{{"id", mine}, {"state", "active"}}});
      });
      store.save();
    });
    const Ran banned = admin(k.ban, env.state.path());
    ASSERT_EQ(banned.code, 0) << banned.err;
    EXPECT_EQ(banned.out.find("its mentor bonds are cut") != std::string::npos, k.cut) << banned.out;
    with_characters(env.state.path(), [&](server::accounts::CharacterStore& store) {
      store.each_record([&](const std::string&, core::Json& r) {
        const std::int64_t id = r.value("id", std::int64_t{0});
        if (id == mine) {
          EXPECT_EQ(r.value("master", core::Json()).is_null(), k.cut);
        }
        if (id == master) {
          EXPECT_EQ(r.value("disciples", core::Json::array()).empty(), k.cut);
        }
      });
    });
  }
}

// The line of the chat that begins with `words`, or nothing.
std::optional<std::string> line_of(const Client& c, const std::string& words) {
  for (const auto& l : c.session.chat_lines)
    if (l.text.starts_with(words)) return l.text;
  return std::nullopt;
}

// The operator makes the developer account through the running server, its password from
// the operator's own environment; it logs in with it, and the command again only says so.
TEST(DevServerAdmin, TheOperatorMakesTheDeveloperAccountOnTheRunningServer) {
  Env env;
  const auto hold = devserver::StateLock::take(env.state.path());  // as the program holds it
  ASSERT_TRUE(hold);
  {
    const ScopedEnv none(devserver::GM_PASSWORD_ENV, std::nullopt);
    env.start();
    EXPECT_EQ(admin({"developer", "devgm"}, env.state.path()).code, 2) << "no password to give it";
  }
  const ScopedEnv password(devserver::GM_PASSWORD_ENV, "gm-secret-1");
  const struct {
    std::vector<std::string> args;
    int code;
    std::string said;
  } cases[] = {
      {{"developer", "ann"}, 1, "is not a developer account"},
      {{"developer", "devgm"}, 0, "the developer account 'devgm' is made"},
      {{"developer", "DevGM"}, 0, "the developer account 'DevGM' is ready"},
  };
  for (const auto& c : cases) {
    const Ran r = admin(c.args, env.state.path());
    EXPECT_EQ(r.code, c.code) << c.args[1] << ": " << r.out << r.err;
    EXPECT_NE((r.out + r.err).find(c.said), std::string::npos) << r.out << r.err;
  }
  Client c(*env.server);
  ASSERT_TRUE(c.connect());
  c.session.login("devgm", "gm-secret-1");
  c.pump_until([&] { return c.session.state == ns::State::CHAR_LIST || c.session.login_error.has_value(); });
  EXPECT_EQ(c.session.state, ns::State::CHAR_LIST) << c.session.login_error.value_or("");
}

TEST(DevServerAdmin, ABanOnTheRunningServerCutsThePlayerInPlayUntilItIsLifted) {
  Env env;
  const auto hold = devserver::StateLock::take(env.state.path());  // as the program holds it
  ASSERT_TRUE(hold);
  env.start();
  std::int64_t code = 0;
  ASSERT_EQ(log_in(env, code), "");  // the address and the device are noted
  struct Case {
    std::vector<std::string> ban, lift;
    std::string first_words;
    bool other_stays;  // the second account, in play from the same address and device
  };
  const std::vector<Case> cases{
      {{"ban", "dev"}, {"unban", "dev"}, "This account is banned until ", true},
      {{"ban-ip", "127.0.0.1"}, {"unban-ip", "127.0.0.1"}, "This connection is banned until ", false},
      {{"ban-device", "dev"}, {"unban-device", install_part()}, "This computer is banned until ", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.ban[0]);
    Client c(*env.server), other(*env.server);
    ASSERT_TRUE(c.connect() && c.enter_roster());
    ASSERT_TRUE(c.select(c.session.characters.front().id));
    ASSERT_TRUE(other.connect());
    other.session.login(devserver::SECOND_ACCOUNT, devserver::DEV_PASSWORD);
    ASSERT_TRUE(other.pump_until([&] { return other.session.state == ns::State::CHAR_LIST; }));
    std::vector<std::string> ban = k.ban;
    ban.insert(ban.end(), {"--reason", "spamming the market", "--for", "2h"});
    const Ran banned = admin(ban, env.state.path());
    ASSERT_EQ(banned.code, 0) << banned.err;
    EXPECT_NE(banned.out.find("banned until"), std::string::npos) << banned.out;
    // Told why, then cut.
    ASSERT_TRUE(c.pump_until([&] { return !c.client.connected(); })) << "the banned player stays connected";
    const auto told = line_of(c, k.first_words);
    ASSERT_TRUE(told) << "no line of the ban";
    EXPECT_NE(told->find("Reason: spamming the market"), std::string::npos) << *told;
    (void)other.pump_until([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_EQ(other.client.connected(), k.other_stays);
    const std::string refused = log_in(env, code);
    EXPECT_TRUE(refused.starts_with(k.first_words)) << refused;
    EXPECT_EQ(code, server::auth::REFUSE_BANNED);
    const Ran lifted = admin(k.lift, env.state.path());
    ASSERT_EQ(lifted.code, 0) << lifted.err;
    EXPECT_EQ(log_in(env, code), "");
  }
  // The server's refusals and look-ups come back as they would from the stopped folder.
  const Ran nobody = admin({"unban", "nobody"}, env.state.path());
  EXPECT_EQ(nobody.code, 1);
  EXPECT_EQ(nobody.err, "devserver admin: no account 'nobody'\n");
  EXPECT_EQ(admin({"on-ip", "127.0.0.1"}, env.state.path()).out, "dev\ndev2\n");
}

// A started server on a folder of its own, held as the program holds it when `running`
// (the tools then hand their commands over).
struct Served {
  Env env;
  std::optional<devserver::StateLock> hold;
  explicit Served(bool running)
      : hold(running ? devserver::StateLock::take(env.state.path()) : std::nullopt) {
    env.start();
  }
};

// An account deleted on the stopped folder or on the running server goes with its
// character (a player in play is cut), and a stranger who registers the name again meets
// an empty roster.
TEST(DevServerAdmin, ADeletedAccountTakesItsCharactersAndItsNameRegisteredAgainFindsNone) {
  for (const bool running : {false, true}) {
    SCOPED_TRACE(running ? "running" : "stopped");
    Served served(running);
    Env& env = served.env;
    auto owner = own_player(*env.server, "odile", "Wren", true);
    if (!running) {
      owner.reset();
      env.server.reset();
    }
    const fs::path state = env.state.path();
    EXPECT_EQ(admin({"delete", "odile"}, state).code, 1);  // not banned: refused, nothing goes
    EXPECT_EQ(admin({"cheater", "Wren"}, state).code, 0);
    ASSERT_EQ(admin({"ban", "odile", "--for", "1h"}, state).code, 0);
    const Ran deleted = admin({"delete", "odile"}, state);
    ASSERT_EQ(deleted.code, 0) << deleted.err;
    EXPECT_EQ(deleted.out, "account 'odile' deleted with its characters Wren\n");
    EXPECT_EQ(admin({"cheater", "Wren"}, state).err, "devserver admin: no character 'Wren'\n");
    if (!running) env.start();
    headless::Options o = own_account_options(*env.server, "odile", 20.0);
    o.email = "stranger@example.net";
    o.password = "someone-else";
    headless::Player stranger(o);
    stranger.connect();
    stranger.register_account();
    stranger.log_in();
    EXPECT_TRUE(stranger.session().characters.empty());
  }
}

// The developer character's orders given by the tools for a character named, on the stopped
// folder and on the running server, where Orrin in play is pushed what changed; each says
// what it did or why it did nothing.
TEST(DevServerAdmin, TheOrdersOfTheDeveloperCharacterForANamedCharacter) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string said;  // the start of what it prints (the error for a refusal)
  };
  const std::vector<Case> cases{
      {{"tier", "Orrin", "4"}, 0, "character 'Orrin': The rank tier 4 is open.\n"},
      {{"talent", "Orrin", "5"}, 0, "character 'Orrin': Talent points: "},
      {{"trade", "Orrin", "2"}, 0, "character 'Orrin': The forging trade is armor now.\n"},
      {{"silver", "Orrin", "30"}, 0, "character 'Orrin': Silver Ingots: 30.\n"},
      {{"tier", "Orrin", "3"},
       1,
       "devserver admin: character 'Orrin': Administration mode 1 with 3 was refused."},
      {{"reborn", "Orrin"}, 1, "devserver admin: character 'Orrin': The rebirth is refused: "},
      {{"petreborn", "Orrin", "4"}, 1, "devserver admin: character 'Orrin': The pet's rebirth is refused: "},
      {{"tier", "Orrin", "four"}, 1, "devserver admin: character 'Orrin': Usage: /tier <1, 2 or 4>\n"},
      {{"tier", "Nobody", "4"}, 1, "devserver admin: no character 'Nobody'\n"},
      {{"tier"}, 2, "devserver admin: tier takes the character's name first\n"},
  };
  for (const bool running : {false, true}) {
    SCOPED_TRACE(running ? "running" : "stopped");
    Served served(running);
    Env& env = served.env;
    std::unique_ptr<headless::Player> orrin;
    if (running) {
      headless::Options o = player_options(*env.server);
      o.account = std::string(devserver::SECOND_ACCOUNT);
      orrin = std::make_unique<headless::Player>(o);
      orrin->connect();
      orrin->log_in();
      orrin->enter("Orrin");
    } else {
      env.server.reset();
    }
    for (const Case& k : cases) {
      SCOPED_TRACE(k.args[0]);
      const Ran ran = admin(k.args, env.state.path());
      EXPECT_EQ(ran.code, k.code);
      EXPECT_TRUE((k.code == 0 ? ran.out : ran.err).starts_with(k.said)) << ran.out << ran.err;
    }
    if (running) orrin->wait_for("the rank tier pushed", [&] { return orrin->session().skill_tier == 4; });
  }
}

// The operator's holy-upkeep brings an older Holy Blade in a bag (a Hit Rate line, a rolled
// Neglect above the slot's ceiling, no born lines) to the current rules in the stored file,
// naming each change; a second run finds nothing to change.
TEST(DevServerAdmin, HolyUpkeepBringsAnOlderHolyWeaponToTheCurrentRules) {
  Env env;
  env.start();
  env.server.reset();
  const fs::path state = env.state.path();
  const core::Json old =
      core::Json::parse(R"({"base": [["b","str",15]], "rolled": [["b","hit",12],["n","fire",24]]})");
  const std::string name = "Orrin";
  with_characters(state, [&](server::accounts::CharacterStore& store) {
    store.each_record([&](const std::string&, core::Json& r) {
      if (r.value("name", "") == name)
        r["inventory"]["90"] = {{"type", devkit::world::detail::DEV_HOLY_BLADES}, {"qty", 1}, {"holy", old}};
    });
    store.save();
  });
  // The tables of an item a stopped server's folder holds: the world's its server served
  // there (the folder names it), as that server read them.
  const Ran first = admin({"holy-upkeep"}, state);
  ASSERT_EQ(first.code, 0) << first.err;
  const std::string head = "character '" + name + "', bag slot 90 (Holy Blade I): ";
  for (const std::string& said :
       {head + "fixed lines drawn: ", head + "rolled +12% Hit Rate -> ",
        head + "rolled Neglect / Max capped at 10\n", std::string("\n1 piece brought up to date\n")})
    EXPECT_NE(first.out.find(said), std::string::npos) << said << "\n" << first.out;
  std::ifstream file(state / std::string(devserver::ACCOUNTS_FILE));
  std::stringstream text;
  text << file.rdbuf();
  const core::Json stored = core::Json::parse(text.str());
  core::Json doc;
  for (const auto& [identity, roster] : stored.at("accounts").items())
    for (const core::Json& r : roster)
      if (r.value("name", "") == name) doc = r.at("inventory").at("90").at("holy");
  EXPECT_EQ(doc["base"], old["base"]);
  ASSERT_TRUE(doc["fixed"].is_array());
  EXPECT_FALSE(doc["fixed"].empty());
  EXPECT_EQ(doc["rolled"][0][0], "b");
  EXPECT_NE(doc["rolled"][0][1], "hit");
  EXPECT_EQ(doc["rolled"][1], core::Json::parse(R"(["n","fire",10])"));
  EXPECT_EQ(admin({"holy-upkeep"}, state).out, "nothing to change\n");
}

TEST(DevServerAdmin, AFolderARunningServerHoldsAndCommandLinesThatDoNotReadAreRefused) {
  Env env;
  env.start();
  env.server.reset();
  const fs::path state = env.state.path();
  {
    const auto hold = devserver::StateLock::take(state);
    ASSERT_TRUE(hold);
    const Ran held = admin({"ban", "dev"}, state);
    EXPECT_EQ(held.code, 1);
    EXPECT_NE(held.err.find("is running"), std::string::npos) << held.err;
    EXPECT_FALSE(devserver::StateLock::take(state));
  }
  // Another admin run holding the stopped folder is named as such, for every command.
  {
    const auto hold = devserver::StateLock::take(state, devserver::StateLock::Holder::Admin);
    ASSERT_TRUE(hold);
    const std::vector<std::vector<std::string>> commands{{"ban", "dev"}, {"plain-exp-tables"}};
    for (const std::vector<std::string>& args : commands) {
      const Ran held = admin(args, state);
      EXPECT_EQ(held.code, 1) << args[0];
      EXPECT_NE(held.err.find("another devserver admin run holds " + state.string()), std::string::npos)
          << held.err;
      EXPECT_EQ(held.err.find("is running"), std::string::npos) << held.err;
      EXPECT_EQ(held.err.find("a server runs"), std::string::npos) << held.err;
    }
  }
  EXPECT_EQ(admin({"find", "dev"}, state).code, 0);  // let go with its hold
  EXPECT_EQ(admin({"unban", "nobody"}, state).code, 1);
  TempDir empty;
  EXPECT_EQ(admin({"find", "dev"}, empty.path()).code, 1);
  // A folder that cannot be looked into (another user's, or a loop of links) is refused.
  fs::create_symlink(empty.path() / "b", empty.path() / "a");
  fs::create_symlink(empty.path() / "a", empty.path() / "b");
  const Ran unseen = admin({"find", "dev"}, empty.path() / "a");
  EXPECT_EQ(unseen.code, 1);
  EXPECT_NE(unseen.err.find("cannot look into"), std::string::npos) << unseen.err;
  std::ostringstream out, err;
  for (const std::vector<std::string>& bad :
       std::vector<std::vector<std::string>>{{},
                                             {"launch", "--state", "x"},
                                             {"ban", "dev"},
                                             {"ban", "--state", "x"},
                                             {"ban", "dev", "--state", "x", "--for", "soon"},
                                             {"find", "dev", "--state", "x", "--reason", "r"},
                                             {"ban", "dev", "--state", "x", "--accounts"}})
    EXPECT_EQ(devserver::run_admin(bad, out, err), 2) << (bad.empty() ? "" : bad[0]);
}

// The operator's strikes on a stopped folder, as the server's stores then hold them: the
// Vault strike takes part of a stack and then the rest for good (never into the bag), the
// token revoke drops the account's saved log-ins, the disband takes the guild off the
// store and its member out of it, and a GM letter lands in the character's box.
TEST(DevServerAdmin, TheVaultStrikeTheTokenRevokeTheDisbandAndAGmLetter) {
  Env env;
  env.start();
  env.server.reset();
  const fs::path state = env.state.path();
  const std::string name = "Orrin";
  constexpr std::int64_t ORE = 20000;
  std::int64_t id = 0;
  std::string token;
  {
    devserver::ServerCore core(test_core(state));
    core.call([&] {
      auto& chars = core.characters();
      const auto found = chars.find_character_by_name(name);
      ASSERT_TRUE(found);
      id = server::accounts::int_field(found->record, "id");
      core::Json* c = chars.record(found->identity, id);
      server::accounts::_bank(*c)["items"]["3"] = {{"type", ORE}, {"qty", 7}};
      (*c)["level"] = 60;  // old enough and rich enough to found a guild
      (*c)["gold"] = 20'000'000;
      chars.save(found->identity);
      const auto guild = rules::guilds::found(core.guilds(), rules::guilds::character_of(*c), "Oakheart",
                                              rules::rng::or_default(nullptr));
      ASSERT_TRUE(guild.ok()) << guild.refusal;
      server::accounts::set_guild(chars, found->identity, id, guild.guild->id,
                                  rules::guilds::RANK_GUILD_MASTER);
      chars.flush();
      core.guilds().flush();
      token = server::auth::issue_token(core.accounts(), std::string(devserver::SECOND_ACCOUNT)).value_or("");
    });
  }
  ASSERT_FALSE(token.empty());
  struct Step {
    std::vector<std::string> args;
    int code;
    std::string said;
  };
  const std::vector<Step> steps{
      {{"vault-strike", name, "3", "2"}, 0, "character 'Orrin': 2 x item 20000 struck from Vault slot 3\n"},
      {{"vault-strike", name, "3"}, 0, "character 'Orrin': 5 x item 20000 struck from Vault slot 3\n"},
      {{"vault-strike", name, "3"}, 1, "devserver admin: character 'Orrin' holds nothing in Vault slot 3\n"},
      {{"vault-strike", name, "x"}, 1, "devserver admin: vault-strike takes a slot"},
      {{"revoke-tokens", std::string(devserver::SECOND_ACCOUNT)}, 0, "account "},
      {{"revoke-tokens", "nobody"}, 1, "devserver admin: no account 'nobody'\n"},
      {{"disband", "Oakheart"}, 0, "guild 'Oakheart' ("},
      {{"disband", "Oakheart"}, 1, "devserver admin: no guild 'Oakheart'\n"},
      {{"gm-letter", name, "gold", "500"}, 0, "character 'Orrin': GM letter "},
      {{"gm-letter", name, "item", "2", std::to_string(ORE)}, 0, "character 'Orrin': GM letter "},
      {{"gm-letter", name, "item", "2"}, 1, "devserver admin: gm-letter takes a kind"},
      {{"gm-letter", "Nobody", "gold", "5"}, 1, "devserver admin: no character 'Nobody'\n"},
      // Past what a purse, a level and a stack can take: refused, nothing posted.
      {{"gm-letter", name, "gold", "9223372036854775807"},
       1,
       "devserver admin: gm-letter: one letter carries at most 4294967295 gold\n"},
      {{"gm-letter", name, "exp", "4294967296"},
       1,
       "devserver admin: gm-letter: one letter carries at most "},
      {{"gm-letter", name, "item", "3000000000", std::to_string(ORE)},
       1,
       "devserver admin: gm-letter: one letter carries at most "},
      {{"gm-letter", name, "item", "1", "987654321"},
       1,
       "devserver admin: gm-letter: no item type 987654321\n"},
  };
  for (const Step& k : steps) {
    SCOPED_TRACE(core::text::join(k.args, " "));
    const Ran ran = admin(k.args, state);
    EXPECT_EQ(ran.code, k.code) << ran.out << ran.err;
    EXPECT_TRUE((k.code == 0 ? ran.out : ran.err).starts_with(k.said)) << ran.out << ran.err;
  }
  devserver::ServerCore core(test_core(state));
  core.call([&] {
    const auto found = core.characters().find_character_by_name(name);
    ASSERT_TRUE(found);
    EXPECT_FALSE(core::member(core::member(found->record, "bank"), "items").contains("3"));
    EXPECT_FALSE(rules::guilds::by_name(core.guilds(), "Oakheart"));
    EXPECT_FALSE(core::truthy(core::member(found->record, "guild"))) << "out of the disbanded guild";
    EXPECT_EQ(
        server::auth::authenticate_token(core.accounts(), std::string(devserver::SECOND_ACCOUNT), token).code,
        server::auth::REFUSE_TOKEN);
    const auto box = core.postbox().box(id);
    ASSERT_EQ(box.size(), 2u);
    for (const core::Json& letter : box) {
      EXPECT_EQ(letter["from_name"], rules::postbox::GM_NAME);
      EXPECT_EQ(letter["subject"], rules::postbox::GM_SUBJECT);
      EXPECT_EQ(letter["text"], rules::postbox::GM_TEXT);
    }
  });
}

}  // namespace
}  // namespace ks2::test
