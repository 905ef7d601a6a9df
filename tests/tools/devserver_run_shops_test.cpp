// The real program under a virtual X server against the development server: buying from
// Shopkeeper Bess, selling to Buyer Hal, browsing and buying at Marlo's stall while
// another buyer takes one of its listings, the card of a pet on sale there, and the
// character's own vendor shop refused outside the market town.
#include "tests/tools/devserver_walk.h"

namespace ks2::test {
namespace {

// Bess (feet at (180, 210) on the first view) and her first line; the buy window at
// (256, 121): its first cell at (298, 193), Confirm at (459, 389). Hal at (70, 200) and
// his first line; the sell window in the same place. Marlo's shop plate at (720, 203);
// the stall window at (256, 108): its second cell at (338, 180), Confirm at (459, 376).
// Ctrl+E, the Equipment window's Vendor (534, 467); the vendor window at (0, 80): the
// first cell at (42, 152), its Vendor button at (227, 383), then the shop's name.
TEST(DevServerRun, ShopsAndStalls) {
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
  // An NPC clicked at (x, y), the first line of the page, then the first cell of the
  // window and its Confirm; the window shot when it opens (`look`) and after Confirm.
  const auto deal = [](int x, int y, bool look) {
    return "xdotool mousemove --window \"$wid\" " + std::to_string(x) + " " + std::to_string(y) +
           " click 1\nsleep 1.5\nxdotool mousemove --window \"$wid\" 210 248 click 1\n" +
           (look ? "shot" : "sleep") +
           R"SH( 1.5
xdotool mousemove --window "$wid" 298 193 click 1
sleep 0.3
xdotool mousemove --window "$wid" 459 389 click 1
shot 1.5
xdotool key Escape
sleep 0.5
)SH";
  };
  walk.run(binary,
           ENTER + "shot 3.0\n" + deal(180, 185, true) + deal(70, 175, false) +
               R"SH(xdotool mousemove --window "$wid" 720 203 click 1
shot 1.5
xdotool mousemove --window "$wid" 338 180 click 1
sleep 0.3
xdotool mousemove --window "$wid" 459 376 click 1
shot 1.0
shot 4.0
xdotool key Escape
sleep 0.5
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
sleep 0.5
)SH",
           "devserver-shops.1");
  EXPECT_EQ(walk.status, 0) << walk.out;
  EXPECT_NE(walk.out.find("ks2 exit 0"), std::string::npos) << walk.out;
  const auto& pics = walk.pics;
  ASSERT_EQ(pics.size(), 8u) << walk.out;
  for (const auto& p : pics) ASSERT_TRUE(p);
  for (const auto& p : pics) EXPECT_GT(lattice_colours(p.get()), 20u);
  // The world with Marlo's plate; the buy window; bought (the Gold box); sold; the stall;
  // bought there (its grid and the Gold box); the other buyer's purchase (its grid); the
  // vendor window with the own shop's refusal.
  const SDL_Rect shop{256, 121, 287, 357}, stall{256, 108, 287, 384}, stall_grid{256 + 20, 108 + 50, 250, 40};
  EXPECT_GT(lattice_differences(pics[1].get(), pics[0].get(), shop, 2), 100);
  EXPECT_GT(lattice_differences(pics[2].get(), pics[1].get(), shop, 1), 0);
  EXPECT_GT(lattice_differences(pics[3].get(), pics[2].get(), shop, 1), 0);
  EXPECT_GT(lattice_differences(pics[4].get(), pics[3].get(), stall, 2), 100);
  EXPECT_GT(lattice_differences(pics[5].get(), pics[4].get(), stall, 1), 0);
  EXPECT_GT(lattice_differences(pics[6].get(), pics[5].get(), stall_grid, 1), 0);
  EXPECT_GT(lattice_differences(pics[7].get(), pics[6].get(), {0, 80, 800, 400}, 2), 100);
  const std::vector<std::string> lines = exchange(log);
  const auto has = [&](std::string_view mark) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.rfind(mark, 0) == 0; });
  };
  for (const char* mark : {"<- 0x07/0x0e shop stock", "-> 0x07/0x0e shop stock", "<- 0x0a/0x01 purchase",
                           "-> 0x0a/0x02 purchase answer", "<- 0x0a/0x03 sale", "-> 0x0a/0x04 sale answer",
                           "<- 0x03/0xd2 stall browse", "-> 0x03/0xd3 stall", "<- 0x03/0xd4 stall purchase",
                           "<- 0x03/0xd0 own shop open", "-> 0x03/0xd5 shop answer"}) {
    EXPECT_TRUE(has(mark)) << mark << "\n" << walk.out;
  }
  EXPECT_TRUE(log.contains("bought 1 x Red Potion from shop 1 for 30 gold", "ks2.serve"));
  EXPECT_TRUE(log.contains("sold 1 x Red Potion for 30 gold", "ks2.serve"));
  EXPECT_TRUE(log.contains(
      "bought 1 x Copper Ring at the shop 'Marlo's Curios' of character 1900003 for 120 gold", "ks2.serve"));
  EXPECT_TRUE(log.contains("another buyer takes the Red Potion from Marlo's stall", "ks2.devserver"));
  // Amberfield is no market town: the shop is refused there.
  EXPECT_TRUE(log.contains("refused: map 1 is not the market town", "ks2.serve"));
}

// Marlo's stall lists Bramble on its pet tab (its box at (418, 454)); the pointer over his
// cell (298, 180) shows the pet's card, its picture and lines reaching far below the
// pointer, where the plain name-and-level box would not; away from it the card goes.
TEST(DevServerRun, ABrowsedStallsPetShowsItsCard) {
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
sleep 1.5
xdotool mousemove --window "$wid" 418 454 click 1
sleep 1.0
xdotool mousemove --window "$wid" 298 180
shot 1.0
xdotool mousemove --window "$wid" 560 300
shot 1.0
xdotool key Escape
sleep 0.5
)SH",
           "devserver-stall-pet.1");
  EXPECT_EQ(walk.status, 0) << walk.out;
  EXPECT_NE(walk.out.find("ks2 exit 0"), std::string::npos) << walk.out;
  const auto& pics = walk.pics;
  ASSERT_EQ(pics.size(), 2u) << walk.out;
  for (const auto& p : pics) ASSERT_TRUE(p);
  // Below the pointer, past where a name-and-level box ends.
  const SDL_Rect below{298, 180 + 60, 220, 160};
  EXPECT_GT(lattice_differences(pics[0].get(), pics[1].get(), below, 2), 100);
}

}  // namespace
}  // namespace ks2::test
