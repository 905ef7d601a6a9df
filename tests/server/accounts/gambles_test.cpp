/*
 * Plays gambling stakes and lottery tickets on one character and checks that each prize is held on
 * the record first and paid once. The events file gives tier 3 all the odds, so the amounts are
 * exact without a seeded random source. A stake or an opened ticket leaves its prize on the live
 * record, and a claim pays it and removes it. The tests therefore check gold, ticket count and
 * held field together.
 */
#include "server/accounts/gambles.h"

#include <gtest/gtest.h>

#include "rules/events/table.h"
#include "rules/items/grants.h"
#include "server/accounts/growth.h"
#include "tests/server/accounts/bag_fixture.h"
#include "tests/support/temp_dir.h"

namespace ks2::server::accounts {
namespace {

using namespace test_fixture;
namespace ev = rules::events;
constexpr std::int64_t TICKET = rules::items::REVUDE_TICKET;
// 2030-01-01 at noon UTC: the morning in the server's time, the hour from midnight gone.
constexpr double MIDDAY = 1893456000.0 + 12 * 3600;

// Every stake is a tier-3 grid paying five times; the lottery's third tier pays 500 gold.
Json events_file(int minutes = 1440) {
  Json doc = Json::parse(R"({
    "gambling": {"stakes": [250, 1000], "odds": {"1": 0, "2": 0, "3": 1}, "multipliers": {"3": 5}},
    "events": {"revude": {"id": 2, "anchor": "2020-01-01", "every_days": 1, "times": ["0:00"],
               "lottery": {"faces": 9, "odds": {"1": 0, "2": 0, "3": 1},
                           "prizes": {"3": [{"label": "500 gold", "gold": 500}]}}}}})");
  // The length of the opening from 0:00: 1440 minutes keep the lottery open at whatever hour the
  // test runs, while 60 close it at 1:00.
  doc["events"]["revude"]["minutes"] = minutes;
  return doc;
}

struct Gambles : BagRig {
  // Keeps a path set in the surrounding environment from naming another events file than the one
  // SetUp writes.
  ks2::test::ScopedEnv events_env{"KS2_EVENTS_PATH", std::nullopt};
  void SetUp() override {
    BagRig::SetUp();
    // The loaded events live outside the fixture, so they are reset before a new file is written
    // and again in TearDown.
    ev::testing::reset();
    put_json("events.json", events_file());
    live()["gold"] = 1000;
  }
  void TearDown() override {
    ev::testing::reset();
    BagRig::TearDown();
  }
  std::int64_t gold() { return gold_for(*rig, id, CHAR); }
};

TEST_F(Gambles, AStakeIsTakenOnlyWhenOfferedAndCovered) {
  struct Case {
    const char* name;
    std::int64_t stake, purse;
    std::optional<std::string_view> refusal;
  };
  const std::vector<Case> cases{
      {"a stake not offered", 300, 1000, STAKE_NOT_OFFERED},
      {"a stake the purse cannot cover", 1000, 999, STAKE_NOT_COVERED},
      {"an offered stake covered", 250, 1000, std::nullopt},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    live()["gold"] = k.purse;
    // A prize left by an earlier case would be paid out by the next stake and upset the expected
    // purse.
    live().erase(std::string(GAMBLE_PRIZE_FIELD));
    const Staked s = stake_gamble(*rig, id, CHAR, k.stake);
    EXPECT_EQ(s.refusal, k.refusal ? std::optional<std::string>(*k.refusal) : std::nullopt);
    if (k.refusal) {
      EXPECT_EQ(gold(), k.purse);
      EXPECT_FALSE(live().contains(GAMBLE_PRIZE_FIELD));
    } else {
      EXPECT_EQ(s.tier, 3);
      EXPECT_EQ(s.grid.size(), 9u);
      // Only the stake moves now: 1000 - 250 leaves 750, and the payout of 5 * 250 = 1250 waits in
      // the held field until claimed.
      EXPECT_EQ(gold(), k.purse - k.stake);
      EXPECT_EQ(live()[std::string(GAMBLE_PRIZE_FIELD)], 5 * k.stake);
    }
  }
}

TEST_F(Gambles, APayoutIsPaidOnceWhetherClaimedOrLeftForTheNextStake) {
  ASSERT_FALSE(stake_gamble(*rig, id, CHAR, 250).refusal);
  EXPECT_EQ(claim_gamble(*rig, id, CHAR), 1250);
  EXPECT_EQ(claim_gamble(*rig, id, CHAR), 0);
  EXPECT_EQ(gold(), 1000 - 250 + 1250);
  // Left unclaimed, the next stake pays it first.
  ASSERT_FALSE(stake_gamble(*rig, id, CHAR, 250).refusal);
  // The purse stands at 1750 after the first unclaimed stake. The held 1250 is paid in and the new
  // 250 taken, which leaves 2750, with this stake's own payout now held.
  const Staked next = stake_gamble(*rig, id, CHAR, 250);
  EXPECT_EQ(next.earlier, 1250);
  EXPECT_EQ(gold(), 2000 - 250 + 1250 - 250);
}

TEST_F(Gambles, ATicketsRollIsHeldForItsSlotAndPaidOnce) {
  // Two tickets, so that the slot still holds one after the first claim, and the second claim
  // fails for want of a roll, not of a ticket.
  bag()["4"] = Json{{"type", TICKET}, {"qty", 2}};
  const TicketRoll first = open_ticket(*rig, id, CHAR, 4);
  ASSERT_FALSE(first.refusal) << *first.refusal;
  EXPECT_EQ(first.tier, 3);
  EXPECT_EQ(first.label, "500 gold");
  EXPECT_FALSE(first.again);
  const TicketRoll again = open_ticket(*rig, id, CHAR, 4);
  EXPECT_TRUE(again.again);
  // Opening the slot again shows the held roll, so a ticket cannot be rolled anew for a better
  // result.
  EXPECT_EQ(again.faces, first.faces);
  EXPECT_EQ(claim_ticket(*rig, id, CHAR, 4).paid, true);
  EXPECT_EQ(bag()["4"]["qty"], 1);
  EXPECT_EQ(gold(), 1500);
  EXPECT_EQ(claim_ticket(*rig, id, CHAR, 4).paid, false);  // the roll went with the ticket
  EXPECT_EQ(gold(), 1500);
}

TEST_F(Gambles, ATicketIsRefusedWithNothingSpentWhereItCannotBePlayed) {
  struct Case {
    const char* name;
    int minutes;
    std::int64_t slot;
    std::string_view starts;
  };
  const std::vector<Case> cases{
      {"no ticket in the slot", 1440, 5, REFUSE_NOT_IN_BAG},
      {"the lottery closed until its next opening", 60, 4, LOTTERY_CLOSED},
  };
  // Both cases put the ticket in slot 4 and ask at noon. The first names the empty slot 5, the
  // second meets an opening that ended at 1:00.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ev::testing::reset();
    put_json("events.json", events_file(k.minutes));
    bag()["4"] = Json{{"type", TICKET}, {"qty", 1}};
    const TicketRoll r = open_ticket(*rig, id, CHAR, k.slot, MIDDAY);
    ASSERT_TRUE(r.refusal);
    // `rfind` from position 0 tests for a prefix, so the text may go on after the constant.
    EXPECT_EQ(r.refusal->rfind(k.starts, 0), 0u) << *r.refusal;
    EXPECT_FALSE(live().contains(LOTTERY_HELD_FIELD));
    EXPECT_EQ(bag()["4"]["qty"], 1);
  }
}

TEST_F(Gambles, AClaimWithAFullBagTakesNeitherTicketNorRoll) {
  ev::testing::reset();
  Json file = events_file();
  file["events"]["revude"]["lottery"]["prizes"]["3"] =
      Json::parse(R"([{"label": "a potion", "items": [{"type": 20001, "qty": 1}]}])");
  put_items("items.json", Json::array({entry(RED, "Red Potion")}));
  put_json("events.json", file);
  fill(96);
  // Replaces one of the 96 filled slots, so the bag stays full. With two tickets in it, spending
  // one would not free the slot for the prize.
  bag()["4"] = Json{{"type", TICKET}, {"qty", 2}};
  ASSERT_FALSE(open_ticket(*rig, id, CHAR, 4).refusal);
  const TicketClaim c = claim_ticket(*rig, id, CHAR, 4);
  EXPECT_EQ(c.refusal, std::string(NO_ROOM_FOR_PRIZE));
  EXPECT_EQ(bag()["4"]["qty"], 2);
  // The roll stays held under its slot number, so the same prize can still be claimed once there
  // is room.
  EXPECT_TRUE(live()[std::string(LOTTERY_HELD_FIELD)].contains("4"));
}

}  // namespace
}  // namespace ks2::server::accounts
