#include "server/auth/ask_budget.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace ks2::server::auth {
namespace {

const AskBudget::Pace ADDRESS{3, 600}, NETWORK{6, 300}, HOST{20, 60};
constexpr double RESERVE = 5;

// Floods of asks within one second, each case from addresses of its own shape: each is
// answered up to the bound its shape meets, then refused with the wait of that bound; a
// newcomer from another network is then still answered unless the flood took a fresh
// network for every ask.
TEST(AskBudget, EachBoundHoldsItsFloodAndANewcomerKeepsTheHostsLastPlaces) {
  const struct Case {
    const char* what;
    std::function<std::string(int)> from;
    int answered;      // of 200 asks
    double wait;       // the wait told the first refused
    bool host;         // the host's places held it
    bool newcomer_in;  // a newcomer from 10.200.0.1 after it is answered
  } cases[] = {
      {"one address", [](int) { return std::string("10.0.0.1"); }, 3, 600, false, true},
      {"one network", [](int i) { return "10.0.0." + std::to_string(i); }, 6, 300, false, true},
      {"a few networks, many addresses each",
       [](int i) { return "10.0." + std::to_string(i % 5) + "." + std::to_string(i); }, 15, 60, true, true},
      {"a fresh network each ask",
       [](int i) { return "10." + std::to_string(i / 200) + "." + std::to_string(i % 200) + ".1"; }, 20, 60,
       true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AskBudget b(ADDRESS, NETWORK, HOST, RESERVE);
    const double t = 1000.0;
    int answered = 0;
    std::optional<AskBudget::Wait> first;
    for (int i = 0; i < 200; ++i) {
      const auto wait = b.take(c.from(i), t);
      if (!wait) {
        ++answered;
      } else if (!first) {
        first = wait;
      }
    }
    EXPECT_EQ(answered, c.answered);
    ASSERT_TRUE(first);
    EXPECT_NEAR(first->seconds, c.wait, 1e-6);
    EXPECT_EQ(first->host, c.host);
    EXPECT_EQ(!b.take("10.200.0.1", t).has_value(), c.newcomer_in);
  }
}

// Places come back at each table's pace; an ask refused by one table takes nothing of the
// others.
TEST(AskBudget, PlacesComeBackAndARefusalTakesNothing) {
  AskBudget b(ADDRESS, NETWORK, HOST, RESERVE);
  const double t = 1000.0;
  for (int i = 0; i < 3; ++i) ASSERT_FALSE(b.take("10.0.0.1", t));
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(b.take("10.0.0.1", t)) << "past its address's places";
  // Its network's other places are all still there.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(b.take("10.0.0." + std::to_string(2 + i), t)) << i;
  EXPECT_TRUE(b.take("10.0.0.9", t));
  EXPECT_TRUE(b.take("10.0.0.1", t + 599));
  EXPECT_FALSE(b.take("10.0.0.1", t + 600)) << "one came back";
  EXPECT_TRUE(b.take("10.0.0.1", t + 600));
}

// A spray of addresses keeps the table bounded.
TEST(AskBudget, ASprayOfAddressesStaysBounded) {
  AskBudget b(ADDRESS, NETWORK, {1e9, 1}, 0, 1000);
  for (int i = 0; i < 5000; ++i) (void)b.take("a" + std::to_string(i), 1000.0 + i * 1e-3);
  EXPECT_LE(b.kept(), 1000u);
}

}  // namespace
}  // namespace ks2::server::auth
