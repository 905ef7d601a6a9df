// Waves of wrong passwords over TLS against the development server, many connections from
// many loopback addresses sending their guesses at the same moment: a wave at one name is
// hashed a few at a time, never whole; it never holds the owner at the address he logs in
// from; and the owner's device text sent from many addresses is one guesser, not many.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "client/net/session.h"
#include "core/bytes.h"
#include "proto/messages.h"
#include "proto/version.h"
#include "rules/account/wire.h"
#include "server/auth/guesses.h"
#include "server/auth/passwords.h"
#include "server/auth/registrations.h"
#include "server/auth/rules.h"
#include "tests/support/raw_tls.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_players.h"
#include "tests/tools/devserver_raw_account.h"

namespace ks2::test {
namespace {

namespace ns = client::net::session;
namespace auth = server::auth;

constexpr std::string_view OWN = "0123456789abcdef0123456789abcdef.fedcba9876543210fedcba9876543210";
constexpr std::string_view NEW_INSTALL = "0123456789abcdef0123456789abcdef.00000000111111112222222233333333";

core::Bytes log_in_body(std::string_view name, std::string_view password, std::string_view device) {
  core::ByteWriter w;
  for (const std::string_view s : {name, password, proto::version::VERSION, std::string_view("en"), device})
    rules::account::put_str(w, s);
  return w.take();
}

// The answer to a log-in on a connection of its own from `from`, or nothing.
std::optional<ns::AuthAck> log_in_from(const devserver::DevServer& server, const std::string& from,
                                       std::string_view name, std::string_view password,
                                       std::string_view device) {
  RawTls c(server.port(), from.c_str());
  if (!greeted(c)) return std::nullopt;
  return account_request(c, proto::SUB_AUTH_LOGIN, proto::SUB_AUTH_LOGIN_ACK,
                         {name, password, proto::version::VERSION, "en", device});
}

struct Wave {
  int hashed = 0;  // refused for the password itself: it was checked
  int held = 0;    // refused before any hash
  int other = 0;
};

// One wrong password for `name` on each of `per` connections from each of `addresses`,
// every connection greeted first and the guesses sent together.
Wave wave(const devserver::DevServer& server, const std::vector<std::string>& addresses, int per,
          std::string_view name, std::string_view device) {
  const std::size_t n = addresses.size() * static_cast<std::size_t>(per);
  std::barrier together(static_cast<std::ptrdiff_t>(n));
  std::atomic<int> hashed = 0, held = 0, other = 0;
  std::vector<std::jthread> threads;
  for (std::size_t i = 0; i < n; ++i)
    threads.emplace_back([&, from = addresses[i % addresses.size()]] {
      RawTls c(server.port(), from.c_str());
      const bool ready = greeted(c);
      together.arrive_and_wait();
      if (!ready ||
          !c.send(proto::OP_AUTH, proto::SUB_AUTH_LOGIN, log_in_body(name, "not-the-password", device))) {
        ++other;
        return;
      }
      for (auto f = c.frame(std::chrono::seconds(60)); f; f = c.frame(std::chrono::seconds(60))) {
        if (f->opcode != proto::OP_AUTH || f->subop != proto::SUB_AUTH_LOGIN_ACK) continue;
        const ns::AuthAck ack = ns::parse_auth_ack(f->body);
        if (ack.code == auth::REFUSE_LOGIN)
          ++hashed;
        else if (ack.code == auth::REFUSE_LOCKED)
          ++held;
        else
          ++other;
        return;
      }
      ++other;
    });
  threads.clear();
  return {hashed, held, other};
}

std::vector<std::string> addresses(const std::string& prefix, int first, int count) {
  std::vector<std::string> out;
  for (int i = first; i < first + count; ++i) out.push_back(prefix + std::to_string(i));
  return out;
}

devserver::Options slow_hashes(const std::filesystem::path& state) {
  devserver::Options o = players_server(state);
  o.iterations = 100'000;  // a hash long enough for a wave to arrive while it runs
  return o;
}

// A server of `options` with `workers` hashing threads (KS2_HASH_WORKERS, as it was after).
std::unique_ptr<devserver::DevServer> with_hash_workers(devserver::Options options, const char* workers) {
  const char* had = std::getenv("KS2_HASH_WORKERS");
  const std::optional<std::string> before = had ? std::optional<std::string>(had) : std::nullopt;
  ::setenv("KS2_HASH_WORKERS", workers, 1);
  auto server = std::make_unique<devserver::DevServer>(std::move(options));
  if (before)
    ::setenv("KS2_HASH_WORKERS", before->c_str(), 1);
  else
    ::unsetenv("KS2_HASH_WORKERS");
  return server;
}

// A server of slow hashes on two hashing threads, its owner logged in once from
// 127.0.0.1 (his known place); nothing when he was not let in.
std::unique_ptr<devserver::DevServer> owner_home_on_two_workers(const std::filesystem::path& state) {
  auto server = with_hash_workers(slow_hashes(state), "2");
  const auto first = log_in_from(*server, "127.0.0.1", devserver::DEV_ACCOUNT, devserver::dev_password(), {});
  if (!first || first->code != auth::OK) return nullptr;
  return server;
}

// The owner's log-in from his known place, on a connection of its own, while strangers'
// hashes go on: its answer (nothing when none came), and how many of theirs (`hashed`) were
// answered meanwhile.
std::pair<std::optional<ns::AuthAck>, int> owner_among(const devserver::DevServer& server,
                                                       const std::atomic<int>& hashed) {
  RawTls line(server.port(), "127.0.0.1");
  if (!greeted(line)) return {std::nullopt, 0};
  const int at = hashed;
  auto got =
      account_request(line, proto::SUB_AUTH_LOGIN, proto::SUB_AUTH_LOGIN_ACK,
                      {devserver::DEV_ACCOUNT, devserver::dev_password(), proto::version::VERSION, "en", ""});
  return {std::move(got), hashed - at};
}

// The owner's log-in from `from`, asked again while his last connection still holds the
// account (its close not yet seen by the server).
std::optional<ns::AuthAck> owner_from(const devserver::DevServer& server, const std::string& from,
                                      std::string_view device) {
  std::optional<ns::AuthAck> got;
  for (int i = 0; i < 300; ++i) {
    got = log_in_from(server, from, devserver::DEV_ACCOUNT, devserver::dev_password(), device);
    if (!got || got->code != auth::REFUSE_ONLINE) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return got;
}

// A wrong password for `name` from `from`, asked again each half second while the guard
// holds it (asking inside a wait neither lengthens it nor counts): the answer once it was
// checked, or the last refusal when `locked` says a lock is what to wait for.
std::optional<ns::AuthAck> guessed_from(const devserver::DevServer& server, const std::string& from,
                                        std::string_view name, std::string_view device) {
  for (int i = 0; i < 600; ++i) {
    std::optional<ns::AuthAck> got = log_in_from(server, from, name, "not-the-password", device);
    if (!got || got->code != auth::REFUSE_LOCKED) return got;
    if (got->reason.find("minute") != std::string::npos) return got;  // a lock: no use waiting
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  return std::nullopt;
}

// 250 connections from five addresses, a wrong password each for the development account
// at the same moment: a few are hashed, the rest refused unhashed; then its owner, from an
// address that guessed nothing where he logged in before, and on a new install, gets in at
// his first try.
TEST(DevServerGuessWave, AWaveAtOneNameIsHashedAFewAtATimeAndNeverHoldsTheOwnerAtHome) {
  TempDir state;
  devserver::DevServer server(slow_hashes(state.path()));
  const auto before = owner_from(server, "127.0.0.1", {});
  ASSERT_TRUE(before);
  ASSERT_EQ(before->code, auth::OK) << before->reason;
  const Wave got = wave(server, addresses("127.0.10.", 1, 5), 50, devserver::DEV_ACCOUNT, NEW_INSTALL);
  EXPECT_EQ(got.other, 0);
  EXPECT_LT(got.hashed, auth::MAX_FAILURES) << got.held << " held";
  const std::optional<ns::AuthAck> owner = owner_from(server, "127.0.0.1", NEW_INSTALL);
  ASSERT_TRUE(owner);
  EXPECT_EQ(owner->code, auth::OK) << owner->reason;
}

// The owner's device text, known to the account, sent with a wrong password from forty
// addresses at once: one guesser's tries, a few hashed at most, as from one address.
TEST(DevServerGuessWave, TheOwnersDeviceTextFromFortyAddressesIsOneGuesser) {
  TempDir state;
  devserver::DevServer server(slow_hashes(state.path()));
  const auto first = log_in_from(server, "127.0.0.1", devserver::DEV_ACCOUNT, devserver::dev_password(), OWN);
  ASSERT_TRUE(first);
  ASSERT_EQ(first->code, auth::OK) << first->reason;
  const Wave got = wave(server, addresses("127.0.20.", 1, 40), 1, devserver::DEV_ACCOUNT, OWN);
  EXPECT_EQ(got.other, 0);
  EXPECT_LT(got.hashed, auth::MAX_FAILURES) << got.held << " held";
}

// Five wrong guesses at one name from five addresses, each waiting out what holds it: a
// sixth address is held at its first try, as the owner at a new place on a new install is;
// the owner where he logged in before, not last, gets in.
TEST(DevServerGuessWave, FiveWrongGuessesFromFiveAddressesHoldASixth) {
  TempDir state;
  devserver::DevServer server(players_server(state.path()));
  for (const std::string home : {"127.0.0.1", "127.0.0.2"}) {
    const auto in = owner_from(server, home, {});
    ASSERT_TRUE(in);
    ASSERT_EQ(in->code, auth::OK) << in->reason;
  }
  for (const std::string& from : addresses("127.0.30.", 1, 5)) {
    const auto got = guessed_from(server, from, devserver::DEV_ACCOUNT, {});
    ASSERT_TRUE(got) << from;
    EXPECT_EQ(got->code, auth::REFUSE_LOGIN) << from << ": " << got->reason;
  }
  const auto sixth = log_in_from(server, "127.0.30.6", devserver::DEV_ACCOUNT, "not-the-password", {});
  ASSERT_TRUE(sixth);
  EXPECT_EQ(sixth->code, auth::REFUSE_LOCKED) << sixth->reason;
  const auto owner_new =
      log_in_from(server, "127.0.30.7", devserver::DEV_ACCOUNT, devserver::dev_password(), NEW_INSTALL);
  ASSERT_TRUE(owner_new);
  EXPECT_EQ(owner_new->code, auth::REFUSE_LOCKED) << "new there: the mailed reset code lets him in";
  const auto owner = owner_from(server, "127.0.0.1", NEW_INSTALL);
  ASSERT_TRUE(owner);
  EXPECT_EQ(owner->code, auth::OK) << owner->reason;
}

// A stranger holding the owner's device text, from address after address, locks that
// device's tries everywhere but where the owner logged in: the owner there gets in.
TEST(DevServerGuessWave, AStrangerWhoLocksTheOwnersDeviceNeverLocksItAtHome) {
  TempDir state;
  devserver::DevServer server(players_server(state.path()));
  const auto first = log_in_from(server, "127.0.0.1", devserver::DEV_ACCOUNT, devserver::dev_password(), OWN);
  ASSERT_TRUE(first);
  ASSERT_EQ(first->code, auth::OK) << first->reason;
  bool locked = false;
  for (int i = 0; i < 4 * auth::MAX_FAILURES && !locked; ++i) {
    const auto got = guessed_from(server, "127.0.40." + std::to_string(1 + i), devserver::DEV_ACCOUNT, OWN);
    ASSERT_TRUE(got) << i;
    locked = got->code == auth::REFUSE_LOCKED;
  }
  ASSERT_TRUE(locked) << "the device's tries from strangers' addresses are locked";
  const auto elsewhere =
      log_in_from(server, "127.0.40.99", devserver::DEV_ACCOUNT, devserver::dev_password(), OWN);
  ASSERT_TRUE(elsewhere);
  EXPECT_EQ(elsewhere->code, auth::REFUSE_LOCKED) << elsewhere->reason;
  const auto home = owner_from(server, "127.0.0.1", OWN);
  ASSERT_TRUE(home);
  EXPECT_EQ(home->code, auth::OK) << home->reason;
}

// Strangers' log-ins at names that have no account, from forty addresses at once, each a
// full hash: the owner's log-in from where he logged in before goes before them, on a
// worker they may not take (two workers here; strangers take one).
TEST(DevServerGuessWave, TheOwnersHashGoesBeforeStrangersHashes) {
  TempDir state;
  const auto serving = owner_home_on_two_workers(state.path());
  ASSERT_TRUE(serving);
  const devserver::DevServer& server = *serving;
  constexpr int STRANGERS = 40;
  std::barrier together(STRANGERS + 1);
  std::atomic<int> answered = 0;
  std::vector<std::jthread> threads;
  for (int i = 0; i < STRANGERS; ++i)
    threads.emplace_back([&, i] {
      RawTls c(server.port(), ("127.0.50." + std::to_string(1 + i)).c_str());
      const bool ready = greeted(c);
      together.arrive_and_wait();
      if (ready && c.send(proto::OP_AUTH, proto::SUB_AUTH_LOGIN,
                          log_in_body("nobody" + std::to_string(i), "not-the-password", "")))
        for (auto f = c.frame(std::chrono::seconds(120)); f; f = c.frame(std::chrono::seconds(120)))
          if (f->opcode == proto::OP_AUTH && f->subop == proto::SUB_AUTH_LOGIN_ACK) break;
      ++answered;
    });
  together.arrive_and_wait();
  // Once the strangers' hashes run (the first is answered), the owner logs in.
  for (int i = 0; i < 120'000 && answered == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const auto owner = owner_from(server, "127.0.0.1", {});
  const int by_then = answered;
  threads.clear();
  ASSERT_TRUE(owner);
  EXPECT_EQ(owner->code, auth::OK) << owner->reason;
  EXPECT_LT(by_then, STRANGERS / 2) << "strangers answered before the owner";
}

// Strangers from twenty addresses, each with an account of its own registered from there
// and never verified, logging in to it with its right password again and again on one
// connection, each a full hash: the owner's log-in from where he logged in before goes
// before them, as before strangers' wrong guesses (two workers here). Judged by the order
// of the events, never by how many hashes a stretch of time held: of the strangers' log-ins
// that waited for their answers when the owner asked, most are answered after his. Behind
// them in one queue he would be answered after every one.
TEST(DevServerGuessWave, StrangersLoggingInToTheirOwnAccountsOverAndOverLeaveTheOwnerHisTurn) {
  TempDir state;
  const auto serving = owner_home_on_two_workers(state.path());
  ASSERT_TRUE(serving);
  const devserver::DevServer& server = *serving;
  constexpr int STRANGERS = 20;
  // One count orders every event: a log-in asked, an answer come.
  std::atomic<long> events = 0;
  struct Asked {
    long asked = 0, answered = 0;
  };
  std::vector<std::vector<Asked>> logins(STRANGERS);
  std::atomic<bool> stop = false;
  std::atomic<int> looping = 0, other = 0;
  std::vector<std::jthread> threads;
  for (int i = 0; i < STRANGERS; ++i)
    threads.emplace_back([&, i] {
      const std::string from = "127.0.65." + std::to_string(1 + i);
      const std::string name = "own" + std::to_string(i);
      auto c = std::make_unique<RawTls>(server.port(), from.c_str());
      const auto made = greeted(*c)
                            ? account_request(*c, proto::SUB_AUTH_REGISTER, proto::SUB_AUTH_REGISTER_ACK,
                                              {name, name + "@example.net", "lanterns", ""})
                            : std::nullopt;
      if (!made || made->code != auth::OK) {
        ++other;
        ++looping;
        return;
      }
      std::vector<Asked>& mine = logins[static_cast<std::size_t>(i)];
      while (!stop) {
        const long asked = ++events;
        const auto got = account_request(*c, proto::SUB_AUTH_LOGIN, proto::SUB_AUTH_LOGIN_ACK,
                                         {name, "lanterns", proto::version::VERSION, "en", ""});
        const long answered = ++events;
        if (got && got->code == auth::REFUSE_UNVERIFIED) {
          if (mine.empty()) ++looping;
          mine.push_back({asked, answered});
        } else if (got && got->code == auth::REFUSE_LOCKED) {
          // Refused more on this connection: it opens another.
          c = std::make_unique<RawTls>(server.port(), from.c_str());
          if (!greeted(*c)) {
            ++other;
            return;
          }
        } else {
          ++other;
          return;
        }
      }
    });
  // Once every stranger's log-ins go round (each answered once), the owner logs in.
  for (int i = 0; i < 240'000 && looping < STRANGERS; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(looping, STRANGERS) << "the strangers' log-ins did not go round";
  std::optional<ns::AuthAck> owner;
  long owner_asked = 0, owner_answered = 0;
  {
    RawTls line(server.port(), "127.0.0.1");
    if (greeted(line)) {
      owner_asked = ++events;
      owner = account_request(
          line, proto::SUB_AUTH_LOGIN, proto::SUB_AUTH_LOGIN_ACK,
          {devserver::DEV_ACCOUNT, devserver::dev_password(), proto::version::VERSION, "en", ""});
      owner_answered = ++events;
    }
  }
  stop = true;
  threads.clear();
  ASSERT_TRUE(owner);
  EXPECT_EQ(owner->code, auth::OK) << owner->reason;
  EXPECT_EQ(other, 0) << "strangers' registrations or log-ins unanswered";
  // The strangers' log-ins waiting when he asked: answered before his, or after.
  int before = 0, after = 0;
  for (const std::vector<Asked>& one : logins)
    for (const Asked& a : one) {
      if (a.asked > owner_asked || a.answered < owner_asked) continue;
      ++(a.answered < owner_answered ? before : after);
    }
  RecordProperty("answered_before_owner", before);
  RecordProperty("answered_after_owner", after);
  EXPECT_GE(before + after, STRANGERS / 2) << "too few strangers' log-ins waited when the owner asked";
  EXPECT_GT(after, before) << "the owner's log-in waited behind the strangers' that waited when he asked";
}

// Strangers from forty addresses logging in again and again at names that have no account,
// each a full hash, on a server of eight conversation threads: their waits for the hashes
// hold none of the threads, nor is any of them told to come back, so that the owner's log-in
// from where he logged in before and a player's request in play are answered while the
// strangers' hashes go on, before more than a few of them.
TEST(DevServerGuessWave, StrangersHashWaitsLeaveTheOwnerAndPlayTheirThreads) {
  TempDir state;
  devserver::Options options = slow_hashes(state.path());
  constexpr int THREADS = 8;
  options.limits.conversation_threads = THREADS;
  const auto serving = with_hash_workers(std::move(options), "2");
  const devserver::DevServer& server = *serving;
  const auto first = log_in_from(server, "127.0.0.1", devserver::DEV_ACCOUNT, devserver::dev_password(), {});
  ASSERT_TRUE(first);
  ASSERT_EQ(first->code, auth::OK) << first->reason;
  const auto walker = own_player(server, "walker", "Walker", true);
  constexpr int STRANGERS = 40;
  std::atomic<bool> stop = false;
  std::atomic<int> hashed = 0, told_to_wait = 0, other = 0;
  std::vector<std::jthread> threads;
  for (int i = 0; i < STRANGERS; ++i)
    threads.emplace_back([&, i] {
      const std::string from = "127.0.60." + std::to_string(1 + i);
      for (int n = 0; !stop; ++n) {
        const auto got = log_in_from(server, from, "nobody" + std::to_string(i) + "x" + std::to_string(n),
                                     "not-the-password", "");
        if (got && got->code == auth::REFUSE_LOGIN) {
          ++hashed;
        } else if (got && (got->code == auth::REFUSE_LOCKED || got->code == auth::REFUSE_NOT_OPEN)) {
          ++told_to_wait;
        } else {
          ++other;
        }
      }
    });
  // Once the strangers' hashes run, the owner logs in and the player asks for his bag.
  for (int i = 0; i < 120'000 && hashed < THREADS; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const auto [owner, during_owner] = owner_among(server, hashed);
  const int after_owner = hashed;
  const auto bag = walker->bag();
  const int after_bag = hashed;
  // The strangers' hashes still go on.
  for (int i = 0; i < 120'000 && hashed <= after_bag + 1; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const int at_end = hashed;
  stop = true;
  threads.clear();
  ASSERT_TRUE(owner);
  EXPECT_EQ(owner->code, auth::OK) << owner->reason;
  EXPECT_FALSE(bag.empty());
  EXPECT_LT(during_owner, THREADS) << "strangers' hashes answered before the owner's";
  EXPECT_LT(after_bag - after_owner, THREADS) << "strangers' hashes answered before the player's bag";
  EXPECT_GT(at_end, after_bag + 1) << "the strangers' hashes went on";
  EXPECT_EQ(told_to_wait, 0);
  EXPECT_EQ(other, 0);
}

// Forty addresses of forty networks registering fresh names, each until the server holds
// it: the host's last places are a newcomer's, so that a newcomer from another network then
// registers at once.
TEST(DevServerRegistrationFlood, AFloodFromFortyAddressesLeavesANewcomerHisPlace) {
  TempDir state;
  devserver::DevServer server(players_server(state.path()));
  constexpr int FLOOD = 40;
  std::atomic<int> made = 0, other = 0;
  const auto register_from = [&](const std::string& from, const std::string& name) {
    RawTls c(server.port(), from.c_str());
    if (!greeted(c)) return std::optional<ns::AuthAck>{};
    return account_request(c, proto::SUB_AUTH_REGISTER, proto::SUB_AUTH_REGISTER_ACK,
                           {name, name + "@example.net", "lanterns", ""});
  };
  // The flood goes on while the newcomer registers, once every one of its addresses was held.
  std::atomic<bool> stop = false;
  std::atomic<int> held = 0;
  std::vector<std::jthread> threads;
  for (int a = 0; a < FLOOD; ++a)
    threads.emplace_back([&, a] {
      const std::string from = "127.0." + std::to_string(70 + a) + ".1";
      bool was_held = false;
      for (int i = 0; !stop; ++i) {
        const auto got = register_from(from, "flood" + std::to_string(a) + "x" + std::to_string(i));
        if (got && got->code == auth::OK) {
          ++made;
        } else if (got && got->code == auth::REFUSE_LOCKED) {
          if (!std::exchange(was_held, true)) ++held;
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        } else {
          ++other;
          if (!std::exchange(was_held, true)) ++held;
          return;
        }
      }
    });
  for (int i = 0; i < 240'000 && held < FLOOD; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const auto newcomer = register_from("127.0.200.1", "newcomer");
  stop = true;
  threads.clear();
  EXPECT_EQ(other, 0);
  EXPECT_EQ(held, FLOOD);
  ASSERT_TRUE(newcomer);
  EXPECT_EQ(newcomer->code, auth::OK) << newcomer->reason << " after " << made << " flood accounts";
}

// Sixteen connections from one address, round after round, each registering the same fresh
// name at once: one of each round makes the account, the others' hashes find it taken. Each
// of them spends its place as the one made does, so that the address's places bound the
// hashes the rounds make: the pace holds them after a few rounds, not after one account
// for each place.
TEST(DevServerRegistrationFlood, RegistrationsRacingForOneNameSpendThePlacesTheirHashesTook) {
  TempDir state;
  devserver::DevServer server(slow_hashes(state.path()));
  constexpr int RACERS = 16;
  const int burst = static_cast<int>(auth::Registrations::BURST);
  std::vector<std::unique_ptr<RawTls>> lines;
  for (int i = 0; i < RACERS; ++i) {
    lines.push_back(std::make_unique<RawTls>(server.port(), "127.0.68.1"));
    ASSERT_TRUE(greeted(*lines.back()));
  }
  int made = 0, rounds = 0;
  bool held = false;
  for (; rounds < burst && !held; ++rounds) {
    const std::string name = "racer" + std::to_string(rounds);
    const std::string email = name + "@example.net";
    core::ByteWriter w;
    for (const std::string_view f :
         {std::string_view(name), std::string_view(email), std::string_view("lanterns"), std::string_view()})
      rules::account::put_str(w, f);
    const core::Bytes body = w.take();
    for (auto& c : lines) ASSERT_TRUE(c->send(proto::OP_AUTH, proto::SUB_AUTH_REGISTER, body));
    for (auto& c : lines)
      for (auto f = c->frame(); f; f = c->frame()) {
        if (f->opcode != proto::OP_AUTH || f->subop != proto::SUB_AUTH_REGISTER_ACK) continue;
        const ns::AuthAck ack = ns::parse_auth_ack(f->body);
        if (ack.code == auth::OK) ++made;
        if (ack.code == auth::REFUSE_LOCKED) held = true;
        break;
      }
  }
  EXPECT_TRUE(held) << made << " accounts made in " << rounds << " rounds";
  EXPECT_LE(made, 2 * burst / RACERS) << "rounds of racers, each a hash, the pace let go";
  RecordProperty("rounds", rounds);
}

// The answer to a registration of `name` with `email` from `from`, on a connection of its
// own, or nothing.
std::optional<ns::AuthAck> registered(const devserver::DevServer& server, const std::string& from,
                                      const std::string& name, const std::string& email) {
  RawTls c(server.port(), from.c_str());
  if (!greeted(c)) return std::nullopt;
  return account_request(c, proto::SUB_AUTH_REGISTER, proto::SUB_AUTH_REGISTER_ACK,
                         {name, email, "lanterns", ""});
}

// A stranger asking from four addresses of one network, many times each, whether an e-mail
// address has an account (a registration with it) is told so a few times, the network's
// budget; past it each ask is refused with the pace's words, and his own registration with
// an address of his still goes; a newcomer from another network is still told plainly.
TEST(DevServerRegistrationFlood, AStrangerLearnsWhichAddressesHaveAccountsAFewTimesOnly) {
  TempDir state;
  devserver::DevServer server(players_server(state.path()));
  const auto holder = registered(server, "127.0.0.1", "holder", "held@example.net");
  ASSERT_TRUE(holder);
  ASSERT_EQ(holder->code, auth::OK) << holder->reason;
  int told = 0, paced = 0;
  for (int i = 0; i < 40; ++i) {
    const std::string from = "127.0.90." + std::to_string(1 + i % 4);
    const auto got = registered(server, from, "probe" + std::to_string(i), "HELD@example.net");
    ASSERT_TRUE(got) << i;
    if (got->code == auth::REFUSE_EMAIL) {
      EXPECT_EQ(got->reason, auth::EMAIL_HELD_LINE) << i;
      ++told;
    } else {
      EXPECT_EQ(got->code, auth::REFUSE_LOCKED) << i << ": " << got->reason;
      EXPECT_TRUE(got->reason.starts_with("Too many new accounts from here. Please try again in "))
          << got->reason;
      ++paced;
    }
  }
  EXPECT_EQ(told, static_cast<int>(2 * auth::Registrations::EMAIL_BURST));
  EXPECT_EQ(paced, 40 - told);
  const auto own = registered(server, "127.0.90.1", "prober", "prober@example.net");
  ASSERT_TRUE(own);
  EXPECT_EQ(own->code, auth::OK) << own->reason;
  const auto newcomer = registered(server, "127.0.91.1", "newcomer", "held@example.net");
  ASSERT_TRUE(newcomer);
  EXPECT_EQ(newcomer->code, auth::REFUSE_EMAIL) << newcomer->reason;
  EXPECT_EQ(newcomer->reason, auth::EMAIL_HELD_LINE);
}

// A stranger asking from a fresh network each try whether an e-mail address has an account
// is told so the whole host's few times, then refused with the pace's words; a registration
// with an address no account holds, from another fresh network, still goes.
TEST(DevServerRegistrationFlood, AStrangerFromAFreshNetworkEachTryLearnsTheHostsFewAnswers) {
  TempDir state;
  devserver::DevServer server(players_server(state.path()));
  const auto holder = registered(server, "127.0.0.1", "holder", "held@example.net");
  ASSERT_TRUE(holder);
  ASSERT_EQ(holder->code, auth::OK) << holder->reason;
  constexpr int TRIES = 60;
  int told = 0, paced = 0;
  for (int i = 0; i < TRIES; ++i) {
    const auto got = registered(server, "127.0." + std::to_string(100 + i) + ".1",
                                "probe" + std::to_string(i), "held@example.net");
    ASSERT_TRUE(got) << i;
    if (got->code == auth::REFUSE_EMAIL) {
      ++told;
      continue;
    }
    EXPECT_EQ(got->code, auth::REFUSE_LOCKED) << i << ": " << got->reason;
    EXPECT_TRUE(got->reason.starts_with("Too many new accounts from here. Please try again in "))
        << got->reason;
    ++paced;
  }
  EXPECT_EQ(told, static_cast<int>(auth::Registrations::EMAIL_HOST_BURST));
  EXPECT_EQ(paced, TRIES - told);
  const auto newcomer = registered(server, "127.0.250.1", "newcomer", "newcomer@example.net");
  ASSERT_TRUE(newcomer);
  EXPECT_EQ(newcomer->code, auth::OK) << newcomer->reason;
}

}  // namespace
}  // namespace ks2::test
