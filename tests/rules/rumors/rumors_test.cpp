/*
 * Exercises the rumour rules: the fixed table of scrolls, the texts built from it, and the life of
 * a rumour record. A record starts at its spread time and can be told to those who have not heard
 * it; it dies after 3600 seconds unless enough people believe it, and a believed one has no time
 * limit. The tests pass the present time in as t. The number of believers needed is read once from
 * the environment and held until a reset.
 */
#include "rules/rumors/rumors.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "rules/announcements.h"
#include "tests/support/temp_dir.h"

namespace ks2::rules::rumors {
namespace {

using core::Json;

class RumorsTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::reset(); }
  void TearDown() override { testing::reset(); }
  // Declared before the two variables because the path below is built from it. Both are in place
  // before SetUp runs, so what is read after its reset comes from these values.
  test::TempDir dir;
  // No owner's texts: the announcements read their defaults.
  test::ScopedEnv announcements{"KS2_ANNOUNCEMENTS_PATH", (dir / "none.json").string()};
  test::ScopedEnv believers{"KS2_RUMOR_BELIEVERS", std::nullopt};
};

Json record(double spread, int believers = 0, bool believed = false, Json heard = Json::array()) {
  return Json{{"spread", spread}, {"heard", heard}, {"believers", believers}, {"believed", believed}};
}

TEST_F(RumorsTest, TableRowsAndLookups) {
  ASSERT_EQ(RUMORS().size(), 11u);
  EXPECT_EQ(RUMORS().front().item, SURVIVAL_RUMOR);
  for (const Row& row : RUMORS()) EXPECT_TRUE(ready(row.item)) << row.item;
  EXPECT_FALSE(ready(22012));
  EXPECT_EQ(spec(22012), nullptr);
  EXPECT_EQ(for_fight(9006), 22008);
  EXPECT_EQ(for_fight(9199), 22008);
  EXPECT_EQ(for_fight(9155), 22011);
  EXPECT_EQ(for_fight(0), std::nullopt);
  EXPECT_EQ(for_fight(9118), std::nullopt);
  // The two fight rumours cover ten fights; 22001 and a number with no row give 1.
  EXPECT_EQ(fight_count(22008), 10);
  EXPECT_EQ(fight_count(22011), 10);
  EXPECT_EQ(fight_count(22001), 1);
  EXPECT_EQ(fight_count(1), 1);
  // 22002 to 22005 map in order to titles 86 to 89; 0 means no title.
  for (std::int64_t item = 22002; item <= 22005; ++item) EXPECT_EQ(title_of(item), 86 + item - 22002);
  EXPECT_EQ(title_of(22001), 0);
  EXPECT_EQ(title_of(5), 0);
  // The wild drops: every scroll outside the shop's, ascending.
  std::vector<std::int64_t> wild;
  // WILD_DROPS is compared as it stands, so it must hold every table row outside SHOP_SCROLLS and
  // already be in ascending order. A new row has to go into one of the two lists.
  for (const Row& row : RUMORS()) {
    if (std::find(SHOP_SCROLLS.begin(), SHOP_SCROLLS.end(), row.item) == SHOP_SCROLLS.end())
      wild.push_back(row.item);
  }
  std::sort(wild.begin(), wild.end());
  EXPECT_EQ(wild, std::vector<std::int64_t>(WILD_DROPS.begin(), WILD_DROPS.end()));
  EXPECT_EQ(code_line(CODE_GONE), "That rumour has already died down.");
  EXPECT_EQ(code_line(CODE_VOTED), std::nullopt);
  EXPECT_EQ(code_line(CODE_LIST), std::nullopt);
}

TEST_F(RumorsTest, Lines) {
  // The name goes between #Y and #E. An item with no row gets a general sentence, not an error.
  EXPECT_EQ(line(22001, "Mira"), "I heard #YMira#E was going to get double rewards from the Survival Quest!");
  EXPECT_EQ(line(1, "Mira"), "I heard something about #YMira#E.");
  EXPECT_EQ(line(22011, "Mira"), "I heard #YMira#E was going to get double experience from fighting " +
                                     std::string(SECOND_BOSS) + "!");
  EXPECT_EQ(fights_left_line(22008, 1),
            "The " + std::string(FIRST_BOSS) + " rumour doubles your experience for 1 more fight.");
  EXPECT_EQ(fights_left_line(22008, 2),
            "The " + std::string(FIRST_BOSS) + " rumour doubles your experience for 2 more fights.");
  // Zero and below both read as over, and an item with no row loses only its name.
  EXPECT_EQ(fights_left_line(22008, 0), "The " + std::string(FIRST_BOSS) + " rumour has run its course.");
  EXPECT_EQ(fights_left_line(7, -1), "The rumour has run its course.");
  EXPECT_EQ(came_line(22001, "Mira"),
            "#YMira#E has had their rumour come true! Their party has received double gold from the Survival "
            "Test!");
  EXPECT_EQ(came_line(1, "Mira"), "");  // no such announcement
}

TEST_F(RumorsTest, TheHourAndTheVoters) {
  const double t = 1'000'000;
  // The hour is half open: an age of 3599.5 is live, 3600 is not. A spread time ahead of t gives a
  // negative age, which is live too.
  EXPECT_TRUE(is_live(record(t - 3599.5), t));
  EXPECT_TRUE(hearable(record(t - 3599.5), 9, t));
  EXPECT_FALSE(is_live(record(t - 3600), t));
  EXPECT_FALSE(hearable(record(t - 3600), 9, t));
  EXPECT_TRUE(is_live(record(t + 50), t));  // spread ahead of the clock
  EXPECT_TRUE(is_live(record(t - 7 * 86400, 5, true), t));
  EXPECT_FALSE(hearable(record(t - 10, 5, true), 9, t));  // believed: no longer told
  const Json doubted = record(t - 10, 0, false, Json::array({4}));
  EXPECT_FALSE(hearable(doubted, 4, t));
  EXPECT_TRUE(hearable(doubted, 5, t));
  // With spread 0 the age at 100.0 is 100 seconds, inside the hour; at t it would be 1,000,000 and
  // the record dead.
  EXPECT_TRUE(is_live(Json::object(), 100.0));  // every key defaults: spread 0
  EXPECT_THROW(hearable(Json{{"spread", t}, {"heard", Json::array({"x"})}}, 1, t), core::ValueError);
}

TEST_F(RumorsTest, StandingLines) {
  const double t = 1'000'000;
  const std::string survival = "The Survival Quest rumour: ";
  // Two believers 18 minutes in.
  EXPECT_EQ(standing_line(22001, record(t - 18 * 60, 2), t),
            survival + "2 of 5 believe it, 3 more needed (42 min left).");
  struct Case {
    double age;
    std::string minutes;
  };
  // Minutes left round up and stop at 1: 61 seconds left give 2, 1 second gives 1, and past the
  // hour it is still 1.
  for (const Case& c :
       {Case{0, "60"}, Case{3600 - 61, "2"}, Case{3599, "1"}, Case{3600, "1"}, Case{9000, "1"}}) {
    EXPECT_NE(standing_line(22001, record(t - c.age), t).find("(" + c.minutes + " min left)"),
              std::string::npos)
        << c.age;
  }
  EXPECT_NE(standing_line(22001, record(t, 7), t).find("7 of 5 believe it, 0 more needed"),
            std::string::npos);
  // A believed record is described by its fights_left when it has one; without it the line says
  // the rumour waits.
  Json fighting = record(t, 5, true);
  fighting["fights_left"] = 1;
  EXPECT_EQ(standing_line(22008, fighting, t),
            "The " + std::string(FIRST_BOSS) + " rumour is believed: 1 doubled fight left.");
  fighting["fights_left"] = 4;
  EXPECT_EQ(standing_line(22008, fighting, t),
            "The " + std::string(FIRST_BOSS) + " rumour is believed: 4 doubled fights left.");
  EXPECT_EQ(standing_line(22001, record(t, 5, true), t),
            "The Survival Quest rumour is believed and waits to come true.");
  EXPECT_EQ(standing_line(1, record(t), t).rfind("The rumour: ", 0), 0u);
}

TEST_F(RumorsTest, StandingRowsOldestFirst) {
  const double t = 1'000'000;
  // 22003 and 22007 are equally old, so the smaller item comes first although it is written
  // second. The last number of a row is what is missing to 5: 22001 has 4 believers and needs 1.
  const Json held{{"22007", record(t - 100, 1)},
                  {"22003", record(t - 100, 2)},
                  {"22001", record(t - 500, 4)},
                  {"22004", record(t - 50, 5, true)},  // believed: left out
                  {"22005", record(t - 4000, 0)}};     // past its hour
  EXPECT_EQ(standing_rows(held, t), (std::vector<Standing>{{22001, 4, 1}, {22003, 2, 3}, {22007, 1, 4}}));
  EXPECT_TRUE(standing_rows(Json(), t).empty());
  EXPECT_TRUE(standing_rows(Json::object(), t).empty());
}

TEST_F(RumorsTest, BelieversFromTheEnvironment) {
  struct Case {
    std::optional<std::string> value;
    std::optional<std::int64_t> believers;  // nothing: the read fails
  };
  for (const Case& c : {Case{std::nullopt, 5}, Case{"", 5}, Case{"3", 3}, Case{" 7 ", 7}, Case{"many", {}},
                        Case{"4 more", {}}, Case{"2.5", {}}}) {
    test::ScopedEnv env("KS2_RUMOR_BELIEVERS", c.value);
    // The value is held after the first read, so each case must clear it. A bad value does not
    // fall back to 5: BELIEVERS() throws just as read_environment() does.
    testing::reset();
    if (c.believers) {
      EXPECT_EQ(BELIEVERS(), *c.believers) << c.value.value_or("unset");
    } else {
      EXPECT_THROW(read_environment(), core::ValueError) << *c.value;
      EXPECT_THROW(BELIEVERS(), core::ValueError) << *c.value;
    }
  }
  // Read once: a later change of the variable is not seen until a reset.
  test::ScopedEnv env("KS2_RUMOR_BELIEVERS", "2");
  testing::reset();
  EXPECT_EQ(BELIEVERS(), 2);
  test::ScopedEnv later("KS2_RUMOR_BELIEVERS", "9");
  EXPECT_EQ(BELIEVERS(), 2);
}

}  // namespace
}  // namespace ks2::rules::rumors
