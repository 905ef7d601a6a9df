// The bag panel window over generated art: its composite, the page a grid shows, tab
// clicks and the wheel, the hover card of a piece, and a golden image.
#include "client/ui/panels/bag.h"

#include <gtest/gtest.h>

#include "client/events.h"
#include "client/gfx/surface.h"
#include "client/ui/manager.h"
#include "client/ui/window_types.h"
#include "tests/support/golden.h"
#include "tests/support/mirror_frames.h"
#include "tests/support/probe_windows.h"
#include "tests/support/window_art.h"

namespace ks2::client::ui::panels {
namespace {

class BagPanelTest : public ::testing::Test {
 protected:
  BagPanelTest() {
    test::write_window_art(art);
    app = test::make_kit_app(rig, art);
    rig.probe->session->real_session = &offline.s;
    core::ByteWriter dump;
    const std::pair<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> stacks[] = {
        {0, {1, 5}}, {3, {2, 1}}, {23, {3, 99}}, {30, {4, 12}}};
    dump.u32(static_cast<std::uint32_t>(std::size(stacks)));
    for (const auto& [slot, st] : stacks) dump.u32(slot).u32(1).u32(st.second).u32(st.first).u32(0).u32(0);
    offline.feed(net::session::OP_STATUS, net::session::SUB_INVENTORY, dump.take());
  }
  Event click(Point p, int button = SDL_BUTTON_LEFT) {
    Event e;
    e.type = EventType::MOUSEBUTTONDOWN;
    e.pos = p;
    e.button = button;
    return e;
  }
  test::KitArt art;
  test::ShellRig rig;
  std::unique_ptr<App> app;
  test::OfflineSession offline;
};

TEST_F(BagPanelTest, OpensFromTheRegistryAndPagesThroughTheBag) {
  WindowManager wm(*app, Character{});
  auto* panel = dynamic_cast<BagPanel*>(wm.get("bag"));
  ASSERT_NE(panel, nullptr);
  ASSERT_NE(panel->surf, nullptr);
  EXPECT_EQ(panel->surf->w, 280);       // max(280, 2 + 276)
  EXPECT_EQ(panel->surf->h, 217 + 120);  // the lower panel's height under LOWER_Y
  EXPECT_EQ(panel->contents().size(), 4u);
  const Point origin{panel->rect.x, panel->rect.y};
  EXPECT_TRUE(panel->handle_event(click({origin.x + 140 + 3, origin.y + 20})));  // tab II
  EXPECT_EQ(panel->page_state.page, 1);
  EXPECT_FALSE(panel->scroll_by(0));
  EXPECT_TRUE(panel->scroll_by(-3));
  EXPECT_EQ(panel->page_state.page, 0);
  EXPECT_FALSE(panel->scroll_by(-1));
  // Hovering a piece sets the card; a page change clears it.
  Event move;
  move.type = EventType::MOUSEMOTION;
  move.pos = Point{origin.x + 30, origin.y + 60};
  panel->handle_event(move);
  EXPECT_EQ(panel->page_state.hot, 0);
  EXPECT_NE(panel->tooltip, nullptr);
  EXPECT_TRUE(panel->set_page(3));
  EXPECT_EQ(panel->tooltip, nullptr);
  EXPECT_FALSE(panel->page_state.hot);
  // The icon of a type the art lacks is a cached 1 x 1 clear surface.
  SDL_Surface* missing = panel->icon(4000);
  EXPECT_EQ(missing->w, 1);
  EXPECT_EQ(panel->icon(4000), missing);
}

TEST_F(BagPanelTest, Golden) {
  auto panel = make_window<BagPanel>(*app, Character{});
  panel->_move_to(0, 0);
  gfx::Surface screen = gfx::make_surface({300, 350}, false);
  gfx::fill(screen.get(), {30, 50, 70, 255});
  panel->draw(screen.get());
  EXPECT_TRUE(test::matches_golden(screen.get(), "bag_panel_page0"));
  // A typed count in the first gift box, with its caret.
  panel->field(screen.get(), {58, 14, 44, 22}, "42", true);
  EXPECT_TRUE(test::matches_golden(screen.get(), "bag_panel_field"));
}

}  // namespace
}  // namespace ks2::client::ui::panels
