// The digit and bar repairs: the worked pixels of each, their inputs left alone, and
// golden pictures of a repaired glyph and a repaired corner of the bar.
#include <gtest/gtest.h>

#include "client/world/battle/scene.h"
#include "tests/support/golden.h"

namespace ks2::client::world::battle {
namespace {

using gfx::Rgba;

gfx::Surface clear(int w, int h) {
  return gfx::make_surface({w, h}, true);
}

TEST(CleanDigits, StrayPixels) {
  struct Case {
    const char* name;
    std::vector<std::tuple<int, int, Rgba>> pixels;  // on a 5 x 5 clear glyph
    int x, y;
    Rgba want;
  };
  const Rgba stray{0, 230, 40, 255};
  const std::vector<Case> cases{
      {"three sound neighbours",
       {{2, 2, stray}, {1, 1, {200, 60, 0, 255}}, {2, 1, {200, 60, 0, 255}}, {3, 1, {200, 60, 0, 255}}},
       2,
       2,
       {200, 60, 0, 255}},
      {"the mean floors",
       {{2, 2, stray}, {1, 2, {200, 60, 0, 255}}, {3, 2, {201, 61, 1, 255}}},
       2,
       2,
       {200, 60, 0, 255}},
      {"no sound neighbour keeps its colour",
       {{2, 2, stray}, {1, 2, {9, 9, 9, 8}}, {3, 2, {0, 255, 0, 255}}},
       2,
       2,
       stray},
      {"green 219 is no stray",
       {{2, 2, {0, 219, 0, 255}}, {1, 2, {200, 60, 0, 255}}},
       2,
       2,
       {0, 219, 0, 255}},
      {"a clear green pixel is neither",
       {{2, 2, {0, 255, 0, 8}}, {1, 2, {200, 60, 0, 255}}},
       2,
       2,
       {0, 255, 0, 8}},
      {"the first column: in-image neighbours",
       {{0, 4, stray}, {1, 4, {100, 20, 0, 255}}},
       0,
       4,
       {100, 20, 0, 255}},
      {"the lower of two counts the upper's new colour",
       {{2, 1, stray}, {2, 2, stray}, {1, 0, {200, 60, 0, 255}}},
       2,
       2,
       {200, 60, 0, 255}},
  };
  for (const Case& c : cases) {
    gfx::Surface g = clear(5, 5);
    for (const auto& [x, y, p] : c.pixels) gfx::set_pixel(g.get(), x, y, p);
    gfx::Surface before = gfx::copy_surface(g.get());
    gfx::Surface out = clean_digits(g.get());
    EXPECT_EQ(gfx::pixel(out.get(), c.x, c.y), c.want) << c.name;
    EXPECT_TRUE(gfx::same_pixels(g.get(), before.get())) << c.name << ": the input is never changed";
  }
}

TEST(CloseBarCutout, Rows) {
  const auto [bx, by, bw, bh] = BAR_CUTOUT_BOX;
  gfx::Surface bar = clear(800, 171);
  const Rgba red{200, 0, 0, 255};
  const Rgba grey{50, 50, 50, 255};
  // Row 140: opaque, a hole, a soft rim pixel, opaque again.
  gfx::set_pixel(bar.get(), bx, 140, red);
  gfx::set_pixel(bar.get(), bx + 1, 140, {0, 0, 0, 0});
  gfx::set_pixel(bar.get(), bx + 2, 140, {100, 100, 100, 128});
  for (int x = bx + 3; x < bx + bw; ++x) gfx::set_pixel(bar.get(), x, 140, grey);
  // Row 141: clear from the box's left edge on: stays open.
  for (int x = bx + 5; x < bx + bw; ++x) gfx::set_pixel(bar.get(), x, 141, grey);
  // Row 142: a hole that runs to column 799: stays open.
  for (int x = bx; x < bx + 10; ++x) gfx::set_pixel(bar.get(), x, 142, grey);
  // Row 143: a soft run of alpha 128 closed on both sides: left alone.
  gfx::set_pixel(bar.get(), bx, 143, red);
  for (int x = bx + 1; x < bx + 4; ++x) gfx::set_pixel(bar.get(), x, 143, {10, 10, 10, 128});
  gfx::set_pixel(bar.get(), bx + 4, 143, red);
  gfx::Surface before = gfx::copy_surface(bar.get());

  gfx::Surface out = close_bar_cutout(bar.get());
  EXPECT_EQ(gfx::pixel(out.get(), bx + 1, 140), red);
  const Rgba rim = gfx::pixel(out.get(), bx + 2, 140);
  EXPECT_EQ(rim.a, 255);
  EXPECT_NEAR(rim.r, 150, 1);
  EXPECT_NEAR(rim.g, 50, 1);
  EXPECT_NEAR(rim.b, 50, 1);
  for (int x = bx; x < bx + 5; ++x) EXPECT_EQ(gfx::pixel(out.get(), x, 141).a, 0) << x;
  for (int x = bx + 10; x < bx + bw; ++x) EXPECT_EQ(gfx::pixel(out.get(), x, 142).a, 0) << x;
  EXPECT_EQ(gfx::pixel(out.get(), bx + 2, 143), (Rgba{10, 10, 10, 128}));
  EXPECT_TRUE(gfx::same_pixels(bar.get(), before.get()));
  (void)by;
  (void)bh;
}

TEST(Repairs, GoldenPictures) {
  // A warm glyph with stray greens along its foot.
  gfx::Surface glyph = clear(12, 18);
  for (int y = 0; y < 18; ++y) {
    for (int x = 0; x < 12; ++x) {
      if (x < 2 || x > 9 || y < 2 || y > 15) {
        const bool foot = y > 15 && x % 3 == 0;
        gfx::set_pixel(
            glyph.get(), x, y,
            foot ? Rgba{0, 240, 30, 255} : Rgba{255, static_cast<std::uint8_t>(60 + 10 * y), 0, 255});
      }
    }
  }
  gfx::Surface fixed = clean_digits(glyph.get());
  EXPECT_TRUE(test::matches_golden(fixed.get(), "battle_clean_digits"));

  // The bar's corner: bands with holes closed on both sides, and open rows.
  gfx::Surface bar = clear(800, 171);
  const auto [bx, by, bw, bh] = BAR_CUTOUT_BOX;
  for (int y = by; y < by + bh; ++y) {
    const auto shade = static_cast<std::uint8_t>(80 + 4 * (y - by));
    for (int x = bx; x < bx + bw; ++x) {
      const bool hole = (x - bx) % 9 >= 3 && (x - bx) % 9 <= 5 && (y - by) % 4 != 0;
      const bool open = (y - by) % 7 == 6 && x < bx + 20;
      if (!hole && !open) gfx::set_pixel(bar.get(), x, y, {shade, 40, 120, 255});
    }
  }
  gfx::Surface mended = close_bar_cutout(bar.get());
  SDL_Rect corner{bx, by, bw, bh};
  gfx::Surface crop = clear(bw, bh);
  SDL_SetSurfaceBlendMode(mended.get(), SDL_BLENDMODE_NONE);
  SDL_BlitSurface(mended.get(), &corner, crop.get(), nullptr);
  EXPECT_TRUE(test::matches_golden(crop.get(), "battle_close_bar_cutout"));
}

}  // namespace
}  // namespace ks2::client::world::battle
