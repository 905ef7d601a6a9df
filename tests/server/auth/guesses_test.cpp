#include "server/auth/guesses.h"

#include <gtest/gtest.h>

#include <string>

namespace ks2::server::auth {
namespace {

constexpr auto PASSWORD = Guesses::Secret::Password;
constexpr auto PIN = Guesses::Secret::Pin;

// A spray of names, each tried once from an address of its own, keeps the table bounded and
// never forgets a lock before its time.
TEST(AuthGuesses, ASprayOfNamesStaysBoundedAndKeepsTheLocks) {
  Guesses g;
  const double t = 1000.0;
  for (int i = 0; i < g.limits().failures; ++i) g.failed(PASSWORD, "ann", "10.0.0.1", t);
  ASSERT_TRUE(g.locked(PASSWORD, "ann", "10.9.9.9", t));
  for (std::size_t i = 0; i < Guesses::MAX_KEYS; ++i) {
    const std::string n = std::to_string(i);
    g.failed(PASSWORD, "name" + n, "addr" + n, t + 1);
    EXPECT_LE(g.keys(), Guesses::MAX_KEYS) << i;
  }
  EXPECT_TRUE(g.locked(PASSWORD, "ann", "10.9.9.9", t + 2));
  EXPECT_FALSE(g.locked(PASSWORD, "ann", "10.9.9.9", t + g.limits().lock));
}

// Passwords and PINs are counted apart.
TEST(AuthGuesses, AGuessedPinDoesNotLockTheLogIn) {
  Guesses g;
  for (int i = 0; i < g.limits().failures; ++i) g.failed(PIN, "7", "10.0.0.1", 5.0);
  EXPECT_TRUE(g.locked(PIN, "7", "10.0.0.1", 5.0));
  EXPECT_FALSE(g.locked(PASSWORD, "7", "10.0.0.1", 5.0));
}

}  // namespace
}  // namespace ks2::server::auth
