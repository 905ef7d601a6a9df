// Two real programs, each under a virtual X server of its own, against one development
// server: the second player's character comes into the first one's view, and a line the
// second says on Local reaches the first's screen and its chat window.
#include <future>

#include "tests/tools/devserver_walk.h"
#include "tools/devserver/roster.h"

namespace ks2::test {
namespace {

// A step that leaves `file` behind for the other walk to wait on (until_file).
std::string mark(const fs::path& file) {
  return "touch '" + file.string() + "'\n";
}

// ZarEdir (the first account's) stands 60 map pixels west of where Orrin (the second
// account's) enters, so that Orrin is drawn right of the middle of ZarEdir's screen, where
// ZarEdir stands. ZarEdir's program takes a picture before Orrin comes, one after, and one
// after Orrin's line; Orrin's program types the line once its world is up.
// ZarEdir's program logs what its chat window takes in, so that the line is read there.
TEST(DevServerRunPlayers, TheSecondPlayerComesIntoTheFirstsViewAndItsLocalLineShowsOverItsHead) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  // The first walk's world and server, which the second program plays on too.
  LogCapture log;
  DevWalk walk;
  walk.visitor = false;
  walk.place = DevWalk::Place{devserver::SPAWN_MAP, devserver::SPAWN_X - 60, devserver::SPAWN_Y};
  if (std::string why; !walk.start(why)) {
    WALK_CANNOT_RUN() << why;
  }
  TempDir second_scratch, marks;
  const fs::path& world = walk.world.path();
  const auto& server = walk.server;
  const fs::path first_in = marks.path() / "first-in", second_in = marks.path() / "second-in",
                 second_said = marks.path() / "second-said", first_done = marks.path() / "first-done";
  const DevPictures second_shots;
  const std::string line = "hello from Orrin";

  WalkEnv first_env = walk_env(world, *server, walk.scratch.path(), "devserver-players.1");
  first_env.emplace_back("KS2_LOG_LEVEL", "debug");
  auto first = std::async(std::launch::async, [&] {
    std::string out;
    const int status = run_walk(walk.scratch.path(), binary, walk.shots,
                                std::string(LOG_IN) + ENTER +
                                    "sleep 3.0\nxdotool mousemove --window \"$wid\" 700 80\nshot 0.5\n" +
                                    mark(first_in) + until_file(second_in, 240) + "shot 3.0\n" +
                                    until_file(second_said, 120) + "shot 2.0\n" + mark(first_done) + QUIT,
                                out, first_env, {"--server", "dev"});
    return std::pair(status, out);
  });
  auto second = std::async(std::launch::async, [&] {
    // The second program starts once the first is in the world: the log-in's waits read this
    // process's log, which the first's log-in would otherwise answer.
    for (int i = 0; i < 2400 && !fs::exists(first_in); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::string out;
    const int status = run_walk(
        second_scratch.path(), binary, second_shots,
        log_in_as(devserver::SECOND_ACCOUNT) + ENTER + mark(second_in) +
            "sleep 3.0\nxdotool windowfocus --sync \"$wid\" >/dev/null 2>&1 || true\nxdotool type "
            "--delay 60 '" +
            line + "'\nxdotool key Return\nsleep 1.0\n" + mark(second_said) + until_file(first_done, 120) +
            QUIT,
        out, walk_env(world, *server, second_scratch.path(), "devserver-players.2"), {"--server", "dev"});
    return std::pair(status, out);
  });
  const auto [first_status, first_out] = first.get();
  const auto [second_status, second_out] = second.get();
  const std::vector<client::gfx::Surface> pics = pictures_of(walk.shots);
  walk.server.reset();

  EXPECT_EQ(first_status, 0) << first_out;
  EXPECT_EQ(second_status, 0) << second_out;
  EXPECT_NE(second_out.find("entered "), std::string::npos) << second_out;
  // The server heard the line (the only one said) and sent it to both players.
  const std::vector<std::string> lines = exchange(log);
  const auto heard = std::find_if(lines.begin(), lines.end(),
                                  [](const std::string& l) { return l.rfind("<- 0x0f/0x01", 0) == 0; });
  ASSERT_NE(heard, lines.end()) << "the line never reached the server";
  EXPECT_GE(
      std::count_if(heard, lines.end(), [](const std::string& l) { return l.rfind("-> 0x0f/0x02", 0) == 0; }),
      2);
  // ZarEdir's chat window shows Orrin's line, as Orrin's.
  EXPECT_NE(first_out.find("the chat window shows a Local line of Orrin: " + line), std::string::npos)
      << first_out;
  ASSERT_EQ(pics.size(), 3u) << first_out;
  for (const auto& p : pics) ASSERT_TRUE(p);
  // Orrin stands right of ZarEdir, in the middle of the screen, and his line shows in a box
  // over his head (the chat itself is in the chat window beside the game's).
  EXPECT_GT(lattice_differences(pics[1].get(), pics[0].get(), SDL_Rect{400, 180, 140, 200}, 4), 10);
  EXPECT_GT(lattice_differences(pics[2].get(), pics[1].get(), SDL_Rect{400, 160, 130, 50}, 4), 10);
}

}  // namespace
}  // namespace ks2::test
