// The battle sound bindings: the rows a file gives, what empties the table, and the
// file read from the data folder whatever the working directory.
#include "client/world/battle/battleaudio.h"

#include <gtest/gtest.h>

#include "core/files.h"
#include "tests/support/temp_dir.h"

namespace ks2::client::world::battle::battleaudio {
namespace {

// Each case writes JSON into a temporary data folder and checks what the sound table makes of it.
// The fixture points KS2_DATA_DIR at that folder and resets the module before and after each test.
// write() puts a new file in place, and one() wraps a single entry in a sheet, forces a reload and
// hands back the first row. Tests through bindings() ask for one sheet, while those through
// _reload() look at the table itself.
class BattleAudioTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::reset(); }
  void TearDown() override { testing::reset(); }
  void write(std::string_view text) {
    fs::create_directories(data);
    core::write_atomic(data / "battle_audio.json", text);
    // Each write is stamped one second further ahead than the last, so two writes in quick
    // succession still carry different modification times.
    fs::last_write_time(data / "battle_audio.json",
                        fs::file_time_type::clock::now() + std::chrono::seconds(++stamps));
  }
  // One entry of sheet 1 as the table reads it; nothing when the table is empty.
  std::optional<Row> one(std::string_view entry) {
    write(R"({"sheets": {"1": [)" + std::string(entry) + "]}}");
    const auto table = _reload();
    // The two early returns keep a refused file, which gives nothing, apart from a sheet that was
    // read but kept no rows, which gives a default Row.
    if (table->empty()) return std::nullopt;
    if (table->at(1).empty()) return Row{};
    return table->at(1).front();
  }

  // Declaration order matters: data is made from dir and env from data, and destruction runs the
  // other way.
  test::TempDir dir;
  fs::path data = dir / "data";
  test::ScopedEnv env{"KS2_DATA_DIR", data.string()};
  int stamps = 0;
};

TEST_F(BattleAudioTest, ExampleFile) {
  EXPECT_EQ(bindings(159), std::nullopt);  // no file
  write(R"({"sheets": {"159": [{"label": "Npc159b-2.114", "roles": ["cast", "item"]},
                               {"label": "Npc159b-3.115", "roles": ["attack"]}]}})");
  const auto b = bindings(159);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->attack, (std::vector<Entry>{{"Npc159b-3.115", 1, {}}}));
  EXPECT_EQ(b->cast, (std::vector<Entry>{{"Npc159b-2.114", 1, {}}}));
  EXPECT_EQ(b->role("item"), b->cast);
  EXPECT_EQ(bindings(160), std::nullopt);
}

TEST_F(BattleAudioTest, RolesAndLabels) {
  // In sheet 3 the empty label, the missing label and the bare 5 are each skipped without emptying
  // the table. Only "a.1" is left, and its "swing" adds nothing to the three roles.
  write(R"({"sheets": {"1": [], "2": null, "3": [{"label": ""}, {"roles": ["attack"]}, 5,
                                                {"label": "a.1", "roles": ["attack", "swing", "cast", "cast"]}]}})");
  EXPECT_EQ(bindings(1), Binding{});  // listed: three empty roles, not nothing
  EXPECT_EQ(bindings(2), Binding{});
  const auto b = bindings(3);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->attack.size(), 1u);
  EXPECT_EQ(b->cast.size(), 2u);  // named twice, plays twice
  EXPECT_TRUE(b->item.empty());
}

TEST_F(BattleAudioTest, Repeat) {
  struct Case {
    std::string repeat;
    std::optional<std::int64_t> read;  // nothing: the table is empty
  };
  // Numbers lose their fraction and are held to 1 to 32, so 3.9 gives 3, -2 gives 1 and 33 gives
  // 32. An empty list counts as 1, but a list with something in it, or text that is no number,
  // empties the table.
  for (const Case& c : {Case{"0", 1},
                        {"3.9", 3},
                        {"-2", 1},
                        {"\"2\"", 2},
                        {"null", 1},
                        {"false", 1},
                        {"true", 1},
                        {"33", 32},
                        {"1e300", 32},
                        {"18446744073709551615", 32},
                        {"\"x\"", std::nullopt},
                        {"[1]", std::nullopt},
                        {"[]", 1}}) {
    const auto row = one(R"({"label": "a.1", "roles": ["attack"], "repeat": )" + c.repeat + "}");
    EXPECT_EQ(row ? std::optional(row->repeat) : std::nullopt, c.read) << c.repeat;
  }
  EXPECT_EQ(one(R"({"label": "a.1"})")->repeat, 1);
}

TEST_F(BattleAudioTest, Seconds) {
  struct Case {
    std::string at;
    std::optional<std::vector<double>> read;  // nothing: the table is empty
  };
  // A bare number becomes a list of one and a negative time is raised to 0. Text is read as a
  // number inside a list only: ["0.5"] gives 0.5, but a bare "1.5" empties the table, as do "nan"
  // and "inf".
  for (const Case& c : {Case{"1.5", std::vector{1.5}},
                        {"[0.4, -1, 0.9]", std::vector{0.4, 0.0, 0.9}},
                        {"0", std::vector{0.0}},
                        {"true", std::vector{1.0}},
                        {"\"\"", std::vector<double>{}},
                        {"[]", std::vector<double>{}},
                        {"[\"0.5\"]", std::vector{0.5}},
                        {"[null]", std::nullopt},
                        {"[[1]]", std::nullopt},
                        {"[\"soon\"]", std::nullopt},
                        {"[\"nan\"]", std::nullopt},
                        {"[\"inf\"]", std::nullopt},
                        {"\"1.5\"", std::nullopt}}) {
    const auto row = one(R"({"label": "a.1", "at": )" + c.at + "}");
    EXPECT_EQ(row ? std::optional(row->at) : std::nullopt, c.read) << c.at;
  }
  EXPECT_EQ(one(R"({"label": "a.1"})")->at, std::vector<double>{});
}

TEST_F(BattleAudioTest, WhatEmptiesTheTable) {
  for (std::string_view bad :
       {R"({"sheets": {"159a": []}})", R"({"sheets": {"1": true}})", R"({"sheets": {"1": 3}})",
        R"({"sheets": {"1": [{"label": "a", "roles": 2}]}})", R"({"sheets": [1]})", "[1]", "{bad"}) {
    write(bad);
    EXPECT_TRUE(_reload()->empty()) << bad;
  }
  // Both keys read as 159 and the later one in the file replaces the earlier. Sorted order would
  // put "0159" first and leave "first" standing.
  write(R"({"sheets": {"159": [{"label": "first"}], "0159": [{"label": "second"}]}})");
  EXPECT_EQ(_reload()->at(159).front().label, "second");
}

TEST_F(BattleAudioTest, FollowsTheFileNotTheWorkingDirectory) {
  write(R"({"sheets": {"1": [{"label": "a", "roles": ["attack"]}]}})");
  const fs::path before = fs::current_path();
  fs::current_path(dir.path());
  fs::create_directories(dir / "elsewhere");
  fs::current_path(dir / "elsewhere");
  EXPECT_TRUE(bindings(1));
  // The working directory belongs to the whole process, so it is put back before the temporary
  // folder goes and other tests run.
  fs::current_path(before);
  write(R"({"sheets": {"2": []}})");
  EXPECT_EQ(bindings(1), std::nullopt);  // the next sheet built reads the new file
  fs::remove(data / "battle_audio.json");
  // Sheet 2 was listed a moment ago, so nothing here shows that a removed file drops the old
  // table.
  EXPECT_EQ(bindings(2), std::nullopt);
}

}  // namespace
}  // namespace ks2::client::world::battle::battleaudio
