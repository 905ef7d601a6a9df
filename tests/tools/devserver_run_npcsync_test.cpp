// The content sync of the real program under a virtual X server: a development server
// whose NPC file holds one entry that does not read sends it at log-in, and the town the
// character enters still has its people; a server whose animation speed file is damaged
// sends it, and the program neither keeps nor uses it.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "client/net/npcsync.h"
#include "core/files.h"
#include "core/json.h"
#include "tests/tools/devserver_walk.h"
#include "tools/devkit/devworld.h"

namespace ks2::test {
namespace {

// The walk's program with the content sync on, as a player's build has it, its held copies
// in `user` (when given): it logs in, enters and is pictured once.
void run_synced(DevWalk& walk, const fs::path& binary, const std::string& device,
                const std::optional<fs::path>& user = std::nullopt, const WalkEnv& more = {}) {
  WalkEnv env = walk_env(walk.world.path(), *walk.server, walk.scratch.path(), device);
  for (auto& [name, value] : env)
    if (name == "KS2_NPC_SYNC") value = "1";
  if (user) env.emplace_back("KS2_USER_DIR", user->string());
  env.insert(env.end(), more.begin(), more.end());
  walk.status =
      run_walk(walk.scratch.path(), binary, walk.shots, std::string(LOG_IN) + ENTER + "shot 4.0\n" + QUIT,
               walk.out, env, {"--server", "dev"});
  walk.pics = pictures_of(walk.shots);
  walk.server.reset();
}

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
  run_synced(walk, binary, "devserver-npcsync.1");

  EXPECT_EQ(walk.status, 0) << walk.out;
  ASSERT_EQ(walk.pics.size(), 1u) << walk.out;
  EXPECT_GT(lattice_colours(walk.pics[0].get()), 20u);
  EXPECT_NE(walk.out.find("using the server's npcs.json"), std::string::npos) << walk.out;
  EXPECT_NE(walk.out.find("npcs.json: entry 4 does not read ("), std::string::npos) << walk.out;
  EXPECT_EQ(walk.out.find("npcs.json unreadable"), std::string::npos) << walk.out;
  EXPECT_EQ(walk.out.find("NPCs of Map001 cannot be shown"), std::string::npos) << walk.out;
}

// The server's anim_speed.json cut to its first 10 bytes: the program says it does not read,
// holds no copy of it and keeps its own; the other synced files are kept as they come.
TEST(DevServerRunNpcSync, ADamagedSyncedFileIsNeitherKeptNorUsed) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  TempDir served;
  devkit::world::write_world(served.path());
  const std::string whole = core::read_file(served / "data" / "anim_speed.json");
  ASSERT_GT(whole.size(), 10u);
  core::write_atomic(served / "data" / "anim_speed.json", whole.substr(0, 10), {.sync = false});

  DevWalk walk;
  walk.visitor = false;
  if (std::string why; !walk.start(why, [&](devserver::Options& o) { o.world = served.path(); })) {
    WALK_CANNOT_RUN() << why;
  }
  const fs::path user = walk.scratch / "user";  // where the held copies go
  run_synced(walk, binary, "devserver-npcsync.2", user);

  EXPECT_EQ(walk.status, 0) << walk.out;
  ASSERT_EQ(walk.pics.size(), 1u) << walk.out;
  EXPECT_GT(lattice_colours(walk.pics[0].get()), 20u);
  EXPECT_NE(walk.out.find("the server's anim_speed.json does not read ("), std::string::npos) << walk.out;
  EXPECT_NE(walk.out.find("it is not kept, the one in use stays"), std::string::npos) << walk.out;
  EXPECT_EQ(walk.out.find("using the server's anim_speed.json"), std::string::npos) << walk.out;
  EXPECT_NE(walk.out.find("using the server's skill_fx.json"), std::string::npos) << walk.out;
  EXPECT_NE(walk.out.find("using the server's npcs.json"), std::string::npos) << walk.out;
  std::vector<std::string> held;
  for (const auto& e : fs::directory_iterator(user)) held.push_back(e.path().filename().string());
  EXPECT_TRUE(std::ranges::any_of(held, [](const std::string& f) { return f.starts_with("skill_fx_"); }))
      << walk.out;
  EXPECT_FALSE(std::ranges::any_of(held, [](const std::string& f) { return f.starts_with("anim_speed_"); }))
      << walk.out;
}

// A player's disk that already holds all this server may keep there (earlier copies of each
// synced kind, none of which reads): the server's files are not kept, the log says which and
// why, and the player is told once in the chat window what to do; the program plays on with
// its own files.
TEST(DevServerRunNpcSync, AServerWhoseCopiesFillTheBoundIsToldAndKeptNoMore) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  DevWalk walk;
  walk.visitor = false;
  if (std::string why; !walk.start(why)) {
    WALK_CANNOT_RUN() << why;
  }
  const fs::path user = walk.scratch / "user";
  // Each copy with the others passes the bound, whichever of the server's files comes first.
  const std::string earlier(client::net::npcsync::MAX_HELD / 4 + 1, ' ');
  const std::vector<std::string> copies = {"npcs_local.json", "skill_fx_local.json", "anim_speed_local.json",
                                           "status_fx_local.json", "wednesday_questions_local.json"};
  for (const std::string& copy : copies) core::write_atomic(user / copy, earlier, {.sync = false});
  // The program logs what its chat window takes in, so that the line is read there.
  run_synced(walk, binary, "devserver-npcsync.3", user, {{"KS2_LOG_LEVEL", "debug"}});

  EXPECT_EQ(walk.status, 0) << walk.out;
  ASSERT_EQ(walk.pics.size(), 1u) << walk.out;
  EXPECT_GT(lattice_colours(walk.pics[0].get()), 20u);
  EXPECT_NE(walk.out.find("the server's npcs.json ("), std::string::npos) << walk.out;
  EXPECT_NE(walk.out.find("is not kept: this server's copies would take"), std::string::npos) << walk.out;
  EXPECT_EQ(walk.out.find("using the server's"), std::string::npos) << walk.out;
  const std::string told =
      "the chat window shows a System line of System: Not all of the server's files were saved";
  const std::size_t at = walk.out.find(told);
  EXPECT_NE(at, std::string::npos) << walk.out;
  EXPECT_EQ(walk.out.find(told, at + 1), std::string::npos) << "once";
  EXPECT_NE(walk.out.find("Remove the files ending in _local.json from " + user.string()), std::string::npos);
  std::vector<std::string> held;
  for (const auto& e : fs::directory_iterator(user)) {
    if (e.path().filename().string().ends_with("_local.json")) held.push_back(e.path().filename().string());
  }
  std::ranges::sort(held);
  std::vector<std::string> expected = copies;
  std::ranges::sort(expected);
  EXPECT_EQ(held, expected) << walk.out;
  for (const std::string& copy : copies) EXPECT_EQ(fs::file_size(user / copy), earlier.size()) << copy;
}

// The disk of a player hit before by another language's overlays: an earlier run's copy of
// the Chinese interface overlay fills all this server may keep. The log-in removes it and
// says so, the server's files are kept and used, the player is not told of any room, and
// the player's own file beside it stays.
TEST(DevServerRunNpcSync, AnEarlierRunsCopyOfAnotherLanguageIsRemovedAndTheServersFilesKept) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  DevWalk walk;
  walk.visitor = false;
  if (std::string why; !walk.start(why)) {
    WALK_CANNOT_RUN() << why;
  }
  const fs::path user = walk.scratch / "user";
  core::write_atomic(user / "lang_zh_ui_local.json", std::string(client::net::npcsync::MAX_HELD, ' '),
                     {.sync = false});
  core::write_atomic(user / "notes_local.json", "mine", {.sync = false});
  run_synced(walk, binary, "devserver-npcsync.4", user);

  EXPECT_EQ(walk.status, 0) << walk.out;
  ASSERT_EQ(walk.pics.size(), 1u) << walk.out;
  EXPECT_GT(lattice_colours(walk.pics[0].get()), 20u);
  EXPECT_NE(walk.out.find("removed 1 of the server's overlay copies (" +
                          std::to_string(client::net::npcsync::MAX_HELD) + " bytes)"),
            std::string::npos)
      << walk.out;
  EXPECT_FALSE(fs::exists(user / "lang_zh_ui_local.json")) << walk.out;
  EXPECT_EQ(core::try_read_file(user / "notes_local.json"), "mine");
  EXPECT_NE(walk.out.find("using the server's npcs.json"), std::string::npos) << walk.out;
  EXPECT_NE(walk.out.find("using the server's skill_fx.json"), std::string::npos) << walk.out;
  EXPECT_EQ(walk.out.find("is not kept: this server's copies would take"), std::string::npos) << walk.out;
  EXPECT_TRUE(fs::exists(user / "npcs_local.json")) << walk.out;
}

}  // namespace
}  // namespace ks2::test
