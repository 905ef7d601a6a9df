// The end of a fight: the flush on entering, the instant kill, the 1.8 s hold, the
// pending marker, the world frame, the exit transition and `finished`.
#include <gtest/gtest.h>

#include "tests/client/world/battle/battle_fixture.h"

namespace ks2::client::world::battle {
namespace {

using namespace test_fixture;

using EndTest = BattleFixture;

FightEntry ending(std::uint32_t mode) {
  FightEntry e;
  e.kind = "end";
  e.end.mode = mode;
  return e;
}

TEST_F(EndTest, TheEndFromTheLastEventToTheWorld) {
  struct Case {
    std::uint32_t mode;
    std::uint32_t rounds;
    bool instant;
  };
  for (const Case& c : {Case{1, 1, true}, Case{1, 2, false}, Case{2, 1, false}, Case{3, 1, false}}) {
    auto s = scene();
    for (auto& u : s->_units) u->sprite.reset();
    s->state = "run";
    s->round_pending = true;
    std::vector<std::size_t> picks;
    s->exit_pick = [&](std::size_t n) {
      picks.push_back(n);
      return n - 1;
    };
    for (std::uint32_t r = 1; r <= c.rounds; ++r)
      s->feed(round(r, {hit(ME, 900, 0, r == c.rounds ? FLAG_DIED : 0)}));
    s->feed(ending(c.mode));
    double t = 0.0;
    while (s->state == "run" && t < 10.0) {
      s->update(0.01);
      t += 0.01;
    }
    ASSERT_EQ(s->state, "end");
    EXPECT_TRUE(s->enemies[0]->gone) << "the last kill shows before the end";
    EXPECT_EQ(s->instant_kill, c.instant) << c.mode << " in round " << c.rounds;
    EXPECT_EQ(s->result_mode(), c.mode);
    for (int i = 0; i < 170; ++i) s->update(0.01);
    EXPECT_FALSE(s->wants_world_frame()) << "the field holds 1.8 s";
    for (int i = 0; i < 20 && !s->wants_world_frame(); ++i) s->update(0.01);
    ASSERT_TRUE(s->wants_world_frame());
    s->update(0.5);
    EXPECT_TRUE(s->wants_world_frame()) << "the marker waits for the world";
    s->provide_world_frame(gfx::make_surface({800, 600}, false));
    EXPECT_FALSE(s->wants_world_frame());
    EXPECT_EQ(picks, std::vector<std::size_t>{EXIT_WIPES.size()});
    s->provide_world_frame(gfx::make_surface({800, 600}, false));  // ignored
    EXPECT_FALSE(s->finished);
    for (int i = 0; i < 100 && !s->finished; ++i) s->update(0.01);
    EXPECT_TRUE(s->finished);
  }
}

TEST_F(EndTest, EnteringTheEndShowsTheDeathsStillWaiting) {
  auto s = scene();
  Unit* goblin = s->enemies[0];
  s->_kill(*goblin);
  ASSERT_FALSE(goblin->gone);
  s->end_result = ending(1).end;
  s->_enter_end();
  EXPECT_TRUE(goblin->gone);
  EXPECT_EQ(s->state, "end");
}

TEST_F(EndTest, AFightAgainstPlayersTellsEachSideItsResult) {
  const std::vector<FightMember> duel{fighter(ME, 0, 0, HERO_SHEET), fighter(900, 10, 0, HERO_SHEET)};
  struct Case {
    std::vector<FightMember> members;
    bool spectate;
    std::uint32_t mode;
    std::string banner;  // empty: the banner says nothing of the end
  };
  const Case cases[] = {
      {duel, false, 1, "You won the duel."},
      {duel, false, 2, "You lost the duel."},
      {duel, false, 3, ""},    // a flight is no result
      {solo(), false, 1, ""},  // monsters: the reward lines tell it
      {duel, true, 1, ""},     // a watcher's side has no result of its own
  };
  for (const Case& c : cases) {
    auto s = scene(c.members, c.spectate);
    s->banner_runs.clear();
    s->banner_on = false;
    s->end_result = ending(c.mode).end;
    s->_enter_end();
    if (c.banner.empty()) {
      EXPECT_TRUE(s->banner_runs.empty()) << c.mode;
      continue;
    }
    ASSERT_EQ(s->banner_runs.size(), 1u) << c.mode;
    EXPECT_EQ(s->banner_runs.front().text, c.banner);
    EXPECT_TRUE(s->banner_on);
  }
}

TEST_F(EndTest, ADecidedFieldWaitsForTheEndThenPlaysOn) {
  auto s = scene();
  s->state = "run";
  s->round_pending = false;
  s->charge_held = true;
  s->enemies[0]->dead = s->enemies[0]->gone = true;
  s->enemies[1]->dead = s->enemies[1]->gone = true;
  ASSERT_TRUE(s->_fight_decided());
  s->update(4.9);
  EXPECT_TRUE(s->charge_held) << "the field holds still";
  s->update(0.2);
  s->update(0.01);
  EXPECT_FALSE(s->charge_held) << "after 5 s the rounds go on";
  s->feed(ending(1));
  s->update(0.01);
  EXPECT_EQ(s->state, "end");
}

}  // namespace
}  // namespace ks2::client::world::battle
