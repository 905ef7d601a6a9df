// The content sync of the real program under a virtual X server: a development server
// whose NPC file holds one entry that does not read sends it at log-in, and the town the
// character enters still has its people.
#include "core/json.h"
#include "tests/tools/devserver_walk.h"
#include "tools/devkit/devworld.h"

namespace ks2::test {
namespace {

// The server's world: the walks' world written anew, its NPC file given one entry whose id
// is no number among the others. The program itself keeps the walks' world, whole.
TEST(DevServerRunNpcSync, OneBadEntryInTheServersNpcFileLeavesTheTownItsPeople) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  TempDir served;
  devkit::world::write_world(served.path());
  core::Json npcs = core::parse_json(core::read_file(served / "data" / "npcs.json"));
  const std::size_t good = npcs["npcs"].size();
  ASSERT_GT(good, 10u);
  core::Json bad = npcs["npcs"][0];
  bad["id"] = "x";
  npcs["npcs"].insert(npcs["npcs"].begin() + 3, bad);
  core::write_atomic(served / "data" / "npcs.json", npcs.dump(), {.sync = false});

  DevWalk walk;
  walk.visitor = false;
  if (std::string why; !walk.start(why, [&](devserver::Options& o) { o.world = served.path(); })) {
    WALK_CANNOT_RUN() << why;
  }
  // The program's environment with the content sync on, as a player's build has it.
  WalkEnv env = walk_env(walk.world.path(), *walk.server, walk.scratch.path(), "devserver-npcsync.1");
  for (auto& [name, value] : env)
    if (name == "KS2_NPC_SYNC") value = "1";
  walk.status =
      run_walk(walk.scratch.path(), binary, walk.shots, std::string(LOG_IN) + ENTER + "shot 4.0\n" + QUIT,
               walk.out, env, {"--server", "dev"});
  walk.pics = pictures_of(walk.shots);
  walk.server.reset();

  EXPECT_EQ(walk.status, 0) << walk.out;
  ASSERT_EQ(walk.pics.size(), 1u) << walk.out;
  EXPECT_GT(lattice_colours(walk.pics[0].get()), 20u);
  EXPECT_NE(walk.out.find("using the server's npcs.json"), std::string::npos) << walk.out;
  EXPECT_NE(walk.out.find("npcs.json: entry 4 does not read ("), std::string::npos) << walk.out;
  EXPECT_EQ(walk.out.find("npcs.json unreadable"), std::string::npos) << walk.out;
  EXPECT_EQ(walk.out.find("NPCs of Map001 cannot be shown"), std::string::npos) << walk.out;
}

}  // namespace
}  // namespace ks2::test
