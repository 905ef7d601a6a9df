/*
 * Checks which seasons are on at a given moment, the bit flags built from that and the four bytes
 * that carry the flags. Bit 1 stands for winter_maps and bit 2 for christmas, so 3 means both.
 * KS2_SEASON_FORCE takes the place of the dates when it holds anything but blanks, so the tests
 * that depend on dates set or clear it before they ask.
 */
#include "rules/common/seasonal.h"

#include <date/date.h>
#include <gtest/gtest.h>

#include "rules/common/servertime.h"
#include "tests/support/temp_dir.h"

namespace ks2::rules::seasonal {
namespace {

// Noon on a date on the server's wall clock.
double noon(int y, unsigned m, unsigned d) {
  return static_cast<double>(servertime::to_epoch(y, m, d, 12));
}

TEST(Seasonal, WindowEdges) {
  // A value left in the environment of the test run would override the dates and spoil each row.
  test::ScopedEnv env("KS2_SEASON_FORCE", std::nullopt);
  struct Case {
    const char* key;
    unsigned month, day;
    bool on;
  };
  // Both ends of a window belong to it, and both windows run across New Year, so a plain test of
  // start <= day <= end would fail. A key without a window, easter, is off.
  const Case cases[] = {
      {"winter_maps", 11, 23, false}, {"winter_maps", 11, 24, true}, {"winter_maps", 12, 31, true},
      {"winter_maps", 1, 1, true},    {"winter_maps", 1, 31, true},  {"winter_maps", 2, 1, false},
      {"christmas", 11, 30, false},   {"christmas", 12, 1, true},    {"christmas", 1, 6, true},
      {"christmas", 1, 7, false},     {"christmas", 2, 29, false},   {"easter", 12, 25, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(in_window(c.key, {c.month, c.day}), c.on) << c.key << " " << c.month << "/" << c.day;
    for (int year : {2023, 2026, 2031}) {
      // in_window() takes a month and a day without a year, so 29 February is a fair question
      // there. None of these three years has that day, so no moment can be built for it.
      if (!date::year_month_day{date::year{year} / date::month{c.month} / date::day{c.day}}.ok()) continue;
      EXPECT_EQ(active(c.key, noon(year, c.month, c.day)), c.on)
          << c.key << " " << year << "-" << c.month << "-" << c.day;
    }
  }
}

TEST(Seasonal, FlagsAndBodies) {
  test::ScopedEnv env("KS2_SEASON_FORCE", "");
  const std::pair<std::pair<unsigned, unsigned>, std::uint32_t> cases[] = {
      {{10, 15}, 0}, {{11, 30}, 1}, {{12, 15}, 3}, {{1, 6}, 3}, {{1, 7}, 1}, {{2, 1}, 0},
  };
  for (const auto& [md, want] : cases) {
    // Keeps the rows within one winter: October to December fall in 2026, January and February in
    // 2027.
    const int year = md.first >= 10 ? 2026 : 2027;
    EXPECT_EQ(flags(noon(year, md.first, md.second)), want) << md.first << "/" << md.second;
  }
  // The flags travel as a 32-bit number with the lowest byte first.
  EXPECT_EQ(body(noon(2026, 12, 15)), (core::Bytes{3, 0, 0, 0}));
}

TEST(Seasonal, TheWindowFollowsTheServerZonesDate) {
  test::ScopedEnv env("KS2_SEASON_FORCE", std::nullopt);
  // 23:30 on 31 January server time is 04:30 on 1 February in UTC.
  const double late = static_cast<double>(servertime::to_epoch(2027, 1, 31, 23, 30));
  EXPECT_TRUE(active("winter_maps", late));
  // One hour later it is 00:30 on 1 February on the server's clock, and the window is over.
  EXPECT_FALSE(active("winter_maps", late + 3600));
}

TEST(Seasonal, TheClientsWord) {
  // Fewer than four bytes read as no flags at all, even when the first byte is 3. Bytes after the
  // fourth are ignored.
  EXPECT_EQ(parse_body(core::Bytes{3, 0, 0}), 0u);
  EXPECT_EQ(parse_body(core::Bytes{2, 0, 0, 0, 0xFF}), 2u);
  EXPECT_EQ(parse_body(core::Bytes{}), 0u);
  EXPECT_TRUE(on(3, "winter_maps"));
  EXPECT_TRUE(on(3, "christmas"));
  EXPECT_FALSE(on(2, "winter_maps"));
  EXPECT_FALSE(on(4, "christmas"));
  // A key without a bit of its own stays off even when every bit is set.
  EXPECT_FALSE(on(0xFFFFFFFF, "easter"));
  EXPECT_TRUE(is_winter_map("Map321"));
  EXPECT_FALSE(is_winter_map("map321"));
  EXPECT_EQ(WINTER_MUSIC, "Mus025");
}

TEST(Seasonal, TheForceSetting) {
  struct Case {
    std::optional<std::string> setting;
    std::uint32_t flags_in_july;  // the dates alone give 0
    std::uint32_t flags_at_christmas;
  };
  // Blanks count as unset, so the dates decide. Anything else replaces the dates: "Christmas"
  // matches no key because of its capital, yet it still turns the real Christmas off. A season
  // named beside "off" wins, and empty entries between commas are skipped.
  const Case cases[] = {
      {std::nullopt, 0, 3}, {"", 0, 3},       {"   ", 0, 3},           {"christmas", 2, 2},
      {" OfF ", 0, 0},      {"off", 0, 0},    {"off,christmas", 2, 2}, {" christmas , , winter_maps ", 3, 3},
      {"Christmas", 0, 0},  {"easter", 0, 0},
  };
  for (const Case& c : cases) {
    test::ScopedEnv env("KS2_SEASON_FORCE", c.setting);
    const std::string name = c.setting.value_or("(unset)");
    EXPECT_EQ(flags(noon(2026, 7, 1)), c.flags_in_july) << name;
    EXPECT_EQ(flags(noon(2026, 12, 25)), c.flags_at_christmas) << name;
    EXPECT_EQ(active("christmas", noon(2026, 7, 1)), (c.flags_in_july & 2) != 0) << name;
  }
  test::ScopedEnv env("KS2_SEASON_FORCE", "off,christmas");
  // The set keeps "off" as a plain entry, so it is the reader of the set that lets a named season
  // outweigh it.
  EXPECT_EQ(forced(), (std::set<std::string>{"off", "christmas"}));
}

}  // namespace
}  // namespace ks2::rules::seasonal
