// Target picks and the end check, as the worked cases, with the draws asked for.
#include <gtest/gtest.h>

#include "rules/skills/skills.h"
#include "tests/server/combat/battle_fixture.h"
#include "tests/support/combat_probe.h"

namespace ks2::server::combat::test {
namespace {

namespace sk = rules::skills;
using rules::rng::Scripted;
using Calls = std::vector<std::string>;

// Builds one battle per case from a single leader character, the monsters given and a pet that is
// present unless std::nullopt is passed. The cases then set hp and statuses by hand and call the
// pick functions through probe(), so no turn runs in between.
struct Targets : BattleTest {
  BattleSetup setup(std::vector<Json> monsters, std::optional<Json> pet = pet_record(9)) {
    BattleSetup s;
    s.identity_hex = "aa";
    s.character = character(1);
    s.pet = std::move(pet);
    s.monsters = std::move(monsters);
    return s;
  }
  // Two rounds of Stun make a unit untargetable while its hp stays above 0, which lets the cases
  // tell "down" from "stunned".
  static void stun(Unit* u) { u->apply({sk::ST_STUN, "suppress", 2}); }
};

// A named enemy is kept if it can be targeted; otherwise the pick walks the enemies in order and
// takes the first that can.
TEST_F(Targets, PickTargetFallsToTheFirstTargetableEnemy) {
  Scripted rng{};
  Battle b(services, rng, setup({monster(1), monster(2), monster(3)}));
  Unit* A = probe(b)._monsters()[0];
  Unit* B = probe(b)._monsters()[1];
  Unit* C = probe(b)._monsters()[2];
  B->hp = 0;
  struct Case {
    std::uint32_t id;
    bool stoned;
    Unit* want;
  };
  // B is down, so naming it gives A. Id 0 and the ids of the actor's own side match no enemy and
  // also give A; the stoned flag does not change that for the pet's id.
  const Case live[] = {
      {B->id, false, A}, {C->id, false, C}, {0, false, A}, {b.player().id, false, A}, {b.pet()->id, true, A}};
  for (const Case& c : live) EXPECT_EQ(probe(b)._pick_target(c.id, nullptr, c.stoned), c.want) << c.id;
  A->hp = 0;
  stun(C);
  // With A and B down and C stunned there is no ordinary target, so even naming C gives nullptr.
  // The stoned flag lets C through, both by name and as the fallback.
  const Case stunned[] = {{C->id, false, nullptr}, {0, false, nullptr}, {C->id, true, C}, {0, true, C}};
  for (const Case& c : stunned) EXPECT_EQ(probe(b)._pick_target(c.id, nullptr, c.stoned), c.want) << c.id;
  // A monster's pick looks among the party.
  EXPECT_EQ(probe(b)._pick_target(b.pet()->id, C), b.pet());
  EXPECT_TRUE(rng.calls().empty());
}

// An ally pick returns the named unit or nullptr and never substitutes another. The first flag
// admits a downed character, the second a stunned unit.
TEST_F(Targets, NamedAlliesHaveNoFallback) {
  Scripted rng{};
  Battle b(services, rng, setup({monster(1)}));
  Unit& hero = b.player();
  Unit* pet = b.pet();
  hero.hp = 0;
  EXPECT_EQ(probe(b)._pick_named_ally(hero.id), nullptr);
  EXPECT_EQ(probe(b)._pick_named_ally(hero.id, true), &hero);
  pet->hp = 0;
  EXPECT_EQ(probe(b)._pick_named_ally(pet->id, true), nullptr);  // a down pet: never
  pet->hp = 5;
  stun(pet);
  EXPECT_EQ(probe(b)._pick_named_ally(pet->id), nullptr);
  EXPECT_EQ(probe(b)._pick_named_ally(pet->id, false, true), pet);
  EXPECT_EQ(probe(b)._pick_named_ally(probe(b)._monsters()[0]->id), nullptr);
  // From a monster's side its own units are the allies.
  EXPECT_EQ(probe(b)._pick_named_ally(probe(b)._monsters()[0]->id, false, false, probe(b)._monsters()[0]),
            probe(b)._monsters()[0]);
}

// Sides depend on the actor. When the rival acts, its own id is no enemy and the pick falls to the
// player; with no actor given, the party's view applies and the rival is a valid target.
TEST_F(Targets, DuelPicksLookFromTheActorsSide) {
  Scripted rng{};
  BattleSetup s = setup({}, std::nullopt);
  s.foes.push_back({"cc", character(3), std::nullopt});
  Battle b(services, rng, s);
  Unit* rival = b.foes()[0]->unit;
  EXPECT_EQ(probe(b)._pick_target(rival->id, rival), &b.player());
  EXPECT_EQ(probe(b)._pick_target(rival->id), rival);
}

TEST_F(Targets, RandomPicksDrawOneIndexOverTheCandidates) {
  // Each scripted value is the index one pick returns, so the order of the picks below must match
  // the order here.
  Scripted rng{std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{2}};
  Battle b(services, rng, setup({monster(1), monster(2)}));
  Unit& hero = b.player();
  Unit* pet = b.pet();
  hero.hp = 0;
  EXPECT_EQ(probe(b)._pick_ally(), pet);  // below(1)
  EXPECT_EQ(probe(b)._pick_anyone(probe(b)._monsters()[0]),
            probe(b)._monsters()[1]);  // pet, second monster: below(2) -> 1
  hero.hp = 7;
  EXPECT_EQ(probe(b)._pick_anyone(), probe(b)._monsters()[0]);  // hero, pet, A, B: below(4) -> 2
  EXPECT_EQ(rng.calls(), (Calls{"below(1)", "below(2)", "below(4)"}));
  hero.hp = 0;
  pet->hp = 0;
  EXPECT_EQ(probe(b)._pick_ally(), nullptr);
  pet->hp = 1;
  hero.hp = 1;
  stun(pet);
  stun(&hero);
  EXPECT_EQ(probe(b)._pick_ally(), nullptr);
  // Both party units are still stunned at this point, so with the monsters down as well the
  // candidate list is empty.
  for (Unit* m : probe(b)._monsters()) m->hp = 0;
  EXPECT_EQ(probe(b)._pick_anyone(), nullptr);
  EXPECT_EQ(rng.calls().size(), 3u);  // nothing drawn without a candidate
}

// The check gives 0 while both sides stand. A member counts as standing while the character or the
// pet has hp, stunned or not.
TEST_F(Targets, TheEndCheck) {
  Scripted rng{};
  Battle b(services, rng, setup({monster(1), monster(2)}));
  Unit& hero = b.player();
  Unit* pet = b.pet();
  EXPECT_EQ(probe(b)._check_end(), 0u);
  hero.hp = 0;
  EXPECT_EQ(probe(b)._check_end(), 0u);  // the pet keeps the member standing
  stun(pet);
  EXPECT_EQ(probe(b)._check_end(), 0u);  // a stunned unit stands
  pet->hp = 0;
  EXPECT_EQ(probe(b)._check_end(), END_DEFEAT);
  hero.hp = 3;
  probe(b)._monsters()[0]->hp = 0;
  probe(b)._monsters().pop_back();  // captured
  EXPECT_EQ(probe(b)._check_end(), END_VICTORY);
  hero.hp = 0;
  EXPECT_EQ(probe(b)._check_end(), END_DEFEAT);  // defeat comes first
  hero.hp = 3;
  // The leader has hp again and no monster is left, yet a fled member does not count as standing,
  // so the result is a defeat.
  b.leader().fled = true;
  EXPECT_EQ(probe(b)._check_end(), END_DEFEAT);
}

}  // namespace
}  // namespace ks2::server::combat::test
