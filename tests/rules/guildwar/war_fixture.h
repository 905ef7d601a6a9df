// A Guild War store of the test's own (KS2_GUILD_WAR_PATH in a scratch folder), the
// announcements' default words, and the moments of one war week.
#pragma once

#include <date/date.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/json.h"
#include "rules/announcements.h"
#include "rules/guildwar/store.h"
#include "tests/support/temp_dir.h"

namespace ks2::rules::guildwar::testing {

// A wall-clock moment of the server's zone in January (EST, UTC - 5).
inline double est(int y, unsigned m, unsigned d, int h, int mi = 0) {
  const auto days = date::sys_days{date::year{y} / date::month{m} / date::day{d}}.time_since_epoch().count();
  return static_cast<double>(days) * 86400 + h * 3600 + mi * 60 + 5 * 3600;
}
// The war week of Friday 2026-01-16: its opening, the registration's close, the next week.
inline const double FRI = est(2026, 1, 16, 15), CLOSE = est(2026, 1, 17, 17), NEXT = est(2026, 1, 23, 16);
inline constexpr const char* WEEK = "2026-01-16";

class WarFixture : public ::testing::Test {
 protected:
  WarFixture()
      : store_env_("KS2_GUILD_WAR_PATH", (dir / "guild_war.json").string()),
        words_env_("KS2_ANNOUNCEMENTS_PATH", (dir / "no-announcements.json").string()) {
    reload();
    announcements::testing::reset_caches();
  }
  ~WarFixture() override {
    reload();
    announcements::testing::reset_caches();
  }
  // Guild 100 + i named "Guild i" registered i-th, for i = 1 to n (written straight into
  // the document, so that more than 16 can stand).
  void registrations(int n) {
    edit_doc(FRI, [&](core::Json& d) {
      for (int i = 1; i <= n; ++i)
        d["registered"].push_back(
            core::Json{{"guild", 100 + i}, {"name", "Guild " + std::to_string(i)}, {"at", FRI + i}});
      return true;
    });
  }
  test::TempDir dir;

 private:
  test::ScopedEnv store_env_, words_env_;
};

}  // namespace ks2::rules::guildwar::testing
