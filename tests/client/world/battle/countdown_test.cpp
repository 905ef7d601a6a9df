// The countdown's digits: the repaint of a number-sheet frame and where each digit stands.
#include "client/world/battle/countdown.h"

#include <gtest/gtest.h>

#include "client/world/battle/scene.h"
#include "tests/support/golden.h"

namespace ks2::client::world::battle {
namespace {

// Checks the two halves of the countdown: countdown_digit repaints one number-sheet frame, and
// countdown_layout picks the digits and where they stand. The small helpers read and write single
// 32-bit pixels, so a test can paint a tiny frame and look at the result. They take x and y as
// given, so a test must keep both inside the frame.
std::uint32_t get(SDL_Surface* s, int x, int y) {
  // The pitch counts bytes and may include padding, so the row is found on a byte pointer before
  // the cast to pixels.
  return reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(s->pixels) + y * s->pitch)[x];
}
void put(SDL_Surface* s, int x, int y, Rgb c, std::uint8_t a = 255) {
  reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(s->pixels) + y * s->pitch)[x] =
      SDL_MapRGBA(s->format, static_cast<std::uint8_t>(c.r), static_cast<std::uint8_t>(c.g),
                  static_cast<std::uint8_t>(c.b), a);
}
Rgb rgb(SDL_Surface* s, int x, int y) {
  std::uint8_t r, g, b;
  SDL_GetRGB(get(s, x, y), s->format, &r, &g, &b);
  return {r, g, b};
}
std::uint8_t alpha(SDL_Surface* s, int x, int y) {
  std::uint8_t r, g, b, a;
  SDL_GetRGBA(get(s, x, y), s->format, &r, &g, &b, &a);
  return a;
}

TEST(CountdownTest, TheStrokeTakesTheRampAndTheHaloTurnsBlack) {
  gfx::Surface src = gfx::make_surface({5, 9}, true);
  SDL_Surface* s = src.get();
  for (int y = 0; y < 9; ++y) {
    for (int x = 0; x < 5; ++x) put(s, x, y, {255, 255, 255}, 200);  // the halo
  }
  for (int y = 2; y <= 6; ++y) put(s, 2, y, COUNT_INK);  // the stroke, rows 2 to 6
  put(s, 0, 0, {0, 244, 241});                           // almost ink is not ink
  gfx::Surface out = countdown_digit(s);
  // The ramp runs over the rows that hold ink, 2 to 6, not over the frame's nine. Blue goes from
  // 85 to 205, so row 4, halfway, has 85 + 120 / 2 = 145.
  EXPECT_EQ((rgb(out.get(), 2, 2)), (Rgb{124, 201, 85}));
  EXPECT_EQ((rgb(out.get(), 2, 4)), (Rgb{124, 201, 145}));
  EXPECT_EQ((rgb(out.get(), 2, 6)), (Rgb{124, 201, 205}));
  EXPECT_EQ((rgb(out.get(), 0, 0)), (Rgb{0, 0, 0}));
  EXPECT_EQ((rgb(out.get(), 4, 8)), (Rgb{0, 0, 0}));
  EXPECT_EQ(alpha(out.get(), 4, 8), 200) << "the alpha stays";
  EXPECT_EQ((rgb(s, 2, 2)), COUNT_INK) << "the source is untouched";

  // A one-row stroke is all COUNT_TOP; a frame without ink comes back black.
  gfx::Surface row = gfx::make_surface({3, 3}, true);
  // With top and bottom on the same row the ramp has no height to divide by, hence a case of its
  // own.
  put(row.get(), 1, 1, COUNT_INK);
  EXPECT_EQ((rgb(countdown_digit(row.get()).get(), 1, 1)), COUNT_TOP);
  gfx::Surface none = gfx::make_surface({2, 2}, true);
  put(none.get(), 1, 1, {9, 9, 9}, 77);
  gfx::Surface blank = countdown_digit(none.get());
  EXPECT_EQ((rgb(blank.get(), 1, 1)), (Rgb{0, 0, 0}));
  EXPECT_EQ(alpha(blank.get(), 1, 1), 77);
}

TEST(CountdownTest, GoldenInkRamp) {
  // A "1"-like stroke 40 rows tall inside a one-pixel white halo, scaled up to read.
  gfx::Surface src = gfx::make_surface({12, 44}, true);
  for (int y = 1; y < 43; ++y) {
    for (int x = 3; x < 9; ++x) put(src.get(), x, y, {255, 255, 255});
  }
  // The ink fills rows 2 to 41, one pixel inside the white on each side, so blue climbs about 3 a
  // row.
  for (int y = 2; y < 42; ++y) {
    for (int x = 4; x < 8; ++x) put(src.get(), x, y, COUNT_INK);
  }
  gfx::Surface out = countdown_digit(src.get());
  EXPECT_TRUE(ks2::test::matches_golden(out.get(), "battle_countdown_ink_ramp"));
}

TEST(CountdownTest, TheNumberIsCentredOnItsPoint) {
  using V = std::vector<CountdownDigit>;
  // Seconds are rounded up, so 19.01 still shows 20 and 0.001 shows 1, and a negative time shows
  // 0.
  const struct {
    double seconds;
    V want;
  } cases[] = {
      {20.0, V{{2, {383, 133}}, {0, {443, 133}}}},
      {19.01, V{{2, {383, 133}}, {0, {443, 133}}}},
      {0.5, V{{1, {413, 133}}}},
      {0.001, V{{1, {413, 133}}}},
      {-3.0, V{{0, {413, 133}}}},
      {100.0, V{{1, {353, 133}}, {0, {413, 133}}, {0, {473, 133}}}},
  };
  // Digits stand 60 apart, and each one more moves the first 30 to the left: x 413 for one digit,
  // 383 for two, 353 for three.
  for (const auto& c : cases) EXPECT_EQ(countdown_layout(c.seconds), c.want) << c.seconds;
}

}  // namespace
}  // namespace ks2::client::world::battle
