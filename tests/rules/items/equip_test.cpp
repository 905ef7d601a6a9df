/*
 * Pins the rules that decide whether an item type is gear, whom it fits and who may put it on. The
 * fixture writes one gear table before each test, and the tests then look its rows up by item
 * type. Wear checks compare the text can_equip returns, where an empty optional means the item may
 * be worn. The last test rewrites the table halfway, so an answer kept from the old table would
 * fail it.
 */
#include "rules/items/equip.h"

#include <gtest/gtest.h>

#include "tests/support/item_tables.h"

namespace ks2::rules::items {
namespace {

using core::Json;
using R = std::optional<std::string>;

class EquipTest : public test::ItemTablesTest {
 protected:
  void SetUp() override {
    test::ItemTablesTest::SetUp();
    auto piece = [](std::int64_t id, Json equip) {
      Json e = entry(id, "Piece " + std::to_string(id));
      e["equip"] = std::move(equip);
      return e;
    };
    // The rows leave out different fields on purpose, because an absent field means no demand. 904
    // has a null class, which must read like an absent one, and 905 asks for 0 strength. 906 has
    // no equip object, so it is in the table without being gear.
    put_items("gear.json", Json::array({
                               piece(900, {{"slot", "armor"}, {"class", 3}, {"gender", 0}, {"level", 50}}),
                               piece(901, {{"slot", "ring"}}),
                               piece(902, {{"slot", "weapon"}, {"str", 120}, {"level", 10}}),
                               piece(903, {{"slot", "helmet"}, {"class", 7}}),
                               piece(904, {{"slot", "boots"}, {"gender", 1}, {"class", nullptr}}),
                               piece(905, {{"slot", "bangle"}, {"str", 0}}),
                               entry(906, "Not gear"),
                           }));
  }
};

TEST_F(EquipTest, SlotsAndInfo) {
  EXPECT_EQ(doll_index("weapon"), 0u);
  EXPECT_EQ(doll_index("ring"), 6u);
  EXPECT_EQ(doll_index("tail"), std::nullopt);
  EXPECT_TRUE(is_gear(900));
  EXPECT_FALSE(is_gear(906));
  EXPECT_FALSE(is_gear(424242));
  // Stops the test here if the lookup fails, since the next line dereferences the result.
  ASSERT_TRUE(equip_info(900));
  EXPECT_EQ(equip_info(900)->slot, "armor");
  EXPECT_EQ(equip_info(906), nullptr);
}

// A class or gender without a name is printed as its number, and an absent one drops out of the
// text. So class 7 gives "class 7", and 904, with only a gender, gives "Female".
TEST_F(EquipTest, WearerName) {
  EXPECT_EQ(wearer_name(*equip_info(900)), "Rode Male");
  EXPECT_EQ(wearer_name(*equip_info(901)), "Any race");
  EXPECT_EQ(wearer_name(*equip_info(903)), "class 7");
  EXPECT_EQ(wearer_name(*equip_info(904)), "Female");
  Equip eq;
  eq.class_byte = 3;
  EXPECT_EQ(wearer_name(eq), "Rode");
  eq.gender = 9;
  EXPECT_EQ(wearer_name(eq), "Rode gender 9");
}

TEST_F(EquipTest, WearRule) {
  struct Case {
    ItemType type;
    Wearer w;
    R refusal;
  };
  stats::Allocation int100{{"int", 100}};
  // The checks run in a fixed order: race and gender, then level, then the attribute. A reborn
  // wearer passes at level 49 where 50 is asked, yet reborn 2 with strength 1 still fails the 120.
  // The attribute compared follows need: with "int" the 100 in attrs is short of 120 and the 5
  // strength is ignored, while an unknown need such as "luck" falls back to strength. A value the
  // wearer does not supply is never a reason to refuse.
  const Case cases[] = {
      {900, {.class_byte = 1, .gender_byte = 0, .level = 99}, "Rode Male only"},
      {900, {.class_byte = 3, .gender_byte = 1, .level = 99}, "Rode Male only"},
      {900, {.class_byte = 1, .gender_byte = 0, .level = 1}, "Rode Male only"},  // race before level
      {900, {.class_byte = 3, .gender_byte = 0, .level = 49}, "requires level 50"},
      {900, {.class_byte = 3, .gender_byte = 0, .level = 49, .reborn = 1}, std::nullopt},
      {900, {.class_byte = 3, .gender_byte = 0, .level = 50}, std::nullopt},
      {901, {.class_byte = 2, .gender_byte = 1, .level = 1}, std::nullopt},
      {901, {.class_byte = 2, .gender_byte = 1, .level = 0}, "requires level 1"},
      {902, {.level = 10, .strength = 119}, "requires 120 Strength"},
      {902, {.level = 10, .strength = 120}, std::nullopt},
      {902, {.level = 10}, std::nullopt},
      {902, {.level = 10, .strength = 5, .attrs = int100, .need = "int"}, "requires 120 Intelligence"},
      {902, {.level = 10, .strength = 5, .attrs = stats::Allocation{}, .need = "int"}, std::nullopt},
      {902, {.level = 10, .strength = 119, .need = "luck"}, "requires 120 Strength"},
      {902, {.level = 10, .strength = 1, .need = "dex"}, std::nullopt},
      {902, {.level = 10, .reborn = 2, .strength = 1}, "requires 120 Strength"},
      {905, {.level = 1, .strength = 0}, std::nullopt},
      {903, {.class_byte = 3, .level = 1}, "class 7 only"},
      {903, {.class_byte = 7, .level = 1}, std::nullopt},
      {904, {.class_byte = 0, .gender_byte = 0, .level = 1}, "Female only"},
      {906, {.level = 1}, "not equipment"},
      {424242, {.level = 1}, "not equipment"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(can_equip(c.type, c.w), c.refusal)
        << c.type << " level " << c.w.level << " class " << c.w.class_byte;
  }
}

TEST_F(EquipTest, AnEditOfTheGearFileChangesTheAnswer) {
  // Asked before the edit as well, so that the old table has been read and the second answer must
  // come from the new one.
  EXPECT_EQ(can_equip(901, {.level = 1, .strength = 1}), std::nullopt);
  Json ring = entry(901, "Ring");
  ring["equip"] = {{"slot", "ring"}, {"str", 50}};
  put_items("gear.json", Json::array({ring}));
  EXPECT_EQ(can_equip(901, {.level = 1, .strength = 1}), "requires 50 Strength");
}

}  // namespace
}  // namespace ks2::rules::items
