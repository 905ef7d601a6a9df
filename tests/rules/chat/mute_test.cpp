/*
 * Checks the mute rules: the wait and fee for an offense, the scale applied to waits, the state
 * worked out from a player record, its binary form and the text shown for a wait. The scale comes
 * from an environment variable and is kept once read, so the fixture sets the variable and then
 * reloads. The state tests pass the current time in as an argument, which makes the remaining
 * waits exact.
 */
#include "rules/chat/mute.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "rules/chat/chat.h"
#include "tests/support/temp_dir.h"

namespace ks2::rules::chat {
namespace {

using core::Json;

class ScaleTest : public ::testing::Test {
 protected:
  ~ScaleTest() override { reload_mute_wait_scale(); }
  void scale(std::optional<std::string> v) {
    // Without this the new setting would be built while the old one still existed. The old one
    // would then be destroyed during the assignment and put the earlier value back over the new
    // one.
    env_.reset();  // restore first, then set anew
    env_ = std::make_unique<test::ScopedEnv>("KS2_MUTE_WAIT_SCALE", std::move(v));
    reload_mute_wait_scale();
  }
  std::unique_ptr<test::ScopedEnv> env_;
};

TEST_F(ScaleTest, TermsTable) {
  scale(std::nullopt);
  using T = std::optional<MuteTerm>;
  // Numbers below one get the first offense's terms, and a fraction is cut, so 2.9 counts as 2.
  // The table ends at ten, and from eleven there are no terms.
  EXPECT_EQ(mute_terms(0), (T{{600, 100000}}));
  EXPECT_EQ(mute_terms(-3), (T{{600, 100000}}));
  EXPECT_EQ(mute_terms(2.9), (T{{3600, 500000}}));
  EXPECT_EQ(mute_terms(10), (T{{604800, 100000000}}));
  EXPECT_EQ(mute_terms(11), std::nullopt);
  scale("");
  EXPECT_EQ(mute_terms(1), (T{{600, 100000}}));
}

TEST_F(ScaleTest, ScaledWaits) {
  struct Case {
    std::string scale;
    double offense;
    std::int64_t wait;
  };
  // The scaled wait is rounded to whole seconds: 600 x 0.00075 is 0.45 and gives 0, while 3600 x
  // 0.00075 is 2.7 and gives 3.
  const Case cases[] = {
      {"0.5", 1, 300}, {"0.01", 1, 6}, {"0.00075", 1, 0}, {"0.00075", 2, 3}, {"2", 10, 1209600},
  };
  for (const auto& c : cases) {
    scale(c.scale);
    auto t = mute_terms(c.offense);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->wait, c.wait) << c.scale;
  }
}

TEST_F(ScaleTest, BadScalesAreLoggedOnceAndTheWaitsUnscaled) {
  for (const char* bad : {"abc", "nan", "inf", "-1", "1e9", "1001", "2x"}) {
    scale(bad);
    // Capturing starts after the reload, so the line must come from the first read of the scale.
    // The mute_terms call then uses the kept value and adds no second line.
    test::LogCapture log;
    EXPECT_EQ(mute_wait_scale(), 1.0) << bad;
    EXPECT_EQ(mute_terms(1), (std::optional<MuteTerm>{{600, 100000}})) << bad;
    EXPECT_EQ(log.lines().size(), 1u) << bad;
    EXPECT_TRUE(log.contains(std::string("not '") + bad + "'", "ks2.rules.chat")) << bad;
  }
  scale("1000");
  EXPECT_EQ(mute_wait_scale(), 1000.0);
  // No waits at all is a scale like any.
  scale("0");
  EXPECT_EQ(mute_wait_scale(), 0.0);
  EXPECT_EQ(mute_terms(1), (std::optional<MuteTerm>{{0, 100000}}));
  // The largest scale still fits every wait in the body's u32.
  EXPECT_NO_THROW(mute_state_body(mute_state(Json{{"mute", {{"offenses", 10}, {"since", 1000.0}}}}, 1000.0)));
}

// The line the server's start refuses a scale with: a value that cannot be used, never one
// that can, nor none.
TEST_F(ScaleTest, AnUnusableScaleHasTheLineTheStartRefusesWith) {
  const std::pair<std::optional<std::string>, bool> cases[] = {
      {std::nullopt, false}, {"", false},  {"0", false},   {"0.5", false}, {"1000", false},
      {"abc", true},         {"-1", true}, {"1001", true}, {"nan", true},  {"2x", true},
  };
  for (const auto& [text, refused] : cases) {
    scale(text);
    const auto problem = mute_wait_scale_problem();
    EXPECT_EQ(problem.has_value(), refused) << text.value_or("(unset)");
    if (problem) {
      EXPECT_EQ(*problem, "KS2_MUTE_WAIT_SCALE must be a finite number from 0 to 1000, not '" + *text + "'");
    }
  }
}

TEST_F(ScaleTest, State) {
  scale(std::nullopt);
  const MuteState none{};
  EXPECT_EQ(mute_state(Json::object(), 0), none);
  EXPECT_EQ(mute_state(Json(), 0), none);
  // Without a start time the player is not muted, but the offense count is still reported.
  EXPECT_EQ(mute_state(Json{{"mute", {{"offenses", 3}}}}, 0), (MuteState{false, 3, 0, 0, false}));
  auto first = [](double since) {
    return Json{{"mute", {{"offenses", 1}, {"since", since}, {"reason", "flood"}}}};
  };
  EXPECT_EQ(mute_state(first(1000), 1100), (MuteState{true, 1, 500, 100000, false}));
  // The end of the wait does not lift the mute: at 1600 the 600 seconds are over, yet the player
  // stays muted and the fee still stands.
  EXPECT_EQ(mute_state(first(1000), 1600), (MuteState{true, 1, 0, 100000, false}));
  // Halves round to the even second: 0.5 left gives 0, and 1.5 left gives 2.
  EXPECT_EQ(mute_state(first(1000), 1599.5).wait_left, 0);
  EXPECT_EQ(mute_state(first(1000), 1598.5).wait_left, 2);
  // Eleven is past the table, so wait and fee are zero and the last field is set instead.
  EXPECT_EQ(mute_state(Json{{"mute", {{"offenses", 11}, {"since", 5.0}}}}, 10),
            (MuteState{true, 11, 0, 0, true}));
  EXPECT_EQ(mute_state(Json{{"mute", {{"offenses", 2}, {"since", 0}}}}, 10),
            (MuteState{false, 2, 0, 0, false}));
  // A missing count stays 0 in the result but takes the first offense's terms, 600 less the 5
  // seconds gone.
  EXPECT_EQ(mute_state(Json{{"mute", {{"since", 5.0}}}}, 10), (MuteState{true, 0, 595, 100000, false}));
}

TEST(MuteBody, BuildAndParse) {
  MuteState s{true, 3, 28000, 1000000, false};
  auto body = mute_state_body(s);
  ASSERT_EQ(body.size(), 20u);
  EXPECT_EQ(parse_mute_state(body), s);
  EXPECT_EQ(parse_mute_state(core::Bytes(19, 0)), std::nullopt);
  core::Bytes longer = body;
  longer.insert(longer.end(), {9, 9, 9, 9});
  // Bytes after the first twenty are ignored, whereas a shorter body is refused.
  EXPECT_EQ(parse_mute_state(longer), s);
  core::Bytes two(20, 0);
  // Any nonzero value reads as muted, not just 1.
  two[0] = 2;
  EXPECT_TRUE(parse_mute_state(two)->muted);
  core::Bytes max(20, 0xFF);
  EXPECT_EQ(parse_mute_state(max)->fee, 4294967295);
  // Values that do not fit an unsigned 32-bit field are refused when building, since wrapping
  // would send a different count or wait.
  EXPECT_THROW(mute_state_body(MuteState{true, -1, 0, 0, false}), core::ValueError);
  EXPECT_THROW(mute_state_body(MuteState{true, 0, 4294967296, 0, false}), core::ValueError);
}

TEST(MuteBody, WaitLabel) {
  struct Case {
    double seconds;
    const char* label;
  };
  // The fraction is cut first, then the unit is chosen from the seconds, and only then is the
  // count rounded up. So 59.9 gives "59 seconds", 61 gives "2 minutes", and 3599 stays in minutes
  // as "60 minutes" instead of turning into an hour.
  const Case cases[] = {
      {0, "0 seconds"},  {1, "1 second"},      {59, "59 seconds"},   {60, "1 minute"},    {61, "2 minutes"},
      {3600, "1 hour"},  {3601, "2 hours"},    {86400, "1 day"},     {86401, "2 days"},   {604800, "7 days"},
      {-5, "0 seconds"}, {59.9, "59 seconds"}, {3599, "60 minutes"}, {86399, "24 hours"},
  };
  for (const auto& c : cases) EXPECT_EQ(wait_label(c.seconds), c.label) << c.seconds;
}

}  // namespace
}  // namespace ks2::rules::chat
