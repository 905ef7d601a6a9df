// Monsters at a level, skill loadouts, level rolls with their draws, level gaps and the
// capture chance, as tables of worked figures.
#include <gtest/gtest.h>

#include <cmath>

#include "core/error.h"
#include "server/combat/encounters.h"
#include "tests/support/skills_catalog.h"
#include "tests/support/temp_dir.h"

namespace ks2::server::combat {
namespace {

using rules::rng::Scripted;

TEST(CombatMonsters, InstancesOfBothForms) {
  const Json growing =
      Json::parse(R"({"id": 3, "name": "Wolf", "file": 7, "base": {"hp": 40, "atk": 9, "spd": 7,
      "exp": 12}, "growth": {"hp": 6.5, "atk": 1.5}, "resist": {"fire": 5}})");
  const Json flat = Json::parse(R"({"id": 4, "level": 7, "hp": 500, "atk": 50})");
  struct Case {
    Json def;
    std::int64_t level;
    std::int64_t want_level;
    Json want;  // figures expected on the instance
  };
  // A growing figure is base + growth * (level - 1), with halves going to the even number: Wolf hp
  // at level 4 is 40 + 6.5 * 3 = 59.5, so 60, but at level 2 it is 46.5, so 46. Negative results
  // stop at 0 and huge ones at INT64_MAX. A flat definition ignores the requested level and keeps
  // its own, or 1 if it has none.
  const Case cases[] = {
      {growing, 4, 4, {{"hp", 60}, {"atk", 14}, {"spd", 7}, {"exp", 12}}},  // 59.5 -> 60, 13.5 -> 14
      {growing, 0, 1, {{"hp", 40}, {"atk", 9}, {"spd", 7}, {"exp", 12}}},
      {growing, -5, 1, {{"hp", 40}, {"atk", 9}}},
      {growing, 2, 2, {{"hp", 46}, {"atk", 10}}},  // 46.5 -> 46, 10.5 -> 10
      {flat, 30, 7, {{"hp", 500}, {"atk", 50}}},
      {Json::parse(R"({"id": 5, "hp": 9})"), 30, 1, {{"hp", 9}}},
      {Json::parse(R"({"base": {"hp": 10}, "growth": {"atk": 2}})"),
       3,
       3,
       {{"atk", 5}, {"spd", 1}, {"exp", 1}}},
      {Json::parse(R"({"base": {"mp": 0}, "growth": {"mp": -3}})"), 5, 5, {{"mp", 0}}},
      {Json::parse(R"({"base": {"mp": 10}, "growth": {"mp": 2}})"), 3, 3, {{"mp", 14}}},
      {Json::parse(R"({"base": {"hp": 10}, "mp": 77})"), 3, 3, {{"mp", 77}}},
      {Json::parse(R"({"base": {"hp": 1}, "growth": {"hp": 1e300}})"), 3, 3, {{"hp", INT64_MAX}}},
  };
  for (const Case& c : cases) {
    const Json m = monster_instance(c.def, c.level);
    EXPECT_EQ(m["level"], c.want_level) << c.def.dump();
    // Just the listed keys are compared, so a row can leave out figures that are not its point.
    for (const auto& [key, value] : c.want.items()) EXPECT_EQ(m[key], value) << c.def.dump() << " " << key;
  }
  const Json m = monster_instance(growing, 4);
  // The instance is a copy of the definition with figures added, so fields such as resist and file
  // must come through unchanged.
  EXPECT_EQ(m["base"], growing["base"]) << "the growing form stays recognisable";
  EXPECT_EQ(m["resist"], growing["resist"]);
  EXPECT_EQ(m["file"], 7);
  // A definition that mentions mp nowhere gets no mp key, unlike atk, spd and exp, which the table
  // shows starting from 1.
  EXPECT_FALSE(monster_instance(Json::parse(R"({"base": {}})"), 2).contains("mp"));
  EXPECT_THROW(monster_instance(Json::parse(R"({"base": {"hp": "lots"}})"), 2), core::ValueError);
}

TEST(CombatMonsters, LoadoutsHoldOnlyKnownSkills) {
  test::SkillCatalog catalog;
  catalog.write(Json::parse(R"([{"id": 5, "name": "Bite"}, {"id": 6, "name": "Howl"}])"));
  // Skill 999 is not in the catalog and is dropped, and a skill_level of 0 is raised to 1.
  EXPECT_EQ(monster_loadout(Json::parse(R"({"skills": [5, 999], "skill_level": 0})")),
            (std::map<std::int64_t, std::int64_t>{{5, 1}}));
  // Ids given as text are accepted, and one skill_level applies to the whole list.
  EXPECT_EQ(monster_loadout(Json::parse(R"({"skills": [6, "5"], "skill_level": 4})")),
            (std::map<std::int64_t, std::int64_t>{{5, 4}, {6, 4}}));
  EXPECT_TRUE(monster_loadout(Json::parse(R"({"name": "Rat"})")).empty());
  // Rewriting the catalog checks that a loadout follows the current table: skill 5 was accepted a
  // moment ago and must now disappear.
  catalog.write(Json::parse(R"([{"id": 6, "name": "Howl"}])"));
  EXPECT_EQ(monster_loadout(Json::parse(R"({"skills": [5, 6]})")),
            (std::map<std::int64_t, std::int64_t>{{6, 1}}))
      << "a skill the table dropped is never cast";
}

TEST(CombatMonsters, LevelRollsAndTheirDraws) {
  // Each case feeds scripted draws and lists the calls expected on the generator; an empty list
  // means the level is settled without drawing.
  struct Case {
    const char* table;
    std::optional<std::int64_t> player;
    std::vector<Scripted::Value> script;
    std::int64_t want;
    std::vector<std::string> calls;
  };
  const std::vector<std::string> weighted{"random()"};
  // The weighted roll adds an offset of -1 to +2 to the player's level and then holds the sum
  // inside the range. Player 6 with 0.99 reaches 8 and is cut to 6; player 50 with 0.0 gives 49,
  // cut to 20. An unknown bias rolls weighted, and a missing player rolls evenly even under
  // "exact": 10 + 4 = 14 from below(11), as the range holds 11 levels.
  const std::vector<Case> cases = {
      {R"({"level_range": [10, 20]})", 50, {0.0}, 20, weighted},
      {R"({"level_range": [10, 20]})", 1, {0.99}, 10, weighted},
      {R"({"level_range": [1, 6]})", 1, {0.0}, 1, weighted},   // offset -1 (u below 0.15)
      {R"({"level_range": [1, 6]})", 1, {0.54}, 1, weighted},  // offset 0
      {R"({"level_range": [1, 6]})", 1, {0.55}, 2, weighted},  // offset +1
      {R"({"level_range": [1, 6]})", 1, {0.85}, 3, weighted},  // offset +2
      {R"({"level_range": [1, 6]})", 6, {0.99}, 6, weighted},
      {R"({"level_range": [10, 20], "level_bias": "exact"})", 15, {}, 15, {}},
      {R"({"level_range": [10, 20], "level_bias": "exact"})",
       std::nullopt,
       {std::uint64_t{4}},
       14,
       {"below(11)"}},
      {R"({"level_range": [10, 20], "level_bias": "uniform"})", 50, {std::uint64_t{0}}, 10, {"below(11)"}},
      {R"({"level_range": [10, 20], "level_bias": "sideways"})", 12, {0.6}, 13, weighted},
      {R"({})", 40, {0.9}, 1, weighted},
      {R"({})", std::nullopt, {std::uint64_t{0}}, 1, {"below(1)"}},
      {R"({"level_range": [9, 3]})", 5, {0.5}, 9, weighted},  // low above high: low
      {R"({"level_range": [9, 3], "level_bias": "exact"})", 5, {}, 9, {}},
      {R"({"level_range": [9, 3], "level_bias": "uniform"})", 5, {}, 9, {}},
      {R"({"level_range": ["10", 20.7]})", 30, {0.5}, 20, weighted},
  };
  for (const Case& c : cases) {
    Scripted rng(c.script);
    EXPECT_EQ(roll_level(Json::parse(c.table), c.player, &rng), c.want) << c.table;
    // The draws matter as much as the level: one call too many or too few would shift every later
    // roll taken from the same generator.
    EXPECT_EQ(rng.calls(), c.calls) << c.table;
  }
  // A range needs both ends, so a single number is an error and is not read as a fixed level.
  EXPECT_THROW(roll_level(Json::parse(R"({"level_range": [1]})"), 1), core::ValueError);
}

TEST(CombatMonsters, GapsAndCaptureChance) {
  test::ScopedEnv per{"KS2_LEVEL_GAP_PER_LEVEL", std::nullopt};
  test::ScopedEnv curve{"KS2_OVER_GAP_CURVE", std::nullopt};
  test::ScopedEnv over{"KS2_OVER_GAP_PER_LEVEL", std::nullopt};
  // reset() follows each change of the environment in this test, so that the next figures are
  // worked out from the new settings.
  testing::reset();
  struct Figure {
    double got;
    double want;
  };
  // Each level of gap multiplies by 1.05, and the gap stops counting at 20 levels: level_gap(30,
  // 10) is 1.05^20 = 2.6533, and level_gap(10, 40) is its inverse, 0.3769. over_gap uses 1.08 per
  // level upward and stops at 30, so a gap of 40 gives 1.08^30 = 10.0627. The INT64 rows have a
  // difference that does not fit 64 bits and must still land on the cap. Capture chances stay
  // between 0.02 and 0.95.
  const Figure figures[] = {
      {level_gap(30, 10), 2.6533},
      {level_gap(10, 40), 0.3769},
      {level_gap(5, 5), 1.0},
      {level_gap(6, 5), 1.05},
      {over_gap(50, 10), 10.0627},
      {over_gap(20, 10), 2.1589},
      {over_gap(11, 10), 1.08},
      {over_gap(10, 15), std::pow(1.05, -5)},
      {level_gap(INT64_MAX, INT64_MIN), 2.6533},
      {over_gap(INT64_MIN, INT64_MAX), 0.3769},
      {catch_chance(10, 10), 0.4609},
      {catch_chance(10, 10, 2.0), 0.9217},
      {catch_chance(10, 10, 0.0), 0.02},
      {catch_chance(200, 1), 0.02},
      {catch_chance(1, 100), 0.95},
      {catch_chance(6, 10), 0.5},
      {catch_chance(20, 10), 0.3661},
      {catch_chance(40, 10), 0.2086},
      {catch_chance(-20, 10), 0.7349},
  };
  // The wanted figures are written to four decimals, so the tolerance is half a unit of the last
  // one.
  for (std::size_t i = 0; i < std::size(figures); ++i)
    EXPECT_NEAR(figures[i].got, figures[i].want, 5e-5) << i;

  test::ScopedEnv linear{"KS2_OVER_GAP_CURVE", "linear"};
  testing::reset();
  // The linear curve adds 0.08 per level where the default multiplies: 1 + 0.08 * 30 = 3.4, with
  // the same cap of 30 levels.
  EXPECT_NEAR(over_gap(50, 10), 3.4, 1e-12);
  EXPECT_NEAR(over_gap(20, 10), 1.8, 1e-12);
  // The curve setting shapes the upward side alone; below the gap the factor is still a power of
  // 1.05.
  EXPECT_DOUBLE_EQ(over_gap(10, 15), std::pow(1.05, -5));

  for (const char* bad : {"", "fast", "0", "-1.05"}) {
    // The override ends with each pass of the loop, so one broken value cannot leak into the next.
    test::ScopedEnv broken{"KS2_LEVEL_GAP_PER_LEVEL", bad};
    testing::reset();
    EXPECT_THROW(level_gap(1, 2), core::ValueError) << "\"" << bad << "\" stops the rules";
  }
  // The last reset() in the loop ran under a broken value, so another is needed once that override
  // is gone.
  testing::reset();
  EXPECT_DOUBLE_EQ(level_gap(5, 5), 1.0);
  EXPECT_DOUBLE_EQ(catch_chance(10, 10, 0.0), 0.02);
}

}  // namespace
}  // namespace ks2::server::combat
