// The bag panel's grid, tabs and pages, the staging of stacks and the digits-only field,
// as tables.
#include "client/ui/panels/bag/grid.h"

#include <gtest/gtest.h>

namespace ks2::client::ui::panels::bag {
namespace {

// Cells are 35 pixels square on a 40 pixel pitch from (25, 55), six to a row. Cell 23 is column 5
// of row 3, so it starts at 25 + 5 * 40 = 225 and 55 + 3 * 40 = 175.
TEST(BagGrid, CellsTabsAndSlots) {
  EXPECT_EQ(slot_rect(0), (Rect{25, 55, 35, 35}));
  EXPECT_EQ(slot_rect(5), (Rect{225, 55, 35, 35}));
  EXPECT_EQ(slot_rect(6), (Rect{25, 95, 35, 35}));
  EXPECT_EQ(slot_rect(23), (Rect{225, 175, 35, 35}));
  // Right and bottom edges are exclusive: cell 0 ends at pixel (59, 89), and the 5 pixel gap
  // before the next cell hits nothing.
  const std::pair<Point, std::optional<int>> hits[] = {
      {{25, 55}, 0},
      {{59, 89}, 0},
      {{60, 60}, std::nullopt},
      {{259, 209}, 23},
      {{260, 210}, std::nullopt},
      {{24, 55}, std::nullopt},
      {{65, 95}, 7},
  };
  for (const auto& [pos, want] : hits) {
    SCOPED_TRACE(std::to_string(pos.x) + "," + std::to_string(pos.y));
    EXPECT_EQ(grid_at(pos), want);
  }
  // A page holds 24 cells, so cell 5 of page 2 is bag slot 2 * 24 + 5 = 53.
  EXPECT_EQ(slot_of(5, 2), 53);
  EXPECT_EQ(slot_of(5, 0), 5);
  EXPECT_EQ(slot_of(std::nullopt, 1), std::nullopt);
  EXPECT_EQ(tab_rect(3), (Rect{204, 15, 26, 24}));
  // Tabs are 26 wide and 32 apart from x = 108, so 134 is the first gap pixel after tab 0 and 140
  // begins tab 1, which can be hit only when there is a second page.
  EXPECT_EQ(page_at({134, 20}, 4), std::nullopt);
  EXPECT_EQ(page_at({140, 15}, 4), 1);
  EXPECT_EQ(page_at({140, 15}, 1), std::nullopt);
  EXPECT_EQ(page_at({108, 15}, 1), 0);
  // The rectangle is shifted by the lower panel's origin (2, 217) and keeps its size.
  EXPECT_EQ(low({10, 20, 30, 40}), (Rect{12, 237, 30, 40}));
}

TEST(BagGrid, PagesClampAndClearTheHover) {
  Pages p;
  p.hot = 3;
  p.carded = true;
  EXPECT_FALSE(p.set_page(0));
  EXPECT_EQ(p.hot, 3);  // the same page keeps the hover and the card
  EXPECT_TRUE(p.carded);
  // 9 clamps to 3, the last page; because the page really changes, the hover and the card are
  // dropped with it.
  EXPECT_TRUE(p.set_page(9));
  EXPECT_EQ(p.page, 3);
  EXPECT_FALSE(p.hot);
  EXPECT_FALSE(p.carded);
  EXPECT_TRUE(p.set_page(-2));
  EXPECT_EQ(p.page, 0);
  // With a single page, 2 clamps back to the page already shown, which counts as no change.
  Pages single{0, 1};
  EXPECT_FALSE(single.set_page(2));
  EXPECT_EQ(single.page, 0);
}

TEST(BagStaging, CountMoreAndStageWhole) {
  const Bag bag{{1, {500, 45}}, {2, {600, 0}}, {3, {700, 200}}};
  struct Case {
    std::string name;
    std::vector<StagedRow> rows;
    int i;
    bool bundle;
    bool changed;
    std::vector<StagedRow> want;
  };
  using P = std::pair<std::uint32_t, std::string>;
  // A step is capped by the slot's count, or by 1 when that count is 0 or the slot is gone. A
  // bundle takes 7 to 30, not 37, while 30 goes to 60 and is cut to the 45 held. The result tells
  // whether a staged row was reached, not whether its text differs: "1" of a held 0 stays "1" and
  // still gives true. The 23 digit text is too long for 64 bits and must still end at the cap.
  const std::vector<Case> cases = {
      {"one more", {P{1, "3"}, {}, {}}, 0, false, true, {P{1, "4"}, {}, {}}},
      {"empty text reads 0", {P{1, ""}, {}, {}}, 0, false, true, {P{1, "1"}, {}, {}}},
      {"first bundle sets 30", {P{1, "7"}}, 0, true, true, {P{1, "30"}}},
      {"a later bundle adds 30, capped by the bag", {P{1, "30"}}, 0, true, true, {P{1, "45"}}},
      {"held 0 counts as 1", {P{2, "1"}}, 0, false, true, {P{2, "1"}}},
      {"a slot gone counts as 1", {P{9, "5"}}, 0, true, true, {P{9, "1"}}},
      {"a free row", {{}, P{1, "2"}}, 0, false, false, {{}, P{1, "2"}}},
      {"out of range", {P{1, "2"}}, 3, false, false, {P{1, "2"}}},
      {"negative index", {P{1, "2"}}, -1, false, false, {P{1, "2"}}},
      {"a huge typed count", {P{3, "99999999999999999999999"}}, 0, false, true, {P{3, "200"}}},
  };
  // Taken by value because count_more edits the rows in place.
  for (Case c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(count_more(c.rows, c.i, bag, c.bundle), c.changed);
    EXPECT_EQ(c.rows, c.want);
  }

  // These calls build on each other: each one fills a row that the next finds taken.
  std::vector<StagedRow> rows{P{3, "1"}, {}, {}};
  EXPECT_TRUE(stage_whole(rows, 3, bag));  // its own row, capped at 99
  EXPECT_EQ(rows[0], (P{3, "99"}));
  EXPECT_TRUE(stage_whole(rows, 1, bag));  // the first free row
  EXPECT_EQ(rows[1], (P{1, "45"}));
  EXPECT_TRUE(stage_whole(rows, 2, bag));
  EXPECT_EQ(rows[2], (P{2, "1"}));
  EXPECT_FALSE(stage_whole(rows, 9, bag));  // not in the bag
  EXPECT_FALSE(stage_whole(rows, std::nullopt, bag));
  std::vector<StagedRow> full{P{1, "1"}};
  EXPECT_FALSE(stage_whole(full, 3, bag));  // no free row
  std::vector<StagedRow> wide{{}};
  // With 3 as the last argument the cap of 99 no longer cuts the stack, and all 200 are staged.
  EXPECT_TRUE(stage_whole(wide, 3, bag, 3));
  EXPECT_EQ(wide[0], (P{3, "200"}));
}

TEST(BagStaging, DigitsField) {
  struct Case {
    std::string current;
    SDL_Keycode key;
    std::string typed;
    std::size_t limit;
    std::optional<std::string> want;
  };
  // A returned string means the key was taken, even when the text is unchanged as for Enter and
  // Tab; nullopt means it was not. Leading zeros are kept. The two non-ASCII digits are 2 and 3
  // bytes long, so they would fit the limit of 4 and are refused for what they are.
  const Case cases[] = {
      {"12", SDLK_BACKSPACE, "", 2, "1"},
      {"", SDLK_BACKSPACE, "", 2, ""},
      {"12", SDLK_RETURN, "", 2, "12"},
      {"12", SDLK_KP_ENTER, "", 2, "12"},
      {"12", SDLK_TAB, "", 2, "12"},
      {"1", SDLK_7, "7", 2, "17"},
      {"0", SDLK_0, "0", 3, "00"},
      {"12", SDLK_3, "3", 2, std::nullopt},     // full
      {"1", SDLK_a, "a", 2, std::nullopt},      // a letter
      {"1", SDLK_SPACE, " ", 2, std::nullopt},  // a space
      {"1", SDLK_ESCAPE, "", 2, std::nullopt},
      {"1", SDLK_UNKNOWN, "\xd9\xa3", 4, std::nullopt},      // an Arabic-Indic digit is no ASCII digit
      {"1", SDLK_UNKNOWN, "\xef\xbc\x95", 4, std::nullopt},  // nor a full-width one
      {"1", SDLK_KP_5, "5", 4, "15"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.current + " + " + c.typed);
    EXPECT_EQ(edit_digits(c.current, c.key, c.typed, c.limit), c.want);
  }
}

}  // namespace
}  // namespace ks2::client::ui::panels::bag
