// Who stands on the field: pets recalled and changed, late joiners brought in, escapes
// (with the escaper's pet), revivals, and the flush of deaths that were waiting.
#include <gtest/gtest.h>

#include "tests/client/world/battle/battle_fixture.h"

namespace ks2::client::world::battle {
namespace {

using namespace test_fixture;

constexpr std::uint32_t NEW_PET = 6;

class PetsTest : public BattleFixture {
 protected:
  void join(BattleScene& s, const FightMember& m) {
    FightEntry e;
    e.kind = "join";
    e.members.members = {m};
    s.feed(e);
  }
};

TEST_F(PetsTest, Recall) {
  auto s = scene({fighter(ME, 0, 0, HERO_SHEET), fighter(MY_PET, 1, 2, PET_SHEET),
                  fighter(800, 13, 0, HERO_SHEET), fighter(801, 15, 2, PET_SHEET)});
  Unit* mine = s->pet;
  Unit* theirs = s->_unit_by_id(801);
  s->_play_recall(nullptr);
  s->_play_recall(s->player);
  EXPECT_FALSE(s->player->gone) << "a character is not recalled";
  s->pet_armed_cmd = static_cast<int>(CMD_SKILL);
  s->pet_charge = 0.7;
  s->active_row = "pet";
  s->_play_recall(mine);
  EXPECT_EQ(s->pet, nullptr);
  EXPECT_TRUE(mine->gone);
  EXPECT_FALSE(mine->dead);
  EXPECT_FALSE(s->pet_armed_cmd);
  EXPECT_EQ(s->pet_charge, 0.0);
  EXPECT_EQ(s->active_row, "player");
  s->_play_recall(theirs);
  EXPECT_TRUE(theirs->gone);
  EXPECT_NE(std::find(s->enemies.begin(), s->enemies.end(), theirs), s->enemies.end());
}

TEST_F(PetsTest, Change) {
  // Our character brings a late joiner in as its pet: the old one leaves, a plain attack.
  auto s = scene();
  Unit* old = s->pet;
  join(*s, fighter(NEW_PET, 1, 2, PET_SHEET));
  s->armed_cmd = static_cast<int>(CMD_CHANGE);
  s->armed_target = 44;
  s->_play_change(s->player, NEW_PET);
  ASSERT_NE(s->pet, nullptr);
  EXPECT_EQ(s->pet->id, NEW_PET);
  EXPECT_FALSE(s->pet->gone);
  EXPECT_TRUE(old->gone);
  EXPECT_EQ(s->armed_cmd, static_cast<int>(CMD_ATTACK));
  EXPECT_EQ(s->armed_target, 0);
  EXPECT_TRUE(s->_arrivals.empty());

  // Our pet changes itself out: the character's order is untouched.
  s = scene();
  old = s->pet;
  join(*s, fighter(NEW_PET, 1, 2, PET_SHEET, 0));
  s->armed_cmd = static_cast<int>(CMD_DEFEND);
  s->_play_change(old, NEW_PET);
  EXPECT_EQ(s->pet->id, NEW_PET);
  EXPECT_TRUE(s->pet->dead) << "a unit brought in with no hit points enters downed";
  EXPECT_EQ(s->armed_cmd, static_cast<int>(CMD_DEFEND));

  // An id nobody holds brings nothing in; the leaving pet still leaves.
  s = scene();
  old = s->pet;
  s->_play_change(old, 4242);
  EXPECT_EQ(s->pet, old);
  EXPECT_TRUE(old->gone);

  // Another member's unit joins its side once.
  s = scene();
  join(*s, fighter(902, 12, 1, MONSTER_SHEET));
  const std::size_t before = s->party_units.size();
  s->_play_change(nullptr, 902);
  s->_play_change(nullptr, 902);
  EXPECT_EQ(s->party_units.size(), before + 1);
}

// An enemy pet changed out for another, round after round: each comes in at the place of
// the one that left, and the enemy side stays as long as it was.
TEST_F(PetsTest, AnEnemyPetChangedOutIsReplacedInItsPlace) {
  auto s = scene({fighter(ME, 0, 0, HERO_SHEET), fighter(800, 10, 0, HERO_SHEET),
                  fighter(801, 11, 2, PET_SHEET), fighter(900, 12, 1, MONSTER_SHEET)});
  const std::size_t side = s->enemies.size();
  std::uint32_t out = 801;
  for (std::uint32_t in = 2000; in < 2050; ++in) {
    join(*s, fighter(in, 11, 2, PET_SHEET));
    s->_play_change(s->_unit_by_id(out), in);
    out = in;
  }
  ASSERT_EQ(s->enemies.size(), side);
  EXPECT_EQ(s->enemies[1]->id, 2049u);
  EXPECT_FALSE(s->enemies[1]->gone);
  EXPECT_EQ(s->_unit_by_id(801), nullptr) << "the first pet has left the field";
}

TEST_F(PetsTest, AnEscapeTakesThePetOfItsPlace) {
  struct Case {
    const char* what;
    std::uint32_t slot;
    bool pet_goes;
  };
  const Case cases[] = {{"slot 13 takes 15", 13, true},
                        {"slot 11 has no pet place", 11, false},
                        {"slot 23 is no place", 23, false}};
  for (const Case& c : cases) {
    auto s = scene(
        {fighter(ME, 0, 0, HERO_SHEET), fighter(800, 13, 0, HERO_SHEET), fighter(801, 15, 2, PET_SHEET)});
    Unit* runner = s->_unit_by_id(800);
    Unit* its_pet = s->_unit_by_id(801);
    runner->m.slot = c.slot;
    s->unit_faces[800] = {3, std::nullopt};
    s->away_units.insert(800);
    s->_recall(*runner);
    EXPECT_TRUE(runner->dead && runner->gone) << c.what;
    EXPECT_FALSE(s->unit_faces.contains(800)) << c.what;
    EXPECT_FALSE(s->away_units.contains(800)) << c.what;
    EXPECT_EQ(its_pet->gone, c.pet_goes) << c.what;
    EXPECT_EQ(its_pet->dead, c.pet_goes) << c.what;
  }
}

TEST_F(PetsTest, DeathsWaitForTheFlush) {
  auto s = scene({fighter(ME, 0, 0, HERO_SHEET), fighter(MY_PET, 1, 2, PET_SHEET),
                  fighter(900, 10, 1, MONSTER_SHEET), fighter(901, 11, 1, MONSTER_SHEET)});
  Unit* a = s->_unit_by_id(900);
  Unit* b = s->_unit_by_id(901);
  b->cross_down = true;
  s->unit_faces[900] = {1, std::nullopt};
  s->_kill(*a);
  s->_kill(*b);
  s->_kill(*s->pet);
  s->_kill(*s->player);
  EXPECT_TRUE(a->dead && !a->gone);
  EXPECT_TRUE(s->_downed_pets.contains(MY_PET));
  s->_flush_deaths();
  EXPECT_TRUE(a->gone);
  EXPECT_FALSE(s->unit_faces.contains(900)) << "a burst monster drops its face";
  EXPECT_TRUE(b->crossed && !b->gone) << "a monster under a cross stays";
  EXPECT_TRUE(s->pet->dead && s->pet->gone);
  EXPECT_TRUE(s->player->dead && !s->player->gone);
  EXPECT_TRUE(s->_pending_deaths.empty() && s->_pending_recalls.empty());
  s->_flush_deaths();  // nothing left: nothing changes

  s->player->crossed = true;
  s->_revive(*s->player);
  EXPECT_FALSE(s->player->dead || s->player->crossed);
}

}  // namespace
}  // namespace ks2::client::world::battle
