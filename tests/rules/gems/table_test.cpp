// The gem and diamond table, the figures a seated stone adds, the card texts, and the
// rules file laid over the defaults (bad, missing and changed files).
#include "rules/gems/table.h"

#include <gtest/gtest.h>

#include "tests/support/item_tables.h"
#include "tests/support/temp_dir.h"

namespace ks2::rules::gems {
namespace {

using core::Json;
using Fig = std::optional<std::pair<std::string, Int>>;

// Rules are read from gems.json on use and shared until the file changes, so these tests write a
// new file in mid-test and ask again. The reset on both sides keeps one test's rules out of the
// next.
class GemsTest : public test::ItemTablesTest {
 protected:
  void SetUp() override {
    test::ItemTablesTest::SetUp();
    testing::reset();
  }
  void TearDown() override {
    testing::reset();
    test::ItemTablesTest::TearDown();
  }
  void rules_file(const Json& doc) { put_json("gems.json", doc); }
};

// The table tests use plain TEST under a suite name of their own, since gtest does not let one
// suite mix fixture classes. The rows take both ends of each id run and the ids just outside.
TEST(GemTable, RecordsOfEveryRun) {
  const struct {
    Int id;
    std::optional<GemInfo> info;
  } cases[] = {
      {34001, GemInfo{"gem", "Sapphire", "death", 1, 0}},
      {34143, GemInfo{"gem", "Phantasm", "res_frailty", 13, 10}},
      {34000, std::nullopt},
      {34144, std::nullopt},
      {35001, GemInfo{"diamond", "Blue", "berserk_rate", 1, 0}},
      {35143, GemInfo{"diamond", "Yellow", "hit", 13, 10}},
      {36001, GemInfo{"diamond", "Purple", "spd", 1, 11}},
      {36002, GemInfo{"diamond", "Gold", "dodge", 1, 12}},
      {36026, GemInfo{"diamond", "Gold", "dodge", 13, 12}},
      {36027, std::nullopt},
      {-5, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(gem_info(c.id), c.info) << c.id;
  EXPECT_EQ(grade_of(36026), 13);
  EXPECT_EQ(grade_of(21057), 0);
  EXPECT_FALSE(is_gem(21057));
  for (Int id : {21057, 21083, 49148, 83014}) EXPECT_TRUE(is_stardust(id)) << id;
  EXPECT_TRUE(is_perfect_stardust(83014));
  EXPECT_FALSE(is_perfect_stardust(21083));
}

// Out-of-range input is brought into range, not refused. Kinds wrap, so 11 gives kind 0 and -1
// gives kind 10 for gems, and grades clamp to 1 through 13. A family other than "gem" is read as
// diamond.
TEST(GemTable, ItemForIsTheInverse) {
  const struct {
    const char* family;
    Int kind, grade, id;
  } cases[] = {
      {"gem", 4, 3, 34027},       {"gem", 11, 1, 34001},      {"gem", 0, 0, 34001},
      {"gem", 0, 20, 34133},      {"gem", -1, 1, 34011},      {"diamond", 2, 2, 35014},
      {"diamond", 11, 13, 36025}, {"diamond", 12, 13, 36026}, {"anything", 0, 1, 35001},
  };
  for (const auto& c : cases)
    EXPECT_EQ(item_for(c.family, c.kind, c.grade), c.id) << c.family << c.kind << c.grade;
  // Walks every id of the three runs through gem_info and back, so a change to the id arithmetic
  // on one side only is caught.
  for (auto [first, last] : {std::pair{34001, 34143}, std::pair{35001, 35143}, std::pair{36001, 36026}}) {
    for (Int id = first; id <= last; ++id) {
      const auto info = gem_info(id);
      ASSERT_TRUE(info) << id;
      EXPECT_EQ(item_for(info->family, info->kind, info->grade), id);
    }
  }
}

// Most figures here grow evenly: a grade-13 Purple gives 20 * 13 = 260 speed. combo_count does
// not, with 1 at grade 1, 2 at grade 4 and 3 at grade 13.
TEST_F(GemsTest, DefaultFigures) {
  const struct {
    Int id;
    Fig fig;
  } cases[] = {
      {34137, Fig{{"res_fire", 13}}},   {35014, Fig{{"crit_rate", 2}}},    {35039, Fig{{"combo_count", 2}}},
      {36025, Fig{{"spd", 260}}},       {35140, Fig{{"counter_dmg", 26}}}, {34133, Fig{{"death", 13}}},
      {35006, Fig{{"combo_count", 1}}}, {35138, Fig{{"combo_count", 3}}},  {21057, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(figure(c.id), c.fig) << c.id;
}

// A list gives one figure per grade and its last entry serves all higher grades, so {2, 4, 6}
// gives 6 at grade 13. A single number is multiplied by the grade, so 30 gives 60 at grade 2.
TEST_F(GemsTest, RulesFileTunesFigures) {
  rules_file(
      {{"resist_per_grade", {2, 4, 6}},
       {"diamond_per_grade", {{"spd", 30}, {"hit", 0}, {"dodge", Json::array()}, {"crit_rate", nullptr}}}});
  EXPECT_EQ(figure(34005), (Fig{{"res_fire", 2}}));
  EXPECT_EQ(figure(34016), (Fig{{"res_fire", 4}}));
  EXPECT_EQ(figure(34137), (Fig{{"res_fire", 6}}));
  EXPECT_EQ(figure(36003), (Fig{{"spd", 60}}));       // a grade-2 Purple
  EXPECT_EQ(figure(35014), (Fig{{"crit_rate", 2}}));  // null: the default figure
  EXPECT_EQ(figure(35022), (Fig{{"hit", 0}}));
  // An empty list for a diamond key means 0, whereas an empty resist_per_grade further down falls
  // back to the default figures.
  EXPECT_EQ(figure(36004), (Fig{{"dodge", 0}}));
  EXPECT_EQ(figure(35140), (Fig{{"counter_dmg", 26}}));  // untouched keys keep theirs

  rules_file({{"resist_per_grade", Json::array()},
              {"diamond_per_grade", {{"combo_count", 5}}},
              {"sockets", 4},
              {"other", 1}});
  EXPECT_EQ(figure(34137), (Fig{{"res_fire", 13}}));
  // combo_count stays capped at 3: 5 per grade would already give 5 at grade 1.
  EXPECT_EQ(figure(35006), (Fig{{"combo_count", 3}}));
  // The rules keep the number as written, and only socket_count() applies the limit, so seating
  // code has to ask the latter.
  EXPECT_EQ(rules()->sockets, 4);
  EXPECT_EQ(rules()->socket_count(), SOCKETS_MAX) << "no piece seats more than the push carries";
}

// Four values have the wrong type: the resist list, spd, the imperfect bands and sockets. Each
// falls back alone, so `hit` beside the bad `spd` and the later max_grade still take effect.
TEST_F(GemsTest, BadValuesKeepTheirKeysDefaultWithOneWarning) {
  test::LogCapture log;
  rules_file({{"resist_per_grade", "many"},
              {"diamond_per_grade", {{"spd", "fast"}, {"hit", 3}}},
              {"stardust_rates", {{"imperfect", 7}}},
              {"sockets", Json::array({1})},
              {"max_grade", 9}});
  const auto r = rules();
  EXPECT_EQ(r->resist_per_grade, Rules::defaults().resist_per_grade);
  EXPECT_EQ(r->diamond_per_grade.at("spd"), Rules::defaults().diamond_per_grade.at("spd"));
  EXPECT_EQ(r->diamond_per_grade.at("hit"), (DiamondFigure{3, {}}));
  EXPECT_EQ(r->stardust_rates, Rules::defaults().stardust_rates);
  EXPECT_EQ(r->sockets, 3);
  EXPECT_EQ(r->max_grade, 9);
  int warnings = 0;
  for (const auto& line : log.lines()) warnings += line.logger == "ks2.gems" && line.level == "warning";
  EXPECT_EQ(warnings, 4);
  for (int i = 0; i < 5; ++i) (void)figure(36003);
  // The second count drops the level filter, so anything more from this logger, at any level,
  // would fail it.
  warnings = 0;
  for (const auto& line : log.lines()) warnings += line.logger == "ks2.gems";
  EXPECT_EQ(warnings, 4) << "a bad value is told once, at load, never on every call";
}

TEST_F(GemsTest, BrokenMissingAndChangedFiles) {
  test::LogCapture log;
  EXPECT_EQ(*rules(), Rules::defaults()) << "no file: the defaults";
  put("gems.json", "{not json");
  EXPECT_EQ(*rules(), Rules::defaults());
  // The repeated read is deliberate: it shows that a failed parse is remembered and not logged
  // again.
  EXPECT_EQ(*rules(), Rules::defaults());
  int told = 0;
  for (const auto& line : log.lines())
    told += line.text.find("gems.json unreadable -- the defaults stand") != std::string::npos;
  EXPECT_EQ(told, 1) << "logged once until the file changes";
  // Valid JSON that is not an object also leaves the defaults standing.
  put("gems.json", "[1, 2]");
  EXPECT_EQ(*rules(), Rules::defaults());
  rules_file({{"max_grade", 8}});
  EXPECT_EQ(rules()->max_grade, 8);
  // This compares the pointers themselves, not the contents, so a copy made per call would fail.
  EXPECT_EQ(rules(), rules()) << "one shared map until the file changes";
  remove("gems.json");
  EXPECT_EQ(rules()->max_grade, 11);
  // The path in the environment is honoured after earlier loads, so it must not be fixed at the
  // first read.
  test::ScopedEnv env("KS2_GEMS_PATH", (dir / "elsewhere.json").string());
  dir.write("elsewhere.json", R"({"max_grade": 4})");
  EXPECT_EQ(rules()->max_grade, 4);
}

// The defaults written out must read back equal with no problem reported, so to_document may only
// write shapes that from_document accepts.
TEST_F(GemsTest, DocumentRoundTrip) {
  std::vector<std::string> problems;
  EXPECT_EQ(Rules::from_document(Rules::defaults().to_document(), problems), Rules::defaults());
  EXPECT_TRUE(problems.empty());
}

TEST_F(GemsTest, Labels) {
  put_items("items.json", Json::array({entry(34027, "Black Gem"), entry(35003, "Red Diamond")}));
  EXPECT_EQ(label(34027), "Black Gem G3");
  EXPECT_EQ(label(35003), "Red Diamond G1");
  // The grade suffix comes from the id, not the item entry: 34028 has no name but still shows G3,
  // while 77777 is no gem and gets no suffix.
  EXPECT_EQ(label(77777), "Unknown Item");
  EXPECT_EQ(label(34028), "Unknown Item G3");
  const struct {
    Int id;
    const char* line;
  } cases[] = {{34060, "+6 Fire Resistance"},
               {35014, "+2% Critical Rate"},
               {35039, "+2 Combo Count"},
               {36003, "+40 Speed"},
               {21057, ""}};
  for (const auto& c : cases) EXPECT_EQ(figure_label(c.id), c.line) << c.id;
  EXPECT_EQ(key_label("death"), "Death Resistance");
  // Labels can't be derived from the key's spelling: res_light reads as Flash. A key without a
  // label is returned as it stands.
  EXPECT_EQ(key_label("res_light"), "Flash Resistance");
  EXPECT_EQ(key_label("luck"), "luck");
}

}  // namespace
}  // namespace ks2::rules::gems
