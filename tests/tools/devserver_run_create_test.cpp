// A character made in the real program under a virtual X server against the development
// server with the mouse alone: the roster's Create opens the create panel, a name is typed,
// and the panel's own Create button sends it; the server makes the character.
#include "tests/tools/devserver_walk.h"

namespace ks2::test {
namespace {

TEST(DevServerRun, TheCreatePanelsCreateButtonMakesTheCharacter) {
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
  // The roster's Create and the panel's, both at (137, 572).
  walk.status =
      run_walk(walk.scratch.path(), binary, walk.shots,
               std::string(LOG_IN) + R"SH(xdotool mousemove --window "$wid" 137 572 click 1
sleep 1.0
xdotool type --delay 40 Brambleton
shot 0.3
xdotool mousemove --window "$wid" 137 572 click 1
until_logged '(Brambleton) created'
shot 1.5
)SH",
               walk.out, walk_env(walk.world.path(), *walk.server, walk.scratch.path(), "devserver-create.1"),
               {"--server", "dev"});
  walk.pics = pictures_of(walk.shots);
  walk.server.reset();
  EXPECT_EQ(walk.status, 0) << walk.out;
  EXPECT_TRUE(log.contains("(Brambleton) created")) << walk.out;
  ASSERT_EQ(walk.pics.size(), 2u) << walk.out;
  for (const auto& p : walk.pics) ASSERT_TRUE(p);
}

}  // namespace
}  // namespace ks2::test
