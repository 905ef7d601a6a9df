// The world's own characters stored as the server starts, through the roster's create on a
// real character store: a player's create of an actor's name (in any case, with or without
// its separators) is refused as a name in use and makes nothing; storing them again stores
// nothing more; an actor whose name a player's character holds already is stored all the
// same, so that its script finds its record. An actor's stall is stocked from the store's
// grants, opened as a player's shop and sold from by another actor as by any buyer. Its
// stock is topped up within the bag (its slots, each item's stack limit, never over another
// item); its trade is the registry's, an offer of what it does not hold refused and nothing
// locked; its party is the players' parties', refused where a player's would be.
#include "server/serve/actors.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "core/bytes.h"
#include "proto/messages.h"
#include "rules/account/wire.h"
#include "rules/charnames.h"
#include "rules/items/bag.h"
#include "rules/trade.h"
#include "server/accounts/bag/counts.h"
#include "server/accounts/character/growth.h"
#include "server/accounts/character/lifecycle.h"
#include "server/accounts/store/record.h"
#include "server/serve/handlers/bag.h"
#include "server/serve/handlers/families.h"
#include "server/world/parties.h"
#include "server/world/trades.h"
#include "tests/server/serve/serve_fixture.h"

namespace ks2::server::serve {
namespace {

using namespace test_fixture;
using accounts::test_fixture::CHAR;
using accounts::test_fixture::identity;
using accounts::test_fixture::RED;
using accounts::test_fixture::SWORD;
namespace ns = proto;

// Each actor has an identity of its own, so a count of the characters under one identity sees that
// actor alone. The tests pick actors by index: 0 buys, trades and is topped up, 1 keeps the stall.
const std::vector<Actor> CAST{
    {identity('c'), 1900001, "Sable", 1, 1},
    {identity('d'), 1900003, "Marlo", 1, 0},
    {identity('e'), 700001, "Recruit Ada", 1, 1},
};

// The rig with a session at the roster and no character in play, so that a create goes through the
// router as a player's request does. No actor is stored yet: a test stores those it needs or
// leaves it to the call it checks.
struct Actors : ServeRig {
  Router router;

  void SetUp() override {
    ServeRig::SetUp();
    router.add(roster_rows());
    session.stage = Stage::Roster;
    session.leave_character();
  }
  // Gives back the answers to one create request. A create that succeeds answers nothing here, so
  // a test must also count the characters to tell that one was made.
  std::vector<Answer> create(std::string_view name) {
    core::ByteWriter w;
    w.u32(1).u32(0xFFFFFFFF).bytes(rules::charnames::encode(name, 15, false)).u8(0).u8(0).zeros(11);
    return ask(router, ns::OP_WORLD, ns::SUB_CREATE, w.take());
  }
};

TEST_F(Actors, APlayersCreateOfAnActorsNameIsRefusedAsTaken) {
  // The ids come back in the order of the cast, and only for actors stored by this call.
  EXPECT_EQ(store_actors(*rig, CAST), (std::vector<std::int64_t>{1900001, 1900003, 700001}));
  const std::size_t before = rig->characters_for(id).size();
  const Answer taken{ns::OP_WORLD, ns::SUB_CREATE_REFUSED,
                     rules::account::pack_str(rules::charnames::TAKEN_LINE)};
  // The compared form ignores case and separators: a blank, a hyphen and nothing at all between
  // the two words make the same name.
  for (const char* name : {"Sable", "sable", "MARLO", "Recruit Ada", "recruit-ada", "RecruitAda"})
    EXPECT_EQ(create(name), (std::vector<Answer>{taken})) << name;
  EXPECT_EQ(rig->characters_for(id).size(), before);
  // A name of no actor is made as ever.
  EXPECT_TRUE(create("Sablewood").empty());
  // Sablewood begins with an actor's name, so this also shows that whole names are compared, not
  // their beginnings.
  EXPECT_EQ(rig->characters_for(id).size(), before + 1);
}

TEST_F(Actors, StoringThemAgainStoresNothingAndKeepsTheirRecords) {
  store_actors(*rig, CAST);
  // The gold marks the record. A new actor's purse is empty, so finding 250 after the second
  // storing shows that the record was kept and not made afresh.
  accounts::grant_gold(*rig, CAST[0].identity, CAST[0].id, 250);
  EXPECT_TRUE(store_actors(*rig, CAST).empty());
  EXPECT_EQ(accounts::int_field(*rig->record(CAST[0].identity, CAST[0].id), "gold"), 250);
  EXPECT_EQ(rig->characters_for(CAST[0].identity).size(), 1u);
}

TEST_F(Actors, AnActorIsStoredEvenWhenAPlayerTookItsNameBefore) {
  // The name is now held by a character of the player's own identity. Storing the cast does not go
  // by the name check that a player's create meets, and the record is then found by identity and
  // id.
  accounts::create_character(*rig, id, "Marlo", 0, 0);
  EXPECT_EQ(store_actors(*rig, CAST).size(), CAST.size());
  const core::Json* marlo = rig->record(CAST[1].identity, CAST[1].id);
  ASSERT_NE(marlo, nullptr);
  EXPECT_EQ(accounts::text_field(*marlo, "name"), "Marlo");
}

TEST_F(Actors, AnActorWithoutANameOrAnIdIsRefused) {
  // Each row lacks just one thing: the name, the id (0 counts as none) or the identity.
  for (const Actor& bad :
       {Actor{identity('f'), 5, "", 1, 0}, Actor{identity('f'), 0, "Nemo", 1, 0}, Actor{"", 5, "Nemo", 1, 0}})
    EXPECT_THROW(store_actor(*rig, bad), core::ValueError) << bad.name;
  EXPECT_TRUE(rig->characters_for(identity('f')).empty());
}

TEST_F(Actors, AnActorsStallIsStockedOpenedAndSoldOutAsAPlayersShop) {
  const Actor& keeper = CAST[1];
  const Actor& buyer = CAST[0];
  const ActorStall curios{.name = "Curios", .items = {{RED, 3, 10}}, .pet = std::nullopt};
  // The count is -1 when there is no record at all, so a keeper that was never stored cannot pass
  // for one with an empty bag.
  const auto reds = [&](const Actor& a) {
    const core::Json* c = rig->record(a.identity, a.id);
    return c ? accounts::count_items_bag(*c, RED) : -1;
  };
  // The keeper was not stored beforehand: opening the stall stores the actor as well as its stock.
  ASSERT_TRUE(open_actor_stall(*rig, players, keeper, curios));
  const world::Stall* open = players.stall(keeper.id);
  ASSERT_NE(open, nullptr);
  ASSERT_EQ(open->items.size(), 1u);
  EXPECT_EQ(open->items[0].qty, 3);
  EXPECT_EQ(open->items[0].price, 10);
  EXPECT_EQ(reds(keeper), 3) << "stocked by the store's grants";

  store_actor(*rig, buyer);
  ASSERT_TRUE(accounts::grant_gold(*rig, buyer.identity, buyer.id, 100));
  // The purse is read after the grant, so the sum below does not depend on what a new character
  // starts with.
  const std::int64_t gold = accounts::gold_for(*rig, buyer.identity, buyer.id);
  // The buyer takes the whole first row of the stall: 3 potions at 10 each, 30 gold. An empty
  // result means that there was no stall to buy from, while the flag inside tells whether the sale
  // went through.
  const std::optional<ActorPurchase> bought = actor_buys_first(*rig, players, buyer, keeper);
  ASSERT_TRUE(bought);
  EXPECT_TRUE(bought->bought);
  EXPECT_EQ(reds(buyer), 3);
  EXPECT_EQ(reds(keeper), 0);
  EXPECT_EQ(accounts::gold_for(*rig, buyer.identity, buyer.id), gold - 30);
  EXPECT_EQ(players.stall(keeper.id), nullptr) << "sold out, closed";
  EXPECT_FALSE(actor_buys_first(*rig, players, buyer, keeper)) << "no stall stands";

  // The sale left the keeper with no potions, so the 3 counted next were granted by this opening.
  ASSERT_TRUE(open_actor_stall(*rig, players, keeper, curios));
  EXPECT_EQ(reds(keeper), 3) << "restocked as it opens again";
}

// What a slot of the actor's stored bag holds: (type, count), (0, 0) for nothing.
std::pair<std::int64_t, std::int64_t> slot_of(accounts::CharacterStore& store, const Actor& a,
                                              std::int64_t slot) {
  const core::Json* c = store.record(a.identity, a.id);
  const core::Json* e = c ? accounts::bag_entry(*c, slot) : nullptr;
  // A missing record and an empty slot both read as (0, 0), which is also what the cases with a
  // slot outside the bag expect.
  return e ? std::pair{accounts::number_at(*e, "type"), accounts::number_at(*e, "qty")} : std::pair{0L, 0L};
}

// One actor serves all the cases, her bag rebuilt by hand before each. A row counts as met when
// its slot holds as much as the item's stack limit allows: 500 potions end as 99 and 3 swords as
// 1, both with a true result. It fails when the slot is outside the bag or another item there has
// nowhere to go.
TEST_F(Actors, ATopUpKeepsTheStockWithinTheBag) {
  const Actor& sable = CAST[0];
  struct Case {
    const char* what;
    bool full;  // every slot of the bag holds a sword first
    ActorStock::Stack row;
    bool whole;
    std::pair<std::int64_t, std::int64_t> held;  // what the row's slot holds after
    std::int64_t swords;                         // the swords the bag holds after
  };
  const Case cases[] = {
      {"a stack within its limit", false, {0, RED, 5}, true, {RED, 5}, 0},
      {"a count past the item's stack limit", false, {1, RED, 500}, true, {RED, 99}, 0},
      {"a piece that does not stack", false, {2, SWORD, 3}, true, {SWORD, 1}, 1},
      {"a slot past the bag's slots", false, {rules::items::TOTAL_SLOTS, RED, 1}, false, {0, 0}, 0},
      {"a slot below the first", false, {-1, RED, 1}, false, {0, 0}, 0},
      {"another item in the slot, moved aside", false, {0, RED, 1}, true, {RED, 1}, 1},
      {"another item in the slot of a full bag",
       true,
       {0, RED, 1},
       false,
       {SWORD, 1},
       rules::items::TOTAL_SLOTS},
  };
  for (const Case& c : cases) {
    store_actor(*rig, sable);
    core::Json& inv = (*rig->record(sable.identity, sable.id))["inventory"];
    inv = core::Json::object();
    // The case's text takes part in the setup: one that starts with "another" gets a sword in slot
    // 0, or in every slot if the bag is to be full. Rewording such a text changes what is tested.
    if (c.full || std::string_view(c.what).starts_with("another"))
      for (std::int64_t slot = 0; slot < (c.full ? rules::items::TOTAL_SLOTS : 1); ++slot)
        inv[std::to_string(slot)] = core::Json{{"type", SWORD}, {"qty", 1}};
    EXPECT_EQ(top_up_actor_bag(*rig, sable, {.gold = 0, .items = {c.row}}), c.whole) << c.what;
    EXPECT_EQ(slot_of(*rig, sable, c.row.slot), c.held) << c.what;
    const core::Json* after = rig->record(sable.identity, sable.id);
    // The count covers the whole bag, so a sword moved out of slot 0 is found wherever it went,
    // and one overwritten would be missed.
    EXPECT_EQ(accounts::count_items_bag(*after, SWORD), c.swords) << c.what << ": a sword in the way is kept";
    EXPECT_LE(after->at("inventory").size(), static_cast<std::size_t>(rules::items::TOTAL_SLOTS)) << c.what;
  }
}

TEST_F(Actors, ATopUpGrantsGoldUpToTheStockWithinThePurse) {
  const Actor& sable = CAST[0];
  // Stock is a level to reach, not an amount to add: 0 becomes 250, a stock of 100 then changes
  // nothing, and one above the cap stops at the cap and still counts as met. The actor is stored
  // by the first top-up itself.
  ASSERT_TRUE(top_up_actor_bag(*rig, sable, {.gold = 250, .items = {}}));
  EXPECT_EQ(accounts::gold_for(*rig, sable.identity, sable.id), 250);
  ASSERT_TRUE(top_up_actor_bag(*rig, sable, {.gold = 100, .items = {}}));
  EXPECT_EQ(accounts::gold_for(*rig, sable.identity, sable.id), 250) << "more than the stock is kept";
  ASSERT_TRUE(top_up_actor_bag(*rig, sable, {.gold = accounts::GOLD_CAP + 5, .items = {}}));
  EXPECT_EQ(accounts::gold_for(*rig, sable.identity, sable.id), accounts::GOLD_CAP);
}

// Two sides with known goods: the actor starts with an empty bag and no gold, and the character in
// play has 500 gold and five red potions in slot 0. The amounts expected in the tests are worked
// out from these.
struct ActorTrades : Actors {
  const Actor& sable = CAST[0];
  void SetUp() override {
    Actors::SetUp();
    store_actor(*rig, sable);
    core::Json& her = *rig->record(sable.identity, sable.id);
    her["inventory"] = core::Json::object();
    her["gold"] = 0;
    players.enter({.character = CHAR, .account = 1, .name = "Ab", .spot = {1, 1650, 1250}});
    live()["gold"] = 500;
    bag() = core::Json{{"0", {{"type", RED}, {"qty", 5}}}};
  }
  world::TradeReach reach() { return trade_reach(*rig, players); }
  // The pair is seen from the actor's side: first is her offer, second the character's. It is
  // empty when she has no trade open.
  std::optional<std::pair<rules::trade::Offer, rules::trade::Offer>> offers() {
    return players.trades().offers(sable.id);
  }
  // Ab's offer of 40 gold and one red potion, locked.
  void ab_offers_and_locks() {
    (void)players.trades().offer(reach(), CHAR,
                                 rules::trade::OfferCells{.gold = 40, .items = {{0, 1}}, .pets = {}});
    (void)players.trades().act(reach(), CHAR, rules::trade::ACTION_LOCK);
  }
};

TEST_F(ActorTrades, AnOfferOfWhatTheActorDoesNotHoldIsRefusedAndNothingLocked) {
  // The actor has not entered play before this. Asking brings her in, at the character's own spot.
  ASSERT_TRUE(actor_trade_ask(*rig, players, sable, CHAR));
  EXPECT_EQ(players.find(sable.id)->spot, players.find(CHAR)->spot) << "asked from beside the character";
  EXPECT_FALSE(actor_trade_offer(*rig, players, sable, CHAR, {.gold = 0, .items = {}}))
      << "no trade is open before the answer";
  (void)players.trades().answer(reach(), CHAR, sable.id, rules::trade::ANSWER_ACCEPT);
  // She holds 10 gold and two red potions, and each row below goes past that in one way only. The
  // last one names a potion she does have, so its refusal can only come from the gold.
  ASSERT_TRUE(top_up_actor_bag(*rig, sable, {.gold = 10, .items = {{0, RED, 2}}}));
  const struct {
    const char* what;
    ActorOffer offer;
  } refused[] = {
      {"an item it does not hold, another in the slot", {.gold = 0, .items = {{SWORD, 1}}}},
      {"more of a stack than it holds", {.gold = 0, .items = {{RED, 3}}}},
      {"more gold than its purse", {.gold = 30, .items = {{RED, 1}}}},
  };
  for (const auto& c : refused) {
    EXPECT_FALSE(actor_trade_offer(*rig, players, sable, CHAR, c.offer)) << c.what;
    // A refusal leaves the trade open with her side untouched. An offer that is partly good must
    // not leave its good part behind, such as the potion of the last row.
    ASSERT_TRUE(offers()) << c.what;
    EXPECT_FALSE(offers()->first.locked) << c.what;
    EXPECT_TRUE(offers()->first.items.empty()) << c.what;
    EXPECT_EQ(offers()->first.gold, 0) << c.what;
  }
  EXPECT_FALSE(actor_trade_confirm(*rig, players, sable, CHAR)) << "nothing is locked";

  // The purse goes from 10 up to 30, not to 40. The sword is put in slot 1, beside the potions in
  // slot 0.
  ASSERT_TRUE(top_up_actor_bag(*rig, sable, {.gold = 30, .items = {{1, SWORD, 1}}}));
  const ActorOffer sword{.gold = 30, .items = {{SWORD, 1}}};
  ASSERT_TRUE(actor_trade_offer(*rig, players, sable, CHAR, sword));
  EXPECT_TRUE(offers()->first.locked);
  // The actor names an item by type and count, while the trade holds slot and count: one sword
  // becomes slot 1, count 1.
  EXPECT_EQ(offers()->first.items, (std::vector<rules::trade::Pair>{{1, 1}}))
      << "from the slot that holds it";
  EXPECT_FALSE(actor_trade_offer(*rig, players, sable, CHAR, sword)) << "locked already";
}

TEST_F(ActorTrades, TheActorsAcceptOfferAndConfirmSettleInTheStore) {
  EXPECT_FALSE(actor_trade_accept(*rig, players, sable, CHAR)) << "nobody asked";
  // Here the character asks, so the actor has to be put in play by hand first. In the test above
  // her own ask did that.
  players.enter({.character = sable.id, .name = sable.name, .spot = {1, 1650, 1250}});
  (void)players.trades().ask(reach(), CHAR, sable.id);
  ASSERT_TRUE(actor_trade_accept(*rig, players, sable, CHAR));
  ASSERT_TRUE(top_up_actor_bag(*rig, sable, {.gold = 30, .items = {{0, SWORD, 1}}}));
  ASSERT_TRUE(actor_trade_offer(*rig, players, sable, CHAR, {.gold = 30, .items = {{SWORD, 1}}}));
  EXPECT_FALSE(actor_trade_confirm(*rig, players, sable, CHAR)) << "the character has not locked";
  ab_offers_and_locks();
  // The result tells whether the trade was settled, not whether the confirm was taken. Hers is
  // taken here and waits for the character's, which then settles the trade.
  EXPECT_FALSE(actor_trade_confirm(*rig, players, sable, CHAR)) << "the first confirm settles nothing";
  EXPECT_FALSE(actor_trade_confirm(*rig, players, sable, CHAR)) << "never twice";
  (void)players.trades().act(reach(), CHAR, rules::trade::ACTION_CONFIRM);
  EXPECT_FALSE(players.trades().dealing(sable.id));
  EXPECT_EQ(accounts::count_items_bag(live(), SWORD), 1);
  // She had 30, gave 30 and got the 40 the character offered.
  EXPECT_EQ(accounts::gold_for(*rig, sable.identity, sable.id), 40);

  // The character's confirm first: the actor's settles.
  (void)players.trades().ask(reach(), CHAR, sable.id);
  ASSERT_TRUE(actor_trade_accept(*rig, players, sable, CHAR));
  // Her 40 gold is already above the 30 asked for, so only the sword she gave away is stocked
  // again.
  ASSERT_TRUE(top_up_actor_bag(*rig, sable, {.gold = 30, .items = {{0, SWORD, 1}}}));
  ASSERT_TRUE(actor_trade_offer(*rig, players, sable, CHAR, {.gold = 0, .items = {{SWORD, 1}}}));
  ab_offers_and_locks();
  (void)players.trades().act(reach(), CHAR, rules::trade::ACTION_CONFIRM);
  EXPECT_TRUE(actor_trade_confirm(*rig, players, sable, CHAR));
  // One sword from each of the two trades.
  EXPECT_EQ(accounts::count_items_bag(live(), SWORD), 2);
}

// The cards only describe the characters. Being in play is a separate matter, settled by entering
// them, which is why the first call is refused although both cards are complete.
TEST_F(Actors, AnActorsPartyIsRefusedWhereAPlayersWouldBe) {
  const world::PartyCard sable{1900001, 2, 1, 14, 0, 0, "Sable"};
  const world::PartyCard ab{CHAR, 0, 0, 10, 0, 0, "Ab"};
  const world::PartyCard cy{9, 0, 0, 10, 0, 0, "Cy"};
  const world::PartyCard wren{1900002, 1, 1, 9, 0, 0, "Wren"};
  world::Parties& parties = players.parties();
  EXPECT_FALSE(actor_party_lead(players, sable, ab)) << "the character is not in play";
  players.enter({.character = CHAR, .name = "Ab", .spot = {1, 1650, 1250}});
  players.enter({.character = sable.id, .name = "Sable", .spot = {1, 1650, 1250}});
  players.enter({.character = cy.id, .name = "Cy", .spot = {1, 1650, 1250}});

  // She leads a party that takes the character in; it leaves, and she is alone.
  EXPECT_EQ(actor_party_lead(players, sable, ab), std::optional<std::int64_t>(sable.id));
  EXPECT_EQ(parties.members(sable.id), (std::vector<std::int64_t>{sable.id, CHAR}));
  EXPECT_FALSE(actor_party_alone(players, sable.id));
  (void)parties.leave(players, CHAR);
  // A party of one still stands after the other has left, so being alone is not the same as having
  // no party. Ending it is a step of its own.
  EXPECT_TRUE(actor_party_alone(players, sable.id));
  actor_party_end(players, sable.id);
  EXPECT_FALSE(parties.in_party(sable.id));

  // A character in another's party is not taken in, nor joined while it follows.
  (void)parties.create(players, cy);
  (void)parties.invite(players, cy.id, ab);
  // The refusal must come before she makes a party of her own, or she would be left leading an
  // empty one. The character follows Cy here, so there is no party of his for her to join either.
  EXPECT_FALSE(actor_party_lead(players, sable, ab));
  EXPECT_FALSE(actor_party_join(players, sable, ab, {}));
  EXPECT_FALSE(parties.in_party(sable.id));
  EXPECT_EQ(parties.members(CHAR), (std::vector<std::int64_t>{cy.id, CHAR}));

  // She joins the party the character leads, and Wren applies to it; she leaves it at the end.
  (void)parties.leave(players, CHAR);
  // Wren is never entered in play. An applicant is listed by card alone and does not become a
  // member.
  const std::array applicants{wren};
  // The character is in no party at this point, so the join also makes one, with him as its
  // leader.
  EXPECT_EQ(actor_party_join(players, sable, ab, applicants), std::optional<std::int64_t>(CHAR));
  EXPECT_EQ(parties.members(CHAR), (std::vector<std::int64_t>{CHAR, sable.id}));
  ASSERT_NE(parties.party_of(CHAR), nullptr);
  EXPECT_EQ(parties.party_of(CHAR)->applicants, (std::vector<world::PartyCard>{wren}));
  // The same call that ended her own party only takes her out of this one: the character stays in
  // it as leader.
  actor_party_end(players, sable.id);
  EXPECT_EQ(parties.members(CHAR), (std::vector<std::int64_t>{CHAR}));
}

}  // namespace
}  // namespace ks2::server::serve
