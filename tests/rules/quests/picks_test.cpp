/*
 * Rolls the person a quest points at, plain or by level band, and reads that pick back from the
 * quest entry to find its fight and rewards. A plain pick draws a target, fills up a suspect list
 * and shuffles it. A banded pick makes one draw among the rows that suit the level. Seals skip the
 * draw and take the row from the number already done. Scripted sources pin the order and bounds of
 * draws, since one more or less would shift every later result.
 */
#include "rules/quests/picks.h"

#include <gtest/gtest.h>

#include <set>

#include "core/error.h"
#include "tests/support/temp_dir.h"

namespace ks2::rules::quests {
namespace {

using core::Json;
using Scripted = rng::Scripted;

TEST(QuestPicks, PlainPicksDrawTargetThenSampleThenShuffle) {
  const Json five = Json::parse(R"({"pick": {"npcs": [10, 11, 12, 13, 14], "show": 3}})");
  // Five draws: index 2 of five picks 12, two draws fill the other two places from the four ids
  // left, and two more shuffle the three suspects.
  Scripted r{std::uint64_t{2}, std::uint64_t{3}, std::uint64_t{0}, std::uint64_t{2}, std::uint64_t{0}};
  const auto pick = roll_pick(five, 40, &r);
  ASSERT_TRUE(pick);
  EXPECT_EQ(pick->at("target"), 12);
  EXPECT_EQ(r.calls(),
            (std::vector<std::string>{"below(5)", "below(4)", "below(3)", "below(3)", "below(2)"}));
  // Collecting into a set proves the three suspects are distinct.
  std::set<std::int64_t> ids;
  for (const Json& s : pick->at("suspects")) ids.insert(s.get<std::int64_t>());
  EXPECT_EQ(ids.size(), 3u);
  EXPECT_TRUE(ids.count(12));

  rng::Pcg64Source seeded(7);
  struct Case {
    const char* def;
    std::size_t suspects;
  };
  // A missing or zero show means 3, a negative one still leaves the target, and a large one stops
  // at the ids available.
  const Case cases[] = {
      {R"({"pick": {"npcs": [7], "show": 3}})", 1},
      {R"({"pick": {"npcs": [1, 2, 3, 4, 5]}})", 3},
      {R"({"pick": {"npcs": [1, 2, 3, 4, 5], "show": 0}})", 3},
      {R"({"pick": {"npcs": [1, 2, 3, 4, 5], "show": -2}})", 1},
      {R"({"pick": {"npcs": [1, 2], "show": 9}})", 2},
      {R"({"pick": {"npcs": [4, 4, 9], "show": 3}})", 0 /* 2 or 3 */},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < 20; ++i) {
      const auto p = roll_pick(Json::parse(c.def), std::nullopt, &seeded);
      ASSERT_TRUE(p) << c.def;
      const Json& s = p->at("suspects");
      if (c.suspects) {
        EXPECT_EQ(s.size(), c.suspects) << c.def;
      }
      EXPECT_NE(std::find(s.begin(), s.end(), p->at("target")), s.end()) << "the target is always a suspect";
      if (!c.suspects) {
        // Ids equal to the target are not used as fillers. Target 4 drops the other 4 and leaves
        // only 9, making two suspects; target 9 keeps both 4s, making three.
        EXPECT_EQ(s.size(), p->at("target") == 4 ? 2u : 3u);
      }
    }
  }
  EXPECT_FALSE(roll_pick(Json::parse(R"({"pick": {}})")));
  EXPECT_THROW(roll_pick(Json::parse(R"({"pick": {"npcs": ["x"]}})")), core::ValueError);
  EXPECT_THROW(roll_pick(Json()), core::ValueError);
}

TEST(QuestPicks, BandedPicksByLevel) {
  struct Case {
    const char* what;
    const char* rows;
    std::optional<std::int64_t> level;
    std::vector<std::int64_t> candidates;
  };
  // If any row holds the level, only such rows are drawn among; otherwise the nearest ones are,
  // with ties kept. Level 25 is 5 above 20 and 5 below 30, so both rows enter. A row 1 away, like
  // [26, 40], is out once others fit. A row without levels loses to one that fits but beats one 7
  // away.
  const Case cases[] = {
      {"none fits: both 5 away",
       R"([{"npc": 1, "levels": [1, 20]}, {"npc": 2, "levels": [30, 40]}])",
       25,
       {1, 2}},
      {"two fit, a third does not",
       R"([{"npc": 1, "levels": [1, 30]}, {"npc": 2, "levels": [20, 50]}, {"npc": 3, "levels": [26, 40]}])",
       25,
       {1, 2}},
      {"only the first fits", R"([{"npc": 1, "levels": [10, 20]}, {"npc": 2}])", 15, {1}},
      {"the row without levels is nearer", R"([{"npc": 1, "levels": [10, 20]}, {"npc": 2}])", 3, {2}},
      {"no level counts as 1",
       R"([{"npc": 1, "levels": [1, 2]}, {"npc": 2, "levels": [5, 9]}])",
       std::nullopt,
       {1}},
      {"a one-number band never fits",
       R"([{"npc": 1, "levels": [12]}, {"npc": 2, "levels": [40, 50]}])",
       11,
       {1}},
      {"rows without an npc take no part",
       R"([{"npc": 0, "levels": [1, 99]}, {"levels": [1, 99]}, {"npc": 5, "levels": [90, 99]}])",
       10,
       {5}},
  };
  for (const Case& c : cases) {
    // The npcs list stands beside the targets to show that targets take precedence: 77 is never
    // picked.
    const Json quest{{"pick", {{"npcs", {77}}, {"targets", Json::parse(c.rows)}}}};
    for (std::size_t k = 0; k < c.candidates.size(); ++k) {
      Scripted r{std::uint64_t{k}};
      const auto pick = roll_pick(quest, c.level, &r);
      ASSERT_TRUE(pick) << c.what;
      EXPECT_EQ(pick->at("target"), c.candidates[k]) << c.what;
      // The bound equals the number of candidates, which proves that no other row took part, and
      // the single call that nothing is shuffled.
      EXPECT_EQ(r.calls(), (std::vector<std::string>{"below(" + std::to_string(c.candidates.size()) + ")"}))
          << c.what;
      EXPECT_EQ(pick->at("suspects"), Json({c.candidates[k]}));
    }
  }
  EXPECT_FALSE(roll_pick(Json::parse(R"({"pick": {"targets": [{"npc": 0}]}})")));
}

TEST(QuestPicks, TargetsFightsRewardsAndSeals) {
  const Json quest = Json::parse(R"({"pick": {"targets": [
      {"npc": 5, "fight": 100, "rewards": {"gold": 10}}, {"npc": 5, "fight": 200}, {"npc": 6}]},
      "seal": {"daily": 3}})");
  // The entry holds no row, so the lookup goes by target, and two rows name npc 5.
  const Json entry{{"pick", {{"target", 5}, {"suspects", {5}}}}};
  test::ScopedEnv no_force("KS2_SEAL_FIGHT", std::nullopt);
  EXPECT_EQ(pick_target(quest, entry)->at("fight"), 100) << "the first row naming the target";
  EXPECT_EQ(pick_fight(quest, entry), 100);
  Json rewards = pick_rewards(quest, entry);
  rewards["gold"] = 0;
  EXPECT_EQ(quest["pick"]["targets"][0]["rewards"]["gold"], 10) << "a copy";
  EXPECT_EQ(seal_spec(quest), (Json{{"daily", 3}}));
  EXPECT_EQ(seal_spec(Json()), Json::object());

  // The row is the number done, clamped to the three rows: 3 and 9 both give 2, -1 gives 0. The
  // target stored is the row counted from 1, not an npc id.
  const std::pair<std::int64_t, std::int64_t> seals[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {9, 2}, {-1, 0}};
  for (const auto& [done, row] : seals) {
    const auto s = roll_seal(quest, done);
    EXPECT_EQ(s->at("row"), row) << done;
    EXPECT_EQ(s->at("target"), row + 1);
    EXPECT_EQ(s->at("suspects"), Json::array());
  }
  // A stored row decides alone. Row 5 does not exist, so nothing is found even though npc 6 has a
  // row.
  const Json stale{{"pick", {{"target", 6}, {"row", 5}}}};
  EXPECT_FALSE(pick_target(quest, stale));
  EXPECT_EQ(pick_fight(quest, stale), 0);
  EXPECT_EQ(pick_rewards(quest, stale), Json::object());
  EXPECT_EQ(pick_target(quest, Json{{"pick", {{"target", 9}, {"row", 1}}}})->at("fight"), 200)
      << "by row alone";

  {
    test::ScopedEnv force("KS2_SEAL_FIGHT", " 41 ");
    // The forced fight is read with its blanks trimmed and applies even when no row is found, but
    // only to quests with a seal block.
    EXPECT_EQ(pick_fight(quest, stale), 41);
    Json no_seal = quest;
    no_seal.erase("seal");
    EXPECT_EQ(pick_fight(no_seal, entry), 100);
  }
  // Text that is only partly a number is dropped whole; it does not count as 4.
  test::ScopedEnv bad("KS2_SEAL_FIGHT", "4a");
  EXPECT_EQ(pick_fight(quest, entry), 100) << "ignored";
}

}  // namespace
}  // namespace ks2::rules::quests
