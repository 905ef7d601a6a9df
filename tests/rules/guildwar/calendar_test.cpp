/*
 * Checks the weekly war calendar by turning Eastern wall-clock readings into epoch seconds and
 * comparing what week_key, registration_open, phase and times make of them. The table tests pass
 * the moment in, so the machine's clock plays no part there. The ClockFile tests call the forms
 * without a moment, which read clock(), and that follows the file named by KS2_GUILD_WAR_CLOCK.
 * Since clock() remembers its last good number between calls, those tests reset it before and
 * after each run.
 */
#include "rules/guildwar/calendar.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/error.h"
#include "core/files.h"
#include "tests/support/temp_dir.h"

namespace ks2::rules::guildwar {
namespace {

// Epoch seconds of a wall-clock reading at a fixed offset from UTC (-5 EST, -4 EDT).
double wall(int y, unsigned m, unsigned d, int h, int mi, double s, int offset_hours) {
  // sys_days counts whole days from 1970-01-01 with no time zone, so the reading is first taken as
  // if it were UTC.
  const auto days = date::sys_days{date::year{y} / date::month{m} / date::day{d}}.time_since_epoch().count();
  // An offset west of UTC is negative, so subtracting it moves the moment later: 15:00 EST becomes
  // 15:00 + 5 h = 20:00 UTC. The caller names the offset, which keeps the expected values
  // independent of the zone rules under test.
  return static_cast<double>(days) * 86400 + h * 3600 + mi * 60 + s - offset_hours * 3600;
}
constexpr int EST = -5, EDT = -4;

TEST(GuildWarCalendar, WeekKeysAndRegistration) {
  struct Case {
    double epoch;
    const char* key;
    bool open;
  };
  const Case cases[] = {
      // An ordinary week (Friday 2026-01-16).
      {wall(2026, 1, 16, 14, 59, 59, EST), "2026-01-09", false},
      {wall(2026, 1, 16, 15, 0, 0, EST), "2026-01-16", true},
      {wall(2026, 1, 17, 16, 59, 59, EST), "2026-01-16", true},
      {wall(2026, 1, 17, 17, 0, 0, EST), "2026-01-16", false},
      {wall(2026, 1, 18, 12, 0, 0, EST), "2026-01-16", false},  // Sunday
      {wall(2026, 1, 19, 0, 0, 0, EST), "2026-01-16", false},   // Monday
      {wall(2026, 1, 22, 23, 0, 0, EST), "2026-01-16", false},  // Thursday
      {wall(2026, 1, 23, 14, 59, 59.5, EST), "2026-01-16", false},
      // The week whose Sunday begins daylight saving (2026-03-08).
      {wall(2026, 3, 6, 15, 0, 0, EST), "2026-03-06", true},
      {wall(2026, 3, 8, 3, 30, 0, EDT), "2026-03-06", false},
      {wall(2026, 3, 13, 14, 59, 59, EDT), "2026-03-06", false},
      {wall(2026, 3, 13, 15, 0, 0, EDT), "2026-03-13", true},
      // The week whose Sunday ends it (2026-11-01).
      {wall(2026, 10, 30, 15, 0, 0, EDT), "2026-10-30", true},
      {wall(2026, 11, 1, 1, 30, 0, EST), "2026-10-30", false},
      {wall(2026, 11, 6, 14, 59, 59, EST), "2026-10-30", false},
      {wall(2026, 11, 6, 15, 0, 0, EST), "2026-11-06", true},
      // Across a year's end: Friday 2027-01-01.
      {wall(2026, 12, 31, 23, 0, 0, EST), "2026-12-25", false},
      {wall(2027, 1, 1, 15, 0, 0, EST), "2027-01-01", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.epoch));
    EXPECT_EQ(week_key(c.epoch), c.key);
    EXPECT_EQ(registration_open(c.epoch), c.open);
  }
}

// A Phase holds the round, counted from 0, its stage and the seconds left in that stage. Each
// round has 900 s of preparation, then 3600 s of battle, and each stage includes its first second
// but not its last. At 18:20 on Sunday the battle has run since 18:15, so 3600 - 300 = 3300 s are
// left in round 2.
TEST(GuildWarCalendar, Phases) {
  struct Case {
    double epoch;
    Phase want;
  };
  // The default value means that no round is running, either between rounds or outside the war
  // days.
  const auto none = Phase{};
  const Case cases[] = {
      {wall(2026, 1, 17, 17, 59, 59, EST), none},
      {wall(2026, 1, 17, 18, 0, 0, EST), {0, PHASE_PREP, 900.0}},
      {wall(2026, 1, 17, 18, 14, 59.5, EST), {0, PHASE_PREP, 0.5}},
      {wall(2026, 1, 17, 18, 15, 0, EST), {0, PHASE_BATTLE, 3600.0}},
      {wall(2026, 1, 17, 19, 15, 0, EST), none},
      {wall(2026, 1, 17, 20, 0, 0, EST), none},
      {wall(2026, 1, 17, 21, 5, 0, EST), {1, PHASE_PREP, 600.0}},
      {wall(2026, 1, 17, 23, 0, 0, EST), none},
      {wall(2026, 1, 18, 18, 20, 0, EST), {2, PHASE_BATTLE, 3300.0}},
      {wall(2026, 1, 18, 21, 30, 0, EST), {3, PHASE_BATTLE, 2700.0}},
      {wall(2026, 1, 18, 22, 15, 0, EST), none},
      {wall(2026, 1, 21, 18, 0, 0, EST), none},  // a Wednesday
      // Sunday after daylight saving begins: the wall-clock times hold.
      {wall(2026, 3, 7, 18, 0, 0, EST), {0, PHASE_PREP, 900.0}},
      {wall(2026, 3, 8, 18, 0, 0, EDT), {2, PHASE_PREP, 900.0}},
      {wall(2026, 3, 8, 17, 59, 0, EDT), none},
      // Sunday after it ends.
      {wall(2026, 10, 31, 21, 15, 0, EDT), {1, PHASE_BATTLE, 3600.0}},
      {wall(2026, 11, 1, 21, 0, 0, EST), {3, PHASE_PREP, 900.0}},
      {wall(2026, 11, 1, 20, 0, 0, EDT), {2, PHASE_BATTLE, 900.0}},  // 19:00 EST
      {wall(2026, 11, 1, 20, 30, 0, EDT), none},                     // 19:30 EST: between the rounds
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.epoch));
    EXPECT_EQ(phase(c.epoch), c.want);
  }
}

// The rounds are fixed to local hours, so the gap between Saturday's and Sunday's 18:00 is 23 or
// 25 real hours when the clocks change in between. Code that adds a flat 86400 s would pass only
// the January case.
TEST(GuildWarCalendar, TimesAcrossDaylightSaving) {
  struct Case {
    const char* key;
    int sat_offset, sun_offset;
    double sunday_gap_hours;
  };
  const Case cases[] = {
      {"2026-01-16", EST, EST, 24}, {"2026-03-06", EST, EDT, 23}, {"2026-10-30", EDT, EST, 25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const Date fri = *parse_week_key(c.key);
    const Times t = times(c.key);
    EXPECT_EQ(t, times(fri));
    // Stepping through sys_days carries over a month's end: 2026-10-30 plus two days is
    // 2026-11-01.
    const Date sat{date::sys_days{fri} + date::days{1}};
    const Date sun{date::sys_days{fri} + date::days{2}};
    auto at = [](Date d, int h, int off) {
      return wall(static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                  static_cast<unsigned>(d.day()), h, 0, 0, off);
    };
    // The clocks change on Sunday, so Friday shares Saturday's offset.
    EXPECT_EQ(t.reg_open, at(fri, 15, c.sat_offset));
    EXPECT_EQ(t.reg_close, at(sat, 17, c.sat_offset));
    EXPECT_EQ(t.rounds[0].announce, t.reg_close);
    EXPECT_EQ(t.rounds[0].start, at(sat, 18, c.sat_offset));
    EXPECT_EQ(t.rounds[1].start, at(sat, 21, c.sat_offset));
    EXPECT_EQ(t.rounds[2].start, at(sun, 18, c.sun_offset));
    // 900 s of preparation and 3600 s of battle make 75 minutes, so the last round ends at 22:15.
    EXPECT_EQ(t.rounds[3].end, at(sun, 21, c.sun_offset) + 75 * 60);
    EXPECT_EQ(t.rounds[2].start - t.rounds[0].start, c.sunday_gap_hours * 3600);
    EXPECT_EQ(t.rounds[1].battle, t.rounds[1].start + 900);
  }
  // A key must be a real date in the full form: a day that February lacks, a two-digit year and
  // trailing text are each refused.
  EXPECT_THROW(times("2026-02-30"), core::ValueError);
  EXPECT_THROW(times("26-01-16"), core::ValueError);
  EXPECT_THROW(times("2026-1-16x"), core::ValueError);
}

TEST(GuildWarCalendar, ClockTexts) {
  struct Case {
    const char* text;
    std::optional<double> want;
  };
  // Space around the number is allowed, but all the rest must be one finite number. "nan" and
  // "inf" need a refusal of their own, since common number parsers accept them.
  const Case cases[] = {{"  1767225600.5\n", 1767225600.5},
                        {"42", 42.0},
                        {"1e3", 1000.0},
                        {"", std::nullopt},
                        {"nan", std::nullopt},
                        {"inf", std::nullopt},
                        {"-inf", std::nullopt},
                        {"12abc", std::nullopt},
                        {"1 2", std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_clock_text(c.text), c.want);
  }
}

class ClockFile : public ::testing::Test {
 protected:
  void SetUp() override { reset_clock(); }
  // Without the reset, the number remembered here would reach the next test.
  void TearDown() override {
    ::unsetenv("KS2_GUILD_WAR_CLOCK");
    reset_clock();
  }
  test::TempDir dir;
};

TEST_F(ClockFile, ReadsTheFileAndKeepsTheLastGoodNumber) {
  const auto file = dir.path() / "clock";
  const double friday = wall(2026, 3, 6, 15, 0, 0, EST);
  core::write_atomic(file, "  " + std::to_string(static_cast<long long>(friday)) + "\n");
  ::setenv("KS2_GUILD_WAR_CLOCK", file.c_str(), 1);
  EXPECT_EQ(clock(), friday);
  EXPECT_EQ(week_key(), "2026-03-06");
  EXPECT_TRUE(registration_open());
  EXPECT_EQ(phase(), Phase{});
  // No reset comes between the two writes, so this also shows that the file is read again on later
  // calls. 21:30 is 15 minutes into the last battle, which leaves 2700 s.
  core::write_atomic(file, std::to_string(static_cast<long long>(wall(2026, 3, 8, 21, 30, 0, EDT))));
  EXPECT_EQ(phase(), (Phase{3, PHASE_BATTLE, 2700.0}));
  core::write_atomic(file, "nan");  // refused: the last good number stands
  EXPECT_EQ(phase(), (Phase{3, PHASE_BATTLE, 2700.0}));
  // A file that has gone is treated like one with a bad number: the remembered reading stands.
  std::filesystem::remove(file);
  EXPECT_EQ(clock(), wall(2026, 3, 8, 21, 30, 0, EDT));
  ::setenv("KS2_GUILD_WAR_CLOCK", "", 1);
  EXPECT_GT(clock(), wall(2026, 12, 1, 0, 0, 0, EST));  // the wall clock
}

// This relies on the reset in SetUp: with a number still remembered, the refused "inf" would yield
// that number instead.
TEST_F(ClockFile, NoGoodNumberEverReadsTheWallClock) {
  const auto file = dir.path() / "clock";
  core::write_atomic(file, "inf");
  ::setenv("KS2_GUILD_WAR_CLOCK", file.c_str(), 1);
  EXPECT_GT(clock(), wall(2026, 12, 1, 0, 0, 0, EST));
}

}  // namespace
}  // namespace ks2::rules::guildwar
