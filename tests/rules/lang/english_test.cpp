/*
 * Pins what english and kept collect from the data tables, the item catalogue, the zone labels and
 * the scanned sources. A test writes its input under a temporary folder, asks for one source by
 * name and compares the result as a list of id and text pairs, so order counts as much as content.
 * Passing true as the third argument asks for names as well, which some sources leave out
 * otherwise. The roots and the item catalogue are global settings, so the fixture clears them
 * after each test.
 */
#include "rules/lang/english.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/files.h"
#include "rules/lang/scan.h"
#include "tests/support/temp_dir.h"

namespace ks2::rules::lang {
namespace {

namespace fs = std::filesystem;
using core::Json;
using Entries = std::vector<std::pair<std::string, std::string>>;

// Copies the catalogue in its own iteration order, so that one EXPECT_EQ checks ids, texts and
// order together.
Entries entries(const Catalogue& c) {
  return Entries(c.entries().begin(), c.entries().end());
}

class LangEnglish : public ::testing::Test {
 protected:
  test::TempDir dir;
  fs::path data;

  void SetUp() override {
    data = dir / "data";
    testing::set_root(dir.path());
    set_source_root(dir.path());
  }
  // These settings outlive the fixture object: left in place, they would point later tests at this
  // test's folder and hand them its items.
  void TearDown() override {
    testing::set_root(std::nullopt);
    set_source_root(std::nullopt);
    set_item_catalog(nullptr);
  }
  void put(const fs::path& file, const Json& body) {
    fs::create_directories(file.parent_path());
    core::write_atomic(file, body.dump(), {.sync = false});
  }
  void put_table(const std::string& name, const Json& body) { put(data / name, body); }
};

TEST_F(LangEnglish, Npcs) {
  put_table("npcs.json", Json::parse(R"({"npcs": [
    {"id": 161, "name": "Old Mara", "dialogue": {"nodes": {
      "greet": {"text": "Hello there.", "choices": [{"label": "Trade", "notice": "Opening"}, "plain", {"label": "Bye"}]},
      "blank": {"text": "   ", "choices": [{"notice": "Only a notice"}]},
      "odd": "not a page"}}},
    {"id": 7, "name": "Guard"},
    {"id": "x", "name": " ", "dialogue": {}}
  ]})"));
  // Positions count unusable choices too: the bare string at index 1 gives no entry, yet Bye still
  // becomes npc.161.greet.2. A page with blank text loses only that entry; its choices are still
  // read.
  const Entries pages = {
      {"npc.161.greet", "Hello there."},           {"npc.161.greet.0", "Trade"},
      {"npc.161.greet.0.notice", "Opening"},       {"npc.161.greet.2", "Bye"},
      {"npc.161.blank.0.notice", "Only a notice"},
  };
  EXPECT_EQ(entries(english("npcs", data)), pages);
  Entries with_names = {{"npc.161.name", "Old Mara"}, {"npc.7.name", "Guard"}};
  // Names come as one block before the page lines, so Guard precedes Old Mara's greeting although
  // npc 7 follows 161 in the table.
  with_names.insert(with_names.end(), pages.begin(), pages.end());
  EXPECT_EQ(entries(english("npcs", data, true)), with_names);
}

TEST_F(LangEnglish, QuestsAndQuestions) {
  put_table("quests.json", Json::parse(R"({"quests": [
    {"id": 3, "name": "Rats", "summary": " Clear the cellar ", "line": "Thanks!", "notice": 5, "daily_line": "Again?",
     "stages": ["not a stage", {"objective": "Kill rats"}, {"objective": ""}]}
  ]})"));
  // The order is not the file's: daily_line precedes line here, the other way round in the JSON.
  // Spaces around the summary are kept, the number in notice is dropped, and stages count from 0
  // with the non-object included, so the objective is quest.3.1.
  const Entries quests = {{"quest.3.name", "Rats"},
                          {"quest.3.summary", " Clear the cellar "},
                          {"quest.3.daily_line", "Again?"},
                          {"quest.3.line", "Thanks!"},
                          {"quest.3.1", "Kill rats"}};
  EXPECT_EQ(entries(english("quests", data)), quests);
  // Quest names are collected with or without the flag, so both calls give the same list.
  EXPECT_EQ(entries(english("quests", data, true)), quests);

  put_table(
      "wednesday_questions.json",
      Json::parse(R"({"questions": [{"id": 9, "text": "Best pet?", "choices": ["Slime", 4, "Wolf"]}]})"));
  const Entries questions = {{"wq.9", "Best pet?"}, {"wq.9.0", "Slime"}, {"wq.9.2", "Wolf"}};
  EXPECT_EQ(entries(english("wednesday_questions", data)), questions);
}

TEST_F(LangEnglish, NamedTables) {
  put_table("skills.json",
            Json::parse(R"({"skills": [{"id": 1, "name": "Fireball"}, {"id": 2, "name": ""}]})"));
  put_table(
      "pets.json",
      Json::parse(R"({"pets": [{"id": 4, "name": "Slime", "desc": "Soft."}, {"id": 5, "name": "Wolf"}]})"));
  put_table("titles.json", Json::parse(R"({"titles": [{"id": 1, "name": "Hero"}]})"));
  put_table("monsters.json", Json::parse(R"({"monsters": [{"id": 8, "name": "Rat"}, {"id": 9}]})"));

  const Entries skills = {{"skill.1.name", "Fireball"}};
  EXPECT_EQ(entries(english("skills", data)), skills);
  EXPECT_EQ(entries(english("skills", data, true)), skills);
  EXPECT_EQ(entries(english("pets", data)), (Entries{{"pet.4.desc", "Soft."}}));
  EXPECT_EQ(entries(english("pets", data, true)),
            (Entries{{"pet.4.name", "Slime"}, {"pet.5.name", "Wolf"}, {"pet.4.desc", "Soft."}}));
  EXPECT_TRUE(english("titles", data).empty());
  EXPECT_EQ(entries(english("titles", data, true)), (Entries{{"title.1.name", "Hero"}}));
  // Monster names are left out of english and handed back by kept instead. For skills it is the
  // reverse: english has their names already, so kept has nothing to give.
  EXPECT_TRUE(english("monsters", data).empty());
  EXPECT_EQ(entries(kept("monsters", data)), (Entries{{"monster.8.name", "Rat"}}));
  EXPECT_TRUE(kept("skills", data).empty());
}

TEST_F(LangEnglish, ItemsFromTheCatalog) {
  EXPECT_TRUE(english("items", data, true).empty());  // no item rules registered
  // Item 10 is listed before item 9 to tell two orders apart: names follow the catalogue,
  // descriptions follow the numeric id. Sorting ids as text would put 10 before 9. Item 11 has
  // neither text and adds nothing.
  set_item_catalog([] {
    return ItemCatalog{{10, Json{{"name", "Ten"}, {"desc", "Tenth."}}},
                       {9, Json{{"name", "Nine"}, {"desc", "Ninth."}}},
                       {11, Json{{"price", 3}}}};
  });
  EXPECT_EQ(entries(english("items", data)),
            (Entries{{"item.9.desc", "Ninth."}, {"item.10.desc", "Tenth."}}));
  EXPECT_EQ(entries(english("items", data, true)), (Entries{{"item.10.name", "Ten"},
                                                            {"item.9.name", "Nine"},
                                                            {"item.9.desc", "Ninth."},
                                                            {"item.10.desc", "Tenth."}}));
}

TEST_F(LangEnglish, MapsFromTheZoneLabels) {
  EXPECT_TRUE(english("maps", data, true).empty());  // no labels file
  put(dir / "tools" / "map" / "zone_labels.json",
      Json::parse(R"({"Map002": "Harbour", "Map001": "Forest", "Map003": " "})"));
  EXPECT_TRUE(english("maps", data).empty());
  EXPECT_EQ(entries(english("maps", data, true)),
            (Entries{{"map.Map002", "Harbour"}, {"map.Map001", "Forest"}}));
  // Cut-off JSON in the labels file reads as no labels, whereas a damaged data table throws
  // DecodeError.
  core::write_atomic(dir / "tools" / "map" / "zone_labels.json", "[1, 2", {.sync = false});
  EXPECT_TRUE(kept("maps", data).empty());
}

TEST_F(LangEnglish, ScannedSources) {
  fs::create_directories(dir / "client");
  core::write_atomic(dir / "client" / "menu.cpp", "auto a = \"Main Menu\";\n", {.sync = false});
  core::write_atomic(dir / "rules" / "guild.cpp", "auto a = \"Guild founded\";\n", {.sync = false});
  fs::create_directories(data);
  // Scanned lines have no id of their own, so the text serves as its own key. The data folder
  // holds no tables, which leaves the server catalogue with source lines alone.
  EXPECT_EQ(entries(english("ui", data)), (Entries{{"Main Menu", "Main Menu"}}));
  EXPECT_EQ(entries(english("ui", data, true)), (Entries{{"Main Menu", "Main Menu"}}));
  EXPECT_EQ(entries(english("server", data)), (Entries{{"Guild founded", "Guild founded"}}));
}

TEST_F(LangEnglish, Failures) {
  EXPECT_THROW(english("weapons", data), core::NotFoundError);
  EXPECT_THROW(english("weapons", data, true), core::NotFoundError);
  try {
    english("weapons");
  } catch (const core::NotFoundError& e) {
    EXPECT_NE(std::string(e.what()).find("weapons"), std::string::npos);
  }
  // An unknown source is an error for english but simply empty for kept.
  EXPECT_TRUE(kept("weapons", data).empty());
  EXPECT_THROW(english("npcs", data), core::NotFoundError);  // missing table
  put_table("titles.json", Json::array());
  EXPECT_TRUE(english("titles", data, true).empty());  // no list key
  core::write_atomic(data / "skills.json", "{oops", {.sync = false});
  EXPECT_THROW(english("skills", data), core::DecodeError);
  // The JSON is well formed here except for the byte FF, which can't occur in UTF-8, so the bad
  // encoding alone must raise the error.
  core::write_atomic(data / "pets.json", "{\"pets\": [{\"id\": 1, \"name\": \"\xFF\"}]}", {.sync = false});
  EXPECT_THROW(english("pets", data), core::DecodeError);
}

}  // namespace
}  // namespace ks2::rules::lang
