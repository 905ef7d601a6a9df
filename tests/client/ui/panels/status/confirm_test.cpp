// The confirm box: its geometry with and without a portrait, the press tracking of its
// two words, the callback run once after the box let go of it, a failing callback, and
// the golden images.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "client/gfx/surface.h"
#include "client/platform/crashlog.h"
#include "core/error.h"
#include "tests/support/golden.h"
#include "tests/support/status_art.h"

namespace ks2::client::ui::panels {
namespace {

using test::motion;
using test::press;
using test::release;

gfx::Surface portrait(int w, int h) {
  gfx::Surface s = gfx::make_surface({w, h}, true);
  gfx::fill(s.get(), {200, 120, 60, 255});
  return s;
}

class ConfirmBox : public ::testing::Test {
 protected:
  ConfirmWindow& ask(std::string_view prompt, std::function<void()> fn, SDL_Surface* face = nullptr) {
    auto& box = dynamic_cast<ConfirmWindow&>(*rig.wm->get("confirm"));
    box.ask(prompt, std::move(fn), face);
    rig.wm->open("confirm");
    return box;
  }
  Point word(const ConfirmWindow& box, std::string_view name) {
    const Rect r = ConfirmWindow::_rect(name);
    return rig.at(box, r.x + 2, r.y + 2);
  }
  void click(const ConfirmWindow& box, std::string_view name) {
    rig.wm->handle_event(press(word(box, name)));
    rig.wm->handle_event(release(word(box, name)));
  }
  test::StatusRig rig;
};

TEST_F(ConfirmBox, Geometry) {
  EXPECT_EQ(ConfirmWindow::TRAITS.pos, (Point{251, 235}));
  EXPECT_EQ(ConfirmWindow::_rect("confirm"), (Rect{52, 87, 66, 20}));
  EXPECT_EQ(ConfirmWindow::_rect("cancel"), (Rect{176, 87, 55, 20}));
  // (portrait w, h) -> drawn size and wrapping width.
  struct Case {
    int w, h;
    std::pair<int, int> size;
    int wrap;
  };
  const Case cases[] = {
      {120, 90, {74, 56}, 166},   // 120 x 56 / 90 = 74.67
      {56, 56, {56, 56}, 184},    // square
      {560, 56, {120, 12}, 120},  // 10:1 fitted into 120 wide
      {3, 1000, {1, 56}, 239},    // a sliver keeps one column
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ConfirmWindow::portrait_size(c.w, c.h), c.size) << c.w << "x" << c.h;
    gfx::Surface face = portrait(c.w, c.h);
    ConfirmWindow& box = ask(
        "Release the pet?", [] {}, face.get());
    EXPECT_EQ(box.wrap_width, c.wrap) << c.w << "x" << c.h;
    const auto origins = box.line_origins();
    ASSERT_EQ(origins.size(), 1u);
    const int left = ConfirmWindow::PORTRAIT_X + c.size.first + ConfirmWindow::PORTRAIT_GAP;
    const int span = ConfirmWindow::W - left - ConfirmWindow::PORTRAIT_X;
    EXPECT_EQ(origins[0].x,
              left + core::floor_div(span - text::text_width(box._lines[0], text::SIZE_BODY, true), 2));
  }
  // No portrait: centred on the whole box, wrapped at 250; a word longer than the line is
  // left whole and its centre may start left of the box.
  ConfirmWindow& box = ask("Drop these? " + std::string(60, 'W'), [] {});
  EXPECT_EQ(box.wrap_width, 250);
  const auto origins = box.line_origins();
  ASSERT_EQ(origins.size(), 2u);
  EXPECT_EQ(origins[1].y, ConfirmWindow::TEXT_TOP + ConfirmWindow::LINE_H);
  EXPECT_EQ(origins[1].x, core::floor_div(298 - text::text_width(box._lines[1], text::SIZE_BODY, true), 2));
  EXPECT_LT(origins[1].x, 0);
}

TEST_F(ConfirmBox, ConfirmRunsTheCallbackOnceAndCancelNone) {
  int runs = 0;
  ConfirmWindow& box = ask("Sure?", [&] { ++runs; });
  rig.played().clear();
  click(box, "confirm");
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(rig.wm->is_open("confirm"));
  EXPECT_EQ(rig.played(), (std::vector<std::string>{"Button01", "Button03"}));
  // Cancel; a press slid onto the other word; Esc's close: nothing runs.
  ask("Sure?", [&] { ++runs; });
  rig.wm->handle_event(press(word(box, "confirm")));
  rig.wm->handle_event(motion(word(box, "cancel")));
  EXPECT_EQ(box.pressed, "confirm");
  rig.wm->handle_event(release(word(box, "cancel")));
  EXPECT_TRUE(rig.wm->is_open("confirm"));
  click(box, "cancel");
  EXPECT_FALSE(rig.wm->is_open("confirm"));
  ask("Sure?", [&] { ++runs; });
  rig.wm->close_top();
  EXPECT_FALSE(box._on_confirm);
  EXPECT_EQ(runs, 1);
  // A second question replaces the first; a callback that asks again keeps the box up.
  ask("First?", [&] { runs += 10; });
  ask("Second?", [&] { ask("Third?", [&] { runs += 100; }); });
  click(box, "confirm");
  EXPECT_TRUE(rig.wm->is_open("confirm"));
  EXPECT_EQ(box._lines, (std::vector<std::string>{"Third?"}));
  click(box, "confirm");
  EXPECT_EQ(runs, 101);
}

TEST_F(ConfirmBox, AFailingCallbackIsLoggedAndTheBoxCloses) {
  std::filesystem::create_directories(crashlog::path().parent_path());
  ConfirmWindow& box = ask("Hand the guild over?", [] { throw core::ValueError("no such member"); });
  EXPECT_NO_THROW(click(box, "confirm"));
  EXPECT_FALSE(rig.wm->is_open("confirm"));
  EXPECT_FALSE(rig.wm->modal());
  std::ifstream in(crashlog::path());
  ASSERT_TRUE(in) << crashlog::path();
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("no such member"), std::string::npos);
}

TEST_F(ConfirmBox, GoldenImages) {
  ask("Release Ember back into the wild? It cannot be called back.", [] {});
  auto& box = dynamic_cast<ConfirmWindow&>(*rig.wm->get("confirm"));
  rig.wm->handle_event(motion(word(box, "cancel")));
  gfx::Surface plain = gfx::make_surface({800, 600}, false);
  rig.wm->draw(plain.get());
  EXPECT_TRUE(test::matches_golden(plain.get(), "confirm_box"));
  gfx::Surface face = portrait(120, 90);
  ask(
      "Be reborn as a Centaur? Your level starts again.", [] {}, face.get());
  gfx::Surface with = gfx::make_surface({800, 600}, false);
  rig.wm->draw(with.get());
  EXPECT_TRUE(test::matches_golden(with.get(), "confirm_box_portrait"));
}

}  // namespace
}  // namespace ks2::client::ui::panels
