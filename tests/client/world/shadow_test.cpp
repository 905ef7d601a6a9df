/*
 * Checks the ground shadow in three stages: the width taken from a run of sheet frames, the
 * ellipse surface made for a canvas width and opacity, and the place where that ellipse lands on a
 * field. The fixture gives each test a store over a temporary directory and resets the module's
 * state before and after it. The reset matters because the first test counts cached widths
 * exactly.
 */
#include "client/world/shadow.h"

#include <gtest/gtest.h>

#include "client/assets/decoders.h"
#include "client/gfx/surface.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_sheet.h"

namespace ks2::client::world::shadow {
namespace {

class Shadow : public ::testing::Test {
 protected:
  void SetUp() override { testing::reset(); }
  void TearDown() override { testing::reset(); }
  test::TempDir dir;
  assets::loader::AssetStore store{assets::vfs::ArtPath(dir.path()), assets::sheet_and_cursor_decoders()};
};

TEST_F(Shadow, BankWidthIsTheMedianCanvas) {
  test::WorldSheet w;
  for (int i = 0; i < 20; ++i) {
    // Frame 7 is the outlier. The other 19 are 155 to 161 wide, so the median stays in that range,
    // while a mean would be about 168 and fail.
    const int width = i == 7 ? 362 : 155 + (i * 3) % 7;
    w.frame("stand" + std::to_string(i), test::picture(width, 1));
  }
  dir.write("npc/Npc200a.mda", w.bytes());
  const int median = bank_width(store, "npc/Npc200a.mda", 0, 20);
  EXPECT_GE(median, 155);
  EXPECT_LE(median, 161);
  EXPECT_EQ(bank_width(store, "NPC/npc200A.MDA", 0, 20), median);  // one entry for either case
  EXPECT_EQ(testing::cached_widths(), 1u);
  EXPECT_EQ(bank_width(store, "npc/Npc200a.mda", 7, 0), 362);  // count 0: the single frame
  EXPECT_EQ(bank_width(store, "npc/Npc200a.mda", 6, 2), 362);  // two: the wider
  EXPECT_ANY_THROW(bank_width(store, "npc/Npc200a.mda", 19, 5));
  EXPECT_ANY_THROW(bank_width(store, "npc/Npc999a.mda", 0, 1));
  // The three entries are the runs (0, 20), (7, 0) and (6, 2).
  EXPECT_EQ(testing::cached_widths(), 3u);  // failures cache nothing
}

TEST_F(Shadow, EllipseSizeAndOpacity) {
  struct Case {
    double canvas;
    double alpha;
    int w, h, a;
  };
  // The widths fit canvas minus 30, at least 24, with halves going to the even number: 84.5 gives
  // 54.5, so 54, and 85.5 gives 55.5, so 56. Height is a third, rounded down. Opacity loses its
  // fraction and is held to 0..90.
  const Case cases[] = {
      {54, 90, 24, 8, 90},    {10, 90, 24, 8, 90},     {150, 90, 120, 40, 90}, {84.5, 90, 54, 18, 90},
      {85.5, 90, 56, 18, 90}, {150, 200, 120, 40, 90}, {150, -5, 120, 40, 0},  {150, 45.9, 120, 40, 45},
  };
  for (const auto& c : cases) {
    SDL_Surface* s = ellipse(c.canvas, c.alpha);
    EXPECT_EQ(s->w, c.w) << c.canvas;
    EXPECT_EQ(s->h, c.h) << c.canvas;
    EXPECT_EQ(gfx::pixel(s, c.w / 2, c.h / 2), (gfx::Rgba{0, 0, 0, static_cast<std::uint8_t>(c.a)}));
    EXPECT_EQ(gfx::pixel(s, 0, 0).a, 0);  // corners lie outside the ellipse
  }
  EXPECT_EQ(ellipse(150), ellipse(150.4));  // one surface per (width, opacity)
}

TEST_F(Shadow, DrawCentresTwoPixelsAboveTheFeet) {
  gfx::Surface field = gfx::make_surface({400, 400}, false);
  gfx::fill(field.get(), {255, 255, 255, 255});
  draw(field.get(), 150, 100, 200);
  // 120 x 40 with its top-left corner at (40, 178).
  const gfx::Rgba inside = gfx::pixel(field.get(), 100, 198);
  // Black at opacity 90 over white leaves 255 - 90 = 165, give or take one for rounding in the
  // blend.
  EXPECT_NEAR(inside.r, 255 - 90, 1);
  EXPECT_EQ(gfx::pixel(field.get(), 41, 198).r, inside.r);
  EXPECT_EQ(gfx::pixel(field.get(), 39, 198).r, 255);
  EXPECT_EQ(gfx::pixel(field.get(), 158, 198).r, inside.r);
  EXPECT_EQ(gfx::pixel(field.get(), 160, 198).r, 255);
  EXPECT_EQ(gfx::pixel(field.get(), 100, 178).r, inside.r);
  EXPECT_EQ(gfx::pixel(field.get(), 100, 177).r, 255);
  EXPECT_EQ(gfx::pixel(field.get(), 100, 218).r, 255);
}

}  // namespace
}  // namespace ks2::client::world::shadow
