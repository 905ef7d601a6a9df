/*
 * Checks the surface operations pixel by pixel against an answer reached another way: values
 * worked by hand, a per-channel formula written out in the test, or SDL's own blit onto a twin
 * target. Tests that use SDL as the reference give both sides equal grounds and the same clip, so
 * any difference comes from the drawing call. The blend tests share three helpers: one builds a
 * layer with mixed alphas, one a patterned ground, and one runs SDL's blit. Random input comes
 * from generators with fixed seeds, so a failing run can be repeated.
 */
#include "client/gfx/surface.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <random>
#include <tuple>
#include <vector>

namespace ks2::client::gfx {
namespace {

// Changed pixels give the bands of 16 rows they fall in, cut to the columns that changed;
// touching bands merge; equal surfaces give nothing.
TEST(Surface, DifferingAreas) {
  // Both start wholly clear, so they are equal until the first pixel is set.
  Surface a = make_surface({64, 64}, true);
  Surface b = make_surface({64, 64}, true);
  EXPECT_TRUE(differing_areas(a.get(), b.get()).empty());
  set_pixel(b.get(), 5, 3, {1, 2, 3, 255});
  set_pixel(b.get(), 9, 20, {1, 2, 3, 255});   // the next band: merged with the first
  set_pixel(b.get(), 40, 50, {1, 2, 3, 255});  // a band apart
  const std::vector<SDL_Rect> areas = differing_areas(a.get(), b.get());
  ASSERT_EQ(areas.size(), 2u);
  // Row 3 lies in band 0..15 and row 20 in band 16..31. Their one-column areas at 5 and 9 join
  // into columns 5..9, which is x 5, width 5, height 32. Row 50 lies in band 48..63, and the
  // unchanged band 32..47 keeps it from merging.
  EXPECT_EQ(std::make_tuple(areas[0].x, areas[0].y, areas[0].w, areas[0].h), std::make_tuple(5, 0, 5, 32));
  EXPECT_EQ(std::make_tuple(areas[1].x, areas[1].y, areas[1].w, areas[1].h), std::make_tuple(40, 48, 1, 16));
}

// On scattered changes, within the whole surface or a part of it, the bands are those of a
// plain scan: each band of 16 rows cut to the first and the last column any of its rows
// changed in, touching bands merged. Widths that are not a multiple of four and changes in
// the first and last columns reach the ends of the row scans.
TEST(Surface, DifferingAreasMatchAPlainScan) {
  // The slow reference looks at every pixel. Its bands are counted from the top of the area asked
  // for, not from row 0: an area of 40 rows from row 5 gives bands 5..20, 21..36 and 37..44.
  const auto plain = [](const SDL_Surface* a, const SDL_Surface* b, SDL_Rect in) {
    std::vector<SDL_Rect> out;
    for (int y0 = in.y; y0 < in.y + in.h; y0 += 16) {
      // The last band may be short: 70 rows end with a band of six, 64..69.
      const int y1 = std::min(in.y + in.h, y0 + 16);
      // The span starts inside out, left bound at the right edge and right bound at the left edge.
      // A band without changes keeps x1 <= x0 and is skipped, while a single changed pixel gives a
      // width of 1.
      int x0 = in.x + in.w, x1 = in.x;
      for (int y = y0; y < y1; ++y)
        for (int x = in.x; x < in.x + in.w; ++x)
          if (pixel(a, x, y) != pixel(b, x, y)) x0 = std::min(x0, x), x1 = std::max(x1, x + 1);
      if (x1 <= x0) continue;
      const SDL_Rect band{x0, y0, x1 - x0, y1 - y0};
      // Bands come from top to bottom, so only the last area can touch the new one.
      if (!out.empty() && out.back().y + out.back().h == y0) {
        // The union spans the columns of both bands, so a merged area can hold columns that did
        // not change in one of them.
        out.back() = rect_union(out.back(), band);
      } else {
        out.push_back(band);
      }
    }
    return out;
  };
  std::mt19937 rng(11);
  for (const int w : {1, 3, 4, 5, 17, 64, 131}) {
    for (const int changes : {1, 3, 40}) {
      Surface a = make_surface({w, 70}, true), b = make_surface({w, 70}, true);
      for (int i = 0; i < changes; ++i) {
        // The first change goes to the first column and the second to the last, so both ends of a
        // row are reached whatever the generator gives. At width 1 they are the same column.
        const int x = i == 0 ? 0 : i == 1 ? w - 1 : static_cast<int>(rng() % static_cast<unsigned>(w));
        // Red is at least 1, so the pixel differs from the clear one even though its alpha stays
        // 0. A comparison that passed over transparent pixels would fail here.
        set_pixel(b.get(), x, static_cast<int>(rng() % 70u), {Uint8(1 + rng() % 255), 0, 0, 255});
      }
      // The second area leaves out the left third and the rows outside 5..44, so changes there
      // must not show in the result.
      for (const SDL_Rect within : {SDL_Rect{0, 0, w, 70}, SDL_Rect{w / 3, 5, w - w / 3, 40}}) {
        SCOPED_TRACE(::testing::Message() << w << " wide, " << changes << " changes, from x " << within.x);
        const std::vector<SDL_Rect> got = differing_areas(a.get(), b.get(), within);
        const std::vector<SDL_Rect> want = plain(a.get(), b.get(), within);
        // The sizes must agree before the loop below indexes both lists.
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
          EXPECT_EQ(std::make_tuple(got[i].x, got[i].y, got[i].w, got[i].h),
                    std::make_tuple(want[i].x, want[i].y, want[i].w, want[i].h));
        }
      }
    }
  }
}

// A rectangle copied by rows lands where SDL's own blit puts it, clipped the same way (to
// the source, then to the target's clip rectangle); a blending source goes through SDL.
TEST(Surface, AScrollMovesEveryPixelThatStaysInside) {
  // Rows end to end, and rows with room after them (over a wider surface's pixels): each
  // pixel whose old place is inside holds what was there, whatever the move.
  constexpr int W = 37, H = 23;
  // The second view borrows these pixels and does not own them. This surface is declared first so
  // that it is destroyed after the view. Its five extra columns are the room between one row's end
  // and the next row's start.
  Surface wide = make_surface({W + 5, H}, false);
  Surface views[] = {make_surface({W, H}, false),
                     Surface(SDL_CreateRGBSurfaceWithFormatFrom(wide->pixels, W, H, 32, wide->pitch,
                                                                SDL_PIXELFORMAT_ARGB8888))};
  ASSERT_TRUE(views[1]);
  // The moves take each direction and some diagonals, then the extremes: (-36, -22) leaves one
  // pixel inside, the old bottom right corner now at (0, 0), and a move by the full width or
  // height leaves none.
  for (const SDL_Point by : {SDL_Point{3, 0},
                             {-3, 0},
                             {0, 4},
                             {0, -4},
                             {5, 7},
                             {-6, 2},
                             {4, -9},
                             {-W + 1, -H + 1},
                             {W, 0},
                             {0, -H}}) {
    for (Surface& s : views) {
      // Red tells the column and green the row. The largest values, 36 * 7 = 252 and 22 * 11 =
      // 242, fit a byte without wrapping, so no two places look alike. The pattern is drawn again
      // before each move because scrolling changes it.
      for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x)
          set_pixel(s.get(), x, y, {static_cast<Uint8>(x * 7), static_cast<Uint8>(y * 11), 9});
      }
      scroll(s.get(), by);
      for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
          // The pixel now at (x, y) came from (x - by.x, y - by.y). After a move by (3, 0), column
          // 3 must hold what column 0 held.
          const int fx = x - by.x, fy = y - by.y;
          // Pixels uncovered by the move have no old place inside, and the test asks nothing of
          // them.
          if (fx < 0 || fx >= W || fy < 0 || fy >= H) continue;
          const Rgba want{static_cast<Uint8>(fx * 7), static_cast<Uint8>(fy * 11), 9};
          ASSERT_EQ(pixel(s.get(), x, y), want) << by.x << "," << by.y << " at " << x << "," << y;
        }
      }
    }
  }
}

TEST(Surface, BlitRectCopiesAsSDLWould) {
  Surface src = make_surface({40, 30}, false);
  std::mt19937 rng(7);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) set_pixel(src.get(), x, y, {Uint8(rng()), Uint8(rng()), Uint8(rng()), 255});
  // Negative and oversized source rectangles are cut to the source first, and a cut on the left or
  // top shifts the landing place too. {-6, -3, 20, 20} at (0, 0) copies 14 by 17 pixels to (6, 3).
  const struct {
    SDL_Rect from;
    int x, y;
    std::optional<SDL_Rect> clip;
  } cases[] = {
      {{0, 0, 40, 30}, 0, 0, std::nullopt},           {{5, 4, 10, 8}, 3, 2, std::nullopt},
      {{-6, -3, 20, 20}, 0, 0, std::nullopt},         {{30, 20, 20, 20}, 10, 5, std::nullopt},
      {{0, 0, 40, 30}, -7, 9, std::nullopt},          {{0, 0, 40, 30}, 2, 2, SDL_Rect{8, 6, 5, 7}},
      {{10, 10, 8, 8}, 0, 0, SDL_Rect{20, 20, 4, 4}},  // nothing inside the clip
      {{50, 0, 10, 10}, 0, 0, std::nullopt},           // nothing of the source
  };
  for (const auto& c : cases) {
    for (const bool blends : {false, true}) {
      SCOPED_TRACE(::testing::Message()
                   << c.from.x << "," << c.from.y << " at " << c.x << "," << c.y << " blends " << blends);
      // Every source pixel has alpha 255, so blending and copying should give the same colours.
      // What changes is the mode the call finds on the source.
      SDL_SetSurfaceBlendMode(src.get(), blends ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
      Surface ours = make_surface({32, 24}, false), sdl = make_surface({32, 24}, false);
      if (c.clip) {
        SDL_SetClipRect(ours.get(), &*c.clip);
        SDL_SetClipRect(sdl.get(), &*c.clip);
      }
      blit_rect(src.get(), c.from, ours.get(), c.x, c.y);
      // SDL takes these by pointer and may write the clipped result back, so it gets its own
      // copies and the case stays as it was. Only x and y of the target rectangle are read.
      SDL_Rect from = c.from, at{c.x, c.y, 0, 0};
      SDL_BlitSurface(src.get(), &from, sdl.get(), &at);
      EXPECT_TRUE(same_pixels(ours.get(), sdl.get()));
    }
  }
}

// Other tests lean on these starting values. A new transparent surface, for one, must count as
// having nothing drawn.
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
  // Red falls, green rises and blue is equal on both sides. At 64, red should be near 200 - 50.2 =
  // 149.8 and green near 62.7. Both surfaces are filled again each time because the blend changes
  // its target.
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
  // At (3, -1) only the source's lower left pixel falls inside, at (3, 0). There green is 200 +
  // 100, held at 255. The neighbours to the left and below must stay untouched.
  add_onto(src.get(), dst.get(), 3, -1);
  EXPECT_EQ(pixel(dst.get(), 3, 0), (Rgba{200, 255, 7, 255}));
  EXPECT_EQ(pixel(dst.get(), 2, 0), (Rgba{100, 200, 0, 255}));
  EXPECT_EQ(pixel(dst.get(), 3, 1), (Rgba{100, 200, 0, 255}));
}

TEST(Surface, PremultiplyAndDim) {
  Surface s = make_surface({1, 1}, true);
  set_pixel(s.get(), 0, 0, {255, 128, 0, 128});
  // A dim of 255 leaves only the premultiplying: 255 * 128 / 255 = 128, and 128 * 128 / 255 =
  // 64.25 gives 64.
  premultiply_and_dim(s.get(), 255);
  EXPECT_EQ(pixel(s.get(), 0, 0), (Rgba{128, 64, 0, 128}));
  set_pixel(s.get(), 0, 0, {255, 255, 255, 255});
  // With full alpha only the dimming shows: the colours drop to 127 and alpha stays 255.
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
  // A nearest pick could only give 0 or 200 here, both outside the bounds below.
  const int mid = pixel(big.get(), 4, 0).r;
  EXPECT_GT(mid, 40);  // a blend, not a nearest pick
  EXPECT_LT(mid, 160);
  Surface same = scale_smooth(src.get(), {2, 1});
  EXPECT_EQ(pixel(same.get(), 1, 0), (Rgba{200, 200, 200, 255}));
}

// Adding and multiplying work several pixels a step: over rows of every length up to a
// few steps, at every offset, each pixel comes out as the per-channel formula gives it.
TEST(Surface, AddingAndMultiplyingByStepsKeepThePerPixelFormula) {
  std::mt19937 rng(5);
  const auto random_surface = [&](Size size) {
    // One 32-bit draw fills all four channels, so alpha is random too and a step that adds into it
    // would be caught.
    Surface s = make_surface(size, true);
    for (int y = 0; y < size.h; ++y) {
      for (int x = 0; x < size.w; ++x) {
        const Uint32 v = rng();
        set_pixel(s.get(), x, y,
                  {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                   static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)});
      }
    }
    return s;
  };
  for (int w = 1; w <= 19; ++w) {
    Surface src = random_surface({w, 3});
    Surface dst = random_surface({21, 4});
    const Surface before = copy_surface(dst.get());
    // The offset runs from -2 to 3, so the source can be cut on the left. At 3, a source 19 wide
    // would end at column 21, one past the target, and is cut on the right.
    const int at = static_cast<int>(rng() % 6) - 2;
    add_onto(src.get(), dst.get(), at, 1);
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 21; ++x) {
        const Rgba d = pixel(before.get(), x, y);
        Rgba want = d;
        // The source lies at row 1, so target row 0 must stay as it was, as must the columns
        // beside the source.
        if (x - at >= 0 && x - at < w && y >= 1 && y < 4) {
          const Rgba s = pixel(src.get(), x - at, y - 1);
          want = {static_cast<std::uint8_t>(std::min(255, d.r + s.r)),
                  static_cast<std::uint8_t>(std::min(255, d.g + s.g)),
                  static_cast<std::uint8_t>(std::min(255, d.b + s.b)), d.a};
        }
        ASSERT_EQ(pixel(dst.get(), x, y), want) << w << " wide at " << x << "," << y;
      }
    }
    const Rgba factor{static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
                      static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng())};
    Surface m = copy_surface(src.get());
    multiply(m.get(), factor);
    // Adding 127 before dividing rounds to the nearest value: 254 * 127 = 32258 is 126.5 parts of
    // 255, and 32385 / 255 gives 127.
    const auto times = [](int v, int f) { return static_cast<std::uint8_t>((v * f + 127) / 255); };
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < w; ++x) {
        const Rgba p = pixel(src.get(), x, y);
        ASSERT_EQ(pixel(m.get(), x, y), (Rgba{times(p.r, factor.r), times(p.g, factor.g),
                                              times(p.b, factor.b), times(p.a, factor.a)}))
            << w << " wide at " << x << "," << y;
      }
    }
  }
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
    // The second pixel is read, so a multiply that stopped after the first would fail.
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
  // At alpha 128, red becomes 255 * 128 / 255 = 128 and blue keeps 200 * 127 / 255, about 99.6.
  // Each blend here goes to a pixel of its own, so none builds on an earlier one.
  set_pixel(src.get(), 0, 0, {255, 0, 0, 128});
  blit_blend(src.get(), dst.get(), 0, 1);
  const Rgba half = pixel(dst.get(), 0, 1);
  EXPECT_NEAR(half.r, 128, 1);
  EXPECT_NEAR(half.b, 100, 1);
}

// A stretched interface-like layer: clear, with panels of several alphas, a ragged
// glyph-like patch and single stray pixels.
Surface busy_layer(Size size, std::uint32_t seed) {
  // The layer is drawn at a fixed 200 by 150 and scaled at the end. Scaling mixes neighbours, so
  // panel edges and stray pixels also get alphas in between.
  Surface small = make_surface({200, 150}, true);
  std::mt19937 rng(seed);
  auto rect = [&](SDL_Rect r, Rgba c) {
    // SDL_FillRect writes the colour with its alpha and does not blend, so a panel holds exactly
    // the alpha given.
    SDL_FillRect(small.get(), &r, SDL_MapRGBA(small->format, c.r, c.g, c.b, c.a));
  };
  rect({0, 135, 200, 15}, {30, 30, 40, 230});
  rect({120, 20, 75, 95}, {20, 20, 30, 255});
  rect({2, 95, 90, 37}, {0, 0, 0, 120});
  // These come after the panels, so some strays break up a panel and others stand alone on clear
  // ground.
  for (int i = 0; i < 300; ++i) {
    set_pixel(small.get(), static_cast<int>(rng() % 200), static_cast<int>(rng() % 150),
              {static_cast<Uint8>(rng()), static_cast<Uint8>(rng()), static_cast<Uint8>(rng()),
               static_cast<Uint8>(rng())});
  }
  return scale_smooth(small.get(), size);
}

Surface patterned(Size size) {
  Surface s = make_surface(size, true);
  // Values wrap at a byte. On a 200 by 150 surface x + y reaches 348, so each alpha from 0 to 255
  // occurs.
  for (int y = 0; y < size.h; ++y)
    for (int x = 0; x < size.w; ++x)
      set_pixel(s.get(), x, y,
                {static_cast<Uint8>(x * 7), static_cast<Uint8>(y * 3), static_cast<Uint8>(x ^ y),
                 static_cast<Uint8>(x + y)});
  return s;
}

// SDL's own alpha blit of `src` at (x, y).
void sdl_blend(SDL_Surface* src, SDL_Surface* dst, int x, int y) {
  // The mode stays set on the source after the call.
  SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_BLEND);
  SDL_Rect at{x, y, 0, 0};
  // On failure the assertion leaves this helper only; the calling test goes on.
  ASSERT_EQ(SDL_BlitSurface(src, nullptr, dst, &at), 0) << SDL_GetError();
}

// A picture blended at any place, partly off the ground or outside its clip, gives the
// very bytes of SDL's own blit, a colour-modulated or keyed one too.
TEST(Surface, ABlendGivesSdlsOwnBlit) {
  struct Case {
    int x, y;
    std::optional<SDL_Rect> clip;
    bool modulated = false, keyed = false;
  };
  // The picture is 61 by 47 and the ground 200 by 150. At (170, 120) it runs off the right and
  // bottom, at (-300, 0) it misses the ground wholly, and an empty clip lets nothing through.
  for (const Case& c : {Case{10, 7}, Case{-13, -5}, Case{170, 120}, Case{-300, 0},
                        Case{3, 4, SDL_Rect{20, 10, 31, 17}}, Case{40, 30, SDL_Rect{0, 0, 0, 0}},
                        Case{5, 5, std::nullopt, true}, Case{6, 2, std::nullopt, false, true}}) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << (c.clip ? " clipped" : "")
                                    << (c.modulated ? " modulated" : "") << (c.keyed ? " keyed" : ""));
    // Made anew for each case, because colour modulation and a key stay on the surface once set.
    Surface picture = busy_layer({61, 47}, 99);
    if (c.modulated) SDL_SetSurfaceColorMod(picture.get(), 200, 90, 255);
    if (c.keyed) SDL_SetColorKey(picture.get(), SDL_TRUE, SDL_MapRGBA(picture->format, 0, 0, 0, 0));
    Surface ours = patterned({200, 150}), sdls = patterned({200, 150});
    if (c.clip) {
      SDL_SetClipRect(ours.get(), &*c.clip);
      SDL_SetClipRect(sdls.get(), &*c.clip);
    }
    blit_blend(picture.get(), ours.get(), c.x, c.y);
    sdl_blend(picture.get(), sdls.get(), c.x, c.y);
    EXPECT_TRUE(same_pixels(ours.get(), sdls.get()));
  }
}

TEST(Surface, BlendingThroughTheDrawnAreasGivesTheWholeBlend) {
  // The first size keeps the layer as drawn, the second stretches it 2.4 times and the third
  // shrinks it.
  for (const Size size : {Size{200, 150}, Size{480, 360}, Size{61, 47}}) {
    Surface layer = busy_layer(size, static_cast<std::uint32_t>(size.w));
    const std::vector<SDL_Rect> areas = drawn_areas(layer.get());
    // Every drawn pixel lies in exactly one area.
    for (int y = 0; y < size.h; ++y) {
      for (int x = 0; x < size.w; ++x) {
        const SDL_Point p{x, y};
        int in = 0;
        for (const SDL_Rect& r : areas) in += SDL_PointInRect(&p, &r) ? 1 : 0;
        // Overlapping areas would blend a pixel twice and make it too strong. A clear pixel may
        // lie in an area, since blending it changes nothing, but still in no more than one.
        ASSERT_LE(in, 1) << x << "," << y;
        if (pixel(layer.get(), x, y).a != 0) {
          ASSERT_EQ(in, 1) << x << "," << y;
        }
      }
    }
    // The same bytes as SDL's own blit of the whole layer, over ground of every alpha.
    Surface whole = patterned(size), through = patterned(size);
    sdl_blend(layer.get(), whole.get(), 0, 0);
    blit_blend_areas(layer.get(), through.get(), areas);
    EXPECT_TRUE(same_pixels(whole.get(), through.get())) << size.w << "x" << size.h;
  }
}

TEST(Surface, ARaggedLayerIsCoveredWhole) {
  Surface layer = make_surface({300, 300}, true);
  // The steps 37, 91 and 53 share no factor with 300, so each of these passes marks every column
  // once and every row once. The marks lie far apart, and the result must be one area over the
  // whole surface.
  for (int y = 0; y < 300; ++y) set_pixel(layer.get(), (y * 37) % 300, y, {1, 2, 3, 4});
  for (int y = 0; y < 300; ++y) set_pixel(layer.get(), (y * 91 + 150) % 300, y, {1, 2, 3, 4});
  for (int y = 0; y < 300; ++y) set_pixel(layer.get(), (y * 53 + 75) % 300, y, {1, 2, 3, 4});
  const std::vector<SDL_Rect> areas = drawn_areas(layer.get());
  ASSERT_EQ(areas.size(), 1u);
  EXPECT_TRUE(SDL_RectEquals(&areas[0], std::array{SDL_Rect{0, 0, 300, 300}}.data()));
  EXPECT_TRUE(drawn_areas(make_surface({5, 5}, true).get()).empty());
}

TEST(Surface, ShownCopyMatchesSdlsConversion) {
  Surface frame = patterned({37, 20});
  for (const Uint32 format : {SDL_PIXELFORMAT_XRGB8888, SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_RGB565}) {
    SDL_Surface* ours = SDL_CreateRGBSurfaceWithFormat(0, 37, 20, 32, format);
    SDL_Surface* sdls = SDL_CreateRGBSurfaceWithFormat(0, 37, 20, 32, format);
    copy_shown(frame.get(), ours);
    blit_copy(frame.get(), sdls);
    Surface a = copy_surface(ours), b = copy_surface(sdls);
    for (int y = 0; y < 20; ++y) {
      for (int x = 0; x < 37; ++x) {
        // Alpha is left out of the comparison, since XRGB8888 and RGB565 do not store it. RGB565
        // also drops low colour bits, which is why the reference is SDL's conversion and not the
        // frame itself.
        const Rgba pa = pixel(a.get(), x, y), pb = pixel(b.get(), x, y);
        ASSERT_EQ((std::array{pa.r, pa.g, pa.b}), (std::array{pb.r, pb.g, pb.b}))
            << SDL_GetPixelFormatName(format);
      }
    }
    SDL_FreeSurface(ours);
    SDL_FreeSurface(sdls);
  }
}

TEST(Surface, AViewDrawsOntoTheSurfacesOwnPixelsOrIsNotMade) {
  struct Case {
    Uint32 format;
    int depth;
    bool viewed;
  };
  // A view is expected for the two 32-bit formats. For the 16 and 24 bit ones the answer must be
  // null, which a caller has to check for.
  for (const Case c : {Case{SDL_PIXELFORMAT_XRGB8888, 32, true}, Case{SDL_PIXELFORMAT_ARGB8888, 32, true},
                       Case{SDL_PIXELFORMAT_RGB565, 16, false}, Case{SDL_PIXELFORMAT_RGB24, 24, false}}) {
    SDL_Surface* window = SDL_CreateRGBSurfaceWithFormat(0, 12, 9, c.depth, c.format);
    ASSERT_NE(window, nullptr);
    SDL_FillRect(window, nullptr, SDL_MapRGB(window->format, 10, 20, 30));
    const Surface view = argb_view(window);
    EXPECT_EQ(view != nullptr, c.viewed) << SDL_GetPixelFormatName(c.format);
    if (view) {
      Surface dot = make_surface({2, 2}, true);
      fill(dot.get(), {200, 100, 50, 255});
      // The dot covers columns 4..5 and rows 3..4, so (5, 4) is its last pixel and (6, 4) the
      // first one beyond it.
      blit_blend(dot.get(), view.get(), 4, 3);
      // The result is read from the window and not from the view, which shows that drawing on the
      // view reached the window's own pixels.
      const Surface seen = copy_surface(window);
      const Rgba in = pixel(seen.get(), 5, 4), out = pixel(seen.get(), 6, 4);
      EXPECT_EQ((std::array{in.r, in.g, in.b}), (std::array<Uint8, 3>{200, 100, 50}));
      EXPECT_EQ((std::array{out.r, out.g, out.b}), (std::array<Uint8, 3>{10, 20, 30}));
    }
    SDL_FreeSurface(window);
  }
}

}  // namespace
}  // namespace ks2::client::gfx
