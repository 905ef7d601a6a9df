#include "client/gfx/area_scale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "client/gfx/shapes.h"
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
                        {{7, 5}, {13, 11}},           {{100, 3}, {50, 2}},      {{300, 200}, {300, 200}},
                        {{55, 77}, {400, 9}}};
  std::mt19937 rng(11);
  const auto same = [](SDL_Surface* a, SDL_Surface* b) {
    for (int y = 0; y < a->h; ++y) {
      if (std::memcmp(static_cast<Uint8*>(a->pixels) + y * a->pitch,
                      static_cast<Uint8*>(b->pixels) + y * b->pitch,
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
        set_pixel(src.get(), x, y,
                  {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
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

// Every drawing call tells an open DrawnAreas of its target where it wrote: no pixel
// changes outside the areas told, whichever call drew it and however far it reached past
// the edges; another surface's drawing is not told to it. The tiles the areas touch hold
// every pixel it changed.
TEST(AreaScale, EveryDrawingTellsWhereItWrote) {
  const Size size{120, 80};
  std::mt19937 rng(5);
  const auto noise = [&](Size sz, bool alpha) {
    Surface s = make_surface(sz, alpha);
    for (int y = 0; y < sz.h; ++y) {
      for (int x = 0; x < sz.w; ++x) {
        const Uint32 v = rng();
        set_pixel(s.get(), x, y,
                  {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                   static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)});
      }
    }
    return s;
  };
  Surface ground = noise(size, false);
  Surface sprite = noise({30, 20}, true);
  Surface opaque = noise({30, 20}, false);
  Surface big = noise(size, false);
  Surface small = noise({60, 40}, false);
  const SmoothScale up({60, 40}, size);
  struct Case {
    const char* what;
    std::function<void(SDL_Surface*)> draw;
  };
  const Case cases[] = {
      {"a blend past the left edge", [&](SDL_Surface* d) { blit_blend(sprite.get(), d, -7, 30); }},
      {"an added picture past the bottom", [&](SDL_Surface* d) { add_onto(sprite.get(), d, 50, 70); }},
      {"a picture laid over", [&](SDL_Surface* d) { blit_over(sprite.get(), d, 100, -5); }},
      {"a copy", [&](SDL_Surface* d) { blit_copy(opaque.get(), d, 40, 10); }},
      {"a copied rectangle",
       [&](SDL_Surface* d) {
         blit_rect(big.get(), {10, 10, 30, 12}, d, 70, 50);
       }},
      {"a shown area",
       [&](SDL_Surface* d) {
         copy_shown(big.get(), d, {5, 60, 20, 30});
       }},
      {"a faded copy", [&](SDL_Surface* d) { blit_opacity(big.get(), d, 90); }},
      {"blended areas",
       [&](SDL_Surface* d) {
         blit_blend_areas(big.get(), d, {{0, 0, 9, 9}, {60, 30, 5, 40}});
       }},
      {"a filled box",
       [&](SDL_Surface* d) {
         fill_rect(d, {110, 70, 20, 20}, {1, 2, 3, 255});
       }},
      {"a line",
       [&](SDL_Surface* d) {
         line(d, {3, 77}, {90, 2}, {9, 9, 9, 255}, 3);
       }},
      {"a rounded box",
       [&](SDL_Surface* d) {
         fill_rounded(d, {20, 20, 30, 20}, 6, {7, 7, 7, 255});
       }},
      {"a pixel",
       [&](SDL_Surface* d) {
         set_pixel(d, 119, 0, {0, 0, 0, 0});
       }},
      {"a tint",
       [&](SDL_Surface* d) {
         multiply(d, {200, 100, 50, 255});
       }},
      {"an area of a scale",
       [&](SDL_Surface* d) {
         up.into(small.get(), d, {33, 21, 17, 9});
       }},
  };
  Surface other = make_surface(size, false);
  for (const Case& c : cases) {
    Surface drawn = copy_surface(ground.get());
    std::vector<SDL_Rect> areas;
    {
      DrawnAreas told(drawn.get());
      DrawnAreas elsewhere(other.get());
      c.draw(drawn.get());
      EXPECT_TRUE(elsewhere.areas().empty()) << c.what;
      areas = told.areas();
    }
    const std::vector<SDL_Rect> touched = covering_tiles(areas, size, 32, 16);
    bool changed = false;
    for (int y = 0; y < size.h; ++y) {
      for (int x = 0; x < size.w; ++x) {
        if (pixel(drawn.get(), x, y) == pixel(ground.get(), x, y)) continue;
        changed = true;
        const SDL_Point p{x, y};
        const auto holds = [&](const SDL_Rect& r) { return SDL_PointInRect(&p, &r); };
        ASSERT_TRUE(std::any_of(areas.begin(), areas.end(), holds)) << c.what << " at " << x << "," << y;
        ASSERT_TRUE(std::any_of(touched.begin(), touched.end(), holds))
            << c.what << " tile at " << x << "," << y;
      }
    }
    EXPECT_TRUE(changed) << c.what;
  }
  // Drawing with none open is told to nobody; the tiles of areas are clipped and joined.
  fill_rect(other.get(), {0, 0, 5, 5}, {1, 1, 1, 255});
  const std::vector<SDL_Rect> tiles =
      covering_tiles({{5, 3, 1, 1}, {33, 15, 2, 2}, {99, 39, 40, 40}}, {100, 40}, 32, 16);
  ASSERT_EQ(tiles.size(), 3u);
  EXPECT_EQ(std::make_tuple(tiles[0].x, tiles[0].y, tiles[0].w, tiles[0].h), std::make_tuple(0, 0, 64, 16));
  EXPECT_EQ(std::make_tuple(tiles[1].x, tiles[1].y, tiles[1].w, tiles[1].h), std::make_tuple(32, 16, 32, 16));
  EXPECT_EQ(std::make_tuple(tiles[2].x, tiles[2].y, tiles[2].w, tiles[2].h), std::make_tuple(96, 32, 4, 8));
}

}  // namespace
}  // namespace ks2::client::gfx
