// A battle's set-up: the leader, the party, a duel's challenged side, the trims, the
// place rules of the first instance, stable units and the ids the set-up refuses.
#include <gtest/gtest.h>

#include <set>

#include "core/error.h"
#include "tests/server/combat/battle_fixture.h"
#include "tests/support/combat_probe.h"

namespace ks2::server::combat::test {
namespace {

// Each test builds a Battle directly from a BattleSetup and reads back what the constructor kept,
// reaching inner members through probe. lone() gives the smallest setup, one leader and the
// monsters passed in, and a test adds others, foes or a pet to its copy before the Battle is
// built. The rng has a fixed seed, so repeated runs see the same draws.
struct Setup : BattleTest {
  rules::rng::Pcg64Source rng{7};
  BattleSetup lone(std::vector<Json> monsters) {
    BattleSetup s;
    s.identity_hex = "aa";
    s.character = character(1);
    s.monsters = std::move(monsters);
    return s;
  }
};

TEST_F(Setup, ALoneFightStartsBetweenRounds) {
  Battle b(services, rng, lone({monster(5)}));
  EXPECT_EQ(probe(b)._monsters().size(), 1u);
  EXPECT_EQ(b.enemy_defs().size(), 1u);
  ASSERT_EQ(b.members().size(), 1u);
  EXPECT_EQ(probe(b).char_id(), 1);
  EXPECT_FALSE(b.pvp() || b.wild() || b.marks().survival || b.marks().quest_fight || b.marks().pk ||
               b.marks().countdowns || b.round_state().go_ready());
  EXPECT_EQ(b.round(), 0);
  // The pause segment starts at -1, so it does not equal the current segment, which starts at 0.
  EXPECT_EQ(b.round_state().pause_seg(), -1);
  EXPECT_EQ(probe(b).fight_id(), 0);
  EXPECT_EQ(b.round_state().segment(), 0);
  EXPECT_FALSE(b.round_state().turn_queue().has_value());
  EXPECT_FALSE(b.marks().war.has_value());
  EXPECT_EQ(b.round_state().waiting(), nullptr);
  EXPECT_TRUE(b.round_state().pending_events().empty());
  EXPECT_EQ(b.pet(), nullptr);
  EXPECT_FALSE(b.pet_def().has_value());
}

TEST_F(Setup, TrimsAndTheNeedForAnEnemy) {
  std::vector<Json> twelve;
  // The ids run from 100 to 111. The trim keeps the front of the list, so the tenth and last kept
  // is 109.
  for (int i = 0; i < 12; ++i) twelve.push_back(monster(100 + i));
  Battle b(services, rng, lone(twelve));
  EXPECT_EQ(probe(b)._monsters().size(), 10u);
  EXPECT_EQ(b.enemy_defs().size(), 10u);
  EXPECT_EQ(b.enemy_defs().back()["id"], 109);

  // A try block rather than EXPECT_THROW, because the text of the error is checked too.
  try {
    Battle none(services, rng, lone({}));
    FAIL() << "a battle without an enemy was built";
  } catch (const core::ValueError& e) {
    EXPECT_STREQ(e.what(), "a battle needs at least one monster");
  }

  BattleSetup party = lone({monster(5)});
  // With the leader this makes seven. Five are kept in order: ids 1, 10, 11, 12 and 13, so 14
  // belongs to no member.
  for (int k = 0; k < 6; ++k) party.others.push_back({"bb", character(10 + k), std::nullopt});
  Battle p(services, rng, party);
  ASSERT_EQ(p.members().size(), 5u);
  for (std::size_t k = 0; k < 5; ++k) EXPECT_EQ(p.members()[k]->index, static_cast<std::int64_t>(k));
  EXPECT_EQ(p.members()[4]->char_id, 13);
  EXPECT_EQ(p.member_for(14), nullptr);

  // A character who is already the leader is an error for the whole set-up, not an entry that is
  // quietly dropped.
  BattleSetup twice = lone({monster(5)});
  twice.others.push_back({"bb", character(1), std::nullopt});
  EXPECT_THROW(Battle(services, rng, twice), core::ValueError);
}

TEST_F(Setup, PlaceRulesComeFromTheFirstInstance) {
  struct Case {
    Json first;
    std::int64_t fight_bg, talent_above, exp_above;
    bool band;
  };
  Json a = monster(5);
  a["fight_bg"] = 7;
  // A fraction is cut, not rounded: 12.9 becomes 12. The empty string below and the null in the
  // second case both read as 0.
  a["talent_above"] = 12.9;
  a["exp_above"] = "";
  a["exp_band"] = {{"floor", 1}, {"ceiling", 9}};
  Json b = monster(5);
  b["talent_above"] = nullptr;
  const Case cases[] = {{a, 7, 12, 0, true}, {b, 4, 0, 0, false}};
  for (const Case& c : cases) {
    BattleSetup s = lone({c.first, monster(6)});
    // The set-up's own background, which the first case's 7 overrides and the second case keeps.
    s.fight_bg = 4;
    Battle battle(services, rng, s);
    EXPECT_EQ(probe(battle).fight_bg(), c.fight_bg);
    EXPECT_EQ(probe(battle).talent_above(), c.talent_above);
    EXPECT_EQ(probe(battle).exp_above(), c.exp_above);
    EXPECT_EQ(probe(battle).exp_band().has_value(), c.band);
    EXPECT_EQ(probe(battle).fixed_exp(), 0);
  }
}

TEST_F(Setup, ADuelFieldsTheChallengedSideOnTheFarCells) {
  // No monsters at all: a challenged side alone meets the need for an enemy.
  BattleSetup s = lone({});
  s.fight_bg = 6;
  s.foes.push_back({"cc", character(2, "Rival"), pet_record(0x10005)});
  Battle b(services, rng, s);
  EXPECT_TRUE(b.pvp());
  EXPECT_TRUE(probe(b)._monsters().empty());
  EXPECT_EQ(probe(b).fight_bg(), 6);
  EXPECT_FALSE(probe(b).exp_band().has_value());
  EXPECT_EQ(probe(b).fixed_exp(), 0);
  ASSERT_EQ(b.foes().size(), 1u);
  EXPECT_EQ(b.foes()[0]->unit->slot, 10);
  EXPECT_EQ(b.foes()[0]->pet->slot, 11);
  // Bits 16 to 23 of the unit id must be 8. The uid 0x10005 has 1 there, so that byte is not taken
  // over from the uid.
  EXPECT_EQ((b.foes()[0]->pet->id >> 16) & 0xFF, 8u);
}

// Five members with pets against ten monsters: every id is unique, every unit on its
// side, and units that join later leave the pointers held before valid.
TEST_F(Setup, AFullFieldHasUniqueIdsAndStableUnits) {
  BattleSetup s;
  s.identity_hex = "aa";
  s.character = character(1);
  s.pet = pet_record(0x10001);
  // The first of these uids, 0x20001, shares its low sixteen bits with the leader's 0x10001. Pets
  // of different members must still get different ids.
  for (int k = 0; k < 4; ++k) s.others.push_back({"bb", character(2 + k), pet_record(0x20001 + k)});
  for (int c = 0; c < 10; ++c) {
    Json m = monster(7);
    // The cells run down from 9 to 0, against the order of the list. All ten share instance id 7,
    // so the cell is what tells them apart.
    m["cell"] = 9 - c;
    s.monsters.push_back(m);
  }
  Battle b(services, rng, s);
  std::set<std::uint32_t> ids;
  std::set<std::int64_t> slots;
  for (Unit* u : b.allies()) {
    ids.insert(u->id);
    slots.insert(u->slot);
    EXPECT_LT(u->slot, 10);
  }
  for (Unit* u : b.enemies()) {
    ids.insert(u->id);
    slots.insert(u->slot);
    EXPECT_GE(u->slot, 10);
  }
  EXPECT_EQ(ids.size(), 20u);
  EXPECT_EQ(slots.size(), 20u);
  EXPECT_EQ(&b.enemies().units(), &probe(b)._monsters());  // the list itself, not a copy

  // A copy of the pointers, taken before three pets join and make the battle store more units.
  const std::vector<Unit*> before = b.allies();
  Unit* first_monster = probe(b)._monsters().front();
  for (int k = 0; k < 3; ++k) {
    Member& m = *b.members()[static_cast<std::size_t>(k)];
    ASSERT_NE(probe(b).bring_pet(m, pet_record(0x30010 + k)), nullptr);
  }
  EXPECT_EQ(b.joined().size(), 3u);
  for (Unit* u : before) EXPECT_GT(u->max_hp, 0);  // read through the old pointers
  EXPECT_EQ(first_monster->id, probe(b)._monsters().front()->id);
  // The pet that started and the one just brought in both stay on the member's record.
  EXPECT_EQ(b.members()[0]->fought.size(), 2u);
  EXPECT_EQ(probe(b)._member_of(before[1]), nullptr);  // a changed-out pet is off the field
  EXPECT_EQ(probe(b)._member_of(b.members()[0]->pet), b.members()[0].get());
}

TEST_F(Setup, IdsThatCannotBeToldApartAreRefused) {
  // 0x10000 needs seventeen bits, one more than the id has room for. The next monster asks for
  // cell 10 where the last is 9, and the fourth repeats both the id and the cell of the third.
  Json big = monster(0x10000);
  Json far = monster(8);
  far["cell"] = 10;
  Json first = monster(9);
  first["cell"] = 2;
  Json same = monster(9);
  same["cell"] = 2;
  Battle b(services, rng, lone({big, far, first, same, monster(4)}));
  ASSERT_EQ(probe(b)._monsters().size(), 2u);
  // The id is put together from the cell in bits 16 to 23 and the instance id in the low sixteen:
  // cell 2 and instance 9 give 0x..020009.
  EXPECT_EQ(probe(b)._monsters()[0]->id, 0x8E020009u);
  EXPECT_EQ(probe(b)._monsters()[1]->id, 0x8E040004u);
  EXPECT_EQ(b.enemy_defs().size(), 2u);
  EXPECT_EQ(probe(b).enemy_def_of().at(0x8E040004u)["id"], 4);
  // The need for an enemy is judged after the refusals, so a list holding only a refused monster
  // fails like an empty one.
  EXPECT_THROW(Battle(services, rng, lone({big})), core::ValueError);

  // A second pet of one member whose uid has the same low sixteen bits: refused.
  BattleSetup s = lone({monster(4)});
  s.pet = pet_record(0x10001);
  Battle p(services, rng, s);
  Unit* first_pet = p.pet();
  // The refusal must come before any change: the old pet stays out, and neither the fought record
  // nor the joined list grows.
  EXPECT_EQ(probe(p).bring_pet(p.leader(), pet_record(0x20001)), nullptr);
  EXPECT_EQ(p.pet(), first_pet);
  EXPECT_EQ(p.leader().fought.size(), 1u);
  EXPECT_TRUE(p.joined().empty());
  // The same pet brought back is no clash.
  EXPECT_NE(probe(p).bring_pet(p.leader(), pet_record(0x10001)), nullptr);
}

}  // namespace
}  // namespace ks2::server::combat::test
