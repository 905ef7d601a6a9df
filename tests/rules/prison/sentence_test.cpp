// Player kill sentences, the prison dice, a Game Master's minutes and the time words.
#include "rules/prison/sentence.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/temp_dir.h"

namespace ks2::rules::prison {
namespace {

// The result pairs the chance of prison with its length, which starts at one hour and doubles with
// each further kill. Kills are cut to whole numbers, so 2.9 counts as 2. At 52 kills the length is
// 3600 * 2^51, about 8.1e18, still under the 64-bit limit of about 9.2e18.
TEST(PrisonSentence, KillCounts) {
  const std::int64_t H = 3600;
  struct Case {
    double kills;
    Sentence want;
  };
  const Case cases[] = {
      {0, {0.0, 0}},
      {-2, {0.0, 0}},
      {1, {0.1, H}},
      {2, {0.5, 2 * H}},
      {2.9, {0.5, 2 * H}},
      {3, {1.0, 4 * H}},
      {4, {1.0, 8 * H}},
      {5, {1.0, 16 * H}},
      {6, {1.0, 32 * H}},
      {52, {1.0, 4 * H << 49}},
      // The 53rd kill's length no longer fits 64 bits: it is held at the largest count.
      {53, {1.0, INT64_MAX}},
      {1e9, {1.0, INT64_MAX}},
      {std::nan(""), {0.0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kills);
    EXPECT_EQ(sentence(c.kills, H), c.want);
  }
  // The second argument is the length of an hour in seconds, so a shorter hour shortens the
  // sentence with it.
  EXPECT_EQ(sentence(1, 60), (Sentence{0.1, 60}));
}

// Minutes are scaled by hour / 60 and a half goes to the even neighbour: 0.075 minutes is 4.5 s
// and gives 4, 0.125 is 7.5 s and gives 8. The result is held between 1 and INT64_MAX.
TEST(PrisonSentence, GmSecondsHalfToEven) {
  struct Case {
    double minutes;
    std::int64_t hour, want;
  };
  const Case cases[] = {
      {1, 3600, 60}, {0.075, 3600, 4}, {0.125, 3600, 8}, {0.0125, 3600, 1},
      {0, 3600, 1},  {-5, 3600, 1},    {60, 60, 60},     {1e30, 3600, INT64_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.minutes);
    EXPECT_EQ(gm_seconds(c.minutes, c.hour), c.want);
  }
}

// Time is rounded up to whole minutes before it is split, so 61 s reads as 2 minutes and 3599 s as
// a full hour. Hours do not turn into days.
TEST(PrisonSentence, DurationLabels) {
  const double H = 3600;
  struct Case {
    double seconds;
    std::string_view want;
  };
  const Case cases[] = {
      {0, "0 minutes"},
      {-5, "0 minutes"},
      {1, "1 minute"},
      {60, "1 minute"},
      {61, "2 minutes"},
      {H - 1, "1 hour"},
      {H, "1 hour"},
      {H + 1, "1 hour 1 minute"},
      {1.5 * H, "1 hour 30 minutes"},
      {2 * H, "2 hours"},
      {2.5 * H, "2 hours 30 minutes"},
      {24 * H, "24 hours"},
      {45 * 60, "45 minutes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(duration_label(c.seconds, 3600), c.want);
  }
  EXPECT_EQ(duration_label(60, 60), "1 hour");
}

TEST(PrisonSentence, HourSetting) {
  test::LogCapture log;
  struct Case {
    std::optional<std::string_view> text;
    std::int64_t want;
    bool warns;
  };
  const Case cases[] = {
      {std::nullopt, 3600, false}, {"", 3600, false},  {"60", 60, false},   {" 90 ", 90, false},
      {"0", 3600, true},           {"-5", 3600, true}, {"1.5", 3600, true}, {"soon", 3600, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text.value_or("(unset)")));
    // A warning left from "0" would otherwise let "-5" pass without one of its own.
    log.clear();
    EXPECT_EQ(hour_from(c.text), c.want);
    EXPECT_EQ(log.contains("not a positive whole number", "ks2.prison"), c.warns);
    // What warns here refuses the server's start.
    EXPECT_EQ(hour_problem(c.text).has_value(), c.warns);
  }
}

// The mode reaches roll through the environment variable and is matched without regard to case or
// outer spaces. Other words leave the choice to the dice, which win on a draw strictly below the
// chance: 0.49 against 0.5 does, 0.5 does not.
TEST(PrisonSentence, DiceAndTheSwitch) {
  struct Case {
    std::optional<std::string> mode;
    double chance;
    double draw;  // negative: no draw is made
    bool want;
  };
  const Case cases[] = {
      {" Always ", 0.0, -1, true},    {"NEVER", 1.0, -1, false},        {std::nullopt, 0.5, 0.49, true},
      {"sometimes", 0.5, 0.5, false}, {std::nullopt, 1.0, 0.999, true}, {"", 0.0, 0.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode.value_or("(unset)"));
    test::ScopedEnv env(std::string(SWITCH_ENV), c.mode);
    rng::Scripted draws = c.draw < 0 ? rng::Scripted{} : rng::Scripted{c.draw};
    EXPECT_EQ(roll(c.chance, &draws), c.want);
    // A leftover draw would mean that roll decided without the dice it was given.
    EXPECT_EQ(draws.left(), 0u);
  }
}

TEST(PrisonSentence, Notices) {
  EXPECT_TRUE(SLAIN().starts_with("You were slain by {name} and wake in "));
  EXPECT_TRUE(FLED().ends_with(", {exp} exp lost."));
  // Some words must stand between the head and the tail.
  EXPECT_GT(SLAIN().size(), SLAIN_HEAD.size() + LOST_TAIL.size());
}

}  // namespace
}  // namespace ks2::rules::prison
