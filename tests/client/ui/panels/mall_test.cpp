// The Item Mall window on generated art and a generated mall table: paging by plates and
// the wheel (36, 37 and 48 rows), the selection and its details, Buy handed to the world
// with the row's tab and item type, the rows not yet sold, the silver row painted over,
// and its golden image.
#include "client/ui/panels/mall.h"

#include <gtest/gtest.h>

#include "client/gfx/surface.h"
#include "client/net/session.h"
#include "client/shell/app.h"
#include "client/ui/manager.h"
#include "rules/items/catalog.h"
#include "tests/support/golden.h"
#include "tests/support/item_tables.h"
#include "tests/support/mirror_frames.h"
#include "tests/support/panel_art.h"
#include "tests/support/probe_windows.h"
#include "tests/support/window_art.h"

namespace ks2::client::ui::panels {
namespace {

using core::Json;
using test::press;

class MallWindowTest : public test::ItemTablesTest {
 protected:
  void SetUp() override {
    test::ItemTablesTest::SetUp();
    Json items = Json::array();
    for (int i = 0; i < 60; ++i) {
      Json e = entry(2001 + i, "Mall Item " + std::to_string(i));
      e["desc"] = "A fine thing for sale in the mall, number " + std::to_string(i) + ".";
      e["stackable"] = true;
      e["max_stack"] = 50;
      e["icon"] = i % 8;
      items.push_back(e);
    }
    put_items("items.json", items);
    test::write_window_art(art);
    test::write_panel_art(art);
    app = test::make_kit_app(rig, art);
    rig.probe->session->real_session = &offline.s;
    wm = std::make_unique<WindowManager>(*app, Character{}, &world);
  }
  void TearDown() override {
    wm.reset();
    app.reset();
    test::ItemTablesTest::TearDown();
  }
  // Tab "new" with `n` rows of price i + 1, tab "potion" with one row not yet sold.
  void put_mall(int n) {
    Json rows = Json::array();
    for (int i = 0; i < n; ++i) rows.push_back({{"type", 2001 + i}, {"gold", i + 1}});
    put_json("mall.json",
             Json{{"tabs", {{"new", rows}, {"potion", Json::array({{{"type", 2050}, {"soon", true}}})}}}});
  }
  ItemMallWindow& open() {
    wm->open("mall");
    return dynamic_cast<ItemMallWindow&>(*wm->get("mall"));
  }
  Point at(const Window& w, Rect r) { return {w.rect.x + r.x + 2, w.rect.y + r.y + 2}; }

  test::KitArt art;
  test::ShellRig rig;
  std::unique_ptr<App> app;
  test::OfflineSession offline;
  test::PanelWorld world;
  std::unique_ptr<WindowManager> wm;
};

TEST_F(MallWindowTest, PagesOfThirtySix) {
  struct Case {
    int rows;
    int pages;
    int on_last;  // icons on the last page
  };
  for (const Case c : {Case{0, 1, 0}, Case{36, 1, 36}, Case{37, 2, 1}, Case{48, 2, 12}}) {
    put_mall(c.rows);
    ItemMallWindow& w = open();
    EXPECT_EQ(w._pages(), c.pages) << c.rows;
    w.set_page(99);
    EXPECT_EQ(w.page, c.pages - 1);
    int shown = 0;
    for (int i = 0; i < ItemMallWindow::PAGE_SLOTS; ++i) shown += w._index(i).has_value();
    EXPECT_EQ(shown, c.on_last) << c.rows;
    wm->close("mall");
  }
}

TEST_F(MallWindowTest, PlatesWheelAndSelection) {
  put_mall(48);
  ItemMallWindow& w = open();
  auto& played = test::effect_audio(*app).played;
  played.clear();
  // The previous plate on the first page: used, silent, nothing changes.
  EXPECT_TRUE(wm->handle_event(press(at(w, ItemMallWindow::PAGE_PREV))));
  EXPECT_EQ(w.page, 0);
  EXPECT_TRUE(played.empty());
  wm->handle_event(press(at(w, ItemMallWindow::_slot_rect(3))));
  EXPECT_EQ(w.selected, 3);
  EXPECT_EQ(w.selected_row()->first, 2004);
  wm->handle_event(press(at(w, ItemMallWindow::PAGE_NEXT)));
  EXPECT_EQ(w.page, 1);
  EXPECT_FALSE(w.selected);  // turning the page clears it
  EXPECT_EQ(played, (std::vector<std::string>{"Button02"}));
  // One page a wheel event, whatever its size.
  for (const auto& [rows, page, changed] :
       {std::tuple{-9, 0, true}, std::tuple{-1, 0, false}, std::tuple{1, 1, true}, std::tuple{30, 1, false},
        std::tuple{0, 1, false}}) {
    EXPECT_EQ(w.scroll_by(rows), changed) << rows;
    EXPECT_EQ(w.page, page) << rows;
  }
  // A slot past the end clears the selection; a gap between slots is no slot.
  wm->handle_event(press(at(w, ItemMallWindow::_slot_rect(11))));
  EXPECT_EQ(w.selected, 47);
  wm->handle_event(press(at(w, ItemMallWindow::_slot_rect(12))));
  EXPECT_FALSE(w.selected);
  const Rect s0 = ItemMallWindow::_slot_rect(0);
  wm->handle_event(test::motion({w.rect.x + s0.x + s0.w + 1, w.rect.y + s0.y + 5}));
  EXPECT_FALSE(w.hot);
  EXPECT_FALSE(w.tooltip);
  wm->handle_event(test::motion(at(w, s0)));
  EXPECT_EQ(w.hot, 0);
  EXPECT_TRUE(w.tooltip);
  // The tab kept over a close and an opening; page and selection reset.
  wm->handle_event(press(at(w, ItemMallWindow::_tab_rect(3))));
  EXPECT_EQ(w.tab, 3);
  wm->close("mall");
  open();
  EXPECT_EQ(w.tab, 3);
  EXPECT_EQ(w.page, 0);
}

TEST_F(MallWindowTest, BuyGoesToTheWorld) {
  put_mall(40);
  ItemMallWindow& w = open();
  auto& played = test::effect_audio(*app).played;
  // Nothing selected: used, silent, nothing asked.
  played.clear();
  EXPECT_TRUE(wm->handle_event(press(at(w, ItemMallWindow::BUY))));
  EXPECT_TRUE(world.mall_asks.empty());
  wm->handle_event(press(at(w, ItemMallWindow::PAGE_NEXT)));
  wm->handle_event(press(at(w, ItemMallWindow::_slot_rect(2))));
  played.clear();
  wm->handle_event(press(at(w, ItemMallWindow::BUY)));
  EXPECT_EQ(world.mall_asks, (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 2039}}));
  EXPECT_EQ(played, (std::vector<std::string>{"Button02"}));
  // A world that opens no box: nothing plays.
  world.open = false;
  played.clear();
  wm->handle_event(press(at(w, ItemMallWindow::BUY)));
  EXPECT_TRUE(played.empty());
  // A row not yet sold: the notice, nothing asked.
  world.mall_asks.clear();
  wm->handle_event(press(at(w, ItemMallWindow::_tab_rect(1))));
  wm->handle_event(press(at(w, ItemMallWindow::_slot_rect(0))));
  wm->handle_event(press(at(w, ItemMallWindow::BUY)));
  EXPECT_TRUE(world.mall_asks.empty());
  EXPECT_EQ(world.notices.line(), "Coming soon.");
}

TEST_F(MallWindowTest, SilverRowAndGreyIcons) {
  put_mall(2);
  ItemMallWindow& w = open();
  // The silver row carries the frame's ink at (300, 247); the store's frame is untouched.
  const gfx::Rgba ink = gfx::pixel(w.surf, 300, 247);
  EXPECT_EQ(gfx::pixel(w.surf, 300, 260), ink);
  EXPECT_EQ(gfx::pixel(w.surf, 482, 274), ink);
  SDL_Surface* store = w.sheet_frame(ItemMallWindow::SHEET, 0);
  EXPECT_NE(gfx::pixel(store, 300, 260), ink);
  SDL_Surface* icon = w._icon(2001);
  SDL_Surface* grey = w._grey(2001);
  EXPECT_EQ(w._icon(2001), icon);  // cached
  EXPECT_EQ(w._grey(2001), grey);
  const gfx::Rgba c = gfx::pixel(grey, 16, 16);
  EXPECT_EQ(c.r, c.g);
  EXPECT_EQ(c.g, c.b);
  EXPECT_EQ(c.a, gfx::pixel(icon, 16, 16).a * 130 / 255);
}

TEST_F(MallWindowTest, GoldenImage) {
  put_mall(40);
  offline.s.ingots.gold = 1234567;
  ItemMallWindow& w = open();
  wm->handle_event(press(at(w, ItemMallWindow::_slot_rect(4))));
  wm->handle_event(test::motion(at(w, ItemMallWindow::_slot_rect(9))));
  wm->handle_event(test::motion(at(w, ItemMallWindow::_slot_rect(9))));
  w.tooltip.reset();
  gfx::Surface s = gfx::make_surface({800, 600}, false);
  wm->draw(s.get());
  EXPECT_TRUE(test::matches_golden(s.get(), "item_mall_window"));
}

}  // namespace
}  // namespace ks2::client::ui::panels
