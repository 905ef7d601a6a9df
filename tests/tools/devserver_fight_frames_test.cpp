// The guard's fights in the real program under the test switch (KS2_TEST_FRAMES): the
// menu, the log-in, the world, the guard, his practice fight (the battle engine's) played
// to its end with the orders the client sends (the server waits a minute, so every order
// and go is the client's, at the same frame of its fixed 1/60 s clock each run), and the
// world again. The first frame of the command phase is compared with its golden frame;
// the first hit of round 1 and the first frame of the end hold (whose figures are the
// engine's rolls) are marked. The server's log shows the exchange in order and the
// firework lit after. The fight that shows every blow (the world's script, the same every
// run) has its first hit, its rank IV cast at its brightest and the looks of the first
// round's closing cast (status art on the dummy, the goblin grey, the hare flashing)
// compared with golden frames.
#include "tests/support/golden.h"
#include "tests/tools/devserver_walk.h"

namespace ks2::test {
namespace {

// From the roster to the guard's conversation.
inline const std::string TO_THE_GUARD = ENTER + R"SH(sleep 3.0
click_until_said 560 360 'shows page'
sleep 0.5
)SH";

// One walk under the test switch against a server that waits a minute for each order, so
// that every order and go is the client's own; the marked frames land in `frames` (and
// with the pictures where KS2_KEEP_PICTURES names a folder, prefixed by `keep_as`).
struct FrameWalk {
  bool start(std::string& why) {
    devserver::Options options = walk_options(world.path(), state.path(), std::chrono::milliseconds(60000));
    options.visitor_after.reset();
    try {
      server = std::make_unique<devserver::DevServer>(options);
    } catch (const core::ConnectionError& e) {
      why = std::string("the development server did not start: ") + e.what();
      return false;
    }
    fs::create_directories(frames);
    return true;
  }
  void run(const fs::path& binary, const std::string& steps, const std::string& device,
           const std::string& keep_as) {
    WalkEnv env = walk_env(world.path(), *server, scratch.path(), device);
    env.emplace_back("KS2_TEST_FRAMES", frames.string());
    status =
        run_walk(scratch.path(), binary, shots, std::string(LOG_IN) + steps, out, env, {"--server", "dev"});
    for (const fs::path& p : shots.made()) pics.push_back(load_picture(p));
    server.reset();  // every connection's lines are in
    if (const char* keep = std::getenv("KS2_KEEP_PICTURES")) {
      for (const fs::path& p : shots.made()) {
        fs::copy_file(p, fs::path(keep) / p.filename(), fs::copy_options::overwrite_existing);
      }
      for (const auto& e : fs::directory_iterator(frames)) {
        fs::copy_file(e.path(), fs::path(keep) / (keep_as + e.path().filename().string()),
                      fs::copy_options::overwrite_existing);
      }
    }
  }
  const DevPictures shots{};
  WalkWorld world;
  TempDir state, scratch;
  const fs::path frames = scratch.path() / "frames";
  LogCapture log;
  std::unique_ptr<devserver::DevServer> server;
  int status = -1;
  std::string out;
  std::vector<client::gfx::Surface> pics;
};

TEST(DevServerRun, TheWholePracticeFightDrawsItsGoldenFrames) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  FrameWalk walk;
  if (std::string why; !walk.start(why)) {
    WALK_CANNOT_RUN() << why;
  }
  // Log-in; the world; the guard; "Fight the dummy."; the rounds the pack stands, each on
  // a countdown run out; the world with the guard's page (Escape closes it) and the
  // firework, twice. Every frame of the fight is drawn in 1/60 s steps, which a loaded
  // machine takes minutes over: the wait for its end is long.
  walk.run(binary,
           std::string(TO_THE_GUARD) + R"SH(xdotool mousemove --window "$wid" 200 270 click 1
)SH" + until_said(BACK_FROM_THE_FIGHT, 200) +
               R"SH(shot 1.0
shot 6.0
xdotool key Escape
sleep 0.8
)SH" + std::string(QUIT),
           "devserver-frames.1", "");
  const std::string& out = walk.out;
  const fs::path& frames = walk.frames;
  const auto& pics = walk.pics;
  const auto& log = walk.log;

  EXPECT_EQ(walk.status, 0) << out;
  EXPECT_NE(out.find("the fight is over: back in Amberfield"), std::string::npos) << out;
  EXPECT_NE(out.find("KS2_TEST_FRAMES: steps of 1/60 s"), std::string::npos) << out;
  EXPECT_EQ(out.find("level-up burst"), std::string::npos) << "the burst was not shown: " << out;

  // Each marked frame drawn and unlike the one before; the command phase (the pack as the
  // world's table seats it, before any roll) against its golden frame. The tolerance
  // covers what runs on the wall clock (the server time strip) and a reply that misses its
  // frame.
  const char* marks[] = {"command", "first_hit", "end_hold"};
  std::vector<client::gfx::Surface> marked;
  for (const char* mark : marks) {
    const fs::path p = frames / (std::string(mark) + ".png");
    ASSERT_TRUE(fs::exists(p)) << mark << " was not marked: " << out;
    marked.push_back(load_picture(p));
    ASSERT_TRUE(marked.back()) << mark;
    EXPECT_GT(lattice_colours(marked.back().get()), 20u) << mark;
  }
  EXPECT_TRUE(matches_golden(marked[0].get(), "fight_command", {.channel = 24, .max_fraction = 0.03}));
  for (std::size_t i = 1; i < marked.size(); ++i) {
    EXPECT_GT(lattice_differences(marked[i].get(), marked[i - 1].get()), 20)
        << marks[i] << " looks like " << marks[i - 1];
  }
  // The world a little after the fight (its firework show may be up, depending on the
  // machine's pace), and surely back some seconds later.
  ASSERT_EQ(pics.size(), 2u) << out;
  ASSERT_TRUE(pics[1]);
  EXPECT_GT(lattice_differences(pics[1].get(), marked.back().get()), 100) << "the world looks like the field";

  // The exchange in order: the fight, the first round's order and go, the end, the status
  // table asked for on the way back and the firework after it.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"<- 0x0c/0x20", ""},
      {"-> 0x0c/0x21", ""},
      {"<- 0x0c/0x22", ": command 1 at "},
      {"-> 0x0c/0x23", ": round 1, 0 event(s)"},
      {"<- 0x0c/0x22", ": command 1 at "},
      {"-> 0x0c/0x23", ": round 1, "},
      {"<- 0x0c/0x26", ": round 1"},
      {"-> 0x0c/0x24", ": mode 1"},
      {"<- 0x05/0x01", ""},
      {"-> 0x03/0x90", ""}};
  const std::vector<std::string> lines = exchange(log);
  std::size_t at = 0;
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find("-> 0x0c/0x25"), std::string::npos) << "refused: " << line;
    if (at < expected.size() && line.rfind(expected[at].first, 0) == 0 &&
        line.find(expected[at].second) != std::string::npos) {
      ++at;
    }
  }
  EXPECT_EQ(at, expected.size()) << "missing from the server's log in order: "
                                 << (at < expected.size() ? expected[at].first + expected[at].second : "");
  EXPECT_TRUE(log.contains("the guard's practice fight is over (end mode 1)", "ks2.devserver"));
}

// The guard's fight that shows every blow, under the test switch: its staged first round
// casts a skill of each rank, and the frames of the round's first hit, of the rank IV
// cast's brightest light and of the looks its closing cast puts on the fighters are
// compared with their golden frames (the healing item's sparkle is marked too).
TEST(DevServerRun, TheStagedRoundsRankFourCastIsSavedAtItsBrightest) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  FrameWalk walk;
  if (std::string why; !walk.start(why)) {
    WALK_CANNOT_RUN() << why;
  }
  // Log-in; the world; the guard; "Show me every blow." (his fifth line); the countdown
  // runs out; the staged round plays.
  walk.run(binary, std::string(TO_THE_GUARD) + R"SH(xdotool mousemove --window "$wid" 200 344 click 1
sleep 70.0
)SH",
           "devserver-frames.2", "staged_");
  const fs::path& frames = walk.frames;
  EXPECT_EQ(walk.status, 0) << walk.out;
  for (const char* mark : {"first_hit", "rank4_cast", "status_art", "heal_sparkle"}) {
    const fs::path p = frames / (std::string(mark) + ".png");
    ASSERT_TRUE(fs::exists(p)) << mark << " was not marked: " << walk.out;
  }
  const client::gfx::Surface hit = load_picture(frames / "first_hit.png");
  ASSERT_TRUE(hit);
  EXPECT_GT(lattice_colours(hit.get()), 20u);
  EXPECT_TRUE(matches_golden(hit.get(), "fight_first_hit", {.channel = 24, .max_fraction = 0.03}));
  const client::gfx::Surface cast = load_picture(frames / "rank4_cast.png");
  ASSERT_TRUE(cast);
  EXPECT_GT(lattice_colours(cast.get()), 20u);
  EXPECT_TRUE(matches_golden(cast.get(), "fight_rank4_cast", {.channel = 24, .max_fraction = 0.03}));
  const client::gfx::Surface looks = load_picture(frames / "status_art.png");
  ASSERT_TRUE(looks);
  EXPECT_GT(lattice_differences(looks.get(), cast.get()), 20) << "the looks look like the cast";
  EXPECT_TRUE(matches_golden(looks.get(), "fight_status_art", {.channel = 24, .max_fraction = 0.03}));
}

}  // namespace
}  // namespace ks2::test
