// A death burst's worked figures: margins and image sizes, no piece lost, the stages
// thinning, the same frame breaking the same way, its life and stage clock; and the cap
// on live bursts.
#include <gtest/gtest.h>

#include "client/world/battle/effects.h"
#include "tests/client/world/battle/battle_fixture.h"

namespace ks2::client::world::battle {
namespace {

using namespace test_fixture;

gfx::Surface figure(int w, int h, int opaque_every = 1) {
  gfx::Surface s = gfx::make_surface({w, h}, true);
  int k = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (k++ % opaque_every == 0)
        gfx::set_pixel(s.get(), x, y, {static_cast<std::uint8_t>(x), 90, 200, 255});
    }
  }
  return s;
}

int lit(SDL_Surface* s) {
  int n = 0;
  for (int y = 0; y < s->h; ++y) {
    for (int x = 0; x < s->w; ++x) n += gfx::pixel(s, x, y).a == 255 ? 1 : 0;
  }
  return n;
}

TEST(PixelShatter, Margins) {
  struct Case {
    int w, h, iw, ih;
  };
  for (const Case& c :
       std::vector<Case>{{100, 80, 240, 192}, {9, 9, 21, 21}, {10, 10, 24, 24}, {1, 1, 13, 13}}) {
    gfx::Surface f = figure(c.w, c.h);
    PixelShatter p(f.get(), 50, 60);
    EXPECT_EQ(p.stages[0]->w, c.iw) << c.w;
    EXPECT_EQ(p.stages[0]->h, c.ih) << c.h;
    EXPECT_EQ(p.x, 50 - (c.iw - c.w) / 2);
    EXPECT_EQ(p.y, 60 - (c.ih - c.h) / 2);
  }
}

TEST(PixelShatter, StagesThinAndRepeat) {
  gfx::Surface f = figure(40, 30);
  PixelShatter a(f.get(), 0, 0);
  PixelShatter b(f.get(), 0, 0);
  int prev = 1 << 30;
  for (int k = 0; k < SHATTER_STAGES; ++k) {
    const int n = lit(a.stages[static_cast<std::size_t>(k)].get());
    EXPECT_LE(n, prev) << k;
    prev = n;
    EXPECT_TRUE(gfx::same_pixels(a.stages[static_cast<std::size_t>(k)].get(),
                                 b.stages[static_cast<std::size_t>(k)].get()));
  }
  // The fullest stage holds nearly every piece (two may share a pixel); the last about
  // one in eight.
  EXPECT_GT(lit(a.stages[0].get()), 40 * 30 / 2);
  EXPECT_LT(lit(a.stages[7].get()), 40 * 30 / 4);
  EXPECT_GT(lit(a.stages[7].get()), 0);

  // Nothing above opacity 8: eight empty stages, still a life of DEATH_SHATTER_T.
  gfx::Surface ghost = gfx::make_surface({20, 20}, true);
  gfx::fill(ghost.get(), {255, 255, 255, 8});
  PixelShatter g(ghost.get(), 0, 0);
  for (const auto& st : g.stages) EXPECT_EQ(lit(st.get()), 0);
  EXPECT_TRUE(g.update(0.12));
  EXPECT_FALSE(g.update(0.01));
}

TEST(PixelShatter, StageClock) {
  gfx::Surface f = figure(10, 10);
  PixelShatter p(f.get(), 0, 0);
  for (int k = 0; k < 8; ++k) {
    p.t = k / 60.0;
    EXPECT_EQ(p.stage(), k);
  }
  p.t = 0.0;
  EXPECT_FALSE(p.update(0.13)) << "one large step ends it";
}

TEST_F(BattleFixture, AtMostTenDeathBurstsLive) {
  auto s = scene();
  gfx::Surface f = figure(20, 20);
  ShownFrame frame{f.get(), 10, 20, 0};
  for (std::size_t i = 0; i < MAX_DEATH_BURSTS; ++i) {
    auto b = probe(*s)._death_burst(frame, 0, 0);
    ASSERT_TRUE(b);
    probe(*s).shatters().push_back(std::move(b));
  }
  EXPECT_FALSE(probe(*s)._death_burst(frame, 0, 0));
  s->update(DEATH_SHATTER_T);
  EXPECT_TRUE(probe(*s).shatters().empty());
  EXPECT_TRUE(probe(*s)._death_burst(frame, 0, 0));
}

}  // namespace
}  // namespace ks2::client::world::battle
