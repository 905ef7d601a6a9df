/*
 * Pins down how a schedule entry, given as JSON, becomes instants: which clock texts and weekly
 * rows are read, when an opening starts and ends, and how the moments are labelled. Expected
 * values are epoch seconds from two helpers, one going through the server's zone and one through
 * UTC, so a daylight-saving mistake cannot hide by appearing on both sides of a comparison.
 * Entries are mostly parsed in place and passed straight in. The last test goes through the events
 * file instead, and clears the loader's held state before and after.
 */
#include "rules/events/calendar.h"

#include <date/date.h>
#include <gtest/gtest.h>

#include "rules/common/servertime.h"
#include "tests/support/temp_dir.h"

namespace ks2::rules::events {
namespace {

using core::Json;

// A wall-clock reading of the server's zone.
double at(int y, unsigned m, unsigned d, unsigned h = 0, unsigned mi = 0) {
  return static_cast<double>(servertime::to_epoch(y, m, d, h, mi));
}
// A UTC reading.
double utc(int y, unsigned m, unsigned d, unsigned h = 0, unsigned mi = 0) {
  // sys_days knows no zone, so an expectation such as 13:00 UTC for 8:00 EST does not depend on
  // servertime.
  const date::sys_days day{date::year{y} / date::month{m} / date::day{d}};
  return static_cast<double>(day.time_since_epoch().count() * 86400 + h * 3600 + mi * 60);
}
constexpr double H = 3600;

TEST(EventCalendar, ClockRule) {
  struct Case {
    Json text;
    std::optional<Clock> clock;
  };
  // Spaces and a minus sign before a zero pass, and seconds are dropped. Shape is checked here,
  // not range: "25:99" comes back as a Clock and is refused only when an opening is worked out
  // from it, as the error test further down shows.
  const Case cases[] = {{"8:00", Clock{8, 0}},     {"20:30", Clock{20, 30}},  {"8:00:30", Clock{8, 0}},
                        {" 8 : -0 ", Clock{8, 0}}, {"25:99", Clock{25, 99}},  {"8", std::nullopt},
                        {"8.00", std::nullopt},    {"8:00 AM", std::nullopt}, {"", std::nullopt},
                        {Json(), std::nullopt},    {8, std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(_clock(c.text), c.clock) << c.text;
}

TEST(EventCalendar, WeekOfMonth) {
  // Weeks count in sevens from the 1st, whatever weekday the month begins on, and days 29 to 31
  // form a short week 5. A row limited to weeks 1 and 3 therefore means the first and third such
  // weekday of the month.
  const std::pair<unsigned, int> cases[] = {{1, 1},  {7, 1},  {8, 2},  {14, 2},
                                            {15, 3}, {28, 4}, {29, 5}, {31, 5}};
  for (auto [day, week] : cases) EXPECT_EQ(week_of_month({2026, 10, day}), week) << day;
}

// Openings and next starts around the spring (8 March 2026) and autumn (1 November 2026)
// clock changes of the server zone.
TEST(EventCalendar, WindowsAndNextStartsAcrossClockChanges) {
  // Without "minutes" an opening lasts the default 30 minutes. 8:00 is 13:00 UTC under EST and
  // 12:00 UTC under EDT.
  const Json daily8 =
      Json::parse(R"({"key": "d", "anchor": "2026-02-01", "every_days": 1, "times": ["8:00"]})");
  // 2:30 does not exist on 8 March, when the clock jumps from 2:00 to 3:00, so the start moves to
  // 3:30 EDT, 7:30 UTC. The day after has a plain 2:30 EDT again, 6:30 UTC.
  const Json gap = Json::parse(
      R"({"key": "g", "anchor": "2026-02-01", "every_days": 1, "times": ["2:30"], "minutes": 60})");
  // On 1 November 1:30 comes at 5:30 UTC in EDT and again at 6:30 UTC in EST. Only the first is a
  // start, or the event would open twice that day.
  const Json twice =
      Json::parse(R"({"key": "t", "anchor": "2026-10-01", "every_days": 1, "times": ["1:30"]})");
  // This opening crosses midnight, so a search through today's starts alone would miss it at 0:30.
  const Json late = Json::parse(
      R"({"key": "l", "anchor": "2026-10-01", "every_days": 1, "times": ["23:00"], "minutes": 120})");
  const Json weeklyish =
      Json::parse(R"({"key": "w", "weekly": [{"day": "Sat", "time": "8:00", "weeks": [1, 3]}]})");
  // 3 October 2026 is a Saturday, so the seven-day cycle and the weekly row name the same
  // instants.
  const Json both = Json::parse(R"({"key": "b", "anchor": "2026-10-03", "every_days": 7, "times": ["8:00"],
                                     "weekly": [{"day": "saturday", "time": "8:00"}]})");
  struct Case {
    const char* name;
    const Json& spec;
    double moment;
    std::optional<Opening> window;
    std::optional<double> next;
  };
  // An opening holds its first second but not its end. The next start lies strictly after the
  // moment, so asking at 12:00 UTC on 8 March, itself a start, answers with 9 March. Cycles also
  // run backwards from the anchor, which fixes their phase and not their first day.
  const Case cases[] = {
      {"8:00 EST before the change", daily8, at(2026, 3, 7, 8, 10),
       Opening{utc(2026, 3, 7, 13), utc(2026, 3, 7, 13, 30)}, utc(2026, 3, 8, 12)},
      {"8:00 EDT after it, 23 h later", daily8, utc(2026, 3, 8, 12),
       Opening{utc(2026, 3, 8, 12), utc(2026, 3, 8, 12, 30)}, utc(2026, 3, 9, 12)},
      {"end is closed", daily8, utc(2026, 3, 8, 12, 30), std::nullopt, utc(2026, 3, 9, 12)},
      {"2:30 in the gap is 3:30 EDT", gap, at(2026, 3, 7, 12), std::nullopt, utc(2026, 3, 8, 7, 30)},
      {"inside the gap opening", gap, utc(2026, 3, 8, 8),
       Opening{utc(2026, 3, 8, 7, 30), utc(2026, 3, 8, 8, 30)}, utc(2026, 3, 9, 6, 30)},
      {"1:30 shown twice is its EDT one", twice, at(2026, 10, 31, 12), std::nullopt, utc(2026, 11, 1, 5, 30)},
      {"and the day after is EST", twice, utc(2026, 11, 1, 5, 30),
       Opening{utc(2026, 11, 1, 5, 30), utc(2026, 11, 1, 6)}, utc(2026, 11, 2, 6, 30)},
      {"23:00 for 2 h found after midnight", late, at(2026, 10, 20, 0, 30),
       Opening{at(2026, 10, 19, 23), at(2026, 10, 20, 1)}, at(2026, 10, 20, 23)},
      {"Saturday the 31st is week 5", weeklyish, at(2026, 10, 30), std::nullopt, at(2026, 11, 7, 8)},
      {"the 7th is week 1", weeklyish, at(2026, 11, 7, 8, 5),
       Opening{at(2026, 11, 7, 8), at(2026, 11, 7, 8, 30)}, at(2026, 11, 21, 8)},
      {"one instant from both forms", both, at(2026, 10, 10, 8),
       Opening{at(2026, 10, 10, 8), at(2026, 10, 10, 8, 30)}, at(2026, 10, 17, 8)},
      {"before the anchor still opens", daily8, at(2026, 1, 10, 7), std::nullopt, at(2026, 1, 10, 8)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(window(c.spec, c.moment), c.window) << c.name;
    EXPECT_EQ(next_start(c.spec, c.moment), c.next) << c.name;
  }
  // The weekly row repeats three of the cycle's four Saturdays; without merging equal instants
  // there would be seven starts.
  EXPECT_EQ(_starts_near(both, at(2026, 10, 10, 9)).size(), 4u)
      << "three weekly Saturdays within four cycles: four starts";
}

TEST(EventCalendar, AnchoredCycleWithOffsets) {
  // Every other Tuesday, and the Thursdays two and nine days after each.
  const Json spec =
      Json::parse(R"({"key": "c", "anchor": "2026-09-01", "every_days": 14, "day_offsets": [0, 2, 9],
                                    "times": ["20:00", "bad"]})");
  // The anchor's cycle gives the 1st, 3rd and 10th, the next one the 15th, 17th and 24th, and the
  // third begins on the 29th. The unreadable "bad" time is passed over without spoiling the 20:00
  // beside it.
  std::vector<double> expected;
  for (unsigned d : {3u, 10u, 15u, 17u, 24u, 29u}) expected.push_back(at(2026, 9, d, 20));
  std::vector<double> got;
  for (double s : _anchored_starts(spec, at(2026, 9, 16, 12))) {
    // The search reaches into the cycles before and after the moment's own, so the list is trimmed
    // to one stretch; how much further it goes is left open.
    if (s >= at(2026, 9, 2) && s < at(2026, 9, 30)) got.push_back(s);
  }
  EXPECT_EQ(got, expected);
  struct Every {
    const char* value;
    double next;
  };
  // Zero counts as unset and takes the default of 14 days, a negative length is raised to one day,
  // and a fraction is cut, so 2.9 steps by two days.
  const Every everies[] = {
      {"0", at(2026, 9, 15, 20)}, {"-3", at(2026, 9, 2, 20)}, {"2.9", at(2026, 9, 3, 20)}};
  for (const Every& e : everies) {
    Json s = Json::parse(R"({"key": "c", "anchor": "2026-09-01", "times": ["20:00"]})");
    s["every_days"] = Json::parse(e.value);
    EXPECT_EQ(next_start(s, at(2026, 9, 1, 21)), e.next) << e.value;
  }
}

TEST(EventCalendar, LengthsAndEnds) {
  const Json rows = Json::parse(R"({"key": "r", "minutes": -5,
      "weekly": [{"day": "Sat", "time": "8:00", "minutes": 90}, {"day": "Sun", "time": "8:00", "minutes": "x"}]})");
  struct Case {
    const char* entry;
    std::optional<double> start;
    double seconds;
  };
  // Zero means unset, hence 30 minutes, while a negative length is raised to the floor of one
  // minute. Numeric text is read as a number.
  const Case cases[] = {
      {R"({})", std::nullopt, 1800},
      {R"({"minutes": 0})", std::nullopt, 1800},
      {R"({"minutes": -5})", std::nullopt, 60},
      {R"({"minutes": "45"})", std::nullopt, 2700},
  };
  for (const Case& c : cases) EXPECT_EQ(duration(Json::parse(c.entry), c.start), c.seconds) << c.entry;
  EXPECT_EQ(duration(rows, at(2026, 10, 3, 8)), 5400) << "the Saturday row's own length";
  EXPECT_EQ(duration(rows, at(2026, 10, 4, 8)), 60) << "an unreadable own length: the entry's";
  EXPECT_EQ(duration(rows, at(2026, 10, 3, 9)), 60) << "no row at that clock";

  // Saturday 00:00 for two days over the autumn change.
  const Json elapsed = Json::parse(R"({"key": "e", "minutes": 2880})");
  Json wall = elapsed;
  // 2880 minutes are 48 hours. Counted as elapsed time they end at 23:00 on Sunday, a day of 25
  // hours; on the wall clock the date moves by two days and the reading stays, which takes 49
  // hours here and 47 in March.
  wall["wall_clock"] = true;
  const double start = at(2026, 10, 31);
  EXPECT_EQ(end_of(wall, start), at(2026, 11, 2)) << "Monday 00:00 on the server clock";
  EXPECT_EQ(end_of(wall, start) - start, 49 * H);
  EXPECT_EQ(end_of(elapsed, start), at(2026, 11, 1, 23));
  EXPECT_EQ(end_of(wall, at(2026, 3, 7)) - at(2026, 3, 7), 47 * H);
}

TEST(EventCalendar, Labels) {
  const double now = at(2026, 10, 17, 9);
  struct Case {
    double moment;
    const char* label;
  };
  // The calendar date alone decides "today", so midnight nine hours before now still counts, and
  // the Saturday a week on gets its weekday name. The zone letters belong to the moment described,
  // not to now: 7 November falls after the change.
  const Case cases[] = {
      {at(2026, 10, 17, 20), "today 8:00 PM EDT"},   {at(2026, 10, 18, 20), "Sunday 8:00 PM EDT"},
      {at(2026, 10, 24, 8), "Saturday 8:00 AM EDT"}, {at(2026, 10, 17), "today 12:00 AM EDT"},
      {at(2026, 11, 7, 8), "Saturday 8:00 AM EST"},
  };
  for (const Case& c : cases) EXPECT_EQ(when_label(c.moment, now), c.label);
}

TEST(EventCalendar, RespawnPeriods) {
  struct Case {
    const char* entry;
    double seconds;
  };
  const Case cases[] = {{R"({})", 3600},
                        {R"({"respawn_minutes": 0})", 3600},
                        {R"({"respawn_minutes": 0.5})", 60},
                        {R"({"respawn_minutes": 90})", 5400}};
  for (const Case& c : cases) EXPECT_EQ(respawn_seconds(Json::parse(c.entry)), c.seconds) << c.entry;
  const Json hourly = Json::parse("{}");
  const double top = at(2026, 10, 17, 9);
  EXPECT_EQ(period_window(hourly, top), (std::pair{top, top + H})) << "a boundary opens its period";
  EXPECT_EQ(period_window(hourly, top - 1), (std::pair{top - H, top}));
  // Periods are numbered from the epoch, so an hourly one is the count of whole hours since 1970.
  EXPECT_EQ(period(hourly, top), static_cast<std::int64_t>(top / H));
  // The period number for 1e300 would not fit in 64 bits, so the call refuses it.
  EXPECT_THROW(period(Json::parse(R"({"key": "p"})"), 1e300), TableError);
}

TEST(EventCalendar, EntriesItCannotReadAreErrors) {
  // A damaged entry has to raise an error, or it would pass for an event that is merely closed.
  // The cases cover wrong JSON types, day counts beyond what a date can hold, and readings such as
  // 8:60 that parse but name no time of day.
  for (const char* bad : {
           R"({"key": "x", "weekly": 5})",
           R"({"key": "x", "weekly": [5]})",
           R"({"key": "x", "anchor": "2026-01-01", "times": ["8:00"], "day_offsets": 3})",
           R"({"key": "x", "anchor": "2026-01-01", "times": 8})",
           R"({"key": "x", "anchor": "2026-01-01", "times": ["8:00"], "every_days": "often"})",
           R"({"key": "x", "anchor": "2026-01-01", "times": ["8:00"], "every_days": 1e300})",
           R"({"key": "x", "anchor": "2026-01-01", "times": ["8:00"], "every_days": 99999999999999})",
           R"({"key": "x", "anchor": "2026-01-01", "times": ["8:00"], "day_offsets": [-99999999999999]})",
           R"({"key": "x", "anchor": "2026-01-01", "times": ["25:99"]})",
           R"({"key": "x", "weekly": [{"day": "Mon", "time": "8:60"}]})",
           R"({"key": "x", "anchor": "2026-01-01", "times": ["8:00"], "minutes": "long"})",
       }) {
    EXPECT_THROW(window(Json::parse(bad), at(2026, 1, 5)), TableError) << bad;
  }
  // These give no starts and no error. Note that "times" as text counts as no times, while the
  // number 8 above is refused.
  for (const char* none :
       {R"({"key": "x", "anchor": "someday", "times": ["8:00"]})",
        R"({"key": "x", "anchor": "2026-01-01", "times": "8:00"})", R"({"key": "x", "standing": 1})"}) {
    EXPECT_TRUE(_starts_near(Json::parse(none), at(2026, 1, 5)).empty()) << none;
  }
}

TEST(EventCalendar, UnreadableWeeklyRowsWarnOncePerFileChange) {
  test::TempDir dir;
  test::ScopedEnv env("KS2_EVENTS_PATH", (dir / "events.json").string());
  testing::reset();
  const std::string text = R"({"events": {"fun": {"weekly": [{"day": "Funday", "time": "8:00"},
      {"day": "Sat", "time": "8:00", "weeks": 1}, {"day": " SATURDAY ", "time": "9:30"}]}}})";
  dir.write("events.json", text);
  test::LogCapture log;
  auto count = [&] {
    int n = 0;
    for (const auto& line : log.lines()) {
      if (line.text.find("event 'fun': a weekly entry is unreadable: ") == 0) ++n;
    }
    return n;
  };
  const Entry spec = *event("fun");
  // "Funday" is no weekday and "weeks" has to be a list, so two rows drop out; the day name is
  // trimmed and its case ignored. Saturday is 5, with Monday as 0.
  EXPECT_EQ(_weekly_rows(spec), (std::vector<WeeklyRow>{{5, 9, 30, {}}}));
  EXPECT_EQ(weekly(spec), (std::vector<std::array<std::int64_t, 3>>{{5, 9, 30}}));
  EXPECT_EQ(count(), 2);
  window(spec, at(2026, 10, 17));
  EXPECT_EQ(count(), 2) << "not again while the file stands";
  // The added newline changes the file but not its rows, and spec is still the copy taken earlier,
  // so the two new warnings come from the change alone.
  dir.write("events.json", text + "\n");
  event("fun");
  window(spec, at(2026, 10, 17));
  EXPECT_EQ(count(), 4) << "again after the file changed";
  EXPECT_TRUE(log.contains(R"(a weekly entry is unreadable: {"day":"Funday","time":"8:00"})"));
  testing::reset();
}

}  // namespace
}  // namespace ks2::rules::events
