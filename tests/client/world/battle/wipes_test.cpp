// The entry and exit wipes: the speckle's reveal levels, masks and halves (an odd width
// included), the diamond stamps' schedule, placement and turn, and both pictures at fixed
// moments against golden images with a seeded generator.
#include "client/world/battle/wipes.h"

#include <gtest/gtest.h>

#include "tests/support/golden.h"

namespace ks2::client::world::battle {
namespace {

// The wipes are built from finished pictures and a seeded generator, moved on by `update`, which
// returns true when the wipe is over, and painted by `draw`. Plain pictures like this one let the
// tests tell old pixels from new by colour, while the banded ones show how stamps are placed and
// turned. The fixed seeds make the golden pictures repeatable, so a change in how random numbers
// are drawn can alter them.
gfx::Surface flat(int w, int h, gfx::Rgba c) {
  gfx::Surface s = gfx::make_surface({w, h}, false);
  gfx::fill(s.get(), c);
  return s;
}

// A picture with some structure: diagonal bands, so turned stamps show their turn.
gfx::Surface bands(int w, int h) {
  gfx::Surface s = gfx::make_surface({w, h}, false);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Bands are 24 pixels wide along x + y: sums 0 to 23 are yellow, 24 to 47 green, and so on.
      const bool on = ((x + y) / 24) % 2 == 0;
      gfx::set_pixel(s.get(), x, y, on ? gfx::Rgba{230, 200, 60, 255} : gfx::Rgba{40, 120, 70, 255});
    }
  }
  return s;
}

TEST(SpeckleWipe, LevelsRoundToTwelfthsHalvesToEven) {
  struct Case {
    // The fraction times 12 is rounded, with ties going to the even number: 0.5 gives 0, 1.5 and
    // 2.5 both give 2, and 11.5 gives 12. Rounding ties up would turn the first into 1 and the
    // third into 3. Fractions above 1 are held at 1.
    double frac, level;
  } cases[] = {{0.303, 4.0 / 12},    {0.2 / 0.33, 7.0 / 12}, {0.5 / 12, 0.0}, {1.5 / 12, 2.0 / 12},
               {2.5 / 12, 2.0 / 12}, {23.0 / 24, 1.0},       {5.0, 1.0}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(SpeckleWipe::level_of(c.frac), c.level) << c.frac;
}

TEST(SpeckleWipe, HalvesGridsAndTiming) {
  gfx::Surface a = flat(800, 600, {255, 0, 0, 255});
  gfx::Surface b = flat(800, 600, {0, 0, 255, 255});
  SpeckleWipe w(a.get(), b.get(), core::Pcg64(7));
  // The grid fits cells of 3 pixels: 400 / 3 is rounded up to 134 so the last columns are covered,
  // and 600 / 3 is 200.
  EXPECT_EQ(w._gw[0], 134);
  EXPECT_EQ(w._gh, 200);
  EXPECT_EQ(w.half_w(0) + w.half_w(1), 800);
  EXPECT_EQ(w._half_mask(0, 0.0), nullptr);
  // A fraction of 0 gives no mask at all, but a small one that rounds to level 0 gives a
  // full-sized mask with nothing set.
  EXPECT_EQ(w._half_mask(0, 0.5 / 12)->size(), 400u * 600u);
  EXPECT_EQ(std::count(w._masks[0].begin(), w._masks[0].end(), 1), 0) << "level 0 shows nothing new";
  // The mask is rebuilt only when the level moves.
  for (double f = 0.01; f < 1.2; f += 0.01) w._half_mask(0, f);
  // There are 13 levels, 0 to 12, so over a hundred calls may build at most 13 masks.
  EXPECT_LE(w.builds[0], 13);
  // The two halves take 0.33 s each, one after the other, so the wipe ends at 0.66 s.
  EXPECT_FALSE(w.update(0.65));
  EXPECT_TRUE(w.update(0.01));
  SpeckleWipe once(a.get(), b.get(), core::Pcg64(7));
  EXPECT_TRUE(once.update(1.0));
}

TEST(SpeckleWipe, StagesOfThePicture) {
  gfx::Surface a = flat(801, 60, {255, 0, 0, 255});  // odd: the last column is the right half's
  gfx::Surface b = flat(801, 60, {0, 0, 255, 255});
  SpeckleWipe w(a.get(), b.get(), core::Pcg64(3));
  gfx::Surface out = gfx::make_surface({801, 60}, false);
  // Counts the new picture's pixels in columns x0 up to but not including x1; the old picture is
  // pure red, so its blue is 0.
  const auto count_new = [&](int x0, int x1) {
    int n = 0;
    for (int y = 0; y < 60; ++y) {
      for (int x = x0; x < x1; ++x) n += gfx::pixel(out.get(), x, y).b == 255;
    }
    return n;
  };
  w.draw(out.get());
  EXPECT_EQ(count_new(0, 801), 0);
  w.update(0.1);  // right half at 4/12, left untouched
  w.draw(out.get());
  EXPECT_GT(count_new(400, 801), 0);
  EXPECT_LT(count_new(400, 801), 401 * 60);
  EXPECT_EQ(count_new(0, 400), 0);
  // The left half starts at 0.33 s: (0.5 - 0.33) / 0.33 is about 0.515, and times 12 that rounds
  // to 6.
  w.update(0.4);  // t 0.5: right whole, left at 6/12
  w.draw(out.get());
  EXPECT_EQ(count_new(400, 801), 401 * 60);
  EXPECT_GT(count_new(0, 400), 0);
  w.update(0.2);
  w.draw(out.get());
  EXPECT_EQ(count_new(0, 801), 801 * 60) << "the last column of an odd width turns too";
}

TEST(DiamondWipe, ScheduleAndStamps) {
  gfx::Surface dest = bands(800, 600);
  core::Pcg64 rng(11);
  struct Case {
    double t;
    int stamps;
  } cases[] = {{0.1, 1}, {0.675, 55}, {1.0, 120}, {1.35, 220}};
  for (const auto& c : cases) {
    DiamondWipe w(dest.get(), &rng);
    EXPECT_EQ(w.update(c.t), c.t >= DIAMOND_T) << c.t;
    EXPECT_EQ(w._spawned, c.stamps) << c.t;
  }
  DiamondWipe all(dest.get(), &rng);
  // A single step past the end still stops at 220 stamps.
  EXPECT_TRUE(all.update(2.0));
  EXPECT_EQ(all._spawned, 220);
  gfx::Surface out = flat(800, 600, {0, 0, 0, 255});
  all.draw(out.get());
  EXPECT_TRUE(gfx::same_pixels(out.get(), dest.get())) << "done: the whole destination";
}

TEST(DiamondWipe, TurnedStampSizes) {
  struct Case {
    int side;
    double degrees;
    int out;
  } cases[] = {{40, 20.0, 51}, {90, 20.0, 115}, {50, 0.0, 50}, {40, -20.0, 51}};
  // A turned square needs a box of side * (cos + sin): 40 * (0.940 + 0.342) is 51.3, cut to 51,
  // and the sign of the angle makes no difference. The centre keeps the patch's colour. At 0
  // degrees the corner belongs to the patch and not to the filling, so only its alpha is checked.
  for (const auto& c : cases) {
    gfx::Surface patch = flat(c.side, c.side, {10, 20, 30, 255});
    gfx::Surface turned = turn_stamp(patch.get(), c.degrees, {1, 2, 3, 255});
    EXPECT_EQ(turned->w, c.out) << c.side << " at " << c.degrees;
    EXPECT_EQ(gfx::pixel(turned.get(), turned->w / 2, turned->h / 2), (gfx::Rgba{10, 20, 30, 255}));
    EXPECT_EQ(gfx::pixel(turned.get(), 0, 0).a, 255) << "stamps are opaque";
  }
}

TEST(Wipes, GoldenPictures) {
  gfx::Surface world = bands(400, 300);
  gfx::Surface battle = flat(400, 300, {30, 40, 120, 255});
  SpeckleWipe speckle(world.get(), battle.get(), core::Pcg64(5));
  gfx::Surface out = gfx::make_surface({400, 300}, false);
  speckle.update(0.1);
  speckle.draw(out.get());
  EXPECT_TRUE(test::matches_golden(out.get(), "battle_wipe_speckle_right"));
  // At 0.5 s in all the right half is finished and the left is partly turned, which gives the
  // second picture.
  speckle.update(0.4);
  speckle.draw(out.get());
  EXPECT_TRUE(test::matches_golden(out.get(), "battle_wipe_speckle_left"));

  core::Pcg64 rng(9);
  DiamondWipe diamond(world.get(), &rng);
  // Half of the schedule, so 55 stamps of the world lie over the live battle picture.
  diamond.update(0.675);
  gfx::Surface live = flat(400, 300, {30, 40, 120, 255});
  diamond.draw(live.get());
  EXPECT_TRUE(test::matches_golden(live.get(), "battle_wipe_diamond"));
}

}  // namespace
}  // namespace ks2::client::world::battle
