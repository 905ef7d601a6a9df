#include "rules/events/timed.h"

#include <gtest/gtest.h>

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
  ASSERT_EQ(by_key.size(), 2u) << rows.dump();
  EXPECT_TRUE(by_key["daily"].value("live", false));
  EXPECT_GT(by_key["daily"].value("seconds", 0.0), 0.0);
  EXPECT_FALSE(by_key["later"].value("live", false));
  EXPECT_GT(by_key["later"].value("seconds", 0.0), 0.0);  // its next hour from midnight
  EXPECT_LE(by_key["later"].value("seconds", 0.0), 86400.0);
  EXPECT_EQ(by_key["later"]["map"], 2);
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

}  // namespace
}  // namespace ks2::rules::events
