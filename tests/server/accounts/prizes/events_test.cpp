/*
 * Checks how a block of event rewards is paid to a character and answered with a receipt that
 * names each gain beside its new balance. The receipt is compared with the live character, the
 * save count and the log, so a figure that is only reported and not applied shows up. Loot goes
 * through the scripted random source and the bag, and what does not fit is queued. The counter for
 * repeated quests is tested apart, on a bare character object.
 */
#include "server/accounts/prizes/events.h"

#include <gtest/gtest.h>

#include "tests/server/accounts/bag_fixture.h"
#include "tests/support/temp_dir.h"

namespace ks2::server::accounts {
namespace {

using namespace test_fixture;
using rules::rng::Scripted;
using U = std::uint64_t;

struct Events : BagRig {
  void SetUp() override {
    BagRig::SetUp();
    put_items("gear.json", Json::array({entry(20001, "Red Potion"), entry(30001, "Iron Sword")}));
    // The starting points behind the balances below: 40 in the empty receipt, and 140 after a gain
    // of 100.
    live()["redeem_points"] = 40;
  }
  // The only pet has uid 3, so 0 means no battle pet and 9 points at none. Each call writes the
  // pet anew, which keeps experience from adding up across cases.
  void give_pet(std::int64_t active = 3) {
    live()["pets"] = Json::array({Json{{"uid", 3}, {"name", "Pup"}, {"level", 1}, {"exp", 0}, {"hp", 1}}});
    live()["active_pet"] = active;
  }
  // Dereferences the result directly, so it is only for a character that exists; an unknown one
  // gives no value.
  Json pay(const Json& rewards) { return *grant_event_rewards(*rig, id, CHAR, rewards); }
};

TEST_F(Events, AnEmptyBlockAnswersTheStartingReceiptAndSavesNothing) {
  live()["contribution"] = 12;
  const auto before = saves();
  test::LogCapture log;
  const Json got = pay(Json::object());
  // Compared as text, so the order of the fields is fixed as well as their values. Balances are
  // filled in even when nothing was paid.
  EXPECT_EQ(
      dumps(got),
      R"({"exp":0,"levels":0,"level":10,"gold":0,"balance":0,"items":[],"slots":[],"rare":[],"pet_exp":0,)"
      R"("pet_levels":0,"pet_level":0,"redeem_points":0,"points_balance":40,"contribution":0,)"
      R"("contribution_balance":12})");
  EXPECT_EQ(saves(), before);
  EXPECT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.contains("event rewards: id=2 -> {\"exp\":0"));
  EXPECT_EQ(grant_event_rewards(*rig, id, 77, Json{{"gold", 5}}), std::nullopt);
}

// The pet gets the larger of its own figure and 1.25 times the character's experience: with 100
// and 300 that is 125 against 300, so 300. The two are not added, and the character's share is not
// reduced.
TEST_F(Events, TheBattlePetsShare) {
  struct Case {
    const char* name;
    Json block;
    std::int64_t active;  // 0: no battle pet
    std::int64_t pet_exp;
  };
  const Case cases[] = {
      {"exp alone pays the pet 1.25 times", Json{{"exp", 1000}}, 3, 1250},
      {"the larger figure", Json{{"exp", 100}, {"pet_exp", 300}}, 3, 300},
      {"a pet figure alone", Json{{"pet_exp", 300}}, 3, 300},
      {"no battle pet", Json{{"exp", 1000}}, 0, 0},
      {"a uid no pet carries", Json{{"exp", 1000}}, 9, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    give_pet(k.active);
    const Json got = pay(k.block);
    EXPECT_EQ(got["pet_exp"], k.pet_exp);
    EXPECT_EQ(got.contains("pet_uid"), k.pet_exp > 0);
    if (k.pet_exp > 0) {
      EXPECT_EQ(got["pet_uid"], 3);
      EXPECT_GE(got["pet_level"].get<std::int64_t>(), 1);
    }
    EXPECT_EQ(got["exp"], k.block.value("exp", 0));
  }
}

TEST_F(Events, BalancesGoldAndPointsNeverBelowZero) {
  live()["contribution"] = 5;
  Json got = pay(Json{{"redeem_points", 100}, {"contribution", 20}, {"gold", 300}});
  EXPECT_EQ(got["redeem_points"], 100);
  EXPECT_EQ(got["points_balance"], 140);
  EXPECT_EQ(got["contribution"], 20);
  EXPECT_EQ(got["contribution_balance"], 25);
  EXPECT_EQ(got["gold"], 300);
  EXPECT_EQ(got["balance"], gold_for(*rig, id, CHAR));
  // A loss larger than the balance stops at 0: 140 less 1000 points leaves 0, both in the receipt
  // and on the character.
  got = pay(Json{{"redeem_points", -1000}, {"contribution", -1000}});
  EXPECT_EQ(got["points_balance"], 0);
  EXPECT_EQ(got["contribution_balance"], 0);
  EXPECT_EQ(live()["redeem_points"], 0);
}

TEST_F(Events, ALootHitThatPartlyFitsWaitsInTheQueue) {
  Scripted rng{0.5, 0.0, U{0}};
  // The payout takes no random source as an argument, so the store is opened again with the
  // scripted one.
  reopen_with(&rng);
  fill(95);  // one free slot: 5 swords need 5
  const Json loot =
      Json::array({Json{{"chance", 1}, {"announce", true}, {"pools", {{{"items", {30001}}, {"qty", 5}}}}}});
  test::LogCapture log;
  const Json got = pay(Json{{"loot", loot}});
  // One sword fits in slot 95 and the other four wait in the queue, so nothing counts as lost. The
  // announcement still names all five.
  EXPECT_EQ(got["items"], Json::parse("[[30001, 1]]"));
  EXPECT_EQ(got["waiting"], Json::parse("[[30001, 4]]"));
  EXPECT_EQ(got["queued"], 4);
  EXPECT_EQ(got["lost"], 0);
  EXPECT_EQ(got["slots"], Json::parse("[95]"));
  EXPECT_EQ(got["rare"], Json::parse("[[30001, 5]]"));
  EXPECT_TRUE(log.contains("event rewards: id=2 loot: 5 x 30001 (Iron Sword) -- announced"));
  EXPECT_EQ(rng.left(), 0u);
}

// The next round is the stored one modulo the cap, plus 1. With the default cap of 10, 9 gives 10
// and 10 gives 1; with a cap of 5, 7 leaves 2 and gives 3. A negative cap acts as 1. For a stored
// -1 and a cap of 4 the floor remainder is 3, so the answer is 4, where the built-in % would give
// 0.
TEST_F(Events, QuestRoundsClimbAndWrap) {
  struct Case {
    const char* name;
    Json stored;  // the entry before, or null for no map
    Json quest;
    Json streak;
    std::int64_t want;
  };
  const Case cases[] = {
      {"first completion creates the map", nullptr, 44, Json::object(), 1},
      {"the tenth of the default cap", 9, 44, Json::object(), 10},
      {"the eleventh starts over", 10, 44, Json{{"rounds", 0}}, 1},
      {"a lowered cap", 7, 44, Json{{"rounds", 5}}, 3},
      {"a negative cap", 7, 44, Json{{"rounds", -4}}, 1},
      {"text and integer ids share one entry", 3, "44", Json::object(), 4},
      {"a stored negative round counts by the floor", -1, 44, Json{{"rounds", 4}}, 4},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Json c{{"id", 2}};
    // Entries are keyed by the quest id as text, which is why 44 and "44" reach the same counter.
    if (!k.stored.is_null()) c["quest_rounds"] = Json{{"44", k.stored}};
    EXPECT_EQ(note_quest_round(c, k.quest, k.streak), k.want);
    EXPECT_EQ(c["quest_rounds"]["44"], k.want);
  }
}

}  // namespace
}  // namespace ks2::server::accounts
