// The animation speed table: reading the file (conversions, what empties the table), the
// one-second look on an injected clock, preview pinning and what save writes.
#include "client/world/battle/animspeed.h"

#include <gtest/gtest.h>

#include "client/world/npc.h"
#include "core/error.h"
#include "core/files.h"
#include "rules/common/table_file.h"
#include "tests/support/temp_dir.h"

namespace ks2::client::world::battle::animspeed {
namespace {

using core::Json;

// Sheet 230 sets four speeds and no banks; sheet 244 sets no speed and one bank. The gaps matter
// as much as the values, since ExampleFile asks for "item", for facing 0 and for a bank of sheet
// 230.
constexpr std::string_view EXAMPLE =
    R"({"sheets": {"230": {"world_idle": 1.4, "battle_idle": 1.2, "attack": 1.0, "cast": 1.3},
                  "244": {"banks": {"cast": {"3": 15}}}}})";

class AnimSpeedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The table is reached through free functions, so its state belongs to the process and not to
    // a test. It is cleared before and after each one.
    testing::reset();
    // The lambda reads `now` anew on each call, so a test moves time just by adding to the member.
    rules::table_file::testing::set_clock([this] { return now; });
    file = dir / "data" / "anim_speed.json";
    set_path(file);
  }
  void TearDown() override {
    // The clock holds `this`, so it has to go before the fixture is destroyed.
    rules::table_file::testing::set_clock(nullptr);
    testing::reset();
  }
  // Writes the file with a stamp that differs from the last one written.
  void write(std::string_view text) {
    fs::create_directories(file.parent_path());
    core::write_atomic(file, text);
    // Two writes in quick succession could get the same time from the file system, and the second
    // might then pass for unchanged. The growing offset prevents that: the first write is stamped
    // one second ahead, the second two.
    fs::last_write_time(file, fs::file_time_type::clock::now() + std::chrono::seconds(++stamps));
  }

  test::TempDir dir;
  fs::path file;
  double now = 1000.0;
  int stamps = 0;
};

TEST_F(AnimSpeedTest, NoFileSetsNothing) {
  EXPECT_EQ(speed(230, "attack"), 1.0);
  EXPECT_EQ(bank(244, "cast", 3), std::nullopt);
}

TEST_F(AnimSpeedTest, ExampleFile) {
  write(EXAMPLE);
  EXPECT_EQ(speed(230, "world_idle"), 1.4);
  EXPECT_EQ(speed(230, "attack"), 1.0);
  // A pose the sheet does not name plays at 1.0, the same answer as for "attack", which is written
  // as 1.0.
  EXPECT_EQ(speed(230, "item"), 1.0);
  EXPECT_EQ(bank(244, "cast", 3), 15);
  // A bank holds for its own facing only: group 15 of facing 3 is not lent to facing 0.
  EXPECT_EQ(bank(244, "cast", 0), std::nullopt);
  EXPECT_EQ(bank(230, "cast", 3), std::nullopt);
}

// Speeds end up between 0.1 and 5.0. Text is converted first, spaces around it ignored, and
// booleans count as 1 and 0, so false becomes 0 and then 0.1. A NaN lands on the upper limit.
TEST_F(AnimSpeedTest, SpeedsAreClamped) {
  struct Case {
    std::string value;
    double speed;
  };
  for (const Case& c : {Case{"0", 0.1},
                        {"7", 5.0},
                        {"\"1.5\"", 1.5},
                        {"\"nan\"", 5.0},
                        {"\" -inf \"", 0.1},
                        {"true", 1.0},
                        {"false", 0.1},
                        {"1e300", 5.0}}) {
    write(R"({"sheets": {"5": {"cast": )" + c.value + R"(, "hurt": 3.0}}})");
    // The clock stands still in this loop, so load(true) is what gets each new file read without a
    // second passing. "hurt" is not in the expected list: a pose the table does not take is
    // dropped without harm to the sheet.
    EXPECT_EQ(load(true)->at(5).speeds, (std::vector<std::pair<std::string, double>>{{"cast", c.speed}}))
        << c.value;
  }
  EXPECT_EQ(_clamp(Json(std::nan(""))), 5.0);
}

// A number is cut to its whole part, so 15.7 gives 15, while text has to be a whole number
// already, so "15.0" fails. Leading zeros stay decimal: "0230" is 230.
TEST_F(AnimSpeedTest, IntegerConversions) {
  // A group read as an integer: what reads, and what empties the whole table.
  struct Case {
    std::string group;
    std::optional<std::int64_t> read;  // nothing: the table is empty
  };
  for (const Case& c : {Case{"\"15\"", 15},
                        {"\" 15 \"", 15},
                        {"\"15.0\"", std::nullopt},
                        {"15.7", 15},
                        {"true", 1},
                        {"\"0230\"", 230},
                        {"1e300", std::nullopt},
                        {"\"nan\"", std::nullopt},
                        {"null", std::nullopt},
                        {"[15]", std::nullopt}}) {
    // The sheet also has a good speed. A group that does not read takes its whole sheet with it,
    // and as this is the only sheet the table ends up empty.
    write(R"({"sheets": {"7": {"attack": 2.0, "banks": {"cast": {"3": )" + c.group + "}}}}}");
    const auto table = load(true);
    if (c.read) {
      EXPECT_EQ(bank(7, "cast", 3), c.read) << c.group;
    } else {
      EXPECT_TRUE(table->empty()) << c.group;
    }
  }
  // Sheet keys and facings are text: the same rules.
  struct KeyCase {
    std::string key;
    std::optional<std::int64_t> sheet;
  };
  // The last key has twenty digits, more than a 64-bit integer holds, and is refused rather than
  // cut to the limit.
  for (const KeyCase& c : {KeyCase{"15", 15},
                           {" 15 ", 15},
                           {"0230", 230},
                           {"15.0", std::nullopt},
                           {"x1", std::nullopt},
                           {"99999999999999999999", std::nullopt}}) {
    write(R"({"sheets": {")" + c.key + R"(": {"attack": 2.0}}})");
    const auto table = load(true);
    if (c.sheet) {
      EXPECT_EQ(speed(*c.sheet, "attack"), 2.0) << c.key;
    } else {
      EXPECT_TRUE(table->empty()) << c.key;
    }
  }
  // A value Json can hold but no file can: a NaN or an infinite group.
  for (double bad : {std::nan(""), HUGE_VAL}) {
    // `_clean` gets the body of one sheet, without its key, and throws; loading is what turns a
    // failed sheet into one left out.
    EXPECT_THROW(_clean(Json{{"banks", {{"cast", {{"3", bad}}}}}}), core::ValueError);
  }
}

TEST_F(AnimSpeedTest, WhatIsDroppedAndWhatEmptiesTheTable) {
  // Banks drop more quietly than they fail. "walk", the list under "cast" and the empty "stance"
  // vanish, and of the "attack" row facing 7 and the group -1 go. What remains is 1 to 4 and 3 to
  // 15, sorted by facing although the file has 3 first.
  write(R"({"_comment": 3, "other": [], "sheets": {"8": {"attack": 2.0, "banks": {
      "walk": {"0": 1}, "cast": [15], "stance": {}, "attack": {"3": "15", "1": 4, "7": 2, "0": -1}}}}})");
  const auto table = load(true);
  ASSERT_EQ(table->size(), 1u);
  EXPECT_EQ(table->at(8).banks,
            (std::vector<std::pair<std::string, PickRow>>{{"attack", {{1, 4}, {3, 15}}}}));
  for (std::string_view bad : {R"({"sheets": {"1": {"attack": "fast"}}})", R"({"sheets": {"1": [1]}})",
                               R"({"sheets": {"1": {"banks": 3}}})", R"({"sheets": [1]})", R"([1])", "{bad",
                               R"({"sheets": {"1": {"banks": {"cast": {"x": 1}}}}})"}) {
    write(bad);
    EXPECT_TRUE(load(true)->empty()) << bad;
  }
  // A null sheet or null banks count as empty, not as bad, so both sheets keep their place in the
  // table.
  write(R"({"sheets": {"1": null, "2": {"banks": null}}})");
  EXPECT_EQ(load(true)->size(), 2u);
}

// One sheet that does not read among honest ones is left out alone, said once for the
// reading; the others stand. The content sync's check refuses only what is no table at all.
TEST_F(AnimSpeedTest, ABadSheetIsLeftOutAloneAndTheOthersStand) {
  test::LogCapture log;
  // Sheet x1 fails by its key and sheet 8 by its value, which leaves 7 and 9 and makes the count
  // in the log two against two.
  write(
      R"({"sheets": {"7": {"attack": 2.0}, "x1": {"attack": 3.0}, "8": {"attack": "fast"}, "9": {"cast": 4.0}}})");
  const auto table = load(true);
  EXPECT_EQ(table->size(), 2u);
  EXPECT_EQ(speed(7, "attack"), 2.0);
  EXPECT_EQ(speed(9, "cast"), 4.0);
  EXPECT_TRUE(log.contains("anim_speed.json: sheet x1 does not read (", "ks2.battle"));
  EXPECT_TRUE(log.contains("anim_speed.json: 2 sheets do not read and are left out; the other 2 stand",
                           "ks2.battle"));
  // The check passes a file with an unreadable sheet key, and one with no "sheets" at all.
  EXPECT_FALSE(file_trouble(R"({"sheets": {"7": {"attack": 2.0}, "x1": {}}})"));
  EXPECT_FALSE(file_trouble(R"({"other": 1})"));
  for (const char* bad : {"{\"sheets\":", R"([1])", R"({"sheets": [1]})"})
    EXPECT_TRUE(file_trouble(bad)) << bad;
}

TEST_F(AnimSpeedTest, TheFileIsLookedAtOnceASecond) {
  write(R"({"sheets": {"1": {"attack": 2.0}}})");
  EXPECT_EQ(speed(1, "attack"), 2.0);
  write(R"({"sheets": {"1": {"attack": 3.0}}})");
  // The last look was at 1000.0, so at 1000.999 the new file is still unseen.
  now += 0.999;
  EXPECT_EQ(speed(1, "attack"), 2.0);  // the table in force until a second has passed
  now += 0.001;
  EXPECT_EQ(speed(1, "attack"), 3.0);
  // A file that goes away does not leave its last table in force: the speed falls back to 1.0 at
  // the next look.
  fs::remove(file);
  now += 1.0;
  EXPECT_EQ(speed(1, "attack"), 1.0);
}

TEST_F(AnimSpeedTest, PreviewPinsATable) {
  write(R"({"sheets": {"1": {"attack": 2.0}}})");
  EXPECT_EQ(speed(1, "attack"), 2.0);
  // preview takes the sheets themselves, without the "sheets" wrapper, and clamps as loading does:
  // 0.01 becomes 0.1.
  preview(Json{{"1", {{"attack", 1.0}, {"cast", 0.01}}}});
  EXPECT_EQ(speed(1, "attack"), 1.0);  // kept as given, not dropped
  EXPECT_EQ(speed(1, "cast"), 0.1);
  write(R"({"sheets": {"1": {"attack": 4.0}}})");
  now += 5.0;
  EXPECT_EQ(speed(1, "attack"), 1.0);  // the file is not looked at while pinned
  // Unlike loading, preview throws on a bad key instead of leaving the sheet out, and it does so
  // before the pinned table is replaced.
  EXPECT_THROW(preview(Json{{"x", Json::object()}}), core::ValueError);
  EXPECT_EQ(speed(1, "cast"), 0.1);  // the pinned table stays
  preview(std::nullopt);
  EXPECT_EQ(speed(1, "attack"), 4.0);  // at once
}

// Saving clamps, rounds to three decimals and drops a speed that is as good as 1.0. That test
// comes before the rounding: 1.0000004 is dropped, but 1.0004 is far enough off to be kept and is
// then written as 1.0. The text "nan" is dropped here, though loading makes it 5.0.
TEST_F(AnimSpeedTest, SaveRoundsAndDrops) {
  struct Case {
    Json speeds;
    std::string written;  // the sheet's members as saved, or "" when the sheet is dropped
  };
  for (const Case& c : {Case{{{"attack", 1.0000004}}, ""},
                        {{{"attack", 1.0004}}, R"({"attack":1.0})"},
                        {{{"attack", 0.05}}, R"({"attack":0.1})"},
                        {{{"cast", 1.23456}}, R"({"cast":1.235})"},
                        {{{"cast", 9}}, R"({"cast":5.0})"},
                        {{{"cast", "nan"}}, ""},
                        {{{"hurt", 2.0}, {"item", "2"}}, R"({"item":2.0})"}}) {
    save(Json{{"230", c.speeds}});
    const Json doc = core::parse_json(core::read_file(file));
    if (c.written.empty()) {
      // A sheet with nothing left to say is not written as an empty object; its key goes too.
      EXPECT_EQ(doc["sheets"], Json::object()) << c.speeds.dump();
    } else {
      EXPECT_EQ(doc["sheets"]["230"].dump(), c.written) << c.speeds.dump();
    }
  }
}

TEST_F(AnimSpeedTest, SaveLayout) {
  // Keys are sorted as numbers, giving 9, 10, 100 where text order would put "9" last, and "0010"
  // is written as "10". Speeds come out as decimals and groups as integers, so 2 becomes 2.0 and
  // "4" becomes 4. The "walk" bank and the speed of 1.0 are left out.
  const Json table = Json::parse(R"({"100": {"cast": 2},
      "0010": {"banks": {"cast": {"3": 15, "0": 2, "1": "4"}, "walk": {"0": 1}}},
      "9": {"world_idle": 1.4, "attack": 1.0}})");
  save(table);
  EXPECT_EQ(core::read_file(file),
            "{\n"
            "  \"_comment\": \"Per-sheet animation speed multipliers (client/world/animspeed): 1.0 the sheet "
            "as the "
            "rules play it, 2.0 twice as fast; `banks` picks a label group for a pose by facing. Written by "
            "tools/ui/anim_lab.\",\n"
            "  \"sheets\": {\n"
            "    \"9\": {\n"
            "      \"world_idle\": 1.4\n"
            "    },\n"
            "    \"10\": {\n"
            "      \"banks\": {\n"
            "        \"cast\": {\n"
            "          \"0\": 2,\n"
            "          \"1\": 4,\n"
            "          \"3\": 15\n"
            "        }\n"
            "      }\n"
            "    },\n"
            "    \"100\": {\n"
            "      \"cast\": 2.0\n"
            "    }\n"
            "  }\n"
            "}\n");
  save(Json::object());
  EXPECT_NE(core::read_file(file).find("\"sheets\": {}\n"), std::string::npos);
}

TEST_F(AnimSpeedTest, ASavedSpeedIsSeenInTheSameFrame) {
  write(R"({"sheets": {"1": {"attack": 2.0}}})");
  EXPECT_EQ(speed(1, "attack"), 2.0);
  // The clock has not moved since the read above, so the new speed can only come from the save
  // itself.
  save(Json{{"1", {{"attack", 3.0}}}});
  EXPECT_EQ(speed(1, "attack"), 3.0);  // no second waited
  // Pinned: written, not read back.
  preview(Json{{"1", {{"attack", 0.5}}}});
  save(Json{{"1", {{"attack", 4.0}}}});
  EXPECT_EQ(speed(1, "attack"), 0.5);
  EXPECT_NE(core::read_file(file).find("4.0"), std::string::npos);
}

TEST_F(AnimSpeedTest, AFailedSaveKeepsTheFileAndTheTable) {
  write(R"({"sheets": {"1": {"attack": 2.0}}})");
  EXPECT_EQ(speed(1, "attack"), 2.0);
  // save is as strict as preview: a key or a speed that loading would merely leave out makes it
  // throw.
  EXPECT_THROW(save(Json{{"x", {{"attack", 3.0}}}}), core::ValueError);
  EXPECT_THROW(save(Json{{"1", {{"attack", "fast"}}}}), core::ValueError);
  const std::string before = core::read_file(file);
  // A folder where the file's own folder should be: nothing can be written there.
  const fs::path blocked = dir / "blocked";
  // `blocked` is a plain file, so no folder of that name can be made and the save below it has to
  // fail.
  core::write_atomic(blocked, "a file");
  set_path(blocked / "anim_speed.json");
  EXPECT_ANY_THROW(save(Json{{"1", {{"attack", 3.0}}}}));
  set_path(file);
  EXPECT_EQ(core::read_file(file), before);
  EXPECT_EQ(speed(1, "attack"), 2.0);
}

TEST_F(AnimSpeedTest, PathFromTheEnvironmentAndTheSeam) {
  // Drops the path given in SetUp, so that path() has to turn to the environment variable.
  testing::reset();
  {
    test::ScopedEnv env("KS2_ANIM_SPEED_PATH", (dir / "elsewhere.json").string());
    EXPECT_EQ(path(), dir / "elsewhere.json");
  }
  set_path(file);
  write(R"({"sheets": {"121": {"world_idle": 2.0}, "122": {"banks": {"world_idle": {"3": 1}}}}})");
  // From here npc answers from this table, for speeds and for banks alike.
  install();
  EXPECT_EQ(npc::anim_speed(121, "world_idle"), 2.0);
  EXPECT_EQ(npc::anim_bank(122, "world_idle", 3), 1);
  // npc holds its table outside this fixture, so it is emptied by hand for the tests that follow.
  npc::set_anim_table({});
}

}  // namespace
}  // namespace ks2::client::world::battle::animspeed
