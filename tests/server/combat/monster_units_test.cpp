// Monster instances as units: cells, ids, figures, cast scale, skill weights, sleepers.
#include <gtest/gtest.h>

#include "core/error.h"
#include "rules/skills/skills.h"
#include "tests/server/combat/battle_fixture.h"
#include "tests/support/combat_probe.h"

namespace ks2::server::combat::test {
namespace {

namespace sk = rules::skills;

// Battles here are built from monster definitions alone, facing character 1 and with no pet or
// other fighters, so list positions in the checks below are positions among the monsters.
struct MonsterUnits : BattleTest {
  rules::rng::Pcg64Source rng{3};
  std::unique_ptr<Battle> fight(std::vector<Json> monsters) {
    BattleSetup s;
    s.identity_hex = "aa";
    s.character = character(1);
    s.monsters = std::move(monsters);
    return std::make_unique<Battle>(services, rng, std::move(s));
  }
};

TEST_F(MonsterUnits, CellsAndIds) {
  auto b = fight({monster(7), monster(7), monster(8)});
  // The id carries the cell in its third byte and the definition's number in the low bytes, so two
  // monsters of definition 7 still get different ids: 0x8E000007 in cell 0 and 0x8E010007 in cell
  // 1.
  const std::uint32_t want[] = {0x8E000007u, 0x8E010007u, 0x8E020008u};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(probe(*b)._monsters()[i]->slot, static_cast<std::int64_t>(10 + i));
    EXPECT_EQ(probe(*b)._monsters()[i]->id, want[i]);
    EXPECT_EQ(probe(*b).enemy_def_of().at(want[i]), b->enemy_defs()[i]);
  }
  Json placed = monster(7);
  // An explicit cell wins over the position in the list. This monster comes first yet gets slot 10
  // + 3 = 13, and the same 3 shows in its id.
  placed["cell"] = 3;
  auto c = fight({placed});
  EXPECT_EQ(probe(*c)._monsters()[0]->slot, 13);
  EXPECT_EQ(probe(*c)._monsters()[0]->id, 0x8E030007u);
}

TEST_F(MonsterUnits, Figures) {
  Json m = monster(7, 250);
  m.update({{"level", 12},
            {"mp", 40},
            {"def", 30},
            {"crit_rate", 5},
            {"crit_dmg", 2.7},
            {"dodge", 3},
            {"phys_reflect_rate", 4},
            {"melee_reflect_rate", 1},
            {"magic_reflect_dmg", 20},
            {"resist", {{"fire", -20}}},
            {"cast_scale", 2},
            {"cast_power", 1.5},
            {"skill_weights", {{"12", 3}, {"14", 1}}}});
  auto b = fight({m, monster(8)});
  const Unit& u = *probe(*b)._monsters()[0];
  EXPECT_EQ(u.hp, 250);
  EXPECT_EQ(u.max_hp, 250);
  EXPECT_EQ(u.mp, 40);
  EXPECT_EQ(u.level, 12);
  EXPECT_EQ(u.type, TYPE_MONSTER);
  EXPECT_DOUBLE_EQ(u.gear_defence, 100.0);
  // Level 12 adds 1.2 * 12 = 14.4 to the stated 30, giving 44.4.
  EXPECT_DOUBLE_EQ(u.defence(), 1.2 * 12 + 30.0);
  EXPECT_EQ(u.crit_rate, 15);
  // Both crit figures come out 10 above the definition: 5 becomes 15, and 2.7 becomes 12 once the
  // fraction is dropped.
  EXPECT_EQ(u.crit_dmg, 12);
  EXPECT_EQ(u.gear_dodge, 3);
  EXPECT_EQ(u.hit_rate, 95);
  // The general physical rate and the melee rate add up, 4 + 1 = 5.
  EXPECT_EQ(u.reflect.physical, (rules::stats::ReflectPair{5, 0}));
  EXPECT_EQ(u.reflect.magic, (rules::stats::ReflectPair{0, 20}));
  EXPECT_EQ(figure(u.resists, "fire"), -20);
  EXPECT_DOUBLE_EQ(u.skill_chance, 0.5);
  // The two cast settings multiply: 2 * 1.5 = 3. The plain monster below, which sets neither,
  // stays at 1.
  EXPECT_DOUBLE_EQ(u.cast_scale, 3.0);
  // JSON object keys are text, so "12" has to be turned into the number 12 here.
  EXPECT_EQ(*u.skill_weights, (SkillWeights{{12, 3.0}, {14, 1.0}}));
  const Unit& plain = *probe(*b)._monsters()[1];
  EXPECT_TRUE(plain.resists.empty());
  EXPECT_DOUBLE_EQ(plain.cast_scale, 1.0);
  // A monster without weights holds an empty table, not an absent one.
  ASSERT_TRUE(plain.skill_weights.has_value());
  EXPECT_TRUE(plain.skill_weights->empty());
  Json never = monster(9);
  // An explicit 0 must survive as 0 and not fall back to the 0.5 a definition without the field
  // gets.
  never["skill_chance"] = 0;
  EXPECT_EQ(probe(*fight({never}))._monsters()[0]->skill_chance, 0.0);
  Json nameless = monster(9);
  nameless.erase("name");
  EXPECT_THROW(fight({nameless}), core::ValueError);
  Json bad = monster(9);
  bad["atk"] = "strong";
  EXPECT_THROW(fight({bad}), core::ValueError);
}

TEST_F(MonsterUnits, SleepersLoseTheirTurnsAndOpenTheFirstFrame) {
  Json two = monster(7);
  two["asleep"] = 2;
  Json zero = monster(8);
  zero["asleep"] = 0;
  Json none = monster(9);
  none["asleep"] = nullptr;
  // The sleeper stands in the middle, so the checks on index 1 also prove the status lands on the
  // right unit.
  auto b = fight({zero, two, none});
  ASSERT_EQ(b->round_state().pending_events().size(), 1u);
  const Unit& u = *probe(*b)._monsters()[1];
  const Status* s = u.find(sk::ST_SLEEP);
  ASSERT_NE(s, nullptr);
  // The status lasts one round more than the definition asks, 2 + 1 = 3, while the announced event
  // below still carries 2.
  EXPECT_EQ(s->rounds, 3);
  EXPECT_EQ(s->behaviour, "suppress");
  EXPECT_EQ(s->element, "sleep");
  EXPECT_EQ(b->round_state().pending_events()[0],
            BattleSteps::_event(u, u, CMD_STATUS, 0, FLAG_STATUS_ON, 0, sk::ST_SLEEP, 2));
  // Zero and null both mean awake: no status, and no event in the count above.
  EXPECT_TRUE(probe(*b)._monsters()[0]->statuses().empty());
  EXPECT_TRUE(probe(*b)._monsters()[2]->statuses().empty());
}

}  // namespace
}  // namespace ks2::server::combat::test
