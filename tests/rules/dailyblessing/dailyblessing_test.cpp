/*
 * Checks the seven-day climb of daily rewards and the JSON file that keeps its records. next_day
 * is given a record, a date and a moment; record, note_claim and take_keys go through a store held
 * in memory and saved to the file that KS2_DAILY_PATH names. claim_chests and claim_keys join
 * these calls in the order a claim needs: read, save, then return the result. testing::reset drops
 * what memory holds, so the next read has to come from the file.
 */
#include "rules/dailyblessing/dailyblessing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "core/error.h"
#include "core/files.h"
#include "rules/common/servertime.h"
#include "tests/support/temp_dir.h"

namespace ks2::rules::dailyblessing {
namespace {

namespace fs = std::filesystem;
using core::Json;

double at(int y, unsigned m, unsigned d, unsigned h, unsigned min = 0, unsigned s = 0) {
  return static_cast<double>(servertime::to_epoch(y, m, d, h, min, s));
}

TEST(DailyBlessingDays, TheClimbAsNextDayReadsIt) {
  const double t = at(2026, 9, 8, 23);  // the last claim: Day n on 2026-09-08 at 23:00
  const auto rec = [&](std::int64_t day, bool with_at = true) {
    Json r{{"day", day}, {"last", "2026-09-08"}};
    if (with_at) r["at"] = static_cast<std::int64_t>(t);
    return r;
  };
  struct Case {
    const char* what;
    Json rec;
    // Passed apart from `now`, so a row can let the two disagree: "the next date" is 47 hours on
    // and still goes to Day 4, because the date after `last` counts whatever the hours say.
    std::string key;
    double now;
    std::int64_t day;
  };
  // With a date missed, `at` decides, and 36 hours to the second still continue the climb. A
  // record without `at` then falls back to Day 1.
  const Case cases[] = {
      {"never claimed", Json::object(), "2026-09-09", t, 1},
      {"no last", Json{{"day", 4}}, "2026-09-09", t, 1},
      {"the same date", rec(3), "2026-09-08", t + 60, 0},
      {"the same date after a Day 7", rec(7), "2026-09-08", t + 60, 0},
      {"the next date", rec(3), "2026-09-09", t + 47 * 3600, 4},
      {"a Day 7 yesterday", rec(7), "2026-09-09", t + 3600, 1},
      {"26 hours later, a date missed", rec(3), "2026-09-10", at(2026, 9, 10, 1), 4},
      {"36 hours to the second", rec(3), "2026-09-10", t + 36 * 3600, 4},
      {"a second more", rec(3), "2026-09-10", t + 36 * 3600 + 1, 1},
      {"48 hours later", rec(3), "2026-09-10", t + 48 * 3600, 1},
      {"no at, a date missed", rec(3, false), "2026-09-10", at(2026, 9, 10, 1), 1},
      {"the clock set back", rec(3), "2026-09-07", t - 3600, 1},
      {"a day outside the climb", rec(9), "2026-09-09", t + 3600, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(next_day(c.rec, c.key, c.now), c.day) << c.what;
  // The day before is found on the calendar, across the daylight-saving days.
  EXPECT_EQ(next_day(Json{{"day", 2}, {"last", "2026-03-07"}}, "2026-03-08", at(2026, 3, 8, 23)), 3);
  // There is no `at` here, so only the calendar can give Day 3: February 2026 has 28 days.
  EXPECT_EQ(next_day(Json{{"day", 2}, {"last", "2026-02-28"}}, "2026-03-01", at(2026, 3, 1, 1)), 3);
  EXPECT_THROW(next_day(rec(3), "09/10/2026", t), core::ValueError);
  EXPECT_EQ(today(at(2026, 1, 31, 23, 30)), "2026-01-31");
  EXPECT_EQ(today(at(2026, 2, 1, 0, 0)), "2026-02-01");
}

// A claim as the server makes one: the day it would be, noted and saved before anything is
// handed out (0 when refused as claimed today); the keys waiting, taken the same way.
std::int64_t claim_chests(std::string_view identity, double t) {
  const std::int64_t day = next_day(record(identity), today(t), t);
  if (day > 0) note_claim(identity, day, today(t), t);
  return day;
}
std::int64_t claim_keys(std::string_view identity) {
  // The count is read before take_keys sets it to 0. A record without keys counts as 0, and then
  // nothing is taken.
  const std::int64_t keys = record(identity).value("keys", std::int64_t{0});
  if (keys > 0) take_keys(identity);
  return keys;
}

class DailyBlessingStore : public ::testing::Test {
 protected:
  void SetUp() override { testing::reset(); }
  void TearDown() override { testing::reset(); }
  fs::path file() const { return dir_ / "data" / "daily_blessings.json"; }
  // Must stay above `path_`, whose initializer calls file() and so needs the folder already made;
  // members are built in the order they are declared.
  test::TempDir dir_;
  test::ScopedEnv path_{"KS2_DAILY_PATH", file().string()};
};

TEST_F(DailyBlessingStore, ClaimsAreSavedBeforeTheyAreHandedOut) {
  const double day1 = at(2026, 9, 1, 12);
  for (int d = 0; d < 7; ++d) EXPECT_EQ(claim_chests("ab12", day1 + d * 86400.0), d + 1);
  EXPECT_EQ(claim_chests("ab12", day1 + 6 * 86400.0 + 60), 0);  // claimed today already
  EXPECT_EQ(record("ab12")["keys"], 28);
  const std::string text = core::read_file(file());
  // The whole text is compared, so the order of the keys, the one-space indent and the closing new
  // line are part of the format.
  EXPECT_EQ(text, "{\n \"ab12\": {\n  \"day\": 7,\n  \"last\": \"2026-09-07\",\n  \"at\": " +
                      std::to_string(static_cast<std::int64_t>(day1 + 6 * 86400.0)) +
                      ",\n  \"keys\": 28\n }\n}\n");
  EXPECT_EQ(claim_chests("ab12", day1 + 7 * 86400.0), 1);  // a new climb; the keys wait on
  // Noted directly, without asking next_day. The claims of Day 1 and this Day 7 bring the 28
  // waiting keys to 56.
  note_claim("ab12", 7, "2026-09-20", day1 + 19 * 86400.0);
  EXPECT_EQ(claim_keys("ab12"), 56);
  EXPECT_EQ(claim_keys("ab12"), 0);
  take_keys("fresh");
  EXPECT_EQ(record("fresh"), (Json{{"keys", 0}}));
  EXPECT_EQ(record("nobody"), Json::object());
  testing::reset();  // read back by a fresh process
  EXPECT_EQ(record("ab12")["keys"], 0);
}

TEST_F(DailyBlessingStore, ADamagedFileIsKeptAsideAndAFailedSaveRefusesTheClaim) {
  struct Case {
    const char* what;
    std::string text;
  };
  const Case cases[] = {{"not JSON", "{ab12"}, {"a record that is no object", R"({"ab12": 7})"}};
  for (const Case& c : cases) {
    testing::reset();
    // Clears away the file set aside by the case before, which would otherwise be counted below.
    fs::remove_all(dir_ / "data");
    dir_.write("data/daily_blessings.json", c.text);
    EXPECT_EQ(claim_chests("ab12", at(2026, 9, 1, 12)), 1) << c.what;
    int aside = 0;
    for (const auto& e : fs::directory_iterator(dir_ / "data"))
      if (e.path().filename().string().rfind("daily_blessings.json.bad-", 0) == 0) {
        ++aside;
        EXPECT_EQ(core::read_file(e.path()), c.text) << c.what;
      }
    EXPECT_EQ(aside, 1) << c.what;
  }
  // The folder becomes a file: the claim cannot be saved, so it is refused and not kept.
  testing::reset();
  fs::remove_all(dir_ / "data");
  dir_.write("data", "not a folder");
  EXPECT_THROW(note_claim("ab12", 1, today(at(2026, 9, 2, 12)), at(2026, 9, 2, 12)), core::IoError);
  EXPECT_THROW(take_keys("ab12"), core::IoError);
  fs::remove(dir_ / "data");
  // No reset comes before this, so the 1 shows that the failed note_claim left nothing in memory;
  // a kept record would give 0.
  EXPECT_EQ(claim_chests("ab12", at(2026, 9, 2, 12)), 1);
}

}  // namespace
}  // namespace ks2::rules::dailyblessing
