// With nothing installed (a game server built on the library), the bank, mailbox and trade
// rules read the item catalog itself, quest items and stacking included.
#include "rules/items/seam.h"

#include <gtest/gtest.h>

#include "rules/bank.h"
#include "rules/items/quest.h"
#include "rules/items/sacks.h"
#include "rules/trade.h"
#include "tests/support/item_tables.h"

namespace ks2::rules {
namespace {

using core::Json;

class ItemsSeamTest : public test::ItemTablesTest {
 protected:
  void SetUp() override {
    test::ItemTablesTest::SetUp();
    items_seam::reset();
    put_items("items.json", Json::array({[] {
                Json e = entry(30001, "Iron Ore");
                e["stackable"] = true;
                e["max_stack"] = 50;
                return e;
              }()}));
    put_json(
        "quests.json",
        {{"quests",
          Json::array({{{"id", 5}, {"stages", Json::array({{{"kind", "collect"}, {"item", 30001}}})}}})}});
  }
};

TEST_F(ItemsSeamTest, TheRulesReadTheCatalogWithoutSetUp) {
  EXPECT_EQ(items_seam::name(108), "Dragon Scale");
  EXPECT_TRUE(items_seam::is_stackable(30001));
  EXPECT_EQ(items_seam::max_stack(30001), 50);
  EXPECT_TRUE(items_seam::is_marked_quest_item(items::PICKAXE));
  EXPECT_TRUE(items_seam::is_quest_item(30001)) << "a quest's collect stage asks for it";
  EXPECT_FALSE(items_seam::is_marked_quest_item(30001));
  EXPECT_EQ(items_seam::honor_items(), (std::vector<items_seam::ItemType>{990, 991, 992, 993, 994}));

  // The Vault refuses the Pickaxe, a quest item by its catalog mark.
  EXPECT_FALSE(bank::accepts(items::PICKAXE));
  EXPECT_TRUE(bank::accepts(30001));

  // A trade or give refuses the quest items a quest asks for, and a stack lands in stacks.
  const Json giver = {{"gold", 0}, {"inventory", {{"0", {{"type", 30001}, {"qty", 5}}}}}};
  EXPECT_EQ(trade::check_offer(giver, 0, {{0, 5}}), trade::NOTICE_NOT_QUEST_ITEM);
  Json bag = Json::object();
  EXPECT_EQ(trade::put_into(bag, {{"type", 30001}, {"qty", 80}}), (std::vector<std::int64_t>{0, 1}));
  EXPECT_EQ(bag["1"]["qty"], 30);
}

// An item stays a quest item only while the quest table says so.
TEST_F(ItemsSeamTest, TheQuestTableIsReadAgainWhenItChanges) {
  EXPECT_TRUE(items::is_quest_item(30001));
  EXPECT_EQ(items::quest_table_defs(), items::quest_table_defs()) << "one object per version of the table";
  put_json("quests.json",
           {{"quests",
             Json::array(
                 {{{"id", 5},
                   {"stages", Json::array({{{"kind", "collect"}, {"item", 30001}, {"common", true}}})}}})}});
  EXPECT_FALSE(items::is_quest_item(30001)) << "a common item is no quest item";
}

}  // namespace
}  // namespace ks2::rules
