// Guild-war team looks: the tint and outline figures, the statue look, the text colour,
// and the cache's identity rule and bound.
#include "client/world/warteam.h"

#include <gtest/gtest.h>

#include "client/gfx/surface.h"

namespace ks2::client::world::warteam {
namespace {

class WarTeam : public ::testing::Test {
 protected:
  void SetUp() override { testing::reset(); }
  void TearDown() override { testing::reset(); }
};

TEST_F(WarTeam, TintFigures) {
  gfx::Surface f = gfx::make_surface({2, 1}, true);
  gfx::set_pixel(f.get(), 0, 0, {255, 255, 255, 255});
  gfx::set_pixel(f.get(), 1, 0, {0, 0, 0, 200});
  const struct {
    std::int64_t team;
    gfx::Rgba white, black;
  } cases[] = {{BLUE, {208, 226, 254, 255}, {17, 35, 63, 200}},
               {RED, {254, 206, 206, 255}, {63, 15, 15, 200}},
               {7, {254, 254, 254, 255}, {63, 63, 63, 200}}};
  for (const auto& c : cases) {
    auto [m, pad] = marked(f.get(), c.team);
    ASSERT_EQ(pad, 2);
    EXPECT_EQ(gfx::pixel(m.get(), 2, 2), c.white) << c.team;
    EXPECT_EQ(gfx::size_of(m.get()), (gfx::Size{6, 5}));
  }
  EXPECT_EQ(gfx::pixel(statue(f.get(), BLUE).get(), 0, 0), (gfx::Rgba{221, 234, 254, 255}));
  EXPECT_EQ(gfx::size_of(statue(f.get(), BLUE).get()), (gfx::Size{2, 1}));
  EXPECT_EQ(gfx::pixel(f.get(), 0, 0), (gfx::Rgba{255, 255, 255, 255}));  // the source untouched
  EXPECT_EQ(text_colour(BLUE), (Rgb{162, 197, 255}));
  EXPECT_EQ(text_colour(RED), (Rgb{255, 157, 157}));
  EXPECT_EQ(text_colour(0), (Rgb{255, 255, 255}));
}

TEST_F(WarTeam, OutlineIsTheGrownSilhouette) {
  gfx::Surface f = gfx::make_surface({40, 60}, true);
  gfx::set_pixel(f.get(), 20, 30, {0, 0, 0, 255});
  gfx::set_pixel(f.get(), 5, 5, {0, 0, 0, 8});  // too faint to outline
  auto [m, pad] = marked(f.get(), RED);
  EXPECT_EQ(gfx::size_of(m.get()), (gfx::Size{44, 64}));
  for (int dy = -3; dy <= 3; ++dy) {
    for (int dx = -3; dx <= 3; ++dx) {
      const gfx::Rgba p = gfx::pixel(m.get(), 22 + dx, 32 + dy);
      const bool ring = std::abs(dx) <= 2 && std::abs(dy) <= 2 && (dx || dy);
      if (ring) {
        EXPECT_EQ(p, (gfx::Rgba{255, 60, 60, 255})) << dx << "," << dy;
      } else if (dx || dy) {
        EXPECT_EQ(p.a, 0) << dx << "," << dy;
      }
    }
  }
  EXPECT_EQ(gfx::pixel(m.get(), 22, 32), (gfx::Rgba{63, 15, 15, 255}));
  EXPECT_EQ(gfx::pixel(m.get(), 7, 8).a, 0);
}

TEST_F(WarTeam, CacheByIdentityAndBound) {
  gfx::Surface a = gfx::make_surface({1, 1}, true);
  gfx::Surface b = gfx::make_surface({1, 1}, true);
  auto first = marked(a.get(), BLUE).first;
  EXPECT_EQ(marked(a.get(), BLUE).first, first);
  EXPECT_NE(marked(a.get(), RED).first, first);
  EXPECT_NE(marked(b.get(), BLUE).first, first);  // identical pixels, another surface
  statue(a.get(), BLUE);
  EXPECT_EQ(testing::cached(), 4u);

  std::vector<gfx::Surface> frames;
  for (std::size_t i = testing::cached(); i < CACHE_MAX; ++i) {
    frames.push_back(gfx::make_surface({1, 1}, true));
    statue(frames.back().get(), BLUE);
  }
  EXPECT_EQ(testing::cached(), 2048u);
  // Full: the least recently used look goes, not the one just asked for again.
  EXPECT_EQ(marked(a.get(), BLUE).first, first);
  frames.push_back(gfx::make_surface({1, 1}, true));
  statue(frames.back().get(), BLUE);
  EXPECT_EQ(testing::cached(), 2048u);
  EXPECT_EQ(marked(a.get(), BLUE).first, first);
  // The looks of frames nobody holds any more go at the next look made.
  frames.resize(frames.size() - 100);
  statue(b.get(), RED);
  EXPECT_EQ(testing::cached(), 1949u);
}

}  // namespace
}  // namespace ks2::client::world::warteam
