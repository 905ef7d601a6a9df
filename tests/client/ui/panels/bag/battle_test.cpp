// The fight's bag on generated art: its composite, the double click at 350 ms, Use, the
// slot read again at the pick, and its golden image.
#include "client/ui/panels/bag/battle.h"

#include <gtest/gtest.h>

#include "client/gfx/surface.h"
#include "client/net/session.h"
#include "client/shell/app.h"
#include "tests/support/golden.h"
#include "tests/support/mirror_frames.h"
#include "tests/support/probe_windows.h"
#include "tests/support/storage_art.h"
#include "tests/support/window_art.h"

namespace ks2::client::ui::panels {
namespace {

using test::press;
using test::release;

class BattleBagTest : public ::testing::Test {
 protected:
  BattleBagTest() {
    test::write_window_art(art);
    test::write_storage_art(art);
    app = test::make_kit_app(rig, art);
    rig.probe->session->real_session = &offline.s;
    offline.s.inventory = {{0, {1, 5}}, {3, {2, 2}}, {30, {3, 1}}};
    w = make_window<BattleBagWindow>(*app, Character{});
    w->ticks = [this] { return now; };
    w->battle_pick = [this](std::int64_t slot) { picks.push_back(slot); };
    w->actor = "Fluff";
    w->on_open();
  }
  Point cell(int i) { return test::bag_cell(*w, i); }
  void click(Point p) {
    w->handle_event(press(p));
    w->handle_event(release(p));
  }

  test::KitArt art;
  test::ShellRig rig;
  std::unique_ptr<App> app;
  test::OfflineSession offline;
  std::unique_ptr<BattleBagWindow> w;
  std::uint64_t now = 1000;
  std::vector<std::int64_t> picks;
};

TEST_F(BattleBagTest, Composite) {
  ASSERT_NE(w->surf, nullptr);
  EXPECT_EQ(w->surf->w, 280);
  EXPECT_EQ(w->surf->h, 217 + 4 * 5 + 31);  // four strips and the foot: 268
}

TEST_F(BattleBagTest, DoubleClicks) {
  struct Step {
    int cell;
    std::uint64_t at;
    bool reported;
  };
  const std::vector<std::vector<Step>> cases = {
      {{0, 1000, false}, {0, 1350, true}},                                     // 350 ms apart: a double
      {{0, 1000, false}, {0, 1351, false}, {0, 1400, true}},                   // 351: a new pair starts
      {{0, 1000, false}, {0, 1100, true}, {0, 1200, false}, {0, 1300, true}},  // three, then four
      {{0, 1000, false}, {3, 1100, false}},                                    // A then B: nothing
      {{0, 1000, false}, {1, 1100, false}, {0, 1200, true}},                   // an empty cell between
  };
  for (std::size_t k = 0; k < cases.size(); ++k) {
    w->_last_click = {std::nullopt, 0};
    for (const Step& s : cases[k]) {
      picks.clear();
      now = s.at;
      click(cell(s.cell));
      EXPECT_EQ(picks.size(), s.reported ? 1u : 0u) << "case " << k << " at " << s.at;
    }
  }
}

TEST_F(BattleBagTest, UseReadsTheSlotAgain) {
  picks.clear();
  w->_use();
  EXPECT_TRUE(picks.empty());  // nothing selected
  click(cell(3));
  w->_use();
  EXPECT_EQ(picks, (std::vector<std::int64_t>{3}));
  offline.s.inventory[3] = {555, 2};  // another item pushed into the slot
  w->_use();
  EXPECT_EQ(picks.size(), 1u);
  EXPECT_FALSE(w->selected);
}

TEST_F(BattleBagTest, GoldenImage) {
  click(cell(3));
  w->handle_event(test::motion(cell(0)));
  gfx::Surface s = gfx::make_surface({800, 600}, false);
  w->draw(s.get());
  EXPECT_TRUE(test::matches_golden(s.get(), "battle_bag"));
}

}  // namespace
}  // namespace ks2::client::ui::panels
