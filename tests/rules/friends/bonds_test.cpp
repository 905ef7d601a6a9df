/*
 * Checks how friendship points turn into levels and titles, and how messages, grants, fights and
 * marriage change them. A pair shares one row whichever of the two is named first, so the tests
 * swap the ids on purpose. Points stop at 1000, and the top level also needs a marriage. The store
 * tests run on a scratch file that is written at every change.
 */
#include "rules/friends/bonds.h"

#include <gtest/gtest.h>

#include "rules/friends/lists.h"
#include "rules/friends/messages.h"
#include "tests/rules/friends/fixture.h"

namespace ks2::rules::friends {
namespace {

using namespace test_fixture;

TEST(FriendBonds, LevelsAndTitles) {
  struct Case {
    std::int64_t points;
    bool married;
    std::int64_t level;
    const char* title;
  };
  const Case cases[] = {
      {-1, false, 0, "Acquaintance"},  {0, false, 1, "Acquaintance"}, {99, false, 1, "Acquaintance"},
      {100, false, 2, "Friend"},       {399, false, 2, "Friend"},     {400, false, 3, "Best Friend"},
      {1000, false, 3, "Best Friend"}, {999, true, 3, "Best Friend"}, {1000, true, 4, "Lover"}};
  for (const Case& c : cases) {
    // The steps lie at 100 and 400 points. 1000 points alone stay at level 3, and marriage at 999
    // does too; level 4 needs both.
    EXPECT_EQ(friendship_level(c.points, c.married), c.level) << c.points;
    EXPECT_EQ(title(c.level), c.title) << c.points;
  }
  EXPECT_EQ(title(5), "Acquaintance");
  // The ids are ordered as numbers: as text, "10" would come before "9".
  EXPECT_EQ(bond_key(10, 9), "9:10");
  EXPECT_EQ(bond_key(9, 10), "9:10");
}

TEST(FriendBonds, TenMessagePointsAResetDayAcross0500EasternAndTheClockChanges) {
  struct Case {
    const char* name;
    double before, after;  // the last second of a reset day, and the first of the next
  };
  // The new day starts at 05:00 Eastern, which is 09:00 UTC on the plain day and on the spring
  // day, whose clocks have already moved, but 10:00 UTC on the autumn day.
  const Case cases[] = {{"a plain day (EDT)", 1788944399, 1788944400},
                        {"spring forward", 1772960399, 1772960400},
                        {"fall back", 1793527199, 1793527200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Friends f;
    // The two take turns as sender, so a limit kept per sender would let all twelve messages earn.
    for (int i = 0; i < 12; ++i) post(*f, i % 2 ? 1 : 2, i % 2 ? 2 : 1, "x", "hi", c.before);
    EXPECT_EQ(friendship(*f, 1, 2), 10) << "the eleventh and twelfth earn nothing, whoever sent them";
    post(*f, 1, 2, "x", "hi", c.after);
    EXPECT_EQ(friendship(*f, 2, 1), 11);
  }
}

TEST(FriendBonds, GrantsFightsAndTheCap) {
  Friends f;
  EXPECT_EQ(grant_points(*f, 1, 2, 500), 500);
  // 500 and 700 make 1200, which is cut to 1000; the return value is the new total, not the amount
  // added.
  EXPECT_EQ(grant_points(*f, 2, 1, 700), 1000);
  post(*f, 1, 2, "x", "hi", T0);
  EXPECT_EQ(friendship(*f, 1, 2), 1000);
  add(*f, 3, 5);
  add(*f, 5, 3);
  block(*f, 5, 3);
  add(*f, 3, 6);
  add(*f, 1, 2);
  EXPECT_EQ(note_fight(*f, {5, 3, 5}), 0) << "one blocks the other";
  // The repeated 6 does not count its pair twice. An add from one side is enough, and a pair at
  // the cap still counts although its points stay put.
  EXPECT_EQ(note_fight(*f, {6, 3, 1, 2, 6}), 2) << "3-6 and 1-2 (already at the cap)";
  EXPECT_EQ(friendship(*f, 3, 6), FIGHT_POINTS);
  EXPECT_EQ(friendship(*f, 1, 2), 1000);
  EXPECT_EQ(note_fight(*f, {7}), 0);
}

TEST(FriendBonds, MarriageTable) {
  Friends f;
  grant_points(*f, 1, 2, 1000);
  EXPECT_FALSE(spouse_of(*f, 1));
  EXPECT_FALSE(divorce(*f, 1, 2));
  EXPECT_EQ(friendship(*f, 1, 2), 1000);
  marry(*f, 2, 1, T0);
  // Both calls fill the one row "1:2", so the later time replaces the earlier.
  marry(*f, 1, 2, T0 + 1);
  EXPECT_EQ(f.file()["marriages"], (Json{{"1:2", T0 + 1}}));
  EXPECT_EQ(spouse_of(*f, 1), 2);
  EXPECT_EQ(spouse_of(*f, 2), 1);
  EXPECT_EQ(level_of(*f, 1, 2), LOVER);
  EXPECT_TRUE(divorce(*f, 1, 2));
  // The points survive this divorce, so 1000 without a marriage falls back to level 3. The divorce
  // below passes false, which clears them and leaves level 1.
  EXPECT_EQ(level_of(*f, 1, 2), 3);
  marry(*f, 1, 2);
  EXPECT_TRUE(divorce(*f, 2, 1, false));
  EXPECT_EQ(friendship(*f, 1, 2), 0);
  EXPECT_EQ(level_of(*f, 1, 2), 1);
}

}  // namespace
}  // namespace ks2::rules::friends
