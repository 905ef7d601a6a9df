/*
 * Drives a LotteryWindow through next(), with a plain optional and a map standing in for the
 * session. The window reads both through callbacks at the time of the call, so a test plays a late
 * answer or a lost ticket by changing the fixture between two calls. An answer counts only when
 * its slot is the box's own; until then next() returns false and the box waits. After that each
 * call reveals a row up to the third, while a refusal or a changed ticket ends the box at once.
 */
#include "client/world/lottery.h"

#include <gtest/gtest.h>

#include "client/gfx/surface.h"
#include "client/shell/app.h"
#include "client/ui/text.h"
#include "tests/support/golden.h"
#include "tests/support/screen_kit_art.h"
#include "tests/support/shell_fakes.h"
#include "tests/support/window_art.h"

namespace ks2::client::world::lottery {
namespace {

using net::session::Lottery;

TEST(LotteryTexts, OutcomesAskAndCells) {
  struct Case {
    std::int64_t tier;
    const char* label;
    const char* want;
  };
  // The label is used for tiers 1 to 3 only, and an empty one reads "nothing". A tier outside the
  // known ones, such as 7, falls back to the losing text.
  const Case cases[] = {
      {0, "Gold", "No luck this time."},
      {1, "", "Three in a line! You won #Gnothing.#E"},
      {2, "500 gold", "Two lines! You won #G500 gold.#E"},
      {3, "a Phoenix", "#YJACKPOT!#E All nine! You won #Ga Phoenix.#E"},
      {7, "x", "No luck this time."},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome_text(c.tier, c.label), c.want);
  const auto ask = ask_node(6);
  EXPECT_EQ(ask["choices"][0]["lottery_open"], 6);
  EXPECT_EQ(ask["choices"][1].size(), 1u);
  // Cells are 40 px wide on a 46 px pitch, starting 4 px below the given y. Cell 8 is column 2,
  // row 2: x = 100 + 2 * 46 = 192, y = 200 + 4 + 2 * 46 = 296.
  EXPECT_EQ(LotteryWindow::cell_rect(100, 200, 0), (ui::Rect{100, 204, 40, 40}));
  EXPECT_EQ(LotteryWindow::cell_rect(100, 200, 8), (ui::Rect{192, 296, 40, 40}));
  EXPECT_EQ(LotteryWindow::cell_rect(100, 200, 4), (ui::Rect{146, 250, 40, 40}));
}

class LotteryBoxTest : public ::testing::Test {
 protected:
  LotteryBoxTest() {
    ui::text::reset();
    test::write_window_art(art);
    app = test::make_kit_app(rig, art);
  }
  // The callbacks capture the fixture, so a box must not outlive it.
  std::unique_ptr<LotteryWindow> box(std::int64_t slot, std::string_view title = "Lottery Ticket") {
    return std::make_unique<LotteryWindow>(
        *app, slot,
        LotterySource{[this] { return answer; },
                      [this](std::int64_t s) -> std::optional<net::session::Stack> {
                        const auto it = bag.find(static_cast<std::uint32_t>(s));
                        if (it == bag.end()) return std::nullopt;
                        return it->second;
                      }},
        title);
  }
  test::KitArt art;
  test::ShellRig rig;
  std::unique_ptr<App> app;
  std::optional<Lottery> answer;
  std::map<std::uint32_t, net::session::Stack> bag{{4, {55, 1}}};
};

TEST_F(LotteryBoxTest, RowsComeOneANextOnlyOnceTheAnswerLanded) {
  auto b = box(4);
  EXPECT_FALSE(b->next());  // waiting
  EXPECT_FALSE(b->next());
  answer = Lottery{9, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9}, "x"};  // another slot's answer
  EXPECT_FALSE(b->next());
  answer = Lottery{4, 2, {1, 1, 1, 2, 2, 2, 3, 4, 5}, "500 gold"};
  bag.erase(4);  // the server consumed the ticket: still fine once the answer is here
  for (int row = 1; row <= 3; ++row) {
    EXPECT_TRUE(b->next());
    EXPECT_EQ(b->revealed(), row);
    EXPECT_EQ(b->done(), row == 3);
    // The win stays untold until the last row, though the answer already holds it.
    EXPECT_FALSE(b->won() && row < 3);
  }
  EXPECT_TRUE(b->won());
  EXPECT_EQ(b->choices().at(0)["label"], CLOSE);
  EXPECT_FALSE(b->choices().at(0).contains("lottery_next"));
}

TEST_F(LotteryBoxTest, RefusalsGambleSlotsAndAVanishedTicket) {
  answer = Lottery{4, LOTTERY_REFUSED, {}, ""};
  auto refused = box(4);
  EXPECT_TRUE(refused->next());
  EXPECT_TRUE(refused->done());
  EXPECT_FALSE(refused->won());
  EXPECT_EQ(refused->revealed(), 0);

  auto gamble = box(GAMBLE_SLOT, GAMBLE_TITLE);
  EXPECT_TRUE(gamble->is_gamble());
  answer = Lottery{4, 1, {1}, ""};  // a ticket's answer is not the gamble's
  EXPECT_FALSE(gamble->next());
  EXPECT_FALSE(gamble->done());

  // The ticket leaves its slot (dropped, moved) before any answer: the box ends.
  answer.reset();
  auto gone = box(4);
  // Another stack in slot 4 counts as the ticket gone, just as an empty slot would.
  bag[4] = {2001, 3};
  EXPECT_TRUE(gone->next());
  EXPECT_TRUE(gone->done());
  EXPECT_FALSE(gone->answer());
}

TEST_F(LotteryBoxTest, GoldenMidReveal) {
  // Two of three rows are revealed, so the image covers both open and hidden cells.
  answer = Lottery{4, 3, {0, 7, 12, 3, 3, 3, 5, 5, 5}, "a Phoenix"};
  auto b = box(4);
  b->next();
  b->next();
  ASSERT_EQ(b->revealed(), 2);
  gfx::Surface layer = gfx::make_surface({ui::SCREEN_W, ui::SCREEN_H}, false);
  gfx::fill(layer.get(), {30, 60, 40, 255});
  b->draw(layer.get());
  EXPECT_TRUE(test::matches_golden(layer.get(), "lottery_mid_reveal"));
}

}  // namespace
}  // namespace ks2::client::world::lottery
