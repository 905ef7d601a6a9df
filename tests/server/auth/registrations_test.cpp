#include "server/auth/registrations.h"

#include <gtest/gtest.h>

#include <string>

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
  EXPECT_DOUBLE_EQ(*wait, Registrations::EVERY);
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

// A spray of addresses keeps the table bounded.
TEST(Registrations, ASprayOfAddressesStaysBounded) {
  Registrations r;
  for (std::size_t i = 0; i < Registrations::ADDRESSES + 100; ++i)
    EXPECT_FALSE(r.refused("a" + std::to_string(i), 1000.0 + static_cast<double>(i) * 1e-3));
  EXPECT_LE(r.addresses(), Registrations::ADDRESSES);
}

}  // namespace
}  // namespace ks2::server::auth
