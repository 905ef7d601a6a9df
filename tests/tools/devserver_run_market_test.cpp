// The real program under a virtual X server against the development server: the
// character's own shop, opened from the Equipment window's Vendor in Harrowgate, the
// world's market town, stands there with its name plate over the character; a refused
// open and a closed shop leave neither the name nor a "sale" tag behind.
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

// The same shop asked for first with nothing listed: refused, and the name prompt, asked
// again, holds nothing of the refused name, so the name typed again opens the shop as typed.
// Closed by its Vendor button, the shop leaves no "sale" tag on the first cell. Pictures:
// the vendor window before anything is listed, and once the shop is closed.
TEST(DevServerRun, AClosedShopAndARefusedNameLeaveNothingBehind) {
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
  walk.run(binary, ENTER + R"SH(sleep 3.0
xdotool key ctrl+e
sleep 1.0
xdotool mousemove --window "$wid" 534 467 click 1
sleep 1.0
xdotool mousemove --window "$wid" 227 383 click 1
sleep 1.0
xdotool type --delay 40 "Zar Wares"
xdotool key Return
sleep 4.0
shot 0.5
xdotool mousemove --window "$wid" 42 152 click 1
xdotool type --delay 40 25
xdotool key Return
xdotool mousemove --window "$wid" 227 383 click 1
sleep 1.0
xdotool type --delay 40 "Zar Wares"
xdotool key Return
sleep 2.0
xdotool mousemove --window "$wid" 227 383 click 1
shot 2.0
xdotool key Escape
sleep 0.5
xdotool key Escape
)SH",
           "devserver-market.2");
  EXPECT_EQ(walk.status, 0) << walk.out;
  EXPECT_NE(walk.out.find("ks2 exit 0"), std::string::npos) << walk.out;
  EXPECT_TRUE(log.contains("refused with code 4", "ks2.accounts")) << walk.out;
  EXPECT_TRUE(log.contains("shop 'Zar Wares' with 1 item(s)", "ks2.accounts")) << walk.out;
  EXPECT_FALSE(log.contains("Zar WaresZar Wares", "ks2.accounts"));
  EXPECT_TRUE(log.contains("the character's shop 'Zar Wares' closed", "ks2.serve")) << walk.out;
  ASSERT_EQ(walk.pics.size(), 2u) << walk.out;
  for (const auto& p : walk.pics) ASSERT_TRUE(p);
  // The first cell's top right, where a listed stack carries its tag: as before the listing.
  EXPECT_EQ(lattice_differences(walk.pics[1].get(), walk.pics[0].get(), {37, 145, 40, 16}, 1), 0);
}

// In the Smithy, away from the market: the sword (the bag's second cell, at (82, 152)) listed
// and the shop asked for under "Zar Wares", refused. Pictures: both windows once the refusal
// has come (no "sale" tag on the sword in the vendor window nor in the Equipment window's
// bag), and the name prompt asked for again, its box empty.
TEST(DevServerRun, ARefusedShopInTheSmithyLeavesNoTagAndNoName) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  LogCapture log;
  DevWalk walk;
  walk.place = DevWalk::Place{38, 600, 400};
  walk.visitor = false;
  if (std::string why; !walk.start(why)) {
    WALK_CANNOT_RUN() << why;
  }
  walk.run(binary, ENTER + R"SH(sleep 3.0
xdotool key ctrl+e
sleep 1.0
xdotool mousemove --window "$wid" 534 467 click 1
sleep 1.0
shot 0.5
xdotool mousemove --window "$wid" 82 152 click 1
xdotool type --delay 40 100
xdotool key Return
xdotool mousemove --window "$wid" 227 383 click 1
sleep 1.0
xdotool type --delay 40 "Zar Wares"
xdotool key Return
until_logged 'is not the market town'
xdotool mousemove --window "$wid" 400 560
shot 1.5
xdotool mousemove --window "$wid" 227 383 click 1
shot 1.0
xdotool key Escape
sleep 0.5
xdotool key Escape
sleep 0.5
xdotool key Escape
)SH",
           "devserver-market.3");
  EXPECT_EQ(walk.status, 0) << walk.out;
  EXPECT_NE(walk.out.find("ks2 exit 0"), std::string::npos) << walk.out;
  EXPECT_TRUE(log.contains("map 38 is not the market town", "ks2.serve")) << walk.out;
  ASSERT_EQ(walk.pics.size(), 3u) << walk.out;
  for (const auto& p : walk.pics) ASSERT_TRUE(p);
  // Inside the sword's cell's top right (clear of the outline of the cell picked), where a
  // listed stack carries its tag, in the vendor window
  // and in the Equipment window's bag: as before the listing.
  for (const SDL_Rect tag : {SDL_Rect{76, 139, 20, 8}, SDL_Rect{514, 356, 20, 8}})
    EXPECT_EQ(lattice_differences(walk.pics[1].get(), walk.pics[0].get(), tag, 1), 0) << tag.x;
  // The prompt's name box, right of its cursor: no letter.
  int lit = 0;
  for (int y = 290; y < 306; ++y)
    for (int x = 330; x < 470; ++x) {
      const Rgba c = client::gfx::pixel(walk.pics[2].get(), x, y);
      lit += c.r + c.g + c.b > 450;
    }
  EXPECT_EQ(lit, 0) << "the refused name is offered again";
}

}  // namespace
}  // namespace ks2::test
