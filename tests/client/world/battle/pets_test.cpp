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
    e.kind = net::session::FightKind::Join;
    e.members.members = {m};
    s.feed(e);
  }
};

TEST_F(PetsTest, Recall) {
  auto s = scene({fighter(ME, 0, 0, HERO_SHEET), fighter(MY_PET, 1, 2, PET_SHEET),
                  fighter(800, 13, 0, HERO_SHEET), fighter(801, 15, 2, PET_SHEET)});
  Unit* mine = probe(*s).pet();
  Unit* theirs = probe(*s)._unit_by_id(801);
  probe(*s)._play_recall(nullptr);
  probe(*s)._play_recall(probe(*s).player());
  EXPECT_FALSE(probe(*s).player()->gone) << "a character is not recalled";
  with_order(*s, "pet", [](Order& o) { o.cmd = static_cast<int>(CMD_SKILL); });
  s->orders().set_pet_charge(0.7);
  s->orders().set_active_row("pet");
  probe(*s)._play_recall(mine);
  EXPECT_EQ(probe(*s).pet(), nullptr);
  EXPECT_TRUE(mine->gone);
  EXPECT_FALSE(mine->dead);
  EXPECT_FALSE(s->orders().pet_armed_cmd());
  EXPECT_EQ(s->orders().pet_charge(), 0.0);
  EXPECT_EQ(s->orders().active_row(), "player");
  probe(*s)._play_recall(theirs);
  EXPECT_TRUE(theirs->gone);
  EXPECT_NE(std::find(probe(*s).enemies().begin(), probe(*s).enemies().end(), theirs),
            probe(*s).enemies().end());
}

TEST_F(PetsTest, Change) {
  // Our character brings a late joiner in as its pet: the old one leaves, a plain attack.
  auto s = scene();
  Unit* old = probe(*s).pet();
  join(*s, fighter(NEW_PET, 1, 2, PET_SHEET));
  with_order(*s, "player", [](Order& o) {
    o.cmd = static_cast<int>(CMD_CHANGE);
    o.target = 44;
  });
  probe(*s)._play_change(probe(*s).player(), NEW_PET);
  ASSERT_NE(probe(*s).pet(), nullptr);
  EXPECT_EQ(probe(*s).pet()->id, NEW_PET);
  EXPECT_FALSE(probe(*s).pet()->gone);
  EXPECT_TRUE(old->gone);
  EXPECT_EQ(s->orders().armed_cmd(), static_cast<int>(CMD_ATTACK));
  EXPECT_EQ(s->orders().armed_target(), 0);
  EXPECT_TRUE(probe(*s)._arrivals().empty());

  // Our pet changes itself out: the character's order is untouched.
  s = scene();
  old = probe(*s).pet();
  join(*s, fighter(NEW_PET, 1, 2, PET_SHEET, 0));
  with_order(*s, "player", [](Order& o) { o.cmd = static_cast<int>(CMD_DEFEND); });
  probe(*s)._play_change(old, NEW_PET);
  EXPECT_EQ(probe(*s).pet()->id, NEW_PET);
  EXPECT_TRUE(probe(*s).pet()->dead) << "a unit brought in with no hit points enters downed";
  EXPECT_EQ(s->orders().armed_cmd(), static_cast<int>(CMD_DEFEND));

  // An id nobody holds brings nothing in; the leaving pet still leaves.
  s = scene();
  old = probe(*s).pet();
  probe(*s)._play_change(old, 4242);
  EXPECT_EQ(probe(*s).pet(), old);
  EXPECT_TRUE(old->gone);

  // Another member's unit joins its side once.
  s = scene();
  join(*s, fighter(902, 12, 1, MONSTER_SHEET));
  const std::size_t before = probe(*s).party_units().size();
  probe(*s)._play_change(nullptr, 902);
  probe(*s)._play_change(nullptr, 902);
  EXPECT_EQ(probe(*s).party_units().size(), before + 1);
}

// An enemy pet changed out for another, round after round: each comes in at the place of
// the one that left, and the enemy side stays as long as it was.
TEST_F(PetsTest, AnEnemyPetChangedOutIsReplacedInItsPlace) {
  auto s = scene({fighter(ME, 0, 0, HERO_SHEET), fighter(800, 10, 0, HERO_SHEET),
                  fighter(801, 11, 2, PET_SHEET), fighter(900, 12, 1, MONSTER_SHEET)});
  const std::size_t side = probe(*s).enemies().size();
  std::uint32_t out = 801;
  for (std::uint32_t in = 2000; in < 2050; ++in) {
    join(*s, fighter(in, 11, 2, PET_SHEET));
    probe(*s)._play_change(probe(*s)._unit_by_id(out), in);
    out = in;
  }
  ASSERT_EQ(probe(*s).enemies().size(), side);
  EXPECT_EQ(probe(*s).enemies()[1]->id, 2049u);
  EXPECT_FALSE(probe(*s).enemies()[1]->gone);
  EXPECT_EQ(probe(*s)._unit_by_id(801), nullptr) << "the first pet has left the field";
}

// Pets changed in round after round, by our character and by the pet itself, on both
// sides (the enemy also recalling its pet and calling the next one in): each one replaced
// is freed once nothing on the field names it, so the scene holds a handful of units
// however long the fight.
TEST_F(PetsTest, PetsChangedOutAreFreed) {
  auto s = scene({fighter(ME, 0, 0, HERO_SHEET), fighter(MY_PET, 1, 2, PET_SHEET),
                  fighter(800, 10, 0, HERO_SHEET), fighter(801, 11, 2, PET_SHEET)});
  s->playback().advance(ScenePhase::Run);
  const auto order = [](std::uint32_t cmd, std::uint32_t from, std::uint32_t to) {
    FightEvent e = hit(from, to, 10);
    e.cmd = cmd;
    e.damage = 0;
    return e;
  };
  const auto change = [&](std::uint32_t from, std::uint32_t to) { return order(CMD_CHANGE, from, to); };
  std::uint32_t mine = MY_PET;
  std::uint32_t theirs = 801;
  std::size_t most = 0;
  for (std::uint32_t i = 0; i < 500; ++i) {
    const std::uint32_t in = 3000 + 2 * i;
    join(*s, fighter(in, 1, 2, PET_SHEET));
    join(*s, fighter(in + 1, 11, 2, PET_SHEET));
    s->orders().set_round_pending(true);
    std::vector<FightEvent> events{change(i % 2 ? ME : mine, in)};
    if (i % 2) {
      events.push_back(order(CMD_RECALL, theirs, theirs));
      events.push_back(change(800, in + 1));
    } else {
      events.push_back(change(theirs, in + 1));
    }
    events.push_back(hit(in, in + 1, 9));
    s->feed(round(i + 1, events));
    for (int f = 0;
         f < 40 && (s->playback().event() || !s->playback().events().empty() || !probe(*s).numbers().empty());
         ++f)
      s->update(0.2);
    most = std::max(most, probe(*s).units().size());
    mine = in;
    theirs = in + 1;
  }
  ASSERT_NE(probe(*s).pet(), nullptr);
  EXPECT_EQ(probe(*s).pet()->id, mine);
  EXPECT_EQ(probe(*s)._unit_by_id(theirs)->hp, 9) << "the last round played whole";
  EXPECT_EQ(probe(*s).enemies().size(), 2u);
  EXPECT_LE(most, 6u);
}

// Our pet goes down under a blow and is changed out in the same round, while its damage
// number still rises over it: it stays until the number has faded, then is freed.
TEST_F(PetsTest, APetChangedOutWhileItsDeathPlaysIsFreedOnlyOnceNothingShowsIt) {
  auto s = scene();
  s->playback().advance(ScenePhase::Run);
  const Unit* old = probe(*s).pet();
  join(*s, fighter(NEW_PET, 1, 2, PET_SHEET));
  FightEvent in = hit(ME, NEW_PET, 10);
  in.cmd = CMD_CHANGE;
  in.damage = 0;
  s->orders().set_round_pending(true);
  s->feed(round(1, {hit(900, MY_PET, 0, FLAG_DIED), in}));
  const auto held = [&] {
    return std::any_of(probe(*s).units().begin(), probe(*s).units().end(),
                       [&](const std::unique_ptr<Unit>& u) { return u.get() == old; });
  };
  const auto shown = [&] {
    return std::any_of(probe(*s).numbers().begin(), probe(*s).numbers().end(),
                       [&](const std::unique_ptr<FieldEffect>& n) { return n->anchored_to() == old; });
  };
  bool changed_while_shown = false;
  const gfx::Surface screen = gfx::make_surface({800, 600}, false);
  for (int f = 0;
       f < 200 && (s->playback().event() || !s->playback().events().empty() || !probe(*s).numbers().empty());
       ++f) {
    s->update(0.05);
    if (probe(*s).pet() && probe(*s).pet()->id == NEW_PET && shown()) {
      changed_while_shown = true;
      EXPECT_TRUE(held()) << "a unit a number rises over is kept";
    }
    s->draw(screen.get());
  }
  EXPECT_TRUE(changed_while_shown) << "the change came while the number still rose";
  s->update(0.05);
  EXPECT_FALSE(held());
  EXPECT_EQ(probe(*s).pet()->id, NEW_PET);
}

// A character calling a fresh pet in over its own standing one, round after round: its
// side never lists more than ten, the ones past them stay off and are freed; one brought
// in once a listed unit is off the field (a monster burst) takes that one's place.
TEST_F(PetsTest, ChangesNeverListMoreThanTenASide) {
  auto s =
      scene({fighter(ME, 0, 0, HERO_SHEET), fighter(MY_PET, 1, 2, PET_SHEET), fighter(800, 10, 0, HERO_SHEET),
             fighter(801, 11, 2, PET_SHEET), fighter(900, 12, 1, MONSTER_SHEET)});
  s->playback().advance(ScenePhase::Run);
  const auto play_round = [&](std::uint32_t no, FightEvent e) {
    s->orders().set_round_pending(true);
    s->feed(round(no, {e}));
    for (int f = 0; f < 40 && (s->playback().event() || !s->playback().events().empty()); ++f) s->update(0.2);
  };
  const auto call_in = [&](std::uint32_t no, std::uint32_t id) {
    join(*s, fighter(id, 11, 2, PET_SHEET));
    FightEvent e = hit(800, id, 10);
    e.cmd = CMD_CHANGE;
    e.damage = 0;
    play_round(no, e);
  };
  for (std::uint32_t i = 0; i < 30; ++i) call_in(i + 1, 5000 + i);
  EXPECT_EQ(probe(*s).enemies().size(), MAX_SIDE_UNITS);
  EXPECT_EQ(probe(*s).units().size(), 2 + MAX_SIDE_UNITS) << "the ones left off are freed";
  EXPECT_EQ(probe(*s)._unit_by_id(5029), nullptr);

  play_round(31, hit(ME, 900, 0, FLAG_DIED));
  call_in(32, 6000);
  ASSERT_NE(probe(*s)._unit_by_id(6000), nullptr);
  EXPECT_FALSE(probe(*s)._unit_by_id(6000)->gone);
  EXPECT_EQ(probe(*s)._unit_by_id(900), nullptr);
  EXPECT_EQ(probe(*s).enemies().size(), MAX_SIDE_UNITS);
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
    Unit* runner = probe(*s)._unit_by_id(800);
    Unit* its_pet = probe(*s)._unit_by_id(801);
    runner->m.slot = c.slot;
    probe(*s).unit_faces()[800] = {3, std::nullopt};
    probe(*s).away_units().insert(800);
    probe(*s)._recall(*runner);
    EXPECT_TRUE(runner->dead && runner->gone) << c.what;
    EXPECT_FALSE(probe(*s).unit_faces().contains(800)) << c.what;
    EXPECT_FALSE(probe(*s).away_units().contains(800)) << c.what;
    EXPECT_EQ(its_pet->gone, c.pet_goes) << c.what;
    EXPECT_EQ(its_pet->dead, c.pet_goes) << c.what;
  }
}

TEST_F(PetsTest, DeathsWaitForTheFlush) {
  auto s = scene({fighter(ME, 0, 0, HERO_SHEET), fighter(MY_PET, 1, 2, PET_SHEET),
                  fighter(900, 10, 1, MONSTER_SHEET), fighter(901, 11, 1, MONSTER_SHEET)});
  Unit* a = probe(*s)._unit_by_id(900);
  Unit* b = probe(*s)._unit_by_id(901);
  b->cross_down = true;
  probe(*s).unit_faces()[900] = {1, std::nullopt};
  probe(*s)._kill(*a);
  probe(*s)._kill(*b);
  probe(*s)._kill(*probe(*s).pet());
  probe(*s)._kill(*probe(*s).player());
  EXPECT_TRUE(a->dead && !a->gone);
  EXPECT_TRUE(probe(*s)._downed_pets().contains(MY_PET));
  probe(*s)._flush_deaths();
  EXPECT_TRUE(a->gone);
  EXPECT_FALSE(probe(*s).unit_faces().contains(900)) << "a burst monster drops its face";
  EXPECT_TRUE(b->crossed && !b->gone) << "a monster under a cross stays";
  EXPECT_TRUE(probe(*s).pet()->dead && probe(*s).pet()->gone);
  EXPECT_TRUE(probe(*s).player()->dead && !probe(*s).player()->gone);
  EXPECT_TRUE(probe(*s)._pending_deaths().empty() && probe(*s)._pending_recalls().empty());
  probe(*s)._flush_deaths();  // nothing left: nothing changes

  probe(*s).player()->crossed = true;
  probe(*s)._revive(*probe(*s).player());
  EXPECT_FALSE(probe(*s).player()->dead || probe(*s).player()->crossed);
}

}  // namespace
}  // namespace ks2::client::world::battle
