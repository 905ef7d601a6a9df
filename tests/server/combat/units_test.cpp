// A unit's construction, its status store and predicates.
#include "server/combat/units.h"

#include <gtest/gtest.h>

#include "rules/skills/skills.h"
#include "server/combat/constants.h"

namespace ks2::server::combat {
namespace {

namespace sk = rules::skills;

// Leaves spell_mp, bill_mp, the rates and the loyalty unset, so that the tests can see what the
// constructor fills in.
UnitOptions base(std::int32_t hp = 100) {
  UnitOptions o;
  o.id = 1;
  o.name = "u";
  o.hp = hp;
  o.max_hp = 100;
  o.max_mp = 40;
  o.atk = 100;
  o.spd = 30;
  o.level = 10;
  return o;
}

TEST(CombatUnits, ConstructionDefaultsAndCopies) {
  // A unit built with 0 hp starts out already fallen.
  Unit down(base(0));
  EXPECT_TRUE(down.fallen);
  EXPECT_FALSE(down.alive());
  Unit up(base(1));
  EXPECT_FALSE(up.fallen);
  EXPECT_TRUE(up.alive());
  // Unset, both pools take max_mp, here 40.
  EXPECT_EQ(up.spell_mp, 40);
  EXPECT_EQ(up.bill_mp, 40);
  EXPECT_EQ(up.hit_rate, 95);
  EXPECT_EQ(up.crit_rate, 10);
  EXPECT_EQ(up.loyalty, 100);
  EXPECT_EQ(up.cast_scale, 1.0);
  EXPECT_FALSE(up.skill_weights.has_value());
  EXPECT_EQ(up.guarding, 0u);

  // An explicit 0 is a value of its own and must not be mistaken for "unset", which would turn it
  // into 40.
  UnitOptions zero = base();
  zero.spell_mp = 0;
  zero.bill_mp = 0;
  Unit z(zero);
  EXPECT_EQ(z.spell_mp, 0);
  EXPECT_EQ(z.bill_mp, 0);

  // The combo count is held within 0 to 7, and unset counts as 0.
  for (auto [in, want] : std::initializer_list<std::pair<std::optional<std::int64_t>, std::int64_t>>{
           {9, 7}, {-2, 0}, {std::nullopt, 0}, {5, 5}}) {
    UnitOptions o = base();
    o.combo_count = in;
    EXPECT_EQ(Unit(o).combo_count, want);
  }

  FigureMap resists{{"fire", 20}};
  UnitOptions o = base();
  o.resists = resists;
  Unit r(o);
  // The unit must own its resists: changing the caller's list afterwards leaves its 20 as it was.
  resists[0].second = 99;
  EXPECT_EQ(figure(r.resists, "fire"), 20);
}

// Order matters because the clock goes through the statuses in the order they are stored. A
// repeated id overwrites rounds and magnitude where it stands instead of moving to the back.
TEST(CombatUnits, OneStatusPerIdReplacedInPlace) {
  Unit u(base());
  u.apply({sk::ST_POISON, "dot", 3, 5});
  u.apply({sk::ST_STUN, "suppress", 2, 0});
  u.apply({sk::ST_POISON, "dot", 4, 9});
  ASSERT_EQ(u.statuses().size(), 2u);
  EXPECT_EQ(u.statuses()[0].id, sk::ST_POISON);  // keeps its first place
  EXPECT_EQ(u.statuses()[0].rounds, 4);
  EXPECT_EQ(u.statuses()[0].magnitude, 9);
  EXPECT_FALSE(u.remove(sk::ST_SLEEP).has_value());
  EXPECT_EQ(u.statuses().size(), 2u);
  // remove() hands back the status it took out, so a caller can still read its fields; for an id
  // that is not there it returns nothing.
  const std::optional<Status> gone = u.remove(sk::ST_STUN);
  ASSERT_TRUE(gone.has_value());
  EXPECT_EQ(gone->rounds, 2);
  EXPECT_FALSE(u.has(sk::ST_STUN));
}

// Pairs ids with unusual behaviours to show which of the two each predicate reads. Stun with "dot"
// is stoned but not suppressed, and Defend with "dot" still defends: those go by id. Poison with
// "confuse" is confused: that goes by behaviour.
TEST(CombatUnits, Predicates) {
  struct Case {
    std::int32_t hp;
    Status status;
    bool suppressed, held, stoned, targetable, confused, defending, dodging;
  };
  // A disable on its last round suppresses but does not hold, since it comes off at the start of
  // the turn; with 2 rounds it does both. Sleep leaves a unit targetable, while Stun or 0 hp does
  // not.
  const Case cases[] = {
      {100, {sk::ST_SLEEP, "suppress", 1}, true, false, false, true, false, false, false},
      {100, {sk::ST_SLEEP, "suppress", 2}, true, true, false, true, false, false, false},
      {100, {sk::ST_STUN, "dot", 1}, false, false, true, false, false, false, false},  // ids, not behaviours
      {0, {sk::ST_POISON, "dot", 1}, false, false, false, false, false, false, false},
      {100, {sk::ST_DEFEND, "dot", 1}, false, false, false, true, false, true, false},
      {100, {sk::ST_POISON, "confuse", 1}, false, false, false, true, true, false, false},
      {100, {sk::ST_DODGE, "stance", 1}, false, false, false, true, false, false, true},
  };
  for (const Case& c : cases) {
    Unit u(base(c.hp));
    u.apply(c.status);
    SCOPED_TRACE(c.status.id);
    EXPECT_EQ(u.suppressed(), c.suppressed);
    EXPECT_EQ(u.held_this_turn(), c.held);
    EXPECT_EQ(u.stoned(), c.stoned);
    EXPECT_EQ(u.targetable(), c.targetable);
    EXPECT_EQ(u.confused(), c.confused);
    EXPECT_EQ(u.defending(), c.defending);
    EXPECT_EQ(u.dodging(), c.dodging);
  }
}

}  // namespace
}  // namespace ks2::server::combat
