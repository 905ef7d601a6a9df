// A unit's effective figures, as worked figures.
#include <gtest/gtest.h>

#include "rules/skills/skills.h"
#include "server/combat/constants.h"
#include "server/combat/units.h"

namespace ks2::server::combat {
namespace {

namespace sk = rules::skills;

// Health starts full and attack is a round 100, so an attack modifier of 30 percent reads straight
// off as 130. Tests pass only the type, level or gear defence they depend on.
Unit make(std::uint32_t type = TYPE_PLAYER, std::int64_t level = 10, double gear_defence = 0.0) {
  UnitOptions o;
  o.hp = o.max_hp = 100;
  o.atk = 100;
  o.spd = 30;
  o.type = type;
  o.level = level;
  o.gear_defence = gear_defence;
  return Unit(o);
}

TEST(CombatFigures, ScaledAttackSpeedAndDefence) {
  Unit u = make();
  EXPECT_EQ(u._scale("atk_mod"), 1.0);
  EXPECT_EQ(u.effective_spd(), 30.0);
  u.apply({sk::ST_ENHANCE, "atk_mod", 2, 30});
  EXPECT_DOUBLE_EQ(u.effective_atk(), 130.0);
  // Modifiers multiply instead of adding: 100 x 1.3 x 0.5 = 65, while a sum of +30 and -50 would
  // leave 80. The stored atk stays at 100, since the scaling is worked out when the figure is
  // asked for.
  u.apply({sk::ST_FRAILTY, "atk_mod", 2, -50});
  EXPECT_DOUBLE_EQ(u.effective_atk(), 65.0);
  EXPECT_EQ(u.atk, 100);
  Unit floor = make();
  // A modifier of -150 percent would make the factor -0.5; it stops at zero, so attack can't turn
  // negative.
  floor.apply({sk::ST_FRAILTY, "atk_mod", 2, -150});
  EXPECT_EQ(floor.effective_atk(), 0.0);

  EXPECT_DOUBLE_EQ(make(TYPE_PET, 10).defence(), 60.0);
  Unit armoured = make(TYPE_PLAYER, 10, 100.0);
  EXPECT_DOUBLE_EQ(armoured.defence(), 42.0);
  // The defence modifier scales the finished figure, gear included: 42.0 x 1.5 = 63.0.
  armoured.apply({sk::ST_PROTECT, "def_mod", 2, 50});
  EXPECT_DOUBLE_EQ(armoured.defence(), 63.0);
}

TEST(CombatFigures, EnhanceFoldsIntoComboCriticalAndBerserk) {
  struct Case {
    std::int64_t level;   // the Enhance's level; -1 for none
    std::int64_t points;  // added to each critical and berserk figure
  };
  // Points don't rise evenly with the level, so the rows pin single levels: 5 gives 8, 9 gives 14
  // and 12 gives 15.
  const Case cases[] = {{-1, 0}, {0, 0}, {1, 2}, {3, 4}, {5, 8}, {7, 10}, {9, 14}, {12, 15}};
  for (const Case& c : cases) {
    UnitOptions o;
    o.hp = o.max_hp = 1;
    o.crit_rate = 10;
    o.crit_dmg = 20;
    o.berserk_rate = 3;
    o.berserk_dmg = 4;
    o.combo_rate = 95;
    o.combo_count = 6;
    Unit u(o);
    // Level 0 is still an Enhance: it adds no points, yet the combo rate goes from 95 to 110 and
    // the count from 6 to 7. Only the -1 row leaves the unit without the status.
    if (c.level >= 0) u.apply({sk::ST_ENHANCE, "atk_mod", 3, 0, "", 0, c.level});
    SCOPED_TRACE(c.level);
    EXPECT_EQ(u._enhance_points(), c.points);
    EXPECT_EQ(u.effective_crit_rate(), 10 + c.points);
    EXPECT_EQ(u.effective_crit_dmg(), 20 + c.points);
    EXPECT_EQ(u.effective_berserk_rate(), 3 + c.points);
    EXPECT_EQ(u.effective_berserk_dmg(), 4 + c.points);
    EXPECT_EQ(u.effective_combo_rate(), c.level >= 0 ? 110 : 95);  // no cap at 100
    EXPECT_EQ(u.effective_combo_count(), c.level >= 0 ? 7 : 6);    // never above 7
  }
  UnitOptions o;
  o.hp = o.max_hp = 1;
  Unit bare(o);
  bare.apply({sk::ST_ENHANCE, "atk_mod", 3, 0, "", 0, 1});
  // With the combo count left at its default the result is 3, so the 7 above is not a figure
  // Enhance assigns outright.
  EXPECT_EQ(bare.effective_combo_count(), 3);
}

TEST(CombatFigures, ReflectShareIsTheLargestMirrorOfTheHitsKind) {
  Unit u = make();
  EXPECT_EQ(u.reflect_share(""), 0);
  u.apply({sk::ST_PHYS_REFLECT, "reflect_phys", 2, 20});
  // Mirrors are matched by the effect key, not by the status that carries them, so this Defend
  // counts beside the physical mirror. The larger one wins: 35, not 20 + 35 = 55.
  u.apply({sk::ST_DEFEND, "reflect_phys", 2, 35});
  u.apply({sk::ST_MAGIC_REFLECT, "reflect_magic", 2, 15});
  EXPECT_EQ(u.reflect_share(""), 35);
  EXPECT_EQ(u.reflect_share("physical"), 35);
  // An elemental kind such as fire reads the magic mirror, so the bigger physical share of 35 has
  // no say.
  EXPECT_EQ(u.reflect_share("fire"), 15);
  Unit neg = make();
  neg.apply({sk::ST_PHYS_REFLECT, "reflect_phys", 2, -5});
  // A negative share counts as none, which keeps a reflected hit from taking a negative part of
  // the damage.
  EXPECT_EQ(neg.reflect_share("physical"), 0);
}

}  // namespace
}  // namespace ks2::server::combat
