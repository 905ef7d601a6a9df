// The storage windows in the real program against the development server: the Gripesack
// of the bag opened from the Equipment window, a stack put in and taken out again, and the
// Vault opened at Teller Ada (a new character's, with no PIN).
#include "tests/tools/devserver_walk.h"

namespace ks2::test {
namespace {

// Log-in; the world; the Equipment window (Ctrl+E) and a double click on the Gripesack
// (bag slot 12); a click on the Red Potions (bag slot 0) puts them in; the side button
// shows the sack, a click takes them out; both windows closed; Teller Ada, "Open my
// Vault." (no PIN is set). Pictures: the sack on the bag side, the bag without the potions,
// the sack's side with them, the sack emptied, the Vault beside the Equipment window; the
// bag's Copper Ring (slot 2) dragged into the Vault, the Vault's first ring dragged into
// the bag: each drawn and unlike the one before. The server's log: the sack's open, put
// and take, the Vault's states, its put and its take.
TEST(DevServerRun, TheSackTakesAStackAndGivesItBackAndTheVaultOpens) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  DevWalk walk;
  LogCapture log;
  // Sable stays away: in her party the character would walk behind her, not to the bank.
  devserver::Options options{{}, {}, 0, std::chrono::milliseconds(250)};
  options.visitor_after.reset();
  if (std::string why; !walk.start(why, options)) {
    WALK_CANNOT_RUN() << why;
  }
  walk.run(binary, ENTER + R"SH(sleep 3.0
xdotool key ctrl+e
sleep 1.0
xdotool mousemove --window "$wid" 268 447 click --repeat 2 --delay 80 1
xdotool mousemove --window "$wid" 700 560
shot 1.0
xdotool mousemove --window "$wid" 298 184 click 1
xdotool mousemove --window "$wid" 700 560
shot 1.0
xdotool mousemove --window "$wid" 470 441 click 1
xdotool mousemove --window "$wid" 700 560
shot 1.0
xdotool mousemove --window "$wid" 298 184 click 1
xdotool mousemove --window "$wid" 700 560
shot 1.0
xdotool key Escape
sleep 0.3
xdotool key Escape
sleep 0.3
xdotool mousemove --window "$wid" 320 380 click 1
sleep 2.5
xdotool mousemove --window "$wid" 200 254 click 1
sleep 1.5
xdotool mousemove --window "$wid" 700 560
shot 1.5
drag 456 368 96 166
xdotool mousemove --window "$wid" 700 560
shot 1.0
drag 56 166 416 448
xdotool mousemove --window "$wid" 700 560
shot 1.0
xdotool mousemove --window "$wid" 243 134 click 1
xdotool mousemove --window "$wid" 700 560
shot 1.0
xdotool key Escape
sleep 0.5
xdotool key Escape
sleep 0.5
)SH",
           "devserver-storage.1");

  EXPECT_EQ(walk.status, 0) << walk.out;
  ASSERT_EQ(walk.pics.size(), 8u) << walk.out;
  for (const auto& p : walk.pics) ASSERT_TRUE(p);
  for (std::size_t i = 0; i < walk.pics.size(); ++i) {
    EXPECT_GT(lattice_colours(walk.pics[i].get()), 20u) << "picture " << i;
    if (i > 0) {
      EXPECT_GT(lattice_differences(walk.pics[i].get(), walk.pics[i - 1].get()), 5) << "picture " << i;
    }
  }
  // In order: the sack opened, the potions put in, taken out; the Vault's states.
  const std::vector<std::string> expected = {
      "<- 0x07/0x55 sack request (16 bytes): action 1 on the sack in slot 12",
      "<- 0x07/0x55 sack request (16 bytes): action 2 on the sack in slot 12, slot 0 x5",
      "-> 0x07/0x01 bag",
      "<- 0x07/0x55 sack request (16 bytes): action 3 on the sack in slot 12, slot 0 x5",
      "-> 0x07/0x01 bag",
      "-> 0x07/0x58 bank state",
      "<- 0x07/0x57 bank request",
      "-> 0x07/0x58 bank state",
      "<- 0x07/0x57 bank request",
      "-> 0x07/0x58 bank state",
      "<- 0x07/0x57 bank request",
      "-> 0x07/0x58 bank state",
  };
  EXPECT_EQ(missing_in_order(log, expected), "") << "missing from the server's log in order";
  // The ring dragged from the bag into the Vault (put), the Vault's ring dragged into the bag (take).
  EXPECT_TRUE(log.contains("bank action 3", "ks2.serve"));
  EXPECT_TRUE(log.contains("bank action 4", "ks2.serve"));
  EXPECT_TRUE(log.contains("bank action 13", "ks2.serve"));  // the Sort
}

}  // namespace
}  // namespace ks2::test
