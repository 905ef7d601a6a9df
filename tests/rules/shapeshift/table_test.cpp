/*
 * Checks the shapes table and what is computed from it: the catalog of potions, the tuning knobs,
 * the duration, and the bonuses and sheet of a character in a shape. Most tests write a table into
 * the scratch folder and then ask the lookups, which load the file when they need it. The reload
 * test depends on each write carrying a new file time. Times for a running shape are passed in as
 * numbers, so no test waits on a clock.
 */
#include "rules/shapeshift/table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "core/error.h"
#include "rules/common/data_dir.h"
#include "rules/items/families.h"
#include "rules/shapeshift/shape.h"
#include "tests/rules/shapeshift/fixture.h"

namespace ks2::rules::shapeshift {
namespace {

using core::Json;

TEST_F(ShapesTest, PotionCatalog) {
  write(table());
  EXPECT_TRUE(is_potion(5001));
  EXPECT_EQ(potion(5001)->form, "Revavid Ezede");
  EXPECT_EQ(potion(5001)->grade, 2);
  // No sheet, or only half of the pair: no potion anywhere.
  for (std::int64_t dead : {5100, 5101, 5102, 5103}) {
    EXPECT_FALSE(is_potion(dead)) << dead;
    EXPECT_FALSE(potions().contains(dead)) << dead;
  }
  EXPECT_TRUE(is_potion(5004));  // no "files": live
  // These are 5001 to 5005 with 5200 and 5201.
  EXPECT_EQ(potions().size(), 7u);
  EXPECT_EQ(of_grade(2), (std::vector<std::int64_t>{5001, 5002}));
  // A potion without a grade counts as grade 0.
  EXPECT_EQ(of_grade(0), (std::vector<std::int64_t>{5004, 5005}));
  EXPECT_TRUE(of_grade(6).empty());
  EXPECT_EQ(saints(), (std::vector<std::int64_t>{5005, 5004, 5005}));  // file order, dead ones dropped
  EXPECT_EQ(race_potions().at(5100),
            (std::pair<std::int64_t, std::int64_t>{2, 1}));  // not checked for liveness
  // A knob missing from the file gives the caller's default, while one that is present wins over
  // it, as 7 does over 10.
  EXPECT_EQ(knob("tripod_chance", 0.15), Json(0.15));
  EXPECT_EQ(knob("tripod_charges", 10), Json(7));
  EXPECT_EQ(knob("nothing", Json()), Json());
}

TEST(ShapeTimer, TheTimedEffectsRowOfARunningShape) {
  const auto row = std::find_if(items::TIMED_EFFECTS.begin(), items::TIMED_EFFECTS.end(),
                                [](const items::TimedEffect& t) { return t.id == EFFECT_ID; });
  ASSERT_NE(row, items::TIMED_EFFECTS.end());
  EXPECT_EQ(row->field, "shape");
  EXPECT_EQ(row->icon, POTION_ICON);
  EXPECT_EQ(POTION_ICON, 344);
}

TEST_F(ShapesTest, Durations) {
  write(Json::object());
  // The default is 300 minutes, which is 18000 seconds.
  EXPECT_EQ(duration_seconds(), 18000);
  write(Json{{"knobs", Json{{"duration_minutes", 90}}}}, 2);
  EXPECT_EQ(duration_seconds(), 5400);
  struct Case {
    std::string env;
    std::int64_t seconds;
  };
  // An empty variable falls back to the knob's 90 minutes. Results are at least 1 second and are
  // capped at 10^15. Halves round to the even second: 0.125 minutes is 7.5 and gives 8, while
  // 0.375 is 22.5 and gives 22.
  for (const Case& c : {Case{"", 5400}, Case{"0", 1}, Case{"-3", 1}, Case{"0.125", 8}, Case{"0.375", 22},
                        Case{"90.5", 5430}, Case{"1e300", 1'000'000'000'000'000}}) {
    test::ScopedEnv env("KS2_SHAPE_MINUTES", c.env);
    EXPECT_EQ(duration_seconds(), c.seconds) << c.env;
  }
  // A value that is not a number fails every call that reads it, saying what to set.
  for (const char* bad : {"five", "5 minutes", "0x10"}) {
    test::ScopedEnv env("KS2_SHAPE_MINUTES", bad);
    EXPECT_THROW(duration_seconds(), core::ValueError) << bad;
    // Called again because EXPECT_THROW does not hand over the exception whose text is checked.
    try {
      duration_seconds();
    } catch (const core::ValueError& e) {
      EXPECT_NE(std::string(e.what()).find("KS2_SHAPE_MINUTES must be a number of minutes"),
                std::string::npos);
    }
  }
}

TEST_F(ShapesTest, Norm) {
  // The rule itself: lower case, a to z only (the names keep their own letters).
  EXPECT_EQ(norm("Vivaz Urivu"), "vivazurivu");
  EXPECT_EQ(norm("Snake-Demon 2"), "snakedemon");
  EXPECT_EQ(norm("Zezar Odove"), "zezarodove");
  // Accented letters are dropped, not turned into plain ones, so both e's vanish.
  EXPECT_EQ(norm("\u00c9l\u00e9phant \u7206"), "lphant");
  EXPECT_EQ(norm(""), "");
}

TEST_F(ShapesTest, MissingBadAndChangedFiles) {
  {
    test::LogCapture log;
    EXPECT_FALSE(is_potion(5001));  // no file yet: empty, nothing said
    EXPECT_TRUE(log.lines().empty());
  }
  write(table());
  EXPECT_TRUE(is_potion(5001));
  std::filesystem::remove(dir / "shapes.json");
  EXPECT_TRUE(is_potion(5001));  // the last table read stays
  // Raised for every write below, so that each text arrives with a file time not used before.
  int stamp = 10;
  // Each text breaks one section of the table, by a wrong shape, by text that is no number, or by
  // a number that is too large.
  for (const std::string& bad :
       {std::string("[]"), std::string("{oops"), std::string(R"({"potions": {"x": {}}})"),
        std::string(R"({"potions": {"1": {"file": "sheet"}}})"),
        std::string(R"({"potions": {"1": {"stats": {"hp_pct": "lots"}}}})"),
        std::string(R"({"race": {"1": 3}})"), std::string(R"({"knobs": {"duration_minutes": "long"}})"),
        std::string(R"({"knobs": {"tripod_tiers": [{"grades": {"1": "x"}}]}})"),
        std::string(R"({"gifts": {"9": {"pick": "two"}}})"),
        std::string(R"({"forms": {"a": {"grades": {"one": 1}}}})"), std::string(R"({"saints": "all"})"),
        std::string(R"({"gifts": {"9": {"pick": 1e12}}})"),
        std::string(R"({"potions": {"1": {"file": 1, "bonus": {"atk": 1e15}}}})")}) {
    write(bad, ++stamp);
    test::LogCapture log;
    // A damaged file empties the table, unlike a removed one, which leaves the last table in
    // place. The duration is then the default again.
    EXPECT_FALSE(is_potion(5001)) << bad;
    EXPECT_EQ(duration_seconds(), 18000) << bad;
    EXPECT_TRUE(log.contains("shapes.json unreadable", "shapeshift")) << bad;
    log.clear();
    // A second lookup on the same damaged file logs nothing more.
    EXPECT_FALSE(is_potion(5001));
    EXPECT_FALSE(log.contains("unreadable")) << bad;
  }
  write(table(), ++stamp);
  EXPECT_TRUE(is_potion(5001));
}

TEST_F(ShapesTest, ShapeOnACharacter) {
  write(table());
  Json row{{"stats", Json{{"hp_pct", 10}, {"spd_pct", 5}}}, {"bonus", Json{{"atk", 20}, {"spd_pct", 3}}}};
  // The stats come first and the bonus is added by key, so spd_pct is 5 + 3 = 8.
  EXPECT_EQ(bonus_of(row), (Lines{{"hp_pct", 10}, {"spd_pct", 8}, {"atk", 20}}));
  // Fractions are cut toward zero, so -2.9 gives -2.
  EXPECT_EQ(bonus_of(Json{{"stats", Json{{"a", 2.9}, {"b", -2.9}}}}), (Lines{{"a", 2}, {"b", -2}}));
  EXPECT_TRUE(bonus_of(Json()).empty());
  EXPECT_TRUE(bonus_of(Json::object()).empty());
  // A shape that carries no figures of its own takes them from its potion's row in the table.
  EXPECT_EQ(bonus_of(Json{{"item", 5001}, {"file", 301}}),
            (Lines{{"hp_pct", 5}, {"atk_pct", 3}, {"atk", 200}}));
  EXPECT_TRUE(bonus_of(Json{{"item", 5100}, {"file", 1}}).empty());  // no longer a live potion
  EXPECT_TRUE(bonus_of(Json{{"file", 1}}).empty());

  const Json shaped{{"shape", Json{{"item", 5001}, {"file", 301}, {"until", 1000.0}}}, {"reduced", true}};
  EXPECT_NE(active(shaped), nullptr);
  EXPECT_EQ(left(shaped, 400.0), 600.0);
  EXPECT_FALSE(expired(shaped, 400.0));
  EXPECT_EQ(left(shaped, 1000.0), 0.0);
  // The end moment itself already counts as expired, and the time left never falls below 0.
  EXPECT_TRUE(expired(shaped, 1000.0));
  EXPECT_EQ(left(shaped, 1500.0), 0.0);
  // Whether a shape is active does not depend on time, so an expired one stays active until
  // something removes it.
  EXPECT_NE(active(shaped), nullptr);
  EXPECT_EQ(sheet_of(shaped), 301);  // the shape before the Reductive look
  // A file of 0, a list or null is no shape at all, and what is not a shape cannot expire either.
  for (const Json& none :
       {Json{{"shape", Json{{"file", 0}}}}, Json{{"shape", Json::array({1})}}, Json{{"shape", nullptr}}}) {
    EXPECT_EQ(active(none), nullptr) << none.dump();
    EXPECT_EQ(left(none, 1.0), 0.0);
    EXPECT_FALSE(expired(none, 1.0));
  }
  EXPECT_TRUE(expired(Json{{"shape", Json{{"file", 3}}}}, 0.0));  // no until: over from the start
  // For this class and gender the reduced sheet is 6 up to the first rebirth and 16 from the
  // second on.
  for (const auto& [reborn, sheet] : std::vector<std::pair<int, int>>{{0, 6}, {1, 6}, {2, 16}, {3, 16}}) {
    EXPECT_EQ(sheet_of(Json{{"reduced", true}, {"class", 2}, {"gender", 1}, {"reborn", reborn}}), sheet)
        << reborn;
  }
  // Without a shape or the reduced flag there is no special sheet.
  EXPECT_EQ(sheet_of(Json{{"class", 2}, {"reborn", 1}}), std::nullopt);
  EXPECT_EQ(sheet_of(Json()), std::nullopt);
}

}  // namespace
}  // namespace ks2::rules::shapeshift
