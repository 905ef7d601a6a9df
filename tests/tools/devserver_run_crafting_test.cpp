// The crafting windows in the real program against the development server. At the holy
// enchanter, "Roll with Carnelians" opens the Gear Making board with the bag beside it.
// At the gem master, "Imbue a gem" opens the gem window; the Iron Plate and a gem are
// clicked onto its plates from the bag's second page and Confirm seats the gem. Pictures
// before and after: drawn, and unlike the one before.
#include "tests/tools/devserver_walk.h"

namespace ks2::test {
namespace {

// The board from the enchanter's "Roll with Carnelians", with the bag beside it on its
// second page, where the Holy Blade and the Carnelians lie. (The stacks reach the board by
// dragging them out of the bag: under the virtual X server the program sees no motion
// while a button is held, so the drag itself is walked in the window tests.)
TEST(DevServerRun, TheEnchantersRollOpensTheGearMakingBoardBesideTheBag) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) { GTEST_SKIP() << *why; }
  LogCapture log;
  DevWalk walk;
  // The enchanter stands 100 map pixels north of the character, at (400, 160) on screen.
  walk.place = DevWalk::Place{1, 1650, 1350};
  walk.visitor = false;
  if (std::string why; !walk.start(why)) { GTEST_SKIP() << why; }
  // The board at (8, 90); the bag beside it at (316, 85), page II's tab at (341, 405).
  walk.run(binary, R"SH(xdotool key Return
sleep 3.0
xdotool mousemove --window "$wid" 400 160 click 1
shot 1.5
xdotool mousemove --window "$wid" 200 248 click 1
shot 1.5
xdotool mousemove --window "$wid" 341 405 click 1
shot 0.8
xdotool key Escape
sleep 0.5
xdotool key Escape
sleep 0.5
)SH",
           "devserver-crafting.1");
  const std::string& out = walk.out;
  const auto& pics = walk.pics;

  EXPECT_EQ(walk.status, 0) << out;
  EXPECT_NE(out.find("ks2 exit 0"), std::string::npos) << out;
  EXPECT_NE(out.find("NPC 382 (Holy Enchanter Ysolde) shows page 'desk'"), std::string::npos) << out;
  ASSERT_EQ(pics.size(), 3u) << out;
  for (const auto& p : pics) ASSERT_TRUE(p);
  for (const auto& p : pics) EXPECT_GT(lattice_colours(p.get()), 20u);
  const SDL_Rect board{8, 90, 300, 330};
  const SDL_Rect bag{316 + 30, 85 + 260, 240, 170};
  EXPECT_GT(lattice_differences(pics[1].get(), pics[0].get(), board, 2), 100);
  EXPECT_GT(lattice_differences(pics[2].get(), pics[1].get(), bag, 1), 0);
  // The bag window asked for the bag; the entry brought the forging state and the lines.
  EXPECT_TRUE(log.contains("-> 0x04/0x3f", "ks2.devserver"));
  EXPECT_TRUE(log.contains("-> 0x07/0x4f", "ks2.devserver"));
}

TEST(DevServerRun, AGemIsImbuedAtTheGemMaster) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) { GTEST_SKIP() << *why; }
  LogCapture log;
  DevWalk walk;
  walk.place = DevWalk::Place{1, 1450, 1350};
  walk.visitor = false;
  if (std::string why; !walk.start(why)) { GTEST_SKIP() << why; }
  // The gem window at (256, 112): page II's tab at (409, 139), the gem (slot 29) at
  // (498, 184), the Iron Plate (slot 35) at (498, 224), Confirm at (447, 439).
  walk.run(binary, R"SH(xdotool key Return
sleep 3.0
xdotool mousemove --window "$wid" 400 160 click 1
sleep 1.5
xdotool mousemove --window "$wid" 200 248 click 1
sleep 1.5
xdotool mousemove --window "$wid" 409 139 click 1
shot 0.8
xdotool mousemove --window "$wid" 498 184 click 1
sleep 0.3
xdotool mousemove --window "$wid" 498 224 click 1
shot 0.8
xdotool mousemove --window "$wid" 447 439 click 1
shot 2.0
xdotool key Escape
sleep 0.5
)SH",
           "devserver-crafting.2");
  const std::string& out = walk.out;
  const auto& pics = walk.pics;

  EXPECT_EQ(walk.status, 0) << out;
  EXPECT_NE(out.find("ks2 exit 0"), std::string::npos) << out;
  ASSERT_EQ(pics.size(), 3u) << out;
  for (const auto& p : pics) ASSERT_TRUE(p);
  for (const auto& p : pics) EXPECT_GT(lattice_colours(p.get()), 20u);
  const SDL_Rect window{256, 112, 287, 375};
  EXPECT_GT(lattice_differences(pics[1].get(), pics[0].get(), window, 1), 0);
  EXPECT_GT(lattice_differences(pics[2].get(), pics[1].get(), window, 1), 0);
  EXPECT_TRUE(log.contains("<- 0x07/0x4b", "ks2.devserver"));
  EXPECT_TRUE(log.contains("gem 34001 seated in bag slot 35", "ks2.devserver"));
}

}  // namespace
}  // namespace ks2::test
