/*
 * Checks the gem sack: how many gem minutes have passed between two times, how long such a minute
 * is, which items are gem sacks, and which gems come out when mined ones are identified. The
 * length of the minute comes from an environment variable and feeds the count of minutes due, so
 * the fixture resets it around each test.
 */
#include "rules/mines/sack.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace ks2::rules::mines {
namespace {

using V = rng::Scripted::Value;

class GemSack : public ::testing::Test {
 protected:
  void SetUp() override { reset_gem_seconds(); }
  void TearDown() override {
    ::unsetenv("KS2_GEM_MINE_SECONDS");
    reset_gem_seconds();
  }
};

TEST_F(GemSack, MinutesDue) {
  struct Case {
    double since, now;
    std::int64_t want;
  };
  // Only whole minutes count, so 59.9 seconds give 0. A clock that stands before the start also
  // gives 0, not a negative number.
  for (const Case& c : {Case{1000, 1059.9, 0}, Case{1000, 1060, 1}, Case{1000, 4600, 60}, Case{1000, 900, 0},
                        Case{0, 119.9, 1}, Case{0, 120, 2}}) {
    SCOPED_TRACE(c.now);
    EXPECT_EQ(minutes_due(c.since, c.now), c.want);
  }
}

TEST_F(GemSack, TheGemMinuteFromTheEnvironment) {
  struct Case {
    const char* value;
    double seconds;
  };
  // Only a finite number above zero is taken, fractions included; everything else falls back to
  // 60.
  for (const Case& c : {Case{"5", 5}, Case{"", 60}, Case{"0", 60}, Case{"-3", 60}, Case{"nan", 60},
                        Case{"inf", 60}, Case{"ten", 60}, Case{"0.5", 0.5}}) {
    SCOPED_TRACE(c.value);
    ::setenv("KS2_GEM_MINE_SECONDS", c.value, 1);
    reset_gem_seconds();
    EXPECT_EQ(gem_seconds(), c.seconds);
  }
  ::setenv("KS2_GEM_MINE_SECONDS", "5", 1);
  reset_gem_seconds();
  // At 5 seconds a minute, 12 seconds hold two whole ones.
  EXPECT_EQ(minutes_due(0, 12), 2);
  ::setenv("KS2_GEM_MINE_SECONDS", "0", 1);
  reset_gem_seconds();
  EXPECT_EQ(minutes_due(0, 125), 2) << "no division by zero";
}

TEST_F(GemSack, SacksAndIdentification) {
  EXPECT_TRUE(is_gem_sack(21085));
  EXPECT_TRUE(is_gem_sack(82010));
  EXPECT_FALSE(is_gem_sack(49196));  // a general sack
  EXPECT_FALSE(is_gem_sack(975));
  EXPECT_EQ(mined_cap(21086), 100);
  EXPECT_EQ(mined_cap(975), 0);
  EXPECT_TRUE(roll_identified(0).empty());
  EXPECT_TRUE(roll_identified(-3).empty());
  rng::Scripted top{V{std::uint64_t{10}}, V{0.96}};
  EXPECT_EQ(roll_identified(1, &top), std::vector<std::int64_t>{34033});
  // Each gem draws its kind and then its grade. Kind 3 with 0.8 is of grade 2: 34001 + 11 + 3 =
  // 34015.
  rng::Scripted low{V{std::uint64_t{0}}, V{0.0}, V{std::uint64_t{3}}, V{0.8}};
  EXPECT_EQ(roll_identified(2, &low), (std::vector<std::int64_t>{34001, 34015}));
  EXPECT_EQ(low.calls(), (std::vector<std::string>{"below(11)", "random()", "below(11)", "random()"}));
  rng::Pcg64Source r(3);
  for (std::int64_t t : roll_identified(200, &r)) {
    // Three grades of eleven kinds span 34001 to 34033.
    EXPECT_GE(t, 34001);
    EXPECT_LE(t, 34033);
  }
}

}  // namespace
}  // namespace ks2::rules::mines
