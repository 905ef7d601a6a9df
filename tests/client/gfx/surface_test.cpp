#include "client/gfx/surface.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace ks2::client::gfx {
namespace {

TEST(Surface, MadeOpaqueOrTransparent) {
  Surface opaque = make_surface({3, 2}, false);
  Surface layer = make_surface({3, 2}, true);
  EXPECT_EQ(size_of(opaque.get()), (Size{3, 2}));
  EXPECT_EQ(pixel(opaque.get(), 2, 1), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(pixel(layer.get(), 2, 1), (Rgba{0, 0, 0, 0}));
  set_pixel(layer.get(), 1, 1, {1, 2, 3, 4});
  EXPECT_EQ(pixel(layer.get(), 1, 1), (Rgba{1, 2, 3, 4}));
}

TEST(Surface, OpacityBlendMovesEachChannelTowardTheSource) {
  Surface dst = make_surface({4, 4}, false);
  Surface src = make_surface({4, 4}, false);
  for (int a : {0, 1, 64, 127, 200, 254, 255}) {
    fill(dst.get(), {200, 0, 100, 255});
    fill(src.get(), {0, 250, 100, 255});
    blit_opacity(src.get(), dst.get(), a);
    const Rgba got = pixel(dst.get(), 3, 3);
    EXPECT_NEAR(got.r, 200 - 200 * a / 255.0, 1.5) << a;
    EXPECT_NEAR(got.g, 250 * a / 255.0, 1.5) << a;
    EXPECT_NEAR(got.b, 100, 1) << a;
    EXPECT_EQ(got.a, 255);
  }
}

TEST(Surface, AddingIgnoresAlphaCapsAt255AndClips) {
  Surface dst = make_surface({4, 4}, false);
  fill(dst.get(), {100, 200, 0, 255});
  Surface src = make_surface({2, 2}, true);
  fill(src.get(), {100, 100, 7, 0});  // fully transparent, still added
  add_onto(src.get(), dst.get(), 3, -1);
  EXPECT_EQ(pixel(dst.get(), 3, 0), (Rgba{200, 255, 7, 255}));
  EXPECT_EQ(pixel(dst.get(), 2, 0), (Rgba{100, 200, 0, 255}));
  EXPECT_EQ(pixel(dst.get(), 3, 1), (Rgba{100, 200, 0, 255}));
}

TEST(Surface, PremultiplyAndDim) {
  Surface s = make_surface({1, 1}, true);
  set_pixel(s.get(), 0, 0, {255, 128, 0, 128});
  premultiply_and_dim(s.get(), 255);
  EXPECT_EQ(pixel(s.get(), 0, 0), (Rgba{128, 64, 0, 128}));
  set_pixel(s.get(), 0, 0, {255, 255, 255, 255});
  premultiply_and_dim(s.get(), 127);
  EXPECT_EQ(pixel(s.get(), 0, 0), (Rgba{127, 127, 127, 255}));
}

TEST(Surface, SmoothScaleCoversTheTargetAndBlendsNeighbours) {
  Surface src = make_surface({2, 1}, false);
  set_pixel(src.get(), 0, 0, {0, 0, 0, 255});
  set_pixel(src.get(), 1, 0, {200, 200, 200, 255});
  Surface big = scale_smooth(src.get(), {8, 2});
  EXPECT_EQ(size_of(big.get()), (Size{8, 2}));
  EXPECT_LT(pixel(big.get(), 0, 0).r, 30);
  EXPECT_GT(pixel(big.get(), 7, 1).r, 170);
  const int mid = pixel(big.get(), 4, 0).r;
  EXPECT_GT(mid, 40);  // a blend, not a nearest pick
  EXPECT_LT(mid, 160);
  Surface same = scale_smooth(src.get(), {2, 1});
  EXPECT_EQ(pixel(same.get(), 1, 0), (Rgba{200, 200, 200, 255}));
}

TEST(Surface, MultiplyScalesEachChannelByItsFactor) {
  struct Case {
    Rgba before, factor, after;
  };
  const Case cases[] = {
      {{200, 100, 50, 255}, {255, 255, 255, 255}, {200, 100, 50, 255}},  // the identity
      {{200, 100, 50, 255}, {128, 0, 255, 255}, {100, 0, 50, 255}},      // a tint, alpha kept
      {{200, 100, 50, 200}, {255, 255, 255, 127}, {200, 100, 50, 100}},  // alpha only
      {{1, 255, 254, 3}, {128, 1, 127, 0}, {1, 1, 127, 0}},              // halves round up
  };
  for (const Case& c : cases) {
    Surface s = make_surface({2, 1}, true);
    fill(s.get(), c.before);
    multiply(s.get(), c.factor);
    EXPECT_EQ(pixel(s.get(), 1, 0), c.after);
  }
}

TEST(Surface, AlphaBlendWeighsTheSourceByItsAlpha) {
  Surface dst = make_surface({2, 2}, false);
  fill(dst.get(), {0, 0, 200, 255});
  Surface src = make_surface({1, 1}, true);
  set_pixel(src.get(), 0, 0, {255, 0, 0, 255});
  blit_blend(src.get(), dst.get(), 1, 1);
  EXPECT_EQ(pixel(dst.get(), 1, 1), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(pixel(dst.get(), 0, 0), (Rgba{0, 0, 200, 255}));
  set_pixel(src.get(), 0, 0, {255, 0, 0, 0});
  blit_blend(src.get(), dst.get(), 0, 0);
  EXPECT_EQ(pixel(dst.get(), 0, 0), (Rgba{0, 0, 200, 255}));  // a clear pixel leaves it
  set_pixel(src.get(), 0, 0, {255, 0, 0, 128});
  blit_blend(src.get(), dst.get(), 0, 1);
  const Rgba half = pixel(dst.get(), 0, 1);
  EXPECT_NEAR(half.r, 128, 1);
  EXPECT_NEAR(half.b, 100, 1);
}

}  // namespace
}  // namespace ks2::client::gfx
