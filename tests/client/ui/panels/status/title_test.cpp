// The title window: its rows and scroll (with a list that shrinks under it), the pick,
// what Confirm and Hide do with and without a session, and the golden image.
#include <gtest/gtest.h>

#include "client/gfx/surface.h"
#include "tests/support/golden.h"
#include "tests/support/status_art.h"

namespace ks2::client::ui::panels {
namespace {

using test::motion;
using test::press;
using test::release;

class Titles : public ::testing::Test {
 protected:
  TitleWindow& open() { return rig.open<TitleWindow>("title"); }
  std::vector<std::uint32_t> shown(TitleWindow& w) {
    std::vector<std::uint32_t> ids;
    for (const auto& [id, r] : w._rows()) ids.push_back(id);
    return ids;
  }
  void label(const TitleWindow& w, int y) {
    rig.wm->handle_event(press(rig.at(w, 200, y)));
    rig.wm->handle_event(release(rig.at(w, 200, y)));
  }
  test::StatusRig rig;
};

TEST_F(Titles, RowsScrollAndAShrinkingList) {
  rig.offline.s.titles = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  rig.offline.s.title = 8;
  TitleWindow& w = open();
  EXPECT_EQ(TitleWindow::VISIBLE, 7);
  EXPECT_EQ(TitleWindow::_row_rect(6), (Rect{17, 219, 161, 15}));
  EXPECT_EQ(w.selected, 8u);  // picked, though its row is out of sight
  EXPECT_EQ(shown(w), (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6, 7}));
  rig.wm->pointer = [&] { return rig.at(w, 50, 150); };
  Event wheel;
  wheel.type = EventType::MOUSEWHEEL;
  wheel.wheel = {0, -1};
  for (int notch = 0; notch < 2; ++notch) {
    rig.wm->handle_event(wheel);
    EXPECT_EQ(w.scroll, 3);
  }
  EXPECT_EQ(shown(w), (std::vector<std::uint32_t>{4, 5, 6, 7, 8, 9, 10}));
  // The list shrinks under the scroll: its last rows show, never an empty box.
  rig.offline.s.titles = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(shown(w), (std::vector<std::uint32_t>{2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(w.scroll, 1);
  rig.offline.s.titles = {1, 2};
  EXPECT_EQ(shown(w), (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(w.scroll, 0);
  // Reopening goes back to the top with the worn title picked.
  w.selected = 1;
  open();
  EXPECT_EQ(w.selected, 8u);
}

TEST_F(Titles, PickConfirmAndHide) {
  rig.offline.s.titles = {4, 9};
  TitleWindow& w = open();
  rig.played().clear();
  rig.wm->handle_event(press(rig.at(w, 40, 125 + 16)));  // the second row
  EXPECT_EQ(w.selected, 9u);
  EXPECT_EQ(rig.played(), (std::vector<std::string>{"Button02"}));
  // Not connected: nothing goes out and nothing changes here, the click still sounds.
  label(w, 110);
  EXPECT_EQ(rig.offline.s.title, 0u);
  label(w, 138);
  EXPECT_EQ(w.selected, 0u);
  EXPECT_EQ(rig.played(), (std::vector<std::string>{"Button02", "Button01", "Button01"}));
  // Offline: the list and field are empty; Hide still clears the pick.
  rig.rig.probe->session->real_session = nullptr;
  open();
  EXPECT_TRUE(shown(w).empty());
  w.selected = 4;
  label(w, 138);
  EXPECT_EQ(w.selected, 0u);
}

// A guild rank title takes the guild's name and a spouse title the spouse's, both as the
// server pushed them to the session.
TEST_F(Titles, RankAndSpouseTitlesTakeTheirPrefixes) {
  rig.offline.s.titles = {9, 10};
  TitleWindow& w = open();
  const auto line = [&](std::uint32_t id) {
    return rules::titles::title_line(id, w._guild_name(), spouse_name_of(&rig.offline.s));
  };
  EXPECT_EQ(line(9), "Captain");
  EXPECT_EQ(line(10), "Beloved");
  test::push_guild(rig.offline, 3, "Oakguard", {}, std::nullopt, std::nullopt, 0);
  test::push_spouse(rig.offline, 7, "Rowan");
  EXPECT_EQ(line(9), "Oakguard Captain");
  EXPECT_EQ(line(10), "Rowan's Beloved");
}

TEST_F(Titles, GoldenImage) {
  test::push_guild(rig.offline, 3, "Oakguard", {}, std::nullopt, std::nullopt, 0);
  rig.offline.s.titles = {1, 3, 9, 10, 2, 4, 5, 6};
  rig.offline.s.title = 9;
  TitleWindow& w = open();
  rig.wm->handle_event(press(rig.at(w, 40, 125 + 32)));
  rig.wm->handle_event(motion(rig.at(w, 200, 138)));
  gfx::Surface s = gfx::make_surface({800, 600}, false);
  rig.wm->draw(s.get());
  EXPECT_TRUE(test::matches_golden(s.get(), "title_window"));
}

}  // namespace
}  // namespace ks2::client::ui::panels
