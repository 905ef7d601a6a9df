// A cast's staging: the rank rules over its record, the pace, the pan out and back (to
// either side, held to the background's slack), the shake's level and its square wave.
#include <gtest/gtest.h>

#include <functional>

#include "tests/client/world/battle/battle_fixture.h"
#include "tests/client/world/battle/cast_fake.h"

namespace ks2::client::world::battle {
namespace {

using namespace test_fixture;
using core::Json;

class Staging : public BattleFixture {
 protected:
  void SetUp() override {
    s = scene();
    probe(*s).bg_rest() = 200.0;
    probe(*s).fw() = 800;
  }
  // Arms a cast of `record` at the hit points; the effect stays on the field.
  FakeCast& arm(Json record, std::vector<std::pair<double, double>> hit, int rank, bool ally = false,
                double pace = 1.0) {
    auto fx = std::make_unique<FakeCast>();
    fx->record = std::move(record);
    FakeCast& ref = *fx;
    probe(*s).casts().push_back(std::move(fx));
    probe(*s)._arm_cast_scene(ref, hit, rank, ally, pace);
    return ref;
  }
  std::unique_ptr<BattleScene> s;
};

double num(const Json& j, const char* k) {
  return j.contains(k) && j[k].is_number() ? j[k].get<double>() : -1.0;
}

TEST_F(Staging, RankRules) {
  struct Case {
    const char* name;
    Json record;
    int rank;
    bool ally;
    double pace;
    double track, cam_ms, back_ms, dim, shake, bg_ms;
  };
  const Json tuned{{"cam_track", 0.3}, {"cam_ms", 500.0}, {"bg_dim", 0.5}, {"shake_px", 4.0}};
  const std::vector<Case> cases{
      {"rank I: nothing", tuned, 1, false, 1.0, 0.0, 500.0, -1, 1.0, 0.0, -1},
      {"rank III: nothing", tuned, 3, false, 1.0, 0.0, 500.0, -1, 1.0, 0.0, -1},
      {"rank II untuned: the default pan, no dim", Json::object(), 2, false, 1.3, 0.6, 380.0 / 1.3,
       420.0 / 1.3, 1.0, 22.0, 250.0 / 1.3},
      {"rank II tuned: its own pan, paced", tuned, 2, false, 1.3, 0.3, 500.0 / 1.3, -1, 1.0, 4.0,
       250.0 / 1.3},
      {"rank IV: dims, ally shake", Json::object(), 4, true, 1.3, 0.6, 380.0 / 1.3, 420.0 / 1.3, -1, 9.0,
       250.0 / 1.3},
      {"rank 0: as tuned", tuned, 0, false, 1.0, 0.3, 500.0, -1, 0.5, 4.0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    arm(c.record, {{600, 300}}, c.rank, c.ally, c.pace);
    const Json& fx = probe(*s).cast_fx();
    EXPECT_DOUBLE_EQ(num(fx, "cam_track"), c.track);
    EXPECT_DOUBLE_EQ(num(fx, "cam_ms"), c.cam_ms);
    EXPECT_DOUBLE_EQ(num(fx, "cam_back_ms"), c.back_ms);
    EXPECT_DOUBLE_EQ(num(fx, "bg_dim"), c.dim);
    EXPECT_DOUBLE_EQ(probe(*s).shake_px(), c.shake);
    EXPECT_DOUBLE_EQ(num(fx, "bg_ms"), c.bg_ms);
  }
}

// Every cast-wide field of a record (which may be the server's) is held to its bound
// where the scene reads it: a huge shake, pan, hold or time cannot swing or stall the
// field.
TEST_F(Staging, SceneFieldsAreHeldToTheirBounds) {
  struct Case {
    const char* name;
    Json record;
    std::function<double(BattleScene&, FakeCast&)> read;
    double want;
  };
  const std::vector<Case> cases{
      {"shake_px", Json{{"shake_px", 1e6}}, [](BattleScene& b, FakeCast&) { return probe(b).shake_px(); },
       64.0},
      {"shake_px below", Json{{"shake_px", -5.0}},
       [](BattleScene& b, FakeCast&) { return probe(b).shake_px(); }, 0.0},
      {"shake_light", Json{{"shake_light", 1e9}},
       [](BattleScene& b, FakeCast&) { return probe(b).shake_light(); }, 100.0},
      {"cam_track", Json{{"cam_track", 50.0}}, [](BattleScene& b, FakeCast&) { return probe(b).cam_to(); },
       100.0},
      {"hold_ms", Json{{"hold_ms", 1e9}}, [](BattleScene& b, FakeCast&) { return b.staging().cast_wait(); },
       1.0 + 10.0},
      {"cam_ms", Json{{"cam_track", 1.0}, {"cam_ms", 1e12}},
       [](BattleScene& b, FakeCast&) {
         probe(b)._tick_cam(1.0);
         return probe(b).cam();
       },
       10.0},
      {"bg_ms", Json{{"bg_ms", 1e12}},
       [](BattleScene& b, FakeCast&) {
         b.update(1.0);
         return probe(b).cast_dim();
       },
       0.1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    probe(*s).cam() = 0.0;
    probe(*s).cast_dim() = 0.0;
    FakeCast& fx = arm(c.record, {{500, 300}}, 0);
    fx.length = 100.0;
    EXPECT_NEAR(c.read(*s, fx), c.want, 1e-9);
    probe(*s).casts().clear();
    probe(*s)._tick_cam(100.0);
  }
}

TEST_F(Staging, PanOutAndBackOnEitherSide) {
  // A hit left of the middle: the camera goes negative, the shake pulls left (+1).
  arm(Json{{"cam_track", 0.5}, {"cam_ms", 100.0}, {"cam_back_ms", 200.0}}, {{100, 300}, {200, 300}}, 0);
  EXPECT_DOUBLE_EQ(probe(*s).cam_to(), (150 - 400) * 0.5);
  EXPECT_EQ(probe(*s).shake_sign(), 1);
  probe(*s)._tick_cam(0.05);
  EXPECT_DOUBLE_EQ(probe(*s).cam(), -62.5);
  probe(*s)._tick_cam(0.1);
  EXPECT_DOUBLE_EQ(probe(*s).cam(), -125.0) << "it holds while the art plays";
  probe(*s).casts().clear();
  probe(*s)._tick_cam(0.1);
  EXPECT_EQ(probe(*s).cam_phase(), "back");
  EXPECT_DOUBLE_EQ(probe(*s).cam(), -62.5);
  probe(*s)._tick_cam(0.1);
  EXPECT_DOUBLE_EQ(probe(*s).cam(), 0.0);
  EXPECT_EQ(probe(*s).cam_phase(), "");

  // A hit far right: the goal is held to the slack, the shake pulls right (-1).
  arm(Json{{"cam_track", 1.0}}, {{790, 300}}, 0);
  EXPECT_DOUBLE_EQ(probe(*s).cam_to(), 200.0);
  EXPECT_EQ(probe(*s).shake_sign(), -1);
  probe(*s)._tick_cam(0.016);
  EXPECT_DOUBLE_EQ(probe(*s).cam(), 200.0) << "no pan time: a jump";
  probe(*s).casts().clear();
  probe(*s)._tick_cam(0.0);
  EXPECT_DOUBLE_EQ(probe(*s).cam(), 0.0);

  // The middle: no movement and a sign of -1; no slack: the camera stays.
  arm(Json{{"cam_track", 1.0}}, {{400, 300}}, 0);
  EXPECT_DOUBLE_EQ(probe(*s).cam_to(), 0.0);
  EXPECT_EQ(probe(*s).shake_sign(), -1);
  probe(*s).casts().clear();
  probe(*s)._tick_cam(1.0);
  probe(*s).bg_rest() = 0.0;
  arm(Json{{"cam_track", 1.0}}, {{100, 300}}, 0);
  probe(*s)._tick_cam(0.1);
  EXPECT_DOUBLE_EQ(probe(*s).cam(), 0.0);
}

TEST_F(Staging, ShakeLevelAndSquareWave) {
  FakeCast& fx = arm(Json::object(), {{700, 300}}, 2);
  EXPECT_DOUBLE_EQ(probe(*s).shake_px(), RANK_SHAKE_ENEMY);
  EXPECT_EQ(probe(*s)._shake_offset(), 0) << "no light yet";
  fx.light = 200.0;
  for (int i = 0; i < 60; ++i) probe(*s)._tick_shake(1.0 / 60);
  EXPECT_NEAR(probe(*s).shake_level(), 1.0, 1e-6);
  probe(*s).shake_level() = 1.0;
  probe(*s).shake_t() = 0.02;
  EXPECT_EQ(probe(*s)._shake_offset(), -22) << "displaced toward the hit on the right";
  probe(*s).shake_t() = 0.07;
  EXPECT_EQ(probe(*s)._shake_offset(), 0) << "at rest for the last 1/30 s of a cycle";
  probe(*s).shake_level() = 0.5 / 22 - 1e-6;
  probe(*s).shake_t() = 0.0;
  EXPECT_EQ(probe(*s)._shake_offset(), 0) << "under half a pixel";
  // The art gone: the shake stops in that frame.
  probe(*s).casts().clear();
  probe(*s)._tick_shake(0.016);
  EXPECT_EQ(probe(*s).shake_px(), 0.0);
  EXPECT_EQ(probe(*s).shake_level(), 0.0);
  // A hold extends the cast's wait.
  FakeCast& held = arm(Json{{"hold_ms", 300.0}}, {{700, 300}}, 1);
  EXPECT_DOUBLE_EQ(s->staging().cast_wait(), held.length + 0.3);
}

}  // namespace
}  // namespace ks2::client::world::battle
