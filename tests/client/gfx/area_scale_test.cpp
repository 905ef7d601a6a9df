#include "client/gfx/area_scale.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "core/error.h"

namespace ks2::client::gfx {
namespace {

// The scale worked out per area gives SDL's own smooth stretch, pixel for pixel, whole or
// an area at a time, growing or shrinking, including the edge rows and columns that read
// the first or the last source pixel alone; an area's reach holds every output pixel that
// a change in it moves.
TEST(AreaScale, ByAreasItIsSdlsSmoothStretch) {
  struct Case {
    Size from, to;
  };
  const Case cases[] = {{{2134, 1600}, {1920, 1440}}, {{889, 667}, {800, 600}}, {{2, 2}, {5, 5}},
                        {{7, 5}, {13, 11}},           {{100, 3}, {50, 2}},       {{300, 200}, {300, 200}},
                        {{55, 77}, {400, 9}}};
  std::mt19937 rng(11);
  const auto same = [](SDL_Surface* a, SDL_Surface* b) {
    for (int y = 0; y < a->h; ++y) {
      if (std::memcmp(static_cast<Uint8*>(a->pixels) + y * a->pitch, static_cast<Uint8*>(b->pixels) + y * b->pitch,
                      static_cast<std::size_t>(a->w) * 4) != 0) {
        return false;
      }
    }
    return true;
  };
  for (const Case& c : cases) {
    const std::string what = std::to_string(c.from.w) + "x" + std::to_string(c.from.h) + " to " +
                             std::to_string(c.to.w) + "x" + std::to_string(c.to.h);
    Surface src = make_surface(c.from, true);
    for (int y = 0; y < c.from.h; ++y) {
      for (int x = 0; x < c.from.w; ++x) {
        const Uint32 v = rng();
        set_pixel(src.get(), x, y, {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                                    static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)});
      }
    }
    Surface sdl = make_surface(c.to, true);
    ASSERT_EQ(SDL_SoftStretchLinear(src.get(), nullptr, sdl.get(), nullptr), 0);
    const SmoothScale scale(c.from, c.to);
    Surface whole = make_surface(c.to, true);
    scale.into(src.get(), whole.get(), {0, 0, c.to.w, c.to.h});
    EXPECT_TRUE(same(whole.get(), sdl.get())) << what;
    // Areas one by one, a grid of them, give the same.
    Surface parts = make_surface(c.to, true);
    const int step_x = std::max(1, c.to.w / 3 + 1), step_y = std::max(1, c.to.h / 4 + 1);
    for (int y = 0; y < c.to.h; y += step_y) {
      for (int x = 0; x < c.to.w; x += step_x) scale.into(src.get(), parts.get(), {x, y, step_x, step_y});
    }
    EXPECT_TRUE(same(parts.get(), sdl.get())) << what;
    // One source pixel changed: the outputs that change lie in its reach.
    const int px = c.from.w / 2, py = c.from.h - 1;
    set_pixel(src.get(), px, py, {1, 2, 3, 4});
    Surface moved = make_surface(c.to, true);
    ASSERT_EQ(SDL_SoftStretchLinear(src.get(), nullptr, moved.get(), nullptr), 0);
    const SDL_Rect reach = scale.reach({px, py, 1, 1});
    for (int y = 0; y < c.to.h; ++y) {
      for (int x = 0; x < c.to.w; ++x) {
        const bool inside = x >= reach.x && x < reach.x + reach.w && y >= reach.y && y < reach.y + reach.h;
        if (!inside) {
          ASSERT_EQ(pixel(moved.get(), x, y), pixel(sdl.get(), x, y)) << what << " at " << x << "," << y;
        }
      }
    }
    scale.into(src.get(), whole.get(), reach);
    EXPECT_TRUE(same(whole.get(), moved.get())) << what;
  }
  EXPECT_THROW(SmoothScale({1, 5}, {4, 4}), core::ValueError);
  Surface wrong = make_surface({3, 3}, true);
  EXPECT_THROW(SmoothScale({2, 2}, {4, 4}).into(wrong.get(), wrong.get(), {0, 0, 4, 4}), core::ValueError);
}

// Changed pixels give the tiles they fall in, clipped to the surface, neighbours in one
// row of tiles joined; equal surfaces give nothing.
TEST(AreaScale, DifferingTiles) {
  Surface a = make_surface({100, 40}, true);
  Surface b = make_surface({100, 40}, true);
  EXPECT_TRUE(differing_tiles(a.get(), b.get(), 32, 16).empty());
  set_pixel(b.get(), 5, 3, {1, 2, 3, 255});
  set_pixel(b.get(), 33, 15, {1, 2, 3, 255});  // the next tile: joined
  set_pixel(b.get(), 99, 39, {1, 2, 3, 255});  // the last, cut tile
  const std::vector<SDL_Rect> tiles = differing_tiles(a.get(), b.get(), 32, 16);
  ASSERT_EQ(tiles.size(), 2u);
  EXPECT_EQ(std::make_tuple(tiles[0].x, tiles[0].y, tiles[0].w, tiles[0].h), std::make_tuple(0, 0, 64, 16));
  EXPECT_EQ(std::make_tuple(tiles[1].x, tiles[1].y, tiles[1].w, tiles[1].h), std::make_tuple(96, 32, 4, 8));
  Surface c = make_surface({10, 10}, true);
  EXPECT_THROW(differing_tiles(a.get(), c.get(), 32, 16), core::ValueError);
}

}  // namespace
}  // namespace ks2::client::gfx
