// AUTO on the bar: the press, the orders it rebuilds in a later fight, the memory form of
// an ally and the bag slot of an item type.
#include <gtest/gtest.h>

#include "client/net/session.h"
#include "client/world/battle/auto_battle.h"
#include "tests/client/world/battle/battle_fixture.h"

namespace ks2::client::world::battle {
namespace {

using namespace test_fixture;

// Runs AUTO through whole scenes that share one session and one memory. _press_auto puts the armed
// rows into the memory; a scene built later with the same memory arms its own rows from it,
// turning the stored item type back into a bag slot and the stored memo back into a unit of that
// fight. What no longer fits falls back: a missing ward to the partner, a missing item to the
// basic attack. The last two tests call those lookups directly through the probe.
constexpr int code(std::uint32_t c) {
  return static_cast<int>(c);
}
// This is 196615, whose remainder by 65536 is 7; its ward key "pet:7:u196615" carries that 7 and
// the unit's name.
constexpr std::uint32_t PARTY_PET = 3 * 65536 + 7;
constexpr std::uint32_t FRIEND = 88;

class AutoOrdersTest : public BattleFixture {
 protected:
  net::QKClient client{"127.0.0.1", 1};
  net::Session session{client};
  AutoBattle memory;

  std::unique_ptr<BattleScene> fight(const std::vector<FightMember>& members = solo()) {
    return scene(members, false, &session, &memory);
  }
  static std::vector<FightMember> party() {
    auto v = solo();
    v.push_back(fighter(FRIEND, 2, 0, HERO_SHEET));
    v.push_back(fighter(PARTY_PET, 3, 2, PET_SHEET));
    return v;
  }
};

TEST_F(AutoOrdersTest, ThePressAnswersEmptyRowsAndHoldsThem) {
  auto s = fight();
  probe(*s)._press_auto();
  EXPECT_EQ(rec.sounds, std::vector<std::string>{"ButtonClick"});
  EXPECT_EQ(s->orders().armed_cmd(), code(CMD_ATTACK));
  EXPECT_EQ(s->orders().armed_target(), 0);
  EXPECT_EQ(s->orders().pet_armed_cmd(), code(CMD_ATTACK));
  EXPECT_TRUE(memory.on);
  EXPECT_EQ(memory.cmd, code(CMD_ATTACK));
  EXPECT_EQ(memory.pet_cmd, code(CMD_ATTACK));

  // Pressed while on: off, and no row changes.
  probe(*s)._arm(code(CMD_DEFEND), MY_PET);
  probe(*s)._press_auto();
  EXPECT_FALSE(memory.on);
  EXPECT_EQ(s->orders().armed_cmd(), code(CMD_DEFEND));
  EXPECT_EQ(rec.sounds.size(), 2u);
}

TEST_F(AutoOrdersTest, AutoCarriesIntoTheNextFightUntilClearedAndReset) {
  // Slot to type and count: the potion lies in slots 7 and 3, while slot 1 has a count of 0 and
  // must be passed over. The order below is armed from slot 7, but the memory keeps the type, so
  // the next fight takes slot 3.
  session.inventory = {{7, {POTION, 3}}, {3, {POTION, 1}}, {1, {POTION, 0}}};
  auto first = fight(party());
  probe(*first)._arm(code(CMD_ITEM), MY_PET, 0, 7);
  probe(*first)._arm_pet(code(CMD_DEFEND), PARTY_PET);
  probe(*first)._press_auto();
  EXPECT_EQ(memory.item, POTION);
  EXPECT_EQ(memory.item_on, "pet");
  EXPECT_EQ(memory.pet_item_on, "pet:7:u" + std::to_string(PARTY_PET));

  // A second fight: the party pet is elsewhere, so the pet guards the character.
  auto second = fight();
  EXPECT_EQ(second->orders().armed_cmd(), code(CMD_ITEM));
  EXPECT_EQ(second->orders().armed_item(), 3) << "the lowest slot that holds the type";
  EXPECT_EQ(second->orders().armed_target(), MY_PET);
  EXPECT_EQ(second->orders().pet_armed_cmd(), code(CMD_DEFEND));
  EXPECT_EQ(second->orders().pet_armed_target(), ME);
  EXPECT_TRUE(second->orders().committed());
  EXPECT_DOUBLE_EQ(second->orders().auto_grace(), AUTO_GRACE_T);
  EXPECT_DOUBLE_EQ(second->orders().countdown(), COUNTDOWN_START);
  second->update(0.5);
  EXPECT_DOUBLE_EQ(second->orders().auto_grace(), 0.5);
  EXPECT_DOUBLE_EQ(second->orders().charge(), 0.0) << "the gauges wait out the grace";

  // The potion is gone: the row attacks instead; with no pet out the item goes on us.
  session.inventory.clear();
  auto third = fight({fighter(ME, 0, 0, HERO_SHEET), fighter(900, 10, 1, MONSTER_SHEET)});
  EXPECT_EQ(third->orders().armed_cmd(), code(CMD_ATTACK));
  // The third fight attacked only for want of a potion; the memory still holds the item, so one in
  // slot 4 brings the order back.
  session.inventory = {{4, {POTION, 2}}};
  auto fourth = fight({fighter(ME, 0, 0, HERO_SHEET), fighter(900, 10, 1, MONSTER_SHEET)});
  EXPECT_EQ(fourth->orders().armed_target(), ME);
  EXPECT_EQ(fourth->orders().armed_item(), 4);

  memory.clear();
  auto fifth = fight();
  EXPECT_FALSE(fifth->orders().armed_cmd()) << "cleared: the fight opens on the countdown";
  EXPECT_DOUBLE_EQ(fifth->orders().auto_grace(), 0.0);
  // clear keeps the remembered orders, so reset has to come before the press for it to fall
  // through to the basic attack.
  memory.reset();
  probe(*fifth)._press_auto();
  EXPECT_EQ(fifth->orders().armed_cmd(), code(CMD_ATTACK)) << "reset: nothing remembered, the basic attack";
}

TEST_F(AutoOrdersTest, WardKeysNameAnAllyAcrossFights) {
  auto s = fight(party());
  EXPECT_EQ(probe(*s)._ward_key(PARTY_PET), "pet:7:u" + std::to_string(PARTY_PET));
  EXPECT_EQ(probe(*s)._ward_key(FRIEND), "char:88");
  EXPECT_EQ(probe(*s)._ward_key(0), "");
  EXPECT_EQ(probe(*s)._ward_key(4242), "");
  EXPECT_EQ(probe(*s)._ally_kind(MY_PET), "pet");
  EXPECT_EQ(probe(*s)._ally_kind(FRIEND), "player");
  // A defend remembers the exact ally, an item only the kind of row it went to.
  EXPECT_EQ(probe(*s)._ally_memo(code(CMD_DEFEND), FRIEND), "char:88");
  EXPECT_EQ(probe(*s)._ally_memo(code(CMD_ITEM), MY_PET), "pet");

  struct Case {
    const char* key;
    const char* row;
    std::int64_t want;
  };
  // A key that finds no valid ward falls to the partner of the row: MY_PET for "player", ME for
  // "pet". "pet:7:someone else" fails on the name although the 7 matches, "char:8x" is not a whole
  // number, and the last id is too large for 64 bits and must end in the same fallback.
  const Case cases[] = {
      {"char:88", "player", FRIEND},
      {"pet:7:u196615", "player", PARTY_PET},
      {"pet:7:someone else", "player", MY_PET},
      {"char:8x", "player", MY_PET},
      {"char:", "pet", ME},
      {"", "pet", ME},
      {"pet:5:u5", "pet", ME},         // our own pet cannot guard itself
      {"char:77", "player", MY_PET},   // nor the character itself
      {"char:900", "player", MY_PET},  // a monster is no ward
      {"char:99999999999999999999999", "player", MY_PET},
  };
  for (const Case& c : cases)
    EXPECT_EQ(probe(*s)._ward_from_key(c.key, c.row), c.want) << c.key << " " << c.row;
  probe(*s).pet()->dead = true;
  EXPECT_EQ(probe(*s)._ward_from_key("char:1", "player"), 0) << "the partner down: nobody";
}

TEST_F(AutoOrdersTest, TheLowestSlotHoldingTheType) {
  auto s = fight();
  // The bag is read at the call, so filling it after the scene is built is enough. Slot 2 is lower
  // than 3 but holds another type.
  session.inventory = {{7, {POTION, 2}}, {3, {POTION, 1}}, {1, {POTION, 0}}, {2, {POTION + 1, 9}}};
  EXPECT_EQ(probe(*s)._slot_of_type(POTION), 3);
  EXPECT_EQ(probe(*s)._slot_of_type(POTION + 1), 2);
  EXPECT_FALSE(probe(*s)._slot_of_type(4));
  EXPECT_FALSE(probe(*s)._slot_of_type(std::nullopt));
}

}  // namespace
}  // namespace ks2::client::world::battle
