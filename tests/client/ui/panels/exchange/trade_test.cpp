// The trade window on generated art: staging and the plates of both halves, the update
// rule that mirrors my side once it is locked, a trade with items, a pet and gold through
// the scripted TLS server, a staged slot changed by a push before the lock and before
// Confirm (nothing sent for it), the cancel on closing, and its golden image.
#include "client/ui/panels/exchange/trade.h"

#include <gtest/gtest.h>

#include "client/gfx/surface.h"
#include "client/net/session.h"
#include "client/shell/app.h"
#include "client/ui/manager.h"
#include "core/bytes.h"
#include "tests/support/golden.h"
#include "tests/support/mirror_frames.h"
#include "tests/support/panel_art.h"
#include "tests/support/probe_windows.h"
#include "tests/support/request_recorder.h"
#include "tests/support/storage_art.h"
#include "tests/support/window_art.h"

namespace ks2::client::ui::panels {
namespace {

namespace ns = net::session;
using rules::pets::Pet;
using test::press;
using test::release;

Pet pet(std::uint32_t uid, std::string name, bool locked = false) {
  Pet p;
  p.uid = uid;
  p.name = std::move(name);
  p.level = 12;
  p.flags = locked ? rules::pets::FLAG_LOCKED : 0;
  return p;
}

class TradeWindowTest : public ::testing::Test {
 protected:
  TradeWindowTest() {
    test::write_window_art(art);
    test::write_storage_art(art);
    app = test::make_kit_app(rig, art);
    use(offline.s);
  }
  void use(net::Session& s) {
    session = &s;
    rig.probe->session->real_session = &s;
    s.inventory = {{3, {1, 5}}, {4, {2, 1}}, {8, {3, 20}}, {12, {4, 99}}};
    s.pets = {pet(501, "Fluff"), pet(502, "Biter", true), pet(503, "Pip")};
    Character me;
    me.id = 10;
    me.name = "Ash";
    wm = std::make_unique<WindowManager>(*app, me, &world);
  }
  ns::TradeState open_state() {
    ns::TradeState t;
    t.open = true;
    t.partner_id = 20;
    t.partner_name = "Wren";
    t.their_gold = 1234567;
    t.their_items = {{4, 2}};
    t.their_pets = {pet(900, "Moss")};
    return t;
  }
  void push(const ns::TradeState& t) {
    session->trade = t;
    ++session->trade_version;
    wm->update(0.0);
  }
  TradeWindow& open() {
    wm->open("trade");
    auto& w = dynamic_cast<TradeWindow&>(*wm->get("trade"));
    wm->update(0.0);
    return w;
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

using Slot = std::pair<std::uint32_t, std::string>;

TEST_F(TradeWindowTest, StagingAndPlates) {
  push(open_state());
  TradeWindow& w = open();
  w._stage(12);
  w._stage(4);
  w._stage(12);
  EXPECT_FALSE(w.staged.rows[0]);
  EXPECT_EQ(w.staged.rows[1], Slot(4, "1"));
  w._stage(8);
  EXPECT_EQ(w.staged.rows[0], Slot(8, "1"));
  EXPECT_EQ(w._staged(8), 0);
  w._stage(3);
  auto& played = test::effect_audio(*app).played;
  played.clear();
  w._stage(12);  // all rows full: nothing, no sound
  EXPECT_FALSE(w.staged.staged(12));
  EXPECT_TRUE(played.empty());
  // Pets: the locked one and a fourth are refused; a second click takes one back.
  w._stage_pet(502);
  EXPECT_TRUE(w.staged_pets.empty());
  w._stage_pet(501);
  w._stage_pet(503);
  EXPECT_EQ(w.staged_pets, (std::vector<std::uint32_t>{501, 503}));
  // Item tab: three stacks keep their plates; the pet tab shows the pets first.
  auto mine = w._my_plates();
  EXPECT_TRUE(std::holds_alternative<TradeWindow::SlotCell>(mine[0]));
  click(box(w, TradeWindow::TAB_PET));
  EXPECT_EQ(w.mode, TradeWindow::Mode::pet);
  mine = w._my_plates();
  EXPECT_EQ(std::get<TradeWindow::PetCell>(mine[0]).pet.uid, 501u);
  EXPECT_EQ(std::get<TradeWindow::PetCell>(mine[1]).pet.uid, 503u);
  EXPECT_EQ(std::get<TradeWindow::SlotCell>(mine[2]).slot, 8u);
  const auto theirs = w._their_plates();
  ASSERT_EQ(theirs.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<TradeWindow::PetCell>(theirs[0]));
  // Back on the item tab a freed row gives its plate to a pet.
  click(box(w, TradeWindow::TAB_ITEM));
  w._stage(4);
  mine = w._my_plates();
  EXPECT_EQ(std::get<TradeWindow::PetCell>(mine[1]).pet.uid, 501u);
  // Right clicks: bundles on a count field, the whole stack on a cell.
  click(cell(w, 12), 3);
  EXPECT_EQ(w.staged.rows[1], Slot(12, "99"));
  click(box(w, TradeWindow::MY_QTY[0]), 3);
  EXPECT_EQ(w.staged.rows[0], Slot(8, "20"));
}

// A count step that changes a row drops the typing focus and plays "Button02"; one that
// finds nothing to change keeps both as they were.
TEST_F(TradeWindowTest, CountStepsPlayButton02AndDropTheFocus) {
  push(open_state());
  TradeWindow& w = open();
  auto& played = test::effect_audio(*app).played;
  const struct {
    const char* what;
    Point at;
    int button;
    std::string count;
    bool sound;
  } cases[] = {
      {"one more", cell(w, 12), 1, "2", true},
      {"a bundle", box(w, TradeWindow::MY_QTY[0]), 3, "30", true},
      {"the whole stack", cell(w, 12), 3, "99", true},
      {"a bundle on an empty row", box(w, TradeWindow::MY_QTY[2]), 3, "1", false},
      {"the whole of an empty cell", cell(w, 2), 3, "1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    w.staged.clear();
    w._stage(12);                           // staged with "1"
    click(box(w, TradeWindow::MY_QTY[0]));  // typing its count
    ASSERT_EQ(w.focus_field, std::optional<int>(0));
    played.clear();
    click(c.at, c.button);
    EXPECT_EQ(w.staged.rows[0], Slot(12, c.count));
    EXPECT_EQ(played, c.sound ? std::vector<std::string>{"Button02"} : std::vector<std::string>{});
    EXPECT_EQ(w.focus_field, c.sound ? std::nullopt : std::optional<int>(0));
  }
}

TEST_F(TradeWindowTest, MirrorsMySideOnceLocked) {
  push(open_state());
  TradeWindow& w = open();
  w._stage(3);
  w.gold = "50";
  ns::TradeState t = open_state();
  t.my_locked = true;
  t.my_items = {{3, 1, 5}, {8, 3, 20}};
  t.my_pets = {pet(503, "Pip")};
  push(t);
  EXPECT_EQ(w.staged.rows[0], Slot(3, "5"));
  EXPECT_EQ(w.staged.rows[1], Slot(8, "20"));
  EXPECT_FALSE(w.staged.rows[2]);
  EXPECT_EQ(w.staged_pets, (std::vector<std::uint32_t>{503}));
  EXPECT_EQ(w.gold, "");
  EXPECT_TRUE(w.locked());
  w._stage(12);  // locked: nothing changes
  EXPECT_FALSE(w.staged.staged(12));
  // The same version twice: nothing is read again.
  w.staged.empty(0);
  wm->update(0.0);
  EXPECT_FALSE(w.staged.rows[0]);
  // A push that is not open closes the window.
  t.open = false;
  push(t);
  EXPECT_FALSE(wm->is_open("trade"));
}

TEST_F(TradeWindowTest, ATradeThroughTheServer) {
  // Frames: the bag request on opening, offer + lock, confirm; then, for the changed
  // stacks, offer + lock (without the changed row), unlock instead of the confirm, and the
  // cancel of closing.
  test::RequestRecorder rec(9);
  ASSERT_TRUE(rec.ready());
  use(rec.session());
  push(open_state());
  TradeWindow& w = open();
  click(cell(w, 3));
  click(cell(w, 3));  // two of slot 3
  click(cell(w, 8));
  click(box(w, TradeWindow::MY_GOLD));
  for (const char d : {'5', '0', '0'}) wm->handle_event(test::digit_key(d));
  w._stage_pet(501);
  click(box(w, TradeWindow::MY_CHECK));  // offer, then lock
  ns::TradeState t = open_state();
  t.my_locked = t.their_locked = true;
  t.my_items = {{3, 1, 2}, {8, 3, 1}};
  t.my_pets = {pet(501, "Fluff")};
  t.my_gold = 500;
  push(t);
  confirm(w);
  t.my_confirmed = t.their_confirmed = true;
  push(t);
  t.open = false;
  push(t);  // settled: the window closes and sends no cancel
  EXPECT_FALSE(wm->is_open("trade"));

  // A second trade: a push fills a staged slot with another item before the lock.
  push(open_state());
  TradeWindow& again = open();
  click(cell(again, 3));
  click(cell(again, 12));
  session->inventory[3] = {555, 5};
  click(box(again, TradeWindow::MY_CHECK));  // the offer holds slot 12 only
  EXPECT_TRUE(world.notices.visible());
  t = open_state();
  t.my_locked = true;
  t.my_items = {{12, 4, 1}};
  push(t);
  session->inventory[12] = {4, 0};  // the locked stack shrank before Confirm
  confirm(again);                   // not confirmed: the side is unlocked instead
  wm->close("trade");               // the open trade is cancelled, once
  wm->close("trade");

  std::vector<net::QKFrame> got = rec.frames();
  ASSERT_EQ(got.size(), 9u);
  const auto body = [](std::initializer_list<std::uint32_t> words) {
    core::ByteWriter b;
    for (auto v : words) b.u32(v);
    return b.take();
  };
  constexpr std::uint32_t E = ns::TRADE_EMPTY_SLOT;
  const std::pair<std::pair<std::uint16_t, std::uint16_t>, core::Bytes> want[] = {
      {{ns::OP_STATUS, ns::SUB_INVENTORY}, {}},
      {{ns::OP_WORLD, ns::SUB_TRADE_OFFER}, body({500, 3, 2, 8, 1, E, 0, 501, 0, 0})},
      {{ns::OP_WORLD, ns::SUB_TRADE_ACTION}, body({ns::TRADE_LOCK})},
      {{ns::OP_WORLD, ns::SUB_TRADE_ACTION}, body({ns::TRADE_CONFIRM})},
      {{ns::OP_STATUS, ns::SUB_INVENTORY}, {}},
      {{ns::OP_WORLD, ns::SUB_TRADE_OFFER}, body({0, 12, 1, E, 0, E, 0, 0, 0, 0})},
      {{ns::OP_WORLD, ns::SUB_TRADE_ACTION}, body({ns::TRADE_LOCK})},
      {{ns::OP_WORLD, ns::SUB_TRADE_ACTION}, body({ns::TRADE_UNLOCK})},
      {{ns::OP_WORLD, ns::SUB_TRADE_ACTION}, body({ns::TRADE_CANCEL})},
  };
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].key(), want[i].first) << i;
    EXPECT_EQ(got[i].body, want[i].second) << i;
  }
}

// A pet under the pointer shows the tooltip's own pet card (its rows, its picture box),
// not the plain name-and-level box: the card drawn covers the card the tooltip builds.
TEST_F(TradeWindowTest, APetShowsTheTooltipsPetCard) {
  push(open_state());
  TradeWindow& w = open();
  w.mode = TradeWindow::Mode::pet;
  wm->handle_event(test::motion(cell(w, 0)));
  ASSERT_TRUE(w.tooltip);
  const Point at{400, 300};
  gfx::Surface s = gfx::make_surface({800, 600}, false);
  gfx::fill(s.get(), {255, 0, 255, 255});
  w.tooltip->draw_at(s.get(), *app, at);
  int left = 800, right = -1, top = 600, bottom = -1;
  for (int y = 0; y < 600; ++y) {
    for (int x = 0; x < 800; ++x) {
      if (gfx::pixel(s.get(), x, y) == gfx::Rgba{255, 0, 255, 255}) continue;
      left = std::min(left, x), right = std::max(right, x), top = std::min(top, y),
      bottom = std::max(bottom, y);
    }
  }
  // The cards own the surface: they stay alive while it is read.
  const auto cards = item_cards(*app);
  SDL_Surface* card = cards->pet_card(session->pets[0]);
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(std::pair(right - left + 1, bottom - top + 1), std::pair(card->w, card->h));
  EXPECT_GT(card->h, 38) << "no taller than the plain card";
}

TEST_F(TradeWindowTest, GoldenImage) {
  ns::TradeState t = open_state();
  t.their_locked = true;
  push(t);
  TradeWindow& w = open();
  w._stage(3);
  w._stage_pet(501);
  w.gold = "150000";
  wm->handle_event(test::motion(cell(w, 8)));
  gfx::Surface s = gfx::make_surface({800, 600}, false);
  wm->draw(s.get());
  EXPECT_TRUE(test::matches_golden(s.get(), "trade_window"));
}

}  // namespace
}  // namespace ks2::client::ui::panels
