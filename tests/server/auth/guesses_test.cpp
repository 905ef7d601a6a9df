#include "server/auth/guesses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "server/auth/addresses.h"
#include "server/auth/codes.h"
#include "server/auth/devices.h"
#include "server/auth/passwords.h"
#include "server/auth/tokens.h"
#include "tests/server/auth/fixture.h"

namespace ks2::server::auth {
namespace {

constexpr auto PASSWORD = Guesses::Secret::Password;
constexpr auto PIN = Guesses::Secret::Pin;

// Code: the owner proves itself with the account's e-mail code (a password reset) from the
// step's address.
enum class Kind { Password, Token, Pin, Code };
enum class Got { In, Wrong, Wait, Locked };

// How a step's tries follow one another: each `after` the one before; each named by its
// number on the subject's end; or each after the delay the run of wrong guesses so far
// asks for (1 s after the first, then doubled).
enum class Repeat { Same, Numbered, Waiting };

// One try, `after` seconds of the fake clock after the one before, made `times` times. A
// password is the account's own when it is "secret1"; a PIN step's `secret` says "right"
// or "wrong"; `by` is who tries a shared bank; `device` the client's device text. A log-in
// that gets in is noted on the account (its address and device), as the door does.
struct Step {
  double after;
  Kind kind;
  std::string_view subject, secret, address;
  Got want;
  int times = 1;
  Repeat repeat = Repeat::Same;
  std::string_view by = {};
  std::string_view device = {};
};

struct Tries {
  test_fixture::Rig rig;
  std::string token;

  Tries() {
    rig.add("ann");
    rig.add("bob");
    token = *issue_token(*rig, "ann");
  }
  double now() const { return rig.loop.clock().now(); }

  Got log_in(Proof proof, std::string_view name, std::string_view secret, std::string_view address,
             std::string_view device) {
    if (const auto wait = log_in_refused(*rig, proof, name, address, now(), device))
      return wait->locked ? Got::Locked : Got::Wait;
    const Answer a =
        proof == Proof::Token ? authenticate_token(*rig, name, secret) : rig.log_in(name, secret);
    log_in_tried(*rig, proof, name, address, a.code != REFUSE_LOGIN, now(), device);
    if (a.code != OK) return Got::Wrong;
    note_login(*rig, *a.record, PeerAddress(address));
    note_device(*rig, *a.record, parse_device(device));
    return Got::In;
  }
  Got pin(std::string_view bank, std::string_view by, bool right, std::string_view address) {
    Guesses& g = rig.accounts->guesses();
    const Guesses::Attempt a{
        .secret = PIN, .target = bank, .address = address, .by = by, .known = true, .trusted = true};
    if (const auto wait = g.refused(a, now())) return wait->locked ? Got::Locked : Got::Wait;
    if (!right) {
      g.failed(a, now());
      return Got::Wrong;
    }
    g.succeeded(a, now());
    return Got::In;
  }
  Got run(const Step& s, const std::string& subject) {
    switch (s.kind) {
      case Kind::Password:
        return log_in(Proof::Password, subject, s.secret, s.address, s.device);
      case Kind::Token:
        return log_in(Proof::Token, subject, token, s.address, s.device);
      case Kind::Code:
        log_in_proved(*rig, subject, s.address, now());
        return Got::In;
      case Kind::Pin:
        return pin(subject, s.by, s.secret == "right", s.address);
    }
    return Got::Wrong;
  }
};

constexpr auto PW = Kind::Password;
constexpr std::string_view DEVICE = "0123456789abcdef0123456789abcdef.fedcba9876543210fedcba9876543210";

// Who gets in, and when, after whose wrong guesses: each case on a fresh account store
// holding "ann" and "bob" (both "secret1") and a saved log-in of ann's.
TEST(AuthGuesses, GuessersAreHeldBackAndPlayersGetIn) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  const std::vector<Case> cases{
      {"a mistyped name locks and slows no account, only its own next try",
       {{0, PW, "anne", "secret1", "10.0.0.1", Got::Wrong},
        {0, PW, "anne", "secret1", "10.0.0.1", Got::Wait, 7},
        {0, PW, "ann", "secret1", "10.0.0.1", Got::In},
        {0, PW, "bob", "secret1", "10.0.0.1", Got::In}}},
      {"a stranger's guesses lock the name from the stranger's address only",
       {{0, PW, "ann", "guess", "10.0.0.1", Got::Wrong, 5, Repeat::Waiting},
        {0, PW, "bob", "secret1", "10.0.0.1", Got::In},
        {60, PW, "ann", "secret1", "10.0.0.1", Got::Locked}}},
      {"the owner at a place he logged in from before, not last, gets in at his first try",
       {{0, PW, "ann", "secret1", "10.0.0.2", Got::In},
        {0, PW, "ann", "secret1", "10.0.0.3", Got::In},
        {0, PW, "ann", "guess", "10.0.0.1", Got::Wrong, 5, Repeat::Waiting},
        {0, PW, "ann", "secret1", "10.0.0.2", Got::In}}},
      {"guesses spread over addresses: every address waits the name's whole run, a minute at most",
       {{0, PW, "ann", "guess", "10.0.1.1", Got::Wrong},
        {0, PW, "ann", "guess", "10.0.1.2", Got::Wait},
        {1, PW, "ann", "guess", "10.0.1.2", Got::Wrong},
        {0, PW, "ann", "guess", "10.0.1.3", Got::Wait},
        {1.5, PW, "ann", "guess", "10.0.1.1", Got::Wait},
        {0.5, PW, "ann", "guess", "10.0.1.1", Got::Wrong},
        {3, PW, "ann", "guess", "10.0.1.5", Got::Wait},
        {1, PW, "ann", "guess", "10.0.1.5", Got::Wrong},
        {8, PW, "ann", "guess", "10.0.1.6", Got::Wrong},
        {16, PW, "ann", "guess", "10.0.1.7", Got::Wrong},
        {31, PW, "ann", "guess", "10.0.1.2", Got::Wait},
        {1, PW, "ann", "guess", "10.0.1.2", Got::Wrong},
        {59, PW, "ann", "guess", "10.0.1.8", Got::Wait},
        {1, PW, "ann", "secret1", "10.0.1.8", Got::In}}},
      {"a right guess ends the delay; a try inside it does not lengthen it",
       {{0, PW, "ann", "guess", "10.0.0.1", Got::Wrong, 3, Repeat::Waiting},
        {4, PW, "ann", "secret1", "10.0.0.1", Got::In},
        {0, PW, "ann", "guess", "10.0.0.1", Got::Wrong},
        {0, PW, "ann", "secret1", "10.0.0.1", Got::Wait},
        {0.5, PW, "ann", "secret1", "10.0.0.1", Got::Wait},
        {0.5, PW, "ann", "secret1", "10.0.0.1", Got::In}}},
      {"the owner who slipped once and polls every half second gets in when the wait ends",
       {{0, PW, "ann", "guess", "127.0.0.1", Got::Wrong},
        {0.5, PW, "ann", "secret1", "127.0.0.1", Got::Wait},
        {0.5, PW, "ann", "secret1", "127.0.0.1", Got::In}}},
      {"polling a guesser's wait wins nothing: the next guess still waits its doubled delay",
       {{0, PW, "ann", "guess", "10.0.2.1", Got::Wrong, 3, Repeat::Waiting},
        {0.05, PW, "ann", "guess", "10.0.2.1", Got::Wait, 70},
        {0.6, PW, "ann", "guess", "10.0.2.1", Got::Wrong},
        {0, PW, "bob", "secret1", "10.0.2.1", Got::In}}},
      {"guesses at names that have no account slow their own pair and the guesser's address as "
       "many names do, never a neighbour at a place he logged in from",
       {{0, PW, "ann", "secret1", "10.0.2.1", Got::In},
        {0, PW, "name", "guess", "10.0.2.1", Got::Wrong, 21, Repeat::Numbered},
        {0, PW, "name", "guess", "10.0.2.1", Got::Wait, 21, Repeat::Numbered},
        {0, PW, "ann", "secret1", "10.0.2.1", Got::In},
        {0, PW, "bob", "secret1", "10.0.2.1", Got::Wait},
        {1, PW, "bob", "secret1", "10.0.2.1", Got::In}}},
      {"a slow guesser from two addresses, polling each wait, keeps the owner out at home never",
       {{0, PW, "ann", "secret1", "10.0.9.9", Got::In},
        {0, PW, "ann", "guess", "10.0.8.1", Got::Wrong},
        {0, PW, "ann", "guess", "10.0.8.2", Got::Wait},
        {0.05, PW, "ann", "guess", "10.0.8.1", Got::Wait, 15},
        {0, PW, "ann", "secret1", "10.0.9.9", Got::In},
        {0.05, PW, "ann", "guess", "10.0.8.2", Got::Wait},
        {0.25, PW, "ann", "guess", "10.0.8.2", Got::Wrong},
        {0, PW, "ann", "secret1", "10.0.9.9", Got::In},
        {60, PW, "ann", "guess", "10.0.8.1", Got::Wrong, 4},
        {60, PW, "ann", "guess", "10.0.8.2", Got::Wrong, 4},
        {0, PW, "ann", "secret1", "10.0.9.9", Got::In}}},
      {"the owner on a device it logged in from gets in at a new address",
       {{0, PW, "ann", "secret1", "10.0.9.9", Got::In, 1, Repeat::Same, {}, DEVICE},
        {0, PW, "ann", "guess", "10.0.8.1", Got::Wrong, 4, Repeat::Waiting},
        {0, PW, "ann", "guess", "10.0.7.7", Got::Wait},
        {0, PW, "ann", "secret1", "10.0.7.7", Got::Wait},
        {0, PW, "ann", "secret1", "10.0.7.7", Got::In, 1, Repeat::Same, {}, DEVICE}}},
      {"a guesser at the owner's own address locks himself out there, never the owner's device",
       {{0, PW, "ann", "secret1", "127.0.0.1", Got::In, 1, Repeat::Same, {}, DEVICE},
        {0, PW, "ann", "guess", "127.0.0.1", Got::Wrong, 5, Repeat::Waiting},
        {60, PW, "ann", "secret1", "127.0.0.1", Got::Locked},
        {0, PW, "ann", "secret1", "127.0.0.1", Got::In, 1, Repeat::Same, {}, DEVICE},
        {0, PW, "ann", "guess", "127.0.0.1", Got::Locked},
        {0, PW, "ann", "guess", "127.0.0.1", Got::Wrong, 1, Repeat::Same, {}, DEVICE},
        {0, PW, "ann", "secret1", "127.0.0.1", Got::Wait, 1, Repeat::Same, {}, DEVICE}}},
      {"the e-mail code lets the owner in from a new address and ends the delay",
       {{0, PW, "ann", "guess", "10.0.8.1", Got::Wrong, 4, Repeat::Waiting},
        {0, PW, "ann", "guess", "10.0.7.7", Got::Wait},
        {0, PW, "ann", "secret1", "10.0.7.7", Got::Wait},
        {1, Kind::Code, "ann", "", "10.0.7.7", Got::In},
        {0, PW, "ann", "secret1", "10.0.7.7", Got::In},
        {0, PW, "ann", "guess", "10.0.8.1", Got::Wait}}},
      {"log-ins by token are never slowed",
       {{0, PW, "ann", "guess", "10.0.3.1", Got::Wrong, 5, Repeat::Waiting},
        {0, Kind::Token, "ann", "", "10.0.3.2", Got::In},
        {0, Kind::Token, "ann", "", "10.0.3.1", Got::In},
        {0, PW, "name", "guess", "10.0.3.1", Got::Wrong, 20, Repeat::Numbered},
        {0, PW, "bob", "secret1", "10.0.3.1", Got::Wait},
        {0, Kind::Token, "ann", "", "10.0.3.1", Got::In}}},
      {"one character's wrong PINs lock no other character's Vault, nor the log-in",
       {{0, Kind::Pin, "vault 1", "wrong", "10.0.4.1", Got::Wrong, 5, Repeat::Waiting},
        {0, Kind::Pin, "vault 2", "right", "10.0.4.1", Got::In},
        {0, PW, "ann", "secret1", "10.0.4.1", Got::In},
        {0, Kind::Pin, "vault 1", "right", "10.0.4.2", Got::In},
        {60, Kind::Pin, "vault 1", "right", "10.0.4.1", Got::Locked},
        {0, Kind::Pin, "vault 1", "right", "10.0.4.2", Got::In}}},
      {"one member's wrong PINs at a Guild Bank lock only that member there",
       {{0, Kind::Pin, "guild 7", "wrong", "10.0.5.1", Got::Wrong, 5, Repeat::Waiting, "ann 1"},
        {0, Kind::Pin, "guild 7", "right", "10.0.5.1", Got::In, 1, Repeat::Same, "bob 2"},
        {0, Kind::Pin, "guild 7", "right", "10.0.5.1", Got::Locked, 1, Repeat::Same, "ann 1"}}},
  };
  for (const Case& c : cases) {
    Tries t;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      for (int n = 0; n < s.times; ++n) {
        t.rig.loop.advance(s.repeat == Repeat::Waiting && n > 0 ? std::ldexp(1.0, n - 1) : s.after);
        const std::string subject =
            std::string(s.subject) + (s.repeat == Repeat::Numbered ? std::to_string(n) : "");
        EXPECT_EQ(t.run(s, subject), s.want)
            << c.what << ", step " << i << " (" << subject << ", try " << n << ")";
      }
    }
  }
}

// Tries asked for side by side before any is told how it went, as a wave of connections
// sends them: each is counted before its hash, so that one pair (and one name, for tries
// the account does not know) is checked one at a time; a try the account knows is never
// held by it; and a known device's text is one pair from whatever address.
TEST(AuthGuesses, ATryIsCountedBeforeItsHash) {
  enum class Op { Ask, Fail, Abandon };
  enum class Want { Go, Wait, Locked };
  struct Event {
    double after;
    Op op;
    std::string_view address;
    Want want = Want::Go;  // of an Ask
    int times = 1;
    bool trusted = false;          // from the account's last address
    std::string_view device = {};  // a device the account knows
  };
  constexpr auto ASK = Op::Ask, FAIL = Op::Fail;
  constexpr auto GO = Want::Go, WAIT = Want::Wait;
  const struct Case {
    const char* what;
    std::vector<Event> events;
  } cases[] = {
      {"a wave at one name from one address is checked one at a time",
       {{0, ASK, "10.0.0.1"},
        {0, ASK, "10.0.0.1", WAIT, 49},
        {0, FAIL, "10.0.0.1"},
        {0, ASK, "10.0.0.1", WAIT},
        {1, ASK, "10.0.0.1"}}},
      {"a wave from many addresses is checked one at a time",
       {{0, ASK, "10.0.1.1"},
        {0, ASK, "10.0.1.2", WAIT, 10},
        {0, ASK, "10.0.1.3", WAIT, 10},
        {0, FAIL, "10.0.1.1"},
        {0, ASK, "10.0.1.1", WAIT},
        {0, ASK, "10.0.1.2", WAIT},
        {1, ASK, "10.0.1.2"},
        {0, ASK, "10.0.1.3", WAIT}}},
      {"a wave never holds a try from where the account logged in",
       {{0, ASK, "10.0.2.1"},
        {0, ASK, "127.0.0.1", GO, 1, true},
        {0, ASK, "10.0.2.2", WAIT},
        {0, FAIL, "10.0.2.1"},
        {0, FAIL, "127.0.0.1", GO, 1, true},
        {0.5, ASK, "127.0.0.2", GO, 1, true}}},
      {"a try whose hash never ran frees what it held",
       {{0, ASK, "10.0.3.1"},
        {0, Op::Abandon, "10.0.3.1"},
        {0, ASK, "10.0.3.1"},
        {0, ASK, "10.0.3.2", WAIT}}},
      {"a known device's text from many addresses is one pair, with its own delays and lock",
       {{0, ASK, "10.0.4.1", GO, 1, false, DEVICE},
        {0, ASK, "10.0.4.2", WAIT, 1, false, DEVICE},
        {0, FAIL, "10.0.4.1", GO, 1, false, DEVICE},
        {0, ASK, "10.0.4.3", WAIT, 1, false, DEVICE},
        {1, FAIL, "10.0.4.4", GO, 1, false, DEVICE},
        {1, ASK, "10.0.4.5", WAIT, 1, false, DEVICE},
        {1, FAIL, "10.0.4.5", GO, 1, false, DEVICE},
        {4, FAIL, "10.0.4.6", GO, 1, false, DEVICE},
        {8, FAIL, "10.0.4.7", GO, 1, false, DEVICE},
        {60, ASK, "10.0.4.8", Want::Locked, 1, false, DEVICE},
        {0, ASK, "127.0.0.1", GO, 1, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Guesses g;
    double now = 1000.0;
    int step = 0;
    for (const Event& e : c.events) {
      now += e.after;
      const std::string by = e.device.empty() ? "" : "device " + std::string(e.device);
      const Guesses::Attempt a{.secret = PASSWORD,
                               .target = "ann",
                               .address = e.address,
                               .by = by,
                               .known = true,
                               .trusted = e.trusted || !e.device.empty(),
                               .anywhere = !e.device.empty()};
      for (int i = 0; i < e.times; ++i) {
        switch (e.op) {
          case Op::Ask: {
            const auto wait = g.refused(a, now);
            const Want got = !wait ? GO : wait->locked ? Want::Locked : WAIT;
            EXPECT_EQ(got, e.want) << "step " << step << ", try " << i;
            break;
          }
          case Op::Fail:
            g.failed(a, now);
            break;
          case Op::Abandon:
            g.abandoned(a);
            break;
        }
      }
      ++step;
    }
  }
}

// Tries held only by another's running check queue for it: those of one pair are served in
// turn, another address's on the name is served after a right guess and told the delay
// after a wrong one, and past the bound a try is told to wait. Each ask's state after each
// step: G let through, Q queued, W told to wait, D told how its check went.
TEST(AuthGuesses, ATryHeldByAnothersCheckQueuesForIt) {
  enum class Op { Ask, Right, Wrong, Drop };
  struct Event {
    Op op;
    std::string_view address = {};  // of an Ask
    int ask = 0;                    // whose check is told, of the others
    int times = 1;
  };
  constexpr auto ASK = Op::Ask;
  const struct Case {
    const char* what;
    std::vector<Event> events;
    std::string_view want;
  } cases[] = {
      {"tries of one pair at one moment are served in turn",
       {{ASK, "127.0.0.1", 0, 3}, {Op::Right, {}, 0}, {Op::Right, {}, 1}},
       "DDG"},
      {"the pair's own queue after a wrong guess is told its delay",
       {{ASK, "10.0.0.1", 0, 2}, {Op::Wrong, {}, 0}},
       "DW"},
      {"another address queued on the name is told the delay after a wrong guess",
       {{ASK, "10.0.0.1"}, {ASK, "10.0.0.2"}, {Op::Wrong, {}, 0}},
       "DW"},
      {"another address queued on the name is served after a right guess",
       {{ASK, "10.0.0.1"}, {ASK, "10.0.0.2"}, {Op::Right, {}, 0}},
       "DG"},
      {"a try let go unhashed wakes the next", {{ASK, "10.0.0.1", 0, 2}, {Op::Drop, {}, 0}}, "DG"},
      {"past the bound a try is told to wait",
       {{ASK, "10.0.0.1", 0, 1 + static_cast<int>(Guesses::WAITERS) + 1}},
       "GQQQQQQQQW"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tries t;
    std::vector<char> state;
    std::vector<std::string> from;
    for (const Event& e : c.events) {
      for (int i = 0; i < e.times; ++i) {
        if (e.op == ASK) {
          const std::size_t me = state.size();
          state.push_back('Q');
          from.emplace_back(e.address);
          log_in_queued(
              *t.rig, Proof::Password, "ann", e.address, [&t] { return t.now(); }, {},
              [&state, me](std::optional<Guesses::Wait> wait) { state[me] = wait ? 'W' : 'G'; });
          continue;
        }
        const auto who = static_cast<std::size_t>(e.ask);
        ASSERT_EQ(state.at(who), 'G');
        state[who] = 'D';
        if (e.op == Op::Drop)
          log_in_abandoned(*t.rig, Proof::Password, "ann", from[who]);
        else
          log_in_tried(*t.rig, Proof::Password, "ann", from[who], e.op == Op::Right, t.now());
      }
    }
    EXPECT_EQ(std::string(state.begin(), state.end()), c.want);
  }
}

// A try from an address that guessed nothing, queued behind another's wrong guess after a
// long run of them, is told the name's delay that holds it, and goes when it ends.
TEST(AuthGuesses, ATryQueuedBehindAnothersWrongGuessIsToldTheWaitThatHoldsIt) {
  Guesses g;
  const double t = 1000.0;
  // The attempt views the address: each caller passes one that outlives the attempt.
  const auto at = [](std::string_view address) {
    return Guesses::Attempt{.secret = PASSWORD, .target = "ann", .address = address, .known = true};
  };
  std::vector<std::string> from;
  for (int i = 0; i < 7; ++i) from.push_back("10.0.1." + std::to_string(i));
  // Each after the name's delay: every address waits it.
  double now = t;
  for (const std::string& f : from) {
    ASSERT_FALSE(g.refused(at(f), now)) << f;
    g.failed(at(f), now);
    now += g.limits().max_delay;
  }
  const Guesses::Attempt guesser = at("10.0.2.1"), owner = at("10.0.3.1");
  ASSERT_FALSE(g.refused(guesser, now));
  ASSERT_TRUE(g.refused(owner, now));
  std::optional<std::optional<Guesses::Wait>> told;
  ASSERT_TRUE(g.queue(owner, now, [&](std::optional<Guesses::Wait> w) { told = w; }));
  g.failed(guesser, now);
  // Woken to ask again, it is told the delay the wrong guess set.
  ASSERT_TRUE(told);
  const std::optional<Guesses::Wait> wait = *told ? *told : g.refused(owner, now);
  ASSERT_TRUE(wait);
  EXPECT_DOUBLE_EQ(wait->seconds, g.limits().max_delay);
  EXPECT_FALSE(g.refused(owner, now + wait->seconds));
}

// Tries queued on every check together stay few, whatever the names and addresses.
TEST(AuthGuesses, TheTriesQueuedOnEveryCheckTogetherAreBounded) {
  Guesses g;
  const double t = 1000.0;
  std::size_t queued = 0;
  for (int name = 0; queued < Guesses::QUEUED_MAX + Guesses::WAITERS; ++name) {
    const std::string target = "name" + std::to_string(name);
    const Guesses::Attempt a{.secret = PASSWORD, .target = target, .address = "10.0.0.1"};
    ASSERT_FALSE(g.refused(a, t));
    for (std::size_t i = 0; i < Guesses::WAITERS; ++i, ++queued) {
      ASSERT_TRUE(g.refused(a, t));
      EXPECT_EQ(g.queue(a, t, [](std::optional<Guesses::Wait>) {}), queued < Guesses::QUEUED_MAX) << queued;
    }
  }
}

// A spray of names, each tried once from an address of its own, keeps the table bounded and
// never forgets a lock before its time.
TEST(AuthGuesses, ASprayOfNamesStaysBoundedAndKeepsTheLocks) {
  Guesses g;
  const double t = 1000.0;
  const Guesses::Attempt ann{.secret = PASSWORD, .target = "ann", .address = "10.0.0.1"};
  for (int i = 0; i < g.limits().failures; ++i) g.failed(ann, t);
  ASSERT_TRUE(g.refused(ann, t) && g.refused(ann, t)->locked);
  for (std::size_t i = 0; i < Guesses::MAX_KEYS; ++i) {
    const std::string n = std::to_string(i);
    const std::string name = "name" + n, address = "addr" + n;
    g.failed({.secret = PASSWORD, .target = name, .address = address}, t + 1);
    EXPECT_LE(g.keys(), Guesses::MAX_KEYS) << i;
  }
  const auto left = g.refused(ann, t + 2);
  ASSERT_TRUE(left);
  EXPECT_TRUE(left->locked);
  EXPECT_FALSE(g.refused(ann, t + g.limits().lock));
}

// Fresh addresses guessing for long past the window, as a guesser spread over many: the
// entries whose window is over go as the table grows, so that it holds at most about twice
// those still live (the tries of the last window), never a table full of spent ones.
TEST(AuthGuesses, FreshAddressesPastTheWindowKeepTheTableNearItsLiveKeys) {
  struct Case {
    std::string_view what;
    Guesses::Secret secret;
    bool known, fresh_names;
    std::size_t keys_per_try;  // the entries one wrong guess of the case keeps live
  };
  const Case cases[] = {
      {"a name that has no account (its pair and its address)", PASSWORD, false, false, 2},
      {"one account's password", PASSWORD, true, false, 2},
      {"a new account's password each time", PASSWORD, true, true, 3},
      {"one account's e-mail code", Guesses::Secret::Code, true, false, 2},
  };
  constexpr int PER_SECOND = 10;
  constexpr int SECONDS = 3000;
  for (const Case& c : cases) {
    Guesses g;
    const double horizon = std::max({g.limits().window, g.limits().forget, g.limits().names_window});
    const std::size_t live = c.keys_per_try * PER_SECOND * static_cast<std::size_t>(horizon + 1) + 1;
    const std::size_t bound = std::max(Guesses::MARK_MIN, 2 * live) + 1;
    std::size_t most = 0;
    for (int i = 0; i < SECONDS * PER_SECOND; ++i) {
      const double now = 1000.0 + i / static_cast<double>(PER_SECOND);
      const std::string address = "10." + std::to_string(i / 65536) + "." + std::to_string(i / 256 % 256) +
                                  "." + std::to_string(i % 256);
      const std::string target = c.fresh_names ? "name" + std::to_string(i) : "ann";
      g.failed({.secret = c.secret, .target = target, .address = address, .known = c.known}, now);
      most = std::max(most, g.keys());
    }
    EXPECT_LE(most, bound) << c.what;
  }
}

// A try refused inside a wait tells the same end each time: polling neither lengthens
// the wait nor locks the pair, however often it comes.
TEST(AuthGuesses, ARefusedTryTellsTheSameEndAndCountsForNothing) {
  Guesses g;
  const Guesses::Attempt owner{.secret = PASSWORD, .target = "ann", .address = "127.0.0.1"};
  const double t = 1000.0;
  g.failed(owner, t);
  for (int i = 1; i < 100; ++i) {
    const double now = t + i * 0.009;
    const auto wait = g.refused(owner, now);
    ASSERT_TRUE(wait) << i;
    EXPECT_FALSE(wait->locked) << i;
    EXPECT_DOUBLE_EQ(now + wait->seconds, t + g.limits().first_delay) << i;
  }
  EXPECT_FALSE(g.refused(owner, t + g.limits().first_delay));
}

// What waits a try, asked without trying: the lock or delay refused() would tell, alike for
// a name that has an account and one that has none; asking holds nothing busy, so the try
// itself goes after as before.
TEST(AuthGuesses, TheWaitIsToldWithoutTryingAndHoldsNothing) {
  struct Case {
    const char* what;
    bool known;
    int wrong;     // wrong guesses of the pair at t
    double later;  // seconds after them it is asked
    std::optional<Guesses::Wait> want;
  };
  const Guesses::Limits limits;
  const std::vector<Case> cases{
      {"never guessed", true, 0, 0.0, std::nullopt},
      {"one wrong guess, at once", true, 1, 0.0, Guesses::Wait{limits.first_delay, false}},
      {"one wrong guess, after its delay", true, 1, limits.first_delay, std::nullopt},
      {"locked", true, limits.failures, 60.0, Guesses::Wait{limits.lock - 60.0, true}},
      {"locked, a name that has no account", false, limits.failures, 60.0,
       Guesses::Wait{limits.lock - 60.0, true}},
      {"after the lock", false, limits.failures, limits.lock, std::nullopt},
  };
  for (const Case& c : cases) {
    Guesses g;
    const Guesses::Attempt a{.secret = PASSWORD, .target = "ann", .address = "10.0.0.1", .known = c.known};
    const double t = 1000.0;
    for (int i = 0; i < c.wrong; ++i) g.failed(a, t);
    const double now = t + c.later;
    for (int twice = 0; twice < 2; ++twice) {
      const auto got = g.waiting(a, now);
      ASSERT_EQ(got.has_value(), c.want.has_value()) << c.what;
      if (!got) continue;
      EXPECT_DOUBLE_EQ(got->seconds, c.want->seconds) << c.what;
      EXPECT_EQ(got->locked, c.want->locked) << c.what;
      EXPECT_FALSE(got->busy) << c.what;
    }
    const auto tried = g.refused(a, now);
    EXPECT_EQ(tried.has_value(), c.want.has_value()) << c.what;
    // A try let go holds its pair busy; asking meanwhile tells no wait of its own for it.
    if (!tried) {
      EXPECT_FALSE(g.waiting(a, now)) << c.what;
    }
  }
}

// The wait a player reads: seconds below a minute, minutes from a minute on.
TEST(AuthGuesses, TheWaitIsToldInSecondsOrMinutes) {
  const std::vector<std::pair<double, std::string>> cases{
      {0.2, "1 second"},  {1.0, "1 second"},   {3.5, "4 seconds"},   {59.5, "60 seconds"},
      {60.0, "1 minute"}, {61.0, "2 minutes"}, {300.0, "5 minutes"},
  };
  for (const auto& [seconds, said] : cases)
    EXPECT_EQ(Guesses::wait_text(seconds), "Too many failed attempts. Please try again in " + said + ".")
        << seconds;
}

// One bound for the name from however many addresses, and the owner never locked out where
// he logged in before: each case on a fresh store of "ann" and "bob".
TEST(AuthGuesses, ManyAddressesShareTheNamesBoundAndTheOwnerIsKnownWhereHeLoggedIn) {
  constexpr double LONG_AGO = static_cast<double>(KNOWN_SECONDS) + 1.0;
  const struct Case {
    const char* what;
    std::vector<Step> steps;
  } cases[] = {
      {"five wrong guesses from five addresses hold a sixth; the owner new there gets in by the code",
       {{0, PW, "ann", "guess", "10.0.1.1", Got::Wrong},
        {1, PW, "ann", "guess", "10.0.1.2", Got::Wrong},
        {2, PW, "ann", "guess", "10.0.1.3", Got::Wrong},
        {4, PW, "ann", "guess", "10.0.1.4", Got::Wrong},
        {8, PW, "ann", "guess", "10.0.1.5", Got::Wrong},
        {0, PW, "ann", "guess", "10.0.1.6", Got::Wait},
        {0, PW, "ann", "secret1", "10.0.1.7", Got::Wait},
        {0, Kind::Code, "ann", "", "10.0.1.7", Got::In},
        {0, PW, "ann", "secret1", "10.0.1.7", Got::In}}},
      {"the owner after a slip at a place he logged in from before, not last, is never held by others",
       {{0, PW, "ann", "secret1", "10.0.2.1", Got::In},
        {0, PW, "ann", "secret1", "10.0.2.2", Got::In},
        {0, PW, "ann", "typo", "10.0.2.1", Got::Wrong},
        {1, PW, "ann", "guess", "10.0.3.1", Got::Wrong},
        {2, PW, "ann", "guess", "10.0.3.2", Got::Wrong},
        {4, PW, "ann", "guess", "10.0.3.3", Got::Wrong},
        {0, PW, "ann", "secret1", "10.0.2.1", Got::In}}},
      {"a place the account logged in from longer ago than it stays known is a new one",
       {{0, PW, "ann", "secret1", "10.0.2.1", Got::In},
        {LONG_AGO, PW, "ann", "guess", "10.0.3.1", Got::Wrong},
        {0, PW, "ann", "secret1", "10.0.2.1", Got::Wait}}},
      {"the account's places are bounded: the oldest of many is forgotten",
       {{0, PW, "ann", "secret1", "10.0.4.0", Got::In},
        {0, PW, "ann", "secret1", "10.0.5.", Got::In, static_cast<int>(PLACES_MAX), Repeat::Numbered},
        {0, PW, "ann", "guess", "10.0.3.1", Got::Wrong},
        {0, PW, "ann", "secret1", "10.0.4.0", Got::Wait}}},
      {"the owner's log-in in the middle of a wave gives the next stranger no fresh start",
       {{0, PW, "ann", "secret1", "10.0.9.9", Got::In},
        {0, PW, "ann", "guess", "10.0.1.1", Got::Wrong},
        {1, PW, "ann", "guess", "10.0.1.2", Got::Wrong},
        {2, PW, "ann", "guess", "10.0.1.3", Got::Wrong},
        {0, PW, "ann", "secret1", "10.0.9.9", Got::In},
        {0, PW, "ann", "guess", "10.0.1.4", Got::Wait},
        {3, PW, "ann", "guess", "10.0.1.4", Got::Wait},
        {1, PW, "ann", "guess", "10.0.1.4", Got::Wrong},
        {0, PW, "ann", "secret1", "10.0.9.9", Got::In},
        {0, PW, "ann", "guess", "10.0.1.5", Got::Wait}}},
      {"a stranger holding the owner's device text locks it elsewhere, never at the owner's place",
       {{0, PW, "ann", "secret1", "10.0.2.1", Got::In, 1, Repeat::Same, {}, DEVICE},
        {0, PW, "ann", "guess", "10.0.6.1", Got::Wrong, 5, Repeat::Waiting, {}, DEVICE},
        {60, PW, "ann", "secret1", "10.0.6.2", Got::Locked, 1, Repeat::Same, {}, DEVICE},
        {0, PW, "ann", "secret1", "10.0.2.1", Got::In, 1, Repeat::Same, {}, DEVICE}}},
  };
  for (const Case& c : cases) {
    Tries t;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      for (int n = 0; n < s.times; ++n) {
        t.rig.loop.advance(s.repeat == Repeat::Waiting && n > 0 ? std::ldexp(1.0, n - 1) : s.after);
        const std::string subject = std::string(s.subject);
        Step one = s;
        const std::string address =
            std::string(s.address) + (s.repeat == Repeat::Numbered ? std::to_string(n) : "");
        one.address = address;
        EXPECT_EQ(t.run(one, subject), s.want)
            << c.what << ", step " << i << " (" << address << ", try " << n << ")";
      }
    }
  }
}

// A fresh address a second at one name, for ten minutes: the name's run of delays bounds
// them all together, a guess a minute once it is at its longest.
TEST(AuthGuesses, AFreshAddressEachSecondGetsFewGuesses) {
  Tries t;
  int hashed = 0;
  for (int i = 0; i < 600; ++i) {
    t.rig.loop.advance(1.0);
    const std::string from = "10." + std::to_string(i / 250) + "." + std::to_string(i % 250) + ".9";
    hashed += t.log_in(Proof::Password, "ann", "guess", from, {}) == Got::Wrong ? 1 : 0;
  }
  EXPECT_LE(hashed, 20);
  EXPECT_GE(hashed, 7);
}

// One address trying a fresh name every 50 ms for half a minute: past the address's 20
// names guessed wrong its tries wait a doubling delay, whether the names have accounts or
// not, so that it makes few hashes either way and its slowing tells no name.
TEST(AuthGuesses, AnAddressSprayingNamesMakesFewHashesWhetherTheNamesHaveAccountsOrNot) {
  struct Case {
    const char* what;
    int with_account;  // of each ten names tried, those that are accounts'
  };
  constexpr int TRIES = 600;
  for (const Case& c : {Case{"names that have no account", 0}, Case{"names half of them accounts'", 5},
                        Case{"names of accounts", 10}}) {
    Tries t;
    for (int i = 0; i < TRIES; ++i)
      if (i % 10 < c.with_account) t.rig.add("name" + std::to_string(i));
    int hashed = 0;
    for (int i = 0; i < TRIES; ++i) {
      t.rig.loop.advance(0.05);
      hashed += t.log_in(Proof::Password, "name" + std::to_string(i), "guess", "10.0.7.1", {}) == Got::Wrong;
    }
    // 20 names, the one past them, then one after each doubled wait: 1, 2, 4, 8 and 16 s.
    EXPECT_LE(hashed, 27) << c.what;
    EXPECT_GE(hashed, 21) << c.what;
  }
}

// Strangers' wrong codes from many addresses never hold the owner's right code where he
// logged in before, even after a slip of his own there; a stranger new to the name is held.
TEST(AuthGuesses, StrangersWrongCodesNeverHoldTheOwnerAtHisPlace) {
  for (const std::string_view home : {"10.0.2.1", "10.0.2.2"}) {
    SCOPED_TRACE(home);
    Tries t;
    const auto in = t.rig.log_in("ann", "secret1");
    ASSERT_EQ(in.code, OK);
    note_login(*t.rig, *in.record, PeerAddress("10.0.2.1"));
    if (home == "10.0.2.2") note_login(*t.rig, *in.record, PeerAddress("10.0.2.2"));
    // Its last address is 10.0.2.2 in the second round: 10.0.2.1 is known from before.
    const auto try_code = [&](std::string_view from, bool right) {
      const auto wait = code_refused(*t.rig, "reset", "ann", from, t.now());
      if (!wait) code_tried(*t.rig, "reset", "ann", from, right, t.now());
      return wait;
    };
    ASSERT_FALSE(try_code("10.0.2.1", false));
    for (int round = 0; round < 5; ++round)
      for (int a = 0; a < 10; ++a) {
        try_code("10.0.7." + std::to_string(a), false);
        t.rig.loop.advance(0.1);
      }
    EXPECT_TRUE(try_code("10.0.8.1", false)) << "a stranger new to the name";
    t.rig.loop.advance(1.0);
    EXPECT_FALSE(try_code("10.0.2.1", true)) << "the owner at his place";
  }
}

}  // namespace
}  // namespace ks2::server::auth
