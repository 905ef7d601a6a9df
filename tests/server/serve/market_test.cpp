// The market through the router on a real character store and the players in play: a
// shop's stock from the shop table with the stored gold, only at an NPC that offers that
// shop; the own vendor shop opened after the checks against the stored bag and pets, held
// on the record in play where a browser reads it, and closed; a stall the world keeps for a
// stored seller bought from at its listing's price, from the stored purse into the seller's
// and from the seller's stored bag or pets into the buyer's, nothing moved when the purse is
// short, taken down once sold out; a shop only in the market town; a purchase from another player's shop
// judged against both stored records, the gold and the goods moved between them or nothing,
// the seller told; a pet its seller fights with kept until the fight is over.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "core/bytes.h"
#include "proto/codes.h"
#include "proto/messages.h"
#include "proto/records.h"
#include "proto/requests/battle.h"
#include "rules/encounters/tables.h"
#include "rules/maps/zones.h"
#include "rules/pets/pets.h"
#include "rules/skills/skills.h"
#include "rules/vendor_wire.h"
#include "server/accounts/money/vendor.h"
#include "server/combat/constants.h"
#include "server/combat/encounters.h"
#include "server/serve/handlers/families.h"
#include "server/world/fights.h"
#include "server/world/stalls.h"
#include "tests/server/accounts/pet_record.h"
#include "tests/server/serve/serve_fixture.h"

namespace ks2::server::serve {
namespace {

using namespace test_fixture;
using accounts::test_fixture::BLUE;
using accounts::test_fixture::CHAR;
using accounts::test_fixture::RED;
using core::Json;
namespace ns = proto;

constexpr std::int64_t SHOPKEEPER = 600, OTHER_SHOP = 601, SELLER = 1900003, OTHER_SELLER = 1900004;
constexpr std::int64_t MARKET = 2;    // the map of the market town
constexpr std::int64_t LETTER = 777;  // a marked quest item of the fake item rules
constexpr std::uint32_t IMP = 1, DRAKE = 2, LOCKED = 3, STALL_PET = 880001;

struct Listing {
  std::uint32_t slot, price;
  std::optional<std::uint32_t> qty;
};
core::Bytes open_body(std::string_view name, std::vector<Listing> items,
                      std::vector<std::pair<std::uint32_t, std::uint32_t>> pets = {}) {
  core::ByteWriter w;
  w.fixed_str(name, ns::VENDOR_NAME_BYTES);
  w.u32(static_cast<std::uint32_t>(items.size()));
  for (const Listing& l : items) w.u32(l.slot).u32(l.price);
  w.u32(static_cast<std::uint32_t>(pets.size()));
  for (const auto& [uid, price] : pets) w.u32(uid).u32(price);
  if (std::ranges::all_of(items, [](const Listing& l) { return l.qty.has_value(); })) {
    w.u32(static_cast<std::uint32_t>(items.size()));
    for (const Listing& l : items) w.u32(*l.qty);
  }
  return w.take();
}

struct MarketRequests : ServeRig {
  void SetUp() override {
    ServeRig::SetUp();
    put_items("items.json", Json::array({entry(RED, "Red Potion"), entry(BLUE, "Blue Potion")}));
    put_json("shops.json", Json::parse(R"({"shops": [{"id": 4, "items": [{"type": 20001, "price": 30},
      {"type": 20002, "price": 45}]}, {"id": 5, "items": [{"type": 20002, "price": 1}]}]})"));
    put_json("npcs.json", Json::parse(R"({"npcs": [
      {"id": 600, "map": "Map001", "x": 1700, "y": 1250, "dialogue": {"nodes": {"a": {"choices": [
        {"shop": 4}]}}}},
      {"id": 601, "map": "Map001", "x": 1600, "y": 1250, "dialogue": {"nodes": {"a": {"choices": [
        {"shop": 5}]}}}},
      {"id": 342, "map": "Map001", "x": 1450, "y": 1250, "dialogue": {"nodes": {"a": {"choices": [
        {"gems": "imbue"}]}}}}]})"));
    put_json("pets.json", Json::parse(R"({"pets": [
      {"id": 1, "name": "Imp", "file": 203, "tier": "tier1", "growth": [1.1, 1.3], "lifespan": [1000, 2000]}]})"));
    // The market town is the first of the towns, Harrowgate on map 2.
    put_json("zones.json", Json::parse(R"({"start_zone": "Amberfield", "towns": ["Harrowgate", "Amberfield"],
      "labels": {"Map001": "Amberfield", "Map002": "Harrowgate", "Map038": "Smithy"}})"));
    rules::zones::testing::reset();
    rules::pets::reset_cache();
    rules::npcgate::testing::reset();
    router.add(market_rows());
    session.talk = SHOPKEEPER;
    live()["gold"] = 100;
    bag() = Json{{"0", {{"type", RED}, {"qty", 5}}}, {"1", {{"type", LETTER}, {"qty", 1}}}};
    Json locked = pet(LOCKED);
    locked["locked"] = true;
    live()["pets"] = Json::array({pet(IMP), pet(DRAKE), locked});
    live()["active_pet"] = IMP;
    live()["follow_pet"] = nullptr;
    live()["next_pet_uid"] = 4;
  }
  void TearDown() override {
    ServeRig::TearDown();
    rules::pets::reset_cache();
    rules::zones::testing::reset();
  }
  static Json pet(std::uint32_t uid) { return accounts::test_fixture::plain_pet(uid); }
  // The character in play in the market town.
  void in_play(std::int64_t map = MARKET) {
    players.enter({.character = CHAR, .account = 1, .name = "Ab", .spot = {map, 1650, 1250}});
  }
  // The stall the world keeps for a stored seller who is no player in play, opened on its
  // stored bag and pets: ten Red at 15 in slot 2, a Blue at 120 in slot 5, Bramble at 900.
  void stand_stall() {
    if (!rig->record(stall_identity, SELLER))
      accounts::create_character(*rig, stall_identity, "Marlo", 0, 0, Json(SELLER));
    Json& c = *rig->record(stall_identity, SELLER);
    c["inventory"] = Json{{"2", {{"type", RED}, {"qty", 10}}}, {"5", {{"type", BLUE}, {"qty", 1}}}};
    Json p = pet(STALL_PET);
    p["name"] = "Bramble";
    c["pets"] = Json::array({p});
    c["next_pet_uid"] = STALL_PET + 1;
    const accounts::VendorOpened opened = accounts::open_vendor(
        *rig, stall_identity, SELLER,
        {"Curios", {{2, 15, std::nullopt}, {5, 120, std::nullopt}}, {{STALL_PET, 900}}});
    ASSERT_TRUE(opened.stall) << opened.code;
    players.stand(SELLER, opened.stall);
  }
  Json& stall_keeper() { return *rig->record(stall_identity, SELLER); }
  // The buyer looks at the stall of `seller`: its answer is the stall push.
  void browse(std::int64_t seller) {
    ASSERT_NE(find(world(ns::SUB_VENDOR_BROWSE, u32s({static_cast<std::uint32_t>(seller)})), ns::OP_WORLD,
                   ns::SUB_VENDOR_STALL),
              nullptr);
  }
  std::string stall_identity = accounts::test_fixture::identity('c');
  std::vector<Answer> world(std::uint16_t sub, core::Bytes body, Routed* why = nullptr) {
    return ask(router, ns::OP_WORLD, sub, std::move(body), why);
  }
  // The code of the vendor answer among `out`; 99 when none came.
  static std::uint32_t code(const std::vector<Answer>& out) {
    const Answer* a = find(out, ns::OP_WORLD, ns::SUB_VENDOR_ANSWER);
    return a && a->body.size() >= 8 ? core::load_u32(a->body.data()) : 99;
  }
  std::int64_t reds() {
    std::int64_t n = 0;
    for (const auto& [slot, e] : bag().items()) n += e["type"] == RED ? e["qty"].get<std::int64_t>() : 0;
    return n;
  }
  Router router;
};

// Each row: a body one byte short, a request out of the world, and (the stock) away from
// the shop the request names: stopped before its handler, the record as it was.
TEST_F(MarketRequests, EachRowStopsAShortBodyAndARequestOutOfItsStage) {
  in_play();
  stand_stall();
  const struct Case {
    const char* what;
    std::uint16_t op, sub;
    core::Bytes good;
    std::size_t shortest;
  } cases[] = {
      {"stock", ns::OP_STATUS, ns::SUB_SHOP_STOCK, u32s({4}), 4},
      {"open", ns::OP_WORLD, ns::SUB_VENDOR_OPEN, open_body("Ab's", {{0, 10, 1}}), 28},
      {"close", ns::OP_WORLD, ns::SUB_VENDOR_CLOSE, {}, 0},
      {"browse", ns::OP_WORLD, ns::SUB_VENDOR_BROWSE, u32s({SELLER}), 4},
      {"buy", ns::OP_WORLD, ns::SUB_VENDOR_BUY, u32s({SELLER, ns::VENDOR_KIND_ITEM, 2, 1}), 16},
  };
  const Json before = live();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Routed why{};
    if (c.shortest > 0) {
      ask(router, c.op, c.sub,
          core::Bytes(c.good.begin(), c.good.begin() + static_cast<std::ptrdiff_t>(c.shortest - 1)), &why);
      EXPECT_EQ(why, Routed::SHORT);
    }
    session.stage = Stage::Roster;
    EXPECT_TRUE(ask(router, c.op, c.sub, c.good, &why).empty());
    EXPECT_EQ(why, Routed::STAGE);
    session.stage = Stage::World;
  }
  EXPECT_EQ(live(), before);
  EXPECT_FALSE(players.find(CHAR)->stall);
}

TEST_F(MarketRequests, TheStockIsTheShopTablesWithTheStoredGold) {
  Routed why{};
  const auto out = ask(router, ns::OP_STATUS, ns::SUB_SHOP_STOCK, u32s({4}), &why);
  EXPECT_EQ(why, Routed::SERVED);
  const Answer* stock = find(out, ns::OP_STATUS, ns::SUB_SHOP_STOCK);
  ASSERT_NE(stock, nullptr);
  core::ByteReader r(stock->body);
  ASSERT_EQ(r.u32(), 2u);
  std::uint32_t position = 0;
  for (const auto& [type, price] : {std::pair{RED, 30}, std::pair{BLUE, 45}}) {
    // Each row: its place, the type as the catalog id, 1, the type, the price, 0.
    const auto t = static_cast<std::uint32_t>(type);
    const std::vector<std::uint32_t> row{r.u32(), r.u32(), r.u32(), r.u32(), r.u32(), r.u32()};
    EXPECT_EQ(row, (std::vector<std::uint32_t>{position++, t, 1, t, static_cast<std::uint32_t>(price), 0}));
  }
  const Answer* gold = find(out, ns::OP_VITALS, ns::SUB_VITALS_GOLD);
  ASSERT_NE(gold, nullptr);
  EXPECT_EQ(core::load_u32(gold->body.data()), 100u);
}

// The stock of a shop is told only at an NPC in reach that offers that very shop.
TEST_F(MarketRequests, AStockAwayFromItsShopkeeperIsRefused) {
  const struct Case {
    const char* what;
    std::optional<std::int64_t> talk;
    std::uint32_t shop;
  } cases[] = {{"no NPC talked to", std::nullopt, 4},
               {"an NPC that sells no goods", GEM_MASTER, 4},
               {"another shop's keeper", OTHER_SHOP, 4},
               {"a shop the keeper does not keep", SHOPKEEPER, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    session.talk = c.talk;
    Routed why{};
    EXPECT_TRUE(ask(router, ns::OP_STATUS, ns::SUB_SHOP_STOCK, u32s({c.shop}), &why).empty());
    EXPECT_EQ(why, Routed::NPC);
  }
}

// Every check of the open against the stored bag and pets, each refusal leaving no shop.
TEST_F(MarketRequests, TheOwnShopIsCheckedAgainstTheStoredRecord) {
  in_play();
  const struct Case {
    const char* what;
    core::Bytes body;
    std::uint32_t code;
  } cases[] = {
      {"a blank name", open_body("  ", {{0, 10, 2}}), ns::VENDOR_NO_NAME},
      {"a name too long", open_body(std::string(21, 'a'), {{0, 10, 2}}), ns::VENDOR_NO_NAME},
      {"nothing listed", open_body("Ab's", {}), ns::VENDOR_EMPTY},
      {"a price of 0", open_body("Ab's", {{0, 0, 2}}), ns::VENDOR_BAD_LISTING},
      {"a price past the highest", open_body("Ab's", {{0, ns::VENDOR_MAX_PRICE + 1, 2}}),
       ns::VENDOR_BAD_LISTING},
      {"more than the stack", open_body("Ab's", {{0, 10, 6}}), ns::VENDOR_BAD_LISTING},
      {"none of the stack", open_body("Ab's", {{0, 10, 0}}), ns::VENDOR_BAD_LISTING},
      {"an empty bag slot", open_body("Ab's", {{7, 10}}), ns::VENDOR_BAD_LISTING},
      {"a slot past the bag", open_body("Ab's", {{900, 10}}), ns::VENDOR_BAD_LISTING},
      {"one slot twice", open_body("Ab's", {{0, 10, 1}, {0, 12, 1}}), ns::VENDOR_BAD_LISTING},
      {"a quest item", open_body("Ab's", {{1, 10, 1}}), ns::VENDOR_QUEST_ITEM},
      {"the battle pet", open_body("Ab's", {}, {{IMP, 50}}), ns::VENDOR_PET_BUSY},
      {"a locked pet", open_body("Ab's", {}, {{LOCKED, 50}}), ns::VENDOR_PET_LOCKED},
      {"a pet not owned", open_body("Ab's", {}, {{77, 50}}), ns::VENDOR_BAD_LISTING},
  };
  session.fight = 9;
  EXPECT_EQ(code(world(ns::SUB_VENDOR_OPEN, open_body("Ab's", {{0, 10, 1}}))), ns::VENDOR_BUSY);
  session.fight.reset();
  const Json before = live();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto out = world(ns::SUB_VENDOR_OPEN, c.body);
    EXPECT_EQ(code(out), c.code);
    EXPECT_EQ(find(out, ns::OP_WORLD, ns::SUB_VENDOR_MINE), nullptr);
    EXPECT_FALSE(players.find(CHAR)->stall);
  }
  EXPECT_EQ(live(), before);
}

TEST_F(MarketRequests, TheOwnShopIsHeldInPlayWhereABrowserReadsItAndCloses) {
  in_play();
  auto out = world(ns::SUB_VENDOR_OPEN, open_body(" Ab's Goods ", {{0, 25, 2}}, {{DRAKE, 500}}));
  ASSERT_EQ(code(out), ns::VENDOR_OK);
  const Answer* mine = find(out, ns::OP_WORLD, ns::SUB_VENDOR_MINE);
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(core::load_u32(mine->body.data()), 1u);
  const world::Stall* held = players.stall(CHAR);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->name, "Ab's Goods");
  EXPECT_EQ(held->items, (std::vector<world::StallItem>{{0, RED, 2, 25}}));
  ASSERT_EQ(held->pets.size(), 1u);
  EXPECT_EQ(held->pets[0].pet["uid"], DRAKE);
  EXPECT_EQ(code(world(ns::SUB_VENDOR_OPEN, open_body("Again", {{0, 25}}))), ns::VENDOR_OPEN_ALREADY);
  // Minding it, the character buys from no stall.
  stand_stall();
  EXPECT_EQ(code(world(ns::SUB_VENDOR_BUY, u32s({SELLER, ns::VENDOR_KIND_ITEM, 2, 1}))), ns::VENDOR_VENDING);
  // Another player in play browses it.
  const auto seen = world(ns::SUB_VENDOR_BROWSE, u32s({CHAR}));
  const Answer* stall = find(seen, ns::OP_WORLD, ns::SUB_VENDOR_STALL);
  ASSERT_NE(stall, nullptr);
  EXPECT_EQ(stall->body, world::stall_body(CHAR, *held));
  out = world(ns::SUB_VENDOR_CLOSE, {});
  EXPECT_EQ(code(out), ns::VENDOR_CLOSED);
  mine = find(out, ns::OP_WORLD, ns::SUB_VENDOR_MINE);
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(core::load_u32(mine->body.data()), 0u);
  EXPECT_EQ(players.stall(CHAR), nullptr);
  EXPECT_EQ(code(world(ns::SUB_VENDOR_BROWSE, u32s({CHAR}))), ns::VENDOR_GONE);
  EXPECT_EQ(bag()["0"]["qty"], 5) << "an open shop moves nothing";
}

TEST_F(MarketRequests, AStallSellsFromTheStoredPurseIntoTheStoredBag) {
  in_play();
  stand_stall();
  browse(SELLER);
  const std::int64_t held = reds();
  auto out = world(ns::SUB_VENDOR_BUY, u32s({SELLER, ns::VENDOR_KIND_ITEM, 2, 2}));
  EXPECT_EQ(code(out), ns::VENDOR_OK);
  EXPECT_EQ(live()["gold"], 70);
  EXPECT_EQ(reds(), held + 2);
  EXPECT_EQ(stall_keeper()["gold"], 30);
  EXPECT_EQ(stall_keeper()["inventory"]["2"]["qty"], 8);
  EXPECT_EQ(players.stall(SELLER)->items[0].qty, 8);
  const Answer* gold = find(out, ns::OP_VITALS, ns::SUB_VITALS_GOLD);
  ASSERT_NE(gold, nullptr);
  EXPECT_EQ(core::load_u32(gold->body.data()), 70u);
  EXPECT_NE(find(out, ns::OP_STATUS, ns::SUB_INVENTORY), nullptr);
  const Answer* stall = find(out, ns::OP_WORLD, ns::SUB_VENDOR_STALL);
  ASSERT_NE(stall, nullptr);
  EXPECT_EQ(stall->body, world::stall_body(SELLER, *players.stall(SELLER)));
  // The pet: onto the stored page under its next uid, off the stall.
  live()["gold"] = 1000;
  out = world(ns::SUB_VENDOR_BUY, u32s({SELLER, ns::VENDOR_KIND_PET, STALL_PET, 1}));
  EXPECT_EQ(code(out), ns::VENDOR_OK);
  EXPECT_EQ(live()["gold"], 100);
  ASSERT_EQ(live()["pets"].size(), 4u);
  EXPECT_EQ(live()["pets"][3]["uid"], 4);
  EXPECT_EQ(live()["pets"][3]["name"], "Bramble");
  EXPECT_TRUE(stall_keeper()["pets"].empty());
  EXPECT_TRUE(players.stall(SELLER)->pets.empty());
  // The last listing bought: the stall is taken down.
  live()["gold"] = 1000;
  ASSERT_EQ(code(world(ns::SUB_VENDOR_BUY, u32s({SELLER, ns::VENDOR_KIND_ITEM, 2, 8}))), ns::VENDOR_OK);
  ASSERT_EQ(code(world(ns::SUB_VENDOR_BUY, u32s({SELLER, ns::VENDOR_KIND_ITEM, 5, 1}))), ns::VENDOR_OK);
  EXPECT_EQ(players.stall(SELLER), nullptr);
  EXPECT_EQ(code(world(ns::SUB_VENDOR_BUY, u32s({SELLER, ns::VENDOR_KIND_ITEM, 5, 1}))), ns::VENDOR_GONE);
}

// A purchase the stall does not list, or the purse or the bag cannot take: nothing moves.
TEST_F(MarketRequests, AStallPurchaseWithoutTheGoldOrTheListingMovesNothing) {
  in_play();
  stand_stall();
  browse(SELLER);
  const struct Case {
    const char* what;
    core::Bytes body;
    std::int64_t gold;
    std::uint32_t code;
  } cases[] = {
      {"a purse short of the price", u32s({SELLER, ns::VENDOR_KIND_ITEM, 2, 2}), 29, ns::VENDOR_NO_GOLD},
      {"a purse short of the pet's", u32s({SELLER, ns::VENDOR_KIND_PET, STALL_PET, 1}), 899,
       ns::VENDOR_NO_GOLD},
      {"more than listed", u32s({SELLER, ns::VENDOR_KIND_ITEM, 2, 11}), 1000, ns::VENDOR_SOLD},
      {"a slot not listed", u32s({SELLER, ns::VENDOR_KIND_ITEM, 3, 1}), 1000, ns::VENDOR_SOLD},
      {"a pet not listed", u32s({SELLER, ns::VENDOR_KIND_PET, 77, 1}), 1000, ns::VENDOR_SOLD},
      {"a kind of neither", u32s({SELLER, 7, 2, 1}), 1000, ns::VENDOR_SOLD},
      {"a seller with no stall", u32s({5, ns::VENDOR_KIND_ITEM, 2, 1}), 1000, ns::VENDOR_GONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    live()["gold"] = c.gold;
    const Json before = live(), kept = stall_keeper();
    const auto out = world(ns::SUB_VENDOR_BUY, c.body);
    EXPECT_EQ(code(out), c.code);
    EXPECT_EQ(find(out, ns::OP_STATUS, ns::SUB_INVENTORY), nullptr);
    EXPECT_EQ(live(), before);
    EXPECT_EQ(stall_keeper(), kept);
    EXPECT_EQ(players.stall(SELLER)->items[0].qty, 10);
    EXPECT_EQ(players.stall(SELLER)->pets.size(), 1u);
  }
  // A full bag.
  live()["gold"] = 1000;
  fill(96);
  EXPECT_EQ(code(world(ns::SUB_VENDOR_BUY, u32s({SELLER, ns::VENDOR_KIND_ITEM, 2, 1}))), ns::VENDOR_NO_ROOM);
  EXPECT_EQ(live()["gold"], 1000);
  EXPECT_EQ(players.stall(SELLER)->items[0].qty, 10);
  // A stall whose seller is not stored sells nothing.
  players.stand(OTHER_SELLER, *players.stall(SELLER));
  EXPECT_EQ(code(world(ns::SUB_VENDOR_BUY, u32s({OTHER_SELLER, ns::VENDOR_KIND_ITEM, 2, 1}))),
            ns::VENDOR_GONE);
  EXPECT_EQ(live()["gold"], 1000);
}

// A shop opens only on the market town's own map: not in another town, nor in a room of it.
TEST_F(MarketRequests, AShopOpensOnlyInTheMarketTown) {
  for (const std::int64_t map : {1, 38, 0}) {
    SCOPED_TRACE(map);
    players.leave(CHAR);
    in_play(map);
    EXPECT_EQ(code(world(ns::SUB_VENDOR_OPEN, open_body("Ab's", {{0, 10, 1}}))), ns::VENDOR_NOT_HERE);
    EXPECT_FALSE(players.find(CHAR)->stall);
  }
  players.leave(CHAR);
  in_play();
  EXPECT_EQ(code(world(ns::SUB_VENDOR_OPEN, open_body("Ab's", {{0, 10, 1}}))), ns::VENDOR_OK);
}

// The shop of a second stored character ("Cd") in play beside the buyer.
struct PlayerStall : MarketRequests {
  void SetUp() override {
    MarketRequests::SetUp();
    seller = accounts::create_character(*rig, seller_identity, "Cd", 0, 0)["id"].get<std::int64_t>();
    in_play();
    players.enter({.character = seller, .account = 2, .name = "Cd", .spot = {MARKET, 1700, 1250}});
    stock();
  }
  // The seller's stacks, its shop of both (four Red at 20 each, both Blue at 50), its purse
  // of 10; the buyer's purse of 100 in the market town.
  void stock() {
    sold()["gold"] = 10;
    sold()["inventory"] = Json{{"3", {{"type", RED}, {"qty", 4}}}, {"4", {{"type", BLUE}, {"qty", 2}}}};
    accounts::VendorOpen open{"Cd's", {{3, 20, 4}, {4, 50, std::nullopt}}, {}};
    accounts::VendorOpened opened = accounts::open_vendor(*rig, seller_identity, seller, open);
    ASSERT_TRUE(opened.stall);
    players.find(seller)->stall = std::move(opened.stall);
    live()["gold"] = 100;
    bag() = Json{{"0", {{"type", RED}, {"qty", 5}}}};
    players.move(CHAR, {MARKET, 1650, 1250}, 0.0);
    browse(seller);  // stocked afresh: the buyer looks at it
    players.take(seller);
  }
  Json& sold() { return *rig->record(seller_identity, seller); }
  std::vector<Answer> buy(std::uint32_t slot, std::uint32_t qty) {
    return world(ns::SUB_VENDOR_BUY,
                 u32s({static_cast<std::uint32_t>(seller), ns::VENDOR_KIND_ITEM, slot, qty}));
  }
  std::string seller_identity = accounts::test_fixture::identity('b');
  std::int64_t seller = 0;
};

TEST_F(PlayerStall, APurchaseMovesTheGoldAndTheStackBetweenTheStoredRecords) {
  const std::int64_t held = reds();
  const std::uint64_t saves_before = saves();
  const auto out = buy(3, 3);
  EXPECT_EQ(code(out), ns::VENDOR_OK);
  EXPECT_EQ(live()["gold"], 40);
  EXPECT_EQ(reds(), held + 3);
  EXPECT_EQ(sold()["gold"], 70);
  EXPECT_EQ(sold()["inventory"]["3"]["qty"], 1);
  EXPECT_GT(saves(), saves_before);
  EXPECT_EQ(players.stall(seller)->items[0].qty, 1);
  EXPECT_NE(find(out, ns::OP_STATUS, ns::SUB_INVENTORY), nullptr);
  // The seller is told its shop as it stands, its gold and bag from the store.
  const std::vector<world::Push> told = players.take(seller);
  const Answer* mine = find(told, ns::OP_WORLD, ns::SUB_VENDOR_MINE);
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(mine->body, world::mine_body(players.stall(seller)));
  const Answer* gold = find(told, ns::OP_VITALS, ns::SUB_VITALS_GOLD);
  ASSERT_NE(gold, nullptr);
  EXPECT_EQ(core::load_u32(gold->body.data()), 70u);
  EXPECT_NE(find(told, ns::OP_STATUS, ns::SUB_INVENTORY), nullptr);
  // Both records as the store wrote them.
  reopen(nullptr);
  EXPECT_EQ(live()["gold"], 40);
  EXPECT_EQ(sold()["gold"], 70);
  EXPECT_EQ(sold()["inventory"]["3"]["qty"], 1);
}

// A buy is served only at the listing its buyer was shown: a seller who closes and reopens
// at another price (or puts another item under the slot) sells nothing to one shown the old
// listing; the buyer is told so, shown the stall as it stands, and may buy at the new price.
TEST_F(PlayerStall, APurchaseIsServedOnlyAtTheListingTheBuyerWasShown) {
  const struct Case {
    const char* what;
    accounts::VendorOpen reopened;
    std::uint32_t code;  // the first buy's answer after the reopen
  } cases[] = {
      {"reopened at the same price", {"Cd's", {{3, 20, 4}, {4, 50, std::nullopt}}, {}}, ns::VENDOR_OK},
      {"reopened dearer", {"Cd's", {{3, 25, 4}, {4, 50, std::nullopt}}, {}}, ns::VENDOR_SOLD},
      {"reopened cheaper", {"Cd's", {{3, 1, 4}, {4, 50, std::nullopt}}, {}}, ns::VENDOR_SOLD},
      {"the same listings in another order",
       {"Cd's", {{4, 50, std::nullopt}, {3, 20, 4}}, {}},
       ns::VENDOR_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    stock();
    ASSERT_NE(find(world(ns::SUB_VENDOR_BROWSE, u32s({static_cast<std::uint32_t>(seller)})), ns::OP_WORLD,
                   ns::SUB_VENDOR_STALL),
              nullptr);
    players.find(seller)->stall.reset();
    accounts::VendorOpened opened = accounts::open_vendor(*rig, seller_identity, seller, c.reopened);
    ASSERT_TRUE(opened.stall);
    players.find(seller)->stall = std::move(opened.stall);
    const Json buyer_before = live(), seller_before = sold();
    auto out = buy(3, 1);
    EXPECT_EQ(code(out), c.code);
    if (c.code == ns::VENDOR_OK) continue;
    EXPECT_EQ(live(), buyer_before);
    EXPECT_EQ(sold(), seller_before);
    const Answer* now = find(out, ns::OP_WORLD, ns::SUB_VENDOR_STALL);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->body, world::stall_body(seller, *players.stall(seller)));
    // Shown the new listing, the buyer buys at its price.
    out = buy(3, 1);
    EXPECT_EQ(code(out), ns::VENDOR_OK);
    EXPECT_EQ(live()["gold"], 100 - players.stall(seller)->items[0].price);
  }
}

// A buyer who has looked at more stalls since keeps no showing of the first: bought from,
// it answers that the listing changed and shows the stall, whatever the sellers' ids, and
// the purchase is served once it was looked at again. So is one of a stall never looked at.
TEST_F(PlayerStall, AStallWhoseShowingIsNoLongerHeldSellsOnlyAfterALookAgain) {
  const struct Case {
    const char* what;
    std::function<void(PlayerStall&)> meanwhile;
  } cases[] = {
      {"eight stalls looked at since, of higher ids",
       [](PlayerStall& t) {
         for (std::int64_t i = 1; i <= static_cast<std::int64_t>(Session::SHOWN_STALLS); ++i) {
           t.players.stand(t.seller + 100 + i, world::Stall{"Other", {{0, RED, 1, 5}}, {}});
           t.browse(t.seller + 100 + i);
         }
       }},
      {"a stall never looked at", [](PlayerStall& t) { t.session.shown_stalls.clear(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    stock();  // looked at: four Red at 20
    c.meanwhile(*this);
    // The seller reopens dearer.
    players.find(seller)->stall.reset();
    accounts::VendorOpened opened =
        accounts::open_vendor(*rig, seller_identity, seller, {"Cd's", {{3, 45, 4}}, {}});
    ASSERT_TRUE(opened.stall);
    players.find(seller)->stall = std::move(opened.stall);
    const Json buyer_before = live(), seller_before = sold();
    auto out = buy(3, 1);
    EXPECT_EQ(code(out), ns::VENDOR_SOLD);
    const Answer* told = find(out, ns::OP_WORLD, ns::SUB_VENDOR_ANSWER);
    ASSERT_NE(told, nullptr);
    EXPECT_EQ(rules::vendor::read_answer(told->body).value_or(rules::vendor::Answer{}).text,
              "That listing has changed since you looked. Please look again.");
    EXPECT_EQ(live(), buyer_before);
    EXPECT_EQ(sold(), seller_before);
    const Answer* now = find(out, ns::OP_WORLD, ns::SUB_VENDOR_STALL);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->body, world::stall_body(seller, *players.stall(seller)));
    // Shown it now, the buyer buys at its price.
    EXPECT_EQ(code(buy(3, 1)), ns::VENDOR_OK);
    EXPECT_EQ(live()["gold"], 100 - 45);
    for (std::int64_t i = 1; i <= static_cast<std::int64_t>(Session::SHOWN_STALLS); ++i)
      players.stand(seller + 100 + i, std::nullopt);
  }
}

// A listing is what its goods' whole stored record was when shown: a seller who puts
// another piece of the same type under the listed slot (other lines, gems, sockets, stone)
// sells nothing to one shown the first, who is shown the stall again and may then buy.
TEST_F(PlayerStall, APurchaseIsServedOnlyForTheGoodsTheBuyerWasShown) {
  const struct Case {
    const char* what;
    const char* key;
    Json value;
  } cases[] = {
      {"other lines", "holy", Json{{"1", 9}}},
      {"other gems", "gems", Json::array({4})},
      {"other sockets", "sockets", 3},
      {"another stone", "stone", 2},
      {"a mark the shown piece lacked", "bound", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    stock();
    sold()["inventory"]["3"]["holy"] = Json{{"1", 5}};
    browse(seller);                             // shown the piece with its first lines
    sold()["inventory"]["3"][c.key] = c.value;  // another piece of the type swapped in
    const Json buyer_before = live(), seller_before = sold();
    auto out = buy(3, 1);
    EXPECT_EQ(code(out), ns::VENDOR_SOLD);
    EXPECT_EQ(live(), buyer_before);
    EXPECT_EQ(sold(), seller_before);
    EXPECT_NE(find(out, ns::OP_WORLD, ns::SUB_VENDOR_STALL), nullptr);
    ASSERT_EQ(players.stall(seller)->items.size(), 2u) << "the listing stays on the stall";
    EXPECT_EQ(code(buy(3, 1)), ns::VENDOR_OK) << "shown the piece now there, the buyer may buy it";
  }
  // Fewer of the same goods than shown: still what was shown.
  stock();
  sold()["inventory"]["3"]["qty"] = 3;
  EXPECT_EQ(code(buy(3, 1)), ns::VENDOR_OK);
}

// What the seller's stored bag holds is judged at the purchase: a listing no longer backed
// by it, a row bought out, a purse short of the price or a buyer elsewhere moves nothing.
TEST_F(PlayerStall, APurchaseTheStoredRecordsNoLongerBackMovesNothing) {
  const struct Case {
    const char* what;
    std::function<void(PlayerStall&)> meanwhile;
    std::uint32_t slot, qty;
    std::uint32_t code;
    bool listing_left;  // the row still on the shop after the refusal
  } cases[] = {
      {"the stack moved out of its slot", [](PlayerStall& t) { t.sold()["inventory"].erase("3"); }, 3, 1,
       ns::VENDOR_SOLD, false},
      {"another type in the slot", [](PlayerStall& t) { t.sold()["inventory"]["3"]["type"] = BLUE; }, 3, 1,
       ns::VENDOR_SOLD, false},
      {"less left than bought", [](PlayerStall& t) { t.sold()["inventory"]["3"]["qty"] = 1; }, 3, 2,
       ns::VENDOR_SOLD, false},
      {"more than listed", [](PlayerStall&) {}, 3, 5, ns::VENDOR_SOLD, true},
      {"a purse short of the price", [](PlayerStall& t) { t.live()["gold"] = 19; }, 3, 1, ns::VENDOR_NO_GOLD,
       true},
      {"a full bag", [](PlayerStall& t) { t.fill(96); }, 3, 1, ns::VENDOR_NO_ROOM, true},
      {"a buyer on another map",
       [](PlayerStall& t) {
         t.players.move(CHAR, {1, 1650, 1250}, 0.0);
       },
       3, 1, ns::VENDOR_GONE, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    stock();
    c.meanwhile(*this);
    const Json buyer_before = live(), seller_before = sold();
    const auto out = buy(c.slot, c.qty);
    EXPECT_EQ(code(out), c.code);
    EXPECT_EQ(live(), buyer_before);
    EXPECT_EQ(sold(), seller_before);
    EXPECT_EQ(find(out, ns::OP_STATUS, ns::SUB_INVENTORY), nullptr);
    const world::Stall* stall = players.stall(seller);
    ASSERT_NE(stall, nullptr);
    EXPECT_EQ(std::ranges::count(stall->items, 3, &world::StallItem::slot), c.listing_left ? 1 : 0);
  }
}

// A row bought out is off the shop: bought again, it is sold and nothing moves; the last row
// bought closes the shop, the seller told it sold out.
TEST_F(PlayerStall, ARowBoughtOutIsSoldAndTheLastClosesTheShop) {
  ASSERT_EQ(code(buy(3, 4)), ns::VENDOR_OK);
  const Json buyer_before = live(), seller_before = sold();
  EXPECT_EQ(code(buy(3, 1)), ns::VENDOR_SOLD);
  EXPECT_EQ(live(), buyer_before);
  EXPECT_EQ(sold(), seller_before);
  players.take(seller);
  live()["gold"] = 1000;
  ASSERT_EQ(code(buy(4, 2)), ns::VENDOR_OK);
  EXPECT_EQ(players.stall(seller), nullptr);
  const std::vector<world::Push> told = players.take(seller);
  const Answer* closed = find(told, ns::OP_WORLD, ns::SUB_VENDOR_ANSWER);
  ASSERT_NE(closed, nullptr);
  EXPECT_EQ(core::load_u32(closed->body.data()), ns::VENDOR_CLOSED);
  EXPECT_EQ(core::load_u32(closed->body.data() + 4), 2u) << "sold out";
  const Answer* mine = find(told, ns::OP_WORLD, ns::SUB_VENDOR_MINE);
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(core::load_u32(mine->body.data()), 0u);
  EXPECT_EQ(sold()["gold"], 10 + 80 + 100);
  EXPECT_EQ(code(buy(4, 1)), ns::VENDOR_GONE);
}

}  // namespace
}  // namespace ks2::server::serve

namespace ks2::server::serve {
namespace {

// A stall the world keeps for a seller who fights (a shop of a player in play closes as its
// fight starts): the pet it lists, changed onto the field and stood down again there, is not
// sold while the fight runs (nothing moves, the listing stays), and is once it is over.
TEST_F(MarketRequests, APetItsSellerFightsWithIsKeptUntilTheFightIsOver) {
  constexpr std::int64_t WALL = 3, WALL_FIGHT = 9100;  // a wall that neither falls nor strikes
  put_json("skills.json", Json{{"skills", Json::array()}});
  rules::skills::testing::reset();
  put_json("monsters.json", Json::parse(R"({"monsters": [{"id": 3, "name": "Wall", "file": 103, "level": 1,
      "hp": 2000000000, "atk": 0, "spd": 1, "exp": 10, "def": 1000000}]})"));
  put_json("encounters.json",
           Json{{"fights", Json::array({Json{{"id", WALL_FIGHT}, {"monsters", Json::array({WALL})}}})}});
  rules::encounters::testing::reset();
  in_play();
  stand_stall();
  // The keeper's battle pet beside Bramble, the pet its stall lists.
  constexpr std::uint32_t OWN = STALL_PET + 1;
  stall_keeper()["pets"].push_back(pet(OWN));
  stall_keeper()["active_pet"] = OWN;
  browse(SELLER);

  world::Fights fights(*rig.store, random, players);
  ctx->fights = &fights;
  const auto change = [](std::uint32_t uid) {
    core::ByteWriter w;
    for (const std::uint32_t v : combat::Order{combat::CMD_ATTACK, 0, combat::CMD_CHANGE, uid, 0, 0, 0, 0})
      w.u32(v);
    return proto::requests::read_fight_order(w.take()).value();
  };
  const auto now = world::FightClock::now();
  combat::Party wall = combat::roll_scripted_fight(WALL_FIGHT, 1, &random);
  ASSERT_FALSE(wall.empty());
  const world::Fights::Started fight =
      fights.start({stall_identity, SELLER}, std::move(wall), {}, now, std::chrono::seconds(30));
  fights.order(fight.id, SELLER, change(STALL_PET), now);
  ASSERT_EQ(stall_keeper()["active_pet"], STALL_PET) << "Bramble took the field";
  fights.order(fight.id, SELLER, change(OWN), now);
  ASSERT_EQ(stall_keeper()["active_pet"], OWN) << "and stood down again";

  live()["gold"] = 1000;
  const Json pets = live()["pets"];
  const auto buy_bramble = [&] {
    return world(ns::SUB_VENDOR_BUY, u32s({SELLER, ns::VENDOR_KIND_PET, STALL_PET, 1}));
  };
  EXPECT_EQ(code(buy_bramble()), ns::VENDOR_PET_BUSY);
  EXPECT_EQ(live()["gold"], 1000);
  EXPECT_EQ(live()["pets"], pets);
  EXPECT_EQ(stall_keeper()["pets"].size(), 2u);
  ASSERT_NE(players.stall(SELLER), nullptr);
  EXPECT_EQ(players.stall(SELLER)->pets.size(), 1u) << "the listing stays";

  fights.cancel(SELLER);
  browse(SELLER);
  EXPECT_EQ(code(buy_bramble()), ns::VENDOR_OK);
  EXPECT_EQ(live()["gold"], 100);
  EXPECT_EQ(stall_keeper()["pets"].size(), 1u);
  ctx->fights = nullptr;
  rules::encounters::testing::reset();
  rules::skills::testing::reset();
}

}  // namespace
}  // namespace ks2::server::serve
