// The one connection an account may have: a hold taken is refused to a second taker until
// it is let go (by its end or by a move), a taker that waits gets it once another thread
// lets it go, and the operator's ask to end a held connection goes with the hold.
#include "server/serve/online_hold.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>
#include <utility>

namespace ks2::server::serve {
namespace {

using std::chrono::milliseconds;

TEST(OnlineHold, AHeldAccountIsRefusedUntilItsHoldIsLetGo) {
  OnlineAccounts online;
  std::optional<OnlineAccounts::Hold> first = online.take(7, milliseconds(0));
  ASSERT_TRUE(first);
  EXPECT_TRUE(online.held(7));
  EXPECT_FALSE(online.take(7, milliseconds(0)));
  EXPECT_TRUE(online.take(8, milliseconds(0))) << "another account is its own";
  // A hold moved keeps the account held; the one moved from lets nothing go.
  OnlineAccounts::Hold moved = std::move(*first);
  first.reset();
  EXPECT_TRUE(online.held(7));
  EXPECT_EQ(moved.account(), 7);
  moved = std::move(*online.take(9, milliseconds(0)));  // taking another lets the first go
  EXPECT_FALSE(online.held(7));
  EXPECT_TRUE(online.held(9));
  EXPECT_TRUE(online.take(7, milliseconds(0)));
}

TEST(OnlineHold, AWaitingTakerGetsTheAccountOnceItIsLetGo) {
  OnlineAccounts online;
  std::optional<OnlineAccounts::Hold> first = online.take(7, milliseconds(0));
  ASSERT_TRUE(first);
  std::optional<OnlineAccounts::Hold> second;
  std::thread waiter([&] { second = online.take(7, milliseconds(60'000)); });
  first.reset();
  waiter.join();
  EXPECT_TRUE(second);
  EXPECT_TRUE(online.held(7));
}

TEST(OnlineHold, TheAskToEndGoesWithTheHold) {
  OnlineAccounts online;
  online.cut(7, "not held");
  EXPECT_FALSE(online.cut_asked(7)) << "an account not held is asked nothing";
  std::optional<OnlineAccounts::Hold> hold = online.take(7, milliseconds(0));
  EXPECT_FALSE(online.cut_asked(7));
  online.cut(7, "You are banned.");
  EXPECT_EQ(online.cut_asked(7), "You are banned.");
  hold.reset();
  EXPECT_FALSE(online.cut_asked(7));
  hold = online.take(7, milliseconds(0));
  EXPECT_FALSE(online.cut_asked(7)) << "the next log-in starts unasked";
}

// Two asks in a row (a ban, then the deletion of the account at once): the first words
// that say something are the ones the player reads.
TEST(OnlineHold, TheFirstWordsAskedStand) {
  struct Case {
    const char* what;
    std::vector<std::string> asks;
    std::string said;
  };
  const Case cases[] = {
      {"a ban, then a deletion",
       {"This account is banned permanently.", ""},
       "This account is banned permanently."},
      {"a deletion, then a ban",
       {"", "This account is banned permanently."},
       "This account is banned permanently."},
      {"two bans",
       {"This account is banned until 1 May.", "This connection is banned permanently."},
       "This account is banned until 1 May."},
      {"a deletion alone", {"", ""}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OnlineAccounts online;
    const std::optional<OnlineAccounts::Hold> hold = online.take(7, milliseconds(0));
    for (const std::string& line : c.asks) online.cut(7, line);
    EXPECT_EQ(online.cut_asked(7), c.said);
  }
}

}  // namespace
}  // namespace ks2::server::serve
