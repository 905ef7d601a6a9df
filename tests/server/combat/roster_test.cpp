// Roster queries: the leader, the sides, finding members, disloyal pets, disobedience and
// the count of pet falls, with the draws asked for.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/server/combat/battle_fixture.h"
#include "tests/support/combat_probe.h"

namespace ks2::server::combat::test {
namespace {

using rules::rng::Scripted;
using Calls = std::vector<std::string>;

struct Roster : BattleTest {
  Scripted rng{};
  BattleSetup setup(std::vector<Json> monsters, std::optional<Json> pet = std::nullopt) {
    BattleSetup s;
    s.identity_hex = "aa";
    s.character = character(1);
    s.pet = std::move(pet);
    s.monsters = std::move(monsters);
    return s;
  }
  Json loyal(std::int64_t uid, std::int64_t loyalty) {
    Json p = pet_record(uid);
    p["intimacy"] = 1;
    p["loyalty"] = loyalty;
    return p;
  }
};

TEST_F(Roster, ALoneFightAndItsMonsterList) {
  Battle b(services, rng, setup({monster(5), monster(6)}));
  EXPECT_EQ(b.pet(), nullptr);
  EXPECT_EQ(b.allies(), UnitList{&b.player()});
  EXPECT_EQ(b.fighters().size(), 1u);
  EXPECT_EQ(b.fighters()[0], &b.leader());
  const Side enemies = b.enemies();
  Unit* captured = probe(b)._monsters()[0];
  probe(b)._monsters().erase(probe(b)._monsters().begin());  // a capture
  EXPECT_EQ(enemies.size(), 1u);                             // seen through a list held before
  EXPECT_EQ(b.living_enemies().size(), 1u);
  EXPECT_EQ(probe(b)._member_of(probe(b)._monsters()[0]), nullptr);
  EXPECT_EQ(b.member_for(1), &b.leader());
  EXPECT_EQ(b.member_for(99), nullptr);
  // Sides compare identity: a captured monster fights for the party's side now.
  EXPECT_TRUE(probe(b)._sides_of(captured).first.contains(&b.player()));
  EXPECT_TRUE(probe(b)._sides_of(probe(b)._monsters()[0]).first.contains(probe(b)._monsters()[0]));
  EXPECT_TRUE(probe(b)._sides_of(&b.player()).second.contains(probe(b)._monsters()[0]));
}

TEST_F(Roster, ADuelsSidesLeaveOutWhoIsOut) {
  BattleSetup s = setup({});
  s.others.push_back({"bb", character(2), std::nullopt});
  s.foes.push_back({"cc", character(3), pet_record(4)});
  s.foes.push_back({"dd", character(5), std::nullopt});
  Battle b(services, rng, s);
  EXPECT_EQ(b.enemies().size(), 3u);
  EXPECT_NE(&b.enemies().units(), &b.enemies().units());  // a list of its own each read
  EXPECT_EQ(b.member_for(3), b.foes()[0].get());
  b.foes()[0]->unit->hp = 0;
  EXPECT_EQ(b.enemies().size(), 3u);
  EXPECT_EQ(b.living_enemies().size(), 2u);
  b.foes()[1]->fled = true;
  EXPECT_EQ(b.enemies().size(), 2u);
  b.members()[1]->gone = true;
  EXPECT_EQ(b.allies(), UnitList{&b.player()});
  // A challenged pet turns on the members' side.
  EXPECT_EQ(probe(b)._sides_of(b.foes()[0]->pet).second.units(), b.allies());
}

TEST_F(Roster, RandomEnemyAndDisobedienceDrawOnlyWhenThereIsAChoice) {
  Scripted draws{std::uint64_t{1}, 0.19, 0.21};
  Battle b(services, draws, setup({monster(5), monster(6), monster(7)}, loyal(9, 59)));
  probe(b)._monsters()[0]->hp = 0;
  EXPECT_EQ(probe(b)._random_enemy_id(), probe(b)._monsters()[2]->id);  // one below(2) over the living
  EXPECT_TRUE(probe(b)._disobeys(*b.pet()));                            // 0.19 < 0.2 at loyalty 59
  EXPECT_FALSE(probe(b)._disobeys(*b.pet()));                           // 0.21
  EXPECT_FALSE(probe(b)._disobeys(b.player()));                         // no draw for a character
  EXPECT_FALSE(probe(b)._disobeys(*probe(b)._monsters()[1]));           // nor a monster
  EXPECT_EQ(draws.calls(), (Calls{"below(2)", "random()", "random()"}));

  for (Unit* u : probe(b)._monsters()) u->hp = 0;
  EXPECT_EQ(probe(b)._random_enemy_id(), 0u);
  EXPECT_EQ(draws.left(), 0u);

  Scripted none{};
  Battle loyal_fight(services, none, setup({monster(5)}, loyal(9, 60)));
  EXPECT_FALSE(probe(loyal_fight)._disobeys(*loyal_fight.pet()));
  EXPECT_TRUE(loyal_fight.disloyal_pets().empty());
  EXPECT_TRUE(none.calls().empty());
  EXPECT_EQ(b.disloyal_pets(), std::vector<std::uint32_t>{b.pet()->id});
  EXPECT_TRUE(b.disloyal_pets(UnitList{}).empty());
  EXPECT_TRUE(b.disloyal_pets(UnitList{&b.player()}).empty());
}

TEST_F(Roster, APetsFallIsCountedOnce) {
  Json down = pet_record(9);
  down["hp"] = 0;
  Battle b(services, rng, setup({monster(5)}, down));
  Unit& pet = *b.pet();
  EXPECT_TRUE(pet.fallen);
  probe(b)._note_falls();
  EXPECT_EQ(pet.deaths, 0);  // built down: no death until it stood and fell again
  pet.hp = 10;
  probe(b)._note_falls();
  EXPECT_FALSE(pet.fallen);
  pet.hp = 0;
  for (int i = 0; i < 3; ++i) probe(b)._note_falls();
  EXPECT_EQ(pet.deaths, 1);
  pet.hp = 5;
  probe(b)._note_falls();
  pet.hp = 0;
  probe(b)._note_falls();
  EXPECT_EQ(pet.deaths, 2);
  // A recalled pet is still swept; a character's fall never counts.
  b.leader().recall_pet();
  pet.hp = 3;
  probe(b)._note_falls();
  pet.hp = 0;
  b.player().hp = 0;
  probe(b)._note_falls();
  EXPECT_EQ(pet.deaths, 3);
  EXPECT_EQ(b.player().deaths, 0);
}

}  // namespace
}  // namespace ks2::server::combat::test
