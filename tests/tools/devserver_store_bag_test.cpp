// The development server's bag, shops, Vault, trade and letters on the character store:
// each request answered through the client's own session and read back from the store,
// after a restart where it matters, and every request naming what the character does not
// hold refused with nothing changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "client/net/session.h"
#include "client/net/session/consts.h"
#include "core/bytes.h"
#include "rules/bank.h"
#include "rules/common/data_dir.h"
#include "rules/items/sacks.h"
#include "rules/npcgate.h"
#include "rules/postbox_wire.h"
#include "rules/trade.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/bag/item_uses.h"
#include "server/accounts/character/lifecycle.h"
#include "server/accounts/money/trade.h"
#include "server/accounts/money/vault.h"
#include "server/auth/guesses.h"
#include "server/serve/router.h"
#include "tests/support/item_tables.h"
#include "tests/support/mirror_frames.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wire_bytes.h"
#include "tests/tools/devserver/stored_play.h"
#include "tests/tools/devserver_state.h"
#include "tools/devserver/accounts.h"
#include "tools/devserver/play.h"
#include "tools/devserver/store_bag.h"
#include "tools/devserver/trade.h"
#include "tools/devserver/visitor.h"

namespace ks2::devserver {
namespace {

namespace ns = client::net::session;
namespace rb = rules::bank;
namespace sa = server::accounts;
using core::Json;

// SetUp writes these four types into its own item tables. The conversation tests at the end use
// POTION as well, for the Red Potions of the development world, so the number has to agree with
// that world too.
constexpr std::int64_t POTION = 7001, LETTER = 7002, SWORD = 7003, RING = 7004;
constexpr std::int64_t MAIL = rules::postbox::MAIL_ITEM;

using test::wire::u16s;
using test::wire::u32s;

// The server's guard holds the next PIN of a bank back for a moment after a wrong one.
void wait_after_a_wrong_guess() {
  // The wait is computed from the guard's default limits, so a longer first delay there lengthens
  // it here. The extra 100 ms keeps the next PIN from falling right on the end of the delay.
  std::this_thread::sleep_for(std::chrono::duration<double>(server::auth::Guesses::Limits{}.first_delay) +
                              std::chrono::milliseconds(100));
}

// Requests go through route() into the request layer's router with a hand-made session. The
// answers are returned raw and also fed to the client session `o`, while `bag` reads the same
// character straight from the store. A test can so compare what was sent, what the client shows
// and what is stored. The kit from SetUp (slots 0 to 3 and 100 gold) is the starting point that
// the numbers in the tests count from.
class StoreBagTest : public test::ItemTablesTest {
 protected:
  void SetUp() override {
    test::ItemTablesTest::SetUp();
    // The potion has to stack for the split, the merging sort and the part sales to mean anything.
    // The ring and the sword get no stack fields.
    Json potion = entry(POTION, "Red Potion", 10);
    potion["stackable"] = true;
    potion["max_stack"] = 99;
    Json letter = entry(LETTER, "Old Letter", 5);
    letter["quest"] = true;
    Json mail = entry(MAIL, "Mail", 1);
    mail["stackable"] = true;
    mail["max_stack"] = 99;
    put_items("items.json", Json::array({potion, letter, mail, entry(RING, "Copper Ring", 15)}));
    Json sword = entry(SWORD, "Practice Sword", 20);
    sword["equip"] = Json{{"slot", "weapon"}};
    put_items("gear.json", Json::array({sword}));
    // A purchase names its row by index, so the order here counts: row 0 is the potion at 30 and
    // row 1 the ring at 70. Any higher row is past the shop's end.
    put_json(
        "shops.json",
        Json{{"shops", Json::array({Json{{"id", 1},
                                         {"items", Json::array({Json{{"type", POTION}, {"price", 30}},
                                                                Json{{"type", RING}, {"price", 70}}})}}})}});
    // The shopkeeper sells shop 1 and buys, and is one of the bank's tellers.
    put_json("npcs.json", Json::parse(R"({"npcs": [{"id": 216, "map": "Map001", "x": 100, "y": 100,
      "dialogue": {"nodes": {"a": {"choices": [{"shop": 1}, {"sell": true}, {"bank": true}]}}}}]})"));
    // Reset after npcs.json is written and before the server starts, and again in TearDown, so
    // that what the gate holds for one test's NPCs is not carried into another's.
    rules::npcgate::testing::reset();
    start();
    // The character and its kit are made inside one call on the core. Tests name the kit by slot:
    // 0 holds five potions, 1 the sword, 2 the quest letter and 3 two Mails. Changing a slot or a
    // count here changes the expected numbers throughout the fixture's tests.
    me = core->call([&] {
      const Json made = sa::create_character(core->characters(), IDENTITY, "Wren", 0, 0);
      StoredCharacter who{std::string(IDENTITY), made["id"].get<std::int64_t>()};
      sa::hand_starting_kit(
          core->characters(), who.identity, who.id,
          {.bag = {{0, {POTION, 5}}, {1, {SWORD, 1}}, {2, {LETTER, 1}}, {3, {MAIL, 2}}}, .gold = 100});
      return who;
    });
    bag = std::make_unique<StoreBag>(*core, me);
    // No log-in frames are sent in this fixture, so the session is put straight into the world
    // stage as this character. It belongs to the test and not to the core, and so keeps these
    // values across restart().
    session.stage = server::serve::Stage::World;
    session.identity = me.identity;
    session.character = me.id;
  }
  void TearDown() override {
    ctx.reset();
    rules::npcgate::testing::reset();
    test::ItemTablesTest::TearDown();
  }
  // The context comes from the core, so it is dropped before the core is replaced and made anew
  // from the new one.
  void start() {
    ctx.reset();
    core =
        std::make_unique<ServerCore>(CoreOptions{.state = state.path(), .save_delay = 0, .iterations = 1000});
    // Whatever session asks, the view puts it on map 1 at (100, 100), the very spot where
    // npcs.json places the shopkeeper, so that distance does not get in the way of shop and bank
    // requests.
    ctx.emplace(core->serve_context([](const server::serve::Session&) {
      server::combat::ConnView v;
      v.enc_map = 1;
      v.position = std::pair{100.0, 100.0};
      return v;
    }));
  }
  // A request through the request layer's router, as the development server sends it.
  std::vector<Reply> route(std::uint16_t op, std::uint16_t sub, core::Bytes body,
                           std::optional<std::int64_t> talk = SHOPKEEPER) {
    // Set anew on each request: by default the character is talking to the shopkeeper, and
    // std::nullopt means it is talking to nobody. What an earlier request left here does not carry
    // over.
    session.talk = talk;
    const proto::QKFrame f = test::frame(op, sub, std::move(body));
    // Emptied before the dispatch, so that what is taken afterwards answers this request alone.
    // Tests count the replies, and a leftover would spoil the count.
    ctx->out.take();
    // A frame without a row in the router fails the test here. Otherwise it would only look like a
    // request that got no answer.
    EXPECT_NE(server::serve::default_router().dispatch(session, *ctx, f), server::serve::Routed::NO_ROW);
    std::vector<Reply> out;
    for (server::serve::Answer& a : ctx->out.take()) out.push_back({a.op, a.sub, std::move(a.body)});
    return feed(std::move(out));
  }
  // The body is two 16-bit numbers, the count and then the shop row: u16s({2, 0}) buys two of row
  // 0.
  std::vector<Reply> buy(core::Bytes body, std::optional<std::int64_t> talk = SHOPKEEPER) {
    return route(ns::OP_SHOP, ns::SUB_BUY, std::move(body), talk);
  }
  // The count comes first here too, but the second number is a bag slot: u16s({3, 0}) sells three
  // from slot 0.
  std::vector<Reply> sell(core::Bytes body) { return route(ns::OP_SHOP, ns::SUB_SELL, std::move(body)); }
  // Reads the visit from the stored record and not from the bank's answers, so it shows what the
  // server holds true. A missing record counts as shut.
  bool vault_open() {
    return core->call([&] {
      const Json* c = core->characters().record(me.identity, me.id);
      return c && sa::vault_visit_held(*c);
    });
  }
  // The server stopped and started again on the same state folder.
  void restart() {
    // Whatever was made from the core goes first, then the core itself. The core must be gone
    // before start(): assigning over a live one would build the new core on the state folder first
    // and destroy the old one only afterwards.
    bag.reset();
    ctx.reset();
    core.reset();
    start();
    bag = std::make_unique<StoreBag>(*core, me);
  }
  // Each reply is applied to the offline client in order and the list is passed through unchanged,
  // so one call gives both the raw replies and the updated `o.s`.
  std::vector<Reply> feed(std::vector<Reply> out) {
    for (const Reply& r : out) o.feed(r.opcode, r.subop, r.body);
    return out;
  }
  std::vector<Reply> ask(std::uint16_t sub, core::Bytes body) {
    return route(ns::OP_STATUS, sub, std::move(body));
  }
  // What `a` and `b` mean depends on the action: the teller's id to unlock or to set a PIN, the
  // gold for a deposit, a slot and a count for a put or a take. `new_pin` is filled only when a
  // PIN is set.
  std::vector<Reply> vault(std::uint32_t action, std::int64_t a = 0, std::int64_t b = 0,
                           std::string_view pin = {}, std::string_view new_pin = {}) {
    return route(ns::OP_STATUS, ns::SUB_BANK_REQUEST, rb::request_body(action, a, b, pin, new_pin));
  }
  Bag stored_bag() { return bag->bag(); }
  // `slot` is where the sack itself lies in the bag. `other` is the bag slot to put from, or the
  // row inside the sack to take from.
  std::vector<Reply> sack(std::int64_t action, std::int64_t slot, std::int64_t other = 0,
                          std::int64_t qty = 0) {
    return route(ns::OP_STATUS, ns::SUB_SACK_REQUEST,
                 u32s({static_cast<std::uint32_t>(action), static_cast<std::uint32_t>(slot),
                       static_cast<std::uint32_t>(other), static_cast<std::uint32_t>(qty)}));
  }
  // A Gripesack laid into the stored bag at `slot`.
  void give_sack(std::int64_t slot) {
    // The record is edited in place and not through a store operation, so it is saved by hand; a
    // test that restarts the server then finds the sack in the bag.
    core->call([&] {
      (*core->characters().record(me.identity, me.id))["inventory"][std::to_string(slot)] =
          Json{{"type", GRIPESACK}, {"qty", 1}};
      core->characters().save(me.identity);
    });
  }

  static constexpr std::string_view IDENTITY =
      "00aa11bb22cc33dd44ee55ff66778899aabbccddeeff00112233445566778899";
  // Must be the id written into npcs.json in SetUp, since the shop and bank requests are checked
  // against the NPC the session is talking to.
  static constexpr std::int64_t SHOPKEEPER = 216;
  // Members are destroyed in reverse order of declaration: the bag and the context go before the
  // core they were made from, and the core goes before the folder that holds its state. Keep that
  // order when adding members.
  test::TempDir state;
  std::unique_ptr<ServerCore> core;
  server::serve::Session session;
  std::optional<server::serve::Context> ctx;
  std::unique_ptr<StoreBag> bag;
  StoredCharacter me;
  test::OfflineSession o;
};

TEST_F(StoreBagTest, AMoveASplitAndTheSortAreKeptByTheStore) {
  ask(ns::SUB_INVENTORY, {});
  EXPECT_EQ(o.s.inventory.size(), 4u);
  // The destination comes first and the source second, so this moves slot 0 to slot 30.
  ask(ns::SUB_INVENTORY_DELTA, u16s({30, 0}));      // the potions onto page 2
  // The body is slot, count and type. Of the five potions three stay in 30, and the two set apart
  // land in 24 although slot 0 is free by now, since a split stays on the page of its stack.
  ask(ns::SUB_SPLIT_STACK, u32s({30, 2, POTION}));  // two of them set apart on their page
  ask(ns::SUB_EQUIP, u32s({1}));                    // the sword worn
  const Bag moved{{2, {LETTER, 1}}, {3, {MAIL, 2}}, {24, {POTION, 2}}, {30, {POTION, 3}}};
  EXPECT_EQ(stored_bag(), moved);
  EXPECT_EQ(bag->worn(), (Worn{{"weapon", SWORD}}));
  restart();
  EXPECT_EQ(stored_bag(), moved);
  ask(ns::SUB_SORT_BAG, {});
  ask(ns::SUB_UNEQUIP, u32s({0}));
  restart();
  const Bag sorted = stored_bag();
  ASSERT_EQ(sorted.size(), 4u);  // the potions merged again, the sword back in the bag
  std::int64_t potions = 0;
  for (const auto& [slot, stack] : sorted) {
    // Four stacks that all lie below slot 4 fill slots 0 to 3 exactly, so this also shows that the
    // sort and the sword's return leave no gap.
    EXPECT_LT(slot, 4);
    if (stack.first == POTION) potions += stack.second;
  }
  EXPECT_EQ(potions, 5);
  EXPECT_TRUE(bag->worn().empty());
  // The client's view is asked for again and compared slot by slot, so that the store and what the
  // client shows cannot drift apart unnoticed.
  ask(ns::SUB_INVENTORY, {});
  for (const auto& [slot, stack] : sorted) {
    EXPECT_EQ(o.s.inventory.at(static_cast<std::uint32_t>(slot)),
              (std::pair<std::uint32_t, std::uint32_t>(stack.first, stack.second)));
  }
}

TEST_F(StoreBagTest, WhatGoesIntoTheSackStaysThereUntilItIsTakenOut) {
  namespace items = rules::items;
  give_sack(10);
  const Bag full = stored_bag();
  const auto put = sack(items::SACK_PUT, 10, 0, 5);  // the state, then the bag push
  ASSERT_GT(put.size(), 1u);
  EXPECT_EQ(put[0].subop, ns::SUB_SACK_STATE);
  restart();
  // Only slot 0 is missing from the expected bag: the five potions are inside the sack, and the
  // sack still lies in slot 10 as a single item.
  Bag without = full;
  without.erase(0);
  EXPECT_EQ(stored_bag(), without);
  sack(items::SACK_OPEN, 10);
  ASSERT_TRUE(o.s.sack);
  EXPECT_EQ(o.s.sack->rows, (std::map<std::uint32_t, client::net::session::Stack>{{0, {POTION, 5}}}));
  sack(items::SACK_TAKE, 10, 0, 5);
  EXPECT_EQ(o.s.sack->code, 0u);
  restart();
  // The potions come back to slot 0, the first free one, so the bag equals the one taken before
  // the put, slot for slot.
  EXPECT_EQ(stored_bag(), full);
  sack(items::SACK_OPEN, 10);
  EXPECT_TRUE(o.s.sack->rows.empty());
}

TEST_F(StoreBagTest, AGemSackTakesAGemAndRefusesAPotion) {
  namespace items = rules::items;
  constexpr std::int64_t GEM_SACK = 21085, SAPPHIRE = 34001;
  core->call([&] {
    Json& inv = (*core->characters().record(me.identity, me.id))["inventory"];
    inv["10"] = Json{{"type", GEM_SACK}, {"qty", 1}};
    inv["11"] = Json{{"type", SAPPHIRE}, {"qty", 1}};
    core->characters().save(me.identity);
  });
  // The potion is tried before the gem, so the single row expected at the end also proves that the
  // refused potion did not get in.
  sack(items::SACK_PUT, 10, 0, 5);
  ASSERT_TRUE(o.s.sack);
  EXPECT_EQ(o.s.sack->code, static_cast<std::uint32_t>(items::SACK_NOT_ACCEPTED));
  sack(items::SACK_PUT, 10, 11, 1);
  EXPECT_EQ(o.s.sack->code, 0u);
  EXPECT_EQ(o.s.sack->rows, (std::map<std::uint32_t, client::net::session::Stack>{{0, {SAPPHIRE, 1}}}));
}

TEST_F(StoreBagTest, TheSortPutsAGemBeforeTheOtherItems) {
  constexpr std::int64_t SAPPHIRE = 34001;
  core->call([&] {
    (*core->characters().record(me.identity, me.id))["inventory"]["20"] =
        Json{{"type", SAPPHIRE}, {"qty", 1}};
    core->characters().save(me.identity);
  });
  ask(ns::SUB_SORT_BAG, {});
  // Keyed by type, this would keep only the last slot of a type lying in several stacks. Here each
  // type lies in one stack, so its slot is unambiguous.
  std::map<std::int64_t, std::int64_t> slot_of;
  for (const auto& [slot, stack] : stored_bag()) slot_of[stack.first] = slot;
  ASSERT_TRUE(slot_of.contains(SAPPHIRE));
  EXPECT_LT(slot_of.at(SWORD), slot_of.at(SAPPHIRE));
  EXPECT_LT(slot_of.at(SAPPHIRE), slot_of.at(POTION));  // the potion heals nothing: an "other" item
}

TEST_F(StoreBagTest, ADiamondSeatedInTheWornSwordAddsToTheStatusTable) {
  constexpr std::int64_t PURPLE_DIAMOND = 36001;  // grade 1, speed
  ask(ns::SUB_EQUIP, u32s({1}));                  // the sword worn
  route(ns::OP_STATUS_TABLE, ns::SUB_STATUS_TABLE, {});
  ASSERT_TRUE(o.s.vitals);
  // The speed is taken with the sword already worn, so the rise seen later comes from the diamond
  // and not from putting the sword on.
  const auto bare = o.s.vitals->spd;
  core->call([&] {
    (*core->characters().record(me.identity, me.id))["sockets"] =
        Json{{"weapon", Json::array({PURPLE_DIAMOND})}};
    core->characters().save(me.identity);
  });
  route(ns::OP_STATUS_TABLE, ns::SUB_STATUS_TABLE, {});
  EXPECT_GT(o.s.vitals->spd, bare);
}

TEST_F(StoreBagTest, APurchaseAndASaleChangeTheStoredGoldAndBag) {
  // 100 gold less 2 × 30 leaves 40, and the five potions become seven.
  buy(u16s({2, 0}));  // two potions at 30
  EXPECT_EQ(bag->gold(), 40);
  EXPECT_EQ(stored_bag().at(0), (std::pair<std::int64_t, std::int64_t>(POTION, 7)));
  EXPECT_EQ(o.s.gold, 40u);
  sell(u16s({3, 0}));  // three sold to the Buyer
  // The test does not fix what the shop pays. It takes whatever came in above 40, asks only that
  // it is more than nothing, and then expects the same sum after the restart.
  const std::int64_t paid = bag->gold() - 40;
  EXPECT_GT(paid, 0);
  restart();
  EXPECT_EQ(stored_bag().at(0), (std::pair<std::int64_t, std::int64_t>(POTION, 4)));
  EXPECT_EQ(bag->gold(), 40 + paid);
  // The ring's 70 gold is more than the purse holds: refused, nothing changed.
  const Bag before = stored_bag();
  // The body asks for two of row 1, so the price is 2 × 70 = 140 gold.
  const auto refused = buy(u16s({2, 1}));
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].subop, ns::SUB_BUY_RESULT);
  // The answer's first 32-bit number is its result code; here any code but BUY_OK will do.
  EXPECT_NE(core::load_u32(refused[0].body.data()), ns::BUY_OK);
  EXPECT_EQ(stored_bag(), before);
  EXPECT_EQ(bag->gold(), 40 + paid);
}

// A stack stored without its count is shown as the one it holds, in the whole bag and in
// the slot changes after a sale of it; one stored with a fraction is shown as its whole part,
// and one stored below none beside them no longer refuses the whole bag.
TEST_F(StoreBagTest, AStackStoredWithoutItsCountIsShownAsOne) {
  core->call([&] {
    Json& inv = (*core->characters().record(me.identity, me.id))["inventory"];
    inv["5"] = Json{{"type", POTION}};
    inv["6"] = Json{{"type", POTION}, {"qty", 2.5}};
    inv["7"] = Json{{"type", POTION}, {"qty", -4}};
    core->characters().save(me.identity);
  });
  ask(ns::SUB_INVENTORY, {});
  ASSERT_TRUE(o.s.inventory.contains(5));
  EXPECT_EQ(o.s.inventory.at(5), (std::pair<std::uint32_t, std::uint32_t>(POTION, 1)));
  ASSERT_TRUE(o.s.inventory.contains(6));
  EXPECT_EQ(o.s.inventory.at(6), (std::pair<std::uint32_t, std::uint32_t>(POTION, 2)));
  // Slot 5 counts as one potion, so selling one empties it. The five in slot 0 must stay as they
  // are: the sale takes from the slot it names and not from another stack of the same type.
  sell(u16s({1, 5}));
  EXPECT_FALSE(o.s.inventory.contains(5));
  EXPECT_EQ(o.s.inventory.at(0), (std::pair<std::uint32_t, std::uint32_t>(POTION, 5)));
  EXPECT_FALSE(stored_bag().contains(5));
}

// Sable is stored with her stock on first use, and topped up to it again once a trade has
// taken it below, what the trade gave her kept beside it.
TEST_F(StoreBagTest, SableIsToppedUpToHerStockAgain) {
  const StoredCharacter sable = core->call([&] {
    return ensure_visitor(core->characters(), 250, {{0, {RING, 1}}});
  });
  const auto answer = core->call([&] {
    // Each side lists its gold and then its slots with counts. The character gives 60 gold and two
    // potions from slot 0, Sable 250 gold and the ring. She had 250, so she ends with 250 - 250 +
    // 60 = 60.
    return sa::settle_trade(core->characters(), {{me.identity, me.id, 60, {{0, 2}}, {}},
                                                 {sable.identity, sable.id, 250, {{0, 1}}, {}}});
  });
  ASSERT_FALSE(answer.why);
  // Builds a new StoreBag at each call, so the same lambda still works after restart() has
  // replaced the core.
  const auto hers = [&] { return StoreBag(*core, sable); };
  const auto held = [&](std::int64_t type) {
    std::int64_t n = 0;
    for (const auto& [slot, stack] : hers().bag()) n += stack.first == type ? stack.second : 0;
    return n;
  };
  EXPECT_EQ(hers().gold(), 60);
  EXPECT_EQ(held(RING), 0);
  EXPECT_EQ(held(POTION), 2);
  const StoredCharacter again = core->call([&] {
    return ensure_visitor(core->characters(), 250, {{0, {RING, 1}}});
  });
  // The second call found the stored Sable and filled her up from 60 to 250; it did not create
  // another visitor.
  EXPECT_EQ(again.id, sable.id);
  restart();
  EXPECT_EQ(hers().gold(), 250);
  EXPECT_EQ(hers().bag().at(0), (std::pair<std::int64_t, std::int64_t>(RING, 1)));
  EXPECT_EQ(held(POTION), 2) << "what she was given stays hers";
}

TEST_F(StoreBagTest, ALetterCarriesItsStackFromOneStoredBagToAnother) {
  rules::postbox::Postbox box(state / "letters.json");
  const StoredCharacter friend_ = core->call([&] {
    const Json made = sa::create_character(core->characters(), IDENTITY, "Pell", 0, 1);
    return StoredCharacter{std::string(IDENTITY), made["id"].get<std::int64_t>()};
  });
  // Slot 3 supplies the Mail the letter costs, slot 0 the stack to send, and 10 is the gold.
  // Afterwards one of two Mails is left and 100 - 10 = 90 gold.
  const sa::Posted p = bag->post(box, 3, 0, 10, {friend_.id, "Potions", "For the road."});
  ASSERT_FALSE(p.refusal) << *p.refusal;
  ASSERT_TRUE(p.letter);
  restart();
  const Bag left = stored_bag();
  EXPECT_FALSE(left.contains(0));
  EXPECT_EQ(left.at(3), (std::pair<std::int64_t, std::int64_t>(MAIL, 1)));
  EXPECT_EQ(bag->gold(), 90);
  // Made after the restart, because a StoreBag belongs to the core it was built on. For the same
  // reason a new one is made after the next restart.
  StoreBag theirs(*core, friend_);
  const std::int64_t letter = (*p.letter)["id"].get<std::int64_t>();
  const auto landed = theirs.collect(box, letter, 0);
  ASSERT_TRUE(landed);
  EXPECT_FALSE(theirs.collect(box, letter, 0));  // collected once only
  restart();
  StoreBag again(*core, friend_);
  std::int64_t potions = 0;
  for (const auto& [slot, stack] : again.bag()) potions += stack.first == POTION ? stack.second : 0;
  EXPECT_EQ(potions, 5);
}

TEST_F(StoreBagTest, TheVaultAndItsPinAreOnTheStoredRecord) {
  // The old PIN is empty, since a new character has none; the last argument is the PIN to set.
  vault(rb::ACTION_SET_PIN, SHOPKEEPER, 0, {}, "1357");
  vault(rb::ACTION_UNLOCK, SHOPKEEPER, 0, "1357");
  ASSERT_TRUE(vault_open());
  vault(rb::ACTION_PUT, 0, 2);
  vault(rb::ACTION_DEPOSIT, 30);
  restart();
  EXPECT_EQ(vault(rb::ACTION_UNLOCK, SHOPKEEPER, 0, "2468").size(), 1u);
  EXPECT_FALSE(vault_open());
  vault(rb::ACTION_UNLOCK, SHOPKEEPER, 0, "1357");
  EXPECT_TRUE(vault_open());
  // The answer to a close still carries the Vault's contents, which saves a separate request. Two
  // of five potions and 30 of 100 gold went in, so the bag keeps three and the purse 70.
  const auto state = rb::parse_state(vault(rb::ACTION_CLOSE)[0].body);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->gold, 30u);
  EXPECT_EQ(state->rows.at(0), (std::pair<std::int64_t, std::int64_t>(POTION, 2)));
  EXPECT_EQ(stored_bag().at(0), (std::pair<std::int64_t, std::int64_t>(POTION, 3)));
  EXPECT_EQ(bag->gold(), 70);
}

// What the client names but the character does not hold: each refused, nothing stored
// changed.
TEST_F(StoreBagTest, AnItemUseNothingServesIsRefusedAndTheItemKept) {
  const std::vector<Reply> out = ask(ns::SUB_INVENTORY_USE, u32s({0, 2, 0}));  // the letter
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].subop, ns::SUB_EQUIP_REFUSE);
  // The line to compare stands between a four-byte number at the front of the body and one closing
  // byte, so both are cut off.
  const std::string line(out[0].body.begin() + 4, out[0].body.end() - 1);
  EXPECT_EQ(line, sa::REFUSE_NO_USE);
  restart();
  EXPECT_EQ(stored_bag().at(2), (std::pair<std::int64_t, std::int64_t>{LETTER, 1}));
}

TEST_F(StoreBagTest, RequestsForWhatTheBagDoesNotHoldAreRefused) {
  rules::postbox::Postbox box(state / "letters.json");
  give_sack(10);
  // Looks at the client's sack as well as the reply count: the answer has been fed to `o` by then,
  // so a refusal shows as a non-zero code with no rows.
  const auto sack_refused = [&](std::int64_t action, std::int64_t slot, std::int64_t other,
                                std::int64_t qty) {
    const auto out = sack(action, slot, other, qty);
    return out.size() == 1 && o.s.sack && o.s.sack->code != 0 && o.s.sack->rows.empty();
  };
  // A refusal is one reply, either the refusal message or an answer whose leading number is not
  // zero. A bag listing is ruled out by its subop, since a bag sent back is no refusal whatever
  // its first four bytes hold.
  const auto refusal = [](const std::vector<Reply>& out) {
    return out.size() == 1 &&
           (out[0].subop == ns::SUB_EQUIP_REFUSE ||
            (out[0].subop != ns::SUB_INVENTORY && core::load_u32(out[0].body.data()) != 0));
  };
  // All cases run one after another on the same character, which works only because each must
  // leave bag, purse and worn items as they were. A case that changes something would also upset
  // those after it, so a new one must be a pure refusal.
  const struct {
    const char* what;
    std::function<bool()> refused;
  } cases[] = {
      {"wear from an empty slot", [&] { return refusal(ask(ns::SUB_EQUIP, u32s({40}))); }},
      {"take off past the doll", [&] { return refusal(ask(ns::SUB_UNEQUIP, u32s({99}))); }},
      {"take off what is not worn", [&] { return refusal(ask(ns::SUB_UNEQUIP, u32s({0}))); }},
      {"use an empty slot",
       [&] {
         return refusal(ask(ns::SUB_INVENTORY_USE, u32s({0, 60, 0})));
       }},
      {"move from an empty slot",
       [&] {
         return refusal(ask(ns::SUB_INVENTORY_DELTA, u16s({5, 70})));
       }},
      {"move past the bag",
       [&] {
         return refusal(ask(ns::SUB_INVENTORY_DELTA, u16s({500, 0})));
       }},
      {"split the whole stack",
       [&] {
         // Slot 0 holds exactly five, and a split has to leave something behind.
         return refusal(ask(ns::SUB_SPLIT_STACK, u32s({0, 5, POTION})));
       }},
      {"split another type",
       [&] {
         // Slot 0 does hold two to split, but they are potions: the type in the request must match
         // the stack.
         return refusal(ask(ns::SUB_SPLIT_STACK, u32s({0, 2, RING})));
       }},
      {"sell more than the stack",
       [&] {
         return refusal(sell(u16s({6, 0})));
       }},
      {"sell an empty slot",
       [&] {
         return refusal(sell(u16s({1, 80})));
       }},
      {"sell a quest item",
       [&] {
         // One letter is there to sell; it is refused for the quest mark it got in SetUp.
         return refusal(sell(u16s({1, 2})));
       }},
      {"buy past the shop's rows",
       [&] {
         return refusal(buy(u16s({1, 9})));
       }},
      {"buy with no shop open",
       [&] {
         // The same row sells well while talking to the shopkeeper; only the missing conversation
         // makes the difference.
         return refusal(buy(u16s({1, 0}), std::nullopt));
       }},
      {"buy more than the purse pays for",
       [&] {
         // 60000 × 30 is 1,800,000 gold against the 100 in the purse.
         return refusal(buy(u16s({60000, 0})));
       }},
      {"put a slot not in the bag into the sack",
       [&] { return sack_refused(rules::items::SACK_PUT, 10, 40, 1); }},
      {"put into what is not a sack", [&] { return sack_refused(rules::items::SACK_PUT, 3, 0, 5); }},
      {"letter without a Mail",
       [&] {
         // Slot 0 holds potions, so the slot named as the letter's Mail is not a Mail.
         return bag->post(box, 0, std::nullopt, 0, {me.id, "a", "b"}).refusal.has_value();
       }},
      {"letter with gold not held",
       [&] {
         return bag->post(box, 3, std::nullopt, 5000, {me.id, "a", "b"}).refusal.has_value();
       }},
      {"letter from an empty slot",
       [&] {
         return bag->post(box, 3, 40, 0, {me.id, "a", "b"}).refusal.has_value();
       }},
  };
  // Taken after give_sack(), so the Gripesack in slot 10 belongs to the bag that must stay the
  // same.
  const Bag before = stored_bag();
  const std::int64_t gold = bag->gold();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(c.refused());
    EXPECT_EQ(stored_bag(), before);
    EXPECT_EQ(bag->gold(), gold);
    EXPECT_TRUE(bag->worn().empty());
  }
  // The Vault: shut, a wrong PIN, and once open a deposit above the purse and a take from
  // an empty vault slot.
  vault(rb::ACTION_SET_PIN, SHOPKEEPER, 0, {}, "1357");
  // Setting a PIN does not open the Vault: a put sent right after it is still answered as closed.
  EXPECT_EQ(rb::parse_state(vault(rb::ACTION_PUT, 0, 1)[0].body)->code, rb::CODE_CLOSED);
  EXPECT_EQ(rb::parse_state(vault(rb::ACTION_UNLOCK, SHOPKEEPER, 0, "0000")[0].body)->code,
            rb::CODE_WRONG_PIN);
  wait_after_a_wrong_guess();
  vault(rb::ACTION_UNLOCK, SHOPKEEPER, 0, "1357");
  EXPECT_EQ(rb::parse_state(vault(rb::ACTION_DEPOSIT, 5000)[0].body)->code, rb::CODE_NO_GOLD);
  EXPECT_NE(rb::parse_state(vault(rb::ACTION_TAKE, 7, 1)[0].body)->code, rb::CODE_OK);
  EXPECT_NE(rb::parse_state(vault(rb::ACTION_PUT, 50, 1)[0].body)->code, rb::CODE_OK);
  EXPECT_EQ(stored_bag(), before);
  EXPECT_EQ(bag->gold(), gold);
  // Five wrong PINs lock the bank for the connection: the right one no longer opens it.
  vault(rb::ACTION_CLOSE);
  // Starts at 1 because the wrong PIN sent further up already counts, and the successful unlock
  // since then has not cleared it. With a limit of five, four more reach it.
  for (int i = 1; i < rb::MAX_FAILURES; ++i) vault(rb::ACTION_UNLOCK, SHOPKEEPER, 0, "0000");
  EXPECT_EQ(rb::parse_state(vault(rb::ACTION_UNLOCK, SHOPKEEPER, 0, "1357")[0].body)->code, rb::CODE_LOCKED);
  EXPECT_FALSE(vault_open());
}

// ---- The conversation with its character on the store ------------------------------

using test::world;

using test_rig::StoredPlay;
using test_rig::StoredWorld;
using test_rig::ZAREDIR;
// The development world's own teller. The number equals the fixture's shopkeeper, but it is looked
// up in that world's data and not in the tables SetUp writes.
constexpr std::uint32_t TELLER = 216;  // Teller Ada, in reach of the spawn

TEST(DevServerStoredPlay, TheBagPurseAndVaultOfOneConversationAreThereInTheNext) {
  StoredWorld env;
  constexpr std::string_view PIN = "1357";
  const auto vault_request = [](std::uint32_t action, std::uint32_t a, std::string_view pin = {}) {
    return rb::request_body(action, a, 0, pin);
  };
  {
    // The first conversation has a block of its own, so that it is over before env.start()
    // replaces the server it talks to.
    StoredPlay first(*env.shared, ZAREDIR);
    EXPECT_EQ(first.o.s.gold, DEV_GOLD);
    first.send(ns::OP_STATUS, ns::SUB_INVENTORY_DELTA, u16s({40, 0}));  // the Red Potions onto page 2
    first.send(ns::OP_QUEST, ns::SUB_TALK, u32s({TELLER}));
    // A new character's Vault has no PIN: it opens without one, and its player sets one.
    const auto opened =
        first.send(ns::OP_STATUS, ns::SUB_BANK_REQUEST, vault_request(rb::ACTION_UNLOCK, TELLER));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(rb::parse_state(opened[0].body)->code, rb::CODE_OK);
    EXPECT_FALSE(rb::parse_state(opened[0].body)->has_pin());
    first.send(ns::OP_STATUS, ns::SUB_BANK_REQUEST, rb::request_body(rb::ACTION_SET_PIN, TELLER, 0, {}, PIN));
    // No second unlock is needed: setting the PIN leaves the Vault open for the rest of the visit.
    first.send(ns::OP_STATUS, ns::SUB_BANK_REQUEST, vault_request(rb::ACTION_DEPOSIT, 100));
    EXPECT_EQ(first.o.s.inventory.at(40).second, 5u);
  }
  env.start();  // the server stops and starts again
  StoredPlay next(*env.shared, ZAREDIR);
  EXPECT_EQ(next.o.s.gold, DEV_GOLD - 100);
  next.send(ns::OP_STATUS, ns::SUB_INVENTORY);
  EXPECT_FALSE(next.o.s.inventory.contains(0));
  EXPECT_EQ(next.o.s.inventory.at(40), (std::pair<std::uint32_t, std::uint32_t>(POTION, 5)));
  next.send(ns::OP_QUEST, ns::SUB_TALK, u32s({TELLER}));
  const auto wrong =
      next.send(ns::OP_STATUS, ns::SUB_BANK_REQUEST, vault_request(rb::ACTION_UNLOCK, TELLER, "1111"));
  ASSERT_EQ(wrong.size(), 1u);
  EXPECT_EQ(rb::parse_state(wrong[0].body)->code, rb::CODE_WRONG_PIN);
  wait_after_a_wrong_guess();
  const auto open =
      next.send(ns::OP_STATUS, ns::SUB_BANK_REQUEST, vault_request(rb::ACTION_UNLOCK, TELLER, PIN));
  // The world's own lines (the Guild War's news at its hour) may come in the same pass.
  const auto state = std::ranges::find_if(open, [](const Reply& r) { return r.subop == ns::SUB_BANK_STATE; });
  ASSERT_NE(state, open.end());
  // The development character starts with DEV_SAVED already in the Vault, so the deposit of 100
  // comes on top of it.
  EXPECT_EQ(rb::parse_state(state->body)->gold, static_cast<std::uint64_t>(DEV_SAVED + 100));
}

// Sable's trade and a letter to her, from one conversation: both settle in the store.
TEST(DevServerStoredPlay, SablesTradeAndALetterToHerMoveTheStoredStacks) {
  StoredWorld env;
  // Set before the conversation starts, so that Sable's trade is ready to be accepted without the
  // test waiting for it.
  env.shared->trade_after = std::chrono::milliseconds(0);
  constexpr std::int64_t GREAT_POTION = 7005;
  StoredPlay p(*env.shared, ZAREDIR);
  p.send(ns::OP_STATUS, ns::SUB_INVENTORY);
  ASSERT_EQ(p.o.s.inventory.at(4), (std::pair<std::uint32_t, std::uint32_t>(GREAT_POTION, 2)));
  p.send(ns::OP_WORLD, ns::SUB_TRADE_ANSWER, u32s({VISITOR_ID, ns::TRADE_ACCEPT}));
  // 30 gold and one of the two Great Potions in slot 4. The offer has to stand before it is
  // locked, and the lock comes before the confirmation that settles the trade.
  p.send(ns::OP_WORLD, ns::SUB_TRADE_OFFER, rules::trade::trade_offer_body(30, {{4, 1}}, {}));
  p.send(ns::OP_WORLD, ns::SUB_TRADE_ACTION, u32s({ns::TRADE_LOCK}));
  p.send(ns::OP_WORLD, ns::SUB_TRADE_ACTION, u32s({ns::TRADE_CONFIRM}));
  StoreBag mine(*env.core, env.stored(ZAREDIR));
  EXPECT_EQ(mine.bag().at(4), (std::pair<std::int64_t, std::int64_t>(GREAT_POTION, 1)));
  // Sable puts all of SABLE_GOLD on her side, which is why her own purse further down holds just
  // the 30 she was paid.
  EXPECT_EQ(mine.gold(), DEV_GOLD - 30 + SABLE_GOLD);
  const auto sable =
      env.core->call([&] { return env.core->characters().find_character_by_name(VISITOR_NAME); });
  ASSERT_TRUE(sable);
  // Sable is stored under an identity of her own, so she is looked up by name and her StoreBag is
  // built from the identity and id found.
  StoreBag hers(*env.core, {sable->identity, sable->record["id"].get<std::int64_t>()});
  EXPECT_EQ(hers.gold(), 30);
  std::int64_t given = 0;
  for (const auto& [slot, stack] : hers.bag()) given += stack.first == GREAT_POTION ? stack.second : 0;
  EXPECT_EQ(given, 1);

  // The gift letter's two Mails, then a letter to Sable with the Red Potions and 20 gold.
  p.send(ns::OP_WORLD, rules::postbox::SUB_POST_REQUEST,
         rules::postbox::request_body(rules::postbox::TAKE, 2, 1));
  std::optional<std::int64_t> mail;
  // Counts the Mails and, as a side effect, leaves the slot of the last stack found in `mail`. The
  // letter sent below reads *mail, so this must have run first; the assertion on two Mails also
  // ensures that a slot was found.
  const auto mails = [&] {
    std::int64_t n = 0;
    for (const auto& [slot, stack] : mine.bag()) {
      if (stack.first != MAIL) continue;
      mail = slot;
      n += stack.second;
    }
    return n;
  };
  ASSERT_EQ(mails(), 2);
  // Read only now, after the trade and the gift, so that the check below measures the letter's 20
  // gold alone.
  const std::int64_t gold = mine.gold();
  p.send(ns::OP_WORLD, rules::postbox::SUB_POST_SEND,
         rules::postbox::send_body(*mail, 0, VISITOR_NAME, 0, 20, "Potions", "For the road."));
  EXPECT_FALSE(mine.bag().contains(0));
  EXPECT_EQ(mails(), 1);
  EXPECT_EQ(mine.gold(), gold - 20);
  // A second Postbox on the server's own letters file, so the check reads what the server stored
  // and not what it answered.
  rules::postbox::Postbox box(env.state / LETTERS_FILE);
  const auto letters = env.core->call([&] { return box.box(hers.who().id); });
  ASSERT_EQ(letters.size(), 1u);
  EXPECT_EQ(letters[0]["subject"], "Potions");
}

// A letter stored for the character is listed beside Sable's; it is not deleted
// while it holds something, its stack and gold are taken into the stored record, and then
// it goes from the mailbox.
TEST(DevServerStoredPlay, AStoredLetterIsListedTakenFromAndDeletedThroughTheStores) {
  namespace pb = rules::postbox;
  StoredWorld env;
  pb::Postbox box(env.state / LETTERS_FILE);
  // Posted straight into the letters file before the conversation starts, with two things inside:
  // three potions first, then 40 gold. That order decides which of them a take of index 0 gets.
  const Json posted = box.post(ZAREDIR, VISITOR_ID, VISITOR_NAME, "Spare potions", "Drink up.",
                               Json::array({Json{{"kind", pb::ITEM}, {"type", POTION}, {"qty", 3}},
                                            Json{{"kind", pb::GOLD}, {"qty", 40}}}));
  const std::uint32_t id = posted["id"].get<std::uint32_t>();
  StoredPlay p(*env.shared, ZAREDIR);
  StoreBag mine(*env.core, env.stored(ZAREDIR));
  const auto potions = [&] {
    std::int64_t n = 0;
    for (const auto& [slot, stack] : mine.bag()) n += stack.first == POTION ? stack.second : 0;
    return n;
  };
  const auto request = [&](std::int64_t action, std::int64_t index = 0) {
    return p.send(ns::OP_WORLD, pb::SUB_POST_REQUEST, pb::request_body(action, id, index));
  };
  const auto listing = request(pb::OPEN);
  ASSERT_EQ(listing.size(), 1u);
  const auto letters = pb::parse_box(listing[0].body).letters;
  ASSERT_EQ(letters.size(), 3u);  // beside Sable's two, newer
  EXPECT_EQ(letters[2].id, id);
  EXPECT_EQ(letters[2].subject, "Spare potions");
  // Opening a letter both marks it as opened and answers with the whole mailbox.
  EXPECT_NE(letters[2].opened, 0u);

  const auto refused = request(pb::DELETE);
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(pb::parse_result(refused[0].body).second, pb::NOT_EMPTY_LINE);
  // The character already owns potions and gold, so the two takes are measured against these
  // counts and not against zero.
  const std::int64_t held = potions(), gold = mine.gold();
  request(pb::TAKE, 0);
  EXPECT_EQ(potions(), held + 3);
  request(pb::TAKE, 0);  // the gold, first now
  EXPECT_EQ(mine.gold(), gold + 40);
  EXPECT_EQ(pb::parse_box(request(pb::DELETE).back().body).letters.size(), 2u);
  // The test's own Postbox on the same file agrees with the listing the client got: the deletion
  // reached the stored letters and left Sable's two.
  EXPECT_EQ(env.core->call([&] { return box.box(ZAREDIR); }).size(), 2u);
}

}  // namespace
}  // namespace ks2::devserver
