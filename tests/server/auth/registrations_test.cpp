#include "server/auth/registrations.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ks2::server::auth {
namespace {

// A crowd from one address is served up to the burst, then one new account every few
// seconds; another address has places of its own.
TEST(Registrations, NewAccountsFromOneAddressGoAtAPace) {
  Registrations r;
  const double t = 1000.0;
  for (int i = 0; i < static_cast<int>(Registrations::BURST); ++i)
    EXPECT_FALSE(r.refused("10.0.0.1", t)) << i;
  const auto wait = r.refused("10.0.0.1", t);
  ASSERT_TRUE(wait);
  EXPECT_DOUBLE_EQ(wait->seconds, Registrations::EVERY);
  EXPECT_FALSE(wait->host);
  EXPECT_FALSE(r.refused("10.0.0.2", t)) << "another address";
  struct Step {
    double at;
    bool refused;
  };
  const Step steps[] = {
      {Registrations::EVERY - 0.5, true}, {Registrations::EVERY, false},
      {Registrations::EVERY + 1.0, true}, {3 * Registrations::EVERY, false},
      {3 * Registrations::EVERY, false},  {3 * Registrations::EVERY, true},  // two came back by then
  };
  for (const Step& s : steps) EXPECT_EQ(r.refused("10.0.0.1", t + s.at).has_value(), s.refused) << s.at;
  EXPECT_EQ(registration_wait_text(4.2), "Too many new accounts from here. Please try again in 5 seconds.");
  EXPECT_EQ(registration_wait_text(0.3), "Too many new accounts from here. Please try again in 1 second.");
}

// Many addresses gain nothing over one on the whole host: once its burst is spent down to
// the newcomers' reserve, a fresh address of a network that made accounts is refused too,
// with the same words, until a place comes back; a registration the host refused spends
// nothing of its address's places; and a steady honest crowd, one new account a second
// from addresses of its own, never meets the pace.
TEST(Registrations, NewAccountsOnTheWholeHostGoAtAPace) {
  Registrations r;
  const double t = 1000.0;
  const int per = static_cast<int>(Registrations::BURST);
  const int shared = static_cast<int>(Registrations::HOST_BURST - Registrations::HOST_RESERVE);
  int made = 0;
  for (int address = 0; address < 8; ++address)
    for (int i = 0; i < per; ++i) made += r.refused("127.0.0." + std::to_string(address + 2), t) ? 0 : 1;
  EXPECT_EQ(made, shared);
  const auto fresh = r.refused("127.0.0.200", t);
  ASSERT_TRUE(fresh);
  EXPECT_TRUE(fresh->host);
  EXPECT_DOUBLE_EQ(fresh->seconds, Registrations::HOST_EVERY);
  EXPECT_TRUE(r.refused("127.0.0.9", t + Registrations::HOST_EVERY / 2));
  EXPECT_FALSE(r.refused("127.0.0.200", t + Registrations::HOST_EVERY)) << "a place came back";
  EXPECT_TRUE(r.refused("127.0.0.201", t + Registrations::HOST_EVERY));
  // Refused by the host however often, an address keeps its own places: once the host's
  // came back, it makes its whole burst.
  for (int i = 0; i < per; ++i) EXPECT_TRUE(r.refused("127.0.0.202", t + Registrations::HOST_EVERY)) << i;
  const double later = t + (Registrations::HOST_BURST + 1) * Registrations::HOST_EVERY;
  for (int i = 0; i < per; ++i) EXPECT_FALSE(r.refused("127.0.0.202", later)) << i;
  // One a second, each from an address of its own, for an hour: never refused.
  Registrations crowd;
  int refused = 0;
  for (int i = 0; i < 3600; ++i)
    refused +=
        crowd.refused("10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250), t + i) ? 1 : 0;
  EXPECT_EQ(refused, 0);
}

// A spray of addresses keeps the table bounded.
TEST(Registrations, ASprayOfAddressesStaysBounded) {
  Registrations r(Registrations::BURST, 1e9);  // a host that takes the whole spray
  for (std::size_t i = 0; i < Registrations::ADDRESSES + 100; ++i)
    EXPECT_FALSE(r.refused("a" + std::to_string(i), 1000.0 + static_cast<double>(i) * 1e-3));
  EXPECT_LE(r.addresses(), Registrations::ADDRESSES);
}

// A few addresses keeping the host's pace spent never keep a newcomer out: each case is a
// flood of registrations, every address of it asking once a second for ten minutes, and
// then a newcomer from an address and network of his own. A network makes twice an
// address's burst; the host's last places are a newcomer's.
TEST(Registrations, AFloodFromAFewAddressesLeavesANewcomerHisPlace) {
  const struct Case {
    const char* what;
    std::vector<std::string> flood;
    int most;  // the flood's accounts at most
  } cases[] = {
      {"forty addresses of one network",
       {},
       static_cast<int>(2 * Registrations::BURST + 600 / Registrations::GROUP_EVERY)},
      {"forty addresses of forty networks",
       {},
       static_cast<int>(Registrations::HOST_BURST - Registrations::HOST_RESERVE +
                        600 / Registrations::HOST_EVERY)},
  };
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(c.what);
    Registrations r;
    const double t = 1000.0;
    int made = 0;
    for (int second = 0; second < 600; ++second)
      for (int a = 0; a < 40; ++a) {
        const std::string from =
            k == 0 ? "127.0.9." + std::to_string(a) : "127.0." + std::to_string(a) + ".1";
        made += r.refused(from, t + second) ? 0 : 1;
      }
    EXPECT_LE(made, c.most);
    for (const std::string_view newcomer : {"127.0.200.1", "10.1.2.3", "2001:db8:7::1"})
      EXPECT_FALSE(r.refused(newcomer, t + 600)) << newcomer;
  }
}

// That an e-mail address is another account's is told an address EMAIL_BURST times, its
// network twice that, then one answer comes back every EMAIL_EVERY (a network's twice as
// fast); past the budget the wait is told instead, and neither spends a place of the pace.
TEST(Registrations, TheAnswerThatAnAddressIsHeldGoesOnABudget) {
  using R = Registrations;
  Registrations r;
  const double t = 1000.0;
  const struct Ask {
    const char* what;
    const char* from;
    double at;
    double wait;  // 0: told the address is held
  } asks[] = {
      {"a newcomer's first", "10.0.0.1", 0, 0},
      {"his second", "10.0.0.1", 0, 0},
      {"his third", "10.0.0.1", 0, 0},
      {"past the address's budget", "10.0.0.1", 0, R::EMAIL_EVERY},
      {"a neighbour", "10.0.0.2", 0, 0},
      {"a neighbour again", "10.0.0.2", 0, 0},
      {"the network's last", "10.0.0.3", 0, 0},
      {"past the network's budget", "10.0.0.4", 0, R::EMAIL_GROUP_EVERY},
      {"another network", "10.0.1.1", 0, 0},
      {"an IPv6 network", "2001:db8:7::1", 0, 0},
      {"the network's answer came back", "10.0.0.4", R::EMAIL_GROUP_EVERY, 0},
      {"the address's not yet", "10.0.0.1", R::EMAIL_GROUP_EVERY, R::EMAIL_EVERY / 2},
      {"both came back", "10.0.0.1", R::EMAIL_EVERY, 0},
      {"and are spent again", "10.0.0.1", R::EMAIL_EVERY, R::EMAIL_EVERY},
  };
  for (const Ask& a : asks) {
    const auto wait = r.email_held_refused(a.from, t + a.at);
    EXPECT_EQ(wait.has_value(), a.wait > 0) << a.what;
    if (wait && a.wait > 0) {
      EXPECT_NEAR(wait->seconds, a.wait, 1e-6) << a.what;
    }
  }
  // None of it spent a place of the pace of new accounts.
  for (int i = 0; i < static_cast<int>(R::BURST); ++i)
    EXPECT_FALSE(r.refused("10.0.0.1", t + 2 * R::EMAIL_EVERY)) << i;
  // A spray of addresses keeps its table bounded.
  for (std::size_t i = 0; i < R::ADDRESSES + 100; ++i)
    (void)r.email_held_refused("b" + std::to_string(i), t + 1e5 + static_cast<double>(i) * 1e-3);
  EXPECT_LE(r.told_addresses(), R::ADDRESSES);
}

// That an e-mail address is another account's, asked from many networks at one moment: a
// fresh network each ask is told the host's EMAIL_HOST_BURST times, a few networks of many
// addresses each their networks' answers down to the host's reserve, which a newcomer from
// another network still gets; past them the host's wait, one answer back every
// EMAIL_HOST_EVERY.
TEST(Registrations, TheAnswerThatAnAddressIsHeldHasAHostWideBudget) {
  using R = Registrations;
  const struct Case {
    const char* what;
    std::string (*from)(int);
    double told;
    bool newcomer_told;
  } cases[] = {
      {"a fresh network each ask",
       [](int i) { return "10." + std::to_string(i / 200) + "." + std::to_string(i % 200) + ".1"; },
       R::EMAIL_HOST_BURST, false},
      {"two networks, many addresses each",
       [](int i) { return "10.0." + std::to_string(i % 2) + "." + std::to_string(i); },
       R::EMAIL_HOST_BURST - R::EMAIL_HOST_RESERVE, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Registrations r;
    const double t = 1000.0;
    int told = 0;
    for (int i = 0; i < 400; ++i) told += r.email_held_refused(c.from(i), t) ? 0 : 1;
    EXPECT_EQ(told, static_cast<int>(c.told));
    const auto newcomer = r.email_held_refused("10.250.0.1", t);
    EXPECT_EQ(!newcomer.has_value(), c.newcomer_told);
    if (newcomer) {
      EXPECT_TRUE(newcomer->host);
      EXPECT_NEAR(newcomer->seconds, R::EMAIL_HOST_EVERY, 1e-6);
    }
    EXPECT_FALSE(r.email_held_refused("10.251.0.1", t + R::EMAIL_HOST_EVERY)) << "one came back";
  }
}

// The network an address is counted in.
TEST(Registrations, AnAddressesNetwork) {
  const std::pair<const char*, const char*> cases[] = {{"10.1.2.3", "10.1.2"},
                                                       {"2001:db8:7:1::5", "2001:db8:7"},
                                                       {"::1", "::1"},
                                                       {"::ffff:10.1.2.3", "::ffff:10.1.2"},
                                                       {"local", "local"}};
  for (const auto& [address, network] : cases) EXPECT_EQ(network_of(address), network) << address;
}

}  // namespace
}  // namespace ks2::server::auth
