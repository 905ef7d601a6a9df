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

class ScreenTest : public ::testing::Test {
 protected:
  test::KitArt art;
  test::ShellRig rig;
  std::unique_ptr<App> app = test::make_kit_app(rig, art);
  std::vector<std::string>& played = test::effect_audio(*app).played;
};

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
    played.clear();
    Screen screen(*app);
    EXPECT_FALSE(screen.hover) << c.what;  // absent until the first set_hover
    for (const auto& step : c.steps) screen.set_hover(step);
    EXPECT_EQ(played, std::vector<std::string>(c.chimes, "ButtonHover")) << c.what;
    EXPECT_EQ(screen.hover, c.hover) << c.what;
  }
}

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
  gfx::fill(target.get(), {9, 8, 7, 255});
  app->render(screen, target.get());
  EXPECT_EQ(gfx::pixel(target.get(), 400, 300), (gfx::Rgba{9, 8, 7, 255}));
  EXPECT_FALSE(screen.hover);
  EXPECT_TRUE(played.empty());
}

}  // namespace
}  // namespace ks2::client::screens
