// Rising numbers, drifting words and pinned frame runs: the worked figures of their
// width, climb, opacity and anchors under the camera; shared glyphs restored; additive
// blits; and golden pictures of a number and of a net frame.
#include <gtest/gtest.h>

#include "client/world/battle/effects.h"
#include "tests/client/world/battle/battle_fixture.h"
#include "tests/support/golden.h"

namespace ks2::client::world::battle {
namespace {

gfx::Surface solid(int w, int h, gfx::Rgba c) {
  gfx::Surface s = gfx::make_surface({w, h}, true);
  gfx::fill(s.get(), c);
  return s;
}

std::array<gfx::Surface, 10> glyphs(const std::array<int, 10>& widths, int h = 20) {
  std::array<gfx::Surface, 10> out;
  for (std::size_t i = 0; i < 10; ++i) {
    const auto v = static_cast<std::uint8_t>(40 + 20 * i);
    out[i] = solid(widths[i], h, {255, v, 0, 255});
  }
  return out;
}

// The leftmost and rightmost columns of `s` holding a pixel other than black.
std::pair<int, int> span_of(SDL_Surface* s) {
  int lo = s->w, hi = -1;
  for (int y = 0; y < s->h; ++y) {
    for (int x = 0; x < s->w; ++x) {
      const gfx::Rgba p = gfx::pixel(s, x, y);
      if (p.r || p.g || p.b) {
        lo = std::min(lo, x);
        hi = std::max(hi, x);
      }
    }
  }
  return {lo, hi};
}

TEST(FloatingNumber, WorkedFigures) {
  auto digits = glyphs({10, 12, 8, 8, 8, 8, 8, 8, 8, 8});
  FloatingNumber n(digits, 100, 200, "01");
  // Glyphs of 10 and 12 overlap by 4: 18 wide, from ax - 9.
  gfx::Surface field = gfx::make_surface({300, 300}, false);
  n.draw(field.get(), 0);
  EXPECT_EQ(span_of(field.get()), (std::pair<int, int>{91, 108}));
  // At 0.3 s the bottom has risen 24 pixels; it holds at 44 from 0.55 s.
  n.t = 0.3;
  EXPECT_DOUBLE_EQ(n.rise(), 24.0);
  n.t = 0.9;
  EXPECT_DOUBLE_EQ(n.rise(), 44.0);
  n.t = 1.225;
  EXPECT_EQ(n.opacity(), 127);
  n.t = 1.0;
  EXPECT_EQ(n.opacity(), 255);
  // The update that reaches NUMBER_T ends it.
  n.t = 0.0;
  EXPECT_TRUE(n.update(1.39));
  EXPECT_FALSE(n.update(0.01));
  // Shared glyphs are back at full opacity after a faded draw.
  n.t = 1.3;
  n.draw(field.get(), 0);
  for (const auto& g : digits) {
    Uint8 a = 0;
    SDL_GetSurfaceAlphaMod(g.get(), &a);
    EXPECT_EQ(a, 255);
  }
  // A sign is skipped; a text without digits draws nothing and still lives.
  gfx::Surface blank = gfx::make_surface({300, 300}, false);
  FloatingNumber none(digits, 100, 200, "-");
  none.draw(blank.get(), 0);
  EXPECT_EQ(span_of(blank.get()).second, -1);
  EXPECT_TRUE(none.update(1.0));
}

using test_fixture::BattleFixture;
using Markers = BattleFixture;

TEST_F(Markers, AnchorsAndTheCamera) {
  auto s = scene();
  Unit* u = probe(*s)._unit_by_id(900);
  auto digits = glyphs({10, 10, 10, 10, 10, 10, 10, 10, 10, 10});
  const double gx = u->pos[0];
  const double gy = u->pos[1];
  FloatingNumber pinned(digits, gx + 5, gy - 40, "7", u);
  FloatingNumber screen(digits, 50.7, 60.2, "7");
  EXPECT_DOUBLE_EQ(pinned.dx, 5.0);
  EXPECT_DOUBLE_EQ(pinned.dy, -40.0);
  const auto [x0, y0] = pinned._at(0);
  u->pos[0] -= 30;
  EXPECT_EQ(pinned._at(0), (std::pair<int, int>{x0 - 30, y0}));
  EXPECT_EQ(pinned._at(100), (std::pair<int, int>{x0 - 130, y0}));
  EXPECT_EQ(screen._at(100), (std::pair<int, int>{50, 60}));
}

TEST(FloatingSprite, LifeCurve) {
  FloatingSprite w(solid(30, 12, {255, 255, 255, 255}), 100, 100, 0.8, 26.0);
  w.t = 0.5;
  EXPECT_EQ(w.opacity(), 255);
  w.t = 0.7;
  EXPECT_EQ(w.opacity(), 102);
  gfx::Surface field = gfx::make_surface({200, 200}, false);
  w.draw(field.get(), 0);
  // Its centre is 22.75 pixels up, drawn at the truncated height: top at 100 - 22 - 6.
  EXPECT_NEAR(gfx::pixel(field.get(), 85, 71).r, 102, 1);
  EXPECT_EQ(gfx::pixel(field.get(), 85, 70).r, 0);
  Uint8 a = 0;
  SDL_GetSurfaceAlphaMod(w.surf.get(), &a);
  EXPECT_EQ(a, 255);
  w.t = 0.0;
  EXPECT_TRUE(w.update(0.79));
  EXPECT_FALSE(w.update(0.02));
}

TEST(TimedSprite, FramesFlipAndAdditiveBlits) {
  std::vector<Anchored> art;
  for (int i = 0; i < 4; ++i) art.push_back({solid(40, 40, {0, 0, 0, 255}), 10, 30});
  std::vector<const Anchored*> run;
  for (const Anchored& a : art) run.push_back(&a);
  TimedSprite ts(run, 100, 100, 0.4);
  for (const auto& [t, want] :
       std::vector<std::pair<double, std::size_t>>{{0.05, 0}, {0.15, 1}, {0.25, 2}, {0.35, 3}}) {
    ts.t = t;
    EXPECT_EQ(ts.index(), want) << t;
  }
  ts.t = 0.35;
  EXPECT_TRUE(ts.update(0.04));
  EXPECT_FALSE(ts.update(0.02));

  // Additive: black adds nothing; (200, 100, 0) over (100, 100, 100) gives (255, 200, 100).
  gfx::Surface field = gfx::make_surface({200, 200}, false);
  gfx::fill(field.get(), {100, 100, 100, 255});
  TimedSprite black({&art[0]}, 100, 100, 0.3);
  black.draw(field.get(), 0);
  EXPECT_EQ(gfx::pixel(field.get(), 95, 80), (gfx::Rgba{100, 100, 100, 255}));
  Anchored warm{solid(4, 4, {200, 100, 0, 0}), 0, 0};
  TimedSprite add({&warm}, 10, 10, 0.3);
  add.draw(field.get(), 0);
  EXPECT_EQ(gfx::pixel(field.get(), 11, 11), (gfx::Rgba{255, 200, 100, 255}));

  // A flipped frame of width 40 anchored at (10, 30) goes to (x - 30, y - 30).
  gfx::Surface flat = gfx::make_surface({200, 200}, false);
  Anchored white{solid(40, 40, {255, 255, 255, 255}), 10, 30};
  TimedSprite flipped({&white}, 100, 100, 0.3, true, false);
  flipped.draw(flat.get(), 0);
  EXPECT_EQ(span_of(flat.get()), (std::pair<int, int>{70, 109}));
  EXPECT_EQ(gfx::pixel(flat.get(), 70, 70).r, 255);
  EXPECT_EQ(gfx::pixel(flat.get(), 70, 69).r, 0);
}

TEST(FloatingGolden, ANumberAndANetFrame) {
  // Digits shaded top to bottom so the golden shows their order and overlap.
  std::array<gfx::Surface, 10> digits;
  for (std::size_t i = 0; i < 10; ++i) {
    digits[i] = gfx::make_surface({12, 18}, true);
    for (int y = 0; y < 18; ++y) {
      for (int x = 0; x < 12; ++x) {
        const bool ink = x == 0 || x == 11 || y == 0 || y == 17 || (x + y + static_cast<int>(i)) % 5 == 0;
        if (ink) gfx::set_pixel(digits[i].get(), x, y, {255, static_cast<std::uint8_t>(60 + 19 * i), 0, 255});
      }
    }
  }
  gfx::Surface field = gfx::make_surface({120, 80}, false);
  gfx::fill(field.get(), {30, 40, 60, 255});
  FloatingNumber n(digits, 60, 70, "1234");
  n.t = 0.2;
  n.draw(field.get(), 0);
  FloatingNumber fading(digits, 25, 75, "90");
  fading.t = 1.2;
  fading.draw(field.get(), 0);
  EXPECT_TRUE(test::matches_golden(field.get(), "battle_floating_number"));

  gfx::Surface net_field = gfx::make_surface({80, 80}, false);
  gfx::fill(net_field.get(), {20, 60, 20, 255});
  std::vector<Anchored> web;
  for (int k = 0; k < 2; ++k) {
    gfx::Surface f = gfx::make_surface({30, 30}, true);
    for (int i = 0; i < 30; ++i) {
      gfx::set_pixel(f.get(), i, (i + 10 * k) % 30, {230, 230, 230, 200});
      gfx::set_pixel(f.get(), 29 - i, (i + 10 * k) % 30, {230, 230, 230, 200});
      gfx::set_pixel(f.get(), i, 15, {200, 200, 255, 255});
    }
    web.push_back({std::move(f), 15, 15});
  }
  TimedSprite net({&web[0], &web[1]}, 40, 40, WEB_T, false, false);
  net.t = WEB_T * 0.75;
  net.draw(net_field.get(), 0);
  EXPECT_TRUE(test::matches_golden(net_field.get(), "battle_net_frame"));
}

}  // namespace
}  // namespace ks2::client::world::battle
