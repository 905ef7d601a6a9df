// A dialogue fight's win marked on the stored quest log: only the active quests the win
// advances (as the NPC file's dialogues say) take it, at the stage they stand on, and a
// stage left or another fight never reads it as its own.
#include "server/accounts/quests/desk.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "rules/guilds/store.h"
#include "rules/npcgate.h"
#include "tests/server/accounts/quest_fixture.h"
#include "tests/support/temp_dir.h"

namespace ks2::server::accounts {
namespace {

using namespace test_fixture;

struct QuestDesk : QuestRig {
  void SetUp() override {
    QuestRig::SetUp();
    // Fight 7's win advances 106 and 100; fight 8's advances 106 too.
    put("npcs.json", R"({"npcs": [{"id": 50, "map": "Map001", "x": 10, "y": 10, "dialogue": {
      "start": [{"node": "a"}], "nodes": {"a": {"choices": [
        {"start_fight": 7, "win_advance_quest": 106, "win_goto": "w"},
        {"start_fight": 7, "win_advance_quest": 100, "win_goto": "w"},
        {"start_fight": 8, "win_advance_quest": 106, "win_goto": "w"}]}, "w": {}}}}]})");
    rules::npcgate::testing::reset();
  }
  void TearDown() override {
    rules::npcgate::testing::reset();
    QuestRig::TearDown();
  }
};

TEST_F(QuestDesk, AWinIsMarkedOnTheActiveQuestsItAdvancesAtTheirStage) {
  on(106, 1);
  on(100, 0);
  log()["100"]["state"] = "done";
  on(103, 0);  // advanced by no fight
  const std::uint64_t asked = saves();
  EXPECT_EQ(note_dialogue_win(*rig, id, CHAR, 7), (std::vector<std::int64_t>{106}));
  EXPECT_GT(saves(), asked);
  struct Case {
    const char* what;
    std::int64_t quest, fight;
    bool held;
  };
  for (const Case& c :
       {Case{"the fight won, at its stage", 106, 7, true},
        Case{"another fight of the same quest", 106, 8, false}, Case{"a quest done", 100, 7, false},
        Case{"a quest no fight moves", 103, 7, false}, Case{"no fight", 106, 0, false}}) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(dialogue_win_held(log()[std::to_string(c.quest)], c.fight), c.held);
  }
  // The stage left, the mark reads as no win of the next.
  log()["106"]["stage"] = 2;
  EXPECT_FALSE(dialogue_win_held(log()["106"], 7));
  // A fight no dialogue names, or a character not stored, marks nothing.
  EXPECT_TRUE(note_dialogue_win(*rig, id, CHAR, 99).empty());
  EXPECT_TRUE(note_dialogue_win(*rig, id, CHAR + 1, 7).empty());
}

}  // namespace
}  // namespace ks2::server::accounts

namespace ks2::server::accounts {
namespace {

// The neighbours the server's quest requests pay through write the guild store of a Guild
// EXP payment at once, beside the character's record, not at the store's later save.
TEST_F(QuestDesk, TheServersNeighboursWriteTheGuildStoreAtOnce) {
  ks2::test::TempDir dir;
  rules::guilds::GuildStore guilds(
      {.path = dir / "guilds.json", .save_delay = 3600, .write = {.sync = false}});
  const QuestNeighbours neighbours(*rig, nullptr, &guilds);
  ASSERT_TRUE(neighbours.with().guild_exp);
  ASSERT_TRUE(neighbours.with().flush_guilds) << "the guild store waits for its delayed save";
  guilds.edit([](core::Json& doc, bool& changed) {
    doc["guilds"] = core::Json::object();
    changed = true;
  });
  ASSERT_TRUE(guilds.pending());
  neighbours.with().flush_guilds();
  EXPECT_FALSE(guilds.pending());
  EXPECT_TRUE(std::filesystem::exists(dir / "guilds.json"));
}

// The guild store's write is a step of the character store's save cycle, which may come after
// the guild store ended (a stop): the store's end wrote what it held, and the step touches
// nothing of it.
TEST_F(QuestDesk, TheGuildStoresStepAfterItsEndWritesNothing) {
  ks2::test::TempDir dir;
  auto guilds = std::make_unique<rules::guilds::GuildStore>(
      rules::guilds::Settings{.path = dir / "guilds.json", .save_delay = 3600, .write = {.sync = false}});
  const QuestNeighbours neighbours(*rig, nullptr, guilds.get());
  const std::function<void()> step = neighbours.with().flush_guilds;
  ASSERT_TRUE(step);
  guilds->edit([](core::Json& doc, bool& changed) {
    doc["guilds"] = core::Json::object();
    changed = true;
  });
  guilds.reset();
  EXPECT_TRUE(std::filesystem::exists(dir / "guilds.json")) << "written at the store's end";
  EXPECT_NO_THROW(step());
}

}  // namespace
}  // namespace ks2::server::accounts
