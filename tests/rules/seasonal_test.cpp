/*
 * Checks season names against the bits of a flag number: 1 turns on winter_maps, 2 turns on
 * christmas, and 3 still includes christmas.
 */
#include "rules/seasonal.h"

#include <gtest/gtest.h>

#include "core/error.h"

namespace ks2::rules::seasonal {
namespace {

TEST(Seasonal, FlagBits) {
  EXPECT_FALSE(on(0, "winter_maps"));
  EXPECT_TRUE(on(1, "winter_maps"));
  EXPECT_FALSE(on(1, "christmas"));
  EXPECT_TRUE(on(2, "christmas"));
  EXPECT_TRUE(on(3, "christmas"));
  // An unknown name gives null from find but throws from on, even with flags set.
  EXPECT_EQ(find("midsummer"), nullptr);
  EXPECT_THROW(on(3, "midsummer"), core::NotFoundError);
}

}  // namespace
}  // namespace ks2::rules::seasonal
