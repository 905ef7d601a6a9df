// The end of a fight: the flush on entering, the instant kill, the 1.8 s hold, the
// pending marker, the world frame, the exit transition and `finished`.
#include <gtest/gtest.h>

#include <vector>

#include "client/gfx/shapes.h"
#include "tests/client/world/battle/battle_fixture.h"

namespace ks2::client::world::battle {
namespace {

using namespace test_fixture;

using EndTest = BattleFixture;

FightEntry ending(std::uint32_t mode) {
  FightEntry e;
  e.kind = net::session::FightKind::End;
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
    for (auto& u : probe(*s).units()) u->sprite.reset();
    s->playback().advance(ScenePhase::Run);
    s->orders().set_round_pending(true);
    std::vector<std::size_t> picks;
    s->exit_pick = [&](std::size_t n) {
      picks.push_back(n);
      return n - 1;
    };
    for (std::uint32_t r = 1; r <= c.rounds; ++r)
      s->feed(round(r, {hit(ME, 900, 0, r == c.rounds ? FLAG_DIED : 0)}));
    s->feed(ending(c.mode));
    double t = 0.0;
    while (s->playback().state() == ScenePhase::Run && t < 10.0) {
      s->update(0.01);
      t += 0.01;
    }
    ASSERT_EQ(s->playback().state(), ScenePhase::End);
    EXPECT_TRUE(probe(*s).enemies()[0]->gone) << "the last kill shows before the end";
    EXPECT_EQ(probe(*s).instant_kill(), c.instant) << c.mode << " in round " << c.rounds;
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
    EXPECT_FALSE(s->finished());
    for (int i = 0; i < 100 && !s->finished(); ++i) s->update(0.01);
    EXPECT_TRUE(s->finished());
  }
}

// Our own escape: the server plays it as a round of its own, then ends the fight as fled
// once the escape is stored, a while later. The scene waits on the field for that end and
// keeps it, however the two come.
TEST_F(EndTest, OurEscapeEndsAsFled) {
  for (const bool together : {false, true}) {
    SCOPED_TRACE(together ? "the end with the round" : "the end a while after the round");
    auto s = scene();
    for (auto& u : probe(*s).units()) u->sprite.reset();
    s->playback().advance(ScenePhase::Run);
    s->orders().set_round_pending(true);
    FightEvent away = hit(ME, ME, 10);
    away.cmd = CMD_FLEE;
    away.damage = 0;
    s->feed(round(1, {away}));
    if (together) s->feed(ending(END_FLED));
    for (int i = 0; i < 300; ++i) s->update(0.01);
    if (!together) {
      EXPECT_NE(s->playback().state(), ScenePhase::End) << "no end came yet";
      s->feed(ending(END_FLED));
    }
    for (int i = 0; i < 1000 && s->playback().state() != ScenePhase::End; ++i) s->update(0.01);
    ASSERT_EQ(s->playback().state(), ScenePhase::End);
    EXPECT_EQ(s->result_mode(), END_FLED);
    for (int i = 0; i < 1000 && !s->wants_world_frame(); ++i) s->update(0.01);
    ASSERT_TRUE(s->wants_world_frame());
    s->provide_world_frame(gfx::make_surface({800, 600}, false));
    for (int i = 0; i < 1000 && !s->finished(); ++i) s->update(0.01);
    ASSERT_TRUE(s->finished());
    ASSERT_TRUE(s->result());
    EXPECT_EQ(s->result()->mode, END_FLED);
  }
}

TEST_F(EndTest, EnteringTheEndShowsTheDeathsStillWaiting) {
  auto s = scene();
  Unit* goblin = probe(*s).enemies()[0];
  probe(*s)._kill(*goblin);
  ASSERT_FALSE(goblin->gone);
  probe(*s).end_result() = ending(1).end;
  probe(*s)._enter_end();
  EXPECT_TRUE(goblin->gone);
  EXPECT_EQ(s->playback().state(), ScenePhase::End);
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
    probe(*s).banner_runs().clear();
    probe(*s).banner_on() = false;
    probe(*s).end_result() = ending(c.mode).end;
    probe(*s)._enter_end();
    if (c.banner.empty()) {
      EXPECT_TRUE(probe(*s).banner_runs().empty()) << c.mode;
      continue;
    }
    ASSERT_EQ(probe(*s).banner_runs().size(), 1u) << c.mode;
    EXPECT_EQ(probe(*s).banner_runs().front().text, c.banner);
    EXPECT_TRUE(probe(*s).banner_on());
  }
}

TEST_F(EndTest, ADecidedFieldWaitsForTheEndThenPlaysOn) {
  auto s = scene();
  s->playback().advance(ScenePhase::Run);
  s->orders().set_round_pending(false);
  s->orders().set_charge_held(true);
  probe(*s).enemies()[0]->dead = probe(*s).enemies()[0]->gone = true;
  probe(*s).enemies()[1]->dead = probe(*s).enemies()[1]->gone = true;
  ASSERT_TRUE(probe(*s)._fight_decided());
  s->update(4.9);
  EXPECT_TRUE(s->orders().charge_held()) << "the field holds still";
  s->update(0.2);
  s->update(0.01);
  EXPECT_FALSE(s->orders().charge_held()) << "after 5 s the rounds go on";
  s->feed(ending(1));
  s->update(0.01);
  EXPECT_EQ(s->playback().state(), ScenePhase::End);
}

// A spectator's Esc asks the server to stop watching; a server that then says nothing is
// not waited for: the scene ends on our side and leaves, the hint going with the end.
TEST_F(EndTest, ASpectatorWhoseLeaveTheServerLeavesUnansweredLeavesOnItsOwn) {
  auto s = scene(solo(), true);
  Event esc;
  esc.type = EventType::KEYDOWN;
  esc.key = SDLK_ESCAPE;
  s->update(10.0);  // watching without Esc waits as long as the fight goes on
  EXPECT_EQ(s->playback().state(), ScenePhase::Run);
  s->handle_event(esc);
  ASSERT_TRUE(probe(*s)._leaving());
  double waited = 0.0;
  while (s->playback().state() == ScenePhase::Run && waited < 60.0) {
    s->update(0.1);
    waited += 0.1;
  }
  EXPECT_EQ(s->playback().state(), ScenePhase::End);
  EXPECT_NEAR(waited, LEAVE_WAIT_T, 0.15);
  EXPECT_FALSE(s->result());
  for (int i = 0; i < 40 && !probe(*s).exit_wipe(); ++i) s->update(0.1);
  EXPECT_TRUE(probe(*s).exit_wipe()) << "the end hold passes and the exit begins";
}

// The server's watch mark of false answers the spectator's leave: the scene ends on it at
// once, without waiting out the bound.
TEST_F(EndTest, ASpectatorLeavesAsSoonAsTheServerEndsTheWatch) {
  auto s = scene(solo(), true);
  Event esc;
  esc.type = EventType::KEYDOWN;
  esc.key = SDLK_ESCAPE;
  s->handle_event(esc);
  ASSERT_TRUE(probe(*s)._leaving());
  net::session::FightEntry mark;
  mark.kind = net::session::FightKind::Watch;
  mark.watch = false;
  s->feed(mark);
  EXPECT_EQ(s->playback().state(), ScenePhase::End);
  EXPECT_FALSE(s->result());
}

// A spectator chooses no command: neither the countdown's banner nor the command buttons.
TEST_F(EndTest, ASpectatorIsAskedForNoCommand) {
  auto fought = scene(solo(), false);
  auto watched = scene(solo(), true);
  EXPECT_TRUE(probe(*fought).banner_on());
  ASSERT_EQ(probe(*fought).banner_runs().size(), 1u);
  EXPECT_EQ(probe(*fought).banner_runs()[0].text, COUNTDOWN_TEXT);
  EXPECT_FALSE(probe(*watched).banner_on());
  EXPECT_TRUE(probe(*watched).banner_runs().empty());
  ASSERT_TRUE(fought->art().bar);
  // The bar's button cells, painted: covered, each one flat colour, on a spectator's bar.
  const auto flat = [](SDL_Surface* bar, const Rect& r) {
    const gfx::Rgba first = gfx::pixel(bar, r.x, r.y - BAR_Y);
    for (int y = r.y - BAR_Y; y < r.y - BAR_Y + r.h; ++y)
      for (int x = r.x; x < r.x + r.w; ++x)
        if (gfx::pixel(bar, x, y) != first) return false;
    return true;
  };
  const auto cells = [](const auto& row, bool pet_row) {
    std::vector<Rect> out;
    for (const auto& b : row) out.push_back(button_rect(b, pet_row));
    return out;
  };
  std::vector<Rect> all = cells(BUTTONS, false);
  for (const Rect& r : cells(PET_BUTTONS, true)) all.push_back(r);
  for (const Rect& r : all) {
    gfx::fill_rect(fought->art().bar.get(), {r.x, r.y - BAR_Y, r.w, r.h}, {200, 0, 0, 255});
    gfx::fill_rect(fought->art().bar.get(), {r.x + 2, r.y - BAR_Y + 2, 4, 4}, {0, 200, 0, 255});
    ASSERT_FALSE(flat(fought->art().bar.get(), r));
  }
  probe(*fought)._hide_commands();
  for (const Rect& r : all) EXPECT_TRUE(flat(fought->art().bar.get(), r)) << r.x << "," << r.y;
}

// A fight with no character of ours asks for no command: no banner, and its buttons answer
// neither the pointer nor a press.
TEST_F(EndTest, AFightWithNoFighterOfOursAsksForNoCommand) {
  auto s = scene({fighter(900, 10, 1, MONSTER_SHEET)});
  ASSERT_FALSE(probe(*s).player());
  EXPECT_FALSE(probe(*s).banner_on());
  EXPECT_TRUE(probe(*s).banner_runs().empty());
  const Rect r = button_rect(BUTTONS[0], false);
  const client::Point inside{r.x + r.w / 2, r.y + r.h / 2};
  Event move;
  move.type = EventType::MOUSEMOTION;
  move.pos = inside;
  s->handle_event(move);
  EXPECT_FALSE(s->orders().hover_btn());
  Event press;
  press.type = EventType::MOUSEBUTTONDOWN;
  press.button = SDL_BUTTON_LEFT;
  press.pos = inside;
  s->handle_event(press);
  EXPECT_FALSE(s->orders().armed_cmd());
  EXPECT_FALSE(s->orders().committed());
}

// With no character of ours on the field the countdown runs its whole time whatever is
// armed, and its digits show for as long as it runs.
TEST_F(EndTest, AnEmptyFightsCountdownShowsForAsLongAsItRuns) {
  auto s = scene({fighter(900, 10, 1, MONSTER_SHEET)});
  ASSERT_FALSE(probe(*s).player());
  s->orders().set_committed(true);  // a row decided (the flee button) stops no countdown here
  probe(*s).pan_done() = true;
  const double before = s->orders().countdown();
  s->update(1.0);
  EXPECT_NEAR(s->orders().countdown(), before - 1.0, 1e-9);
  EXPECT_TRUE(probe(*s)._countdown_runs());
  // The digits follow the countdown: two moments of it draw two pictures.
  gfx::Surface at_15 = gfx::make_surface({800, 600}, true);
  gfx::Surface at_4 = gfx::make_surface({800, 600}, true);
  s->orders().set_countdown(15.0);
  s->draw_ui(at_15.get());
  s->orders().set_countdown(4.0);
  s->draw_ui(at_4.get());
  int differ = 0;
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) differ += gfx::pixel(at_15.get(), x, y) != gfx::pixel(at_4.get(), x, y);
  EXPECT_GT(differ, 0) << "the digits are drawn";
}

}  // namespace
}  // namespace ks2::client::world::battle
