// The Sort lettering and glow from painted pixel buffers: the two pixel tests, which
// pixels a letter keeps, the word's size and clear columns, the brightening under the
// pointer, the glow's source columns, and art too small to cut from.
#include <gtest/gtest.h>

#include "client/gfx/surface.h"
#include "client/ui/panels/equipment/window.h"

namespace ks2::client::ui::panels {
namespace {

using W = EquipmentWindow;

TEST(SortArt, InkAndRimTests) {
  const struct {
    gfx::Rgba p;
    bool ink, rim;
  } cases[] = {
      {{120, 0, 120, 1}, true, false},     {{119, 0, 100, 255}, false, false},
      {{200, 10, 201, 255}, false, false},  // blue above red
      {{200, 10, 20, 0}, false, false},     // clear
      {{63, 71, 113, 255}, false, true},   {{63, 71, 112, 255}, false, false},
      {{64, 10, 200, 255}, false, false},  {{10, 72, 200, 255}, false, false},
      {{10, 10, 94, 255}, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(W::ink(c.p), c.ink) << int(c.p.r) << "," << int(c.p.g) << "," << int(c.p.b);
    EXPECT_EQ(W::rim(c.p), c.rim) << int(c.p.r) << "," << int(c.p.g) << "," << int(c.p.b);
  }
}

class SortWord : public ::testing::Test {
 protected:
  SortWord() {
    for (auto& f : frames_) {
      f = gfx::make_surface({360, 392}, true);
      gfx::fill(f.get(), {90, 90, 90, 255});
    }
  }
  std::array<SDL_Surface*, 4> frames() {
    return {frames_[0].get(), frames_[1].get(), frames_[2].get(), frames_[3].get()};
  }
  std::array<gfx::Surface, 4> frames_;
};

TEST_F(SortWord, KeepsInkAndTouchingRimOnly) {
  const auto [y0, y1] = W::SORT_GLYPH_ROWS;
  SDL_Surface* s = frames_[0].get();  // the S: columns 185 to 191
  const gfx::Rgba ink{230, 200, 100, 180}, rim{20, 30, 150, 255};
  gfx::set_pixel(s, 185, y0, ink);      // word (1, 0)
  gfx::set_pixel(s, 184, y0 + 1, rim);  // left margin, diagonal to the ink: kept
  gfx::set_pixel(s, 184, y0 + 5, rim);  // left margin, no ink near: dropped
  gfx::set_pixel(s, 184, y0 + 6, ink);  // ink outside the letter's columns: dropped
  gfx::set_pixel(s, 190, y0 - 1, ink);  // ink above the glyph rows
  gfx::set_pixel(s, 190, y0, rim);      // its only ink neighbour is outside: dropped
  const auto word = build_sort_word(frames(), false);
  ASSERT_TRUE(word);
  EXPECT_EQ(word->w, 33);
  EXPECT_EQ(word->h, y1 - y0);
  EXPECT_EQ(gfx::pixel(word.get(), 1, 0), ink);
  EXPECT_EQ(gfx::pixel(word.get(), 0, 1), rim);
  EXPECT_EQ(gfx::pixel(word.get(), 0, 5).a, 0);
  EXPECT_EQ(gfx::pixel(word.get(), 0, 6).a, 0);
  EXPECT_EQ(gfx::pixel(word.get(), 6, 0).a, 0);
  for (int x = 29; x < 33; ++x) {
    for (int y = 0; y < word->h; ++y) EXPECT_EQ(gfx::pixel(word.get(), x, y).a, 0);
  }
  // Under the pointer ink is brightened and opaque; the rim keeps its colour.
  const auto hot = build_sort_word(frames(), true);
  EXPECT_EQ(gfx::pixel(hot.get(), 1, 0), (gfx::Rgba{255, 240, 140, 255}));
  EXPECT_EQ(gfx::pixel(hot.get(), 0, 1), rim);
}

TEST_F(SortWord, ArtTooSmallBuildsNothing) {
  frames_[1] = gfx::make_surface({340, 392}, true);  // the o needs column 340
  EXPECT_FALSE(build_sort_word(frames(), false));
  frames_[1] = gfx::make_surface({360, 388}, true);  // rows up to 388
  EXPECT_FALSE(build_sort_word(frames(), false));
  frames_[1].reset();
  EXPECT_FALSE(build_sort_word(frames(), false));
}

TEST(SortGlow, GrowsFromTheMiddleRowAndRefusesThinArt) {
  gfx::Surface art = gfx::make_surface({50, 20}, true);
  for (int x = 0; x < 50; ++x) {
    for (int y = 0; y < 20; ++y) {
      gfx::set_pixel(art.get(), x, y, {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7, 200});
    }
  }
  const auto glow = build_sort_glow(art.get());
  ASSERT_TRUE(glow);
  EXPECT_EQ(gfx::size_of(glow.get()), gfx::size_of(art.get()));
  // The source row is floor(9.5) = 9; the edges copy column 0, the middle column 15.
  EXPECT_EQ(gfx::pixel(glow.get(), 0, 10), (gfx::Rgba{0, 9, 7, 200}));
  EXPECT_EQ(gfx::pixel(glow.get(), 49, 3), (gfx::Rgba{0, 9, 7, 200}));
  EXPECT_EQ(gfx::pixel(glow.get(), 25, 10), (gfx::Rgba{15, 9, 7, 200}));
  for (const gfx::Size thin : {gfx::Size{1, 20}, gfx::Size{50, 1}}) {
    gfx::Surface t = gfx::make_surface(thin, true);
    EXPECT_FALSE(build_sort_glow(t.get()));
  }
  EXPECT_FALSE(build_sort_glow(nullptr));
}

}  // namespace
}  // namespace ks2::client::ui::panels
