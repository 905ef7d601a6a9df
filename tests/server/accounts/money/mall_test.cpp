/*
 * Buys gold ingots with gold, buys mall goods with ingots and grants ingots outright, all on one
 * character's live record. The tables set the balances anew for each row and compare the answer,
 * the balances and the number of saves. A refusal must leave the record unsaved, and a purchase
 * must be saved exactly once, so that charge and goods reach the disk together.
 */
#include "server/accounts/money/mall.h"

#include <gtest/gtest.h>

#include "server/accounts/character/growth.h"
#include "tests/server/accounts/bag_fixture.h"
#include "tests/support/temp_dir.h"

namespace ks2::server::accounts {
namespace {

using namespace test_fixture;
using Pair = std::pair<std::int64_t, std::int64_t>;

using Mall = BagRig;

TEST_F(Mall, GoldIngotCounts) {
  struct Case {
    std::int64_t count;
    std::int64_t purse;
    std::optional<std::string> refusal;
    std::int64_t spent;
  };
  // An ingot costs 250,000 gold, as 4 for 1,000,000 shows. 17179 ingots come to 4,294,750,000, the
  // last total that fits in 32 unsigned bits; 17180 would come to 4,295,000,000 and are refused
  // for the count although the purse could pay.
  const Case cases[] = {
      {0, 10'000'000'000, "count", 0},
      {-1, 10'000'000'000, "count", 0},
      {std::int64_t{1} << 40, 10'000'000'000, "count", 0},
      {17180, 10'000'000'000, "count", 0},
      {17179, 4'294'750'000, std::nullopt, 4'294'750'000},
      {4, 1'000'000, std::nullopt, 1'000'000},
      {4, 999'999, "gold", 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.count);
    live()["gold"] = k.purse;
    live()["gold_ingots"] = 2;
    const auto saved = saves();
    const IngotPurchase got = buy_gold_ingots(*rig, id, CHAR, k.count);
    EXPECT_EQ(got.refusal, k.refusal);
    EXPECT_EQ(got.spent, k.spent);
    EXPECT_EQ(live()["gold"], k.purse - k.spent);
    EXPECT_EQ(live()["gold_ingots"], k.refusal ? 2 : 2 + k.count);
    EXPECT_EQ(saves() - saved, k.refusal ? 0u : 1u);
  }
  // A character id that is not on the account gets the same "count" answer as a bad number.
  EXPECT_EQ(buy_gold_ingots(*rig, id, 77, 1).refusal, "count");
}

// Currency 1 charges gold ingots and other numbers charge silver, so 9 takes 10 from the 50
// silver. A total equal to the balance still buys, as 3 x 10 = 30 does. The product 2^40 x 2^40 =
// 2^80 must come out as too dear and not wrap round to a small price.
TEST_F(Mall, PurchasesAndEveryRefusal) {
  struct Case {
    const char* name;
    std::int64_t type, qty, currency, price;
    // With 95 swords one of the 96 slots is free. Swords take a slot each, so two are refused and
    // one fits.
    std::int64_t filled;  // swords from slot 0
    std::optional<std::string> refusal;
    Pair after;  // (silver, gold) ingots
  };
  // Balances before: 50 silver, 30 gold.
  const Case cases[] = {
      {"gold ingots", RED, 3, 1, 10, 0, std::nullopt, {50, 0}},
      {"currency 2 is silver", RED, 5, 2, 10, 0, std::nullopt, {0, 30}},
      {"any other currency is silver", RED, 1, 9, 10, 0, std::nullopt, {40, 30}},
      {"short of the total", RED, 6, 2, 10, 0, "ingots", {50, 30}},
      {"a count of 0", RED, 0, 2, 10, 0, "nothing", {50, 30}},
      {"a count of -1", RED, -1, 2, 10, 0, "nothing", {50, 30}},
      {"a count of 2^40", RED, std::int64_t{1} << 40, 2, 10, 0, "ingots", {50, 30}},
      {"a total past 64 bits", RED, std::int64_t{1} << 40, 2, std::int64_t{1} << 40, 0, "ingots", {50, 30}},
      {"a price of 0", RED, 1, 2, 0, 0, "nothing", {50, 30}},
      {"a negative price", RED, 1, 2, -10, 0, "nothing", {50, 30}},
      {"one slot short", SWORD, 2, 2, 1, 95, "bag", {50, 30}},
      {"the last slot", SWORD, 1, 2, 1, 95, std::nullopt, {49, 30}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    bag() = Json::object();
    fill(k.filled);
    live()["silver_ingots"] = 50;
    live()["gold_ingots"] = 30;
    const Json before = live();
    const auto saved = saves();
    const MallPurchase got = buy_mall_item(*rig, id, CHAR, k.type, k.qty, k.currency, k.price);
    EXPECT_EQ(got.refusal, k.refusal);
    EXPECT_EQ(ingots(live()), k.after);
    if (k.refusal) {
      EXPECT_TRUE(got.slots.empty());
      EXPECT_EQ(live(), before);
      EXPECT_EQ(saves(), saved);
    } else {
      EXPECT_FALSE(got.slots.empty());
      EXPECT_EQ(saves() - saved, 1u);  // one save holds the charge and the goods
    }
  }
  EXPECT_EQ(buy_mall_item(*rig, id, 77, RED, 1, 1, 1).refusal, "nothing");
}

TEST_F(Mall, GrantsFloorAtZeroAndLogTheFigureAsked) {
  EXPECT_EQ(ingots(live()), (Pair{0, 0}));
  live()["silver_ingots"] = 3;
  test::LogCapture log;
  // Silver goes from 3 to 0 and not to -2, while the log keeps the -5 that was asked for.
  EXPECT_EQ(grant_ingots(*rig, id, CHAR, -5, 5), (Pair{0, 5}));
  EXPECT_TRUE(log.contains("grant_ingots: id=2 silver -5 gold +5 -> (0, 5)"));
  const auto saved = saves();
  // With both amounts left at their default of 0 the call changes nothing, yet it still saves and
  // logs.
  EXPECT_EQ(grant_ingots(*rig, id, CHAR), (Pair{0, 5}));
  EXPECT_EQ(saves() - saved, 1u);
  EXPECT_TRUE(log.contains("grant_ingots: id=2 silver +0 gold +0 -> (0, 5)"));
  EXPECT_EQ(grant_ingots(*rig, id, 77, 1, 1), std::nullopt);
}

}  // namespace
}  // namespace ks2::server::accounts
