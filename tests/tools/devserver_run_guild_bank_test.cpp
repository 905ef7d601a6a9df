// The Guild Bank in the real program against the development server: the guild banker
// beside the teller opens the Guild Vault of the development character's guild.
#include "tests/tools/devserver_walk.h"

namespace ks2::test {
namespace {

// Log-in; the world; Banker Osric, "Open the Guild Vault.": the guild has no PIN, so the
// Guild Vault opens at once beside the bag. Pictures: the banker's page, the Guild Vault.
// The server's log: the Guild Bank's request, its opening and its state.
TEST(DevServerRun, TheGuildBankerOpensTheGuildVault) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  DevWalk walk;
  LogCapture log;
  // Sable stays away: in her party the character would walk behind her, not to the banker.
  if (std::string why; !walk.start(why, [](devserver::Options& o) { o.visitor_after.reset(); })) {
    WALK_CANNOT_RUN() << why;
  }
  walk.run(binary, ENTER + R"SH(sleep 3.0
xdotool mousemove --window "$wid" 60 300 click 1
xdotool mousemove --window "$wid" 700 560
shot 2.5
xdotool mousemove --window "$wid" 200 254 click 1
xdotool mousemove --window "$wid" 700 560
shot 1.5
xdotool key Escape
sleep 0.5
xdotool key Escape
sleep 0.5
)SH",
           "devserver-guild-bank.1");

  EXPECT_EQ(walk.status, 0) << walk.out;
  ASSERT_EQ(walk.pics.size(), 2u) << walk.out;
  for (const auto& p : walk.pics) ASSERT_TRUE(p);
  EXPECT_GT(lattice_differences(walk.pics[1].get(), walk.pics[0].get()), 5);
  const std::vector<std::string> expected = {
      "<- 0x07/0x57 bank request",
      "-> 0x07/0x58 bank state",
  };
  EXPECT_EQ(missing_in_order(log, expected), "") << "missing from the server's log in order";
  EXPECT_TRUE(log.contains("opens the Guild Bank of guild", "ks2.accounts"));
}

}  // namespace
}  // namespace ks2::test
