#include "client/ui/dialog/font.h"

#include <gtest/gtest.h>

#include <memory>

#include "client/gfx/surface.h"
#include "tests/support/cell_font.h"

namespace ks2::client::world::dialog {
namespace {

using FaceRun = MixedFaceFont::Run;

TEST(MixedFaceFont, SplitsPinyinVowelsIntoTheAlternateFace) {
  EXPECT_EQ(MixedFaceFont::runs("x\u01CEy"),
            (std::vector<FaceRun>{{"x", false}, {"\u01CE", true}, {"y", false}}));
  EXPECT_TRUE(MixedFaceFont::runs("").empty());
  EXPECT_EQ(MixedFaceFont::runs("\u00FC\u01DC"), (std::vector<FaceRun>{{"\u00FC\u01DC", true}}));
  EXPECT_EQ(MixedFaceFont::runs("\u01CD\u00EA"),
            (std::vector<FaceRun>{{"\u01CD\u00EA", false}}));  // capitals, other accents
  int count = 0;
  for (char32_t c = 0; c < 0x300; ++c) count += is_alt_char(c) ? 1 : 0;
  EXPECT_EQ(count, 25);
}

TEST(MixedFaceFont, MeasuresAndDrawsEachRunInItsFaceOnTheMainBaseline) {
  auto main = std::make_shared<test::CellFont>(7, 7, 15, 12);
  auto alt = std::make_shared<test::CellFont>(9, 9, 19, 14);
  MixedFaceFont f(main, alt);
  EXPECT_EQ(f.size("plain"), (ui::TextSize{35, 15}));
  EXPECT_EQ(f.size(""), main->size(""));
  EXPECT_EQ(f.size("x\u01CEy"), (ui::TextSize{7 + 9 + 7, 15}));
  EXPECT_EQ(f.get_height(), 15);
  EXPECT_EQ(f.get_ascent(), 12);
  EXPECT_EQ(f.get_linesize(), 16);

  // The single-face path hands the background on; the mixed path does not.
  auto plain = f.render("ab", true, {1, 2, 3}, ui::Colour{9, 9, 9});
  EXPECT_EQ(main->last_background, (ui::Colour{9, 9, 9}));
  EXPECT_EQ(plain->w, 14);
  auto mixed = f.render("x\u01CE", true, {200, 100, 50}, ui::Colour{9, 9, 9});
  EXPECT_EQ(mixed->w, 16);
  EXPECT_EQ(mixed->h, 15);
  EXPECT_EQ(alt->last_background, std::nullopt);
  // The alternate run is moved up by the ascent difference (2 rows): its top rows are
  // cut and it reaches the bottom row.
  EXPECT_EQ(gfx::pixel(mixed.get(), 3, 0), (gfx::Rgba{200, 100, 50, 255}));
  EXPECT_EQ(gfx::pixel(mixed.get(), 10, 14), (gfx::Rgba{200, 100, 50, 255}));
}

}  // namespace
}  // namespace ks2::client::world::dialog
