/*
 * Checks the two ways of passing from one screen to another: a flash that mixes them under a white
 * wash with a starburst, and a fade that lays a snapshot of the old screen over the new. Both
 * enter the incoming screen when they are built. The flash tests mostly set its time directly and
 * ask for the values or the drawn frame at that moment, while the fade is advanced by update.
 * Plain red and blue screens make the share of each readable from a single pixel.
 */
#include "client/shell/transitions.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "client/shell/app.h"
#include "core/error.h"
#include "tests/support/shell_fakes.h"

namespace ks2::client {
namespace {

using gfx::Rgba;
using screens::ScreenKind;
using test::TestScreen;

// Blending rounds, so a small difference per channel is allowed; alpha is not compared. The casts
// print the channels as numbers, as an 8-bit value would otherwise come out as a character.
void expect_near(Rgba got, Rgba want, int tol = 2) {
  EXPECT_LE(std::abs(got.r - want.r), tol) << int(got.r) << " vs " << int(want.r);
  EXPECT_LE(std::abs(got.g - want.g), tol) << int(got.g) << " vs " << int(want.g);
  EXPECT_LE(std::abs(got.b - want.b), tol) << int(got.b) << " vs " << int(want.b);
}

class TransitionTest : public ::testing::Test {
 protected:
  // The field follows the width although the height given is 1: at 1600 the starburst lies twice
  // as far down as at 800.
  std::unique_ptr<App> make(int width = 800) { return rig.make_app({.size = std::pair{width, 1}}); }
  std::shared_ptr<TestScreen> red = std::make_shared<TestScreen>(ScreenKind::Login, Rgba{200, 0, 0, 255});
  std::shared_ptr<TestScreen> blue =
      std::make_shared<TestScreen>(ScreenKind::CharSelect, Rgba{0, 0, 200, 255});
  test::ShellRig rig;
};

TEST_F(TransitionTest, FlashTimeline) {
  auto app = make();
  FlashTransition flash(*app, red, blue);
  EXPECT_EQ(blue->entered, 1);
  EXPECT_EQ(rig.probe->audio->changes.back(), ScreenKind::CharSelect);
  EXPECT_TRUE(flash.has_flare());
  EXPECT_EQ(flash.from_screen(), red);
  struct Case {
    double t;
    int white;
    double mix;
  };
  // The wash rises from 0.09 to 185 at 0.2, holds until 0.42 and is gone at 0.82. At 0.15 that is
  // 0.06 / 0.11 * 185 = 100.9, cut to 100. The mix runs from 0.15 to 0.4, so 0.275 is exactly
  // half.
  for (const Case& c : std::vector<Case>{{0.0, 0, 0.0},
                                         {0.09, 0, 0.0},
                                         {0.1, 16, 0.0},
                                         {0.15, 100, 0.0},
                                         {0.2, 185, 0.2},
                                         {0.275, 185, 0.5},
                                         {0.4, 185, 1.0},
                                         {0.42, 185, 1.0},
                                         {0.62, 92, 1.0},
                                         {0.82, 0, 1.0},
                                         {2.0, 0, 1.0}}) {
    flash.t = c.t;
    EXPECT_EQ(flash._white_alpha(), c.white) << c.t;
    EXPECT_NEAR(flash._mix(), c.mix, 1e-9) << c.t;
  }
}

TEST_F(TransitionTest, StarburstGrowsFadesAndMovesToTheHall) {
  auto app = make();
  FlashTransition flash(*app, red, blue);
  flash.t = 0.2;
  // The argument is the mix of the screens, given apart from the time: it moves the centre from
  // 405 down to 300, with 352.5 halfway, while the time sets the brightness.
  auto shot = flash._flare_shot(0.0);
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->side, 564);
  EXPECT_EQ(shot->v, 127);
  EXPECT_DOUBLE_EQ(shot->cx, 400);
  EXPECT_DOUBLE_EQ(shot->cy, 405);
  shot = flash._flare_shot(0.5);
  EXPECT_DOUBLE_EQ(shot->cy, 352.5);
  shot = flash._flare_shot(1.0);
  EXPECT_DOUBLE_EQ(shot->cy, 300);
  flash.t = 0.0;
  EXPECT_FALSE(flash._flare_shot(0.0));  // intensity 0
  // A starburst too faint to matter gives no shot. The pairs of times close in on that limit from
  // both ends, once as it brightens and once as it fades.
  flash.t = 0.0026;
  EXPECT_FALSE(flash._flare_shot(0.0));
  flash.t = 0.0028;
  EXPECT_TRUE(flash._flare_shot(0.0));
  flash.t = 0.8075;
  EXPECT_TRUE(flash._flare_shot(1.0));
  flash.t = 0.8077;
  EXPECT_FALSE(flash._flare_shot(1.0));

  auto big = make(1600);
  FlashTransition wide(*big, red, blue);
  wide.t = 0.2;
  auto w = wide._flare_shot(0.5);
  EXPECT_DOUBLE_EQ(w->cx, 800);
  EXPECT_DOUBLE_EQ(w->cy, 705);
  // Twice the width doubles the position exactly, but the side is a whole number and may be one
  // off.
  EXPECT_NEAR(w->side, 2 * 564, 1);
}

TEST_F(TransitionTest, FlashDrawsContentThenStarburstThenWash) {
  auto app = make();
  FlashTransition flash(*app, red, blue);
  gfx::Surface frame = gfx::make_surface(app->field_size, false);
  // t = 0.05: the outgoing screen with the starburst added at the doorway, no wash.
  flash.t = 0.05;
  flash.draw(frame.get());
  expect_near(gfx::pixel(frame.get(), 10, 10), {200, 0, 0, 255}, 0);
  auto shot = flash._flare_shot(0.0);
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->v, 47);
  // The light is added to the red screen: 200 + 47 = 247 in red, and 0 + 47 in green and blue.
  expect_near(gfx::pixel(frame.get(), 400, 405), {247, 47, 47, 255}, 1);
  // t = 0.275: half of each screen, under the wash at 185.
  flash.t = 0.275;
  flash.draw(frame.get());
  // Half a mix is an alpha of 127, leaving red and blue near 100 each. The wash then pulls every
  // channel towards 250, so 100 becomes about 208 and the empty green 181. The corner pixel lies
  // outside the starburst.
  const double r = 200 + (0 - 200) * 127 / 255.0, b = 0 + (200 - 0) * 127 / 255.0;
  auto washed = [](double c, int w) { return static_cast<int>(c + (250 - c) * w / 255.0); };
  expect_near(gfx::pixel(frame.get(), 5, 5),
              {static_cast<std::uint8_t>(washed(r, 185)), static_cast<std::uint8_t>(washed(0, 185) + 1),
               static_cast<std::uint8_t>(washed(b, 185) + 1), 255},
              3);
  // Past the end in one pass: done, and the incoming screen alone.
  flash.t = 0.8;
  // 0.8 + 0.1 passes the end at 0.82, where both the wash and the starburst are over.
  EXPECT_TRUE(flash.update(0.1));
  flash.draw(frame.get());
  expect_near(gfx::pixel(frame.get(), 400, 300), {0, 0, 200, 255}, 0);
}

TEST_F(TransitionTest, FlashRunsWithoutAStarburstWhenItCannotBeMade) {
  rig.probe->flare = nullptr;
  auto services = rig.services();
  struct NoFlare : FlareApi {
    void warm_flare(int) override {}
    // The failure must stay inside the transition, which then goes on without its starburst
    // instead of stopping the change of screens.
    std::shared_ptr<SDL_Surface> burst_flare(int) override { throw core::NotFoundError("no starburst"); }
  };
  services.flare = std::make_shared<NoFlare>();
  App app({}, std::move(services));
  FlashTransition flash(app, red, blue);
  EXPECT_FALSE(flash.has_flare());
  gfx::Surface frame = gfx::make_surface(app.field_size, false);
  flash.t = 0.05;
  flash.draw(frame.get());
  expect_near(gfx::pixel(frame.get(), 400, 405), {200, 0, 0, 255}, 0);  // nothing added
  flash.t = 0.3;
  flash.draw(frame.get());
  // Neither screen has any green, so what is found here comes from the wash alone, about 181 at
  // its full strength.
  EXPECT_GT(gfx::pixel(frame.get(), 400, 300).g, 150);  // still washed white
}

TEST_F(TransitionTest, FadeShowsTheSnapshotOverTheLiveIncomingScreen) {
  auto app = make();
  FadeTransition fade(*app, *red, blue);
  EXPECT_EQ(blue->entered, 1);
  gfx::Surface frame = gfx::make_surface(app->field_size, false);
  red->ui_colour = {9, 9, 9, 255};  // captured once at the start: later drawing does not show
  EXPECT_FALSE(fade.update(0.15));
  // Half of the 0.3 the fade lasts by default, so 255 / 2 cut to 127. Red and blue then show about
  // 100 each.
  EXPECT_EQ(fade._snap_alpha(), 127);
  fade.draw(frame.get());
  expect_near(gfx::pixel(frame.get(), 400, 300), {100, 0, 100, 255});
  EXPECT_TRUE(fade.update(0.15));
  EXPECT_EQ(fade._snap_alpha(), 0);
  fade.draw(frame.get());
  expect_near(gfx::pixel(frame.get(), 400, 300), {0, 0, 200, 255}, 0);
  // A fade with no length is refused when it is built, before anything is drawn.
  EXPECT_THROW(FadeTransition(*app, *red, blue, 0.0), core::ValueError);
}

}  // namespace
}  // namespace ks2::client
