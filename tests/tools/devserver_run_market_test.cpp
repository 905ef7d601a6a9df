// The real program under a virtual X server against the development server: the
// character's own shop, opened from the Equipment window's Vendor in Harrowgate, the
// world's market town, stands there with its name plate over the character.
#include "tests/tools/devserver_walk.h"

namespace ks2::test {
namespace {

// The character on Harrowgate's high road. Ctrl+E, the Equipment window's Vendor (534, 467);
// the vendor window at (0, 80): the first cell at (42, 152), its Vendor button at (227, 383),
// then the shop's name. Pictures: the world before, the vendor window after the opening, the
// world once it is closed.
TEST(DevServerRun, APlayersOwnShopOpensInTheMarketTown) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  LogCapture log;
  DevWalk walk;
  walk.place = DevWalk::Place{2, 1000, 300};
  walk.visitor = false;
  if (std::string why; !walk.start(why)) {
    WALK_CANNOT_RUN() << why;
  }
  walk.run(binary, ENTER + R"SH(shot 3.0
xdotool key ctrl+e
sleep 1.0
xdotool mousemove --window "$wid" 534 467 click 1
sleep 1.0
xdotool mousemove --window "$wid" 42 152 click 1
xdotool type --delay 40 25
xdotool key Return
xdotool mousemove --window "$wid" 227 383 click 1
sleep 1.0
xdotool type --delay 40 "Recruit Wares"
xdotool key Return
shot 2.0
xdotool key Escape
sleep 0.5
xdotool key Escape
xdotool mousemove --window "$wid" 700 560
shot 1.0
)SH",
           "devserver-market.1");
  EXPECT_EQ(walk.status, 0) << walk.out;
  EXPECT_NE(walk.out.find("ks2 exit 0"), std::string::npos) << walk.out;
  EXPECT_TRUE(log.contains("shop 'Recruit Wares' with 1 item(s)", "ks2.accounts")) << walk.out;
  EXPECT_FALSE(log.contains("is not the market town", "ks2.serve"));
  ASSERT_EQ(walk.pics.size(), 3u) << walk.out;
  for (const auto& p : walk.pics) ASSERT_TRUE(p);
  // The shop's plate stands over the character once the windows are closed.
  EXPECT_GT(lattice_differences(walk.pics[2].get(), walk.pics[0].get(), {300, 180, 200, 140}, 1), 0);
}

}  // namespace
}  // namespace ks2::test
