/*
 * Writes small event tables to a temporary events.json, points KS2_EVENTS_PATH at it, and checks
 * the rows, the state body and the announcement lines they give at fixed moments. Each test calls
 * testing::reset() before it writes its table and again at its end, so a test added here needs
 * both calls. The directory is declared before the path setting, so the setting is destroyed
 * first, while the directory still stands.
 */
#include "rules/events/timed.h"

#include <gtest/gtest.h>

#include "rules/events/calendar.h"
#include "rules/events/table.h"
#include "tests/support/temp_dir.h"

namespace ks2::rules::events {
namespace {

// 2030-01-01 00:00 UTC and 12 hours on.
constexpr double NEW_YEAR = 1893456000.0;

TEST(TimedState, EveryEventWithACalendarIsARowLiveOrWaiting) {
  test::TempDir dir;
  test::ScopedEnv path{"KS2_EVENTS_PATH", (dir / "events.json").string()};
  testing::reset();
  dir.write("events.json", R"({"events": {
    "daily": {"id": 5, "map": 1, "anchor": "2020-01-01", "every_days": 1, "times": ["0:00"], "minutes": 1440},
    "later": {"id": 6, "map": 2, "anchor": "2040-01-01", "every_days": 1, "times": ["0:00"], "minutes": 60},
    "standing": {"id": 7, "map": 3}}})");
  const core::Json rows = timed_rows(NEW_YEAR + 12 * 3600);
  std::map<std::string, core::Json> by_key;
  for (const core::Json& r : rows) by_key[r.value("key", std::string())] = r;
  // The standing event has no calendar, so three events give two rows. The test must stop here on
  // a wrong count, because operator[] below would insert an empty entry for a missing key.
  ASSERT_EQ(by_key.size(), 2u) << rows.dump();
  EXPECT_TRUE(by_key["daily"].value("live", false));
  EXPECT_GT(by_key["daily"].value("seconds", 0.0), 0.0);
  // The anchor lies ten years ahead, yet the wait is at most a day: it runs to the next time of
  // day, not to the anchor.
  EXPECT_FALSE(by_key["later"].value("live", false));
  EXPECT_GT(by_key["later"].value("seconds", 0.0), 0.0);  // its next hour from midnight
  EXPECT_LE(by_key["later"].value("seconds", 0.0), 86400.0);
  EXPECT_EQ(by_key["later"]["map"], 2);
  // The row count alone takes four bytes, so a longer body holds at least one row.
  EXPECT_EQ(timed_state_body(NEW_YEAR).size() > 4, true);
  testing::reset();
}

TEST(TimedState, ATableThatDoesNotReadGivesNoRows) {
  test::TempDir dir;
  test::ScopedEnv path{"KS2_EVENTS_PATH", (dir / "events.json").string()};
  testing::reset();
  dir.write("events.json", "not json");
  EXPECT_EQ(timed_rows(NEW_YEAR), core::Json::array());
  testing::reset();
}

TEST(TimedState, TheLineAheadOfAnOpeningFallsInTheLookThatHoldsItsMoment) {
  test::TempDir dir;
  test::ScopedEnv path{"KS2_EVENTS_PATH", (dir / "events.json").string()};
  testing::reset();
  dir.write("events.json", R"({"events": {
    "fair": {"anchor": "2020-01-01", "every_days": 1, "times": ["8:00"],
             "announce_before": {"minutes": 30, "line": "The fair opens in half an hour."}},
    "quiet": {"anchor": "2020-01-01", "every_days": 1, "times": ["8:00"]},
    "broken": {"anchor": "2020-01-01", "every_days": 1, "times": ["8:00"], "announce_before": 5}}})");
  const auto fair = event("fair");
  ASSERT_TRUE(fair);
  const double start = *next_start(*fair, NEW_YEAR);
  const double moment = start - 1800.0;
  const struct {
    const char* name;
    double from, to;
    bool told;
  } looks[] = {
      {"a look that ends before the moment", moment - 10, moment - 1, false},
      {"a look that ends at the moment", moment - 10, moment, true},
      {"a look that holds it", moment - 1, moment + 1, true},
      {"a look that starts at the moment", moment, moment + 10, false},
      {"a look after the opening began", start, start + 10, false},
      {"a look of no length", moment, moment, false},
  };
  for (const auto& l : looks) {
    SCOPED_TRACE(l.name);
    // A look leaves out its start and takes in its end, so two looks that meet at the moment tell
    // the line once. The quiet and broken events open at the same hour and must add nothing.
    const std::vector<Herald> due = heralds_due(l.from, l.to);
    if (l.told)
      EXPECT_EQ(due, (std::vector<Herald>{{"fair", start, "The fair opens in half an hour."}}));
    else
      EXPECT_TRUE(due.empty());
  }
  testing::reset();
}

}  // namespace
}  // namespace ks2::rules::events
