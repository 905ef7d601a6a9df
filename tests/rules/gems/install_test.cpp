// The gem rules as the item, sack and chat rules reach them once installed.
#include "rules/gems/install.h"

#include <gtest/gtest.h>

#include "rules/gems/table.h"
#include "rules/items/bonus.h"
#include "rules/items/sacks.h"
#include "tests/support/item_tables.h"

namespace ks2::rules::gems {
namespace {

using core::Json;

// install_readers puts the gem rules behind the item rules' hooks after the tables and the reset
// are in place. Teardown goes the other way and clears the gem rule first, so no later test
// inherits it.
class InstallTest : public test::ItemTablesTest {
 protected:
  void SetUp() override {
    test::ItemTablesTest::SetUp();
    testing::reset();
    install_readers();
  }
  void TearDown() override {
    items::set_gem_rule(nullptr);
    testing::reset();
    test::ItemTablesTest::TearDown();  // forgets the item rules' hooks
  }
};

TEST_F(InstallTest, ItemAndSackRulesAskTheGemRules) {
  const auto info = items::gem_info(36002);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->family, "diamond");
  EXPECT_EQ(info->kind, 12);
  EXPECT_EQ(info->grade, 1);
  EXPECT_FALSE(items::gem_info(21057));
  EXPECT_TRUE(items::is_stardust(21057));

  Json gear = Json::array();
  Json armor = entry(700, "Plate");
  armor["equip"] = {{"slot", "armor"}, {"bonus", {{"def", 5}}}};
  gear.push_back(armor);
  put_items("gear.json", gear);
  // A one-entry list gives 4 for grade 1. Both 34005 stones are grade 1, so the sockets add 4 + 4
  // = 8 fire resistance, while the armor's own def of 5 comes through the same sum unchanged.
  put_json("gems.json", {{"resist_per_grade", {4}}});
  const stats::BonusMap sum = items::equip_bonus({{"armor", 700}}, {{"armor", {34005, 34005}}});
  EXPECT_EQ(stats::bonus_value(sum, "res_fire"), 8);
  EXPECT_EQ(stats::bonus_value(sum, "def"), 5);
}

}  // namespace
}  // namespace ks2::rules::gems
