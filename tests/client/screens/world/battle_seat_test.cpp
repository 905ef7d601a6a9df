// The battle scene as the program opens it (the world's battle maker, installed at start-up):
// the target crescents and the hover tint follow the pointer over a monster, and the AUTO
// pillar stands lit while the application's AUTO memory is on.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "client/gfx/surface.h"
#include "client/screens/world/world.h"
#include "client/shell/app.h"
#include "client/world/battle/auto_battle.h"
#include "client/world/battle/pet_row.h"
#include "client/world/battle/scene.h"
#include "tests/client/world/battle/battle_fixture.h"
#include "tests/support/battle_art.h"
#include "tests/support/screen_kit_art.h"
#include "tests/support/shell_fakes.h"

namespace ks2::client::screens::world {
namespace {

namespace cb = cw::battle;
namespace fx = cb::test_fixture;

class BattleSeatTest : public ::testing::Test {
 protected:
  BattleSeatTest() {
    // A bar smaller than the field, so that the AUTO pillar stands on nothing of it.
    test::write_battle_interface(art_.root(), {.bar_w = 40, .bar_h = 10});
    for (std::int64_t f : {fx::HERO_SHEET, fx::PET_SHEET, fx::MONSTER_SHEET})
      test::write_fighter(art_.root(), f);
    app_ = test::make_kit_app(rig_, art_);
    auto memory = std::make_unique<cb::AutoBattle>();
    auto_ = memory.get();
    app_->auto_battle = std::move(memory);
    install_battle_scene();
  }
  ~BattleSeatTest() override {
    battle_maker() = nullptr;
    cb::change_picker_maker() = nullptr;
  }

  // The fight as the world opens it, past its entry dissolve.
  std::unique_ptr<WorldBattle> opened() {
    auto seat = battle_maker()(*app_, who_, 0, fx::solo(), gfx::make_surface({800, 600}, false), nullptr,
                               false, nullptr);
    if (seat)
      for (int i = 0; i < 10; ++i) seat->update(1.0);
    return seat;
  }
  // A point over the first monster, found with a scene of the same fight's own hit test.
  Point over_monster() {
    gfx::Surface world = gfx::make_surface({800, 600}, false);
    cb::BattleScene ref(cb::host_of(*app_), who_, 0, fx::solo(), world.get(), nullptr, false);
    for (int i = 0; i < 10; ++i) ref.update(1.0);  // as opened() steps the fight
    const cb::Unit* monster = probe(ref).enemies().at(0);
    // The middle of the points the scene's own hit test gives the monster.
    int n = 0;
    long sx = 0, sy = 0;
    for (int y = 0; y < 600; y += 4)
      for (int x = 0; x < 800; x += 4)
        if (ref._enemy_at({x, y}) == monster) {
          ++n;
          sx += x;
          sy += y;
        }
    EXPECT_GT(n, 0);
    const Point at{n ? static_cast<int>(sx / n) : 0, n ? static_cast<int>(sy / n) : 0};
    EXPECT_EQ(ref._enemy_at(at), monster);
    return at;
  }
  gfx::Surface field(WorldBattle& seat, Point pointer) {
    seat.handle_event(test::mouse(EventType::MOUSEMOTION, pointer));
    gfx::Surface out = gfx::make_surface({800, 600}, false);
    seat.draw_field(out.get());
    return out;
  }
  gfx::Surface ui(WorldBattle& seat) {
    gfx::Surface out = gfx::make_surface({800, 600}, false);
    seat.draw_ui(out.get());
    return out;
  }

  test::KitArt art_;
  test::ShellRig rig_;
  std::unique_ptr<App> app_;
  cb::AutoBattle* auto_ = nullptr;
  PlayCharacter who_{.id = fx::ME};
};

int differences(SDL_Surface* a, SDL_Surface* b, SDL_Rect area) {
  int n = 0;
  for (int y = std::max(0, area.y); y < std::min(a->h, area.y + area.h); ++y)
    for (int x = std::max(0, area.x); x < std::min(a->w, area.x + area.w); ++x)
      if (gfx::pixel(a, x, y) != gfx::pixel(b, x, y)) ++n;
  return n;
}

TEST_F(BattleSeatTest, TheMarkersFollowThePointerOverAMonster) {
  const Point at = over_monster();
  auto seat = opened();
  ASSERT_TRUE(seat);
  const gfx::Surface away = field(*seat, {5, 5});
  const gfx::Surface over = field(*seat, at);
  // The crescents drawn on the bare ground at the monster's feet, and its tint over its body.
  const gfx::Rgba ground = gfx::pixel(away.get(), 400, 500);
  int marked = 0, tinted = 0;
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) {
      const gfx::Rgba was = gfx::pixel(away.get(), x, y), now = gfx::pixel(over.get(), x, y);
      if (was != now) ++(was == ground ? marked : tinted);
    }
  EXPECT_GT(marked, 0) << "no crescents";
  EXPECT_GT(tinted, 0) << "no hover tint";
  // Away again, the field is as it was.
  EXPECT_EQ(differences(away.get(), field(*seat, {5, 5}).get(), {0, 0, 800, 600}), 0);
}

TEST_F(BattleSeatTest, TheAutoPillarStandsLitWhileAutoIsOn) {
  auto seat = opened();
  ASSERT_TRUE(seat);
  seat->handle_event(test::mouse(EventType::MOUSEMOTION, {5, 5}));
  const gfx::Surface off = ui(*seat);
  auto_->on = true;
  const gfx::Surface on = ui(*seat);
  EXPECT_GT(differences(off.get(), on.get(), {0, 0, 800, 600}), 0);
}

}  // namespace
}  // namespace ks2::client::screens::world
