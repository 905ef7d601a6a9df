// The world's own characters stored as the server starts, through the roster's create on a
// real character store: a player's create of an actor's name (in any case, with or without
// its separators) is refused as a name in use and makes nothing; storing them again stores
// nothing more; an actor whose name a player's character holds already is stored all the
// same, so that its script finds its record. An actor's stall is stocked from the store's
// grants, opened as a player's shop and sold from by another actor as by any buyer.
#include "server/serve/actors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/bytes.h"
#include "proto/messages.h"
#include "rules/account/wire.h"
#include "rules/charnames.h"
#include "server/accounts/bag_counts.h"
#include "server/accounts/growth.h"
#include "server/accounts/lifecycle.h"
#include "server/accounts/record.h"
#include "server/serve/handlers/families.h"
#include "tests/server/serve/serve_fixture.h"

namespace ks2::server::serve {
namespace {

using namespace test_fixture;
using accounts::test_fixture::identity;
using accounts::test_fixture::RED;
namespace ns = proto;

const std::vector<Actor> CAST{
    {identity('c'), 1900001, "Sable", 1, 1},
    {identity('d'), 1900003, "Marlo", 1, 0},
    {identity('e'), 700001, "Recruit Ada", 1, 1},
};

struct Actors : ServeRig {
  Router router;

  void SetUp() override {
    ServeRig::SetUp();
    router.add(roster_rows());
    session.stage = Stage::Roster;
    session.leave_character();
  }
  std::vector<Answer> create(std::string_view name) {
    core::ByteWriter w;
    w.u32(1).u32(0xFFFFFFFF).bytes(rules::charnames::encode(name, 15, false)).u8(0).u8(0).zeros(11);
    return ask(router, ns::OP_WORLD, ns::SUB_CREATE, w.take());
  }
};

TEST_F(Actors, APlayersCreateOfAnActorsNameIsRefusedAsTaken) {
  EXPECT_EQ(store_actors(*rig, CAST), (std::vector<std::int64_t>{1900001, 1900003, 700001}));
  const std::size_t before = rig->characters_for(id).size();
  const Answer taken{ns::OP_WORLD, ns::SUB_CREATE_REFUSED,
                     rules::account::pack_str(rules::charnames::TAKEN_LINE)};
  for (const char* name : {"Sable", "sable", "MARLO", "Recruit Ada", "recruit-ada", "RecruitAda"})
    EXPECT_EQ(create(name), (std::vector<Answer>{taken})) << name;
  EXPECT_EQ(rig->characters_for(id).size(), before);
  // A name of no actor is made as ever.
  EXPECT_TRUE(create("Sablewood").empty());
  EXPECT_EQ(rig->characters_for(id).size(), before + 1);
}

TEST_F(Actors, StoringThemAgainStoresNothingAndKeepsTheirRecords) {
  store_actors(*rig, CAST);
  accounts::grant_gold(*rig, CAST[0].identity, CAST[0].id, 250);
  EXPECT_TRUE(store_actors(*rig, CAST).empty());
  EXPECT_EQ(accounts::int_field(*rig->record(CAST[0].identity, CAST[0].id), "gold"), 250);
  EXPECT_EQ(rig->characters_for(CAST[0].identity).size(), 1u);
}

TEST_F(Actors, AnActorIsStoredEvenWhenAPlayerTookItsNameBefore) {
  accounts::create_character(*rig, id, "Marlo", 0, 0);
  EXPECT_EQ(store_actors(*rig, CAST).size(), CAST.size());
  const core::Json* marlo = rig->record(CAST[1].identity, CAST[1].id);
  ASSERT_NE(marlo, nullptr);
  EXPECT_EQ(accounts::text_field(*marlo, "name"), "Marlo");
}

TEST_F(Actors, AnActorWithoutANameOrAnIdIsRefused) {
  for (const Actor& bad :
       {Actor{identity('f'), 5, "", 1, 0}, Actor{identity('f'), 0, "Nemo", 1, 0}, Actor{"", 5, "Nemo", 1, 0}})
    EXPECT_THROW(store_actor(*rig, bad), core::ValueError) << bad.name;
  EXPECT_TRUE(rig->characters_for(identity('f')).empty());
}

TEST_F(Actors, AnActorsStallIsStockedOpenedAndSoldOutAsAPlayersShop) {
  const Actor& keeper = CAST[1];
  const Actor& buyer = CAST[0];
  const ActorStall curios{.name = "Curios", .items = {{RED, 3, 10}}, .pet = std::nullopt};
  const auto reds = [&](const Actor& a) {
    const core::Json* c = rig->record(a.identity, a.id);
    return c ? accounts::count_items_bag(*c, RED) : -1;
  };
  ASSERT_TRUE(open_actor_stall(*rig, players, keeper, curios));
  const world::Stall* open = players.stall(keeper.id);
  ASSERT_NE(open, nullptr);
  ASSERT_EQ(open->items.size(), 1u);
  EXPECT_EQ(open->items[0].qty, 3);
  EXPECT_EQ(open->items[0].price, 10);
  EXPECT_EQ(reds(keeper), 3) << "stocked by the store's grants";

  store_actor(*rig, buyer);
  ASSERT_TRUE(accounts::grant_gold(*rig, buyer.identity, buyer.id, 100));
  const std::int64_t gold = accounts::gold_for(*rig, buyer.identity, buyer.id);
  const std::optional<ActorPurchase> bought = actor_buys_first(*rig, players, buyer, keeper);
  ASSERT_TRUE(bought);
  EXPECT_TRUE(bought->bought);
  EXPECT_EQ(reds(buyer), 3);
  EXPECT_EQ(reds(keeper), 0);
  EXPECT_EQ(accounts::gold_for(*rig, buyer.identity, buyer.id), gold - 30);
  EXPECT_EQ(players.stall(keeper.id), nullptr) << "sold out, closed";
  EXPECT_FALSE(actor_buys_first(*rig, players, buyer, keeper)) << "no stall stands";

  ASSERT_TRUE(open_actor_stall(*rig, players, keeper, curios));
  EXPECT_EQ(reds(keeper), 3) << "restocked as it opens again";
}

}  // namespace
}  // namespace ks2::server::serve
