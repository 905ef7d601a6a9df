/*
 * Classifies quests and works out their item sets, streak rounds, daily dates and guild rolls from
 * a small quests.json written for each test. The fixture points the data directory at that file
 * and drops loaded definitions, so lookups by id see only these quests. Some helpers take an id
 * and read the table, while others take the quest's JSON directly. Guild rolls also keep a
 * position in a forced order between calls, which has to be reset separately.
 */
#include "rules/quests/kinds.h"

#include <gtest/gtest.h>

#include "core/files.h"
#include "rules/common/data_dir.h"
#include "rules/common/servertime.h"
#include "rules/quests/definitions.h"
#include "tests/support/item_rules_fake.h"
#include "tests/support/temp_dir.h"

namespace ks2::rules::quests {
namespace {

using core::Json;

struct QuestKinds : ::testing::Test {
  test::TempDir dir;
  test::FakeItemRules catalog;
  QuestKinds() {
    data_dir::set(dir.path());
    testing::reset();
    core::write_atomic(dir / "quests.json", R"({"quests": [
        {"id": 1, "stages": [{"kind": "collect", "item": [23001, 555]}, {"kind": "talk", "item": 777}]},
        {"id": 2, "category": "branch", "fetch": {"jobs": [{"item": 555}, {"item": 20001}]}, "treasure": {"item": 777}},
        {"id": 3, "category": null, "stages": [{"kind": "deific"}], "rewards": {"streak": {"rounds": 10}}},
        {"id": 4, "rewards": {"streak": {"rounds": 0}}, "reset_hour": 0},
        {"id": 5, "rewards": {"streak": {"rounds": 1}}},
        {"id": 12, "guild_quest": {"weight": 2}, "min_level": 10},
        {"id": 14, "guild_quest": {"weight": 0}, "max_level": 30},
        {"id": 16, "guild_quest": {"weight": -1}, "min_level": 50}]})",
                       {.sync = false});
  }
  // The guild order outlives a test, so it is reset along with the definitions.
  ~QuestKinds() override {
    data_dir::reset();
    testing::reset();
    testing::reset_guild_order();
  }
};

TEST_F(QuestKinds, Classification) {
  EXPECT_TRUE(is_main(1)) << "no category";
  EXPECT_FALSE(is_main(2)) << "branch";
  EXPECT_FALSE(is_main(3)) << "null";
  EXPECT_TRUE(is_main(999)) << "no definition";
  EXPECT_FALSE(is_solo(Json()));
  EXPECT_TRUE(is_solo(Json{{"solo", 1}}));
  // Accepting as a party is not enough; the quest also needs an errand block.
  EXPECT_FALSE(is_party_errand(Json{{"party_accept", true}}));
  EXPECT_TRUE(is_party_errand(Json{{"party_accept", true}, {"errand", {{"stops", 3}}}}));
  EXPECT_EQ(rebirth_roads(0), std::vector<std::int64_t>{});
  EXPECT_EQ(rebirth_roads(2), (std::vector<std::int64_t>{23, 30}));
  // The argument is a count, not a set of flags: 2 gives two roads, and 7 gives just three.
  EXPECT_EQ(rebirth_roads(7), (std::vector<std::int64_t>{23, 30, 31}));
  EXPECT_EQ(quit_line(QUIT_MAIN, "The Letter"),
            "The Letter is part of your main story and cannot be given up.");
  EXPECT_EQ(quit_line(9, "x"), "You are not on that quest.");
}

TEST_F(QuestKinds, ItemsOfOneQuestAlone) {
  // 555 is shared with quest 2's fetch job; 777 on a talk stage names nothing; 23001 is a quest item.
  EXPECT_EQ(quest_only_items(1), (std::set<std::int64_t>{23001}));
  // 777 stays because quest 1 names it only on a talk stage, which does not count as a use. 555
  // drops out of both quests, since each of them names it.
  EXPECT_EQ(quest_only_items(2), (std::set<std::int64_t>{777})) << "20001 is no quest item";
  EXPECT_TRUE(quest_only_items(999).empty());
}

TEST_F(QuestKinds, StreakRoundsAndResetDays) {
  // Rounds are stored under the quest id as text, with the same count for three quests, so
  // differing results come from their streak blocks.
  const auto ch = [](int n) { return Json{{"quest_rounds", {{"3", n}, {"4", n}, {"5", n}}}}; };
  EXPECT_EQ(streak_round(ch(4), 3), 4);
  EXPECT_EQ(streak_round(ch(10), 3), 0);
  EXPECT_EQ(streak_round(ch(9), 3), 9);
  EXPECT_EQ(streak_round(ch(9), 4), 9) << "rounds 0 counts as 10";
  EXPECT_EQ(streak_round(ch(1), 5), 0);
  EXPECT_EQ(streak_round(ch(4), 1), 0) << "no streak block";
  // The day turns at five unless the quest sets reset_hour: one minute earlier still belongs to
  // the day before, and five itself to the new one.
  const double five = static_cast<double>(servertime::to_epoch(2026, 3, 4, 5, 0));
  EXPECT_EQ(daily_day(1, five - 60), "2026-03-03");
  EXPECT_EQ(daily_day(1, five), "2026-03-04");
  EXPECT_EQ(daily_day(4, five - 5 * 3600), "2026-03-04") << "reset hour 0 is midnight";
}

TEST_F(QuestKinds, GuildQuests) {
  // Quests of weight 0 or below are still listed; weight matters only when rolling.
  EXPECT_EQ(guild_quest_ids(), (std::vector<std::int64_t>{12, 14, 16}));
  EXPECT_TRUE(is_guild_quest(12));
  EXPECT_FALSE(is_guild_quest(1));
  const Json q = Json::parse(R"({"min_level": 10, "max_level": 30})");
  EXPECT_FALSE(guild_quest_fits(q, 9));
  // Both level bounds are inclusive, and a missing max_level sets no upper limit.
  EXPECT_TRUE(guild_quest_fits(q, 30));
  EXPECT_FALSE(guild_quest_fits(q, 31));
  EXPECT_TRUE(guild_quest_fits(Json{{"min_level", 10}}, 200));

  test::ScopedEnv none("KS2_GUILD_QUEST_ORDER", std::nullopt);
  // Reset after changing the variable, so that the next roll starts from the new value and not
  // from an order already in use.
  testing::reset_guild_order();
  rng::Scripted r{0.9};
  // At level 20, quests 12 and 14 fit. The weights add up to 2, and 0.9 x 2 = 1.8 falls within the
  // share of quest 12.
  EXPECT_EQ(roll_guild_quest(20, &r), 12) << "weights 2 and 0: the weighted draw";
  // Zero weight does not bar a quest that is the only one to fit.
  EXPECT_EQ(roll_guild_quest(5, nullptr), 14);
  rng::Scripted tie{0.6};
  EXPECT_EQ(roll_guild_quest(60, &tie), 12) << "a negative weight never wins while another is positive";

  test::ScopedEnv order("KS2_GUILD_QUEST_ORDER", "12, 14");
  testing::reset_guild_order();
  std::vector<std::int64_t> rolls;
  for (int i = 0; i < 4; ++i) rolls.push_back(*roll_guild_quest(20));
  EXPECT_EQ(rolls, (std::vector<std::int64_t>{12, 14, 12, 14}));
  // After four rolls it is the turn of 12, which needs level 10, so it is skipped for 14. The next
  // call skips it again.
  EXPECT_EQ(roll_guild_quest(5), 14) << "only 14 fits";
  EXPECT_EQ(roll_guild_quest(5), 14);
  // Quest 14 has no min_level, yet a level of -1 does not fit it.
  EXPECT_FALSE(roll_guild_quest(-1)) << "none fits";
}

}  // namespace
}  // namespace ks2::rules::quests
