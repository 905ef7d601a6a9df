/*
 * Plays the two games of chance against a real stored character: staking gold on a grid and
 * opening lottery tickets from the bag. The odds in the events file are fixed on tier 3, so
 * outcomes are known without scripting the dice. Both games run in two steps, a roll that leaves
 * something held on the character and a claim that pays it once. For tickets the held roll sits in
 * a map on the character and the ticket in the bag carries the key to it, so the tests look at
 * both sides after each move, claim or reload.
 */
#include "server/accounts/prizes/gambles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "rules/events/table.h"
#include "rules/items/grants.h"
#include "rules/items/sacks.h"
#include "server/accounts/bag/moves.h"
#include "server/accounts/bag/sacks.h"
#include "server/accounts/character/growth.h"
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
  // The day's one opening starts at 0:00, so 1440 minutes keep the lottery open around the clock
  // and 60 close it at 1:00.
  Json doc = Json::parse(R"({
    "gambling": {"stakes": [250, 1000], "odds": {"1": 0, "2": 0, "3": 1}, "multipliers": {"3": 5}},
    "events": {"revude": {"id": 2, "anchor": "2020-01-01", "every_days": 1, "times": ["0:00"],
               "lottery": {"faces": 9, "odds": {"1": 0, "2": 0, "3": 1},
                           "prizes": {"3": [{"label": "500 gold", "gold": 500}]}}}}})");
  doc["events"]["revude"]["minutes"] = minutes;
  return doc;
}

struct Gambles : BagRig {
  // A member, so it is in place before SetUp runs and is undone after TearDown; with no value in
  // the variable, the file put down by SetUp is the one these tests count on.
  ks2::test::ScopedEnv events_env{"KS2_EVENTS_PATH", std::nullopt};
  void SetUp() override {
    BagRig::SetUp();
    ev::testing::reset();
    // Written after the reset, so that the table in use is this test's and not one left by an
    // earlier test.
    put_json("events.json", events_file());
    live()["gold"] = 1000;
  }
  void TearDown() override {
    ev::testing::reset();
    BagRig::TearDown();
  }
  std::int64_t gold() { return gold_for(*rig, id, CHAR); }
};

// A refused stake must leave both the purse and the held payout as they were. A stake of 250 from
// 1000 leaves 750 in the purse and holds 5 x 250 = 1250 for a later claim.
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
    // A payout held from an earlier case would be paid by the next stake and upset the purse sums,
    // so each case starts without one.
    live().erase(std::string(GAMBLE_PRIZE_FIELD));
    const Staked s = stake_gamble(*rig, id, CHAR, k.stake);
    EXPECT_EQ(s.refusal, k.refusal ? std::optional<std::string>(*k.refusal) : std::nullopt);
    if (k.refusal) {
      EXPECT_EQ(gold(), k.purse);
      EXPECT_FALSE(live().contains(GAMBLE_PRIZE_FIELD));
    } else {
      EXPECT_EQ(s.tier, 3);
      EXPECT_EQ(s.grid.size(), 9u);
      EXPECT_EQ(gold(), k.purse - k.stake);
      EXPECT_EQ(live()[std::string(GAMBLE_PRIZE_FIELD)], 5 * k.stake);
    }
  }
}

// The payout is held apart from the purse until a claim or the next stake moves it over, and
// moving it uses it up. That is why the second claim in a row gives 0.
TEST_F(Gambles, APayoutIsPaidOnceWhetherClaimedOrLeftForTheNextStake) {
  ASSERT_FALSE(stake_gamble(*rig, id, CHAR, 250).refusal);
  EXPECT_EQ(claim_gamble(*rig, id, CHAR), 1250);
  EXPECT_EQ(claim_gamble(*rig, id, CHAR), 0);
  EXPECT_EQ(gold(), 1000 - 250 + 1250);
  // Left unclaimed, the next stake pays it first.
  ASSERT_FALSE(stake_gamble(*rig, id, CHAR, 250).refusal);
  const Staked next = stake_gamble(*rig, id, CHAR, 250);
  EXPECT_EQ(next.earlier, 1250);
  // The purse stood at 2000 after the first round. It falls to 1750 with the second stake, rises
  // to 3000 as that stake's payout comes in, and ends at 2750 once the third stake is taken.
  EXPECT_EQ(gold(), 2000 - 250 + 1250 - 250);
}

// Opening spends no ticket: it rolls, and a second opening of the same slot shows the same faces
// with again set. The ticket goes at the claim, one off the stack of two, and the one left has no
// roll to claim until it is opened.
TEST_F(Gambles, ATicketsRollIsHeldForItsSlotAndPaidOnce) {
  bag()["4"] = Json{{"type", TICKET}, {"qty", 2}};
  const TicketRoll first = open_ticket(*rig, id, CHAR, 4);
  ASSERT_FALSE(first.refusal) << *first.refusal;
  EXPECT_EQ(first.tier, 3);
  EXPECT_EQ(first.label, "500 gold");
  EXPECT_FALSE(first.again);
  const TicketRoll again = open_ticket(*rig, id, CHAR, 4);
  EXPECT_TRUE(again.again);
  EXPECT_EQ(again.faces, first.faces);
  EXPECT_EQ(claim_ticket(*rig, id, CHAR, 4).paid, true);
  EXPECT_EQ(bag()["4"]["qty"], 1);
  EXPECT_EQ(gold(), 1500);
  EXPECT_EQ(claim_ticket(*rig, id, CHAR, 4).paid, false);  // the roll went with the ticket
  EXPECT_EQ(gold(), 1500);
}

// Neither refusal may leave a held roll or touch the ticket. The first case asks for slot 5 while
// the ticket lies in slot 4, at an hour when the lottery is open, so the slot alone is at fault.
// In the second the ticket is there, but noon is past the hour of play.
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
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The cases differ in opening minutes, so the table is reset before each new file is written;
    // otherwise the second case could still see a lottery open all day.
    ev::testing::reset();
    put_json("events.json", events_file(k.minutes));
    bag()["4"] = Json{{"type", TICKET}, {"qty", 1}};
    const TicketRoll r = open_ticket(*rig, id, CHAR, k.slot, MIDDAY);
    ASSERT_TRUE(r.refusal);
    // The refusal is matched by its beginning, which leaves room for further text after the fixed
    // words.
    EXPECT_EQ(r.refusal->rfind(k.starts, 0), 0u) << *r.refusal;
    EXPECT_FALSE(live().contains(LOTTERY_HELD_FIELD));
    EXPECT_EQ(bag()["4"]["qty"], 1);
  }
}

// The stack of two is what makes the bag full: paying one ticket leaves the other in its slot, so
// no slot comes free for the potion. A single ticket would make room by leaving. The refused claim
// must keep the pair together, the mark on the ticket and the roll it names, so that the prize can
// be claimed later.
TEST_F(Gambles, AClaimWithAFullBagTakesNeitherTicketNorRoll) {
  ev::testing::reset();
  Json file = events_file();
  file["events"]["revude"]["lottery"]["prizes"]["3"] =
      Json::parse(R"([{"label": "a potion", "items": [{"type": 20001, "qty": 1}]}])");
  put_items("items.json", Json::array({entry(RED, "Red Potion")}));
  put_json("events.json", file);
  // Fills all 96 slots; the ticket stack then replaces what was put in slot 4, so the bag stays
  // full.
  fill(96);
  bag()["4"] = Json{{"type", TICKET}, {"qty", 2}};
  ASSERT_FALSE(open_ticket(*rig, id, CHAR, 4).refusal);
  const TicketClaim c = claim_ticket(*rig, id, CHAR, 4);
  EXPECT_EQ(c.refusal, std::string(NO_ROOM_FOR_PRIZE));
  EXPECT_EQ(bag()["4"]["qty"], 2);
  // The mark is the key of the held roll in the character's map.
  const Json& mark = bag()["4"][std::string(TICKET_ROLL_KEY)];
  ASSERT_TRUE(mark.is_string());
  EXPECT_TRUE(live()[std::string(LOTTERY_HELD_FIELD)].contains(mark.get<std::string>()));
}

// The bag slots that hold a ticket, ascending.
std::vector<std::int64_t> ticket_slots(const Json& bag) {
  std::vector<std::int64_t> out;
  for (const auto& [slot, entry] : bag.items())
    if (entry.value("type", std::int64_t{0}) == TICKET) out.push_back(std::stoll(slot));
  std::ranges::sort(out);
  return out;
}

// Two stacks are opened, their rolls made to pay 700 and 500, and then moved about the bag. A roll
// tied to a slot would be lost or swapped by these moves; one tied to the ticket's mark is found
// again each time.
TEST_F(Gambles, ATicketKeepsItsOneRollWhereverItMoves) {
  constexpr std::int64_t GRIPE = 49196;  // a sack
  bag()["0"] = Json{{"type", GRIPE}, {"qty", 1}};
  bag()["4"] = Json{{"type", TICKET}, {"qty", 2}};
  bag()["5"] = Json{{"type", TICKET}, {"qty", 1}};
  ASSERT_FALSE(open_ticket(*rig, id, CHAR, 4).refusal);
  // The first ticket's roll, the one held so far, is told apart by what it pays.
  ASSERT_EQ(live()[std::string(LOTTERY_HELD_FIELD)].size(), 1u);
  live()[std::string(LOTTERY_HELD_FIELD)].begin().value()["prizes"] = Json::parse(R"([{"gold": 700}])");
  ASSERT_FALSE(open_ticket(*rig, id, CHAR, 5).refusal);
  const auto held = [&] { return live()[std::string(LOTTERY_HELD_FIELD)].size(); };
  // Opening is itself the check: a ticket that lost its mark would be rolled anew, giving again as
  // false and a third held roll. The ASSERT inside leaves just this lambda, so the test goes on
  // after it fails.
  const auto every_ticket_holds_its_roll = [&](const char* after) {
    SCOPED_TRACE(after);
    const std::vector<std::int64_t> slots = ticket_slots(bag());
    ASSERT_EQ(slots.size(), 2u);
    for (std::int64_t slot : slots) {
      const TicketRoll r = open_ticket(*rig, id, CHAR, slot);
      EXPECT_FALSE(r.refusal);
      EXPECT_TRUE(r.again) << "the ticket in slot " << slot << " was rolled again";
    }
    EXPECT_EQ(held(), 2u);
  };
  ASSERT_TRUE(move_slot(*rig, id, CHAR, 4, 10).has_value());
  every_ticket_holds_its_roll("a drag onto an empty slot");
  ASSERT_TRUE(move_slot(*rig, id, CHAR, 5, 4).has_value());
  every_ticket_holds_its_roll("the other ticket dragged into the first one's old slot");
  ASSERT_TRUE(move_slot(*rig, id, CHAR, 10, 4).has_value());
  every_ticket_holds_its_roll("a drag onto the other ticket, which swaps them");
  ASSERT_TRUE(sort_bag(*rig, id, CHAR).has_value());
  every_ticket_holds_its_roll("the Sort");
  // The Sort may have moved the sack, so it is looked up again by type; -1 means it was not found.
  const std::int64_t sack = [&]() -> std::int64_t {
    for (const auto& [slot, entry] : bag().items())
      if (entry.value("type", std::int64_t{0}) == GRIPE) return std::stoll(slot);
    return std::int64_t{-1};
  }();
  const std::int64_t into = ticket_slots(bag()).front();
  // One ticket is asked for, yet a marked stack is not split, since a split would leave in doubt
  // which part owns the roll.
  const SackPut put = sack_put(*rig, id, CHAR, sack, into, 1);
  ASSERT_EQ(put.code, rules::items::SACK_OK);
  EXPECT_EQ(ticket_slots(bag()).size(), 1u) << "the marked stack goes into the sack whole";
  // Taken out whole (a part taken out of a marked row comes out as plain tickets, the mark
  // staying on what is left in the sack).
  ASSERT_EQ(sack_take(*rig, id, CHAR, put.sack_slot, 0, 99).code, rules::items::SACK_OK);
  every_ticket_holds_its_roll("into a sack and out again");

  // One claim for each roll, each paying the roll made before the moves.
  for (std::int64_t slot : ticket_slots(bag())) EXPECT_TRUE(claim_ticket(*rig, id, CHAR, slot).paid);
  EXPECT_EQ(gold(), 1000 + 700 + 500);
  EXPECT_EQ(held(), 0u);
  // Sweeps the whole bag to show that no ticket in it, the leftover one included, still has a roll
  // to pay.
  for (std::int64_t slot = 0; slot < 96; ++slot)
    EXPECT_FALSE(claim_ticket(*rig, id, CHAR, slot).paid) << slot;
  EXPECT_EQ(gold(), 1000 + 700 + 500);
  // The ticket left of the first stack is a plain one, with a roll of its own to come.
  ASSERT_EQ(ticket_slots(bag()).size(), 1u);
  EXPECT_FALSE(bag()[std::to_string(ticket_slots(bag()).front())].contains(TICKET_ROLL_KEY));
}

// Here the held map is keyed by bag slot, as "4" and "9". Loading the character must give the
// ticket in slot 4 a mark, file its roll under that mark and drop the roll of the empty slot 9.
// The nine faces of 2 show that the roll opened afterwards is the stored one.
TEST_F(Gambles, RollsHeldByBagSlotInAnOlderStoreGoOntoTheirTickets) {
  bag()["4"] = Json{{"type", TICKET}, {"qty", 1}};
  const Json roll{{"tier", 3},
                  {"faces", std::vector<int>(9, 2)},
                  {"label", "500 gold"},
                  {"prizes", Json::parse(R"([{"gold": 500}])")},
                  {"rows", Json::array()}};
  // Slot 4 holds its ticket; slot 9 holds nothing, so its roll has no ticket left.
  live()[std::string(LOTTERY_HELD_FIELD)] = Json{{"4", roll}, {"9", roll}};
  // The change is made on loading, so the hand-made map has to be saved and the store opened again
  // before anything is checked.
  rig->save(id);
  reopen_with(nullptr);
  const Json& held = live()[std::string(LOTTERY_HELD_FIELD)];
  ASSERT_EQ(held.size(), 1u);
  const Json& mark = bag()["4"][std::string(TICKET_ROLL_KEY)];
  ASSERT_TRUE(mark.is_string());
  EXPECT_EQ(held.begin().key(), mark.get<std::string>());
  const TicketRoll again = open_ticket(*rig, id, CHAR, 4);
  EXPECT_TRUE(again.again);
  EXPECT_EQ(again.faces, std::vector<std::int64_t>(9, 2));
  EXPECT_TRUE(claim_ticket(*rig, id, CHAR, 4).paid);
  EXPECT_EQ(gold(), 1500);
}

}  // namespace
}  // namespace ks2::server::accounts
