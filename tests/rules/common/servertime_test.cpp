#include "rules/common/servertime.h"

#include <date/date.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "core/error.h"
#include "tests/support/temp_dir.h"

namespace ks2::rules::servertime {
namespace {

// UTC epoch seconds of a UTC date and time (no zone involved).
double utc(int y, unsigned m, unsigned d, int h = 0, int mi = 0, double s = 0) {
  const auto days = date::sys_days{date::year{y} / date::month{m} / date::day{d}}.time_since_epoch().count();
  return static_cast<double>(days) * 86400 + h * 3600 + mi * 60 + s;
}

// Every test runs on the zone files and on the built-in rule alike.
class ServerClock : public ::testing::TestWithParam<bool> {
 protected:
  ServerClock() : zone_(GetParam() ? zone_from_files() : builtin_eastern()), clock(*zone_) {}
  std::unique_ptr<Zone> zone_;
  Clock clock;
};

INSTANTIATE_TEST_SUITE_P(Zones, ServerClock, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "ZoneFiles" : "BuiltIn"; });

TEST_P(ServerClock, LabelsAndOffsets) {
  struct Case {
    double epoch;
    const char* label;
    int offset;
  };
  const Case cases[] = {
      {utc(2026, 9, 10, 1, 10), "9:10 PM EDT", -240},  // 21:10 on 9 September
      {utc(2026, 1, 15, 5, 5), "12:05 AM EST", -300},
      {utc(2026, 7, 4, 14, 0, 59.9), "10:00 AM EDT", -240},
      {utc(2026, 7, 4, 16, 30), "12:30 PM EDT", -240},
      {0, "7:00 PM EST", -300},  // the moment 0, not the current time
      {utc(2030, 12, 31, 23, 59, 59), "6:59 PM EST", -300},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(clock.label(c.epoch), c.label) << c.epoch;
    EXPECT_EQ(clock.offset_minutes(c.epoch), c.offset) << c.epoch;
  }
}

TEST_P(ServerClock, DayKeysTurnAtTheResetHourOnTheWallClock) {
  struct Case {
    double epoch;
    std::optional<int> hour;
    const char* key;
  };
  const Case cases[] = {
      {utc(2026, 9, 9, 8, 59, 59), std::nullopt, "2026-09-08"},  // 04:59:59 EDT
      {utc(2026, 9, 9, 9, 0, 0), std::nullopt, "2026-09-09"},    // 05:00:00 EDT
      {utc(2026, 9, 9, 4, 0, 0), 0, "2026-09-09"},               // midnight EDT
      {utc(2026, 9, 9, 3, 59, 59), 0, "2026-09-08"},
      {utc(2026, 1, 1, 9, 59, 59), 5, "2025-12-31"},  // 04:59:59 EST, across the year
      {utc(2026, 1, 1, 10, 0, 0), 5, "2026-01-01"},
      {utc(2026, 9, 9, 12, 0, 0), 23, "2026-09-08"},  // 08:00: before 23:00
      {utc(2026, 9, 9, 12, 0, 0), -2, "2026-09-09"},
  };
  for (const Case& c : cases) EXPECT_EQ(clock.day_key(c.epoch, c.hour), c.key) << c.epoch;
}

// The daylight-saving changes of several years: the abbreviation switches at 2:00 AM wall
// time, and the 5 AM key turns at 5:00 on the wall clock on both days.
TEST_P(ServerClock, TheChangesOfSeveralYears) {
  struct Change {
    int year;
    unsigned start_month, start_day, end_month, end_day;
  };
  const Change changes[] = {
      {1999, 4, 4, 10, 31},
      {2006, 4, 2, 10, 29},
      {2007, 3, 11, 11, 4},
      {2024, 3, 10, 11, 3},
      {2025, 3, 9, 11, 2},
      {2026, 3, 8, 11, 1},
      {2027, 3, 14, 11, 7},
      {2033, 3, 13, 11, 6},
      // Past the years the zone file lists, its footer's rule.
      {2038, 3, 14, 11, 7},
      {2050, 3, 13, 11, 6},
      {2099, 3, 8, 11, 1},
  };
  for (const Change& c : changes) {
    const double start = utc(c.year, c.start_month, c.start_day, 7);  // 2:00 EST
    const double end = utc(c.year, c.end_month, c.end_day, 6);        // 2:00 EDT
    SCOPED_TRACE(c.year);
    EXPECT_EQ(clock.label(start - 1), "1:59 AM EST");
    EXPECT_EQ(clock.label(start), "3:00 AM EDT");
    EXPECT_EQ(clock.label(end - 1), "1:59 AM EDT");
    EXPECT_EQ(clock.label(end), "1:00 AM EST");
    const std::string day_before = clock.day_key(start - 86400 + 12 * 3600, 0);
    // 03:30 EDT on the start day is still the previous key; 05:00 EDT turns it.
    EXPECT_EQ(clock.day_key(start + 1800), day_before);
    EXPECT_EQ(clock.day_key(start + 2 * 3600 - 1), day_before);
    EXPECT_EQ(clock.day_key(start + 2 * 3600), clock.day_key(start, 0));
    // On the end day both 1:30 AMs keep the previous key; 05:00 EST turns it.
    const std::string end_before = clock.day_key(end - 86400, 0);
    EXPECT_EQ(clock.day_key(end - 1800), end_before);
    EXPECT_EQ(clock.day_key(end + 1800), end_before);
    EXPECT_EQ(clock.day_key(end + 4 * 3600 - 1), end_before);
    EXPECT_EQ(clock.day_key(end + 4 * 3600), clock.day_key(end, 0));
    EXPECT_EQ(clock.seconds_to_next_hour(start - 0.5), 1.0);
    EXPECT_EQ(clock.seconds_to_next_hour(end + 1800), 1800.0);
    // Wall-clock readings in the skipped and the repeated hour take the offset before.
    EXPECT_EQ(clock.to_epoch(c.year, c.start_month, c.start_day, 2, 30), start + 1800);
    EXPECT_EQ(clock.to_epoch(c.year, c.end_month, c.end_day, 1, 30), end - 1800);
    EXPECT_EQ(clock.to_epoch(c.year, c.end_month, c.end_day, 2, 0), end + 3600);
  }
}

TEST_P(ServerClock, SecondsToTheNextHour) {
  const double top = utc(2026, 7, 4, 14);
  EXPECT_EQ(clock.seconds_to_next_hour(top), 3600.0);
  EXPECT_EQ(clock.seconds_to_next_hour(top + 1800), 1800.0);
  EXPECT_EQ(clock.seconds_to_next_hour(top - 0.5), 1.0);
  EXPECT_EQ(clock.seconds_to_next_hour(top + 0.25), 3599.75);
}

TEST_P(ServerClock, TheTimeRecord) {
  const double edt = utc(2026, 7, 4, 14, 0, 0.75);
  const core::Bytes gm = clock.body(true, edt);
  ASSERT_EQ(gm.size(), RECORD_LEN);
  EXPECT_EQ(core::load_u32(gm.data()), static_cast<std::uint32_t>(utc(2026, 7, 4, 14)));
  EXPECT_EQ(static_cast<std::int32_t>(core::load_u32(gm.data() + 4)), -240);
  EXPECT_EQ(std::string(gm.begin() + 8, gm.begin() + 16), std::string("EDT\0\0\0\0\0", 8));
  EXPECT_EQ(std::string(gm.begin() + 16, gm.begin() + 48),
            std::string("America/New_York") + std::string(16, '\0'));
  EXPECT_EQ(std::string(gm.begin() + 48, gm.end()), std::string("\1\0\0\0", 4));
  const core::Bytes plain = clock.body(false, utc(2026, 1, 4));
  EXPECT_EQ(std::string(plain.end() - 4, plain.end()), std::string(4, '\0'));
  EXPECT_EQ(static_cast<std::int32_t>(core::load_u32(plain.data() + 4)), -300);
  EXPECT_THROW(clock.body(false, -1.0), core::ValueError);

  const auto record = parse_record(gm);
  ASSERT_TRUE(record);
  EXPECT_EQ(*record, (TimeRecord{static_cast<std::uint32_t>(utc(2026, 7, 4, 14)), -240, "EDT",
                                 "America/New_York", true}));
  EXPECT_EQ(record->label_after(0), "10:00 AM EDT");
  EXPECT_EQ(record->label_after(3 * 3600 + 59), "1:00 PM EDT");
}

TEST(ServerTime, RecordsShorterThanTheirLengthAreNoRecords) {
  EXPECT_FALSE(parse_record(core::Bytes(51, 0)));
  core::Bytes longer(60, 0xFF);
  longer[8] = 'E';
  longer[9] = 0;
  longer[16] = 0xC3;  // a non-ASCII byte shows as U+FFFD
  longer[17] = 0xA9;
  longer[18] = 0;
  const auto r = parse_record(longer);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->abbrev, "E");
  EXPECT_EQ(r->zone, "\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(r->offset_min, -1);
  EXPECT_TRUE(r->is_gm);
}

// The built-in rule agrees with the zone files on every half hour from 1967 to 2100, also
// past the years the file lists, where its footer's rule goes on.
TEST(ServerTime, TheBuiltInRuleAgreesWithTheZoneFiles) {
  const auto files = zone_from_files();
  const auto builtin = builtin_eastern();
  const auto first = static_cast<std::int64_t>(utc(1967, 1, 1));
  const auto last = static_cast<std::int64_t>(utc(2101, 1, 1));
  int differ = 0;
  for (std::int64_t t = first; t < last && differ < 5; t += 1800) {
    for (std::int64_t s : {t, t - 1}) {
      if (files->at_utc(s) != builtin->at_utc(s)) {
        ADD_FAILURE() << "utc " << s << ": " << files->at_utc(s).abbrev << " vs "
                      << builtin->at_utc(s).abbrev;
        ++differ;
      }
      if (files->at_local(s) != builtin->at_local(s)) {
        ADD_FAILURE() << "local " << s << ": " << files->at_local(s).abbrev << " vs "
                      << builtin->at_local(s).abbrev;
        ++differ;
      }
    }
  }
}

// The C library's reading of the same zone files (TZ set), for zones of both hemispheres
// and rules of every shape, from 2030 to 2110: past the transitions a file lists, the rule
// of its footer. Every six hours, and on each hour (and the second before it) of a six
// hours in which either reading changes.
TEST(ServerTime, TheZoneFilesReadAsTheCLibraryReadsThem) {
  if (!std::filesystem::exists(std::string(ZONE_DIR) + "/America/New_York")) GTEST_SKIP() << "no tzdata";
  struct RestoreTz {
    std::optional<std::string> was;
    RestoreTz() {
      if (const char* tz = std::getenv("TZ")) was = tz;
    }
    ~RestoreTz() {
      if (was) {
        ::setenv("TZ", was->c_str(), 1);
      } else {
        ::unsetenv("TZ");
      }
      ::tzset();
    }
  } restore;
  const auto first = static_cast<std::int64_t>(utc(2030, 1, 1));
  const auto last = static_cast<std::int64_t>(utc(2110, 1, 1));
  for (const char* name :
       {"America/New_York", "Australia/Sydney", "Pacific/Auckland", "America/Santiago", "America/Nuuk",
        "Asia/Jerusalem", "Europe/London", "Europe/Dublin", "Africa/Casablanca", "Asia/Kathmandu"}) {
    SCOPED_TRACE(name);
    const auto zone = zone_from_files(name);
    ::setenv("TZ", (std::string(":") + name).c_str(), 1);
    ::tzset();
    const auto libc = [](std::int64_t s) {
      const std::time_t at = static_cast<std::time_t>(s);
      std::tm tm{};
      if (!::localtime_r(&at, &tm)) return Offset{0, "(none)"};
      return Offset{static_cast<std::int32_t>(tm.tm_gmtoff), tm.tm_zone};
    };
    int differ = 0;
    const auto compare = [&](std::int64_t s) {
      const Offset got = zone->at_utc(s), want = libc(s);
      if (got == want) return;
      ADD_FAILURE() << "at " << s << ": " << got.abbrev << " " << got.seconds << ", the C library "
                    << want.abbrev << " " << want.seconds;
      ++differ;
    };
    constexpr std::int64_t STEP = 6 * 3600;
    for (std::int64_t t = first; t < last && differ < 5; t += STEP) {
      if (zone->at_utc(t) == zone->at_utc(t - STEP) && libc(t) == libc(t - STEP)) {
        compare(t);
        continue;
      }
      for (std::int64_t u = t - STEP + 3600; u <= t; u += 3600) {
        compare(u - 1);
        compare(u);
      }
    }
  }
}

// Moments the system's `date` reads with TZ=America/New_York.
TEST(ServerTime, SummersPast2037KeepDaylightSaving) {
  const auto files = zone_from_files();
  const Clock c(*files);
  struct Case {
    double epoch;
    const char* label;
  };
  const Case cases[] = {
      {2162000000, "11:33 PM EDT"},                  // Mon Jul  5 23:33:20 EDT 2038
      {utc(2038, 3, 14, 6, 59, 59), "1:59 AM EST"},  // the hour before the change
      {utc(2038, 3, 14, 7), "3:00 AM EDT"},
      {utc(2038, 11, 7, 6), "1:00 AM EST"},
      {utc(2061, 8, 1, 16), "12:00 PM EDT"},
      {utc(2099, 12, 25, 17), "12:00 PM EST"},
  };
  for (const Case& k : cases) EXPECT_EQ(c.label(k.epoch), k.label) << k.epoch;
  EXPECT_EQ(c.day_key(utc(2040, 7, 1, 8, 59, 59)), "2040-06-30") << "4:59:59 EDT";
  EXPECT_EQ(c.day_key(utc(2040, 7, 1, 9)), "2040-07-01") << "5:00 EDT";
}

// A zone file's bytes as they stand: past its last listed transition its footer's rule
// goes on (a file that lists none is its rule's alone); an empty footer keeps the last
// listed time.
TEST(ServerTime, AZoneFilesFooterRulesPastItsLastTransition) {
  const std::string est = std::string("EST\0EDT\0", 8);
  // Version 2, an empty version 1 part, then these transitions (to type 1, EDT, and back
  // to type 0, EST) and the footer.
  const auto file = [&](std::vector<std::int64_t> times, std::string footer) {
    std::string out;
    const auto be = [&](std::uint64_t v, int n) {
      for (int i = n - 1; i >= 0; --i) out.push_back(static_cast<char>(v >> (8 * i) & 0xff));
    };
    const auto header = [&](std::uint32_t timecnt, std::uint32_t typecnt, std::uint32_t charcnt) {
      out += "TZif2" + std::string(15, '\0');
      for (std::uint32_t n : {0u, 0u, 0u, timecnt, typecnt, charcnt}) be(n, 4);
    };
    header(0, 1, 1);
    out += std::string(7, '\0');
    header(static_cast<std::uint32_t>(times.size()), 2, 8);
    for (std::int64_t t : times) be(static_cast<std::uint64_t>(t), 8);
    for (std::size_t i = 0; i < times.size(); ++i) out.push_back(static_cast<char>(i % 2 == 0 ? 1 : 0));
    be(static_cast<std::uint32_t>(-5 * 3600), 4);
    out += std::string("\0\0", 2);
    be(static_cast<std::uint32_t>(-4 * 3600), 4);
    out += std::string("\1\4", 2);
    out += est;
    return out + footer;
  };
  const auto listed = std::vector<std::int64_t>{static_cast<std::int64_t>(utc(2007, 3, 11, 7)),
                                                static_cast<std::int64_t>(utc(2007, 11, 4, 6))};
  struct Case {
    const char* what;
    std::string bytes;
    double epoch;
    const char* label;
  };
  const Case cases[] = {
      {"a listed summer", file(listed, "\nEST5EDT,M3.2.0,M11.1.0\n"), utc(2007, 7, 1, 16), "12:00 PM EDT"},
      {"a summer past the list", file(listed, "\nEST5EDT,M3.2.0,M11.1.0\n"), utc(2026, 7, 1, 16),
       "12:00 PM EDT"},
      {"a winter past the list", file(listed, "\nEST5EDT,M3.2.0,M11.1.0\n"), utc(2026, 1, 1, 17),
       "12:00 PM EST"},
      {"the hour the rule skips", file(listed, "\nEST5EDT,M3.2.0,M11.1.0\n"), utc(2051, 3, 12, 7),
       "3:00 AM EDT"},
      {"no transition listed", file({}, "\nEST5EDT,M3.2.0,M11.1.0\n"), utc(1990, 7, 1, 16), "12:00 PM EDT"},
      {"an empty footer keeps the last time", file(listed, "\n\n"), utc(2026, 7, 1, 17), "12:00 PM EST"},
      {"a rule without daylight saving", file(listed, "\nEST5\n"), utc(2026, 7, 1, 17), "12:00 PM EST"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const auto zone = zone_from_bytes("Test/Eastern", k.bytes);
    EXPECT_EQ(Clock(*zone).label(k.epoch), k.label);
  }
  EXPECT_THROW(zone_from_bytes("Test/Eastern", file(listed, "\nEST5EDT\n")), core::DecodeError);
}

TEST(ServerTime, AZoneNameNamesAFileUnderTheZoneFolderOnly) {
  for (const char* name : {"", "/etc/localtime", "../../etc/passwd", "America/../../etc/passwd",
                           "America/New York", "America/New_York\n"})
    EXPECT_THROW(zone_from_files(name), core::ValueError) << name;
  EXPECT_THROW(zone_from_files("Nowhere/Atlantis"), core::NotFoundError);
  // A folder in a zone file's place does not read.
  EXPECT_THROW(zone_from_files("America"), core::Error);
}

TEST(ServerTime, WithoutZoneFilesTheBuiltInRuleStandsAndSaysSo) {
  test::LogCapture log;
  const auto z = choose_zone([]() -> std::unique_ptr<Zone> { throw std::runtime_error("no tzdata"); });
  EXPECT_TRUE(log.contains("no IANA zone 'America/New_York' (no tzdata)", "ks2.servertime"));
  EXPECT_EQ(log.lines().at(0).level, "error");
  const Clock c(*z);
  EXPECT_EQ(c.offset_minutes(utc(2026, 7, 1)), -240) << "daylight saving is kept, not a fixed UTC-5";
  EXPECT_EQ(c.offset_minutes(utc(2026, 1, 1)), -300);
  EXPECT_EQ(std::string(zone().name()), "America/New_York");
  EXPECT_EQ(offset_minutes(utc(2026, 7, 1)), Clock(zone()).offset_minutes(utc(2026, 7, 1)));
  EXPECT_THROW(zone_from_files("Nowhere/Atlantis"), std::exception);
}

TEST(ServerTime, MomentsAndTheirFractions) {
  const Reading r = now(-0.5);
  EXPECT_EQ(r.utc_seconds, -1);
  EXPECT_EQ(r.microsecond, 500000);
  EXPECT_EQ(now(0.9999995).utc_seconds, 1) << "rounded to the microsecond, carried";
  EXPECT_EQ(now(utc(2026, 9, 27, 12)).weekday, 6u);  // a Sunday
  EXPECT_THROW(now(std::nan("")), core::ValueError);
  EXPECT_THROW(to_epoch(2026, 2, 30), core::ValueError);
  const double before = now().epoch();
  EXPECT_GT(before, utc(2026, 1, 1));
}

}  // namespace
}  // namespace ks2::rules::servertime
