// The Give window on generated art: staging by bag slot, counts and gold typed, a give to
// an NPC and to a player through the scripted TLS server, a staged slot that a push filled
// with another item (nothing sent for it, a notice), and no sound when nothing went out.
#include "client/ui/panels/exchange/give.h"

#include <gtest/gtest.h>

#include "client/net/session.h"
#include "client/shell/app.h"
#include "client/ui/manager.h"
#include "core/bytes.h"
#include "tests/support/mirror_frames.h"
#include "tests/support/panel_art.h"
#include "tests/support/probe_windows.h"
#include "tests/support/request_recorder.h"
#include "tests/support/storage_art.h"
#include "tests/support/window_art.h"

namespace ks2::client::ui::panels {
namespace {

namespace ns = net::session;
using test::press;
using test::release;

class GiveWindowTest : public ::testing::Test {
 protected:
  GiveWindowTest() {
    test::write_window_art(art);
    test::write_storage_art(art);
    app = test::make_kit_app(rig, art);
    use(offline.s);
  }
  void use(net::Session& s) {
    session = &s;
    rig.probe->session->real_session = &s;
    s.inventory = {{1, {100, 5}}, {5, {101, 3}}, {9, {102, 50}}};
    s.gold = 123456;
    wm = std::make_unique<WindowManager>(*app, Character{}, &world);
  }
  GiveWindow& open() {
    wm->open("give");
    return dynamic_cast<GiveWindow&>(*wm->get("give"));
  }
  Point cell(const Window& w, int i) { return test::bag_cell(w, i); }
  Point box(const Window& w, Rect lower) { return test::lower_box(w, lower); }
  void click(Point p, int button = 1) { test::click_at(*wm, p, button); }
  void confirm(const Window& w) { test::click_action(*wm, w, "confirm"); }

  test::KitArt art;
  test::ShellRig rig;
  std::unique_ptr<App> app;
  test::OfflineSession offline;
  test::PanelWorld world;
  net::Session* session = nullptr;
  std::unique_ptr<WindowManager> wm;
};

TEST_F(GiveWindowTest, StagingClicksAndTyping) {
  GiveWindow& w = open();
  w.open_for(7, "Old Tom");
  click(cell(w, 9));
  click(cell(w, 9));  // one more of a staged stack
  click(cell(w, 5));
  click(cell(w, 2));  // an empty cell: nothing
  EXPECT_EQ(w.gifts.rows[0], (std::pair<std::uint32_t, std::string>{9, "2"}));
  EXPECT_EQ(w.gifts.rows[1], (std::pair<std::uint32_t, std::string>{5, "1"}));
  click(box(w, GiveWindow::GIFT_SLOTS[0]));  // the plate takes it back
  EXPECT_FALSE(w.gifts.rows[0]);
  click(cell(w, 1));
  EXPECT_EQ(w.gifts.rows[0]->first, 1u);  // the lowest empty row
  click(cell(w, 9), 3);                   // the whole stack, on the last free row
  EXPECT_EQ(w.gifts.rows[2], (std::pair<std::uint32_t, std::string>{9, "50"}));
  session->inventory[11] = {103, 1};
  click(cell(w, 11));  // a fourth stack: no room, no sound
  EXPECT_FALSE(w.gifts.staged(11));
  EXPECT_FALSE(w._staged(11));
  EXPECT_EQ(w._staged(9), 2);
  click(box(w, GiveWindow::GIFT_QTY[0]), 3);  // a bundle: 30, capped at the 5 held
  EXPECT_EQ(w.gifts.rows[0]->second, "5");
  // Typing into a count; gold only at a player.
  click(box(w, GiveWindow::GIFT_QTY[1]));
  EXPECT_TRUE(w.wants_keys());
  EXPECT_TRUE(wm->handle_event(test::key(SDLK_BACKSPACE)));
  EXPECT_TRUE(wm->handle_event(test::digit_key('3')));
  EXPECT_EQ(w.gifts.rows[1]->second, "3");
  click(box(w, GiveWindow::GOLD));
  EXPECT_FALSE(w.focus_field);
  w.open_for_player(42, "Wren");
  EXPECT_EQ(w.gifts.count(), 0);
  EXPECT_TRUE(w.to_player());
  click(box(w, GiveWindow::GOLD));
  EXPECT_EQ(w.focus_field, GiveWindow::FOCUS_GOLD);
}

// A count step that changes a row (one more, a bundle, the whole stack) drops the typing
// focus and plays "Button02"; one that finds nothing to change keeps both as they were.
TEST_F(GiveWindowTest, CountStepsPlayButton02AndDropTheFocus) {
  GiveWindow& w = open();
  auto& played = test::effect_audio(*app).played;
  const struct {
    const char* what;
    Point at;
    int button;
    std::string count;
    bool sound;
  } cases[] = {
      {"one more", cell(w, 9), 1, "2", true},
      {"a bundle", box(w, GiveWindow::GIFT_QTY[0]), 3, "30", true},
      {"the whole stack", cell(w, 9), 3, "50", true},
      {"a bundle on an empty row", box(w, GiveWindow::GIFT_QTY[2]), 3, "1", false},
      {"the whole of an empty cell", cell(w, 2), 3, "1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    w.open_for(7, "Old Tom");
    click(cell(w, 9));                       // staged with "1"
    click(box(w, GiveWindow::GIFT_QTY[0]));  // typing its count
    ASSERT_EQ(w.focus_field, std::optional<int>(0));
    played.clear();
    click(c.at, c.button);
    EXPECT_EQ(w.gifts.rows[0], (std::pair<std::uint32_t, std::string>{9, c.count}));
    EXPECT_EQ(played, c.sound ? std::vector<std::string>{"Button02"} : std::vector<std::string>{});
    EXPECT_EQ(w.focus_field, c.sound ? std::nullopt : std::optional<int>(0));
    EXPECT_TRUE(wm->is_open("give"));
  }
}

TEST_F(GiveWindowTest, NothingSentPlaysNothing) {
  GiveWindow& w = open();
  w.open_for(7, "Old Tom");
  click(cell(w, 1));
  auto& played = test::effect_audio(*app).played;
  played.clear();
  confirm(w);  // the offline session sends nothing
  EXPECT_TRUE(std::find(played.begin(), played.end(), "Button01") == played.end());
  EXPECT_TRUE(wm->is_open("give"));
}

TEST_F(GiveWindowTest, WhatItSends) {
  test::RequestRecorder rec(7);  // four bag requests (one per opening) and three gives
  ASSERT_TRUE(rec.ready());
  use(rec.session());
  auto& played = test::effect_audio(*app).played;
  {  // To an NPC: row 0 emptied, rows 1 and 2 packed to the front.
    GiveWindow& w = open();
    w.open_for(7, "Old Tom");
    click(cell(w, 1));
    click(cell(w, 5));
    click(cell(w, 9), 3);
    click(box(w, GiveWindow::GIFT_SLOTS[0]));
    played.clear();
    confirm(w);
    EXPECT_EQ(std::count(played.begin(), played.end(), "Button01"), 1);
    wm->update(0.0);
    EXPECT_FALSE(wm->is_open("give"));
  }
  {  // A push filled a staged slot with another item: that row is not given.
    GiveWindow& w = open();
    w.open_for(7, "Old Tom");
    click(cell(w, 5));
    session->inventory[5] = {555, 3};
    played.clear();
    confirm(w);
    EXPECT_TRUE(played.empty());
    EXPECT_TRUE(wm->is_open("give"));
    EXPECT_EQ(w.gifts.count(), 0);
    EXPECT_TRUE(world.notices.visible());
    session->inventory[5] = {101, 3};
  }
  {  // To a player: a stack and gold.
    GiveWindow& w = open();
    w.open_for_player(42, "Wren");
    click(cell(w, 9));
    click(box(w, GiveWindow::GOLD));
    for (const char d : {'1', '5', '0'}) wm->handle_event(test::digit_key(d));
    confirm(w);
  }
  {  // Gold alone.
    GiveWindow& w = open();
    w.open_for_player(42, "Wren");
    w.gold = "7";
    confirm(w);
  }
  std::vector<net::QKFrame> got;
  for (auto& f : rec.frames()) {
    if (f.key() != std::pair{ns::OP_STATUS, ns::SUB_INVENTORY}) got.push_back(std::move(f));
  }
  ASSERT_EQ(got.size(), 3u);
  const auto body = [](std::initializer_list<std::uint32_t> words) {
    core::ByteWriter b;
    for (auto v : words) b.u32(v);
    return b.take();
  };
  constexpr std::uint32_t E = ns::TRADE_EMPTY_SLOT;
  EXPECT_EQ(got[0].key(), (std::pair{ns::OP_QUEST, ns::SUB_GIVE_TO_NPC}));
  EXPECT_EQ(got[0].body, body({7, 5, 1, 9, 50, E, 0}));
  EXPECT_EQ(got[1].key(), (std::pair{ns::OP_WORLD, ns::SUB_GIVE_PLAYER}));
  EXPECT_EQ(got[1].body, body({42, 150, 9, 1, E, 0, E, 0}));
  EXPECT_EQ(got[2].body, body({42, 7, E, 0, E, 0, E, 0}));
}

}  // namespace
}  // namespace ks2::client::ui::panels
