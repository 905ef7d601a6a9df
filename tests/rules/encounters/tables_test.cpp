// The one reader of encounters.json and monsters.json: lookups and switches, the rows it
// skips, the files' life (changed, broken, restored, gone) and the preloader's sheets.
#include "rules/encounters/tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "core/error.h"
#include "core/files.h"
#include "rules/common/data_dir.h"
#include "tests/support/temp_dir.h"

namespace ks2::rules::encounters {
namespace {

using core::Json;

// Gives each test its own data folder and freshly reset tables. The destructor body runs before
// the members are destroyed, so the data folder setting is undone while the temporary folder still
// exists.
struct EncounterTables : ::testing::Test {
  test::TempDir dir;
  // Cleared so that a value from the outer environment cannot lead the tests away from their own
  // folder.
  test::ScopedEnv path{"KS2_ENCOUNTERS_PATH", std::nullopt};
  test::LogCapture log;
  // Counts the writes of one test, over all its files, to give each a later time stamp.
  int tick = 0;

  EncounterTables() {
    data_dir::set(dir.path());
    testing::reset();
  }
  ~EncounterTables() override {
    data_dir::reset();
    testing::reset();
  }
  // Writes a file and moves its time stamp ahead, the first write by one second, the second by
  // two, and so on. Two writes within one clock step therefore still differ in time, and the
  // reader can notice the change.
  void write(const std::string& name, const std::string& text) {
    const auto file = dir / name;
    core::write_atomic(file, text, {.sync = false});
    // Set after the write, which would otherwise leave its own time on the file.
    std::filesystem::last_write_time(
        file, std::filesystem::file_time_type::clock::now() + std::chrono::seconds(++tick));
  }
  // Counts log lines holding the fragment; a line that holds it twice counts once.
  std::size_t lines(const std::string& fragment) const {
    std::size_t n = 0;
    for (const auto& line : log.lines()) n += line.text.find(fragment) != std::string::npos ? 1 : 0;
    return n;
  }
};

TEST_F(EncounterTables, LookupsHonourTheSwitchAndTheKeysAsWritten) {
  // The switch is off for any empty value: false, 0, null or an empty list. Map numbers are read
  // loosely, so the text 5 is map 5 and 6.7 is cut to 6.
  write("encounters.json", R"({"zones": [{"map": 3, "monsters": [1]}, {"map": 4, "enabled": false},
                                         {"map": "5", "enabled": 0}, {"map": 6.7, "enabled": []}],
                              "fights": [{"id": 8999}, {"id": 9001}, {"id": 9002, "enabled": null}]})");
  write("monsters.json", R"({"monsters": [{"id": 12, "name": "first"}, {"id": "13"}, {"id": 14.0},
                                          {"id": 12, "name": "later"}, {"id": 20, "boss_of": 12},
                                          {"id": 21, "boss_of": 12}, {"id": 22, "chief_of": 0},
                                          {"id": 23, "chief_of": "12"}]})");
  EXPECT_TRUE(encounter_table(3));
  // Maps 4, 5 and 6 have rows that are switched off, while 7 has no row at all; a lookup answers
  // the same for both.
  for (std::int64_t off : {4, 5, 6, 7}) EXPECT_FALSE(encounter_table(off)) << off;
  std::vector<std::int64_t> listed;
  for (const auto& [map, table] : all_encounter_tables()) listed.push_back(map);
  EXPECT_EQ(listed, (std::vector<std::int64_t>{3, 4, 5, 6})) << "switched-off tables stay listed";
  EXPECT_EQ(load_encounters()->zones.entries().size(), 4u);

  EXPECT_FALSE(scripted_fight(8999)) << "below the authored fights' ids";
  EXPECT_TRUE(scripted_fight(9001));
  EXPECT_FALSE(scripted_fight(9002));
  // The raw table keeps all three fights; the lower id limit and the switch apply only in the
  // lookup.
  EXPECT_EQ(load_encounters()->fights.entries().size(), 3u);
  // The editor's list holds the switched-off fight that play never finds.
  const auto fights = all_scripted_fights();
  ASSERT_EQ(fights.size(), 3u);
  EXPECT_TRUE(std::ranges::any_of(fights, [](const auto& f) { return f.first == 9002; }));

  // Asserted, not expected, because the next line dereferences the entry.
  ASSERT_TRUE(monster_def(12));
  EXPECT_EQ((*monster_def(12))["name"], "later") << "the later row with an id wins";
  EXPECT_TRUE(monster_def(13));
  EXPECT_TRUE(monster_def(14));
  // A row may write its own id as text, as 13 does, but a roster's reference may not. A whole
  // float such as 12.0 is accepted, and 12.5 is refused, not cut to 12.
  EXPECT_EQ(monster_key(Json("12")), std::nullopt) << "text names no monster in a roster";
  EXPECT_EQ(monster_key(Json(12.0)), 12);
  EXPECT_EQ(monster_key(Json(12.5)), std::nullopt);
  const auto index = load_monsters();
  // The index runs from the ordinary monster to its boss. Rows 20 and 21 both claim 12, and the
  // later one wins.
  EXPECT_EQ(index->bosses, (std::map<std::int64_t, std::int64_t>{{12, 21}}));
  EXPECT_EQ(index->chiefs, (std::map<std::int64_t, std::int64_t>{{12, 23}}))
      << "a chief_of of 0 marks nothing";
  // No enabled key means on, but an empty object or a null entry counts as off.
  EXPECT_TRUE(enabled(std::make_shared<const Json>(Json{{"x", 1}})));
  EXPECT_FALSE(enabled(std::make_shared<const Json>(Json::object())));
  EXPECT_FALSE(enabled(nullptr));
}

// The five monster rows skipped are the one without an id, the text x, 65536, -1 and the bare 7;
// 65535 is the highest id accepted. In the other file two zones and two fights go, which makes
// four.
TEST_F(EncounterTables, BadRowsAreSkippedWithOneWarningPerChange) {
  // The monsters file as a bare list; rows without a usable id, or an id a fight's unit
  // cannot carry, are skipped and the rest serve.
  write("monsters.json", R"([{"id": 1}, {"name": "no id"}, {"id": "x"}, {"id": 65535}, {"id": 65536},
                             {"id": -1}, 7, {"id": 2}])");
  write("encounters.json", R"({"zones": [{"monsters": [1]}, {"map": 2}, "zone"],
                              "fights": [{"monsters": [1]}, {"id": 9000},
                                         {"id": 9001, "party_scale": {"anchor": 1, "hp": -1}},
                                         {"id": 9002, "party_scale": {"anchor": 1, "atk": -0.5}}]})");
  // The second pass reads unchanged files, so it must give the same rows without a second warning.
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<std::int64_t> ids;
    for (const auto& [id, def] : load_monsters()->monsters.entries()) ids.push_back(id);
    // The entries keep the order of the file, not of the ids.
    EXPECT_EQ(ids, (std::vector<std::int64_t>{1, 65535, 2}));
    EXPECT_TRUE(encounter_table(2)) << "zones without a map leave the others in place";
    EXPECT_EQ(load_encounters()->zones.entries().size(), 1u);
    EXPECT_TRUE(scripted_fight(9000));
    EXPECT_FALSE(scripted_fight(9001)) << "0 raised to a negative power is refused at load";
    EXPECT_TRUE(scripted_fight(9002));
  }
  EXPECT_EQ(lines("monsters.json: 5 rows skipped"), 1u);
  EXPECT_EQ(lines("encounters.json: 4 rows skipped"), 1u);
  EXPECT_EQ(lines("and 1 more"), 0u);
  // The lookup on the next line is what makes the changed file be read, so it has to come before
  // the count.
  write("monsters.json", R"([{"id": 1}, {"id": 70000}])");
  EXPECT_TRUE(monster_def(1));
  EXPECT_EQ(lines("monsters.json: 1 rows skipped"), 1u) << "warned again after a change";

  // The encounters file must be an object, whereas the monsters file may also be a bare list.
  EXPECT_THROW(parse_encounters("[]"), core::DecodeError);
  EXPECT_NO_THROW(parse_encounters(R"({"zones": 3})")) << "a list of the wrong kind is skipped alone";
  EXPECT_THROW(parse_monsters("12"), core::DecodeError);
  EXPECT_THROW(parse_monsters(R"({"monsters": {}})"), core::DecodeError);
  // An absent monsters key gives an empty table, but one that holds something other than a list
  // throws.
  EXPECT_TRUE(parse_monsters(R"({"other": []})").monsters.entries().empty());
}

// A `zones` or `fights` value that is not a list is skipped with its warning, as a bad row
// is: the other list still serves, so one bad value never ends every wild fight.
TEST_F(EncounterTables, AListOfTheWrongKindIsSkippedAndTheOtherServes) {
  // Each row gives the file's text, the number of zones and fights that must survive, and the
  // warning expected. An object in place of a list is not taken for a single row, even when it has
  // a valid id.
  const struct {
    const char* text;
    std::size_t zones, fights;
    const char* said;
  } cases[] = {
      {R"({"zones": [{"map": 3}], "fights": 5})", 1, 0,
       "encounters.json: 1 rows skipped: fights is not a list"},
      {R"({"zones": [{"map": 3}], "fights": {"id": 9001}})", 1, 0, "fights is not a list"},
      {R"({"zones": {"map": 3}, "fights": [{"id": 9001}]})", 0, 1, "zones is not a list"},
      {R"({"zones": "x", "fights": "y"})", 0, 0, "encounters.json: 2 rows skipped: zones is not a list"},
  };
  for (const auto& c : cases) {
    write("encounters.json", c.text);
    EXPECT_EQ(load_encounters()->zones.entries().size(), c.zones) << c.text;
    EXPECT_EQ(load_encounters()->fights.entries().size(), c.fights) << c.text;
    EXPECT_EQ(encounter_table(3) != nullptr, c.zones == 1) << c.text;
    EXPECT_EQ(scripted_fight(9001) != nullptr, c.fights == 1) << c.text;
    EXPECT_EQ(lines(c.said), 1u) << c.text;
    // The file as a whole must not be reported as broken, since its other list is in use.
    EXPECT_EQ(lines("encounters.json unreadable"), 0u) << c.text;
    // The first two cases share a warning text, so without this the second would count two lines.
    log.clear();
  }
}

// 0 marks an empty cell of a literal fight list, so no monster may take it: a definition
// with it is skipped and said, and the others serve.
TEST_F(EncounterTables, NoMonsterTakesTheEmptyCellsId) {
  // The id 0.5 is cut to 0 and is refused along with the plain 0, which makes two rows skipped.
  write("monsters.json", R"({"monsters": [{"id": 0, "name": "nobody"}, {"id": 0.5}, {"id": 5}]})");
  EXPECT_FALSE(monster_def(EMPTY_CELL));
  EXPECT_TRUE(monster_def(5));
  EXPECT_EQ(load_monsters()->monsters.entries().size(), 1u);
  EXPECT_EQ(lines("monsters.json: 2 rows skipped: monsters row 1 (id 0): 0 marks an empty cell"), 1u);
}

TEST_F(EncounterTables, AFileChangedBrokenRestoredAndGone) {
  write("monsters.json", R"({"monsters": [{"id": 1, "hp": 10}]})");
  write("encounters.json", R"({"zones": [{"map": 1, "monsters": [1]}]})");
  // The old table and one of its entries are held across the reload, as a running fight would hold
  // them.
  const auto held = load_monsters();
  ASSERT_TRUE(encounter_table(1));
  const Entry kept = monster_def(1);
  ASSERT_TRUE(kept);

  write("monsters.json", R"({"monsters": [{"id": 1, "hp": 20}]})");
  EXPECT_EQ((*monster_def(1))["hp"], 20);
  EXPECT_EQ((*kept)["hp"], 10) << "an entry a fight holds outlives the reload";
  EXPECT_TRUE(held->monsters.find(1));

  // Broken text takes the old table out of service: lookups find nothing until the file is
  // repaired, and the index handed out is empty, not null. A deleted file is treated differently
  // below.
  write("monsters.json", "{not json");
  EXPECT_FALSE(monster_def(1));
  EXPECT_FALSE(monster_def(1));
  EXPECT_EQ(lines("monsters.json unreadable"), 1u) << "logged once per change";
  EXPECT_TRUE(load_monsters()->chiefs.empty());

  write("monsters.json", R"({"monsters": [{"id": 1, "hp": 30}]})");
  EXPECT_EQ((*monster_def(1))["hp"], 30);

  std::filesystem::remove(dir / "encounters.json");
  EXPECT_TRUE(encounter_table(1)) << "a file gone keeps the last tables in service";
  // The last good table stays, here the one with hp 30.
  std::filesystem::remove(dir / "monsters.json");
  EXPECT_TRUE(monster_def(1));
}

TEST_F(EncounterTables, TheEnvironmentNamesAnotherEncounterFile) {
  write("other.json", R"({"zones": [{"map": 40}]})");
  write("encounters.json", R"({"zones": [{"map": 41}]})");
  // Both files exist, with map 40 in one and map 41 in the other, so the two lookups show which
  // file was read. The variable wins over the data folder.
  test::ScopedEnv other{"KS2_ENCOUNTERS_PATH", (dir / "other.json").string()};
  testing::reset();
  EXPECT_TRUE(encounter_table(40));
  EXPECT_FALSE(encounter_table(41));
  EXPECT_EQ(encounters_path(), dir / "other.json");
}

// The preloader's sheets: every enabled row of the map counts, each sheet once in the
// order first met; a value that must be an integer and is not fails the whole table.
TEST_F(EncounterTables, WildFilesAreTheSheetsOfEveryEnabledRow) {
  // Species 6 and 9 share sheet 102, once as a number and once as text. Species 10 has sheet 0 and
  // 11 has none, so neither adds one.
  const std::string species = R"([{"id": 5, "file": 101}, {"id": 6, "file": 102}, {"id": 9, "file": "102"},
                                  {"id": 10, "file": 0}, {"id": 11}, {"id": 7, "file": 103}, {"file": 104}])";
  struct Case {
    const char* what;
    std::string encounters;
    // The sheets in the order expected.
    std::optional<std::vector<std::int64_t>> sheets;  // nothing: the table fails
    // Left empty, the species list above is used.
    std::string monsters = "";
  };
  // In the first case 5 gives 101 and 6 gives 102. The second 6 and the 9 repeat 102, the unknown
  // 99 adds nothing, and the text 5 repeats 101; unlike monster_key, this reader takes ids as
  // text. The failing cases fail even when the bad value has no part in map 1, such as the sheet
  // of species 12, which no roster names.
  const Case cases[] = {
      {"one row, each sheet once", R"({"zones": [{"map": 1, "monsters": [5, 6, 6, 9, 10, 11, 99, "5"]}]})",
       std::vector<std::int64_t>{101, 102}},
      {"two enabled rows", R"({"zones": [{"map": 1, "monsters": [5, 6]}, {"map": 1, "monsters": [6, 7]}]})",
       std::vector<std::int64_t>{101, 102, 103}},
      {"a disabled row among them",
       R"({"zones": [{"map": 1, "monsters": [5]}, {"map": 1, "enabled": false, "monsters": [7]}]})",
       std::vector<std::int64_t>{101}},
      {"a switched-off table", R"({"zones": [{"map": 1, "monsters": [5], "enabled": false}]})",
       std::vector<std::int64_t>{}},
      {"a roster that is not a list", R"({"zones": [{"map": 1, "monsters": "5"}]})",
       std::vector<std::int64_t>{}},
      {"no row of the map", R"({"zones": [{"map": 2, "monsters": [5]}, {"monsters": [6]}]})",
       std::vector<std::int64_t>{}},
      {"an empty file", "", std::vector<std::int64_t>{}},
      {"a map that is no integer", R"({"zones": [{"map": 1, "monsters": [5]}, {"map": "one"}]})",
       std::nullopt},
      {"a species id that is no integer", R"({"zones": [{"map": 1, "monsters": [5, "five"]}]})",
       std::nullopt},
      {"a sheet that is no integer", R"({"zones": [{"map": 1, "monsters": [5]}]})", std::nullopt,
       R"([{"id": 5, "file": 101}, {"id": 12, "file": "sheet"}])"},
  };
  for (const Case& c : cases) {
    // Both files are written anew for each case, so a monsters list from one case cannot reach the
    // next.
    write("monsters.json", c.monsters.empty() ? species : c.monsters);
    write("encounters.json", c.encounters);
    if (c.sheets) {
      EXPECT_EQ(wild_files(1), *c.sheets) << c.what;
    } else {
      EXPECT_THROW(wild_files(1), core::ValueError) << c.what;
    }
  }
}

}  // namespace
}  // namespace ks2::rules::encounters
