// The GDI lettering exists only on Windows.
#ifdef _WIN32

#include "client/ui/gdi_font.h"

#include <gtest/gtest.h>

#include "client/ui/fonts.h"
#include "tests/support/pixels.h"

namespace ks2::client::ui {
namespace {

// The language hook outlives a test, and a GdiFont built later would take its headroom from it, so
// it is cleared here.
class GdiFontTest : public ::testing::Test {
 protected:
  ~GdiFontTest() override { fonts::set_language_hook(nullptr); }
};

TEST_F(GdiFontTest, MetricsAndEmptyText) {
  GdiFont f(12);
  EXPECT_EQ(f.get_descent(), f.get_ascent() - f.get_height());
  EXPECT_EQ(f.size(""), (TextSize{0, f.get_height()}));
  SurfacePtr empty = f.render("", true, Colour{1, 2, 3});
  EXPECT_EQ(empty->w, 1);
  EXPECT_EQ(empty->h, f.get_height());
  EXPECT_EQ(test::lit_pixels(empty.get()), 0);
  // Measuring and drawing empty text must not create the bitmap; it starts with the first real
  // line.
  EXPECT_EQ(f.dib_width(), 0);
}

TEST_F(GdiFontTest, BitmapGrowsAtLeastDoubling) {
  GdiFont f(12);
  f.render("short", false, Colour{255, 255, 255});
  EXPECT_EQ(f.dib_width(), 256);
  // Just over 300 pixels: too wide for 256, within its double of 512. With an advance of 6 that is
  // 51 letters, or 306.
  std::string wide(300 / f.size("M").width + 1, 'M');
  f.render(wide, false, Colour{255, 255, 255});
  EXPECT_EQ(f.dib_width(), 512);
  // Over 1200 pixels exceeds even the doubled 1024, so the bitmap takes exactly the width of the
  // text.
  std::string wider(1200 / f.size("M").width + 1, 'M');
  f.render(wider, false, Colour{255, 255, 255});
  EXPECT_EQ(f.dib_width(), f.size(wider).width);
}

TEST_F(GdiFontTest, OnlyTheColourOrNothing) {
  GdiFont f(12);
  Colour gold{240, 208, 120};
  SurfacePtr a = f.render("Quest 42", true, gold);
  SurfacePtr b = f.render("Quest 42", false, gold);
  EXPECT_TRUE(test::same_pixels(a.get(), b.get()));
  EXPECT_TRUE(test::only_colour_or_clear(a.get(), gold));
}

TEST_F(GdiFontTest, HeadroomAndMarksOutsideEnglish) {
  // Built before the hook is set: the headroom is fixed at construction, so this font keeps the
  // lower cell.
  GdiFont en(12);
  fonts::set_language_hook([] { return std::string("es"); });
  GdiFont es(12);
  EXPECT_EQ(es.get_height(), en.get_height() + 3);
  EXPECT_EQ(es.get_ascent(), en.get_ascent() + 3);
  Colour c{10, 200, 30};
  SurfacePtr s = es.render("X\u00c1", false, c);
  int x = es.size("X").width;
  // The acute's two pixels lie in the added headroom, counted from the left edge of the second
  // letter's cell; the third row stays clear.
  EXPECT_EQ(pixel_at(s.get(), x + 4, 0), c);
  EXPECT_EQ(pixel_at(s.get(), x + 3, 1), c);
  EXPECT_EQ(pixel_at(s.get(), x + 4, 2).a, 0);
}

TEST_F(GdiFontTest, TightIsNarrower) {
  GdiFont normal(12), tight(12, false, false, true);
  EXPECT_LT(tight.size("Tight text").width, normal.size("Tight text").width);
}

}  // namespace
}  // namespace ks2::client::ui

#endif  // _WIN32
