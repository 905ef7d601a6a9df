// The development character's growth handed at its first entry: the Gold Ingots and the
// free attribute points land on the stored record once, and a second entry hands nothing
// more; the talent is the starting balance, and the development account's characters know
// the practice skills.
#include <gtest/gtest.h>

#include "rules/skills/skills.h"
#include "server/accounts/character/lifecycle.h"
#include "server/accounts/character/talent.h"
#include "server/accounts/money/mall.h"
#include "server/accounts/store/record.h"
#include "tests/server/accounts/fixture.h"
#include "tests/support/skills_catalog.h"
#include "tools/devserver/shop.h"
#include "tools/devserver/store_bag.h"

namespace ks2::devserver {
namespace {

namespace sa = server::accounts;

TEST(DevShop, TheGrowthIsHandedOnceOnTheStore) {
  // The development account's characters know the practice skills; a player's new
  // character starts with what the rules give it.
  for (const bool practice : {true, false}) {
    SCOPED_TRACE(practice ? "a development character" : "a player's character");
    test::SkillCatalog catalog;  // the development class's skills, as the world's table has them
    catalog.write(core::Json::parse(R"([
      {"id": 1, "name": "Spark", "rank": 1, "classes": [[0, 0]]},
      {"id": 2, "name": "Mend", "rank": 1, "classes": [[0, 0]]},
      {"id": 3, "name": "Ward", "rank": 2, "classes": [[0, 0]]},
      {"id": 4, "name": "Arc", "rank": 2, "classes": [[0, 0]]}
    ])"));
    sa::test_fixture::Rig rig;
    const std::string id = sa::test_fixture::identity('a');
    sa::create_character(*rig, id, "Ab", 0, 0);
    const StoredCharacter who{id, 2};
    const std::int64_t points = sa::int_field(*rig->record(id, 2), "unspent_points");
    const core::Json before = *rig->record(id, 2);
    EXPECT_TRUE(seed_growth(*rig, who, practice));
    EXPECT_FALSE(seed_growth(*rig, who, practice));
    EXPECT_FALSE(seed_growth(*rig, StoredCharacter{id, 9}, practice));
    rig.advance(10);
    rig.open();
    const core::Json* c = rig->record(id, 2);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(sa::talent_for(*rig, id, 2), sa::STARTING_TALENT);
    EXPECT_EQ(sa::ingots(*c), (std::pair<std::int64_t, std::int64_t>{0, DEV_GOLD_INGOTS}));
    EXPECT_EQ(sa::int_field(*c, "unspent_points"), points + DEV_FREE_POINTS);
    const std::string skills(rules::skills::SKILLS_FIELD), tier(rules::skills::TIER_FIELD);
    if (practice) {
      EXPECT_EQ(sa::int_field(*c, tier), rules::skills::TIER_TRAINER);
      for (const DevSkill& s : dev_character_skills())
        EXPECT_EQ(c->at(skills).at(std::to_string(s.id)), s.level) << s.name;
    } else {
      EXPECT_EQ(c->value(skills, core::Json()), before.value(skills, core::Json()));
      EXPECT_EQ(c->value(tier, core::Json()), before.value(tier, core::Json()));
    }
  }
}

}  // namespace
}  // namespace ks2::devserver
