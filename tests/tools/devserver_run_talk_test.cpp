// The real program under a virtual X server against the development server: the Elder's
// pages as a player reads them, a quest taken at one, and the Gold Mine Guide's line that
// takes the character into the mine's event.
#include "tests/tools/devserver_walk.h"

namespace ks2::test {
namespace {

// Elder Maren stands at (500, 195) of the field; his greeting lists its lines from y 266
// on a 24-pixel pitch (the road, a gift, work, goodbye), his work page likewise (the hides,
// the hunt ...). The road's line opens the road's page; the hunt's line takes the quest
// and the notice box names it, and goes again by itself.
TEST(DevServerRunTalk, TheEldersRoadPageOpensAndATakenQuestSaysSo) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  LogCapture log;
  DevWalk walk;
  walk.visitor = false;
  if (std::string why; !walk.start(why)) {
    WALK_CANNOT_RUN() << why;
  }
  walk.run(binary, std::string(ENTER) + R"SH(sleep 3.0
xdotool mousemove --window "$wid" 500 195 click 1
shot 1.5
xdotool mousemove --window "$wid" 200 266 click 1
shot 1.5
xdotool key Escape
sleep 0.5
xdotool mousemove --window "$wid" 500 195 click 1
sleep 1.5
xdotool mousemove --window "$wid" 200 314 click 1
sleep 1.5
xdotool mousemove --window "$wid" 200 290 click 1
xdotool mousemove --window "$wid" 700 80
shot 0.5
shot 6.5
)SH",
           "devserver-talk.1");
  const auto& pics = walk.pics;
  EXPECT_EQ(walk.status, 0) << walk.out;
  EXPECT_NE(walk.out.find("NPC 9001 (Elder Maren) shows page 'road'"), std::string::npos) << walk.out;
  EXPECT_NE(walk.out.find("NPC 9001: quest 4 taken"), std::string::npos) << walk.out;
  ASSERT_EQ(pics.size(), 4u) << walk.out;
  for (const auto& p : pics) ASSERT_TRUE(p);
  // The road's page replaces the greeting in the box; the notice stands over the field
  // after the pick and is gone five seconds later.
  const SDL_Rect box{100, 180, 600, 200};
  EXPECT_GT(lattice_differences(pics[1].get(), pics[0].get(), box, 2), 100);
  const SDL_Rect notice{200, 270, 400, 50};
  EXPECT_GT(lattice_differences(pics[2].get(), pics[3].get(), notice, 2), 20);
}

// The crystal's roll after the guard's practice fight: Escape closes its box and sends no
// pick; the server still holds the roll, so the box comes back by itself (20 seconds on),
// and Escape closes it again.
TEST(DevServerRunTalk, TheCrystalsBoxClosedByEscapeComesBack) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  LogCapture log;
  DevWalk walk;
  if (std::string why; !walk.start(why, [](devserver::Options& o) {
        o.visitor_after.reset();
        o.crystal_after_fight = true;
      })) {
    WALK_CANNOT_RUN() << why;
  }
  walk.run(binary,
           std::string(ENTER + R"SH(sleep 3.0
click_until_said 560 360 'shows page'
sleep 0.5
xdotool mousemove --window "$wid" 200 270 click 1
xdotool mousemove --window "$wid" 700 80
)SH") + until_said(BACK_FROM_THE_FIGHT, 90) +
               R"SH(sleep 1.5
xdotool key Escape
shot 1.5
xdotool key Escape
shot 1.0
sleep 19.0
shot 1.5
xdotool key Escape
sleep 1.0
)SH",
           "devserver-crystal.2");
  const auto& pics = walk.pics;
  EXPECT_EQ(walk.status, 0) << walk.out;
  EXPECT_NE(walk.out.find("the roll is kept"), std::string::npos) << walk.out;
  ASSERT_EQ(pics.size(), 3u) << walk.out;
  for (const auto& p : pics) ASSERT_TRUE(p);
  const SDL_Rect box{100, 180, 600, 200};
  EXPECT_GT(lattice_differences(pics[1].get(), pics[0].get(), box, 2), 100);  // closed
  EXPECT_GT(lattice_differences(pics[2].get(), pics[1].get(), box, 2), 100);  // back
  EXPECT_LT(lattice_differences(pics[2].get(), pics[0].get(), box, 2), 20);   // the same box
  EXPECT_FALSE(log.contains("the crystal's roll is answered", "ks2.devserver")) << walk.out;
}

// The Gold Mine Guide (map point (1100, 1450)) with the character placed just above him:
// his page's first line, "Take me to the Gold Mine.", asks the server to let the character
// into the event the server reported, by that event's id, and the character goes down
// into the mine.
TEST(DevServerRunTalk, TheGuidesGoldMineLineAsksToEnterTheEvent) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  LogCapture log;
  DevWalk walk;
  walk.visitor = false;
  walk.place = DevWalk::Place{1, 1100, 1300};
  if (std::string why; !walk.start(why)) {
    WALK_CANNOT_RUN() << why;
  }
  walk.run(binary, std::string(ENTER) + R"SH(sleep 3.0
xdotool mousemove --window "$wid" 400 420 click 1
shot 1.5
xdotool mousemove --window "$wid" 200 266 click 1
shot 3.0
)SH",
           "devserver-gold-mine.1");
  const auto& pics = walk.pics;
  EXPECT_EQ(walk.status, 0) << walk.out;
  EXPECT_NE(walk.out.find("NPC 9070 (Gold Mine Guide) shows page 'shaft'"), std::string::npos) << walk.out;
  EXPECT_EQ(missing_in_order(log, {"-> 0x03/0x70", "<- 0x03/0x72"}), "") << walk.out;
  EXPECT_TRUE(log.contains("character 1001 begins a trip of event \"gold_mine\"", "ks2.serve"));
  ASSERT_EQ(pics.size(), 2u) << walk.out;
  for (const auto& p : pics) ASSERT_TRUE(p);
  // The guide's page over Amberfield, then the mine's own field.
  EXPECT_GT(lattice_differences(pics[1].get(), pics[0].get(), {0, 100, 800, 420}, 4), 1000);
}

}  // namespace
}  // namespace ks2::test
