/*
 * Checks the title rules against a small titles.json: look-ups by id, the titles earned by
 * graduations and by feats, which held titles are shown, and the bytes of the titles body with its
 * reader. The fixture writes the table once before each test, and a test that needs another table
 * writes over it. The shown titles and the body both rest on the family and tier of the rows, so a
 * table that fails to load changes them as well.
 */
#include "rules/mentor/titles.h"

#include <gtest/gtest.h>

#include <chrono>

#include "rules/common/table_file.h"
#include "rules/titles.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wire_bytes.h"

namespace ks2::rules::mentor {
namespace {

namespace fs = std::filesystem;
using core::Json;
using Ids = std::vector<std::int64_t>;
using test::wire::u32s;

// Rows 7, 9 and 10 make one family: a row without a family takes its name as one, and row 10 names
// "Smith" outright. Id 11 stands twice, to show which row is kept.
constexpr const char* TABLE = R"({"titles": [
  {"id": 1, "name": "Master"},
  {"id": 7, "name": "Smith", "tier": 2},
  {"id": 9, "name": "Smith", "tier": 4, "ladder": "forge"},
  {"id": 10, "name": "Smith II", "family": "Smith", "tier": 4},
  {"id": 11, "name": "Plain"},
  {"id": 20, "name": "Grandmaster", "graduations": 1},
  {"id": 21, "name": "Legend", "graduations": 3},
  {"id": 30, "name": "Catcher", "feat": {"count": ["pets_caught", "quest:32"], "at": 10}},
  {"id": 31, "name": "Storm", "feat": {"hurricane": 3, "level": 1}},
  {"id": 32, "name": "Stormless", "feat": {"hurricane": 3}},
  {"id": 33, "name": "Nothing", "feat": {}},
  {"id": 11, "name": "Plain again"}
]})";

class MentorTitles : public ::testing::Test {
 protected:
  void SetUp() override {
    titles::testing::reset();
    titles::testing::set_path(dir / "titles.json");
    table_file::testing::set_clock([this] { return now; });
    write(TABLE, 1);
  }
  void TearDown() override {
    table_file::testing::set_clock(nullptr);
    titles::testing::set_path(std::nullopt);
    titles::testing::reset();
  }
  // The caller gives each write its own number of seconds, because the file's time is built from
  // it; SetUp has already used 1.
  void write(const std::string& text, int seconds) {
    dir.write("titles.json", text);
    fs::last_write_time(dir / "titles.json",
                        fs::file_time_type(std::chrono::seconds(1'700'000'000 + seconds)));
    now += 2.0;
  }

  test::TempDir dir;
  double now = 1000.0;
};

TEST_F(MentorTitles, LookUpsByIdAndTheGraduationRungs) {
  EXPECT_TRUE(title_exists(9));
  EXPECT_FALSE(title_exists(99));
  EXPECT_EQ(title_name(11), "Plain again") << "the later row wins";
  EXPECT_EQ(title_name(99), "");
  EXPECT_EQ(title_tier(9), 4);
  EXPECT_EQ(title_tier(11), 0);
  EXPECT_EQ(title_family(10), "Smith");
  EXPECT_EQ(title_family(9), "Smith");
  EXPECT_EQ(title_ladder(9), "forge");
  EXPECT_EQ(title_ladder(7), "");
  // A title is earned at its own count and above: 2 graduations reach id 20, which asks for 1, but
  // not id 21, which asks for 3. Rows that name no graduations are not listed even at 0.
  const std::pair<std::int64_t, Ids> rungs[] = {{0, {}}, {2, {20}}, {3, {20, 21}}};
  for (const auto& [count, want] : rungs) EXPECT_EQ(titles_for_graduations(count), want) << count;
}

TEST_F(MentorTitles, ShownTitlesAndTheTitlesBody) {
  struct Case {
    const char* name;
    Ids held;
    std::int64_t worn;
    Ids want;
  };
  // Within a family only the highest tier stays, in the order held, and the worn title stays
  // beside it. Of 9, 10 and 7 the first two share tier 4, so both are shown and 7, at tier 2, is
  // dropped.
  const Case cases[] = {
      {"the best tier only", {7, 9}, 0, {9}},
      {"the worn one too", {7, 9}, 7, {7, 9}},
      {"ties at the top", {9, 10, 7}, 0, {9, 10}},
      {"no tier counts as 1", {11, 1}, 0, {11, 1}},
      {"unknown ids share the empty family", {98, 99}, 0, {98, 99}},
      {"twice held, twice listed", {9, 9}, 0, {9, 9}},
  };
  for (const Case& c : cases) EXPECT_EQ(shown_titles(c.held, c.worn), c.want) << c.name;

  // The body is the worn id, a count and the shown ids. Id 99 is dropped because the table does
  // not know it, and a worn 12, neither held nor known, is sent as 0. A worn id written as text,
  // "7", is read as a number.
  const std::pair<Json, core::Bytes> bodies[] = {
      {Json{{"titles", {7, 9}}}, u32s({0, 1, 9})},
      {Json{{"titles", {7, 9}}, {"title", 7}}, u32s({7, 2, 7, 9})},
      {Json{{"titles", {7, 99}}, {"title", 12}}, u32s({0, 1, 7})},
      {Json{{"titles", {7}}, {"title", "7"}}, u32s({7, 1, 7})},
      {Json::object(), u32s({0, 0})},
  };
  for (const auto& [ch, want] : bodies) EXPECT_EQ(titles_body(ch), want) << ch.dump();
}

TEST_F(MentorTitles, FeatRules) {
  struct Case {
    Json rule, character;
    bool met;
  };
  // Counters are summed: 4 + 6 meets 10 and 4 + 5 does not. An empty "done" list is met while an
  // empty rule is not. A hurricane count needs another condition beside it, and a character
  // without a level still meets level 1.
  const Case cases[] = {
      {{{"count", {"pets_caught", "quest:32"}}, {"at", 10}},
       {{"feats", {{"pets_caught", 4}, {"quest:32", 6}}}},
       true},
      {{{"count", {"pets_caught", "quest:32"}}, {"at", 10}},
       {{"feats", {{"pets_caught", 4}, {"quest:32", 5}}}},
       false},
      {{{"count", {"a"}}, {"level", 1}}, Json::object(), false},
      {{{"done", Json::array()}}, Json::object(), true},
      {{{"done", {5}}}, {{"quests", {{"5", {{"state", "done"}}}}}}, true},
      {{{"done", {5, 6}}}, {{"quests", {{"5", {{"state", "done"}}}}}}, false},
      {Json::object(), {{"level", 99}}, false},
      {{{"hurricane", 3}}, {{"hurricane", 9}}, false},
      {{{"hurricane", 3}, {"level", 1}}, {{"hurricane", 3}}, true},
      {{{"hurricane", 3}, {"level", 1}}, {{"hurricane", 2}}, false},
      {{{"reborn", 1}}, {{"reborn", 1}, {"level", 2}}, true},
      {{{"level", 60}}, {{"level", 60}}, true},
      {{{"level", 60}}, {{"level", 59}, {"reborn", 3}}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(feat_met(c.character, c.rule), c.met) << c.rule.dump() << c.character.dump();
  EXPECT_EQ(feat_titles(Json{{"hurricane", 3}, {"feats", {{"pets_caught", 10}}}}), (Ids{30, 31}));
}

TEST_F(MentorTitles, ARowWithoutAnIdEmptiesTheTableUntilTheFileIsMended) {
  // One row without an id costs the whole table, the sound row after it included, so the body
  // loses the worn title as well as the held one.
  write(R"({"titles": [{"name": "No id"}, {"id": 1, "name": "Master"}]})", 2);
  EXPECT_FALSE(title_exists(1));
  EXPECT_EQ(titles_body(Json{{"titles", {1}}, {"title", 1}}), u32s({0, 0}));
  write(TABLE, 3);
  EXPECT_TRUE(title_exists(1));
}

TEST(MentorTitlesBody, TheReaderCountsInSixtyFourBits) {
  // A count larger than the ids that follow gives no ids but keeps the worn one, and ids past the
  // count are ignored. 0x40000000 ids of 4 bytes make 2^32 bytes, which would wrap to 0 in 32 bits
  // and seem to fit.
  const std::pair<core::Bytes, std::pair<std::uint32_t, std::vector<std::uint32_t>>> cases[] = {
      {core::Bytes(7, 0), {0, {}}},           {u32s({5, 2}), {5, {}}},
      {u32s({5, 2, 7, 9}), {5, {7, 9}}},      {u32s({5, 2, 7, 9, 11}), {5, {7, 9}}},
      {u32s({5, 0xFFFFFFFF, 7, 9}), {5, {}}}, {u32s({5, 0x40000000, 7, 9}), {5, {}}},
  };
  for (const auto& [body, want] : cases) EXPECT_EQ(parse_titles(body), want) << body.size();
}

}  // namespace
}  // namespace ks2::rules::mentor
