// The NPC table file: its records, the reload rule, a zone's choice and the guild gods.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "client/world/npc.h"
#include "tests/support/temp_dir.h"

namespace ks2::client::world::npc {
namespace {

namespace fs = std::filesystem;

class NpcTable : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::reset();
    set_npcs_path(dir / "npcs.json");
  }
  void TearDown() override { testing::reset(); }

  void write(const std::string& text, int seconds) {
    dir.write("npcs.json", text);
    fs::last_write_time(dir / "npcs.json", fs::file_time_type(std::chrono::seconds(1'700'000'000 + seconds)));
  }
  std::vector<std::int64_t> ids(const NPCList& list) {
    std::vector<std::int64_t> out;
    for (const auto& d : list) out.push_back(d->npc_id);
    return out;
  }

  test::TempDir dir;
};

TEST_F(NpcTable, RecordsAndTheirDefaults) {
  EXPECT_TRUE(all_npcs()->empty());
  EXPECT_TRUE(npcs_for_map("Map001", 0, nullptr).empty());
  write(R"({"npcs": [
    {"id": 5},
    {"id": "6", "name": "Nurse", "file": "7", "x": 12.9, "y": -3.5, "facing": 0, "map": "Map001",
     "season": false, "event": null, "dialogue": {"start": [], "nodes": {"a": {"text": "Hi"}}}, "other": 1},
    {"id": 6, "file": 1234, "season": 0, "event": ""}
  ]})",
        1);
  auto all = all_npcs();
  ASSERT_EQ(all->size(), 3u);
  const NPCDef& bare = *(*all)[0];
  EXPECT_EQ(bare.npc_id, 5);
  EXPECT_EQ(bare.name, "");
  EXPECT_EQ(bare.file, 121);
  EXPECT_EQ(bare.rel(), "npc/Npc121a.mda");
  EXPECT_EQ(bare.x, 0);
  EXPECT_EQ(bare.y, 0);
  EXPECT_EQ(bare.facing, DIR_SE);
  EXPECT_EQ(bare.dialogue, core::Json::object());
  EXPECT_EQ(bare.map_stem, "");
  EXPECT_EQ(bare.season, "");
  EXPECT_EQ(bare.event, "");
  EXPECT_EQ(bare.name_en, "");

  const NPCDef& nurse = *(*all)[1];
  EXPECT_EQ(nurse.npc_id, 6);
  EXPECT_EQ(nurse.name, "Nurse");
  EXPECT_EQ(nurse.name_en, "Nurse");
  EXPECT_EQ(nurse.rel(), "npc/Npc007a.mda");
  EXPECT_EQ(nurse.x, 12);
  EXPECT_EQ(nurse.y, -3);
  EXPECT_EQ(nurse.facing, DIR_NE);
  EXPECT_EQ(nurse.dialogue.at("nodes").at("a").at("text"), "Hi");
  EXPECT_EQ((*all)[2]->rel(), "npc/Npc1234a.mda");  // ids need not be unique
  EXPECT_EQ((*all)[2]->season, "");

  EXPECT_EQ(all_npcs(), all);  // the same list until the file changes
  EXPECT_EQ(ids(npcs_for_map("")), (std::vector<std::int64_t>{5, 6}));
  EXPECT_EQ(ids(npcs_for_map("Map001")), (std::vector<std::int64_t>{6}));
  EXPECT_TRUE(npcs_for_map("map001").empty());  // exact text
}

// A table that does not read as a whole is empty until the file changes; an entry that
// does not read is left out alone, logged once for the reading.
TEST_F(NpcTable, ABadEntryFallsAloneAndABadTableUntilTheFileChanges) {
  struct Case {
    const char* text;
    std::vector<std::int64_t> ids;  // empty: the table does not read
  };
  const Case cases[] = {
      {R"({"npcs": [{"id": 1}, {"id": "abc"}]})", {1}},
      {R"({"npcs": [{"id": 1}, {"name": "no id"}, {"id": 3}]})", {1, 3}},
      {R"({"npcs": [{"id": 1}, {"id": 2, "dialogue": null}]})", {1}},
      {R"({"npcs": [{"id": 1}, {"id": 2, "x": 1e30}]})", {1}},
      {R"({"npcs": [{"id": 1}, {"id": 2, "file": true}]})", {1}},
      {R"({"npcs": [{"id": 1}, 7]})", {1}},
      {R"({"npcs": {"id": 1}})", {}},
      {R"([{"id": 1}])", {}},
      {"{\"npcs\": [{\"id\": 1, \"name\": \"\xff\"}]}", {}},
      {"not json", {}},
  };
  int t = 0;
  for (const Case& c : cases) {
    test::LogCapture log;
    write(R"({"npcs": [{"id": 9}]})", ++t);
    ASSERT_EQ(all_npcs()->size(), 1u);
    write(c.text, ++t);
    EXPECT_EQ(ids(*all_npcs()), c.ids) << c.text;
    EXPECT_EQ(ids(*all_npcs()), c.ids) << c.text;
    EXPECT_EQ(log.lines().size(), 1u) << c.text;  // logged once for this change of the file
    EXPECT_EQ(table_trouble(c.text).has_value(), c.ids.empty()) << c.text;
    if (c.ids.empty()) {
      EXPECT_TRUE(log.contains("npcs.json unreadable", "ks2.npc")) << c.text;
    } else {
      EXPECT_TRUE(log.contains("npcs.json: entry 2 does not read (", "ks2.npc")) << c.text;
    }
  }
  // Many bad entries make two lines, not one each.
  test::LogCapture log;
  write(R"({"npcs": [{"id": "a"}, {"id": 1}, {"id": "b"}, {"id": "c"}]})", ++t);
  EXPECT_EQ(ids(*all_npcs()), (std::vector<std::int64_t>{1}));
  EXPECT_EQ(log.lines().size(), 2u);
  EXPECT_TRUE(
      log.contains("npcs.json: 3 entries do not read and are left out; the other 1 NPCs stand", "ks2.npc"));
  write(R"({"npcs": [{"id": 1}, {"id": 2}]})", ++t);
  EXPECT_EQ(all_npcs()->size(), 2u);
}

TEST_F(NpcTable, ReadAgainOnlyWhenTheFileMovesOrTheTableIsDropped) {
  write(R"({"npcs": [{"id": 1}]})", 1);
  EXPECT_EQ(all_npcs()->size(), 1u);
  write(R"({"npcs": [{"id": 2}]})", 1);  // same time and size
  EXPECT_EQ((*all_npcs())[0]->npc_id, 1);
  invalidate();
  EXPECT_EQ((*all_npcs())[0]->npc_id, 2);
  // Another path (the content sync's copy) is another table.
  dir.write("server.json", R"({"npcs": [{"id": 3}, {"id": 4}]})");
  set_npcs_path(dir / "server.json");
  EXPECT_EQ(npcs_path(), dir / "server.json");
  EXPECT_EQ(all_npcs()->size(), 2u);
  // A file that cannot be read right now keeps the table.
  fs::remove(dir / "server.json");
  fs::create_directory(dir / "server.json");
  EXPECT_EQ(all_npcs()->size(), 2u);
  // A missing file is an empty table.
  fs::remove(dir / "server.json");
  EXPECT_TRUE(all_npcs()->empty());
}

TEST_F(NpcTable, SeasonsAndEvents) {
  write(R"({"npcs": [
    {"id": 1, "map": "M"},
    {"id": 2, "map": "M", "season": "christmas"},
    {"id": 3, "map": "M", "season": "winter_maps"},
    {"id": 4, "map": "M", "event": "hunt"},
    {"id": 5, "map": "M", "event": "race"},
    {"id": 6, "map": "M", "season": "midsummer"}
  ]})",
        1);
  using V = std::vector<std::int64_t>;
  EXPECT_EQ(ids(npcs_for_map("M")), (V{1, 2, 3, 4, 5, 6}));
  LiveEvents none;
  LiveEvents hunt{{"hunt", true}, {"race", false}};
  test::LogCapture log;
  EXPECT_EQ(ids(npcs_for_map("M", 0, &none)), (V{1}));
  EXPECT_EQ(ids(npcs_for_map("M", 1, &none)), (V{1, 3}));
  EXPECT_EQ(ids(npcs_for_map("M", 2, &hunt)), (V{1, 2, 4}));
  EXPECT_EQ(ids(npcs_for_map("M", 3, &hunt)), (V{1, 2, 3, 4}));
  EXPECT_EQ(ids(npcs_for_map("M", std::nullopt, &hunt)), (V{1, 2, 3, 4, 6}));
  EXPECT_EQ(log.lines().size(), 1u);  // the unknown season, once
  EXPECT_TRUE(log.contains("midsummer", "ks2.npc"));
}

TEST_F(NpcTable, GuildGods) {
  write(R"({"npcs": [{"id": 1, "x": 5, "y": 6}, {"id": 436, "facing": 1}, {"id": 437}, {"id": 438},
                     {"id": 439}, {"id": 440}, {"id": 441}, {"id": 2}]})",
        1);
  const NPCList defs = *all_npcs();
  auto placed = place_guild_gods(defs, {3, 0});
  ASSERT_EQ(ids(placed), (std::vector<std::int64_t>{1, 436, 439, 2}));
  EXPECT_EQ(placed[0], defs[0]);  // passed on unchanged
  EXPECT_EQ(std::make_pair(placed[1]->x, placed[1]->y),
            std::make_pair(std::int64_t{2223}, std::int64_t{1162}));
  EXPECT_EQ(placed[1]->facing, 1);
  EXPECT_EQ(std::make_pair(placed[2]->x, placed[2]->y),
            std::make_pair(std::int64_t{1790}, std::int64_t{1028}));
  EXPECT_EQ(defs[1]->x, 0);  // the record itself is never changed

  auto skipped = place_guild_gods(defs, {9, 2});
  ASSERT_EQ(ids(skipped), (std::vector<std::int64_t>{1, 438, 2}));
  EXPECT_EQ(skipped[1]->x, 2223);
  EXPECT_EQ(ids(place_guild_gods(defs, {})), (std::vector<std::int64_t>{1, 2}));
  auto twice = place_guild_gods(defs, {1, 1});
  EXPECT_EQ(twice[1]->x, 2223);  // a god listed twice keeps its later position
}

}  // namespace
}  // namespace ks2::client::world::npc
