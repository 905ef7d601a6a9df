/*
 * Checks who may be reborn, what a rebirth does to the record, and which quests are closed after
 * it. The gates are tested on bare records without a store; the other tests change the live
 * character first and then read it back. A refusal must leave the record as it was.
 */
#include "server/accounts/character/rebirth.h"

#include <gtest/gtest.h>

#include "tests/server/accounts/bag_fixture.h"

namespace ks2::server::accounts {
namespace {

using namespace test_fixture;

struct Rebirth : BagRig {};

TEST_F(Rebirth, TheGatesAsOneTable) {
  struct Case {
    const char* name;
    std::int64_t level, reborn;
    bool worn;
    std::optional<std::int64_t> cls, gender;
    bool admin;
    // Nothing means the rebirth is allowed.
    std::optional<RebornRefusal> why;
  };
  // The level needed rises with the rebirths: 100 does for the first, while at 120 a second one
  // gets past the level and stops at the skills. Worn gear is reported ahead of a bad pick, as the
  // row with both shows. A pick left out is no fault.
  const Case cases[] = {
      {"at the cap", 100, 0, false, {}, {}, false, std::nullopt},
      {"one below the cap", 99, 0, false, {}, {}, false, RebornRefusal::level},
      {"three times reborn", 160, 3, false, {}, {}, false, RebornRefusal::max},
      {"the skills unjudged keep the second rebirth shut",
       120,
       1,
       false,
       {},
       {},
       false,
       RebornRefusal::skills},
      {"an administrator waives the skills", 120, 1, false, {}, {}, true, std::nullopt},
      {"something worn", 100, 0, true, {}, {}, false, RebornRefusal::gear},
      {"something worn and a bad pick", 100, 0, true, 4, {}, false, RebornRefusal::gear},
      {"class 4", 100, 0, false, 4, {}, false, RebornRefusal::pick},
      {"class -1", 100, 0, false, -1, {}, false, RebornRefusal::pick},
      {"gender 2", 100, 0, false, {}, 2, false, RebornRefusal::pick},
      {"class 3 gender 1", 100, 0, false, 3, 1, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json ch = {{"level", c.level}, {"reborn", c.reborn}, {"class", 0}, {"gender", 0}};
    if (c.worn) ch["equipment"] = {{"weapon", SWORD}};
    EXPECT_EQ(reborn_refusal(ch, c.cls, c.gender, c.admin), c.why);
  }
  EXPECT_EQ(reborn_code(std::nullopt), 0u);
  EXPECT_EQ(reborn_code(RebornRefusal::skills), 5u);
}

TEST_F(Rebirth, OneHundredToFiftyWithThreeHundredTwentyPoints) {
  live()["level"] = 100;
  live()["exp"] = 1234;
  live()["allocated"] = {{"str", 40}, {"vit", 10}, {"dex", 0}, {"int", 5}};
  live()["talent"] = 70;
  bag()["2"] = Json{{"type", 23001}, {"qty", 1}};
  bag()["6"] = Json{{"type", 23004}, {"qty", 3}};
  // An item of another type, which must be the one slot left. The stack of three in slot 6 goes
  // entirely, not by a single piece.
  bag()["7"] = Json{{"type", RED}, {"qty", 3}};
  const auto r = reborn_character(*rig, id, CHAR);
  ASSERT_TRUE(r);
  EXPECT_EQ(live()["reborn"], 1);
  EXPECT_EQ(live()["level"], 50);
  EXPECT_EQ(live()["exp"], 0);
  // The 55 points spent before are not added on top; the allocation is zeroed and the figure is
  // 320.
  EXPECT_EQ(live()["unspent_points"], 320);
  EXPECT_EQ(live()["allocated"], Json({{"str", 0}, {"vit", 0}, {"dex", 0}, {"int", 0}}));
  // The bars are filled to the new level's maximum: 2000 HP and 1000 MP at level 50.
  EXPECT_EQ(live()["hp"], 1000 + 20 * 50);
  EXPECT_EQ(live()["mp"], 500 + 10 * 50);
  EXPECT_EQ(live()["path"], Json::array({Json::array({0, 0}), Json::array({0, 0})}));
  EXPECT_EQ(live()["talent"], 70);
  EXPECT_EQ(bag().size(), 1u);  // both soulstone slots gone whole
}

TEST_F(Rebirth, ARefusalLeavesTheRecord) {
  live()["level"] = 99;
  const Json before = live();
  EXPECT_FALSE(reborn_character(*rig, id, CHAR));
  EXPECT_EQ(live(), before);
}

TEST_F(Rebirth, TheRoadsBehindTheRebirthsAreClosedOnce) {
  live()["reborn"] = 2;
  live()["quests"]["23"] = {{"state", "done"}};
  // Quest 23 is done already, so 30 alone is closed and reported. With nothing left to close, the
  // second call asks for no save.
  EXPECT_EQ(close_rebirth_roads(*rig, id, CHAR), (std::vector<std::int64_t>{30}));
  EXPECT_EQ(live()["quests"]["30"], Json({{"state", "done"}}));
  const auto asked = saves();
  EXPECT_TRUE(close_rebirth_roads(*rig, id, CHAR).empty());
  EXPECT_EQ(saves(), asked);
}

}  // namespace
}  // namespace ks2::server::accounts
