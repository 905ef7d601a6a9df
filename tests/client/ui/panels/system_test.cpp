#include "client/ui/panels/system.h"

#include <gtest/gtest.h>

#include "client/app.h"
#include "client/gfx/surface.h"
#include "client/transitions.h"
#include "client/ui/manager.h"
#include "tests/support/golden.h"
#include "tests/support/probe_windows.h"
#include "tests/support/window_art.h"

namespace ks2::client::ui::panels {
namespace {

using test::motion;
using test::press;
using test::release;
using namespace test::art;

// Overlay sizes: Reselect Character is wider than the other three.
constexpr std::pair<int, int> overlay_size(int frame) {
  return frame <= 5 ? std::pair{298, 34} : std::pair{120, 34};
}

void write_exit_art(test::KitArt& art) {
  test::SheetWriter sheet;
  for (int f = 0; f < 3; ++f) sheet.add("pad" + std::to_string(f), block(4, 4, box(4, 4, 5, 6)));
  {
    const int w = 326, h = 254;
    Grid g = box(w, h, 40, 200);
    paint(g, w, 2, 2, w - 4, 54, 90);  // the title band
    for (const auto& b : ExitWindow::BUTTONS) {
      const auto [bw, bh] = overlay_size(b.hover_frame);
      paint(g, w, b.anchor.x + 4, b.anchor.y + 4, bw - 8, bh - 8, 120);  // the painted label
    }
    sheet.add("panel", block(w, h, g));
  }
  for (int f = 4; f <= 11; ++f) {
    const auto [w, h] = overlay_size(f);
    sheet.add("over" + std::to_string(f), block(w, h, box(w, h, f % 2 ? 230 : 170, 250)));
  }
  art.write_raw("system/c1meu074.MDA", sheet.bytes());
}

class ExitWindowTest : public ::testing::Test {
 protected:
  ExitWindowTest() {
    test::write_window_art(art);
    write_exit_art(art);
    app = test::make_kit_app(rig, art);
    wm = std::make_unique<WindowManager>(*app, Character{});
  }
  ExitWindow& open() {
    wm->open("exit");
    return dynamic_cast<ExitWindow&>(*wm->get("exit"));
  }
  // A window-local point of the menu in interface coordinates.
  Point at(ExitWindow& w, int x, int y) { return {w.rect.x + x, w.rect.y + y}; }
  void click(Point down, Point up) {
    wm->handle_event(motion(down));
    wm->handle_event(press(down));
    wm->handle_event(motion(up));
    wm->handle_event(release(up));
  }

  test::KitArt art;
  test::ShellRig rig;
  std::unique_ptr<App> app;
  std::unique_ptr<WindowManager> wm;
};

TEST_F(ExitWindowTest, IsRegisteredAndCentredWithItsButtonsHitByOverlayBoxes) {
  ExitWindow& w = open();
  EXPECT_EQ(w.rect, (Rect{237, 173, 326, 254}));
  const std::pair<Point, std::optional<std::string>> hits[] = {
      {{14, 64}, "reselect"},       {{14 + 297, 64 + 33}, "reselect"}, {{14 + 298, 64}, std::nullopt},
      {{14, 64 + 34}, std::nullopt}, {{40, 106}, "logoff"},            {{159, 178}, "quit"},
      {{40, 210}, "resume"},        {{5, 30}, std::nullopt},            {{300, 220}, std::nullopt},
  };
  for (const auto& [pos, want] : hits) EXPECT_EQ(w._hit(pos), want) << pos.x << "," << pos.y;
}

TEST_F(ExitWindowTest, ResumeClosesOnlyTheMenuAndAMovedPressDoesNothing) {
  wm->open("settings");
  ExitWindow& w = open();
  auto& played = test::effect_audio(*app).played;
  played.clear();
  // Press on Logoff, slide onto Quit, release: nothing; Quit lights at once.
  click(at(w, 50, 110), at(w, 50, 150));
  EXPECT_TRUE(wm->is_open("exit"));
  EXPECT_FALSE(w.pressed);
  EXPECT_EQ(w.hot, "quit");
  EXPECT_TRUE(app->running);
  click(at(w, 50, 215), at(w, 50, 215));
  EXPECT_FALSE(wm->is_open("exit"));
  EXPECT_TRUE(wm->is_open("settings"));
  EXPECT_EQ(played, (std::vector<std::string>{"Button03"}));
  EXPECT_TRUE(app->running);
}

TEST_F(ExitWindowTest, LeavingTheWorldClosesEveryWindowFirst) {
  struct Case {
    std::string_view button;
    Point pos;
  };
  for (const Case c : {Case{"quit", {50, 150}}, Case{"reselect", {20, 70}}, Case{"logoff", {50, 110}}}) {
    app->transition.reset();
    app->running = true;
    wm->open("settings");
    wm->open("inventory");
    ExitWindow& w = open();
    click(at(w, c.pos.x, c.pos.y), at(w, c.pos.x, c.pos.y));
    EXPECT_FALSE(wm->any_open()) << c.button;
    if (c.button == "quit") {
      EXPECT_FALSE(app->running);
    } else if (c.button == "reselect") {
      ASSERT_TRUE(dynamic_cast<FlashTransition*>(app->transition.get()));
      EXPECT_EQ(app->transition->to_screen()->kind(), screens::ScreenKind::CharSelect);
    } else {
      ASSERT_TRUE(dynamic_cast<FadeTransition*>(app->transition.get()));
      EXPECT_EQ(app->transition->to_screen()->kind(), screens::ScreenKind::Login);
    }
  }
}

TEST_F(ExitWindowTest, RightPressClosesAndAHeldPressDoesNotOutliveTheMenu) {
  ExitWindow& w = open();
  wm->handle_event(press(at(w, 200, 240), 3));
  EXPECT_FALSE(wm->is_open("exit"));
  open();
  // A press on Quit, then the menu is closed (Escape) before the release.
  wm->handle_event(press(at(w, 50, 150)));
  EXPECT_EQ(w.pressed, "quit");
  EXPECT_TRUE(wm->close_top());
  open();
  wm->handle_event(release(at(w, 50, 150)));
  EXPECT_TRUE(app->running);
  EXPECT_TRUE(wm->is_open("exit"));
}

TEST_F(ExitWindowTest, DrawsAtMostOneOverlay) {
  ExitWindow& w = open();
  wm->handle_event(motion(at(w, 50, 150)));
  gfx::Surface hovered = gfx::make_surface({800, 600}, false);
  wm->draw(hovered.get());
  EXPECT_TRUE(test::matches_golden(hovered.get(), "exit_menu_hover_quit"));
  // Pressed on Resume and slid off: no overlay anywhere.
  wm->handle_event(press(at(w, 50, 215)));
  wm->handle_event(motion(at(w, 250, 215)));
  gfx::Surface off = gfx::make_surface({800, 600}, false);
  wm->draw(off.get());
  wm->handle_event(motion(at(w, 50, 215)));
  gfx::Surface back = gfx::make_surface({800, 600}, false);
  wm->draw(back.get());
  EXPECT_NE(gfx::pixel(back.get(), w.rect.x + 45, w.rect.y + 220), gfx::pixel(off.get(), w.rect.x + 45, w.rect.y + 220));
  EXPECT_TRUE(test::matches_golden(back.get(), "exit_menu_pressed_resume"));
}

}  // namespace
}  // namespace ks2::client::ui::panels
