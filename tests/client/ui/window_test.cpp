/*
 * Drives windows through synthetic mouse, wheel and key events and through drawing onto off-screen
 * surfaces, then checks the state or pixels left behind. The fixture builds an app on generated
 * art, and most tests make a probe window from traits adjusted to the case, whose content answers
 * events as its flags say. Events carry screen positions, while content, buttons and text work in
 * positions relative to the window's corner, so many figures are written as an origin plus an
 * offset. Closing is only a request: a window raises want_close, and the tests read and clear that
 * flag themselves. A small window class with a fixed button table covers the authored buttons and
 * the tab strips.
 */
#include "client/ui/window.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>

#include "client/gfx/surface.h"
#include "core/log.h"
#include "tests/support/golden.h"
#include "tests/support/probe_windows.h"
#include "tests/support/temp_dir.h"
#include "tests/support/window_art.h"

namespace ks2::client::ui {
namespace {

using test::motion;
using test::press;
using test::ProbeWindow;
using test::release;

// The art must be written before the app is made from it. The record of missing art is cleared as
// well, because it outlives a test and would otherwise silence the message that the first test
// counts. Members are destroyed in reverse order, so the app goes before the rig and the art it
// was made with.
class WindowTest : public ::testing::Test {
 protected:
  WindowTest() {
    test::write_window_art(art);
    app = test::make_kit_app(rig, art);
    testing::reset_missing_art();
  }
  // Building is a step of its own after construction, since virtual calls made from a base class
  // constructor do not reach the derived class. The log is shared with each window, so it lives as
  // long as either the fixture or a window holds it.
  std::unique_ptr<ProbeWindow> make(WindowTraits t) {
    auto w = std::make_unique<ProbeWindow>(*app, Character{}, t, log);
    w->build();
    return w;
  }
  test::KitArt art;
  test::ShellRig rig;
  std::unique_ptr<App> app;
  std::shared_ptr<test::ProbeLog> log = std::make_shared<test::ProbeLog>();
};

TEST_F(WindowTest, TakesItsFrameSizeOrTheFallbackBoxAndLogsMissingArtOncePerSheet) {
  auto w = make(test::probe_traits("a", {40, 40}));
  EXPECT_EQ(w->rect, (Rect{40, 40, 240, 160}));
  ASSERT_NE(w->surf, nullptr);

  // Missing art is reported at debug level, so the level has to be lowered before the windows are
  // made.
  core::log::set_level(spdlog::level::debug);
  test::LogCapture capture;
  auto no_sheet = test::probe_traits("x", {10, 20});
  no_sheet.sheet = std::nullopt;
  EXPECT_EQ(make(no_sheet)->rect, (Rect{10, 20, FALLBACK_W, FALLBACK_H}));
  auto missing = test::probe_traits("y", {0, 0}, 90);
  EXPECT_EQ(make(missing)->surf, nullptr);
  // A second missing frame, 91 after 90, from the same sheet: the message is kept to one per
  // sheet, not one per frame, so the count for this sheet stays at 1.
  missing.frame = 91;
  make(missing);
  auto other = test::probe_traits("z", {0, 0});
  other.sheet = "system/Nothing.MDA";
  make(other);
  // The level is shared by the whole process, so it is put back before the checks.
  core::log::set_level(spdlog::level::info);
  int menu = 0, nothing = 0;
  for (const auto& l : capture.lines()) {
    if (l.text.find("system/MapMenu.MDA") != std::string::npos) ++menu;
    if (l.text.find("system/Nothing.MDA") != std::string::npos) ++nothing;
    EXPECT_EQ(l.level, "debug");
  }
  EXPECT_EQ(menu, 1);
  EXPECT_EQ(nothing, 1);
}

// The window covers (40,40) to (279,199), so (5,5) misses it and (100,100) hits. A right press
// inside is consumed in each case, even when nothing closes. It closes the window only if
// right_closes is set, the window is not modal, the content did not take the press and the slot is
// not kept. The content is asked only when content_right is set: with it off, consume_right has no
// effect and the window closes.
TEST_F(WindowTest, RightPressRules) {
  struct Case {
    const char* name;
    bool modal, right_closes, content_right, consume_right, keep;
    Point at;
    bool consumed, closes;
  };
  const Case cases[] = {
      {"outside", false, true, false, false, false, {5, 5}, false, false},
      {"closes", false, true, false, false, false, {100, 100}, true, true},
      {"modal stays", true, true, false, false, false, {100, 100}, true, false},
      {"right_closes off", false, false, false, false, false, {100, 100}, true, false},
      {"content takes it", false, true, true, true, false, {100, 100}, true, false},
      {"content declines", false, true, true, false, false, {100, 100}, true, true},
      {"content_right off", false, true, false, true, false, {100, 100}, true, true},
      {"kept slot", false, true, false, false, true, {100, 100}, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = test::probe_traits("a", {40, 40});
    t.modal = c.modal;
    t.right_closes = c.right_closes;
    t.content_right = c.content_right;
    auto w = make(t);
    w->consume_right = c.consume_right;
    w->keep_right = c.keep;
    EXPECT_EQ(w->handle_event(press(c.at, 3)), c.consumed);
    EXPECT_EQ(w->want_close, c.closes);
  }
}

TEST_F(WindowTest, LeftPressOrderCloseBoxArrowsContentThenTitleBand) {
  // The window is 240 x 160 at (40,40). The points pressed below put the close box at offsets 216
  // to 239 across and 0 to 23 down, inside the title band, so it has to be tested before the drag.
  auto w = make(test::probe_traits("a", {40, 40}));
  // Twenty rows with eight in view, so the arrows have something to scroll.
  w->extent = {20, 8};
  // Close box: pressed, not closed; a release elsewhere does not close.
  EXPECT_TRUE(w->handle_event(press({40 + 216, 40})));
  EXPECT_TRUE(w->_close_pressed);
  EXPECT_FALSE(w->want_close);
  EXPECT_TRUE(w->handle_event(release({40 + 100, 40 + 100})));
  EXPECT_FALSE(w->_close_pressed);
  EXPECT_FALSE(w->want_close);
  // Press and release on it closes.
  w->handle_event(press({40 + 239, 40 + 23}));
  EXPECT_TRUE(w->handle_event(release({40 + 239, 40 + 23})));
  EXPECT_TRUE(w->want_close);
  // The flag stays raised once set, so it is cleared before the next steps.
  w->want_close = false;
  // A point just outside the close box is the title band: a drag starts.
  w->handle_event(press({40 + 215, 40}));
  EXPECT_TRUE(w->dragging());
  w->handle_event(release({40 + 215, 40}));
  // Arrows scroll one row.
  EXPECT_TRUE(w->handle_event(press({40 + 225, 40 + 135})));
  EXPECT_EQ(w->scroll, 1);
  EXPECT_TRUE(w->handle_event(press({40 + 225, 40 + 45})));
  EXPECT_EQ(w->scroll, 0);
  // The content takes a press in the title band: no drag.
  w->consume_press = true;
  w->handle_event(press({40 + 10, 40 + 10}));
  EXPECT_FALSE(w->dragging());
  w->consume_press = false;
  // Drag starts only in the band's rows.
  w->handle_event(press({40 + 10, 40 + 23}));
  EXPECT_TRUE(w->dragging());
  // The release is far outside the window and must still end the drag, or the check after the next
  // press would find it going on.
  w->handle_event(release({0, 0}));
  // Row 24 is the first below the band. The press is still consumed because it is inside the
  // window, but no drag starts.
  EXPECT_TRUE(w->handle_event(press({40 + 10, 40 + 24})));
  EXPECT_FALSE(w->dragging());
  EXPECT_FALSE(w->handle_event(press({10, 10})));
}

// At least 24 columns of the window stay on screen at either side: 24 - 376 = -352 on the left and
// 800 - 24 = 776 on the right. The top never goes above 0, and the lowest position leaves the
// whole drag band in view, 600 - 62 = 538. Without these limits a window could be dropped where
// its band can no longer be grabbed.
TEST_F(WindowTest, DragClampKeepsTheWindowReachable) {
  auto t = test::probe_traits("s", {100, 100}, 2);  // 376 x 70
  t.drag_h = 62;
  auto w = make(t);
  w->handle_event(press({150, 105}));
  ASSERT_TRUE(w->dragging());
  w->handle_event(motion({-5000, -5000}));
  EXPECT_EQ(w->rect.x, -352);
  EXPECT_EQ(w->rect.y, 0);
  w->handle_event(motion({5000, 5000}));
  EXPECT_EQ(w->rect.x, 776);
  EXPECT_EQ(w->rect.y, 538);
  // The release is consumed although it is outside the window, because a drag was under way.
  EXPECT_TRUE(w->handle_event(release({5000, 5000})));
  EXPECT_FALSE(w->dragging());

  auto small = test::probe_traits("t", {0, 0});
  small.sheet = std::nullopt;  // 200 x 120
  small.drag_h = 200;
  auto s = make(small);
  // The drag band, 200, is taller than the window, 120, so the window's height sets the limit: 600
  // - 120 = 480, not 600 - 200 = 400.
  s->_move_to(0, 5000);
  EXPECT_EQ(s->rect.y, 480);
}

TEST_F(WindowTest, WheelAndScrollClamp) {
  auto w = make(test::probe_traits("a", {40, 40}));
  EXPECT_TRUE(w->handle_event(test::wheel(-1)));
  EXPECT_EQ(w->scroll, 0);  // nothing to scroll, still consumed
  w->extent = {20, 8};
  w->handle_event(test::wheel(-1));
  // One wheel step moves three rows. Ten more would reach 33, but the last valid position is 20 -
  // 8 = 12.
  EXPECT_EQ(w->scroll, 3);
  for (int i = 0; i < 10; ++i) w->handle_event(test::wheel(-1));
  EXPECT_EQ(w->scroll, 12);
  w->extent = {10, 8};
  // Shrinking the extent does not move the scroll by itself. Scrolling by 0 applies the new limit,
  // 10 - 8 = 2, and returns true because the position changed; a further 5 changes nothing and
  // returns false.
  EXPECT_TRUE(w->scroll_by(0));
  EXPECT_EQ(w->scroll, 2);
  EXPECT_FALSE(w->scroll_by(5));
}

TEST_F(WindowTest, MotionUpdatesHoverAndReachesContentWherever) {
  auto w = make(test::probe_traits("a", {40, 40}));
  EXPECT_TRUE(w->handle_event(motion({40 + 220, 40 + 10})));
  EXPECT_TRUE(w->close_hover);
  EXPECT_FALSE(w->handle_event(motion({700, 500})));
  EXPECT_FALSE(w->close_hover);
  EXPECT_EQ(w->_arrow_hot, 0);
  // The content gets motion even from outside the window, relative to its corner: 700 - 40 = 660
  // and 500 - 40 = 460. That lets it drop its own hover when the pointer leaves.
  EXPECT_EQ(w->content.back().second, (Point{660, 460}));
  w->handle_event(motion({40 + 225, 40 + 45}));
  EXPECT_EQ(w->_arrow_hot, -1);
  auto overlap = test::probe_traits("b", {0, 0});
  // The down arrow is laid over the up arrow. The point lies in both, and the up arrow, -1, is
  // tested first.
  overlap.down = Rect{220, 40, 16, 16};
  EXPECT_EQ(make(overlap)->scroll_arrow_at({225, 45}), -1);
}

TEST_F(WindowTest, KeysGoToTheContentAndBlurLetsGo) {
  auto w = make(test::probe_traits("a", {40, 40}));
  EXPECT_TRUE(w->handle_event(test::key(SDLK_a)));
  // A key the content declines, Escape included, is reported as not consumed, so the caller can
  // still act on it.
  w->consume_keys = false;
  EXPECT_FALSE(w->handle_event(test::key(SDLK_ESCAPE)));
  // Focus has three forms, and blur treats each by its kind: true becomes false, a field's name
  // becomes empty, and an empty focus stays empty.
  w->focus = true;
  w->blur();
  EXPECT_EQ(std::get<bool>(w->focus), false);
  w->focus = std::string("name");
  w->blur();
  EXPECT_TRUE(std::holds_alternative<std::monostate>(w->focus));
  w->blur();
  EXPECT_TRUE(std::holds_alternative<std::monostate>(w->focus));
  EXPECT_FALSE(w->handle_event(press({100, 100}, 2)));
  EXPECT_FALSE(w->handle_event(release({100, 100}, 3)));
}

TEST_F(WindowTest, ArtOperations) {
  auto s = gfx::make_surface({20, 20}, true);
  gfx::fill(s.get(), {255, 250, 240, 77});
  // The area reaches 5 pixels past the surface's edge and must be clipped. Channels stop at 255
  // instead of wrapping, and alpha stays at 77.
  Window::_brighten(s.get(), {15, 15, 10, 10});
  EXPECT_EQ(gfx::pixel(s.get(), 16, 16), (gfx::Rgba{255, 255, 255, 77}));
  EXPECT_EQ(gfx::pixel(s.get(), 14, 14), (gfx::Rgba{255, 250, 240, 77}));
  Window::_brighten(s.get(), {30, 30, 5, 5});  // off the surface: nothing

  // Over opaque black: the rules at alpha 130, the wash at alpha 52, nothing outside.
  auto h = gfx::make_surface({120, 40}, false);
  Window::highlight(h.get(), {10, 10, 100, 20});
  // Blending may round where the integer division below cuts off: 196 * 130 / 255 is 99.9 but
  // comes out as 99. A difference of 1 is therefore allowed.
  const auto near = [](gfx::Rgba p, int r, int g, int b) {
    return std::abs(p.r - r) <= 1 && std::abs(p.g - g) <= 1 && std::abs(p.b - b) <= 1;
  };
  EXPECT_TRUE(near(gfx::pixel(h.get(), 50, 10), 232 * 130 / 255, 196 * 130 / 255, 96 * 130 / 255));
  EXPECT_TRUE(near(gfx::pixel(h.get(), 50, 29), 232 * 130 / 255, 196 * 130 / 255, 96 * 130 / 255));
  EXPECT_TRUE(near(gfx::pixel(h.get(), 50, 15), 196 * 52 / 255, 150 * 52 / 255, 40 * 52 / 255));
  EXPECT_EQ(gfx::pixel(h.get(), 50, 30), (gfx::Rgba{0, 0, 0, 255}));

  auto b = gfx::make_surface({10, 10}, true);
  gfx::fill(b.get(), {1, 2, 3, 255});
  // The box covers 2 to 6 both ways with an outline one pixel thick, so the inner 3 to 5 must stay
  // as they were.
  Window::select_box(b.get(), {2, 2, 5, 5});
  EXPECT_EQ(gfx::pixel(b.get(), 2, 2), (gfx::Rgba{214, 170, 87, 255}));
  EXPECT_EQ(gfx::pixel(b.get(), 6, 6), (gfx::Rgba{214, 170, 87, 255}));
  for (int y = 3; y <= 5; ++y)
    for (int x = 3; x <= 5; ++x) EXPECT_EQ(gfx::pixel(b.get(), x, y), (gfx::Rgba{1, 2, 3, 255}));
  Window::select_fill(b.get(), {0, 0, 2, 2});
  EXPECT_EQ(gfx::pixel(b.get(), 1, 1), (gfx::Rgba{135, 231, 68, 255}));
}

// The three frames are normal, hover and pressed, and the later ones may be left out. Order
// matters: where boxes overlap, the earlier entry takes the pointer.
constexpr std::array<Action, 5> BUTTONS{{
    {"use", {10, 40}, {0, 1}},                // 40x20, hover 40x25
    {"lit", {10, 80}, {std::nullopt, 3, 4}},  // painted into the panel at rest
    {"one", {60, 80}, {5}},                   // a single frame
    {"three", {100, 40}, {5, 7, 2}},          // 50x20, hover 50x25, pressed 40x17
    {"under", {20, 45}, {6}},                 // overlaps "use"
}};

// It has no sheet, so its panel is the plain fallback fill, and a pixel of another colour inside
// the panel's border comes from a button. The button art is loaded in setup, before the first
// draw. TRAITS is static because traits() returns a reference to it.
class ButtonWindow final : public Window {
 public:
  static constexpr WindowTraits TRAITS{.sheet = std::nullopt, .pos = {100, 100}, .actions = BUTTONS};
  using Window::Window;
  const WindowTraits& traits() const override { return TRAITS; }

 protected:
  void setup() override { setup_actions(); }
  void draw_content(SDL_Surface* surface) override { draw_actions(surface); }
};

TEST_F(WindowTest, AuthoredButtonsHitPressAndDraw) {
  auto w = make_window<ButtonWindow>(*app, {});
  EXPECT_EQ(w->action_rect("use"), (Rect{10, 40, 40, 20}));
  EXPECT_EQ(w->action_rect("lit"), (Rect{10, 80, 30, 16}));  // sized by its hover frame
  EXPECT_EQ(w->action_rect("nothing"), std::nullopt);
  EXPECT_EQ(w->action_at({25, 50}), "use");  // the earlier entry wins
  EXPECT_EQ(w->action_at({49, 40}), "use");
  EXPECT_EQ(w->action_at({50, 40}), std::nullopt);  // right edge is outside
  EXPECT_EQ(w->action_at({20, 60}), "under");       // bottom edge of "use" is outside

  // Press tracking.
  EXPECT_EQ(w->action_click(press({12, 42}), {12, 42}), std::nullopt);
  EXPECT_EQ(w->pressed_action, "use");
  EXPECT_EQ(w->action_click(press({120, 45}, 3), {120, 45}), std::nullopt);
  EXPECT_EQ(w->pressed_action, "use");  // right press changes nothing
  // The release is over "three" while "use" was pressed, so there is no click, but the press is
  // still forgotten.
  EXPECT_EQ(w->action_click(release({120, 45}), {120, 45}), std::nullopt);
  EXPECT_EQ(w->pressed_action, std::nullopt);
  w->action_click(press({12, 42}), {12, 42});
  EXPECT_EQ(w->action_click(release({13, 43}), {13, 43}), "use");
  EXPECT_EQ(w->action_click(release({13, 43}), {13, 43}), std::nullopt);  // no press before

  // Drawing: resting frames, a lit-only button, a pressed one drawn on its box.
  auto layer = gfx::make_surface({400, 300}, true);
  w->draw(layer.get());
  const gfx::Rgba fill{FALLBACK_FILL.r, FALLBACK_FILL.g, FALLBACK_FILL.b, 255};
  EXPECT_EQ(gfx::pixel(layer.get(), 100 + 12, 100 + 82), fill) << "a lit-only button draws nothing at rest";
  // State is set directly rather than through events, and a fresh layer is used, so that the two
  // pictures can be compared pixel by pixel.
  w->hot_action = "lit";
  w->pressed_action = "three";
  auto lit = gfx::make_surface({400, 300}, true);
  w->draw(lit.get());
  // The pressed frame (17 high) sits 1 row lower than the 20-high normal frame.
  EXPECT_EQ(gfx::pixel(lit.get(), 100 + 100, 100 + 40), fill) << "row 40 shows the panel beneath";
  EXPECT_NE(gfx::pixel(lit.get(), 100 + 100, 100 + 41), gfx::pixel(layer.get(), 100 + 100, 100 + 41));
  EXPECT_NE(gfx::pixel(lit.get(), 100 + 11, 100 + 81), gfx::pixel(layer.get(), 100 + 11, 100 + 81));
  EXPECT_TRUE(test::matches_golden(lit.get(), "window_buttons"));
}

TEST_F(WindowTest, TabStripsChooseTheirFrame) {
  auto w = make_window<ButtonWindow>(*app, {});
  const std::array<std::array<int, 3>, 5> triples{{{0, 1, 2}, {0, 1, 2}, {3, 4, 99}, {5, 6, 7}, {5, 6, 7}}};
  auto art = w->load_tabs("system/MapButton.MDA", triples);
  ASSERT_EQ(art.size(), 5u);
  // Frame 99 is not in the sheet; its place is kept with a null, so the other frames keep their
  // positions.
  EXPECT_EQ(art[2][2], nullptr);
  const std::array<Point, 4> anchors{{{0, 0}, {50, 0}, {100, 0}, {150, 0}}};
  auto layer = gfx::make_surface({400, 300}, true);
  // Tab 0 is selected and tab 1 is hot. A frame is centred on the normal height of 20, rounding
  // down: (20 - 17) / 2 gives 1 row down, and (20 - 25) / 2 gives -3, or 3 rows up.
  w->draw_tab_strip(layer.get(), art, anchors, 0, 1);
  // Tab 0 selected: its 17-high frame one row down; tab 1 hot: 25 high, 3 rows up.
  EXPECT_EQ(gfx::pixel(layer.get(), 100 + 1, 100).a, 0);
  EXPECT_NE(gfx::pixel(layer.get(), 100 + 1, 101).a, 0);
  EXPECT_NE(gfx::pixel(layer.get(), 100 + 51, 97).a, 0);
  EXPECT_EQ(gfx::pixel(layer.get(), 100 + 51, 96).a, 0);
  // The fifth tab has no anchor and is not drawn.
  auto again = gfx::make_surface({400, 300}, true);
  w->draw_tab_strip(again.get(), art, anchors, 2, 2);  // selected frame missing: normal
  // Tab 2 is both selected and hot. Its normal frame is 16 high and fills rows 0 to 15, so row 16
  // must be empty.
  EXPECT_NE(gfx::pixel(again.get(), 100 + 101, 100).a, 0);
  EXPECT_EQ(gfx::pixel(again.get(), 100 + 101, 100 + 16).a, 0);
}

TEST_F(WindowTest, FrameGlowsAndFallbackDrawing) {
  auto w = make(test::probe_traits("a", {20, 20}));
  w->extent = {20, 8};
  auto layer = gfx::make_surface({300, 200}, true);
  w->handle_event(motion({20 + 220, 20 + 10}));  // close box hovered
  w->draw(layer.get());
  auto plain = gfx::make_surface({300, 200}, true);
  w->close_hover = false;
  w->draw(plain.get());
  EXPECT_NE(gfx::pixel(layer.get(), 20 + 220, 20 + 10), gfx::pixel(plain.get(), 20 + 220, 20 + 10));
  // The down arrow glows only while a whole wheel step of rows remains below.
  w->scroll = 10;
  // The last position is 14 - 3 = 11. From 10 a step of three would pass it, so there is no glow;
  // from 0 it fits.
  w->extent = {14, 3};
  w->_arrow_hot = 1;
  auto no_glow = gfx::make_surface({300, 200}, true);
  w->draw(no_glow.get());
  EXPECT_EQ(gfx::pixel(no_glow.get(), 20 + 225, 20 + 135), gfx::pixel(plain.get(), 20 + 225, 20 + 135));
  w->scroll = 0;
  w->_arrow_hot = 1;
  w->draw(no_glow.get());
  EXPECT_NE(gfx::pixel(no_glow.get(), 20 + 225, 20 + 135), gfx::pixel(plain.get(), 20 + 225, 20 + 135));
  EXPECT_TRUE(test::matches_golden(layer.get(), "window_frame_close_hover"));

  auto t = test::probe_traits("b", {10, 10});
  t.sheet = std::nullopt;
  auto box = make(t);
  box->close_hover = true;
  auto fb = gfx::make_surface({300, 200}, true);
  box->draw(fb.get());
  EXPECT_EQ(gfx::pixel(fb.get(), 10, 10), (gfx::Rgba{196, 160, 70, 255}));
  EXPECT_EQ(gfx::pixel(fb.get(), 20, 20), (gfx::Rgba{10, 12, 40, 255}));  // no glow without art
  // The box is 200 x 120 at (10,10), so its last pixel is (209,129), and the border must reach it.
  EXPECT_EQ(gfx::pixel(fb.get(), 209, 129), (gfx::Rgba{196, 160, 70, 255}));
}

TEST_F(WindowTest, ValueAndLabelPlaceTextInWindowCoordinates) {
  auto t = test::probe_traits("a", {0, 0});
  t.sheet = std::nullopt;
  auto w = make(t);
  // The rectangle is replaced after building, which shows that text is placed from the current
  // one: 100 + 10 = 110 and 50 + 20 = 70.
  w->rect = {100, 50, 200, 120};
  auto a = gfx::make_surface({400, 300}, true);
  w->label(a.get(), 10, 20, "Gold");
  auto b = gfx::make_surface({400, 300}, true);
  text::blit(b.get(), 110, 70, "Gold", text::GOLD);
  // Both surfaces have the same size and format, so the whole pixel memory can be compared; a
  // shift of one pixel or another colour would fail.
  EXPECT_EQ(0, std::memcmp(a->pixels, b->pixels, static_cast<std::size_t>(a->pitch * a->h)));
  auto c = gfx::make_surface({400, 300}, true);
  w->value(c.get(), {10, 20, 80, 16}, "42", text::WHITE, "right");
  auto d = gfx::make_surface({400, 300}, true);
  text::blit_in(d.get(), {110, 70, 80, 16}, "42", text::WHITE, text::SIZE_BODY, "right");
  EXPECT_EQ(0, std::memcmp(c->pixels, d->pixels, static_cast<std::size_t>(c->pitch * c->h)));
}

}  // namespace
}  // namespace ks2::client::ui
