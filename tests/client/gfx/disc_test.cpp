// A face cut to a disc: scaled to the diameter, the face kept inside the disc and every
// pixel outside it clear; nothing for no face or no diameter.
#include <gtest/gtest.h>

#include "client/gfx/shapes.h"

namespace ks2::client::gfx {
namespace {

TEST(Disc, TheFaceIsKeptInsideTheDiscAndClearOutside) {
  Surface face = make_surface({40, 20}, true);
  fill(face.get(), {200, 100, 50, 255});
  Surface d = disc_portrait(face.get(), 16);
  ASSERT_TRUE(d);
  EXPECT_EQ(size_of(d.get()), (Size{16, 16}));
  const std::pair<std::pair<int, int>, bool> points[] = {
      {{8, 8}, true},  {{0, 8}, true},
      {{15, 8}, true}, {{8, 0}, true},  // the middle and the rim's middles
      {{0, 0}, false}, {{15, 15}, false},
      {{1, 2}, false}, {{14, 1}, false},  // the corners
  };
  for (const auto& [p, inside] : points) {
    const Rgba c = pixel(d.get(), p.first, p.second);
    EXPECT_EQ(c, inside ? (Rgba{200, 100, 50, 255}) : (Rgba{0, 0, 0, 0})) << p.first << "," << p.second;
  }
  SDL_BlendMode mode;
  SDL_GetSurfaceBlendMode(d.get(), &mode);
  EXPECT_EQ(mode, SDL_BLENDMODE_BLEND);
  EXPECT_FALSE(disc_portrait(nullptr, 16));
  EXPECT_FALSE(disc_portrait(face.get(), 0));
}

}  // namespace
}  // namespace ks2::client::gfx
