#include "client/ui/toast.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "client/gfx/surface.h"

namespace ks2::client::ui {
namespace {

constexpr gfx::Rgba INK{250, 226, 96, 255};

TEST(Toast, ShowsNothingUntilToldAndCountsOnlyTimedLines) {
  Toast box(true);
  EXPECT_FALSE(box.showing());
  box.show("held", std::nullopt, INK, "center");
  box.update(100.0);
  EXPECT_TRUE(box.showing());
  EXPECT_TRUE(box.held());
  box.show("timed", 1.0, INK, "left");  // replaces the held line
  EXPECT_FALSE(box.held());
  box.update(0.4);
  EXPECT_DOUBLE_EQ(*box.left(), 0.6);
  box.update(5.0);
  EXPECT_EQ(*box.left(), 0.0);
  EXPECT_FALSE(box.showing());
  box.show("again", std::nullopt, INK, "center");
  box.hide();
  EXPECT_FALSE(box.showing());
}

TEST(Toast, DrawsACentredPanelFramedInItsInkOnlyWhileShowing) {
  auto layer = gfx::make_surface({800, 600}, true);
  Toast box(true);
  box.draw(layer.get());
  EXPECT_EQ(gfx::pixel(layer.get(), 400, 300).a, 0);
  box.show("Connecting to server...", std::nullopt, INK, "center");
  box.draw(layer.get());
  // The panel straddles the centre; its frame is in the ink.
  EXPECT_NE(gfx::pixel(layer.get(), 400, 300).a, 0);
  int y = 300;
  while (y > 250 && gfx::pixel(layer.get(), 400, y - 1).a != 0) --y;
  EXPECT_EQ(gfx::pixel(layer.get(), 400, y), INK);
  int left = 400, right = 400;
  while (left > 0 && gfx::pixel(layer.get(), left - 1, 300).a != 0) --left;
  while (right < 799 && gfx::pixel(layer.get(), right + 1, 300).a != 0) ++right;
  EXPECT_LE(std::abs((400 - left) - (right - 400)), 2);
}

}  // namespace
}  // namespace ks2::client::ui
