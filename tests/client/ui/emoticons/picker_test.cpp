/*
 * Checks the emoticon panel: its layout, the code found under a point, the scaling of faces and
 * the drawn result. The fixture supplies a generated sheet and a clock standing at 0, so layout
 * and picture do not depend on real assets or on when the test runs. Points and cells are in the
 * coordinates of the target surface, not relative to the panel.
 */
#include "client/ui/emoticons/picker.h"

#include <gtest/gtest.h>

#include <vector>

#include "client/gfx/surface.h"
#include "client/ui/clock.h"
#include "client/ui/emoticons/sheet.h"
#include "tests/support/face_sheet.h"
#include "tests/support/golden.h"

namespace ks2::client::ui::emoticons {
namespace {

namespace faces = test::faces;

class Picker : public ::testing::Test {
 protected:
  Picker() {
    testing::reset();
    testing::set_sheet_source([] { return faces::sheet(); });
    clock::set_source([] { return std::uint64_t{0}; });
  }
  // Both the sheet state and the clock source are process-wide, so they are put back even when a
  // test fails.
  ~Picker() override {
    testing::reset();
    clock::set_source(nullptr);
  }
};

TEST_F(Picker, CellsAndTheCodesUnderPoints) {
  // The point is the panel's left and bottom: 531 less the height of 408 gives the top, 123. Cells
  // of 36 with gaps of 4 and margins of 6 make nine columns 6 + 9*36 + 8*4 + 6 = 368 wide, and 82
  // codes need ten rows.
  EmoticonPicker p({4, 531});
  EXPECT_EQ(p.codes.size(), 82u);
  EXPECT_EQ(p.rows, 10);
  EXPECT_EQ(p.rect.x, 4);
  EXPECT_EQ(p.rect.y, 123);
  EXPECT_EQ(p.rect.w, 368);
  EXPECT_EQ(p.rect.h, 408);
  struct Cell {
    int k, x, y;
  };
  for (const Cell c : std::vector<Cell>{{0, 10, 129}, {1, 50, 129}, {9, 10, 169}, {81, 10, 489}}) {
    const SDL_Rect r = p._cell_rect(c.k);
    EXPECT_EQ(r.x, c.x) << c.k;
    EXPECT_EQ(r.y, c.y) << c.k;
    EXPECT_EQ(r.w, 36);
    EXPECT_EQ(r.h, 36);
  }
  struct Point {
    const char* what;
    int x, y;
    std::optional<int> code;
  };
  // The result is the code and not the cell index: the last cell is index 81 but holds code 99.
  // Right and bottom edges are exclusive, so cell 0 covers x from 10 to 45 and 46 is already gap.
  const std::vector<Point> points{
      {"the top-left pixel of cell 0", 10, 129, 0},
      {"the gap after cell 0", 47, 129, std::nullopt},
      {"the right edge of cell 0 is the gap's", 46, 129, std::nullopt},
      {"the margin", 7, 129, std::nullopt},
      {"outside the panel", 400, 300, std::nullopt},
      {"the last cell", 45, 524, 99},
      {"the tenth row past its one cell", 60, 500, std::nullopt},
      {"the second row's first cell", 10, 169, 9},
      {"the panel's bottom edge belongs below it", 10, 531, std::nullopt},
  };
  for (const auto& pt : points) EXPECT_EQ(p.at({pt.x, pt.y}), pt.code) << pt.what;
}

TEST_F(Picker, FacesAreScaledByTheirBodyAndCentredByItsMiddle) {
  struct Case {
    int face;
    double scale;
    std::pair<double, double> mid;
  };
  // The scale brings the body to 29 pixels high unless that makes it wider than 40. A body of
  // 100x10 would get 2.9 and be 290 wide, so 40/100 is used. For the sized face, the frames'
  // vertical middles are 20 and 35, and the higher value is taken.
  const std::vector<Case> cases{
      {1, 29.0 / 20.0, {10.0, 10.0}},                  // the body's middle is the box's
      {faces::SIZED_FACE, 29.0 / 40.0, {15.0, 35.0}},  // the taller frame's upper middle wins
      {faces::WIDE_FACE, 40.0 / 100.0, {50.0, 5.0}},   // no wider than a cell and its gap
      {83, 1.0, {0.0, 0.0}},                           // no body: own pixels, the box's centre
  };
  EmoticonPicker p({4, 531});
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(EmoticonPicker::scale(c.face), c.scale) << c.face;
    EXPECT_EQ(p._body_mid(c.face), c.mid) << c.face;
  }
}

TEST_F(Picker, DrawsThePanelWithTheHoveredCellAndKeepsTheCallersClip) {
  gfx::Surface s = gfx::make_surface({380, 420}, false);
  gfx::fill(s.get(), {40, 70, 40, 255});
  EmoticonPicker p({6, 414});
  // The panel's top left is at (6, 6), so cell 0 starts at (12, 12) and the pointer at (30, 30) is
  // inside it.
  p.draw(s.get(), std::pair{30, 30}, 0);
  EXPECT_TRUE(test::matches_golden(s.get(), "face_picker"));

  // A clip set before the draw stays, and nothing shows outside it.
  gfx::Surface c = gfx::make_surface({380, 420}, false);
  gfx::fill(c.get(), {40, 70, 40, 255});
  const SDL_Rect clip{50, 50, 100, 100};
  SDL_SetClipRect(c.get(), &clip);
  p.draw(c.get(), std::nullopt, 0);
  SDL_Rect after{};
  SDL_GetClipRect(c.get(), &after);
  EXPECT_TRUE(SDL_RectEquals(&after, &clip));
  // This point and (200, 200) lie on the panel but outside the clip, so they would change colour
  // if drawing ignored it. The point (100, 100) is inside both and proves that something was
  // drawn.
  EXPECT_EQ(gfx::pixel(c.get(), 20, 20), (gfx::Rgba{40, 70, 40, 255}));
  EXPECT_EQ(gfx::pixel(c.get(), 200, 200), (gfx::Rgba{40, 70, 40, 255}));
  EXPECT_NE(gfx::pixel(c.get(), 100, 100), (gfx::Rgba{40, 70, 40, 255}));
}

}  // namespace
}  // namespace ks2::client::ui::emoticons
