/*
 * Checks how experience, levels, gold and reputation move on stored characters and pets, and where
 * each change stops. A test first puts the record into a known state, then calls one function and
 * reads the copy it returns or the balance. Level changes carry the unspent points and the bars
 * with them: a gain refills health, while a loss only lowers what exceeds the new maximum. An
 * unknown id gives an empty result, except for the plain gold reading, which gives 0.
 */
#include "server/accounts/character/growth.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "rules/pets/stats.h"
#include "rules/stats/stats.h"
#include "server/accounts/character/lifecycle.h"
#include "tests/server/accounts/fixture.h"

namespace ks2::server::accounts {
namespace {

namespace stats = rules::stats;
using test_fixture::identity;
using test_fixture::Rig;

struct Growth : ::testing::Test {
  Rig rig;
  std::string id = identity('a');
  void SetUp() override { create_character(*rig, id, "Ab", 0, 0); }
  Json& live() { return rig->accounts()[id][0]; }
  // Bars start at 1 so that a refill shows, and unspent points at 0 so that the points found
  // afterwards are the ones just given. The allocated points are not reset here.
  void put(std::int64_t level, std::int64_t exp, std::int64_t reborn = 0) {
    live()["level"] = level;
    live()["exp"] = exp;
    live()["reborn"] = reborn;
    live()["hp"] = 1;
    live()["mp"] = 1;
    live()["unspent_points"] = 0;
  }
};

TEST_F(Growth, GrantExpClimbsLevels) {
  put(10, 0);
  // Exactly the cost of level 10 is enough to climb, with nothing left over. Maximum health is
  // 1000 plus 20 per level, so the refill at level 11 gives 1220.
  std::optional<ExpGain> g = grant_exp(*rig, id, 2, stats::exp_to_next(10, 0));
  ASSERT_TRUE(g);
  EXPECT_EQ(g->levels, 1);
  EXPECT_EQ(g->record["level"], 11);
  EXPECT_EQ(g->record["exp"], 0);
  EXPECT_EQ(g->record["unspent_points"], 4);
  EXPECT_EQ(g->record["hp"], 1000 + 20 * 11);
  put(10, 5);
  // One grant can pay for several levels, each at its own cost. The sum covers levels 10, 11 and
  // 12, so the 5 already held remain and three levels give 3 * 4 = 12 points.
  g = grant_exp(*rig, id, 2,
                stats::exp_to_next(10, 0) + stats::exp_to_next(11, 0) + stats::exp_to_next(12, 0));
  EXPECT_EQ(g->levels, 3);
  EXPECT_EQ(g->record["exp"], 5);
  EXPECT_EQ(g->record["unspent_points"], 12);
  put(100, 0);
  // Level 100 is the cap without a rebirth. Experience then stops one short of the next level's
  // cost, however large the grant.
  g = grant_exp(*rig, id, 2, 9'000'000'000'000);
  EXPECT_EQ(g->levels, 0);
  EXPECT_EQ(g->record["level"], 100);
  EXPECT_EQ(g->record["exp"], stats::exp_to_next(100, 0) - 1);
  EXPECT_EQ(g->record["hp"], 1);  // no refill without a level
  put(10, 40);
  // Clears the save left by the grants above, so the pending save seen below comes from the
  // negative grant, which itself takes nothing away.
  rig.advance(3.0);
  g = grant_exp(*rig, id, 2, -100);
  EXPECT_EQ(g->record["exp"], 40);
  EXPECT_TRUE(rig->pending());  // saved even when nothing changed
  EXPECT_FALSE(grant_exp(*rig, id, 99, 1));
}

TEST_F(Growth, LevelUpGivesTheLevelsPointsAndStopsAtTheCap) {
  put(99, 7);
  const Json up = *level_up_character(*rig, id, 2);
  EXPECT_EQ(up["level"], 100);
  EXPECT_EQ(up["unspent_points"], stats::FREE_POINTS_PER_LEVEL);
  EXPECT_EQ(up["exp"], 7);  // the experience stays as it was
  EXPECT_TRUE(rig->pending());
  // Writes out the successful level-up now; otherwise its pending save would hide whether the
  // refusal asked for one.
  rig->flush();
  test::LogCapture log;
  EXPECT_FALSE(level_up_character(*rig, id, 2));
  EXPECT_TRUE(log.contains("already at level cap (level=100 reborn=0)", "ks2.accounts"));
  EXPECT_FALSE(rig->pending());  // a refusal saves nothing
  EXPECT_FALSE(level_up_character(*rig, id, 99));
}

TEST_F(Growth, AdminLevels) {
  test::LogCapture log;
  struct Case {
    std::int64_t reborn, allocated, level, want_level, want_unspent;
  };
  // The level is clamped to 1 and to the cap, which is 120 after one rebirth. Unspent points are
  // worked out afresh as the level's allowance less what is allocated, never below 0: level 90
  // allows 360, less 200 leaves 160, while level 10 allows 40 and leaves 0.
  for (const Case& k : std::vector<Case>{{0, 0, 0, 1, 4},
                                         {1, 0, 500, 120, stats::point_allowance(120, 1)},
                                         {0, 200, 90, 90, 160},
                                         {0, 200, 10, 10, 0}}) {
    put(50, 123, k.reborn);
    live()["allocated"] = Json{{"str", k.allocated}, {"vit", 0}, {"dex", 0}, {"int", 0}};
    const Json r = *admin_set_level(*rig, id, 2, k.level);
    EXPECT_EQ(r["level"], k.want_level);
    EXPECT_EQ(r["unspent_points"], k.want_unspent);
    EXPECT_EQ(r["exp"], 0);
    EXPECT_EQ(r["hp"], 1000 + 20 * k.want_level);
  }
  EXPECT_TRUE(log.contains("ADMIN set_level: id=2 -> level 10 (0 unspent points)", "ks2.accounts"));
}

TEST_F(Growth, AdminAdjustExpWalksDown) {
  put(5, 10);
  live()["unspent_points"] = 6;
  live()["hp"] = 5000;
  test::LogCapture log;
  // A loss larger than everything held stops at level 1 with 0 experience. The four levels lost
  // would take 16 points, but only 6 are unspent, so the count stops at 0.
  const Json r = *admin_adjust_exp(*rig, id, 2, -1'000'000'000);
  EXPECT_EQ(r["level"], 1);
  EXPECT_EQ(r["exp"], 0);
  EXPECT_EQ(r["unspent_points"], 0);
  EXPECT_EQ(r["hp"], 1020);  // lowered to the maximum, never refilled
  EXPECT_EQ(r["mp"], 1);
  EXPECT_TRUE(log.contains("ADMIN adjust_exp: id=2 -1000000000 -> level 1 (0 exp)", "ks2.accounts"));
  log.clear();
  put(5, 10);
  live()["unspent_points"] = 6;
  // With 10 held, losing 11 falls one short, and that one is borrowed from the level below: level
  // 4 at its full cost less 1. The lost level takes back its 4 points, leaving 6 - 4 = 2.
  const Json one = *admin_adjust_exp(*rig, id, 2, -11);
  EXPECT_EQ(one["level"], 4);
  EXPECT_EQ(one["exp"], stats::exp_to_next(4, 0) - 1);
  EXPECT_EQ(one["unspent_points"], 2);
  EXPECT_EQ((*admin_adjust_exp(*rig, id, 2, 0))["level"], 4);
  EXPECT_FALSE(log.contains("+0"));
}

TEST_F(Growth, PetForms) {
  live()["pets"] = Json::array({Json{{"uid", 3}, {"name", "Pup"}, {"level", 1}, {"exp", 0}, {"hp", 1}}});
  // Pets climb by the same steps on their own cost table. Their maximum health is 300 plus 10 per
  // level, so level 2 gives 320.
  std::optional<ExpGain> g = grant_pet_exp(*rig, id, 2, 3, rules::pets::exp_to_next(1, 0));
  ASSERT_TRUE(g);
  EXPECT_EQ(g->levels, 1);
  EXPECT_EQ(g->record["hp"], 320);
  EXPECT_FALSE(grant_pet_exp(*rig, id, 2, 4, 10));
  const Json set = *admin_set_pet_level(*rig, id, 2, 3, 500);
  EXPECT_EQ(set["level"], 100);
  EXPECT_EQ(set["unspent_points"], rules::pets::point_allowance(100, 0));
  // Setting the level left experience at 0, so losing a single point already drops the pet to
  // level 99.
  const Json down = *admin_adjust_pet_exp(*rig, id, 2, 3, -1);
  EXPECT_EQ(down["level"], 99);
  EXPECT_EQ(down["exp"], rules::pets::exp_to_next(99, 0) - 1);
  EXPECT_EQ(down["hp"], 300 + 10 * 99);
}

TEST_F(Growth, GoldAndReputationStayWithinTheirBounds) {
  live()["gold"] = 300;
  EXPECT_EQ(grant_gold(*rig, id, 2, -500), 0);
  // A missing character reads as 0 gold here, so this call cannot tell a poor character from an
  // absent one; the grant below returns an empty result instead.
  EXPECT_EQ(gold_for(*rig, id, 99), 0);
  EXPECT_FALSE(grant_gold(*rig, id, 99, 5));
  EXPECT_EQ(grant_gold(*rig, id, 2, GOLD_CAP - 10), GOLD_CAP - 10);
  // The gold is 10 below its cap, so adding the largest 64-bit number before clamping would
  // overflow.
  EXPECT_EQ(grant_gold(*rig, id, 2, 9'223'372'036'854'775'807), GOLD_CAP);  // saturates, never wraps
  EXPECT_EQ(grant_reputation(*rig, id, 2, -1), 0);
  EXPECT_EQ(grant_reputation(*rig, id, 2, 9'223'372'036'854'775'807), REPUTATION_CAP);
  live()["gold"] = 99;
  // The price is one more than the 99 held: the refusal takes nothing, and paying exactly 99
  // afterwards is allowed.
  Outcome refused = try_spend_gold(*rig, id, 2, 100);
  EXPECT_EQ(refused.refusal, std::string(REFUSE_NO_GOLD));
  EXPECT_EQ(gold_for(*rig, id, 2), 99);
  Outcome paid = try_spend_gold(*rig, id, 2, 99);
  EXPECT_FALSE(paid.refusal);
  EXPECT_EQ((*paid.record)["gold"], 0);
  EXPECT_FALSE(try_spend_gold(*rig, id, 99, 1).record);
  // A negative price is thrown out as an error, since subtracting it would add gold.
  EXPECT_THROW(try_spend_gold(*rig, id, 2, -1), core::ValueError);
}

}  // namespace
}  // namespace ks2::server::accounts
