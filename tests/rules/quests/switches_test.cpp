/*
 * Sets the KS2_ environment variables that force quest rolls and checks what each reader makes of
 * them. A reader returns the forced value, or nothing when the variable is unset or unusable; a
 * malformed value is also logged, once however often it is read.
 */
#include "rules/quests/switches.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace ks2::rules::quest_switches {
namespace {

TEST(QuestSwitches, WellFormedValuesForceTheRoll) {
  {
    test::ScopedEnv env("KS2_SEAL_FIGHT", " 41 ");
    EXPECT_EQ(seal_fight(), 41);
  }
  {
    test::ScopedEnv env("KS2_FETCH_JOB", "12:2");
    EXPECT_EQ(fetch_job(12, 4), 2);
    EXPECT_EQ(fetch_job(7, 4), std::nullopt);
  }
  // With 4 jobs the index is clamped to 0 to 3, so 9 gives 3 and -4 gives 0. When a quest is
  // listed twice, the last pair wins.
  const std::pair<const char*, std::optional<std::int64_t>> fetch[] = {
      {"12:9", 3},          {"12:-4", 0},       {"7:1,12:0,12:3", 3},
      {"12", std::nullopt}, {"", std::nullopt}, {" 12 : 1 ", 1}};
  for (const auto& [value, want] : fetch) {
    test::ScopedEnv env("KS2_FETCH_JOB", value);
    EXPECT_EQ(fetch_job(12, 4), want) << value;
  }
  {
    test::ScopedEnv env("KS2_ERRAND_STONE_ROUND", "3");
    EXPECT_EQ(errand_stone_round(), 3);
  }
  {
    test::ScopedEnv env("KS2_GUILD_QUEST_ORDER", "12, 14,, ,12");
    EXPECT_EQ(guild_quest_order(), (std::vector<std::int64_t>{12, 14, 12}));
  }
  test::ScopedEnv unset("KS2_SEAL_FIGHT", std::nullopt);
  EXPECT_EQ(seal_fight(), std::nullopt);
}

TEST(QuestSwitches, AMalformedValueIsIgnoredWithOneWarningForAllOfThem) {
  testing::reset();
  struct Case {
    const char* name;
    const char* value;
    std::function<bool()> ignored;
  };
  // Bad pieces are dropped alone: "x:1,12:2" still forces job 2. No reset runs between cases, so
  // the second KS2_FETCH_JOB row shows that a new bad value warns again under a name that has
  // already warned.
  const Case cases[] = {
      {"KS2_SEAL_FIGHT", "4a", [] { return !seal_fight(); }},
      {"KS2_FETCH_JOB", "12:x", [] { return !fetch_job(12, 4); }},
      {"KS2_FETCH_JOB", "x:1,12:2", [] { return fetch_job(12, 4) == 2; }},
      {"KS2_ERRAND_STONE_ROUND", "second", [] { return !errand_stone_round(); }},
      {"KS2_GUILD_QUEST_ORDER", "12,abc",
       [] { return guild_quest_order() == std::vector<std::int64_t>{12}; }},
  };
  for (const Case& c : cases) {
    test::ScopedEnv env(c.name, c.value);
    test::LogCapture log;
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(c.ignored()) << c.name << "=" << c.value;
    EXPECT_EQ(log.lines().size(), 1u) << "one warning: " << c.name << "=" << c.value;
    EXPECT_TRUE(log.contains(c.name, "ks2.quests"));
  }
}

}  // namespace
}  // namespace ks2::rules::quest_switches
