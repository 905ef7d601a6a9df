// Duel notice words and duel backdrops.
#include "rules/pvp/pvp.h"

#include <gtest/gtest.h>

namespace ks2::rules::pvp {
namespace {

// An empty name reads as "That player". The name is not searched for placeholders, so a player
// called "{value}" keeps that text even though a value of 5 is passed.
TEST(PvpLine, FillsNamesAndGroupedValues) {
  struct Case {
    std::int64_t code;
    std::string_view name;
    std::int64_t value;
    std::string_view want;
  };
  const Case cases[] = {
      {NOTICE_POINTS, "", 1234, "You earn 1,234 Kung Fu points."},
      {NOTICE_POINTS, "", 0, "You earn 0 Kung Fu points."},
      {NOTICE_POINTS, "", -1234567, "You earn -1,234,567 Kung Fu points."},
      {NOTICE_BUSY, "", 0, "That player is busy."},
      {NOTICE_BUSY, "Ann", 0, "Ann is busy."},
      {NOTICE_PRISONER, "{value}", 5, "{value} is in prison."},
      {NOTICE_CLOSED, "Ann", 99, "This player does not have challenges enabled."},
      {NOTICE_WATCH_MEMBER, "", 0, "Only the party leader can watch a fight."},
      {0, "Ann", 1, ""},
      {20, "", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(line(c.code, c.name, c.value), c.want);
  }
  // Codes 0 and 20 fall outside the table and give an empty text.
  EXPECT_EQ(LINES.size(), 19u);
}

TEST(PvpBackdrop, WildFirstThenTownThenHome) {
  EXPECT_EQ(backdrop(3), 18);
  EXPECT_EQ(backdrop(2), 19);
  EXPECT_EQ(backdrop(std::nullopt), 18);
  EXPECT_EQ(backdrop(250), 18);
  // A backdrop passed by the caller wins over the map's own, and 0 counts as passed.
  EXPECT_EQ(backdrop(2, 7), 7);
  EXPECT_EQ(backdrop(3, 0), 0);
}

}  // namespace
}  // namespace ks2::rules::pvp
