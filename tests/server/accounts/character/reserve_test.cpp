/*
 * Checks the reserve, a store of HP and MP beside the bars that refills them. Reading gives a
 * clean four-field form, adding raises the amount and perhaps the cap, and applying moves points
 * into the bars. The tests also count saves, since applying must not save when there is nothing to
 * do.
 */
#include "server/accounts/character/reserve.h"

#include <gtest/gtest.h>

#include "tests/server/accounts/bag_fixture.h"

namespace ks2::server::accounts {
namespace {

using namespace test_fixture;

Json res(std::int64_t hp, std::int64_t hp_cap, std::int64_t mp, std::int64_t mp_cap) {
  return Json{{"hp", hp}, {"hp_cap", hp_cap}, {"mp", mp}, {"mp_cap", mp_cap}};
}

struct Reserve : BagRig {
  // Level 10 in the rig's plain figures: 1200 HP, 600 MP.
  static constexpr std::int64_t MAX_HP = 1200;
  static constexpr std::int64_t MAX_MP = 600;
};

TEST_F(Reserve, ReadingNormalises) {
  EXPECT_EQ(reserve_of(nullptr), res(0, 0, 0, 0));
  live().erase("reserve");
  EXPECT_EQ(reserve_of(&live()), res(0, 0, 0, 0));
  // Negative, null and boolean values read as 0, a number held as text is parsed, and unknown keys
  // are dropped.
  live()["reserve"] = Json{{"hp", -5}, {"hp_cap", nullptr}, {"mp", "40"}, {"mp_cap", false}, {"odd", 1}};
  EXPECT_EQ(reserve_of(&live()), res(0, 0, 40, 0));
}

TEST_F(Reserve, AddingRaisesTheCapOnlyPastIt) {
  struct Case {
    const char* name;
    Json before;
    std::string bar;
    std::int64_t amount;
    Json after;
  };
  // The cap follows the amount only when passed: 700 + 50 stays under 800, while 750 + 100 lifts
  // it to 850. The negative row still saves, because the stored -3 is put right to 0.
  const std::vector<Case> cases{
      {"a first Source", Json(nullptr), "mp", 500, res(0, 0, 500, 500)},
      {"under the cap", res(700, 800, 0, 0), "hp", 50, res(750, 800, 0, 0)},
      {"past the cap", res(750, 800, 0, 0), "hp", 100, res(850, 850, 0, 0)},
      {"a negative amount adds nothing", res(-3, 0, 0, 0), "hp", -9, res(0, 0, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    live()["reserve"] = c.before;
    const auto saves_before = saves();
    EXPECT_EQ(add_reserve(*rig, id, CHAR, c.bar, c.amount), c.after);
    EXPECT_EQ(live()["reserve"], c.after);
    EXPECT_EQ(saves(), saves_before + 1);
  }
  // An unknown bar and an unknown character both give nothing.
  EXPECT_EQ(add_reserve(*rig, id, CHAR, "sp", 5), std::nullopt);
  EXPECT_EQ(add_reserve(*rig, id, 42, "hp", 5), std::nullopt);
}

TEST_F(Reserve, ApplyingTopsUpTheBars) {
  struct Case {
    const char* name;
    Json reserve;
    std::optional<std::int64_t> hp, mp;
    std::pair<std::int64_t, std::int64_t> taken;
    Json after;
    bool writes;
  };
  // A reserve run down to 0 loses its cap, as 300 of 300 does. When both are empty from the start,
  // nothing is written and the caps 40 and 30 stay. In the last row the missing HP is filled to
  // the full by the lookup, so the 30 missing MP are all that is taken, leaving 70 under a cap of
  // 100.
  const std::vector<Case> cases{
      {"300 into a bar 900 short",
       res(300, 300, 0, 200),
       MAX_HP - 900,
       MAX_MP,
       {300, 0},
       res(0, 0, 0, 0),
       true},
      {"full bars drop the dry cap",
       res(500, 500, 0, 300),
       MAX_HP,
       MAX_MP,
       {0, 0},
       res(500, 500, 0, 0),
       true},
      {"two empty reserves write nothing", res(0, 40, 0, 30), 1, 1, {0, 0}, res(0, 40, 0, 30), false},
      {"a bar the lookup fills full takes nothing",
       res(100, 100, 100, 100),
       std::nullopt,
       MAX_MP - 30,
       {0, 30},
       res(100, 100, 70, 100),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    live()["reserve"] = c.reserve;
    // Removed first, so that a row without a figure meets a missing field and not the value of the
    // row before.
    live().erase("hp");
    live().erase("mp");
    if (c.hp) live()["hp"] = *c.hp;
    if (c.mp) live()["mp"] = *c.mp;
    const auto saves_before = saves();
    EXPECT_EQ(apply_reserve(*rig, id, CHAR), c.taken);
    EXPECT_EQ(live()["reserve"], c.after);
    EXPECT_EQ(saves() > saves_before, c.writes);
    if (c.hp) {
      EXPECT_EQ(live()["hp"], *c.hp + c.taken.first);
    }
  }
  EXPECT_EQ(apply_reserve(*rig, id, 42), (std::pair<std::int64_t, std::int64_t>{0, 0}));
}

}  // namespace
}  // namespace ks2::server::accounts
