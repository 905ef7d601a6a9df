// The per-pixel blends SDL's blend modes do not offer: multiply and saturating add with
// alpha kept, and the straight-alpha "over" used to build pictures on clear surfaces.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "client/gfx/surface.h"

namespace ks2::client::gfx {
namespace {

TEST(Blends, MultiplyAndAddKeepAlpha) {
  Surface s = make_surface({2, 1}, true);
  set_pixel(s.get(), 0, 0, {255, 200, 100, 77});
  set_pixel(s.get(), 1, 0, {0, 250, 10, 255});
  multiply_rgb(s.get(), 255, 70, 0);
  EXPECT_EQ(pixel(s.get(), 0, 0), (Rgba{255, 55, 0, 77}));
  add_rgb(s.get(), 110, 10, 5);
  EXPECT_EQ(pixel(s.get(), 0, 0), (Rgba{255, 65, 5, 77}));
  EXPECT_EQ(pixel(s.get(), 1, 0), (Rgba{110, 79, 5, 255}));
}

// Every channel value takes the add held at 255, in the pixels of a row's four-pixel steps
// and in those past them alike; alpha is kept.
TEST(Blends, AddSaturatesEveryValue) {
  for (const auto& [r, g, b] :
       {std::array<std::uint8_t, 3>{1, 0, 0}, {12, 0, 24}, {0, 7, 200}, {255, 255, 255}}) {
    Surface s = make_surface({7, 256}, true);
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 7; ++x) {
        const auto v = static_cast<std::uint8_t>(y), w = static_cast<std::uint8_t>(255 - y);
        set_pixel(s.get(), x, y,
                  {v, w, static_cast<std::uint8_t>(v ^ (x * 37)), static_cast<std::uint8_t>(x * 40)});
      }
    Surface before = copy_surface(s.get());
    add_rgb(s.get(), r, g, b);
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 7; ++x) {
        const Rgba was = pixel(before.get(), x, y);
        const auto sat = [](int v, int add) { return static_cast<std::uint8_t>(std::min(255, v + add)); };
        ASSERT_EQ(pixel(s.get(), x, y), (Rgba{sat(was.r, r), sat(was.g, g), sat(was.b, b), was.a}))
            << x << "," << y << " + " << int(r) << "," << int(g) << "," << int(b);
      }
  }
}

TEST(Blends, Over) {
  const struct {
    Rgba src, dst, want;
  } cases[] = {
      {{10, 20, 30, 255}, {0, 0, 0, 0}, {10, 20, 30, 255}},      // opaque replaces
      {{10, 20, 30, 0}, {1, 2, 3, 4}, {1, 2, 3, 4}},             // clear leaves
      {{200, 100, 0, 128}, {0, 0, 0, 0}, {200, 100, 0, 128}},    // onto clear: the source itself
      {{255, 0, 0, 128}, {0, 0, 255, 255}, {128, 0, 127, 255}},  // onto opaque: an ordinary blend
      {{255, 0, 0, 128}, {0, 0, 255, 128}, {170, 0, 85, 192}},   // both half: over
  };
  for (const auto& c : cases) {
    Surface src = make_surface({1, 1}, true);
    Surface dst = make_surface({1, 1}, true);
    set_pixel(src.get(), 0, 0, c.src);
    set_pixel(dst.get(), 0, 0, c.dst);
    blit_over(src.get(), dst.get());
    const Rgba got = pixel(dst.get(), 0, 0);
    for (auto [a, b] :
         {std::pair{got.r, c.want.r}, {got.g, c.want.g}, {got.b, c.want.b}, {got.a, c.want.a}}) {
      EXPECT_NEAR(a, b, 1) << int(c.src.a) << "/" << int(c.dst.a);
    }
  }
  // Clipped at every edge.
  Surface src = make_surface({4, 4}, true);
  fill(src.get(), {9, 9, 9, 255});
  Surface dst = make_surface({3, 3}, true);
  blit_over(src.get(), dst.get(), -2, 2);
  EXPECT_EQ(pixel(dst.get(), 1, 2), (Rgba{9, 9, 9, 255}));
  EXPECT_EQ(pixel(dst.get(), 2, 2), (Rgba{0, 0, 0, 0}));
  EXPECT_EQ(pixel(dst.get(), 0, 1), (Rgba{0, 0, 0, 0}));
}

TEST(Blends, KeepAliveHoldsTheSurface) {
  Surface s = make_surface({1, 1}, true);
  std::shared_ptr<SDL_Surface> held = keep_alive(s.get());
  SDL_Surface* raw = s.get();
  s.reset();  // the owner lets go; the pixels stay readable through the reference
  set_pixel(held.get(), 0, 0, {1, 2, 3, 4});
  EXPECT_EQ(held.get(), raw);
  EXPECT_EQ(pixel(held.get(), 0, 0), (Rgba{1, 2, 3, 4}));
}

// Adding a picture tinted on the way gives the pixels of adding a tinted copy of it, for
// every source value, over a destination near and at the cap, clipped at the edge.
TEST(Blends, TintedAddIsTheAddOfATintedCopy) {
  Surface src = make_surface({9, 256}, true);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 9; ++x) {
      const auto v = static_cast<std::uint8_t>(y);
      set_pixel(src.get(), x, y,
                {v, static_cast<std::uint8_t>(255 - y), static_cast<std::uint8_t>(v ^ (x * 29)),
                 static_cast<std::uint8_t>(x * 30)});
    }
  for (const Rgba tint :
       {Rgba{255, 255, 255, 255}, Rgba{0, 0, 0, 255}, Rgba{199, 230, 255, 255}, Rgba{1, 128, 254, 9}}) {
    Surface tinted = copy_surface(src.get());
    multiply(tinted.get(), {tint.r, tint.g, tint.b, 255});
    Surface want = make_surface({12, 256}, true), got = make_surface({12, 256}, true);
    for (Surface* d : {&want, &got})
      for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 12; ++x)
          set_pixel(d->get(), x, y,
                    {static_cast<std::uint8_t>(x * 23), 250, static_cast<std::uint8_t>(y), 77});
    add_onto(tinted.get(), want.get(), 5, 0);
    add_onto_tinted(src.get(), got.get(), 5, 0, tint);
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 12; ++x)
        ASSERT_EQ(pixel(got.get(), x, y), pixel(want.get(), x, y)) << x << "," << y;
  }
}

}  // namespace
}  // namespace ks2::client::gfx
