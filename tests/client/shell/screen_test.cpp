/*
 * Checks what a plain Screen does when nothing is overridden, and how changed_parts works out
 * which areas of the interface need drawing again. The Screen tests share a fixture whose
 * application records the sound effects played, so a chime is seen as a name added to that list.
 * The changed_parts tests need no application and compare lists of rectangles directly.
 */
#include "client/shell/screen.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "client/gfx/surface.h"
#include "tests/support/pixels.h"
#include "tests/support/screen_kit_art.h"

namespace ks2::client::screens {
namespace {

// Order matters here: the app is built from rig and art, and played refers to a list reached
// through the app, so each must come after what it uses. Destruction runs the other way, ending
// the app before the rig and art.
class ScreenTest : public ::testing::Test {
 protected:
  test::KitArt art;
  test::ShellRig rig;
  std::unique_ptr<App> app = test::make_kit_app(rig, art);
  std::vector<std::string>& played = test::effect_audio(*app).played;
};

// A step without a value means the pointer is over no control. Only arriving on a control chimes:
// A, nothing, A gives two, for the two arrivals, and leaving is silent.
TEST_F(ScreenTest, TheHoverChimesOnlyOnMovingOntoAnotherControl) {
  using Steps = std::vector<std::optional<std::string>>;
  struct Case {
    const char* what;
    Steps steps;
    int chimes;
    std::optional<std::string> hover;
  };
  const Case cases[] = {
      {"nothing on a fresh screen", {std::nullopt}, 0, std::nullopt},
      {"the same control twice", {"A", "A"}, 1, "A"},
      {"away and back", {"A", std::nullopt, "A"}, 2, "A"},
      {"one control to another", {"A", "B"}, 2, "B"},
      {"onto a control and off it", {"A", std::nullopt}, 1, std::nullopt},
      {"an empty name is a control", {"", ""}, 1, ""},
  };
  for (const Case& c : cases) {
    // The app outlives the cases, so chimes of the previous case would otherwise be counted in
    // this one.
    played.clear();
    Screen screen(*app);
    EXPECT_FALSE(screen.hover) << c.what;  // absent until the first set_hover
    for (const auto& step : c.steps) screen.set_hover(step);
    EXPECT_EQ(played, std::vector<std::string>(c.chimes, "ButtonHover")) << c.what;
    EXPECT_EQ(screen.hover, c.hover) << c.what;
  }
}

// The hover is still tracked, since only the sound needs the application.
TEST_F(ScreenTest, AScreenWithoutTheApplicationNeverChimes) {
  Screen screen;
  screen.set_hover("A");
  EXPECT_EQ(screen.hover, "A");
  EXPECT_EQ(screen.app, nullptr);
  EXPECT_TRUE(played.empty());
}

TEST_F(ScreenTest, TheConstructorHoldsTheAppAndDoesNothingElse) {
  Screen screen(*app);
  EXPECT_EQ(screen.app, app.get());
  EXPECT_FALSE(screen.layered());
  EXPECT_EQ(screen.kind(), ScreenKind::Other);
  EXPECT_TRUE(played.empty());
}

TEST_F(ScreenTest, AScreenThatOverridesNothingIgnoresInputAndLeavesTheLayerClear) {
  Screen screen(*app);
  screen.on_enter();
  screen.handle_event(test::key_down(SDLK_RETURN));
  screen.handle_event(test::mouse(EventType::MOUSEBUTTONDOWN, {10, 10}));
  screen.update(0.016);
  gfx::Surface layer = gfx::make_surface({800, 600}, true);
  screen.draw(layer.get());
  screen.draw_ui(layer.get());
  EXPECT_EQ(test::lit_pixels(layer.get()), 0);
  // Composed by the shell: nothing of it shows over the cleared target.
  gfx::Surface target = gfx::make_surface(app->field_size, false);
  // An unusual colour, so that a screen painting even black over the target would be noticed.
  gfx::fill(target.get(), {9, 8, 7, 255});
  app->render(screen, target.get());
  EXPECT_EQ(gfx::pixel(target.get(), 400, 300), (gfx::Rgba{9, 8, 7, 255}));
  EXPECT_FALSE(screen.hover);
  EXPECT_TRUE(played.empty());
}

// Parts are matched by their place in the list and compared by key. No value means the change has
// no bounds, while an empty list means nothing changed.
TEST(ChangedParts, APartWhoseKeyChangedIsItsOldAndNewAreaAndAPartThatCameIsUnbounded) {
  const std::vector<UiPart> was{{{10, 10, 20, 20}, "a"}, {{100, 100, 5, 5}, "b"}, {SDL_Rect{}, "c"}};
  struct Case {
    const char* what;
    std::vector<UiPart> now;
    std::optional<std::vector<SDL_Rect>> want;
  };
  // The moved part spans x 10 to 30 before and 40 to 60 after, so one area of width 50 covers
  // both. With the key still "a" the same move reports nothing. An empty rectangle adds nothing to
  // the union, so a part that appears or goes gives just its visible area, not one stretched to
  // the origin.
  const std::vector<Case> cases{
      {"nothing changed", was, std::vector<SDL_Rect>{}},
      {"a part moved", {{{40, 10, 20, 20}, "a2"}, was[1], was[2]}, std::vector<SDL_Rect>{{10, 10, 50, 20}}},
      {"a part moved without changing", {{{40, 10, 20, 20}, "a"}, was[1], was[2]}, std::vector<SDL_Rect>{}},
      {"a part shown where nothing was",
       {was[0], was[1], {{7, 8, 9, 10}, "c2"}},
       std::vector<SDL_Rect>{{7, 8, 9, 10}}},
      {"a part gone", {was[0], {SDL_Rect{}, "gone"}, was[2]}, std::vector<SDL_Rect>{{100, 100, 5, 5}}},
      {"one part fewer", {was[0], was[1]}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto got = changed_parts(was, c.now);
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (!got) continue;
    ASSERT_EQ(got->size(), c.want->size());
    // SDL_Rect has no equality operator, so the fields are compared one by one.
    for (std::size_t i = 0; i < got->size(); ++i) {
      EXPECT_EQ((*got)[i].x, (*c.want)[i].x);
      EXPECT_EQ((*got)[i].y, (*c.want)[i].y);
      EXPECT_EQ((*got)[i].w, (*c.want)[i].w);
      EXPECT_EQ((*got)[i].h, (*c.want)[i].h);
    }
  }
}

}  // namespace
}  // namespace ks2::client::screens
