#include "server/serve/handlers/vault_pin.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/error.h"
#include "proto/messages.h"
#include "rules/bank.h"
#include "server/accounts/character/lifecycle.h"
#include "server/accounts/money/bank_pin.h"
#include "server/accounts/store/record.h"
#include "server/auth/accounts.h"
#include "server/auth/guesses.h"
#include "server/auth/hasher.h"
#include "tests/server/auth/fixture.h"
#include "tests/server/serve/serve_fixture.h"

namespace ks2::server::serve {
namespace {

namespace rb = rules::bank;
namespace sa = accounts;
using accounts::test_fixture::CHAR;

constexpr std::int64_t TELLER = 216;

struct VaultPinTest : test_fixture::ServeRig {
  std::optional<std::uint32_t> pin_ask(const Session& who, std::uint32_t action, std::string_view pin = {},
                                       std::string_view new_pin = {}) {
    return vault_pin(who, *ctx, rb::request_body(action, TELLER, 0, pin, new_pin));
  }
  std::optional<std::uint32_t> pin_ask(std::uint32_t action, std::string_view pin = {},
                                       std::string_view new_pin = {}) {
    return pin_ask(session, action, pin, new_pin);
  }
  std::int64_t failures() { return accounts::pin_failures(live()); }
  // The lane the hash `ask` makes waits in, seen while a slow job holds the worker.
  std::optional<auth::HashPool::Lane> lane_of(const std::function<void()>& ask) {
    std::promise<void> slow_done;
    bool released = false;
    hashing.submit([held = slow_done.get_future().share()] { held.wait(); });
    std::optional<auth::HashPool::Lane> seen;
    rig.loop.post([&] {
      if (hashing.waiting(auth::HashPool::Lane::Stranger) > 0)
        seen = auth::HashPool::Lane::Stranger;
      else if (hashing.waiting(auth::HashPool::Lane::Known) > 0)
        seen = auth::HashPool::Lane::Known;
      released = true;
      slow_done.set_value();
    });
    ask();
    if (!released) slow_done.set_value();
    rig.loop.run_posted();
    return seen;
  }
};

// The hashing thread is busy with a slow job when the PIN is tried: the PIN's derivation
// waits behind it, and the loop answers another session's request meanwhile (that request
// is what ends the slow job, so a PIN hashed on the loop never gets its answer first).
TEST_F(VaultPinTest, AnotherSessionIsAnsweredWhileAPinIsHashed) {
  ASSERT_EQ(pin_ask(rb::ACTION_SET_PIN, {}, "1357"), rb::CODE_PIN_SET);
  std::promise<void> slow_done;
  bool released = false;
  const auto release = [&] {
    if (!std::exchange(released, true)) slow_done.set_value();
  };
  hashing.submit([held = slow_done.get_future().share()] { held.wait(); });
  Session other = session;
  std::vector<std::string> answered;
  std::optional<std::uint32_t> other_code;
  rig.loop.post([&] {
    other_code = pin_ask(other, rb::ACTION_UNLOCK);
    answered.push_back("other");
    release();
  });
  const auto code = pin_ask(rb::ACTION_UNLOCK, "1357");
  answered.push_back("pin");
  release();
  rig.loop.run_posted();
  EXPECT_EQ(code, rb::CODE_OK);
  EXPECT_EQ(other_code, rb::CODE_NEED_PIN);
  EXPECT_EQ(answered, (std::vector<std::string>{"other", "pin"}));
}

// Every wrong try counts on the stored record, whichever request made it; at the limit the
// bank answers LOCKED even to the right PIN, with nothing hashed, until the count is struck
// (the character's next entry), and the count outlives the store's reopening.
TEST_F(VaultPinTest, WrongTriesAreCountedOnTheRecordAndLockTheBank) {
  ASSERT_EQ(pin_ask(rb::ACTION_SET_PIN, {}, "1357"), rb::CODE_PIN_SET);
  struct Try {
    std::uint32_t action;
    std::string_view pin, new_pin;
  };
  const std::vector<Try> wrong{{rb::ACTION_UNLOCK, "0000", {}},
                               {rb::ACTION_CHANGE_PIN, "2468", "1111"},
                               {rb::ACTION_UNLOCK, "12", {}},
                               {rb::ACTION_CHANGE_PIN, "abcd", "1111"}};
  for (std::int64_t n = 1; n <= rb::MAX_FAILURES; ++n) {
    const Try& t = wrong[static_cast<std::size_t>(n - 1) % wrong.size()];
    EXPECT_EQ(pin_ask(t.action, t.pin, t.new_pin), rb::CODE_WRONG_PIN) << n;
    EXPECT_EQ(failures(), n);
  }
  EXPECT_EQ(pin_ask(rb::ACTION_UNLOCK, "1357"), rb::CODE_LOCKED);
  EXPECT_EQ(pin_ask(rb::ACTION_CHANGE_PIN, "1357", "2222"), rb::CODE_LOCKED);
  EXPECT_EQ(failures(), rb::MAX_FAILURES);
  reopen(nullptr);
  EXPECT_EQ(pin_ask(rb::ACTION_UNLOCK, "1357"), rb::CODE_LOCKED);
  accounts::clear_pin_failures(*rig, id, CHAR);
  EXPECT_EQ(failures(), 0);
  EXPECT_EQ(pin_ask(rb::ACTION_UNLOCK, "1357"), rb::CODE_OK);
}

// The answers of the PIN requests, in one character's order: no PIN, a first one, a
// replaced one. The right PIN counts nothing.
TEST_F(VaultPinTest, PinRequestsAnswerFromTheStoredPin) {
  struct Step {
    std::uint32_t action;
    std::string_view pin, new_pin;
    std::uint32_t code;
  };
  const std::vector<Step> steps{
      {rb::ACTION_UNLOCK, {}, {}, rb::CODE_OK},  // no PIN: the bank opens
      {rb::ACTION_CHANGE_PIN, {}, "1357", rb::CODE_NO_PIN},
      {rb::ACTION_SET_PIN, {}, "12", rb::CODE_BAD_PIN},
      {rb::ACTION_SET_PIN, {}, "1357", rb::CODE_PIN_SET},
      {rb::ACTION_SET_PIN, {}, "2468", rb::CODE_HAS_PIN},
      {rb::ACTION_UNLOCK, {}, {}, rb::CODE_NEED_PIN},
      {rb::ACTION_CHANGE_PIN, "1357", "24x8", rb::CODE_BAD_PIN},
      {rb::ACTION_CHANGE_PIN, "1357", "246810", rb::CODE_PIN_SET},
      {rb::ACTION_UNLOCK, "246810", {}, rb::CODE_OK},
  };
  for (const Step& s : steps)
    EXPECT_EQ(pin_ask(s.action, s.pin, s.new_pin), s.code) << s.action << " " << s.new_pin;
  EXPECT_EQ(failures(), 0);
  EXPECT_TRUE(rb::check_pin(live(), "246810"));
}

// A guild's bank as its stored record holds it, with its PIN.
core::Json guild_bank_with_pin(std::string_view pin) {
  return core::Json{{"bank", {{"pin", rb::make_pin(pin)}}}};
}

// A Guild Bank's PIN is hashed on the hashing threads as the Vault's is: while the thread
// is busy, another session's request is answered first.
TEST_F(VaultPinTest, AnotherSessionIsAnsweredWhileAGuildPinIsHashed) {
  std::promise<void> slow_done;
  bool released = false;
  const auto release = [&] {
    if (!std::exchange(released, true)) slow_done.set_value();
  };
  hashing.submit([held = slow_done.get_future().share()] { held.wait(); });
  Session other = session;
  std::vector<std::string> answered;
  std::optional<std::uint32_t> other_code;
  rig.loop.post([&] {
    other_code = pin_ask(other, rb::ACTION_UNLOCK);
    answered.push_back("other");
    release();
  });
  const bool right = !bank_pin_tried(session, *ctx, guild_bank_key(7), guild_bank_with_pin("2468"), "2468");
  answered.push_back("guild");
  release();
  rig.loop.run_posted();
  EXPECT_TRUE(right);
  EXPECT_EQ(other_code, rb::CODE_OK);
  EXPECT_EQ(answered, (std::vector<std::string>{"other", "guild"}));
  EXPECT_EQ(failures(), 0);
}

// A wrong Guild Bank or pet PIN counts on the character's stored record with the Vault's
// wrong tries, so the fifth wrong one, whichever bank it named, locks the Vault too.
TEST_F(VaultPinTest, WrongGuildAndPetPinsCountWithTheVaultsAndLockAtTheLimit) {
  ASSERT_EQ(pin_ask(rb::ACTION_SET_PIN, {}, "1357"), rb::CODE_PIN_SET);
  const core::Json guild = guild_bank_with_pin("2468");
  const core::Json own = live();
  for (std::int64_t n = 1; n <= rb::MAX_FAILURES; ++n) {
    const auto refused = n % 2 ? bank_pin_tried(session, *ctx, guild_bank_key(7), guild, "1357")
                               : bank_pin_tried(session, *ctx, "own", own, "2468");
    EXPECT_EQ(refused, rb::CODE_WRONG_PIN) << n;
    EXPECT_EQ(failures(), n);
  }
  EXPECT_EQ(pin_ask(rb::ACTION_UNLOCK, "1357"), rb::CODE_LOCKED);
  EXPECT_EQ(bank_pin_tried(session, *ctx, guild_bank_key(7), guild, "2468"), std::nullopt);
  EXPECT_EQ(failures(), rb::MAX_FAILURES);
}

// A PIN guesser who comes back (a new connection, the character entering the world again,
// which clears the stored count), waiting out each delay, meets the server's own count:
// the Vault is locked from that address, and neither the owner at another address nor
// another character's Vault nor the Guild Bank is held back by his guesses.
TEST_F(VaultPinTest, WrongPinsAcrossReconnectsLockTheVaultFromTheAddressAndSlowItElsewhere) {
  test::TempDir auth_dir;
  auth::test_fixture::CountingRandom auth_random;
  auth::Accounts auth_store(auth::Settings{.path = auth_dir / "auth.json",
                                           .save_delay = 0,
                                           .hash_workers = 1,
                                           .iterations = auth::test_fixture::FAST,
                                           .write = {.sync = false}},
                            rig.loop, auth_random);
  ctx->door.accounts = &auth_store;
  const std::string other_id = accounts::test_fixture::identity('b');
  const std::int64_t other = sa::int_field(accounts::create_character(*rig, other_id, "Bo", 0, 0), "id");
  ASSERT_EQ(pin_ask(rb::ACTION_SET_PIN, {}, "1357"), rb::CODE_PIN_SET);
  const auth::Guesses::Limits limits;
  const auto again = [&](std::string_view peer, std::int64_t character) {
    sa::clear_pin_failures(*rig, id, CHAR);  // what entering the world again does
    Session s = session;
    s.peer = std::string(peer);
    s.character = character;
    if (character == other) s.identity = other_id;
    return s;
  };
  ASSERT_EQ(pin_ask(again("10.0.0.1", other), rb::ACTION_SET_PIN, {}, "1357"), rb::CODE_PIN_SET);
  for (int i = 0; i < limits.failures; ++i) {
    rig.loop.advance(i == 0 ? 0.0 : std::ldexp(limits.first_delay, i - 1));
    EXPECT_EQ(pin_ask(again("10.0.0.1", CHAR), rb::ACTION_UNLOCK, "2468"), rb::CODE_WRONG_PIN) << i;
  }
  struct Case {
    const char* what;
    std::string_view peer;
    std::int64_t character;
    std::optional<std::uint32_t> code;
  };
  const std::vector<Case> cases{
      {"the Vault, right PIN, same address", "10.0.0.1", CHAR, rb::CODE_LOCKED},
      {"the Vault from another address", "10.0.0.2", CHAR, rb::CODE_OK},
      {"another character's Vault from the address", "10.0.0.1", other, rb::CODE_OK},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pin_ask(again(c.peer, c.character), rb::ACTION_UNLOCK, "1357"), c.code) << c.what;
  EXPECT_EQ(bank_pin_tried(again("10.0.0.1", CHAR), *ctx, guild_bank_key(7), live(), "1357"), std::nullopt)
      << "a Guild Bank from the address";
  // From elsewhere after the delay; from the address after the lock, on the server's clock.
  rig.loop.advance(std::ldexp(limits.first_delay, limits.failures - 1));
  EXPECT_EQ(pin_ask(again("10.0.0.2", CHAR), rb::ACTION_UNLOCK, "1357"), rb::CODE_OK);
  EXPECT_EQ(pin_ask(again("10.0.0.1", CHAR), rb::ACTION_UNLOCK, "1357"), rb::CODE_LOCKED);
  rig.loop.advance(limits.lock);
  EXPECT_EQ(pin_ask(again("10.0.0.1", CHAR), rb::ACTION_UNLOCK, "1357"), rb::CODE_OK);
}

// A member guessing his guild's PIN from a fresh address for each try, waiting out each
// delay, meets his own count all the same: after the fifth wrong one the bank is locked for
// him wherever he comes from, while another member enters it at once from the same address.
TEST_F(VaultPinTest, AMembersWrongGuildPinsFromManyAddressesLockTheGuildBankForHimAlone) {
  test::TempDir auth_dir;
  auth::test_fixture::CountingRandom auth_random;
  auth::Accounts auth_store(auth::Settings{.path = auth_dir / "auth.json",
                                           .save_delay = 0,
                                           .hash_workers = 1,
                                           .iterations = auth::test_fixture::FAST,
                                           .write = {.sync = false}},
                            rig.loop, auth_random);
  ctx->door.accounts = &auth_store;
  const std::string other_id = accounts::test_fixture::identity('b');
  const std::int64_t other = sa::int_field(accounts::create_character(*rig, other_id, "Bo", 0, 0), "id");
  const core::Json guild = guild_bank_with_pin("2468");
  const auth::Guesses::Limits limits;
  int fresh = 0;
  const auto from = [&](std::int64_t character, std::string peer = {}) {
    sa::clear_pin_failures(*rig, id, CHAR);  // what entering the world again does
    Session s = session;
    s.peer = peer.empty() ? "10.0." + std::to_string(++fresh) + ".1" : std::move(peer);
    s.character = character;
    if (character == other) s.identity = other_id;
    return s;
  };
  for (int i = 0; i < limits.failures; ++i) {
    rig.loop.advance(i == 0 ? 0.0 : std::ldexp(limits.first_delay, i - 1));
    EXPECT_EQ(bank_pin_tried(from(CHAR), *ctx, guild_bank_key(7), guild, "1357"), rb::CODE_WRONG_PIN) << i;
  }
  rig.loop.advance(std::ldexp(limits.first_delay, limits.failures - 1));
  EXPECT_EQ(bank_pin_tried(from(CHAR), *ctx, guild_bank_key(7), guild, "2468"), rb::CODE_LOCKED)
      << "the guesser, right PIN, from yet another address";
  EXPECT_EQ(bank_pin_tried(from(other, "10.0.1.1"), *ctx, guild_bank_key(7), guild, "2468"), std::nullopt)
      << "another member, from the guesser's first address";
  rig.loop.advance(limits.lock);
  EXPECT_EQ(bank_pin_tried(from(CHAR), *ctx, guild_bank_key(7), guild, "2468"), std::nullopt)
      << "the guesser once the lock is over";
}

// A try inside the wait after a wrong PIN is answered with the wait (a System line, and the
// bank asks for the PIN again), not as the lock; each such try is told the same end and
// never lengthens it, so the right PIN opens the bank as soon as that end comes.
TEST_F(VaultPinTest, ATryInsideItsWaitIsToldTheWait) {
  test::TempDir auth_dir;
  auth::test_fixture::CountingRandom auth_random;
  auth::Accounts auth_store(auth::Settings{.path = auth_dir / "auth.json",
                                           .save_delay = 0,
                                           .hash_workers = 1,
                                           .iterations = auth::test_fixture::FAST,
                                           .write = {.sync = false}},
                            rig.loop, auth_random);
  ctx->door.accounts = &auth_store;
  ASSERT_EQ(pin_ask(rb::ACTION_SET_PIN, {}, "1357"), rb::CODE_PIN_SET);
  struct Case {
    double after;
    const char* pin;
    std::uint32_t code;
    const char* told;  // a System line holding this, or none when empty
  };
  const Case cases[] = {
      {0, "2468", rb::CODE_WRONG_PIN, ""},
      {0, "1357", rb::CODE_NEED_PIN, "Please try again in 1 second."},
      {0.5, "1357", rb::CODE_NEED_PIN, "Please try again in 1 second."},
      {0.5, "1357", rb::CODE_OK, ""},
  };
  for (const Case& c : cases) {
    rig.loop.advance(c.after);
    ctx->out.take();
    EXPECT_EQ(pin_ask(rb::ACTION_UNLOCK, c.pin), c.code) << c.pin << " after " << c.after;
    const std::vector<Answer> out = ctx->out.take();
    const Answer* line = find(out, proto::OP_CHAT, proto::SUB_CHAT_LINE);
    if (*c.told == 0) {
      EXPECT_EQ(line, nullptr);
    } else {
      ASSERT_NE(line, nullptr);
      const std::string body(line->body.begin(), line->body.end());
      EXPECT_NE(body.find(c.told), std::string::npos) << body;
    }
  }
}

// A player's PINs go first, in the known lane, for as many as the account's turns there;
// past them, each the right one, they are hashed in the strangers' lane, and still answered.
TEST_F(VaultPinTest, APlayersPinsPastItsTurnsAreHashedWithTheStrangers) {
  ASSERT_EQ(pin_ask(rb::ACTION_SET_PIN, {}, "1357"), rb::CODE_PIN_SET);
  // The lane the next PIN's hash waits in, seen while a slow job holds the worker.
  const auto lane_of_next = [&] {
    return lane_of([&] { EXPECT_EQ(pin_ask(rb::ACTION_UNLOCK, "1357"), rb::CODE_OK); });
  };
  // The PIN's setting took one turn.
  for (int i = 1; i < static_cast<int>(auth::HashPool::KNOWN_TURNS); ++i)
    EXPECT_EQ(lane_of_next(), auth::HashPool::Lane::Known) << i;
  EXPECT_EQ(lane_of_next(), auth::HashPool::Lane::Stranger);
  rig.loop.advance(auth::HashPool::KNOWN_TURN_SECONDS);
  EXPECT_EQ(lane_of_next(), auth::HashPool::Lane::Known) << "a turn came again";
  EXPECT_EQ(failures(), 0);
}

// A guild head's new Guild Bank PINs, made over and over, take the account's turns in the
// known lane as every PIN does; past them they are made in the strangers' lane, still made.
TEST_F(VaultPinTest, AGuildHeadsNewPinsPastItsTurnsAreMadeWithTheStrangers) {
  const auto lane_of_next = [&] {
    return lane_of([&] { EXPECT_TRUE(bank_pin_made(session, *ctx, "2468")); });
  };
  for (int i = 0; i < static_cast<int>(auth::HashPool::KNOWN_TURNS); ++i)
    EXPECT_EQ(lane_of_next(), auth::HashPool::Lane::Known) << i;
  EXPECT_EQ(lane_of_next(), auth::HashPool::Lane::Stranger);
  EXPECT_EQ(lane_of_next(), auth::HashPool::Lane::Stranger);
  rig.loop.advance(auth::HashPool::KNOWN_TURN_SECONDS);
  EXPECT_EQ(lane_of_next(), auth::HashPool::Lane::Known) << "a turn came again";
}

// While the hashing queue is full a PIN request is answered at once with the bank's own
// refusal and nothing changes: no wrong try is counted, no PIN is set or replaced.
TEST_F(VaultPinTest, APinAskedWhileTheHashingQueueIsFullChangesNothing) {
  ASSERT_EQ(pin_ask(rb::ACTION_SET_PIN, {}, "1357"), rb::CODE_PIN_SET);
  std::promise<void> running, free;
  hashing.submit([&running, held = free.get_future().share()] {
    running.set_value();
    held.wait();
  });
  // The worker holds that job before the queue is filled: were it taken later, it would
  // free a place, and a PIN ask would wait there behind it.
  running.get_future().wait();
  while (hashing.submit([] {})) {
  }
  struct Case {
    std::uint32_t action;
    std::string_view pin, new_pin;
    std::uint32_t code;
  };
  for (const Case& c : {Case{rb::ACTION_UNLOCK, "0000", {}, rb::CODE_NEED_PIN},
                        Case{rb::ACTION_UNLOCK, "1357", {}, rb::CODE_NEED_PIN},
                        Case{rb::ACTION_CHANGE_PIN, "1357", "2468", rb::CODE_NEED_PIN}})
    EXPECT_EQ(pin_ask(c.action, c.pin, c.new_pin), c.code) << c.action << " " << c.pin;
  EXPECT_EQ(bank_pin_made(session, *ctx, "2468"), std::nullopt);
  free.set_value();
  // The worker has emptied the queue before the last ask, which would be refused too while
  // the fillers still wait (the bound only guards a hang).
  for (int i = 0; i < 6000 && hashing.waiting() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(hashing.waiting(), 0u);
  EXPECT_EQ(failures(), 0);
  EXPECT_TRUE(rb::check_pin(live(), "1357"));
  EXPECT_EQ(pin_ask(rb::ACTION_UNLOCK, "1357"), rb::CODE_OK);
}

// A new PIN is made off the loop; a text that is not a PIN makes none.
TEST_F(VaultPinTest, APinRecordIsMadeOnlyOfAPin) {
  const std::optional<core::Json> made = bank_pin_made(session, *ctx, "024680");
  ASSERT_TRUE(made);
  EXPECT_TRUE(rb::check_pin(core::Json{{"bank", {{"pin", *made}}}}, "024680"));
  for (const std::string_view bad : {"", "123", "12a4", "1234567"})
    EXPECT_EQ(bank_pin_made(session, *ctx, std::string(bad)), std::nullopt) << bad;
}

// The bank's other actions and the Guild Bank's are not the PIN's: nothing is answered.
TEST_F(VaultPinTest, OtherBankRequestsAreLeftToTheBank) {
  for (const std::uint32_t action :
       {rb::ACTION_CLOSE, rb::ACTION_PUT, rb::ACTION_DEPOSIT, rb::ACTION_PET_UNLOCK})
    EXPECT_EQ(vault_pin(session, *ctx, rb::request_body(action, 1, 1, "1357")), std::nullopt) << action;
  EXPECT_EQ(vault_pin(session, *ctx, rb::request_body(rb::ACTION_SET_PIN, 486, 0, {}, "1357", true)),
            std::nullopt);
  EXPECT_FALSE(rb::has_pin(live()));
}

// A body shorter than the request, or whose PIN runs past its end, is refused with a
// clear error and changes nothing.
TEST_F(VaultPinTest, AShortBodyIsRefused) {
  ASSERT_EQ(pin_ask(rb::ACTION_SET_PIN, {}, "1357"), rb::CODE_PIN_SET);
  const core::Bytes whole = rb::request_body(rb::ACTION_CHANGE_PIN, TELLER, 0, "0000", "2468");
  for (const std::size_t size : {std::size_t{0}, std::size_t{4}, std::size_t{15}, std::size_t{19}}) {
    const core::Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
    EXPECT_THROW(vault_pin(session, *ctx, cut), core::DecodeError) << size;
  }
  EXPECT_EQ(failures(), 0);
  EXPECT_TRUE(rb::check_pin(live(), "1357"));
}

}  // namespace
}  // namespace ks2::server::serve
