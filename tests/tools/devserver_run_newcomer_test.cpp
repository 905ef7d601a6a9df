// A new account's first character entered in the real program under a virtual X server
// against the development server: it stands in Amberfield with its own name over it and no
// title it has not earned (no forger's rank, none of the development titles), while the
// kit's materials are in its bag. Picture: the character in the world.
#include "client/headless/player.h"
#include "server/accounts/character/titles.h"
#include "server/accounts/crafting/forging.h"
#include "tests/tools/devserver_players.h"
#include "tests/tools/devserver_walk.h"
#include "tools/devserver/play.h"

namespace ks2::test {
namespace {

namespace sa = server::accounts;

TEST(DevServerRun, ANewAccountsCharacterEntersBearingNoTitleItDidNotEarn) {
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
  // The account registered and its character made over TLS, then left.
  std::int64_t id = 0;
  {
    auto p = own_player(*walk.server, "newcomer", "Nuvo", true);
    id = p->character().id;
    p->quit();
  }
  devserver::ServerCore& core = walk.server->core();
  for (int i = 0; i < 2000 && core.call([&] { return core.players().in_play(id); }); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // The real program logs in to that account and enters the world as Nuvo.
  const std::string steps = log_in_as("newcomer", "newcomer-password") + ENTER + "shot 2.0\n" + QUIT;
  walk.status =
      run_walk(walk.scratch.path(), binary, walk.shots, steps, walk.out,
               walk_env(walk.world.path(), *walk.server, walk.scratch.path(), "devserver-newcomer.1"),
               {"--server", "dev"});
  walk.pics = pictures_of(walk.shots);
  const core::Json c = stored_record(*walk.server, id);
  walk.server.reset();
  EXPECT_EQ(walk.status, 0) << walk.out;
  EXPECT_NE(walk.out.find("entered "), std::string::npos) << walk.out;
  EXPECT_EQ(sa::forging_type_of(&c), "");
  EXPECT_TRUE(sa::held_titles(c).empty());
  EXPECT_EQ(sa::int_field(c, "title"), 0);
  EXPECT_TRUE(c["inventory"].contains(std::to_string(devserver::DEV_CRAFTING_SLOT))) << "the kit's materials";
  ASSERT_EQ(walk.pics.size(), 1u) << walk.out;
  ASSERT_TRUE(walk.pics[0]);
}

}  // namespace
}  // namespace ks2::test
