/*
 * Checks how quest definitions are read from quests.json, cached and looked up by quest id and
 * stage. Each test writes the file into a temporary data directory and then asks through
 * quest_defs, quest_def, stage_def or stage_count, which share one cache. That cache outlives a
 * test, so the fixture resets it on both sides. The later tests change the file under running
 * lookups, first with plain reads and then with the file watcher in between.
 */
#include "rules/quests/definitions.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/files.h"
#include "rules/common/data_dir.h"
#include "rules/common/filewatch.h"
#include "tests/support/temp_dir.h"

namespace ks2::rules::quests {
namespace {

using core::Json;

struct QuestDefs : ::testing::Test {
  test::TempDir dir;
  QuestDefs() {
    data_dir::set(dir.path());
    testing::reset();
  }
  // The data directory setting is global, so it is put back before the temporary directory, a
  // member, is destroyed.
  ~QuestDefs() override {
    data_dir::reset();
    testing::reset();
  }
  void write(const std::string& text) { core::write_atomic(dir / "quests.json", text, {.sync = false}); }
};

TEST_F(QuestDefs, WithoutAFileNothingIsKnown) {
  EXPECT_TRUE(quest_defs()->empty());
  EXPECT_FALSE(quest_def(1));
  EXPECT_FALSE(stage_def(1, 0));
  // An unknown quest must stay distinct from a known one without stages, which gives 0.
  EXPECT_EQ(stage_count(1), std::nullopt) << "nothing, not 0";
}

TEST_F(QuestDefs, LookupsByIdAndStage) {
  // The string "7" and the number 7 are the same key, so the two definitions collide.
  write(R"({"quests": [{"id": 7, "name": "first"}, {"id": "7", "name": "second"}, {"id": 12.9, "stages": [
      {"kind": "talk"}, {"kind": "collect", "item": 555}, {"kind": "talk"}]}, {"id": 3}]})");
  EXPECT_EQ(quest_def(7)->at("name"), "second") << "the later definition stands";
  ASSERT_TRUE(quest_def(12)) << "a fraction is dropped";
  EXPECT_EQ(stage_count(12), 3);
  EXPECT_EQ(stage_count(3), 0);
  EXPECT_EQ(stage_def(12, 1)->at("item"), 555);
  // Quest 12 has stages 0 to 2, so these are the nearest indexes outside on either side.
  for (std::int64_t bad : {-1, 3}) EXPECT_FALSE(stage_def(12, bad)) << bad;
  EXPECT_EQ(quest_defs(), quest_defs()) << "the same map while the file stands";
}

TEST_F(QuestDefs, BadFilesAreLoggedOncePerVersion) {
  struct Case {
    const char* text;
    bool logged;
  };
  // A missing "quests" key or an empty list is a valid file without quests and stays silent; a
  // null or a number under that key is an error.
  const Case cases[] = {
      {R"({"quests": [{"name": "no id"}]})", true},
      {R"({"quests": null})", true},
      {R"({"quests": 5})", true},
      {R"({"quests": [{"id": "seven"}]})", true},
      {R"([1, 2])", true},
      {"{", true},
      {R"({"other": 1})", false},
      {R"({"quests": []})", false},
  };
  for (const Case& c : cases) {
    // Drops the cached result of the case before, so that each text is judged afresh.
    testing::reset();
    write(c.text);
    test::LogCapture log;
    EXPECT_TRUE(quest_defs()->empty()) << c.text;
    // The second lookup would add a second log line if the failed version were not remembered.
    EXPECT_TRUE(quest_defs()->empty());
    EXPECT_EQ(log.contains("quests.json unreadable", "ks2.quests"), c.logged) << c.text;
    if (c.logged) {
      EXPECT_EQ(log.lines().size(), 1u) << "one line per version: " << c.text;
    }
  }
}

TEST_F(QuestDefs, AnEditIsSeenAndAMissingFileKeepsTheCache) {
  write(R"({"quests": [{"id": 1}]})");
  EXPECT_TRUE(quest_def(1));
  write(R"({"quests": [{"id": 2}, {"id": 3}]})");  // another size: read again
  EXPECT_FALSE(quest_def(1));
  EXPECT_TRUE(quest_def(3));
  // A rename leaves size and modification time alone, so the file that returns looks like the
  // version already read.
  std::filesystem::rename(dir / "quests.json", dir / "away.json");
  EXPECT_TRUE(quest_defs()->empty());
  std::filesystem::rename(dir / "away.json", dir / "quests.json");
  EXPECT_TRUE(quest_def(3));
}

TEST_F(QuestDefs, ManyReadersWhileTheFileChanges) {
  write(R"({"quests": [{"id": 1, "stages": [{}]}]})");
  std::vector<std::jthread> readers;
  std::atomic<bool> bad = false;
  for (int t = 0; t < 4; ++t)
    readers.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        // Holding this pointer keeps one version of the map alive for the whole walk, even if
        // another thread loads a newer one.
        const DefsPtr defs = quest_defs();
        for (const auto& [id, def] : *defs)
          if (!def.is_object()) bad = true;
      }
    });
  for (int i = 0; i < 50; ++i)
    write(R"({"quests": [{"id": )" + std::to_string(i) + R"(, "stages": [{}, {}]}]})");
  // Destroying a jthread joins it, so the readers are done before the flag is checked and the last
  // written quest, 49, is looked up.
  readers.clear();
  EXPECT_FALSE(bad);
  EXPECT_TRUE(quest_def(49));
}

// With the file watcher running a lookup asks the watcher, never the disk: an edit is seen
// at the watcher's next refresh, not at the next lookup.
TEST_F(QuestDefs, LookupsAskTheWatcherNotTheDisk) {
  // Set before the watcher starts: with an hour between refreshes, none falls inside the test.
  test::ScopedEnv slow("KS2_FILEWATCH_SECONDS", "3600");
  filewatch::testing::reset();
  filewatch::start();
  write(R"({"quests": [{"id": 7, "stages": [{"kind": "talk"}]}]})");
  ASSERT_TRUE(quest_def(7));
  // Taken after the first lookup, which may need to query the file itself; the 2000 lookups below
  // must add nothing.
  const std::size_t looked = filewatch::testing::queries();
  write(R"({"quests": [{"id": 8, "stages": [{"kind": "talk"}, {"kind": "talk"}]}]})");
  for (int i = 0; i < 1000; ++i) {
    EXPECT_TRUE(quest_def(7));
    EXPECT_TRUE(stage_def(7, 0));
  }
  EXPECT_FALSE(quest_def(8));
  EXPECT_EQ(filewatch::testing::queries(), looked);
  // Clears what the watcher holds, so the next lookup finds the edit, and leaves no running
  // watcher to the tests after this one.
  filewatch::testing::reset();
  EXPECT_TRUE(quest_def(8)) << "read again once the file is looked at";
}

}  // namespace
}  // namespace ks2::rules::quests
