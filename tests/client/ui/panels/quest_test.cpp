// The Quest window on generated art over a quest log the test fills: the tabs, the rows
// with their markup taken out, the Quit refusals and the world's confirm box, row hits
// and scrolling, a long intro kept inside its well, and its golden image.
#include "client/ui/panels/quest.h"

#include <gtest/gtest.h>

#include <map>

#include "client/gfx/surface.h"
#include "client/shell/app.h"
#include "client/ui/manager.h"
#include "tests/support/golden.h"
#include "tests/support/panel_art.h"
#include "tests/support/pixels.h"
#include "tests/support/probe_windows.h"
#include "tests/support/window_art.h"

namespace ks2::client::ui::panels {
namespace {

using test::press;
using test::release;

class RowsLog final : public QuestLogApi {
 public:
  std::vector<QuestRow> window_rows(std::string_view category) const override {
    const auto it = rows.find(std::string(category));
    return it == rows.end() ? std::vector<QuestRow>{} : it->second;
  }
  std::map<std::string, std::vector<QuestRow>> rows;
};

QuestRow quest(std::int64_t id, std::string state = "active", std::int64_t round = 0) {
  return {"#GQuest " + std::to_string(id) + "#E",
          "Intro of " + std::to_string(id),
          "#GComplete!#E",
          id,
          state,
          round};
}

class QuestWindowTest : public ::testing::Test {
 protected:
  QuestWindowTest() {
    test::write_window_art(art);
    test::write_panel_art(art);
    app = test::make_kit_app(rig, art);
    auto l = std::make_unique<RowsLog>();
    log = l.get();
    app->quest_log = std::move(l);
    wm = std::make_unique<WindowManager>(*app, Character{}, &world);
  }
  QuestWindow& open() {
    wm->open("quest");
    return dynamic_cast<QuestWindow&>(*wm->get("quest"));
  }
  Point at(const Window& w, int x, int y) { return {w.rect.x + x, w.rect.y + y}; }
  Point row(const Window& w, int i) { return at(w, 30, QuestWindow::ROW_TOP + QuestWindow::ROW_H * i + 4); }
  void draw() {
    gfx::Surface s = gfx::make_surface({800, 600}, false);
    wm->draw(s.get());
  }
  void quit(const QuestWindow& w) {
    wm->handle_event(press(at(w, 60, 362)));
    wm->handle_event(release(at(w, 60, 362)));
  }

  test::KitArt art;
  test::ShellRig rig;
  std::unique_ptr<App> app;
  RowsLog* log = nullptr;
  test::PanelWorld world;
  std::unique_ptr<WindowManager> wm;
};

TEST_F(QuestWindowTest, RowsTabsAndMarkup) {
  QuestWindow& w = open();
  EXPECT_TRUE(w.current().empty());
  log->rows["main"] = {quest(1), quest(2, "done")};
  log->rows["branch"] = {quest(5), quest(6, "done", 3)};
  log->rows["other"] = {quest(9)};
  draw();
  ASSERT_EQ(w.quests[0].size(), 2u);
  EXPECT_EQ(w.quests[0][0].name, "Quest 1");
  EXPECT_EQ(w.quests[0][1].requirement, "Complete!");
  EXPECT_EQ(w.row_colour(w.quests[0][1]), text::DIM);
  EXPECT_EQ(w.row_colour(w.quests[0][0]), text::WHITE);
  wm->handle_event(press(at(w, 80, 80)));  // the Branch tab
  EXPECT_EQ(w.tab, 1);
  EXPECT_EQ(w.row_colour(w.quests[1][1]), text::WHITE);
  wm->handle_event(press(row(w, 1)));
  EXPECT_EQ(w.selected, 1);
  // The selection is an index; it clears only past the end of the list.
  log->rows["branch"] = {quest(7)};
  draw();
  EXPECT_FALSE(w.selected);
  // Without a log the rows built last stay.
  app->quest_log.reset();
  draw();
  EXPECT_EQ(w.quests[1].size(), 1u);
}

TEST_F(QuestWindowTest, QuitRefusalsAndTheConfirmBox) {
  log->rows["main"] = {quest(1)};
  log->rows["branch"] = {quest(5), quest(6, "done", 2), quest(7, "done", 0)};
  QuestWindow& w = open();
  draw();
  struct Case {
    int tab;
    int row;
    std::string notice;
    bool asked;
  };
  const Case cases[] = {{0, 0, std::string(QuestWindow::MAIN_LINE), false},
                        {1, 2, std::string(QuestWindow::DONE_LINE), false},
                        {1, 0, "", true},
                        {1, 1, "", true}};
  auto& played = test::effect_audio(*app).played;
  for (const Case& c : cases) {
    world.notices.show("-");
    world.quit_asks.clear();
    played.clear();
    w.tab = c.tab;
    w.selected = c.row;
    quit(w);
    EXPECT_EQ(world.notices.line(), c.notice.empty() ? "-" : c.notice) << c.tab << "," << c.row;
    EXPECT_EQ(world.quit_asks.size(), c.asked ? 1u : 0u);
    if (c.asked) {
      const QuestRow& r = w.quests[1][static_cast<std::size_t>(c.row)];
      EXPECT_EQ(world.quit_asks[0], (std::pair<std::int64_t, std::string>{r.id, r.name}));
      EXPECT_EQ(played, (std::vector<std::string>{"Button01"}));
    }
  }
  // A world that opens no box: nothing happens.
  world.quit_asks.clear();
  played.clear();
  world.open = false;
  w.selected = 0;
  quit(w);
  EXPECT_EQ(world.quit_asks.size(), 1u);
  EXPECT_TRUE(played.empty());
  // A press that slides off Quit does nothing.
  world.quit_asks.clear();
  wm->handle_event(press(at(w, 60, 362)));
  wm->handle_event(release(at(w, 300, 200)));
  EXPECT_TRUE(world.quit_asks.empty());
}

TEST_F(QuestWindowTest, HelpAndQuitSayWhatTheyNeed) {
  log->rows["branch"] = {{"Lost Ring", "Find the ring.", "Ask the #GSmith#E.", 5, "active", 0},
                         {"Old Debt", "Pay it back.", "", 6, "active", 0}};
  QuestWindow& w = open();
  w.tab = 1;
  draw();
  struct Case {
    Point button;
    std::optional<int> row;
    std::string notice;
  };
  const std::string pick(QuestWindow::PICK_LINE);
  const Case cases[] = {{{60, 362}, std::nullopt, pick},
                        {{280, 362}, std::nullopt, pick},
                        {{280, 362}, 0, "Ask the Smith."},
                        {{280, 362}, 1, "Pay it back."}};  // no requirement: the intro
  for (const Case& c : cases) {
    world.notices.show("-");
    world.quit_asks.clear();
    w.selected = c.row;
    wm->handle_event(press(at(w, c.button.x, c.button.y)));
    wm->handle_event(release(at(w, c.button.x, c.button.y)));
    EXPECT_EQ(world.notices.line(), c.notice) << c.button.x << "," << c.row.value_or(-1);
    EXPECT_TRUE(world.quit_asks.empty());
  }
}

TEST_F(QuestWindowTest, ScrollAndHits) {
  for (int i = 0; i < 20; ++i) log->rows["branch"].push_back(quest(100 + i));
  QuestWindow& w = open();
  w.tab = 1;
  draw();
  EXPECT_EQ(w.scroll_extent(), (std::pair{20, 14}));
  EXPECT_TRUE(w.scroll_by(99));
  EXPECT_EQ(w.scroll, 6);
  wm->handle_event(press(row(w, 13)));
  EXPECT_EQ(w.selected, 19);
  wm->handle_event(press(at(w, 30, QuestWindow::ROW_TOP + 14 * QuestWindow::ROW_H + 2)));
  EXPECT_EQ(w.selected, 19);  // below the last row: no row
  // The log shrinks: the view is pulled back when drawn.
  log->rows["branch"].resize(5);
  draw();
  EXPECT_EQ(w.scroll, 0);
  EXPECT_FALSE(w.selected);
  // The current tab clicked again: back to the top, nothing selected.
  w.selected = 2;
  wm->handle_event(press(at(w, 80, 80)));
  EXPECT_FALSE(w.selected);
}

// The selected quest's pay stands in the Reward well, its markup taken out; a quest that
// names none leaves the well as the art paints it.
TEST_F(QuestWindowTest, TheRewardWellShowsWhatTheQuestPays) {
  log->rows["main"] = {quest(1)};
  QuestWindow& w = open();
  wm->handle_event(press(row(w, 0)));
  const auto drawn = [&](const std::string& reward) {
    log->rows["main"][0].reward = reward;
    gfx::Surface s = gfx::make_surface({800, 600}, false);
    wm->draw(s.get());
    return s;
  };
  const gfx::Surface none = drawn("");
  const gfx::Surface paid = drawn("#G40 EXP, 9 Gold#E");
  EXPECT_EQ(w.current()[0].reward, "40 EXP, 9 Gold");
  int lit = 0, outside = 0;
  const Rect well =
      w.rect_at(QuestWindow::REWARD.x, QuestWindow::REWARD.y, QuestWindow::REWARD.w, QuestWindow::REWARD.h);
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) {
      if (gfx::pixel(none.get(), x, y) == gfx::pixel(paid.get(), x, y)) continue;
      ++(well.contains({x, y}) ? lit : outside);
    }
  EXPECT_GT(lit, 20);
  EXPECT_EQ(outside, 0);
}

TEST_F(QuestWindowTest, GoldenImageWithALongIntroKeptInItsWell) {
  log->rows["main"] = {quest(1), quest(2, "done")};
  QuestRow& q = log->rows["main"][0];
  q.name = "The Long Road to the Northern Watchtower and Back Again";
  for (int i = 0; i < 30; ++i) q.intro += "Word" + std::to_string(i) + " of the long tale goes on. ";
  q.requirement = "Talk to the #YElder#E in the village.";
  QuestWindow& w = open();
  wm->handle_event(press(row(w, 0)));
  gfx::Surface s = gfx::make_surface({800, 600}, false);
  wm->draw(s.get());
  // Nothing of the intro reaches the gap under its well.
  gfx::Surface bare = gfx::make_surface({800, 600}, false);
  w.selected.reset();
  wm->draw(bare.get());
  for (int y = w.rect.y + 226; y < w.rect.y + 247; ++y)
    for (int x = w.rect.x + 227; x < w.rect.x + 432; ++x)
      ASSERT_EQ(gfx::pixel(s.get(), x, y), gfx::pixel(bare.get(), x, y)) << x << "," << y;
  EXPECT_TRUE(test::matches_golden(s.get(), "quest_window"));
}

}  // namespace
}  // namespace ks2::client::ui::panels
