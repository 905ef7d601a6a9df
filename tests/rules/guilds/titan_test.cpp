// The weekly Titan board: the reset week, runs counted within a week, the week's close.
#include "rules/guilds/titan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "rules/guilds/store.h"
#include "tests/rules/guilds/fixture.h"

namespace ks2::rules::guilds {
namespace {

using namespace test_fixture;

constexpr double WEEK = 7 * 86400;

TEST(GuildTitan, TheResetWeek) {
  struct Case {
    const char* day;
    const char* week;
  };
  for (const Case& c : {Case{"2027-01-01", "2026-W53"},
                        {"2027-01-03", "2026-W53"},
                        {"2027-01-04", "2027-W01"},
                        {"2026-09-09", "2026-W37"},
                        {"2026-03-02", "2026-W10"},
                        {"2024-12-30", "2025-W01"},
                        {"2026-02-30", ""},
                        {"junk", ""}}) {
    EXPECT_EQ(iso_week_of(c.day), c.week) << c.day;
  }
  // Monday 2026-09-14, 04:59 and 05:00 server time (EDT, UTC-4).
  EXPECT_EQ(week_key(1789376340), "2026-W37");
  EXPECT_EQ(week_key(1789376400), "2026-W38");
}

TEST(GuildTitan, RoundingToATenth) {
  struct Case {
    double in, out;
  };
  for (const Case& c :
       {Case{62.25, 62.2}, {62.75, 62.8}, {62.35, 62.4}, {60.04, 60.0}, {0.0, 0.0}, {59.98, 60.0}})
    EXPECT_EQ(round_tenth(c.in), c.out) << c.in;
}

TEST(GuildTitan, RunsWithinAWeek) {
  Guilds g(guild_json(1, "Oak", {{7, "Ann", 0}}), guild_json(2, "Elm", {{8, "Bo", 0}}));
  const Guild oak = *get(*g, 1), elm = *get(*g, 2);
  const Json party = Json::array({Json::array({7, "Ann"})});
  auto [best, settled] = titan_submit(*g, oak, 60.04, party, T0);
  EXPECT_TRUE(best);
  EXPECT_FALSE(settled);
  EXPECT_EQ(g.file()["titan"],
            (Json{{"week", "2026-W37"},
                  {"best", {{"seconds", 60.0}, {"guild", 1}, {"guild_name", "Oak"}, {"members", party}}}}));
  // Not faster, a tie, and times that are no time change nothing.
  for (const double t : {61.0, 60.04, std::nan(""), -1.0, std::numeric_limits<double>::infinity()}) {
    const auto [b, s] = titan_submit(*g, elm, t, Json::array(), T0 + 60);
    EXPECT_FALSE(b) << t;
    EXPECT_FALSE(s);
  }
  EXPECT_EQ(g.file()["titan"]["best"]["guild"], 1);
  std::tie(best, settled) = titan_submit(*g, elm, 59.98, Json::array(), T0 + 120);
  EXPECT_TRUE(best);
  EXPECT_EQ(g.file()["titan"]["best"]["guild"], 2);
  EXPECT_EQ(g.file()["titan"]["best"]["seconds"], 60.0);
  // The next week's first run settles this week's best.
  std::tie(best, settled) = titan_submit(*g, oak, 90.0, party, T0 + WEEK);
  EXPECT_TRUE(best);
  ASSERT_TRUE(settled);
  EXPECT_EQ((*settled)["guild_name"], "Elm");
  EXPECT_EQ(g.file()["titan"]["week"], "2026-W38");
  EXPECT_EQ(g.file()["titan"]["best"]["guild"], 1);
}

TEST(GuildTitan, TheWeeksClose) {
  Guilds g(guild_json(1, "Oak", {{7, "Ann", 0}}));
  EXPECT_FALSE(titan_turn(*g, T0));  // stamps the week
  EXPECT_EQ(titan_board(*g), (Json{{"week", "2026-W37"}}));
  EXPECT_FALSE(titan_turn(*g, T0 + 60));
  titan_submit(*g, *get(*g, 1), 70.0, Json::array(), T0);
  const auto settled = titan_turn(*g, T0 + WEEK);
  ASSERT_TRUE(settled);
  EXPECT_EQ((*settled)["seconds"], 70.0);
  EXPECT_EQ(titan_board(*g), (Json{{"week", "2026-W38"}}));
  // Settled once: the first run of the new week settles nothing; weeks later the board still
  // settles the week it holds, and an empty week nothing.
  EXPECT_EQ(titan_submit(*g, *get(*g, 1), 80.0, Json::array(), T0 + WEEK).second, std::nullopt);
  const auto later = titan_turn(*g, T0 + 3 * WEEK);
  ASSERT_TRUE(later);
  EXPECT_EQ((*later)["seconds"], 80.0);
  EXPECT_FALSE(titan_turn(*g, T0 + 4 * WEEK));
}

}  // namespace
}  // namespace ks2::rules::guilds
