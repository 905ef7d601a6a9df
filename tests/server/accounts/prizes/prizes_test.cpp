/*
 * Takes a lottery prize through its three stages: working out the item rows, asking whether the
 * bag has room for them, and granting rows and balances to the character. The stages are separate
 * calls joined by the list of rows, so that room can be known before anything is given. Only the
 * last changes the character. Scripted dice fix each draw, and a script used to its end shows that
 * no draw was left out.
 */
#include "server/accounts/prizes/prizes.h"

#include <gtest/gtest.h>

#include "server/accounts/character/growth.h"
#include "server/accounts/money/mall.h"
#include "server/accounts/prizes/pools.h"
#include "tests/server/accounts/bag_fixture.h"
#include "tests/support/temp_dir.h"

namespace ks2::server::accounts {
namespace {

using namespace test_fixture;
using rules::rng::Scripted;
using U = std::uint64_t;

struct Prizes : BagRig {
  void SetUp() override {
    BagRig::SetUp();
    put_items("gear.json", Json::array({entry(16, "Sixteen"), entry(17, "Seventeen"),
                                        entry(RED, "Red Potion"), entry(SWORD, "Iron Sword")}));
    pool_cache::reset();
  }
  void TearDown() override {
    pool_cache::reset();
    BagRig::TearDown();
  }
};

// An entry's fixed items come first, then its pool. The two counts in the drawn case differ in
// meaning: the outer 3 is the number of draws, the pool's 4 the quantity each draw gives, so
// places 0, 1, 0 become 16, 17, 16, four of each. Types that are missing, not numbers or not in
// the table give no row.
TEST_F(Prizes, RowsGivenThenDrawn) {
  struct Case {
    const char* name;
    Json prizes;
    std::vector<Scripted::Value> draws;
    PrizeRows want;
    const char* logged = nullptr;
  };
  const Case cases[] = {
      {"a plain type", Json::parse(R"([{"items": [{"type": 16}]}])"), {}, {{16, 1}}},
      {"a count of 0 reads 1", Json::parse(R"([{"items": [{"type": 16, "qty": 0}]}])"), {}, {{16, 1}}},
      {"no type, no word",
       Json::parse(R"([{"items": [{"qty": 2}, {"type": "x"}, {"type": 16, "qty": "y"}]}])"),
       {},
       {}},
      {"an unknown type",
       Json::parse(R"([{"items": [{"type": 99999}]}])"),
       {},
       {},
       "lottery prize names unknown item 99999"},
      {"given before drawn",
       Json::parse(
           R"([{"items": [{"type": 17, "qty": 2}], "pool": {"items": [16, 17], "qty": 4}, "qty": 3}])"),
       {U{0}, U{1}, U{0}},
       {{17, 2}, {16, 4}, {17, 4}, {16, 4}}},
      {"a pool of nothing",
       Json::parse(R"([{"pool": {"items": [99999]}, "gold": 5}])"),
       {},
       {},
       "resolves to nothing for id=2"},
      {"no entries", Json::array(), {}, {}},
      {"nothing at all", nullptr, {}, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Scripted rng(k.draws);
    test::LogCapture log;
    EXPECT_EQ(resolve_prize_items(live(), k.prizes, &rng), k.want);
    EXPECT_EQ(rng.left(), 0u);
    if (k.logged) {
      EXPECT_TRUE(log.contains(k.logged));
    }
  }
}

// The count of 2^40 would never end in practice, so the draws are cut to 126 and the cut is
// logged. The script holds exactly 126 numbers, and a pool of one item still uses one for each
// draw.
TEST_F(Prizes, AHugeDrawCountStopsAtWhatABagAndItsQueueHold) {
  std::vector<Scripted::Value> zeros(126, Scripted::Value(U{0}));
  Scripted rng(zeros);
  test::LogCapture log;
  const Json prizes = Json::parse(R"([{"pool": {"items": [16]}, "qty": 1099511627776}])");
  EXPECT_EQ(resolve_prize_items(live(), prizes, &rng).size(), 126u);
  EXPECT_TRUE(log.contains("more than a bag and its queue hold -- drawing 126"));
}

TEST_F(Prizes, RoomCountsWhatEveryRowNeeds) {
  struct Case {
    const char* name;
    std::int64_t filled;  // swords from slot 1; slot 0 the ticket
    std::int64_t ticket_qty;
    PrizeRows rows;
    bool fits;
  };
  // With 95 slots filled from slot 1 and the ticket in slot 0 nothing is free, unless the ticket
  // is the last of its stack and leaves its slot to the prize. With 92 filled three slots remain,
  // enough for three swords, which do not stack. With 94 one remains: 120 potions overflow a stack
  // of 99, while 40 and 50 of one type join into 90 and fit.
  const Case cases[] = {
      {"no rows fit a full bag", 95, 2, {}, true},
      {"the ticket alone frees its slot", 95, 1, {{SWORD, 1}}, true},
      {"a ticket stack of 2 keeps its slot", 95, 2, {{SWORD, 1}}, false},
      {"three pieces need three slots", 92, 2, {{SWORD, 3}}, true},
      {"three pieces in two slots", 93, 2, {{SWORD, 3}}, false},
      {"a stack of 120 needs two slots", 94, 2, {{RED, 120}}, false},
      {"two rows of one type share a slot", 94, 2, {{RED, 40}, {RED, 50}}, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    bag() = Json::object();
    bag()["0"] = Json{{"type", 40000}, {"qty", k.ticket_qty}};
    fill(k.filled, 1);
    // The question of room is put to the live character, so the copy shows that trying out the
    // rows leaves no trace.
    const Json before = live();
    EXPECT_EQ(prize_room(*rig, live(), 0, k.rows), k.fits);
    EXPECT_EQ(live(), before);
  }
}

// Balances are added up over all entries before they are granted: talent of +100 and -100 comes to
// 0 and is not granted at all, as the missing log line shows. The record returned keeps the -50
// redeem points asked for, while the balance of 10 stops at 0. The items are those passed in as
// rows, not read from the prize.
TEST_F(Prizes, GrantSumsEachBalanceOnce) {
  live()["redeem_points"] = 10;
  const Json prizes = Json::parse(R"([
    {"gold": 100, "silver_ingots": 3, "redeem_points": -50, "talent": 100},
    {"gold": 100, "talent": -100, "contribution": 4, "label": "Box"}
  ])");
  const std::int64_t purse = gold_for(*rig, id, CHAR);
  test::LogCapture log;
  const auto got = grant_prize(*rig, id, CHAR, prizes, {{RED, 2}, {SWORD, 1}});
  ASSERT_TRUE(got);
  EXPECT_EQ(
      dumps(*got),
      R"({"gold":200,"talent":0,"redeem_points":-50,"silver_ingots":3,"gold_ingots":0,"contribution":4,)"
      R"("items":[[20001,2],[30001,1]],"slots":[0,1]})");
  EXPECT_EQ(gold_for(*rig, id, CHAR), purse + 200);
  EXPECT_EQ(live()["redeem_points"], 0);  // never below 0
  EXPECT_EQ(ingots(live()), (std::pair<std::int64_t, std::int64_t>{3, 0}));
  EXPECT_TRUE(log.contains("grant_ingots: id=2 silver +3 gold +0"));
  EXPECT_FALSE(log.contains("grant_talent"));
  EXPECT_TRUE(log.contains("lottery prize: id=2 -> {\"gold\":200"));
  // An unknown character gives no record at all, while an empty prize gives a full record of
  // zeros.
  EXPECT_EQ(grant_prize(*rig, id, 77, prizes, {}), std::nullopt);
  const auto empty = grant_prize(*rig, id, CHAR, Json::array(), {});
  EXPECT_EQ((*empty)["gold"], 0);
  EXPECT_EQ((*empty)["items"], Json::array());
}

}  // namespace
}  // namespace ks2::server::accounts
