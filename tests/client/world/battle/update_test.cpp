// The per-frame update: the order of its steps, the clocks each phase runs, the effects'
// pruning and the cast cues, the dim, the countdown and the end hold, with recording fakes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "tests/client/world/battle/battle_fixture.h"

namespace ks2::client::world::battle {
namespace {

using namespace test_fixture;

// An effect that records each update in a shared log and lives `lives` updates.
class LoggedEffect : public FieldEffect {
 public:
  // Keeps a reference to the log, which must therefore exist for as long as the effect is updated.
  LoggedEffect(std::vector<std::string>& log, std::string name, int lives)
      : log_(log), name_(std::move(name)), lives_(lives) {}
  bool update(double) override {
    log_.push_back(name_);
    // The count drops before the test, so an effect with 1 life is updated once and returns false
    // at once; with 3 it returns true, true, false.
    return --lives_ > 0;
  }
  void draw(SDL_Surface*, int) override {}

 private:
  std::vector<std::string>& log_;
  std::string name_;
  int lives_;
};

class FakeCast : public CastArt {
 public:
  FakeCast(std::vector<std::string>& log, double length, std::vector<double> cue_times)
      : log_(log), length_(length) {
    for (double t : cue_times) cues_.push_back({t, "cue@" + std::to_string(t), nullptr});
  }
  // Moves the clock first and then answers whether the cast goes on, so the step that reaches the
  // length exactly already ends it.
  bool update(double dt) override {
    log_.push_back("cast");
    t_ += dt;
    return !done();
  }
  void draw(SDL_Surface*, std::pair<int, int>) override {}
  bool done() const override { return t_ >= length_; }
  double clock() const override { return t_; }
  double duration() const override { return length_; }
  double total_light() const override { return 0.0; }
  const core::Json& tuning() const override { return tuning_; }
  std::vector<CastCue>& cues() override { return cues_; }
  int snap_cells(const std::vector<std::pair<double, double>>&,
                 const std::vector<std::pair<double, double>>&) override {
    return 0;
  }

 private:
  std::vector<std::string>& log_;
  double length_;
  double t_ = 0.0;
  std::vector<CastCue> cues_;
  core::Json tuning_ = core::Json::object();
};

class UpdateTest : public BattleFixture {};

TEST_F(UpdateTest, EffectsAdvanceInOrderAndLeaveOnTheirLastUpdate) {
  auto s = scene();
  std::vector<std::string> log;
  // The effects are added in another order than the log expects, so the order seen comes from the
  // update's own steps and not from this setup.
  probe(*s).impacts().push_back(std::make_unique<LoggedEffect>(log, "impact", 2));
  probe(*s).pops().push_back(std::make_unique<LoggedEffect>(log, "pop", 1));
  probe(*s).numbers().push_back(std::make_unique<LoggedEffect>(log, "number", 1));
  probe(*s).shatters().push_back(std::make_unique<LoggedEffect>(log, "shatter", 3));
  probe(*s).item_fx().push_back(std::make_unique<LoggedEffect>(log, "item", 1));
  probe(*s).casts().push_back(std::make_unique<FakeCast>(log, 10.0, std::vector<double>{}));
  s->update(0.1);
  EXPECT_EQ(log, (std::vector<std::string>{"shatter", "number", "pop", "impact", "cast", "item"}));
  EXPECT_TRUE(probe(*s).numbers().empty());
  EXPECT_TRUE(probe(*s).pops().empty());
  EXPECT_TRUE(probe(*s).item_fx().empty());
  EXPECT_EQ(probe(*s).impacts().size(), 1u);
  // The second frame uses up the impact's 2 lives, while the shatter still has 1 of its 3 left.
  s->update(0.1);
  EXPECT_TRUE(probe(*s).impacts().empty());
  EXPECT_EQ(probe(*s).shatters().size(), 1u);
}

TEST_F(UpdateTest, SoundsAndCuesPlayWhenDue) {
  auto s = scene();
  std::vector<std::string> log;
  // Due times are absolute times on the scene's clock, so they are built from its present value
  // and not from 0.
  const double now = probe(*s)._clock();
  probe(*s)._pending_sounds() = {
      {now + 0.1, "a", nullptr}, {now + 0.1, "b", nullptr}, {now + 0.5, "c", nullptr}};
  // The clock lands on now + 0.1, and a sound due at exactly that moment plays; "a" and "b" share
  // the time and keep their queued order. "c" waits.
  s->update(0.1);
  EXPECT_EQ(rec.sounds, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(probe(*s)._pending_sounds().size(), 1u);
  rec.sounds.clear();
  // A cue on the cast's clock plays that frame; an ended cast plays the rest at once.
  probe(*s).casts().push_back(
      std::make_unique<FakeCast>(log, 0.45, std::vector<double>{0.1, 0.3, 0.35, 0.4}));
  s->update(0.1);
  EXPECT_EQ(rec.sounds, (std::vector<std::string>{"cue@0.100000"}));
  // The cast's clock reaches 0.5, past its length of 0.45, so its three remaining cues play before
  // it is removed. The scene's clock passes the due time of "c" in the same frame, and "c" comes
  // first because queued sounds are played before the cues of casts.
  s->update(0.4);
  EXPECT_EQ(rec.sounds,
            (std::vector<std::string>{"cue@0.100000", "c", "cue@0.300000", "cue@0.350000", "cue@0.400000"}));
  EXPECT_TRUE(probe(*s).casts().empty());
}

TEST_F(UpdateTest, SoundsPlayFromTheSheetsOwnBytes) {
  auto s = scene();
  std::vector<std::string> log;
  const auto wave = std::make_shared<const std::string>(std::string(4096, 'w'));
  auto cast = std::make_unique<FakeCast>(log, 0.2, std::vector<double>{});
  cast->cues().push_back({0.05, "cue", wave});
  probe(*s).casts().push_back(std::move(cast));
  // Queued after the cast was added, yet expected first: the order depends on the steps of the
  // update, not on which was set up earlier.
  probe(*s)._pending_sounds() = {{probe(*s)._clock() + 0.1, "queued", wave}};
  s->update(0.1);
  ASSERT_EQ(rec.sounds, (std::vector<std::string>{"queued", "cue"}));
  // Compares addresses, not contents: the outlet has to receive the very buffer that the cue and
  // the queue share, so an equal copy would fail.
  for (std::size_t i = 0; i < rec.waves.size(); ++i) EXPECT_EQ(rec.waves[i], wave.get()) << rec.sounds[i];
}

TEST_F(UpdateTest, TheCastDimFadesInAndDropsAtOnce) {
  auto s = scene();
  std::vector<std::string> log;
  probe(*s).casts().push_back(std::make_unique<FakeCast>(log, 0.5, std::vector<double>{}));
  // 0.1 s gives 0.4, a rate that would fill the dim in 0.25 s. The next 0.2 s would carry it to
  // 1.2, so it is held at 1.
  s->update(0.1);
  EXPECT_NEAR(probe(*s).cast_dim(), 0.4, 1e-12);
  s->update(0.2);
  EXPECT_DOUBLE_EQ(probe(*s).cast_dim(), 1.0);
  // The cast's clock is now 0.6, past its 0.5, and with no cast left the dim falls to 0 in one
  // frame without fading out.
  s->update(0.3);
  EXPECT_DOUBLE_EQ(probe(*s).cast_dim(), 0.0);
  probe(*s).cast_fx() = core::Json{{"bg_ms", 0}};
  probe(*s).casts().push_back(std::make_unique<FakeCast>(log, 5.0, std::vector<double>{}));
  // A fade of 0 ms is treated as 1 ms, which avoids a division by zero: 0.0001 s of 0.001 s is
  // 0.1.
  s->update(0.0001);
  EXPECT_DOUBLE_EQ(probe(*s).cast_dim(), 0.1);
}

TEST_F(UpdateTest, ClocksFacesBannerAndAwaitingSign) {
  auto s = scene();
  // A face is stored with its remaining seconds, and an empty optional means no time is running
  // for it. The 0.25 s here are used up by the two updates, 0.1 and then 0.15.
  probe(*s).unit_faces()[ME] = {3, 0.25};
  probe(*s).unit_faces()[900] = {4, std::nullopt};
  probe(*s).banner_t() = 0.0;
  // A negative value means the clock is not running and must be left as it is; once set to 0 it
  // counts up with the frames.
  probe(*s).await_t() = -1.0;
  s->update(0.1);
  EXPECT_DOUBLE_EQ(probe(*s).banner_t(), 0.1);
  EXPECT_DOUBLE_EQ(probe(*s).await_t(), -1.0);
  probe(*s).await_t() = 0.0;
  s->update(0.15);
  EXPECT_DOUBLE_EQ(probe(*s).banner_t(), BANNER_IN_T);
  EXPECT_DOUBLE_EQ(probe(*s).await_t(), 0.15);
  EXPECT_FALSE(probe(*s).unit_faces().contains(ME)) << "a face whose time reaches 0 leaves";
  EXPECT_TRUE(probe(*s).unit_faces().contains(900)) << "a face never shown never expires";
  // With the banner off its clock stands still and keeps the value it had.
  probe(*s).banner_on() = false;
  probe(*s).banner_t() = 0.05;
  s->update(0.1);
  EXPECT_DOUBLE_EQ(probe(*s).banner_t(), 0.05);
}

TEST_F(UpdateTest, TheEntryDissolveOwnsTheFrame) {
  BattleHost h;
  h.assets = store.get();
  gfx::Surface world = gfx::make_surface({800, 600}, false);
  // Built by hand because the entry dissolve needs a picture of the world, passed as the last
  // argument. The recording outlet also has to be attached here.
  BattleScene s(h, {.id = ME}, 0, solo(), world.get());
  probe(s).outlet() = &rec;
  // Shorter than the coming 0.1 s frame, so the face would be gone if face clocks ran during the
  // dissolve.
  probe(s).unit_faces()[ME] = {3, 0.05};
  probe(s)._pending_sounds() = {{0.05, "a", nullptr}};
  // Under the dissolve the queued sounds, the pointer and the effect tick still advance, while
  // faces and the countdown wait.
  s.update(0.1);
  EXPECT_EQ(rec.sounds, (std::vector<std::string>{"a"}));
  EXPECT_EQ(rec.pointers, (std::vector<std::string>{"default"}));
  EXPECT_DOUBLE_EQ(probe(s).fx_tick(), 0.1);
  EXPECT_TRUE(probe(s).unit_faces().contains(ME));
  EXPECT_DOUBLE_EQ(s.orders().countdown(), COUNTDOWN_START);
  // Together with the 0.1 s already spent this runs past the end of the dissolve. The surplus is
  // dropped and not handed to the countdown, which starts with the next frame.
  s.update(SPECKLE_T);
  EXPECT_FALSE(probe(s).wipe());
  EXPECT_DOUBLE_EQ(s.orders().countdown(), COUNTDOWN_START)
      << "the frame the dissolve ends moves nothing else";
  s.update(0.5);
  EXPECT_DOUBLE_EQ(s.orders().countdown(), COUNTDOWN_START - 0.5);
}

TEST_F(UpdateTest, OpeningPhaseRules) {
  auto s = scene();
  s->orders().set_countdown(0.5);
  s->update(0.5);
  EXPECT_DOUBLE_EQ(s->orders().countdown(), 0.0);
  s->orders().set_committed(true);
  s->orders().set_auto_grace(0.3);
  s->update(0.2);
  EXPECT_DOUBLE_EQ(s->orders().countdown(), 0.0) << "a committed row stops the countdown";
  EXPECT_NEAR(s->orders().auto_grace(), 0.1, 1e-12);
  // Only about 0.1 s of grace is left, so a step of 0.2 s has to stop at 0 and not go negative.
  s->update(0.2);
  EXPECT_DOUBLE_EQ(s->orders().auto_grace(), 0.0);
  // Our character down with no pet fighting on: the round goes at once, sending nothing.
  auto down = scene({fighter(ME, 0, 0, HERO_SHEET), fighter(900, 10, 1, MONSTER_SHEET)});
  probe(*down).player()->dead = true;
  down->update(0.01);
  EXPECT_EQ(down->playback().state(), ScenePhase::Run);
  EXPECT_TRUE(down->orders().round_pending());
  EXPECT_TRUE(down->orders().committed());
  // With the pet fighting on alone the countdown runs as usual.
  auto pet_alone = scene();
  // The default scene includes our pet, which is what separates this case from the one above.
  probe(*pet_alone).player()->dead = true;
  pet_alone->update(0.5);
  EXPECT_EQ(pet_alone->playback().state(), ScenePhase::First);
  EXPECT_DOUBLE_EQ(pet_alone->orders().countdown(), COUNTDOWN_START - 0.5);
}

TEST_F(UpdateTest, AStartNamingNoCharacterOfOursIsLeftWhenItsCountdownEnds) {
  // None of these starts gives the scene a `player()`: ours is absent, or stands in slot 10 on the
  // far side. Each one is run with each press in a fresh scene, so no order carries over to the
  // next run.
  std::vector<std::vector<FightMember>> starts;
  starts.push_back({fighter(MY_PET, 1, 2, PET_SHEET), fighter(900, 10, 1, MONSTER_SHEET)});  // our pet alone
  starts.push_back(
      {fighter(ME, 10, 0, HERO_SHEET), fighter(900, 11, 1, MONSTER_SHEET)});  // ours on the far side
  starts.push_back({fighter(900, 10, 1, MONSTER_SHEET)});                     // monsters only
  // Whatever the player pressed meanwhile: the escape and the dodge arm at once.
  const std::vector<std::pair<std::string, std::function<void(BattleScene&)>>> presses{
      {"nothing", [](BattleScene&) {}},
      {"attack", [](BattleScene& s) { probe(s)._press_player("atk"); }},
      {"escape", [](BattleScene& s) { probe(s)._press_player("esc"); }},
      {"dodge", [](BattleScene& s) { probe(s)._press_player("dodge"); }},
  };
  for (std::size_t i = 0; i < starts.size(); ++i) {
    for (const auto& [what, press] : presses) {
      SCOPED_TRACE(std::to_string(i) + " after " + what);
      auto s = scene(starts[i]);
      ASSERT_FALSE(probe(*s).player());
      s->update(1.0);
      press(*s);
      // One second was spent before the press, so this leaves one second on the countdown. The
      // following step of 1.5 s takes it past zero.
      s->update(COUNTDOWN_START - 2.0);
      EXPECT_FALSE(s->wants_world_frame()) << "the countdown still runs";
      EXPECT_EQ(s->playback().state(), ScenePhase::First) << "no round goes out for nobody";
      s->update(1.5);
      EXPECT_TRUE(s->wants_world_frame()) << "nothing to order, the scene leaves";
      // Leaving takes two stages: the scene first asks for a picture of the world and plays its
      // exit wipe only once it has been given one.
      s->provide_world_frame(gfx::make_surface({800, 600}, false));
      s->update(DIAMOND_T + 0.01);
      EXPECT_TRUE(s->finished());
    }
  }
}

TEST_F(UpdateTest, TheEndHoldThenTheExit) {
  auto s = scene(solo(), true);
  FightEntry end;
  end.kind = net::session::FightKind::End;
  end.end.mode = 1;
  s->feed(end);
  s->update(0.01);
  EXPECT_EQ(s->playback().state(), ScenePhase::End);
  EXPECT_EQ(s->result(), probe(*s).end_result());
  // Stops about half a second short of the hold's end, so the scene must not ask for the world
  // yet; the next 0.5 s completes the hold.
  s->update(END_HOLD - 0.5);
  EXPECT_FALSE(s->wants_world_frame());
  s->update(0.5);
  ASSERT_TRUE(s->wants_world_frame());
  // While the picture of the world is awaited only the clocks and the pointer move.
  const double end_t = probe(*s).end_t();
  probe(*s).banner_t() = 0.0;
  // Two frames, because the wait may last for any number of them and the request has to stand
  // until it is answered.
  s->update(0.1);
  s->update(0.1);
  EXPECT_DOUBLE_EQ(probe(*s).end_t(), end_t);
  EXPECT_DOUBLE_EQ(probe(*s).banner_t(), 0.0);
  EXPECT_TRUE(s->wants_world_frame());
  s->provide_world_frame(gfx::make_surface({800, 600}, false));
  s->update(DIAMOND_T + 0.01);  // the longest of the three exits
  EXPECT_TRUE(s->finished());
}

TEST_F(UpdateTest, ABrokenTimeStepCountsAsNone) {
  // NaN needs its own case: comparisons with it are false, so a check for negative steps alone
  // lets it through. Once added to a clock it would stay there, and nothing timed by that clock
  // would come due again.
  for (double dt :
       {-1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    auto s = scene();
    const double clock = probe(*s)._clock();
    s->update(dt);
    EXPECT_DOUBLE_EQ(probe(*s)._clock(), clock) << dt;
    EXPECT_DOUBLE_EQ(s->orders().countdown(), COUNTDOWN_START) << dt;
  }
  auto s = scene();
  // The phase only moves on: asked back to the opening, an ended fight stays ended.
  s->playback().advance(ScenePhase::End);
  s->playback().advance(ScenePhase::First);
  s->update(0.1);
  EXPECT_EQ(s->playback().state(), ScenePhase::End);
}

}  // namespace
}  // namespace ks2::client::world::battle
