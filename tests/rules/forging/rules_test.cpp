// The forging rules file over the defaults, the level ladder, ores and experience.
#include "rules/forging/rules.h"

#include <gtest/gtest.h>

#include "tests/support/item_tables.h"
#include "tests/support/temp_dir.h"

namespace ks2::rules::forging {
namespace {

using core::Json;

class ForgingRulesTest : public test::ItemTablesTest {
 protected:
  // The base fixture is set up before the reset, and torn down after the one in TearDown, so both
  // resets run while its tables are in place.
  void SetUp() override {
    test::ItemTablesTest::SetUp();
    testing::reset();
  }
  void TearDown() override {
    testing::reset();
    test::ItemTablesTest::TearDown();
  }
};

TEST_F(ForgingRulesTest, DefaultLadder) {
  // A level is one more than the number of thresholds reached: 499 reaches none and gives 1, 500
  // reaches one and gives 2. It stays within 1 to 13.
  const struct {
    Int exp, level;
  } levels[] = {{0, 1},    {499, 1},  {-5, 1},     {500, 2},    {999, 2},
                {1000, 3}, {2250, 4}, {49999, 12}, {50000, 13}, {9000000, 13}};
  for (const auto& c : levels) EXPECT_EQ(level_for_exp(c.exp), c.level) << c.exp;
  const struct {
    Int level;
    std::optional<Int> exp;
  } thresholds[] = {{1, 0}, {0, 0}, {-1, 0}, {2, 500}, {13, 50000}, {14, 50000}};
  for (const auto& c : thresholds) EXPECT_EQ(exp_for_level(c.level), c.exp) << c.level;
  // The next threshold is strictly above the experience, so 500 gives 1000 and not itself. At the
  // top there is none, which is nullopt and not 0.
  const struct {
    Int exp;
    std::optional<Int> next;
  } nexts[] = {{0, 500}, {500, 1000}, {32000, 50000}, {50000, std::nullopt}, {70000, std::nullopt}};
  for (const auto& c : nexts) EXPECT_EQ(next_threshold(c.exp), c.next) << c.exp;
  EXPECT_EQ(ore_for(0), 31002);
  EXPECT_EQ(ore_for(1), 31002);
  // Ores run on from 31002 by level: 31002 + 12 = 31014 for level 13. Levels outside the ladder
  // take the nearest end.
  EXPECT_EQ(ore_for(13), 31014);
  EXPECT_EQ(ore_for(20), 31014);
  EXPECT_EQ(craft_levels(5), (std::vector<Int>{5, 4, 3, 2, 1}));
  EXPECT_EQ(craft_levels(0), (std::vector<Int>{1}));
  EXPECT_EQ(craft_levels(20).size(), 13u);
  EXPECT_EQ(craft_exp(5, 5), 50);
  // A craft below the forger's own level earns nothing, and so does one above it.
  EXPECT_EQ(craft_exp(5, 4), 0);
  EXPECT_EQ(craft_exp(5, 6), 0);
  EXPECT_EQ(type_code("boots"), 4u);
  // Type names match by case. Code 0 stands for an unknown type and reads back as an empty name.
  EXPECT_EQ(type_code("Boots"), 0u);
  EXPECT_EQ(type_of_code(2), "armor");
  EXPECT_EQ(type_of_code(0), "");
  EXPECT_EQ(type_of_code(5), "");
}

TEST_F(ForgingRulesTest, FileOverTheDefaults) {
  put_json("forging.json", {{"_note", "tuned"},
                            {"exp_per_craft", 75},
                            {"levels", {1000, 500}},
                            {"ores", {{"5", 40000}}},
                            {"ores_per_craft", -3}});
  EXPECT_EQ(exp_per_craft(), 75);
  // 600 passes 500 but not 1000, so one threshold counts and the level is 2. A walk that stopped
  // at the first unmet entry would give 1.
  EXPECT_EQ(level_for_exp(600), 2) << "the thresholds are counted, not walked in order";
  EXPECT_EQ(level_for_exp(1000), 3);
  EXPECT_EQ(ore_for(5), 40000);
  // The ores in the file are laid over the defaults level by level, so level 6 keeps its own.
  EXPECT_EQ(ore_for(6), 31007);
  EXPECT_EQ(ores_per_craft(), 1);
  EXPECT_EQ(holy_stone(), 31014);
  Json long_ladder = Json::array();
  for (int i = 1; i <= 20; ++i) long_ladder.push_back(i * 10);
  put_json("forging.json", {{"levels", long_ladder}, {"exp_per_craft", 0}});
  // Twenty thresholds are reached, but the level stops at 13. An exp_per_craft of 0 is kept, while
  // the negative ore count above is raised to 1.
  EXPECT_EQ(level_for_exp(1000000), 13);
  EXPECT_EQ(exp_per_craft(), 0);
}

TEST_F(ForgingRulesTest, AnEmptyLadderGivesNothing) {
  put_json("forging.json", {{"levels", Json::array()}});
  EXPECT_EQ(level_for_exp(1000000), 1);
  EXPECT_EQ(exp_for_level(1), 0);
  EXPECT_EQ(exp_for_level(2), std::nullopt);
  EXPECT_EQ(exp_for_level(13), std::nullopt);
  EXPECT_EQ(next_threshold(0), std::nullopt);
  put_json("forging.json", {{"levels", {500}}});
  EXPECT_EQ(exp_for_level(9), 500) << "a short ladder gives its last entry";
}

TEST_F(ForgingRulesTest, BadFilesAndBadValues) {
  test::LogCapture log;
  put("forging.json", "[1, 2]");
  EXPECT_EQ(*rules(), Rules::defaults());
  put("forging.json", "{oops");
  EXPECT_EQ(*rules(), Rules::defaults());
  // The second read of the same broken file must not warn again. Two bad contents therefore give
  // two warnings over three reads.
  EXPECT_EQ(*rules(), Rules::defaults());
  int told = 0;
  for (const auto& line : log.lines()) told += line.text.find("forging.json unreadable") != std::string::npos;
  EXPECT_EQ(told, 2) << "once per change of the file";
  log.clear();
  put_json("forging.json", {{"levels", {500, "lots"}},
                            {"exp_per_craft", "many"},
                            {"ores", {{"3", "iron"}, {"4", 9}}},
                            {"holy_craft", {{"1", 5}, {"2", {{"gold", 7}}}}},
                            {"ranks", 3}});
  const auto r = rules();
  // One bad entry throws out the whole list of levels, while in the ore table just the bad level
  // falls back.
  EXPECT_EQ(r->levels, Rules::defaults().levels);
  EXPECT_EQ(r->exp_per_craft, 50);
  EXPECT_EQ(r->ores.at(3), 31004);
  EXPECT_EQ(r->ores.at(4), 9);
  EXPECT_EQ(r->holy_craft.at(1), Rules::defaults().holy_craft.at(1));
  // An entry from the file replaces the default entry whole: the three fields it leaves out are
  // unset, not filled in from the defaults.
  EXPECT_EQ(r->holy_craft.at(2), (CostEntry{std::nullopt, std::nullopt, std::nullopt, 7}));
  EXPECT_EQ(r->ranks, Rules::defaults().ranks);
  for (int i = 0; i < 3; ++i) (void)level_for_exp(100);
  // The five are "lots", "many", "iron", the 5 under holy_craft and the 3 under ranks. The lookups
  // above add none.
  EXPECT_EQ(log.lines().size(), 5u) << "one warning per bad value, at load only";
  put_json("forging.json", {{"exp_per_craft", 60}});
  EXPECT_EQ(exp_per_craft(), 60);
  remove("forging.json");
  EXPECT_EQ(exp_per_craft(), 50);
}

TEST_F(ForgingRulesTest, DocumentRoundTrip) {
  std::vector<std::string> problems;
  EXPECT_EQ(Rules::from_document(Rules::defaults().to_document(), problems), Rules::defaults());
  EXPECT_TRUE(problems.empty());
}

}  // namespace
}  // namespace ks2::rules::forging
