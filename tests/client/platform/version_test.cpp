/*
 * Checks how version text becomes a list of numbers and which versions count as recent enough.
 */
#include "client/platform/version.h"

#include <gtest/gtest.h>

namespace ks2::client::version {
namespace {

using V = std::vector<std::int64_t>;

TEST(Version, Parse) {
  EXPECT_EQ(parse("1.3.20.1"), (V{1, 3, 20, 1}));
  EXPECT_EQ(parse("  2.0 "), (V{2, 0}));
  EXPECT_EQ(parse("01.3"), (V{1, 3}));
  EXPECT_EQ(parse("1. 3 .+2"), (V{1, 3, 2}));
  // One bad part spoils the whole text.
  for (const char* bad : {"", "1..2", "1.3a", ".", "1.", "- 1"}) EXPECT_EQ(parse(bad), V{0}) << bad;
  EXPECT_EQ(parse(std::nullopt), V{0});
}

TEST(Version, Supported) {
  EXPECT_EQ(VERSION, MIN_SUPPORTED);
  for (const char* ok : {"1.3.20.1", "1.3.20.1.0", "1.3.21", "2"}) EXPECT_TRUE(supported(ok)) << ok;
  for (const char* old : {"1.3.20", "1.3.19.9", "", "junk"}) EXPECT_FALSE(supported(old)) << old;
  EXPECT_FALSE(supported(std::nullopt));
}

}  // namespace
}  // namespace ks2::client::version
