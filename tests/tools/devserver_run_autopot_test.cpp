// F2's automatic potion in the real program against the development server: one press
// tops the character up from the bag, each drink sent only once the one before it is
// answered, and the system-message box tells each drink whole, its count too.
#include "tests/tools/devserver_walk.h"

namespace ks2::test {
namespace {

TEST(DevServerRun, OneF2PressDrinksOneBottleAtATimeAndCountsThem) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  LogCapture log;
  DevWalk walk;
  walk.visitor = false;
  walk.more_env.emplace_back("KS2_LOG_LEVEL", "debug");  // the feed's lines as shown
  if (std::string why; !walk.start(why)) {
    WALK_CANNOT_RUN() << why;
  }
  walk.run(binary, ENTER + R"SH(shot 3.0
xdotool key F2
shot 2.0
sleep 6.0
shot 0.2
xdotool key F2
xdotool key F2
sleep 0.5
)SH",
           "devserver-autopot.1");
  EXPECT_EQ(walk.status, 0) << walk.out;
  int uses = 0;
  for (const auto& line : log.lines())
    if (line.text.starts_with("character 1001 uses item")) ++uses;
  // The program's own account of each drink: its count and the bar as it read it then.
  std::vector<std::int64_t> read;
  for (std::size_t at = 0; (at = walk.out.find("auto-pot: drink ", at)) != std::string::npos; ++at) {
    const std::size_t n = walk.out.find(" of the top-up", at);
    EXPECT_EQ(walk.out.substr(at + 16, n - at - 16), std::to_string(read.size() + 1));
    const std::size_t hp = walk.out.find(" at ", n);
    read.push_back(std::stoll(walk.out.substr(hp + 4)));
  }
  ASSERT_GE(read.size(), 2u) << walk.out;
  EXPECT_EQ(static_cast<int>(read.size()), uses) << walk.out;
  // Each drink read the bar with the heal of the one before it.
  for (std::size_t i = 1; i < read.size(); ++i) EXPECT_GT(read[i], read[i - 1]) << "drink " << i + 1;
  // Each drink's line reads whole in the box: wrapped at its words, nothing cut.
  int told = 0;
  for (std::size_t at = 0; (at = walk.out.find("line(s): Auto-pot: drank", at)) != std::string::npos; ++at) {
    const std::string line = walk.out.substr(at, walk.out.find('\n', at) - at);
    EXPECT_EQ(line.find("…"), std::string::npos) << line;
    EXPECT_NE(line.find(++told == 1 ? "(HP)." : "so far."), std::string::npos) << line;
  }
  EXPECT_EQ(told, uses) << walk.out;
  ASSERT_EQ(walk.pics.size(), 3u) << walk.out;
  for (const auto& p : walk.pics) ASSERT_TRUE(p);
}

}  // namespace
}  // namespace ks2::test
