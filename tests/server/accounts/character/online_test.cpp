/*
 * Checks how seconds online turn into reputation: they are added to those held, whole hours pay 2
 * points each, and the rest is kept for the next tick. The length of an hour is a setting, and the
 * part hour is saved with the character.
 */
#include "server/accounts/character/online.h"

#include <gtest/gtest.h>

#include <limits>

#include "core/error.h"
#include "server/accounts/character/lifecycle.h"
#include "tests/server/accounts/fixture.h"

namespace ks2::server::accounts {
namespace {

using test_fixture::identity;
using test_fixture::Rig;

struct Online : ::testing::Test {
  Rig rig;
  std::string id = identity('a');
  void SetUp() override { create_character(*rig, id, "Ab", 0, 0); }
  Json& live() { return rig->accounts()[id][0]; }
};

TEST_F(Online, WholeHoursPayReputation) {
  struct Case {
    Json held;  // null: absent
    std::int64_t seconds;
    std::int64_t gained, kept;
    const char* line;
  };
  // The reputation carries over from row to row while the held seconds are set anew. So 60 + 3540
  // is one hour and pays 2, 3000 + 4200 is two and pays 4 for a total of 6, and 7999 pays 4 and
  // keeps 799. Negative seconds, passed or held, count as 0.
  const Case cases[] = {
      {nullptr, 60, 0, 60, ""},
      {60, 3540, 2, 0, "reputation: id=2 +2 for 1 hour(s) online -> 2"},
      {3000, 4200, 4, 0, "reputation: id=2 +4 for 2 hour(s) online -> 6"},
      {0, 7999, 4, 799, "reputation: id=2 +4 for 2 hour(s) online -> 10"},
      {100, -50, 0, 100, ""},
      {-500, 10, 0, 10, ""},
  };
  for (const Case& c : cases) {
    if (c.held.is_null())
      live().erase("online_seconds");
    else
      live()["online_seconds"] = c.held;
    rig.advance(10);
    test::LogCapture log;
    EXPECT_EQ(tick_online(*rig, id, 2, c.seconds), c.gained) << c.seconds;
    EXPECT_EQ(live()["online_seconds"], c.kept) << c.seconds;
    EXPECT_TRUE(rig->pending()) << c.seconds << ": saved whether or not anything was gained";
    if (*c.line)
      EXPECT_TRUE(log.contains(c.line, "ks2.accounts")) << c.seconds;
    else
      EXPECT_TRUE(log.lines().empty()) << c.seconds;
  }
  EXPECT_EQ(tick_online(*rig, id, 9, 3600), 0);
}

TEST_F(Online, SumsHoldAtTheirCaps) {
  // A plain sum of the two would overflow, so it has to stop at the type's maximum.
  live()["online_seconds"] = std::numeric_limits<std::int64_t>::max() - 5;
  live()["reputation"] = REPUTATION_CAP - 1;
  const std::int64_t gained = tick_online(*rig, id, 2, std::numeric_limits<std::int64_t>::max());
  // The answer is what the hours earned before the cap, although the stored reputation rises by
  // just 1.
  EXPECT_EQ(gained, std::numeric_limits<std::int64_t>::max() / 3600 * REPUTATION_PER_HOUR);
  EXPECT_EQ(live()["reputation"], REPUTATION_CAP);
  EXPECT_EQ(live()["online_seconds"], std::numeric_limits<std::int64_t>::max() % 3600);
}

TEST_F(Online, AShortHourAndAHourBelowOneSecond) {
  Settings s = rig.settings();
  s.reputation_hour = 10;
  // Destroys the old store before the new one is built; assigning alone would have both alive for
  // a moment.
  rig.store.reset();
  rig.store = std::make_unique<CharacterStore>(s, rig.loop, rig.services());
  EXPECT_EQ(reputation_tick(s), 10);
  // 25 seconds hold two hours of 10 seconds, with 5 left over.
  EXPECT_EQ(tick_online(*rig, id, 2, 25), 4);
  EXPECT_EQ(live()["online_seconds"], 5);
  for (const std::int64_t bad : {std::int64_t{0}, std::int64_t{-3600}}) {
    s.reputation_hour = bad;
    EXPECT_THROW(CharacterStore(s, rig.loop, rig.services()), core::ValueError) << bad;
  }
}

TEST_F(Online, ThePartHourSurvivesARestart) {
  tick_online(*rig, id, 2, 1800);
  rig->flush();
  // The store is opened anew, so the first 1800 seconds must come from the file to complete the
  // hour.
  rig.open();
  EXPECT_EQ(tick_online(*rig, id, 2, 1800), 2);
}

}  // namespace
}  // namespace ks2::server::accounts
