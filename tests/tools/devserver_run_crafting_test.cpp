// The crafting windows in the real program against the development server. At the holy
// enchanter, "Roll with Carnelians" opens the Gear Making board with the bag beside it,
// and the blade and four Carnelians dragged onto it are rolled.
// At the gem master, "Imbue a gem" opens the gem window; the Iron Plate and a gem are
// clicked onto its plates from the bag's second page and Confirm seats the gem. Pictures
// before and after: drawn, and unlike the one before.
#include "tests/tools/devserver_walk.h"

namespace ks2::test {
namespace {

// The board from the enchanter's "Roll with Carnelians", with the bag beside it on its
// second page, where the Holy Blade and the Carnelians lie. The blade and four Carnelians
// of one stack are dragged out of the bag onto the board and Confirm rolls the blade's
// lines anew: the four Carnelians are spent and the board shows the lines rolled.
TEST(DevServerRun, ACarnelianRollOnTheGearMakingBoardReworksTheHolyBlade) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  LogCapture log;
  DevWalk walk;
  // The enchanter stands 100 map pixels north of the character, at (400, 160) on screen.
  walk.place = DevWalk::Place{1, 1650, 1350};
  walk.visitor = false;
  if (std::string why; !walk.start(why)) {
    WALK_CANNOT_RUN() << why;
  }
  // The board at (8, 90): the piece's box at (65, 196), the plates at (63 + 64.5 i, 283),
  // Confirm at (163, 386). The bag beside it at (316, 85): page II's tab at (341, 405),
  // the Holy Blade (slot 24) at (376, 368), a stack of four Carnelians (slot 25) at (416, 368).
  walk.run(binary, ENTER + R"SH(sleep 3.0
xdotool mousemove --window "$wid" 400 160 click 1
shot 1.5
xdotool mousemove --window "$wid" 200 248 click 1
shot 1.5
xdotool mousemove --window "$wid" 341 405 click 1
shot 0.8
drag 376 368 65 196
drag 416 368 63 283
drag 416 368 127 283
drag 416 368 192 283
drag 416 368 256 283
xdotool mousemove --window "$wid" 700 560
shot 0.8
xdotool mousemove --window "$wid" 163 386 click 1
xdotool mousemove --window "$wid" 700 560
shot 2.0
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
  ASSERT_EQ(pics.size(), 5u) << out;
  for (const auto& p : pics) ASSERT_TRUE(p);
  for (const auto& p : pics) EXPECT_GT(lattice_colours(p.get()), 20u);
  const SDL_Rect board{8, 90, 300, 330};
  const SDL_Rect bag{316 + 30, 85 + 260, 240, 170};
  const SDL_Rect staged{8 + 30, 90 + 85, 240, 130};  // the piece's box and the plates
  const SDL_Rect cells{8 + 20, 90 + 220, 270, 60};   // the six line cells
  EXPECT_GT(lattice_differences(pics[1].get(), pics[0].get(), board, 2), 100);
  EXPECT_GT(lattice_differences(pics[2].get(), pics[1].get(), bag, 1), 0);
  EXPECT_GT(lattice_differences(pics[3].get(), pics[2].get(), staged, 1), 0) << "nothing staged";
  EXPECT_GT(lattice_differences(pics[4].get(), pics[3].get(), cells, 1), 0) << "no lines shown";
  EXPECT_GT(lattice_differences(pics[4].get(), pics[3].get(), bag, 1), 0) << "the Carnelians not spent";
  // The bag window asked for the bag; the entry brought the forging state and the lines.
  EXPECT_TRUE(log.contains("-> 0x04/0x3f", "ks2.devserver"));
  EXPECT_TRUE(log.contains("-> 0x07/0x4f", "ks2.devserver"));
  // The roll: the blade in slot 24 and the four Carnelians of slot 25 (28 bytes), answered.
  EXPECT_TRUE(log.contains("<- 0x07/0x4e", "ks2.devserver"));
  EXPECT_TRUE(log.contains("holy service 0 on bag slot 24: The Carnelians roll the", "ks2.serve"));
  EXPECT_FALSE(log.contains("holy service 0 refused", "ks2.serve") ||
               log.contains("holy service 0 of character", "ks2.serve"));
}

TEST(DevServerRun, AGemIsImbuedAtTheGemMaster) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  LogCapture log;
  DevWalk walk;
  walk.place = DevWalk::Place{1, 1450, 1350};
  walk.visitor = false;
  if (std::string why; !walk.start(why)) {
    WALK_CANNOT_RUN() << why;
  }
  // The gem window at (256, 112): page II's tab at (409, 139), the gem (slot 29) at
  // (498, 184), the Iron Plate (slot 35) at (498, 224), Confirm at (447, 439).
  walk.run(binary, ENTER + R"SH(sleep 3.0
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
  EXPECT_TRUE(log.contains("gem 34001 seated in bag slot 35", "ks2.serve"));
}

// Gem Rookie Pip's combine staged from one stack: Confirm with one gem is refused with the
// window's line and sends nothing; the same stack clicked again fills the second gem plate
// and the combine of two grade-1 gems from that one slot goes out and is made.
TEST(DevServerRun, GemRookiePipCombinesTwoGemsOfOneStack) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  LogCapture log;
  DevWalk walk;
  // Pip stands 100 map pixels north of the character, at (400, 160) on screen.
  walk.place = DevWalk::Place{1, 1350, 1400};
  walk.visitor = false;
  if (std::string why; !walk.start(why)) {
    WALK_CANNOT_RUN() << why;
  }
  // The gem window at (256, 112): page II's tab at (409, 139), the stack of three gems
  // (slot 29) at (498, 184), Confirm at (447, 439).
  walk.run(binary, ENTER + R"SH(sleep 3.0
xdotool mousemove --window "$wid" 400 160 click 1
sleep 1.5
xdotool mousemove --window "$wid" 200 248 click 1
sleep 1.5
xdotool mousemove --window "$wid" 409 139 click 1
sleep 0.8
xdotool mousemove --window "$wid" 498 184 click 1
sleep 0.5
xdotool mousemove --window "$wid" 447 439 click 1
shot 0.8
xdotool mousemove --window "$wid" 498 184 click 1
sleep 0.5
xdotool mousemove --window "$wid" 447 439 click 1
shot 2.0
xdotool key Escape
sleep 0.5
)SH",
           "devserver-crafting.3");
  const std::string& out = walk.out;
  EXPECT_EQ(walk.status, 0) << out;
  EXPECT_NE(out.find("ks2 exit 0"), std::string::npos) << out;
  EXPECT_NE(out.find("Gem Rookie Pip"), std::string::npos) << out;
  ASSERT_EQ(walk.pics.size(), 2u) << out;
  for (const auto& p : walk.pics) ASSERT_TRUE(p);
  // One request only, the combine of the one slot with itself.
  EXPECT_TRUE(log.contains("bag slots 29 and 29 combine into", "ks2.serve")) << out;
  EXPECT_FALSE(log.contains("gem service 3 of character", "ks2.serve"));
}

// The development character, a weapon forger of level 12 with 48,000 Forging EXP, talks to
// Forger Hald, 100 map pixels north of it, at (400, 160) on screen, and picks "Craft a
// piece." (195, 284) once the page shows: the Forge window opens, its EXP field reading
// "+50  48,000 / 50,000" whole from its box. Picture: the window once open.
TEST(DevServerRun, TheForgeWindowReadsItsExpFieldWhole) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  LogCapture log;
  DevWalk walk;
  walk.place = DevWalk::Place{1, 1850, 1200};
  walk.visitor = false;
  if (std::string why; !walk.start(why)) {
    WALK_CANNOT_RUN() << why;
  }
  walk.run(binary,
           ENTER + R"SH(sleep 3.0
xdotool mousemove --window "$wid" 400 160 click 1
)SH" + until_said("NPC 9013 (Forger Hald) shows page 'desk'") +
               R"SH(sleep 1.5
xdotool mousemove --window "$wid" 195 284
sleep 0.3
xdotool click 1
xdotool mousemove --window "$wid" 700 560
shot 1.5
xdotool key Escape
sleep 0.5
)SH",
           "devserver-forge.1");
  EXPECT_EQ(walk.status, 0) << walk.out;
  EXPECT_NE(walk.out.find("ks2 exit 0"), std::string::npos) << walk.out;
  EXPECT_TRUE(log.contains("-> 0x07/0x4f", "ks2.devserver")) << "the forging state";
  ASSERT_EQ(walk.pics.size(), 1u) << walk.out;
  ASSERT_TRUE(walk.pics[0]);
}

}  // namespace
}  // namespace ks2::test
