// The real program under a virtual X server against the development server: at Marlo's
// stall the player picks the first listing, the scripted buyer takes it before Confirm, and
// the pick is dropped with a notice; Confirm then buys nothing in its place.
#include "tests/tools/devserver_walk.h"

namespace ks2::test {
namespace {

// Marlo's shop plate at (720, 203); the stall window at (256, 108): its first cell at
// (298, 180), Confirm at (459, 376). The other buyer comes 4 s after the browse. Pictures:
// the pick, the notice after the other buyer's purchase, after Confirm.
TEST(DevServerRun, AStallPickTakenByAnotherBuyerIsDroppedWithANotice) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  LogCapture log;
  DevWalk walk;
  walk.options.visitor_after.reset();  // the character stays where it stands
  if (std::string why; !walk.start(why)) {
    WALK_CANNOT_RUN() << why;
  }
  walk.run(binary, ENTER + R"SH(sleep 3.0
xdotool mousemove --window "$wid" 720 203 click 1
sleep 1.2
xdotool mousemove --window "$wid" 298 180 click 1
xdotool mousemove --window "$wid" 600 560
shot 0.3
shot 3.0
xdotool mousemove --window "$wid" 459 376 click 1
shot 1.0
xdotool key Escape
sleep 0.5
)SH",
           "devserver-stall-race.1");
  EXPECT_EQ(walk.status, 0) << walk.out;
  EXPECT_TRUE(log.contains("another buyer takes the Red Potion from Marlo's stall", "ks2.devserver"));
  EXPECT_NE(walk.out.find("was sold or changed: nothing picked"), std::string::npos) << walk.out;
  // Nothing else was bought in the taken row's place.
  EXPECT_FALSE(log.contains("at the shop 'Marlo's Curios'", "ks2.serve"));
  ASSERT_EQ(walk.pics.size(), 3u) << walk.out;
  for (const auto& p : walk.pics) ASSERT_TRUE(p);
  // The notice stands under the stall window once the row is gone.
  const SDL_Rect under{215, 480, 370, 40};
  EXPECT_GT(lattice_differences(walk.pics[1].get(), walk.pics[0].get(), under, 2), 0);
}

}  // namespace
}  // namespace ks2::test
