// Party round timing and the defenders' glides.
#include <gtest/gtest.h>

#include "tests/client/world/battle/battle_fixture.h"

namespace ks2::client::world::battle {
namespace {

using namespace test_fixture;

// Each test builds a scene, sets unit state through `probe` and calls the private timing steps
// directly, with no drawing. The first counts how many frames the gauge fill holds a round back
// for different sets of living fighters. The second ticks glides by hand: out to a guard spot,
// then home again.
class TimingTest : public BattleFixture {};

TEST_F(TimingTest, PartyFillFigures) {
  // Speeds 10 and 2800 fill in 4.5 s and 0.9 s.
  struct Case {
    const char* what;
    bool me_down, pet_down, friend_down;
    double fill_time;
    double ends_after;  // seconds of 0.05 s frames until the hold ends
  };
  const Case cases[] = {
      {"our slow character holds past the fast friend", false, true, false, 0.9, 4.5},
      {"everyone of ours down: the friend's fill time", true, true, false, 0.9, 0.9},
      {"everyone down: no hold", true, true, true, 0.0, 0.05},
      {"our pet standing, character down: the pet's gauge", true, false, true, 0.9, 0.9},
  };
  for (const Case& c : cases) {
    // Our character has speed 10 while the pet and the friend have 2800, so 4.5 s can come from
    // our character alone and 0.9 s from either of the others.
    auto s = scene({fighter(ME, 0, 0, HERO_SHEET, 10, 10), fighter(MY_PET, 1, 2, PET_SHEET, 10, 2800),
                    fighter(44, 2, 0, HERO_SHEET, 10, 2800), fighter(900, 10, 1, MONSTER_SHEET)});
    probe(*s).player()->dead = c.me_down;
    probe(*s).pet()->dead = c.pet_down;
    probe(*s).party_units()[0]->dead = c.friend_down;
    s->feed(round(1));
    EXPECT_DOUBLE_EQ(probe(*s)._fill_hold(), c.fill_time) << c.what;
    // Counts the calls that still hold; the cap of 1000 keeps a fill that never ends from hanging
    // the test.
    int frames = 0;
    while (probe(*s)._fill_for_round(0.05) && frames < 1000) ++frames;
    // The call that ended the loop is not in `frames`, hence the + 1: with everyone down the first
    // call returns false, giving 1 * 0.05. The tolerance allows one frame of rounding.
    EXPECT_NEAR((frames + 1) * 0.05, c.ends_after, 0.051) << c.what;
    EXPECT_FALSE(probe(*s)._round_fill()) << c.what;
    EXPECT_EQ(s->orders().charge_held(), !c.me_down) << c.what;
    EXPECT_EQ(s->orders().pet_charge_held(), !c.pet_down) << c.what;
    if (!c.pet_down) {
      EXPECT_DOUBLE_EQ(s->orders().pet_charge(), 1.0) << c.what;
    }
  }
}

TEST_F(TimingTest, GlidesAndTheWayHome) {
  auto s = scene();
  Unit* guard = probe(*s).pet();
  guard->guard_spot = Point{100, 200};
  guard->glide = Glide{{0.0, 0.0}, {100.0, 200.0}, GUARD_T, 0.0};
  probe(*s).enemies()[0]->glide = Glide{{10.0, 10.0}, {20.0, 30.0}, 0.0, 0.0};
  // Half of GUARD_T puts the pet at the midpoint between (0, 0) and (100, 200).
  probe(*s)._tick_glides(GUARD_T / 2);
  EXPECT_DOUBLE_EQ(guard->pos[0], 50.0);
  EXPECT_DOUBLE_EQ(guard->pos[1], 100.0);
  EXPECT_EQ(probe(*s).enemies()[0]->pos, (std::array<double, 2>{20.0, 30.0}))
      << "a glide of no length lands at once";
  EXPECT_FALSE(probe(*s).enemies()[0]->glide);
  // Only a basic attack on the defender turns it back, from where it stands.
  FightEvent skill = hit(900, MY_PET, 5);
  skill.cmd = CMD_SKILL;
  probe(*s)._guard_home(skill);
  probe(*s)._guard_home(std::nullopt);
  EXPECT_TRUE(guard->guard_spot);
  probe(*s)._guard_home(hit(900, MY_PET, 5));
  EXPECT_FALSE(guard->guard_spot);
  ASSERT_TRUE(guard->glide);
  EXPECT_EQ(guard->glide->from, (std::pair{50.0, 100.0}));
  // One second outlasts the glide, so the pet must stop on its home spot and not run past it.
  probe(*s)._tick_glides(1.0);
  EXPECT_EQ(guard->pos, (std::array<double, 2>{double(guard->home.x), double(guard->home.y)}));
  EXPECT_FALSE(guard->glide);
}

}  // namespace
}  // namespace ks2::client::world::battle
