// A whole evening of play across a server restart, with the real program under a virtual
// X server: log in, create a character, enter as it, talk to the guard and win his fight
// with the orders the client sends, the experience and gold shown in the system-message
// box, walk off, quit; then the server is started again on the same state folder and a
// player logs in to find the character, its level and its place as they were.
#include <cstdlib>
#include <thread>

#include "client/gfx/surface.h"
#include "tests/tools/devserver_players.h"
#include "tests/tools/devserver_walk.h"

namespace ks2::test {
namespace {

using namespace std::chrono_literals;

// Pixels of the system messages' green lines in their box over the toolbar's right end.
int message_green(SDL_Surface* s) {
  int n = 0;
  for (int y = 380; y < 529; ++y) {
    for (int x = 602; x < 792; ++x) {
      const client::gfx::Rgba p = client::gfx::pixel(s, x, y);
      n += p.r <= 20 && p.g >= 230 && p.b <= 20;
    }
  }
  return n;
}

TEST(DevServerRun, ANewCharacterWinsAFightWalksOffAndIsAsItWasAfterTheServerRestarts) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) { GTEST_SKIP() << *why; }
  DevWalk walk;
  LogCapture log;
  devserver::Options options{{}, {}, 0, std::chrono::milliseconds(60000)};
  options.visitor_after.reset();
  if (std::string why; !walk.start(why, options)) { GTEST_SKIP() << why; }
  // The roster's "n" opens the create panel: the name typed and sent; the new character
  // stands last on the roster, Up from the first reaches it. In the world: the guard (160
  // map pixels east and 90 south of the spawn), "Fight the dummy.", the countdown's and
  // gauge's own attacks to the win, the world again with the fight's lines; a click on
  // open ground to the west walks the character off, and the way out saves where it stands.
  // The script waits for the fight's end on a file the test makes once the server's log
  // shows the end sent: a level-1 character's fight takes as many rounds as it needs.
  const fs::path over = walk.scratch.path() / "fight-over";
  std::jthread watch([&](std::stop_token stop) {
    while (!stop.stop_requested() && !log.contains("-> 0x0c/0x24 fight end", "ks2.devserver")) {
      std::this_thread::sleep_for(100ms);
    }
    core::write_atomic(over, "");
  });
  walk.run(binary, R"SH(xdotool key n
sleep 0.5
xdotool type --delay 60 Kestrel
xdotool key Return
sleep 2.0
xdotool key Up
shot 0.3
xdotool key Return
sleep 3.0
shot 0.2
xdotool mousemove --window "$wid" 560 360 click 1
sleep 1.5
xdotool mousemove --window "$wid" 200 270 click 1
for i in $(seq 1500); do [ -e ")SH" + over.string() + R"SH(" ] && break; sleep 0.1; done
sleep 6.0
xdotool key Escape
shot 0.5
xdotool mousemove --window "$wid" 230 300 click 1
sleep 3.0
)SH",
           "devserver-restart.1");

  EXPECT_EQ(walk.status, 0) << walk.out;
  EXPECT_NE(walk.out.find("entered Amberfield (Map001) at (900, 950)"), std::string::npos) << walk.out;
  EXPECT_NE(walk.out.find("the fight is over: back in Amberfield"), std::string::npos) << walk.out;
  ASSERT_EQ(walk.pics.size(), 3u) << walk.out;
  for (const auto& p : walk.pics) ASSERT_TRUE(p);
  // The roster with the new character picked, the world before the fight, the world after
  // it: "Obtained 10 Gold!", "Gained 25 EXP!" and the level's line in the message box.
  EXPECT_GT(lattice_differences(walk.pics[1].get(), walk.pics[0].get()), 100) << "the world did not open";
  const int before = message_green(walk.pics[1].get()), after = message_green(walk.pics[2].get());
  EXPECT_GT(after, before + 100) << "the fight's experience and gold are not shown: " << before << " against " << after;
  const std::vector<std::string> expected = {"<- 0x03/0x0e create character", "-> 0x03/0x07 character list",
                                             "select character",               "-> 0x0c/0x21 fight start",
                                             "-> 0x0c/0x24 fight end",         "location save"};
  EXPECT_EQ(missing_in_order(log, expected), "") << "missing from the server's log in order";

  // The server again on the same state: the character stands where the program left it,
  // at the level the win gave.
  auto server = std::make_unique<devserver::DevServer>(walk.options);
  headless::Player p(player_options(*server));
  p.connect();
  p.log_in();
  const client::net::session::Character kestrel = p.enter("Kestrel");
  EXPECT_EQ(kestrel.level, 2);
  EXPECT_EQ(p.map(), devserver::SPAWN_MAP);
  EXPECT_NE(p.spot(), (headless::Spot{devserver::SPAWN_X, devserver::SPAWN_Y})) << "the walk was not kept";
  const headless::Spot spot = p.spot();
  p.quit();
  server.reset();
  const auto kept = stored_character(walk.state.path(), kestrel.id);
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(spot, (headless::Spot{kept->x, kept->y}));
}

}  // namespace
}  // namespace ks2::test
