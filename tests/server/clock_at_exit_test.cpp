// The server's clock read as the program ends: a thread of the server still running, or
// another static's end, reads the zone after the statics made after it are gone (the date
// library's database among them) and finds it whole. In a fresh process of this program,
// whose statics never read the clock, so that the read at exit is set up before the zone's
// first use, as a server that starts its threads and then reads the clock has it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "rules/common/servertime.h"

namespace ks2::rules::servertime {
namespace {

TEST(ClockAtExit, TheZoneAnswersAReadAtTheProgramsEnd) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::atexit([] {
          const Zone& z = zone();
          const std::int64_t winter = to_epoch(2026, 1, 15, 12);
          const std::int64_t summer = to_epoch(2026, 7, 15, 12);
          std::fprintf(stderr, "at exit: %s %s %s\n", z.at_utc(winter).abbrev.c_str(),
                       z.at_utc(summer).abbrev.c_str(), z.at_local(summer).abbrev.c_str());
        });
        std::fprintf(stderr, "first read: %s\n", std::string(zone().name()).c_str());
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "at exit: EST EDT EDT");
}

}  // namespace
}  // namespace ks2::rules::servertime
