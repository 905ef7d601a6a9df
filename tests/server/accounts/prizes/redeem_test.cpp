/*
 * Spends a character's points on named pools and checks the result, the balance, the stored
 * character and the number of saves. A roll finds the pool, checks price and limits, works out the
 * prize, draws the chance and then pays, so a refusal can come at several stages and must leave
 * the character as it was. A lost chance is not a refusal: it costs points and counts as a try.
 * The fixture gives each test 100 points and a hook that stands in for the intimacy grant, and the
 * rig is reopened on scripted dice wherever the draws matter.
 */
#include "server/accounts/prizes/redeem.h"

#include <gtest/gtest.h>

#include "rules/mentor/pact.h"
#include "rules/mentor/pools.h"
#include "rules/pets/pets.h"
#include "server/accounts/prizes/pools.h"
#include "tests/server/accounts/bag_fixture.h"
#include "tests/support/temp_dir.h"

namespace ks2::server::accounts {
namespace {

using namespace test_fixture;
namespace mentor = rules::mentor;
using Stacks = RedeemResult::Stacks;
using rules::rng::Scripted;
using U = std::uint64_t;

// The pools of the tests, by name.
const Json POOLS = Json::parse(R"({
  "gold": {"cost": 10, "gold": 100, "chance": 0.5},
  "pity": {"cost": 10, "gold": 100, "chance": 0.5, "pity": 3},
  "free": {"gold": 5, "chance": 1},
  "never": {"cost": 10, "gold": 100},
  "potions": {"cost": 10, "items": [20001, 20002], "qty": 6, "chance": 1},
  "swords": {"cost": 10, "items": [30001], "qty": 2, "chance": 1},
  "flood": {"cost": 1, "items": [20001], "qty": 1099511627776, "chance": 1},
  "nothing": {"cost": 1, "items": [99999], "chance": 1},
  "toll": {"cost": 5, "chance": 1, "draws": 2,
           "toll": [7, {"items": [99999]}, {"items": [20002], "qty": 3}, {"items": [20001], "qty": 2}]},
  "bad_toll": {"cost": 5, "chance": 1, "toll": [{"items": [20001]}, {"items": [20002], "weight": -1}]},
  "exp": {"exp": 50, "step": 10, "chance": 1},
  "pet_exp": {"pet_exp": 4, "chance": 1},
  "huge_exp": {"exp": 1099511627776, "chance": 1},
  "talent_pp": {"per_point": true, "talent": 3, "step": 10, "chance": 1},
  "gold_pp": {"per_point": true, "gold": 1099511627776, "talent": 1, "chance": 1},
  "bond": {"per_point": true, "intimacy": 1, "step": 10, "chance": 1},
  "shop": {"currency": "contribution", "cost": 30, "talent": 7, "chance": 1},
  "chests": {"daily": "chests"}
})");

struct Redeem : BagRig {
  std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t>> intimacy_grants;
  RedeemHooks hooks;

  void SetUp() override {
    BagRig::SetUp();
    put_items("gear.json", Json::array({entry(20001, "Red Potion"), entry(20002, "Blue Potion"),
                                        entry(30001, "Iron Sword")}));
    put_json("redeem.json", Json{{"pools", POOLS}});
    mentor::testing::reset();
    pool_cache::reset();
    live()["redeem_points"] = 100;
    // Notes the grant and answers as if it had worked, without touching the stored pet, so tests
    // can see that the roll went through the hook and for how much.
    hooks.grant_pet_intimacy = [this](std::string_view, std::int64_t, std::int64_t uid, std::int64_t n) {
      intimacy_grants.emplace_back(CHAR, uid, n);
      return std::optional<Json>(Json{{"uid", uid}, {"intimacy", n}});
    };
  }
  void TearDown() override {
    mentor::testing::reset();
    pool_cache::reset();
    BagRig::TearDown();
  }
  // Gives a living pet and makes it the active one; both are needed, as the refusals show. A
  // lifespan of 0 turns it into a retired pet that can take nothing.
  void give_pet(std::int64_t intimacy = 0) {
    live()["pets"] = Json::array({Json{
        {"uid", 3}, {"name", "Pup"}, {"level", 1}, {"exp", 0}, {"intimacy", intimacy}, {"lifespan", 100}}});
    live()["active_pet"] = 3;
  }
  RedeemResult roll(std::string_view pool, std::int64_t amount = 0) {
    return redeem_roll(*rig, id, CHAR, pool, amount, hooks);
  }
};

// Each try costs 10 whether it wins or not. The third draw of 0.9 loses against the chance of 0.5,
// but the third try is guaranteed. The fifth draw of 0.1 wins by chance on the second try, which
// also sets the count back to 0, so the sixth starts again at 1.
TEST_F(Redeem, PityThreeWinsOnTheThirdTryAndAChanceWinResets) {
  Scripted rng{0.9, 0.9, 0.9, 0.9, 0.1, 0.9};
  reopen_with(&rng);
  live()["redeem_points"] = 100;
  struct Step {
    std::uint32_t reason;
    std::int64_t tries_after;
    std::int64_t left;
  };
  const Step steps[] = {
      {mentor::REDEEM_NO_LUCK, 1, 90}, {mentor::REDEEM_NO_LUCK, 2, 80}, {mentor::REDEEM_OK, 0, 70},
      {mentor::REDEEM_NO_LUCK, 1, 60}, {mentor::REDEEM_OK, 0, 50},  // the chance won the second try
      {mentor::REDEEM_NO_LUCK, 1, 40},
  };
  test::LogCapture log;
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    const RedeemResult got = roll("pity");
    EXPECT_EQ(got.reason, steps[i].reason);
    EXPECT_EQ(got.points_left, steps[i].left);
    EXPECT_EQ(redeem_tries(live(), "pity"), steps[i].tries_after);
  }
  EXPECT_EQ(gold_for(*rig, id, CHAR), 200);
  EXPECT_TRUE(log.contains("redeem: id=2 pool 'pity' won on try 3 of 3 (the guarantee)"));
  EXPECT_TRUE(log.contains("redeem: id=2 pool 'pity' won on try 2 of 3"));
  EXPECT_TRUE(log.contains(
      "redeem: id=2 spent 10 redeem_points on pool 'pity' and won nothing (90 left) -- try 1 of 3"));
  // Six rolls used six numbers, so the guaranteed try draws its chance too.
  EXPECT_EQ(rng.left(), 0u);
}

TEST_F(Redeem, WinsPayWhatThePoolSays) {
  give_pet();
  live()["contribution"] = 40;
  struct Case {
    const char* pool;
    std::int64_t amount;
    std::vector<Scripted::Value> draws;
    RedeemResult want;
  };
  // A result reads reason, kind, amount or item id, balance left, stacks. Experience pools pay per
  // point, 7 x 50 = 350, and do not hold the amount to the step. Per-point pools pay per step, so
  // 30 points in steps of 10 give 3 x 3 = 9 talent. The shop pool is paid in contribution, and the
  // balance shown is that one, 40 - 30 = 10.
  const Case cases[] = {
      {"free", 99, {0.5}, {mentor::REDEEM_OK, mentor::PRIZE_GOLD, 5, 100, {}}},
      {"exp", 7, {0.5}, {mentor::REDEEM_OK, mentor::PRIZE_EXP, 350, 93, {}}},
      {"pet_exp", 5, {0.5}, {mentor::REDEEM_OK, mentor::PRIZE_PET_EXP, 20, 95, {}}},
      {"talent_pp", 30, {0.5}, {mentor::REDEEM_OK, mentor::PRIZE_TALENT, 9, 70, {}}},
      {"bond", 30, {0.5}, {mentor::REDEEM_OK, mentor::PRIZE_INTIMACY, 3, 70, {}}},
      {"shop", 0, {0.5}, {mentor::REDEEM_OK, mentor::PRIZE_TALENT, 7, 10, {}}},
      // Six draws of a two-type list: the first drawn is the prize id.
      {"potions",
       0,
       {U{1}, U{1}, U{0}, U{1}, U{1}, U{1}, 0.5},
       {mentor::REDEEM_OK, mentor::PRIZE_ITEM, 20002, 90, {{20001, 1}, {20002, 5}}}},
      // The entries that are not records or hand nothing are never picked: the weights are
      // those of the two kept; the lowest type is the prize id.
      {"toll",
       0,
       {0.7, 0.0, U{0}, U{0}, U{0}, U{0}, U{0}, 0.5},
       {mentor::REDEEM_OK, mentor::PRIZE_ITEM, 20001, 95, {{20001, 2}, {20002, 3}}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.pool);
    Scripted rng(k.draws);
    reopen_with(&rng);
    // Earlier cases have spent from these balances, so both are set again for each case.
    live()["redeem_points"] = 100;
    live()["contribution"] = 40;
    EXPECT_EQ(roll(k.pool, k.amount), k.want);
    EXPECT_EQ(rng.left(), 0u);
  }
  // Of all the pools played, just the bond pool reaches the hook, with 30 / 10 = 3.
  EXPECT_EQ(intimacy_grants.size(), 1u);
  EXPECT_EQ(std::get<2>(intimacy_grants.at(0)), 3);
}

// With no hook set, the grant goes to the pet on the character itself: 10 + 3 = 13, saved together
// with the points spent.
TEST_F(Redeem, AnIntimacyPoolPaysThroughTheStoredPetsByDefault) {
  Scripted rng({0.5});
  reopen_with(&rng);
  give_pet(10);
  live()["redeem_points"] = 100;
  hooks.grant_pet_intimacy = nullptr;
  const auto saved = saves();
  EXPECT_EQ(roll("bond", 30), (RedeemResult{mentor::REDEEM_OK, mentor::PRIZE_INTIMACY, 3, 70, {}}));
  EXPECT_EQ(rules::pets::intimacy_of(live()["pets"][0]), 13);
  EXPECT_EQ(live()["redeem_points"], 70);
  EXPECT_GT(saves(), saved);
  EXPECT_TRUE(intimacy_grants.empty());
  EXPECT_EQ(rng.left(), 0u);
}

// Each case is set up to fail for one reason alone, and then the result, the character and the
// save count are compared. Where the bag has no room the prize is already known, so the result
// names its kind and item id, though nothing is paid.
TEST_F(Redeem, EveryRefusalChangesNothingAndSavesNothing) {
  struct Case {
    const char* name;
    const char* pool;
    std::int64_t amount;
    std::int64_t balance;
    std::function<void(Redeem&)> setup;
    std::uint32_t reason;
    std::uint32_t kind = mentor::PRIZE_NONE;
    std::int64_t prize = 0;
  };
  // Large enough that multiplying it by itself gives 2^80, past 64 bits. The balance is just as
  // large in those two cases, so the points would cover the price and it is the size of the prize
  // that refuses the roll. Ten times this is a whole number of steps, which leaves the balance as
  // the reason there.
  const std::int64_t big = std::int64_t{1} << 40;
  const std::vector<Case> cases = {
      {"no such pool", "nosuch", 0, 100, {}, mentor::REDEEM_NO_POOL},
      {"short of the cost", "gold", 0, 5, {}, mentor::REDEEM_POINTS_SHORT},
      {"per point 0", "talent_pp", 0, 100, {}, mentor::REDEEM_POINTS_SHORT},
      {"per point -1", "talent_pp", -1, 100, {}, mentor::REDEEM_POINTS_SHORT},
      {"per point 2^40 x 10 past the balance", "talent_pp", big * 10, 100, {}, mentor::REDEEM_POINTS_SHORT},
      {"not a whole step", "talent_pp", 25, 100, {}, mentor::REDEEM_STEP},
      {"exp 0", "exp", 0, 100, {}, mentor::REDEEM_POINTS_SHORT},
      {"exp -1", "exp", -1, 100, {}, mentor::REDEEM_POINTS_SHORT},
      {"exp price past 64 bits", "huge_exp", big, big, {}, mentor::REDEEM_POINTS_SHORT},
      {"gold per point past 64 bits", "gold_pp", big, big, {}, mentor::REDEEM_POINTS_SHORT},
      {"pet exp without a pet", "pet_exp", 5, 100, {}, mentor::REDEEM_NO_PET},
      {"an active pet no pet carries", "pet_exp", 5, 100, [](Redeem& r) { r.live()["active_pet"] = 9; },
       mentor::REDEEM_NO_PET},
      {"intimacy without a pet", "bond", 10, 100, {}, mentor::REDEEM_NO_PET},
      {"pet exp for a retired pet", "pet_exp", 5, 100,
       [](Redeem& r) {
         r.give_pet();
         r.live()["pets"][0]["lifespan"] = 0;
       },
       mentor::REDEEM_NO_PET},
      {"intimacy for a retired pet", "bond", 10, 100,
       [](Redeem& r) {
         r.give_pet();
         r.live()["pets"][0]["lifespan"] = 0;
       },
       mentor::REDEEM_NO_PET},
      {"intimacy past the maximum", "bond", 30, 100, [](Redeem& r) { r.give_pet(25000 - 2); },
       mentor::REDEEM_FULL},
      {"nothing this character can take", "nothing", 0, 100, {}, mentor::REDEEM_POOL_EMPTY},
      {"a toll weight below 0 refuses the pool", "bad_toll", 0, 100, {}, mentor::REDEEM_POOL_EMPTY},
      {"a full bag", "potions", 0, 100, [](Redeem& r) { r.fill(96); }, mentor::REDEEM_NO_ROOM,
       mentor::PRIZE_ITEM, 20001},
      {"two pieces, one free slot", "swords", 0, 100, [](Redeem& r) { r.fill(95); }, mentor::REDEEM_NO_ROOM,
       mentor::PRIZE_ITEM, 30001},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Zeros throughout pick the first item of a list and win any chance above 0, so a case that is
    // not refused would pay out and be noticed. How many are used is left open, since the refusals
    // come at different stages.
    Scripted rng(std::vector<Scripted::Value>(8, Scripted::Value(U{0})));
    reopen_with(&rng);
    hooks.grant_pet_intimacy = [](std::string_view, std::int64_t, std::int64_t, std::int64_t) {
      return std::optional<Json>(Json::object());
    };
    live()["redeem_points"] = k.balance;
    // A pet from the case before would turn the cases without one into wins.
    live().erase("pets");
    live()["active_pet"] = 0;
    if (k.setup) k.setup(*this);
    // Copied after the case's own setup, so that the setup does not count as a change.
    const Json before = live();
    const auto saved = saves();
    const RedeemResult got = roll(k.pool, k.amount);
    EXPECT_EQ(got, (RedeemResult{k.reason, k.kind, k.prize, k.balance, {}}));
    EXPECT_EQ(live(), before);
    EXPECT_EQ(saves(), saved);
  }
  // No such character.
  EXPECT_EQ(redeem_roll(*rig, id, 77, "gold"), (RedeemResult{mentor::REDEEM_NO_POOL, 0, 0, 0, {}}));
}

// One draw for each piece the bag can hold: 96 x 99 = 9504. The list has a single type, so the
// result does not depend on the dice. The price is still 1 point for the whole pool.
TEST_F(Redeem, AHugeDrawStopsAtWhatTheBagHolds) {
  test::LogCapture log;
  // 96 slots of 99: the whole bag, and not one draw more.
  EXPECT_EQ(roll("flood"), (RedeemResult{mentor::REDEEM_OK, mentor::PRIZE_ITEM, 20001, 99, {{20001, 9504}}}));
  EXPECT_TRUE(log.contains("draws 1099511627776 items, more than a bag holds -- drawing 9504"));
}

// A grant below zero stops at 0 and leaves no debt behind: after -500 on 200, a grant of 35 gives
// 35. Both grants return the new balance, or nothing when the character does not exist. A pool
// never tried reads as 0 tries.
TEST_F(Redeem, ContributionAndTheAdministratorsPointsFloorAtZero) {
  live()["contribution"] = 200;
  test::LogCapture log;
  EXPECT_EQ(grant_contribution(*rig, id, CHAR, -500), 0);
  EXPECT_TRUE(log.contains("contribution: id=2 -500 -> 0"));
  EXPECT_EQ(grant_contribution(*rig, id, CHAR, 35), 35);
  EXPECT_EQ(admin_grant_redeem(*rig, id, CHAR, -1000), 0);
  EXPECT_EQ(admin_grant_redeem(*rig, id, CHAR, 7), 7);
  EXPECT_EQ(grant_contribution(*rig, id, 77, 5), std::nullopt);
  EXPECT_EQ(admin_grant_redeem(*rig, id, 77, 5), std::nullopt);
  EXPECT_EQ(redeem_tries(live(), "never tried"), 0);
}

}  // namespace
}  // namespace ks2::server::accounts
