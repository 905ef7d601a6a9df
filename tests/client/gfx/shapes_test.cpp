#include "client/gfx/shapes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

namespace ks2::client::gfx {
namespace {

constexpr Rgba INK{200, 10, 10, 255};
constexpr Rgba GROUND{0, 0, 0, 255};

// The surface's inked pixels as rows of '#' and '.'.
std::string picture(SDL_Surface* s) {
  std::string out;
  for (int y = 0; y < s->h; ++y) {
    for (int x = 0; x < s->w; ++x) out += pixel(s, x, y) == INK ? '#' : '.';
    out += '\n';
  }
  return out;
}

Surface blank(int w, int h) {
  Surface s = make_surface({w, h}, false);
  fill(s.get(), GROUND);
  return s;
}

TEST(Shapes, DrawnFigures) {
  struct Case {
    const char* name;
    int w, h;
    void (*draw)(SDL_Surface*);
    const char* want;
  };
  const Case cases[] = {
      {"three-pixel polyline with a joint", 7, 6,
       [](SDL_Surface* s) {
         const SDL_Point pts[] = {{1, 1}, {4, 1}, {4, 4}};
         polyline(s, pts, INK, 3);
       },
       "######.\n######.\n######.\n...###.\n...###.\n...###.\n"},
      {"diamond", 9, 9,
       [](SDL_Surface* s) {
         const SDL_Point pts[] = {{4, 1}, {7, 4}, {4, 7}, {1, 4}};
         fill_polygon(s, pts, INK);
       },
       ".........\n....#....\n...###...\n..#####..\n.#######.\n..#####..\n...###...\n....#....\n.........\n"},
      {"pill outline", 12, 7,
       [](SDL_Surface* s) {
         outline_rounded(s, {0, 0, 12, 7}, 3, INK);
       },
       ".##########.\n##........##\n#..........#\n#..........#\n#..........#\n##........##\n.##########.\n"},
      {"pill clipped at the edge", 6, 5,
       [](SDL_Surface* s) {
         fill_rounded(s, {-3, 0, 9, 5}, 2, INK);
       },
       "#####.\n######\n######\n######\n#####.\n"},
      {"square outline", 4, 4,
       [](SDL_Surface* s) {
         outline_rect(s, {0, 0, 4, 4}, INK);
       },
       "####\n#..#\n#..#\n####\n"},
  };
  for (const auto& c : cases) {
    Surface s = blank(c.w, c.h);
    c.draw(s.get());
    EXPECT_EQ(picture(s.get()), c.want) << c.name << "\n" << picture(s.get());
  }
}

TEST(Shapes, AreaReductionAveragesEveryPixel) {
  // A one-pixel checkerboard of black and white reduced by 4 is an even grey everywhere
  // (a bilinear scale picks samples and aliases into black or white).
  Surface board = make_surface({400, 300}, false);
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) {
      const std::uint8_t v = (x + y) % 2 ? 255 : 0;
      set_pixel(board.get(), x, y, {v, v, v, 255});
    }
  Surface small = scale_area(board.get(), {100, 75});
  ASSERT_EQ(size_of(small.get()), (Size{100, 75}));
  for (int y = 0; y < 75; y += 7)
    for (int x = 0; x < 100; x += 9) EXPECT_NEAR(pixel(small.get(), x, y).r, 128, 1) << x << "," << y;
  // A fractional step weighs the pixels it only partly covers: 3 columns into 2.
  Surface three = make_surface({3, 1}, false);
  set_pixel(three.get(), 0, 0, {0, 0, 0, 255});
  set_pixel(three.get(), 1, 0, {90, 90, 90, 255});
  set_pixel(three.get(), 2, 0, {210, 210, 210, 255});
  Surface two = scale_area(three.get(), {2, 1});
  EXPECT_EQ(pixel(two.get(), 0, 0).r, 30);   // (0 + 90 / 2) / 1.5
  EXPECT_EQ(pixel(two.get(), 1, 0).r, 170);  // (45 + 210) / 1.5
  // Enlarging falls back to the smooth scale; the size is what was asked.
  EXPECT_EQ(size_of(scale_area(three.get(), {6, 2}).get()), (Size{6, 2}));
}

// Every drawer keeps inside the surface's clip rectangle, as SDL's own blits and fills do:
// a frame drawn again in parts, clipped to each part, leaves the rest as it was.
TEST(Shapes, DrawersKeepInsideTheClipRectangle) {
  Surface ink = make_surface({8, 8}, true);
  fill(ink.get(), INK);
  const SDL_Point corners[] = {{-2, -2}, {10, -2}, {10, 10}, {-2, 10}};
  const std::pair<const char*, std::function<void(SDL_Surface*)>> drawers[] = {
      {"fill", [](SDL_Surface* s) { fill(s, INK); }},
      {"fill_rect",
       [](SDL_Surface* s) {
         fill_rect(s, {-1, -1, 10, 10}, INK);
       }},
      {"fill_rounded",
       [](SDL_Surface* s) {
         fill_rounded(s, {-1, -1, 10, 10}, 2, INK);
       }},
      {"fill_polygon", [&](SDL_Surface* s) { fill_polygon(s, corners, INK); }},
      {"blit_over", [&](SDL_Surface* s) { blit_over(ink.get(), s, 0, 0); }},
      {"blit_blend", [&](SDL_Surface* s) { blit_blend(ink.get(), s, 0, 0); }},
      {"add_onto", [&](SDL_Surface* s) { add_onto(ink.get(), s, 0, 0); }},
  };
  const std::string inside =
      "........\n"
      "........\n"
      "..###...\n"
      "..###...\n"
      "........\n"
      "........\n"
      "........\n"
      "........\n";
  for (const auto& [name, draw] : drawers) {
    SCOPED_TRACE(name);
    Surface s = blank(8, 8);
    const SDL_Rect clip{2, 2, 3, 2};
    SDL_SetClipRect(s.get(), &clip);
    draw(s.get());
    SDL_SetClipRect(s.get(), nullptr);
    EXPECT_EQ(picture(s.get()), inside);
  }
}

}  // namespace
}  // namespace ks2::client::gfx
