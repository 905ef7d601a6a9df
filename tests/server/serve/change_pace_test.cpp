// The change pace is the account's: a burst, then the refill, kept by the server across the
// account's connections; the client's own reports, reading rows and a connection before its
// log-in never take from it; the accounts kept stay bounded.
#include "server/serve/change_pace.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "proto/messages.h"
#include "proto/qkframe.h"
#include "server/serve/online_hold.h"

namespace ks2::server::serve {
namespace {

Session logged_in(std::int64_t account) {
  Session s;
  s.stage = Stage::World;
  s.account = account;
  return s;
}

const proto::QKFrame MOVE{0, proto::SUB_BANK_REQUEST, proto::OP_STATUS};

// Each case spends the burst on one connection and then asks again at once: a new
// connection of the same account (from the same address or another) finds the bucket as the
// last left it; another account's is its own.
TEST(ChangePaces, ANewConnectionFindsItsAccountsBucketAsTheLastLeftIt) {
  const struct Case {
    const char* what;
    std::int64_t second_account;
    double after;  // seconds after the burst
    int let;       // of CHANGE_BURST asked on the second connection
  } cases[] = {
      {"the same account at once", 7, 0.0, 0},
      {"the same account a second later", 7, 1.0, static_cast<int>(CHANGE_REFILL)},
      {"the same account once refilled", 7, CHANGE_BURST / CHANGE_REFILL, static_cast<int>(CHANGE_BURST)},
      {"another account", 8, 0.0, static_cast<int>(CHANGE_BURST)},
  };
  const Row changing{};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OnlineAccounts online;
    const double t = 1000.0;
    {
      ChangePace first(online.paces());
      for (int i = 0; i < static_cast<int>(CHANGE_BURST); ++i)
        ASSERT_TRUE(first.let(changing, logged_in(7), MOVE, t));
      EXPECT_FALSE(first.let(changing, logged_in(7), MOVE, t));
    }
    ChangePace second(online.paces());
    int let = 0;
    for (int i = 0; i < static_cast<int>(CHANGE_BURST); ++i)
      let += second.let(changing, logged_in(c.second_account), MOVE, t + c.after) ? 1 : 0;
    EXPECT_EQ(let, c.let);
  }
}

// What never takes a change: a row that only reads, the client's own reports, a connection
// before its log-in.
TEST(ChangePaces, OnlyALoggedInAccountsChangesTakeFromIt) {
  OnlineAccounts online;
  ChangePace pace(online.paces());
  const Row reading{.flags = READS_ONLY};
  const proto::QKFrame tick{0, proto::SUB_POSITION_TICK, proto::OP_WORLD};
  Session before;
  before.stage = Stage::Account;
  for (int i = 0; i < 3 * static_cast<int>(CHANGE_BURST); ++i) {
    EXPECT_TRUE(pace.let(reading, logged_in(7), MOVE, 1000.0));
    EXPECT_TRUE(pace.let(Row{}, logged_in(7), tick, 1000.0));
    EXPECT_TRUE(pace.let(Row{}, before, MOVE, 1000.0));
  }
  EXPECT_EQ(online.paces().kept(), 0u);
}

// Accounts whose buckets are full again are forgotten: a spray of accounts, each changing
// once, leaves the table bounded by those changed lately; a clock set back refills nothing.
TEST(ChangePaces, TheAccountsKeptStayBounded) {
  AccountPaces paces;
  for (int i = 0; i < 20'000; ++i) ASSERT_TRUE(paces.take(i, 1000.0 + i));
  EXPECT_LE(paces.kept(), 2048u);
  for (int i = 0; i < static_cast<int>(CHANGE_BURST); ++i) ASSERT_TRUE(paces.take(-1, 50'000.0));
  EXPECT_FALSE(paces.take(-1, 40'000.0)) << "a clock set back";
  EXPECT_FALSE(paces.take(-1, 40'000.05));
  EXPECT_TRUE(paces.take(-1, 40'000.25));
}

}  // namespace
}  // namespace ks2::server::serve
