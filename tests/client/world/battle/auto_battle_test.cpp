// AUTO's memory: what a round remembers, what a press arms, what clear and reset forget.
#include "client/world/battle/auto_battle.h"

#include <gtest/gtest.h>

#include "client/world/battle/codes.h"

namespace ks2::client::world::battle {
namespace {

// Drives AutoBattle directly, with no scene: orders go in through remember or arm, and the public
// fields are read back. The fields form two sets, the held rows such as cmd and item, and the
// last_ ones kept as memory. arm writes both, remember is checked on the last_ set, clear switches
// AUTO off but leaves the orders in place, and reset empties the memory while the held cmd
// survives.
constexpr int code(std::uint32_t c) {
  return static_cast<int>(c);
}

TEST(AutoBattleTest, RememberKeepsOnlyWhatBelongsToEachCommand) {
  struct Case {
    const char* what;
    AutoBattle::Cmd cmd, pet_cmd;
    std::int64_t skill, pet_skill, item;
    std::string on, pet_on;
    AutoBattle::Cmd last_cmd, last_pet_cmd;
    std::int64_t last_skill, last_pet_skill, last_item;
    std::string last_on, last_pet_on;
  };
  const Case cases[] = {
      {"recall and change are remembered as attacks", code(CMD_RECALL), code(CMD_CHANGE), 0, 0, 0, "", "",
       code(CMD_ATTACK), code(CMD_ATTACK), 0, 0, 0, "", ""},
      {"a cast with no pet command leaves the pet's last order", code(CMD_SKILL), std::nullopt, 41, 9, 0, "",
       "", code(CMD_SKILL), code(CMD_DEFEND), 41, 0, 0, "", "char:9"},
      {"skills and memos that do not belong are dropped", code(CMD_ATTACK), code(CMD_ATTACK), 41, 7, 0,
       "player", "pet", code(CMD_ATTACK), code(CMD_ATTACK), 0, 0, 0, "", ""},
      {"a defend keeps its ward's key and no item", code(CMD_DEFEND), 0, 0, 0, 2001, "char:5", "",
       code(CMD_DEFEND), code(CMD_DEFEND), 0, 0, 0, "char:5", "char:9"},
      {"an escape is remembered as the attack", code(CMD_FLEE), code(CMD_ITEM), 0, 0, 0, "", "pet",
       code(CMD_ATTACK), code(CMD_ITEM), 0, 0, 0, "", "pet"},
  };
  for (const Case& c : cases) {
    AutoBattle a;
    // Every case starts from the same memory, attack for the character and defend for the pet on
    // "char:9", so a pet order that survives can be told from one that was overwritten.
    a.remember(code(CMD_ATTACK), code(CMD_DEFEND), 0, 0, 0, "", 0, "char:9");
    // The cast row passes pet skill 9 but no pet command: the pet's defend and "char:9" stay, and
    // last_pet_skill is 0. A pet command of 0 leaves the pet's order alone in the same way.
    a.remember(c.cmd, c.pet_cmd, c.skill, c.pet_skill, c.item, c.on, 0, c.pet_on);
    EXPECT_EQ(a.last_cmd, c.last_cmd) << c.what;
    EXPECT_EQ(a.last_pet_cmd, c.last_pet_cmd) << c.what;
    EXPECT_EQ(a.last_skill, c.last_skill) << c.what;
    EXPECT_EQ(a.last_pet_skill, c.last_pet_skill) << c.what;
    EXPECT_EQ(a.last_item, c.last_item) << c.what;
    EXPECT_EQ(a.last_item_on, c.last_on) << c.what;
    EXPECT_EQ(a.last_pet_item_on, c.last_pet_on) << c.what;
    EXPECT_FALSE(a.on) << c.what;
  }
}

TEST(AutoBattleTest, ArmClearAndReset) {
  AutoBattle a;
  a.arm(code(CMD_FLEE), code(CMD_RECALL), 0, 0, 0, "", 0, "");
  EXPECT_TRUE(a.on);
  EXPECT_EQ(a.cmd, code(CMD_FLEE)) << "an escape armed stays held";
  EXPECT_EQ(a.last_cmd, code(CMD_ATTACK));
  EXPECT_EQ(a.pet_cmd, code(CMD_ATTACK)) << "AUTO never opens a fight on a pet swap";

  AutoBattle b;
  b.arm(std::nullopt, code(CMD_SKILL), 0, 33, 0, "", 0, "");
  EXPECT_FALSE(b.on) << "no character command: AUTO stays off";
  EXPECT_EQ(b.pet_skill, 33);
  EXPECT_EQ(b.last_pet_skill, 33);

  AutoBattle c;
  // Skill 12 comes with an ITEM command, so it is dropped and skill reads 0, while item 2001 and
  // its "pet" memo are kept.
  c.arm(code(CMD_ITEM), code(CMD_DEFEND), 12, 0, 2001, "pet", 0, "char:77");
  EXPECT_EQ(c.item, 2001);
  EXPECT_EQ(c.skill, 0);
  EXPECT_EQ(c.item_on, "pet");
  EXPECT_EQ(c.pet_item_on, "char:77");
  c.clear();
  EXPECT_FALSE(c.on);
  EXPECT_EQ(c.cmd, code(CMD_ITEM));
  EXPECT_EQ(c.item, 2001);
  EXPECT_EQ(c.last_cmd, code(CMD_ITEM));
  c.reset();
  EXPECT_FALSE(c.last_cmd);
  EXPECT_FALSE(c.last_pet_cmd);
  EXPECT_EQ(c.last_item, 0);
  EXPECT_EQ(c.last_pet_item_on, "");
  EXPECT_EQ(c.cmd, code(CMD_ITEM)) << "the held rows wait for the next arm";
}

}  // namespace
}  // namespace ks2::client::world::battle
