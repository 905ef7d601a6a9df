// The real program under a virtual X server against the development server: a bag item's
// card stays whole over the talk box that its use opens.
#include "tests/tools/devserver_walk.h"

namespace ks2::test {
namespace {

// The bag dragged 100 px down, the pointer on the Scroll of Towns (slot 5): its card stands
// above the slot. Used there (a right click), the scroll's "Where to?" box opens over the
// card's top rows; the card is drawn over the box, as it was before the box opened.
TEST(DevServerRun, TheScrollOfTownsCardStaysWholeOverItsWhereToBox) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  DevWalk walk;
  LogCapture log;
  if (std::string why; !walk.start(why)) {
    WALK_CANNOT_RUN() << why;
  }
  walk.run(binary, ENTER + R"SH(sleep 3.0
xdotool key ctrl+e
sleep 1.0
xdotool mousemove --window "$wid" 300 115 mousedown 1
sleep 0.3
xdotool mousemove --window "$wid" 300 165
sleep 0.3
xdotool mousemove --window "$wid" 300 215 mouseup 1
sleep 0.5
xdotool mousemove --window "$wid" 471 470
shot 1.0
xdotool click 3
sleep 1.5
xdotool mousemove --window "$wid" 470 471
sleep 0.3
xdotool mousemove --window "$wid" 471 470
shot 1.0
xdotool key Escape
sleep 0.5
xdotool key ctrl+e
sleep 0.5
)SH",
           "cards-walk");
  EXPECT_EQ(walk.status, 0) << walk.out;
  ASSERT_EQ(walk.pics.size(), 2u) << walk.out;
  for (const auto& p : walk.pics) ASSERT_TRUE(p);
  // The box opened: the two frames differ above the card.
  EXPECT_GT(lattice_differences(walk.pics[0].get(), walk.pics[1].get(), {110, 200, 580, 120}, 4), 100);
  // The card's text rows where the box stands (above its bottom edge at y 398): as they
  // were before the box opened.
  EXPECT_EQ(lattice_differences(walk.pics[0].get(), walk.pics[1].get(), {420, 344, 170, 50}, 2), 0);
}

}  // namespace
}  // namespace ks2::test
