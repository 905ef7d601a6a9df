/*
 * Runs the bag services on a character's record: adding, queueing, delivering, spending and
 * clearing items, then how other services read a stored count. The tests write the inventory,
 * queue and gold straight into the record, call a service and compare the record, the result, the
 * number of saves and the log. What finds no room in the 96 slots goes to the owed_items queue,
 * which stops at 30 records, and deliver_owed_items later moves it into the bag. Table cases share
 * one record, so a case depends on the state written just before its call.
 */
#include "server/accounts/bag/bag.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "proto/codes.h"
#include "rules/bank.h"
#include "rules/items/bag.h"
#include "rules/items/bond.h"
#include "rules/items/catalog.h"
#include "rules/items/sacks.h"
#include "server/accounts/bag/counts.h"
#include "server/accounts/bag/moves.h"
#include "server/accounts/bag/sacks.h"
#include "server/accounts/money/letters.h"
#include "server/accounts/money/packets.h"
#include "server/accounts/money/shop.h"
#include "server/accounts/money/vault.h"
#include "server/accounts/money/vendor.h"
#include "server/accounts/quests/items.h"
#include "server/accounts/store/battle_store.h"
#include "tests/server/accounts/bag_fixture.h"
#include "tests/support/temp_dir.h"

namespace ks2::server::accounts {
namespace {

using namespace test_fixture;
using Pairs = std::vector<std::pair<std::int64_t, std::int64_t>>;

// Names the suite and gives the table lambdas further down a type to take by reference, through
// which they reach the rig, the account id and the record of the running test.
struct Bag : BagRig {};

// A stack without state: just a type and a count. Further keys such as "gems", "used" or "holy"
// make an entry stateful, so comparing with plain() also proves that no such key is left or was
// added.
Json plain(std::int64_t type, std::int64_t qty) {
  return Json{{"type", type}, {"qty", qty}};
}

TEST_F(Bag, AddItemWorkedFigures) {
  struct Case {
    const char* name;
    Json before;
    std::int64_t type;
    std::int64_t qty;
    Json after;
    std::vector<std::int64_t> changed;
    std::int64_t landed;
  };
  const Json gemmed{{"type", RED}, {"qty", 5}, {"gems", {34001}}};
  // 150 splits into 99 + 51. In the second case slot 3 takes 4 to reach 99, slot 1 is full
  // already, and the remaining 6 open slot 0. The changed slots are listed in the order they were
  // written, {3, 0}, and not sorted. A stack of 120 is above its cap of 99 and is neither cut down
  // nor topped up.
  const std::vector<Case> cases{
      {"150 of a 99-stack into an empty bag",
       Json::object(),
       RED,
       150,
       Json{{"0", plain(RED, 99)}, {"1", plain(RED, 51)}},
       {0, 1},
       150},
      {"top-up first, then the lowest free slot",
       Json{{"3", plain(RED, 95)}, {"1", plain(RED, 99)}},
       RED,
       10,
       Json{{"3", plain(RED, 99)}, {"1", plain(RED, 99)}, {"0", plain(RED, 6)}},
       {3, 0},
       10},
      {"a stateful stack is never topped up",
       Json{{"0", gemmed}},
       RED,
       3,
       Json{{"0", gemmed}, {"1", plain(RED, 3)}},
       {1},
       3},
      {"a piece takes one slot each",
       Json::object(),
       SWORD,
       3,
       Json{{"0", plain(SWORD, 1)}, {"1", plain(SWORD, 1)}, {"2", plain(SWORD, 1)}},
       {0, 1, 2},
       3},
      {"a stack above its cap is left alone",
       Json{{"0", plain(RED, 120)}},
       RED,
       2,
       Json{{"0", plain(RED, 120)}, {"1", plain(RED, 2)}},
       {1},
       2},
      {"another type is not topped up",
       Json{{"0", plain(BLUE, 1)}},
       RED,
       1,
       Json{{"0", plain(BLUE, 1)}, {"1", plain(RED, 1)}},
       {1},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bag() = c.before;
    // The counter runs on through the whole test, so a case compares the difference. One call
    // saves once, however many slots it touched.
    const auto before = saves();
    const auto got = add_item(*rig, id, CHAR, c.type, c.qty);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->changed_slots, c.changed);
    EXPECT_EQ(got->landed, c.landed);
    EXPECT_EQ(got->queued, 0);
    EXPECT_EQ(got->lost, 0);
    EXPECT_EQ(bag(), c.after) << bag().dump();
    EXPECT_EQ(saves() - before, 1u);
  }
}

TEST_F(Bag, NothingToAddChangesNothing) {
  // A count of zero or less still returns a result, with nothing in it, and saves nothing. An
  // empty optional is kept for a character that does not exist.
  for (std::int64_t qty : {0, -4}) {
    const auto before = saves();
    const auto got = add_item(*rig, id, CHAR, RED, qty);
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->changed_slots.empty());
    EXPECT_EQ(got->landed, 0);
    EXPECT_FALSE(handed(got));
    EXPECT_EQ(saves(), before);
  }
  EXPECT_FALSE(add_item(*rig, id, 99, RED, 1));
}

TEST_F(Bag, FullBagWithoutQueueWarnsAndDrops) {
  fill(95);
  test::LogCapture log;
  const auto before = saves();
  // One slot is free, so one sword lands and two are left over. With the last argument false they
  // are counted neither as queued nor as lost: the warning in the log is their only trace, and no
  // queue is created in the record.
  const auto got = add_item(*rig, id, CHAR, SWORD, 3, false);
  EXPECT_EQ(got->landed, 1);
  EXPECT_EQ(got->changed_slots, std::vector<std::int64_t>{95});
  EXPECT_EQ(got->queued, 0);
  EXPECT_EQ(got->lost, 0);
  EXPECT_TRUE(log.contains("add_item: id=2 bag full, 2 x type 30001 didn't fit"));
  EXPECT_EQ(saves() - before, 1u);
  EXPECT_FALSE(live().contains("owed_items"));
}

// The queue's worked figures: a full bag, then a queue of `records` swords or Red Potions.
TEST_F(Bag, QueueWorkedFigures) {
  // queued and lost are the amounts the call must report, red_owed_after is the Red Potion total
  // over the whole queue, and line is the log text. Both lost and queued can be above zero in one
  // call.
  struct Case {
    const char* name;
    Json queue;
    std::int64_t type;
    std::int64_t qty;
    std::int64_t queued, lost;
    std::size_t records_after;
    std::int64_t red_owed_after;
    const char* line;
  };
  auto swords = [](std::size_t n) {
    Json q = Json::array();
    for (std::size_t i = 0; i < n; ++i) q.push_back(plain(SWORD, 1));
    return q;
  };
  // 28 swords and one potion record make 29 records, which leaves room for one more.
  Json q29 = swords(28);
  q29.push_back(plain(RED, 90));
  Json q30 = swords(29);
  // The potion record goes to the front, so the merge has to search the queue and cannot just look
  // at its last record.
  q30.insert(q30.begin(), plain(RED, 95));
  // Swords do not merge, so at 30 records all 10 are lost. With 29 records, 25 potions first fill
  // the record of 90 up to 99 and the other 16 open record 30: 90 + 25 = 115 owed. With 30
  // records, 4 potions still merge into the record of 95 and the other 6 are lost, which leaves
  // 99.
  const std::vector<Case> cases{
      {"30 records and 10 more pieces", swords(30), SWORD, 10, 0, 10, 30, 0,
       "owed: id=2 bag full and the queue at 30, 10 x type 30001 (Iron Sword) LOST"},
      {"29 records, 90 held, 25 more", q29, RED, 25, 25, 0, 30, 115,
       "owed: id=2 bag full, 25 x type 20001 queued (30 entries waiting)"},
      {"30 records, 95 held, 10 more", q30, RED, 10, 4, 6, 30, 99,
       "owed: id=2 bag full and the queue at 30, 6 x type 20001 (Red Potion) LOST"},
  };
  fill(96);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    live()["owed_items"] = c.queue;
    // Drops whatever note is waiting, so that the pair taken at the end of the case belongs to
    // this call alone.
    take_owed_note(*rig, id, CHAR);
    test::LogCapture log;
    const auto before = saves();
    const auto got = add_item(*rig, id, CHAR, c.type, c.qty);
    EXPECT_EQ(got->landed, 0);
    EXPECT_TRUE(got->changed_slots.empty());
    EXPECT_EQ(got->queued, c.queued);
    EXPECT_EQ(got->lost, c.lost);
    EXPECT_EQ(live()["owed_items"].size(), c.records_after);
    EXPECT_EQ(owed_count(&live(), RED), c.red_owed_after);
    EXPECT_TRUE(log.contains(c.line));
    std::size_t warnings = 0;
    // Queueing alone must not warn; a loss gives exactly one warning, even when part of the amount
    // was queued.
    for (const auto& l : log.lines()) warnings += l.level == "warning";
    EXPECT_EQ(warnings, c.lost > 0 ? 1u : 0u);
    // When everything is lost the record has not changed and is not saved, yet the note is still
    // pending so that the player can be told.
    EXPECT_EQ(saves() - before, c.queued > 0 ? 1u : 0u);
    EXPECT_EQ(handed(got), c.queued > 0);
    EXPECT_TRUE(owed_note_pending(*rig, id, CHAR));
    // Taking the note also clears it: the second take returns two zeros.
    EXPECT_EQ(take_owed_note(*rig, id, CHAR), std::make_pair(c.queued, c.lost));
    EXPECT_FALSE(owed_note_pending(*rig, id, CHAR));
    EXPECT_EQ(take_owed_note(*rig, id, CHAR), std::make_pair(std::int64_t{0}, std::int64_t{0}));
  }
}

TEST_F(Bag, StatefulQueueRecordTakesNoMerge) {
  fill(96);
  // The used potion's record holds 1 and would have room for 98 more, but its state must not
  // spread to fresh potions, so the 5 get a record of their own.
  live()["owed_items"] = Json::array({Json{{"type", RED}, {"qty", 1}, {"used", 2}}});
  add_item(*rig, id, CHAR, RED, 5);
  ASSERT_EQ(live()["owed_items"].size(), 2u);
  EXPECT_EQ(live()["owed_items"][1], plain(RED, 5));
}

TEST_F(Bag, Deliveries) {
  // landed lists type and count for what reached the bag; still_free names a slot that must stay
  // empty, which shows that a top-up was used in its place.
  struct Case {
    const char* name;
    Json bag;
    Json queue;
    Pairs landed;
    Json queue_after;  // null: the key is gone
    const char* still_free = nullptr;
  };
  Json full = Json::object();
  for (int s = 0; s < 96; ++s) full[std::to_string(s)] = plain(SWORD, 1);
  Json one_free = full;
  one_free.erase("7");
  // Slot 40 has room for 9 more potions while slot 7 stays empty, so the two ways of landing can
  // be told apart.
  Json with_room = one_free;
  with_room["40"] = plain(RED, 90);
  const Json holy_piece{{"type", SWORD}, {"qty", 1}, {"holy", {{"need", "dex"}}}};
  Json holy_free = full;
  holy_free.erase("3");
  // In the half fit, 99 of the 150 potions take the one free slot; the remaining 51 keep first
  // place in the queue and the sword behind them waits. In the top-up case 90 + 9 = 99 fits
  // exactly, so slot 7 stays free. A record of 0 is dropped when something else lands, but alone
  // it changes nothing and causes no save.
  const std::vector<Case> cases{
      {"a full bag lands nothing", full, Json::array({plain(RED, 5)}), {}, Json::array({plain(RED, 5)})},
      {"a half fit keeps its place",
       one_free,
       Json::array({plain(RED, 150), plain(SWORD, 1)}),
       {{RED, 99}},
       Json::array({plain(RED, 51), plain(SWORD, 1)})},
      {"a top-up comes before any free slot",
       with_room,
       Json::array({plain(RED, 9)}),
       {{RED, 9}},
       nullptr,
       "7"},
      {"a record of 0 goes with a delivery",
       one_free,
       Json::array({plain(RED, 0), plain(BLUE, 3)}),
       {{BLUE, 3}},
       nullptr},
      {"a record of 0 stays when nothing lands",
       full,
       Json::array({plain(RED, 0)}),
       {},
       Json::array({plain(RED, 0)})},
      {"a record stored without its count lands as one",
       with_room,
       Json::array({Json{{"type", RED}}}),
       {{RED, 1}},
       nullptr,
       "7"},
      {"a stateful record lands whole", holy_free, Json::array({holy_piece}), {{SWORD, 1}}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bag() = c.bag;
    live()["owed_items"] = c.queue;
    test::LogCapture log;
    const auto before = saves();
    EXPECT_EQ(deliver_owed_items(*rig, id, CHAR), c.landed);
    EXPECT_EQ(saves() - before, c.landed.empty() ? 0u : 1u);
    // Once the queue is empty its key is removed from the record; an empty array is not left
    // behind.
    if (c.queue_after.is_null()) {
      EXPECT_FALSE(live().contains("owed_items"));
      EXPECT_TRUE(log.contains("(0 entries still waiting)"));
    } else {
      EXPECT_EQ(live()["owed_items"], c.queue_after);
    }
    if (c.still_free) {
      EXPECT_FALSE(bag().contains(c.still_free));
    }
  }
  // Reads the bag left by the last table case, so the holy piece has to stay last in the table.
  EXPECT_EQ(bag()["3"], holy_piece);
  EXPECT_TRUE(deliver_owed_items(*rig, id, 99).empty());
}

TEST_F(Bag, AStatefulPieceOwedWithADamagedCountLandsAtItsShownCount) {
  Json full = Json::object();
  for (int s = 0; s < 96; ++s) full[std::to_string(s)] = plain(SWORD, 1);
  full.erase("3");
  // A fraction is cut to its whole part, 2.5 to 2, and 2 to the power 40 is capped at 4294967295,
  // the largest unsigned 32-bit number. The piece has state, so it goes into one slot whole even
  // though its count is above one.
  const std::vector<std::pair<Json, std::int64_t>> counts{{Json(2.5), 2},
                                                          {Json(std::int64_t{1} << 40), 4294967295}};
  for (const auto& [stored, shown] : counts) {
    SCOPED_TRACE(stored.dump());
    bag() = full;
    live()["owed_items"] = Json::array({Json{{"type", SWORD}, {"qty", stored}, {"holy", {{"need", "dex"}}}}});
    EXPECT_EQ(deliver_owed_items(*rig, id, CHAR), (Pairs{{SWORD, shown}}));
    EXPECT_EQ(bag()["3"]["qty"], shown) << "written as the bag shows it";
  }
}

TEST_F(Bag, DeliveryLogsWhatLanded) {
  live()["owed_items"] = Json::array({plain(RED, 150)});
  test::LogCapture log;
  // The result and the log give one pair per record with the total landed, 150, although the
  // potions fill two slots as 99 and 51.
  EXPECT_EQ(deliver_owed_items(*rig, id, CHAR), (Pairs{{RED, 150}}));
  EXPECT_TRUE(log.contains("owed: id=2 delivered [(20001, 150)] (0 entries still waiting)"));
  EXPECT_EQ(bag()["0"], plain(RED, 99));
  EXPECT_EQ(bag()["1"], plain(RED, 51));
}

TEST_F(Bag, BagRoom) {
  struct Case {
    const char* name;
    std::int64_t free_slots;
    std::int64_t qty;
    bool fits;
  };
  // The stack of 90 takes 9 more, and a free slot adds a full stack of 99, so 9 + 99 = 108 is the
  // most that fits with one slot free.
  const std::vector<Case> cases{
      {"9 onto a stack of 90", 0, 9, true},
      {"10 onto a stack of 90", 0, 10, false},
      {"108 with a free slot", 1, 108, true},
      {"109 with a free slot", 1, 109, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json inv = Json::object();
    inv["0"] = plain(RED, 90);
    for (int s = 1; s < 96 - c.free_slots; ++s) inv[std::to_string(s)] = plain(SWORD, 1);
    // The room test takes its inventory as a question: it must leave the entries as they were.
    const Json copy = inv;
    EXPECT_EQ(bag_room(inv, RED, c.qty), c.fits);
    EXPECT_EQ(inv, copy);
  }
  // A stack with state takes no top-up from add_item, so it gives no room either: the room
  // test never promises what the adding would queue.
  Json gemmed = Json::object();
  gemmed["0"] = Json{{"type", RED}, {"qty", 90}, {"gems", {34001}}};
  for (int s = 1; s < 96; ++s) gemmed[std::to_string(s)] = plain(SWORD, 1);
  EXPECT_FALSE(bag_room(gemmed, RED, 1));
  // A count of zero or less fits even where not a single potion would.
  EXPECT_TRUE(bag_room(gemmed, RED, 0));
  EXPECT_TRUE(bag_room(gemmed, RED, -3));
  // The limit bounds only the new slots.
  EXPECT_FALSE(bag_room(Json{{"0", plain(RED, 90)}}, RED, 10, 1));
  // Of the 10 potions, 9 top up slot 0 and one needs a new slot. A limit of 1 leaves just slot 0,
  // which is taken; a limit of 2 opens slot 1.
  EXPECT_TRUE(bag_room(Json{{"0", plain(RED, 90)}}, RED, 10, 2));
}

TEST_F(Bag, FirstEmptySlot) {
  const Json inv{{"0", plain(SWORD, 1)}, {"1", plain(SWORD, 1)}, {"2", plain(SWORD, 1)},
                 {"3", plain(SWORD, 1)}, {"4", plain(SWORD, 1)}, {"6", plain(SWORD, 1)}};
  // The limit is exclusive: slot 5 is the first gap, so a limit of 5 finds nothing, and a limit of
  // 0 finds nothing even in an empty bag.
  EXPECT_EQ(_first_empty_slot(inv), 5);
  EXPECT_EQ(_first_empty_slot(inv, 5), std::nullopt);
  EXPECT_EQ(_first_empty_slot(inv, 0), std::nullopt);
  EXPECT_EQ(_first_empty_slot(Json::object(), 0), std::nullopt);
  EXPECT_EQ(open_slots(*rig, &live()), 96);
  // A null record counts as an empty bag and gives the full 96 slots.
  EXPECT_EQ(open_slots(*rig, nullptr), 96);
}

TEST_F(Bag, SetSlotWritesOnlySlotsOfTheBag) {
  // The slots run from 0 to 95. A slot outside them is refused before anything is written or
  // saved.
  for (std::int64_t slot : {-1, 96, 1000}) {
    const auto before = saves();
    EXPECT_FALSE(set_slot(*rig, id, CHAR, slot, RED, 1));
    EXPECT_EQ(saves(), before);
  }
  EXPECT_TRUE(bag().empty());
  bag()["4"] = Json{{"type", RED}, {"qty", 2}, {"used", 1}};
  const auto before = saves();
  // The whole entry is replaced, so the "used" mark of the old potion does not carry over to the
  // new type.
  EXPECT_EQ((*set_slot(*rig, id, CHAR, 4, BLUE, 3))["inventory"]["4"], plain(BLUE, 3));
  // Setting a count of 0 empties the slot; no entry with a count of 0 is stored.
  EXPECT_TRUE(set_slot(*rig, id, CHAR, 4, BLUE, 0));
  EXPECT_TRUE(clear_slot(*rig, id, CHAR, 4));  // already empty: saves all the same
  EXPECT_FALSE(bag().contains("4"));
  EXPECT_EQ(saves() - before, 3u);
  EXPECT_FALSE(set_slot(*rig, id, 99, 0, RED, 1));
  // Clearing empties a held slot too, and writes no slot outside the bag.
  set_slot(*rig, id, CHAR, 4, RED, 2);
  EXPECT_TRUE(clear_slot(*rig, id, CHAR, 4));
  EXPECT_FALSE(bag().contains("4"));
  EXPECT_FALSE(clear_slot(*rig, id, CHAR, 96));
}

TEST_F(Bag, ConsumeSpendsOnlyWhatTheCallerExpects) {
  struct Case {
    const char* name;
    Json entry;  // null: the slot is empty
    std::int64_t type;
    std::int64_t count;
    std::optional<std::string_view> refusal;
    Json after;  // null: the slot is empty
  };
  // Spending is all or nothing: asking for 5 of 3 is refused and the 3 stay. The caller names the
  // type it saw, so a slot that has since changed to another type is refused too. In the last case
  // the type "20001" and the count 3.0 are read as numbers, and the entry is written back with a
  // numeric type.
  const std::vector<Case> cases{
      {"part of a stack", plain(RED, 3), RED, 2, std::nullopt, plain(RED, 1)},
      {"the whole stack", plain(RED, 1), RED, 1, std::nullopt, nullptr},
      {"more than the stack", plain(RED, 3), RED, 5, REFUSE_SLOT_CHANGED, plain(RED, 3)},
      {"another type", plain(BLUE, 3), RED, 1, REFUSE_SLOT_CHANGED, plain(BLUE, 3)},
      {"a count of 0", plain(RED, 3), RED, 0, REFUSE_BAD_COUNT, plain(RED, 3)},
      {"an empty slot", nullptr, RED, 1, REFUSE_NOT_IN_BAG, nullptr},
      {"count read the store's way", Json{{"type", "20001"}, {"qty", 3.0}}, RED, 1, std::nullopt,
       plain(RED, 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bag() = Json::object();
    if (!c.entry.is_null()) bag()["5"] = c.entry;
    const auto before = saves();
    const Outcome got = consume_item(*rig, id, CHAR, 5, c.type, c.count);
    // A refusal still carries the record, so the caller can show the player the current bag.
    ASSERT_TRUE(got.record);
    EXPECT_EQ(got.refusal, c.refusal ? std::optional<std::string>(*c.refusal) : std::nullopt);
    EXPECT_EQ(saves() - before, c.refusal ? 0u : 1u);
    if (c.after.is_null()) {
      EXPECT_FALSE(bag().contains("5"));
    } else {
      EXPECT_EQ(bag()["5"], c.after);
    }
  }
  // A missing character is reported before the slot is looked at.
  EXPECT_EQ(consume_item(*rig, id, 99, 0, RED).refusal, "no character");
  // A slot number outside the bag gets the same refusal as an empty slot.
  EXPECT_EQ(consume_item(*rig, id, CHAR, 200, RED).refusal, REFUSE_NOT_IN_BAG);
}

TEST_F(Bag, HandedAndTheReceipt) {
  EXPECT_FALSE(handed(std::nullopt));
  Added waiting;
  waiting.queued = 2;
  // Queued items count as handed over, because the player will still receive them; lost ones do
  // not.
  EXPECT_TRUE(handed(waiting));
  Added lost;
  lost.lost = 2;
  EXPECT_FALSE(handed(lost));

  Json got = Json::object();
  // The receipt adds up over several calls. The first adds 2 lost and creates neither "items" nor
  // "waiting", since nothing landed or was queued. The second brings lost to 2 + 1 = 3 and queued
  // to 0 + 3 = 3.
  _note_landed(got, RED, lost);
  EXPECT_EQ(got, (Json{{"queued", 0}, {"lost", 2}}));
  Added some;
  some.landed = 4;
  some.queued = 3;
  some.lost = 1;
  _note_landed(got, BLUE, some);
  EXPECT_EQ(got["items"], Json::array({Json::array({BLUE, 4})}));
  EXPECT_EQ(got["waiting"], Json::array({Json::array({BLUE, 3})}));
  EXPECT_EQ(got["queued"], 3);
  EXPECT_EQ(got["lost"], 3);
}

TEST_F(Bag, InventoryForIsACopy) {
  // The keys are chosen for their order: as strings "10" sorts before "9", as numbers 9 comes
  // first, and the copy is keyed by number.
  bag() = Json{{"10", plain(RED, 2)}, {"9", plain(BLUE, 1)}};
  auto inv = inventory_for(*rig, id, CHAR);
  ASSERT_EQ(inv.size(), 2u);
  EXPECT_EQ(inv.begin()->first, 9);
  // Changing the copy must not reach the stored record.
  inv[10]["qty"] = 50;
  EXPECT_EQ(bag()["10"]["qty"], 2);
  EXPECT_TRUE(inventory_for(*rig, id, 99).empty());
}

TEST_F(Bag, HolyPiecesAreBornWithTheirOwnLines) {
  // Defines a holy weapon for this test: not stackable, so two of them take two slots, each with
  // its own "holy" lines.
  Json sword = ks2::test::ItemTablesTest::entry(9001, "Holy Sword");
  sword["stackable"] = false;
  sword["max_stack"] = 1;
  sword["set"] = "holy";
  sword["equip"] = Json{{"slot", "weapon"}, {"str", 50}};
  put_items("gear.json", Json::array({sword}));
  add_item(*rig, id, CHAR, 9001, 2);
  ASSERT_TRUE(bag()["0"].contains("holy"));
  ASSERT_TRUE(bag()["1"].contains("holy"));
  EXPECT_TRUE(bag()["0"]["holy"].contains("need"));
  // A queued piece carries its lines already.
  fill(94, 2);
  // Slots 0 and 1 hold the first two swords and the other 94 are filled, so this one has to go to
  // the queue. Its lines are made before it is queued, and a delivery then moves it whole.
  add_item(*rig, id, CHAR, 9001, 1);
  EXPECT_TRUE(live()["owed_items"][0].contains("holy"));
}

// A stack stored without "qty" is a stack of one to every service that reads a bag entry's
// count: it sells, lists, moves into a sack or the vault and back, merges, sorts, takes a
// top-up and is offered in a fight or by letter as one item, never as none, and no service
// loses it; a count stored below none, as null or as a fraction reads alike everywhere too.
TEST_F(Bag, AStoredCountReadsTheSameToEveryService) {
  constexpr std::int64_t GRIPE = 49196;  // a sack
  // The stored forms used below and how they are read: no count is 1, -5 is 0, null is 1 and 2.5
  // is 2.
  const Json bare{{"type", RED}};
  const Json below{{"type", RED}, {"qty", -5}};
  const Json null_count{{"type", RED}, {"qty", nullptr}};
  const Json fraction{{"type", RED}, {"qty", 2.5}};
  const Json no_packet{{"type", rules::items::RED_PACKET}, {"qty", -1}};
  const Json empty_sack{{"type", GRIPE}, {"qty", 1}, {"sack", Json::object()}};
  // Three states of the same sack: holding the bare stack, one potion, or three. The cases use
  // them both as starting bags and as expected results.
  Json sack_holding_bare = empty_sack;
  sack_holding_bare["sack"] = Json{{"0", bare}};
  Json sack_holding_one = empty_sack;
  sack_holding_one["sack"] = Json{{"0", plain(RED, 1)}};
  Json sack_holding_three = empty_sack;
  sack_holding_three["sack"] = Json{{"0", plain(RED, 3)}};
  put_items("items.json", Json::array({entry(RED, "Red Potion")}));
  const std::string other_id = identity('b');
  // A second character under another identity, who serves as the stall's seller and as the
  // receiver of the letters.
  const std::int64_t other = create_character(*rig, other_id, "Cd", 0, 0)["id"].get<std::int64_t>();
  auto box = std::make_unique<rules::postbox::Postbox>(dir / "postbox.json", 0.0,
                                                       core::AtomicWriteOptions{.sync = false});
  struct Case {
    const char* name;
    Json bag, vault;
    std::function<std::string(Bag&)> call;  // "" when the service went through
    Json bag_after, vault_after;
  };
  const auto ok = [](bool went) { return went ? std::string() : std::string("refused"); };
  // Turns a numeric result into the table's convention: an empty string for the good code,
  // otherwise the code itself, so that a failure prints what came back.
  const auto code = [](std::int64_t c, std::int64_t good) { return c == good ? "" : std::to_string(c); };
  // The other character's stall of `stack`, listed whole, and `qty` of it bought: "" when
  // the purchase went through and took the whole stack from his bag.
  const auto bought = [&](Bag& t, const Json& stack, std::int64_t qty) {
    // Replaces the seller's whole inventory, so nothing from an earlier purchase remains. The
    // stack is then listed without a quantity, which offers all of it.
    t.rig->record(other_id, other)->at("inventory") = Json{{"3", stack}};
    VendorOpened o = open_vendor(*t.rig, other_id, other, VendorOpen{"Cd", {{3, 10, std::nullopt}}, {}});
    if (!o.stall) return std::to_string(o.code);
    const StallBought b =
        buy_from_player(*t.rig, t.id, CHAR, other_id, other, *o.stall, proto::VENDOR_KIND_ITEM, 3, qty);
    const bool gone = !t.rig->record(other_id, other)->at("inventory").contains("3");
    // If the purchase went through but the stack is still in the seller's bag, this returns the
    // code as text, which is not empty and so fails the case.
    return b.code == proto::VENDOR_OK && gone ? std::string() : std::to_string(b.code);
  };
  const std::vector<Case> cases = {
      {"sold", Json{{"3", bare}}, Json::object(),
       [&](Bag& t) {
         // Asks for 5 of a stack that reads as 1: the sale is cut to what is there, reports 1 sold
         // and empties the slot.
         const Sold s = sell_item(*t.rig, t.id, CHAR, 3, 5);
         return s.refusal ? *s.refusal : s.sold == 1 ? "" : std::to_string(s.sold);
       },
       Json::object(), Json::object()},
      {"sold by count", Json{{"3", bare}}, Json::object(),
       [&](Bag& t) { return sell_counted(*t.rig, t.id, CHAR, 3, 1).refusal.value_or(""); }, Json::object(),
       Json::object()},
      {"listed whole", Json{{"3", bare}}, Json::object(),
       [&](Bag& t) {
         const VendorOpened o =
             open_vendor(*t.rig, t.id, CHAR, VendorOpen{"Ab", {{3, 10, std::nullopt}}, {}});
         // The stall row is slot 3, Red Potion, count 1, price 10. Listing moves nothing, so the
         // bag still holds the stack exactly as stored.
         return o.stall && o.stall->items == std::vector<world::StallItem>{{3, RED, 1, 10}}
                    ? ""
                    : std::to_string(o.code);
       },
       Json{{"3", bare}}, Json::object()},
      {"bought from a stall", Json::object(), Json::object(), [&](Bag& t) { return bought(t, bare, 1); },
       Json{{"0", plain(RED, 1)}}, Json::object()},
      {"put into a sack", Json{{"3", bare}, {"4", empty_sack}}, Json::object(),
       [&](Bag& t) { return code(sack_put(*t.rig, t.id, CHAR, 4, 3, 1).code, rules::items::SACK_OK); },
       Json{{"4", sack_holding_one}}, Json::object()},
      {"taken out of a sack", Json{{"4", sack_holding_bare}}, Json::object(),
       [&](Bag& t) { return code(sack_take(*t.rig, t.id, CHAR, 4, 0, 1).code, rules::items::SACK_OK); },
       Json{{"0", plain(RED, 1)}, {"4", empty_sack}}, Json::object()},
      {"a sack's row topped up", Json{{"3", plain(RED, 2)}, {"4", sack_holding_bare}}, Json::object(),
       [&](Bag& t) { return code(sack_put(*t.rig, t.id, CHAR, 4, 3, 2).code, rules::items::SACK_OK); },
       Json{{"4", sack_holding_three}}, Json::object()},
      {"put into the vault", Json{{"3", bare}}, Json::object(),
       [&](Bag& t) { return code(bank_put(*t.rig, t.id, CHAR, 3, 1).code, rules::bank::CODE_OK); },
       Json::object(), Json{{"0", plain(RED, 1)}}},
      {"taken out of the vault", Json::object(), Json{{"0", bare}},
       [&](Bag& t) { return code(bank_take(*t.rig, t.id, CHAR, 0, 1).code, rules::bank::CODE_OK); },
       Json{{"0", plain(RED, 1)}}, Json::object()},
      {"a vault stack topped up", Json{{"3", plain(RED, 2)}}, Json{{"0", bare}},
       [&](Bag& t) { return code(bank_put(*t.rig, t.id, CHAR, 3, 2).code, rules::bank::CODE_OK); },
       Json::object(), Json{{"0", plain(RED, 3)}}},
      {"moved onto a stack", Json{{"3", bare}, {"5", plain(RED, 2)}}, Json::object(),
       [&](Bag& t) { return ok(move_slot(*t.rig, t.id, CHAR, 3, 5).has_value()); },
       Json{{"5", plain(RED, 3)}}, Json::object()},
      {"a stack moved onto it", Json{{"3", plain(RED, 2)}, {"5", bare}}, Json::object(),
       [&](Bag& t) { return ok(move_slot(*t.rig, t.id, CHAR, 3, 5).has_value()); },
       Json{{"5", plain(RED, 3)}}, Json::object()},
      {"sorted", Json{{"3", bare}, {"5", plain(RED, 2)}}, Json::object(),
       [&](Bag& t) { return ok(sort_bag(*t.rig, t.id, CHAR).has_value()); }, Json{{"0", plain(RED, 3)}},
       Json::object()},
      {"topped up by a grant", Json{{"3", bare}}, Json::object(),
       [&](Bag& t) { return ok(handed(add_item(*t.rig, t.id, CHAR, RED, 2))); }, Json{{"3", plain(RED, 3)}},
       Json::object()},
      {"counted", Json{{"3", bare}}, Json::object(),
       [&](Bag& t) { return ok(count_items_bag(t.live(), RED) == 1 && count_items(t.live(), RED) == 1); },
       Json{{"3", bare}}, Json::object()},
      {"taken by type", Json{{"3", bare}, {"5", plain(RED, 2)}}, Json::object(),
       [&](Bag& t) { return ok(take_bag_items(*t.rig, t.id, CHAR, RED, 3) == 3); }, Json::object(),
       Json::object()},
      {"given to an NPC", Json{{"3", bare}}, Json::object(),
       [&](Bag& t) {
         // The predicate accepts every type, so the outcome rests on the count alone: one item is
         // given and one must be reported as taken.
         const NpcGift g = give_to_npc(*t.rig, t.id, CHAR, {{3, 1}}, [](std::int64_t) { return true; });
         return ok(g.result == proto::GIVE_ACCEPTED && g.taken == 1);
       },
       Json::object(), Json::object()},
      {"thrown away", Json{{"3", Json{{"type", 777}}}}, Json::object(),  // a quest item
       [&](Bag& t) {
         // Throwing away takes two steps: the first call asks and returns the slot it looked at,
         // and the second confirms with that slot. Without the first there would be nothing to
         // confirm against.
         const Disposal ask = dispose_item(*t.rig, t.id, CHAR, 3, 1, false);
         if (ask.refusal) return *ask.refusal;
         const Disposal done = dispose_item(*t.rig, t.id, CHAR, 3, 1, true, ask.slot);
         return done.refusal ? *done.refusal : ok(done.destroyed == 1);
       },
       Json::object(), Json::object()},
      {"offered in a fight", Json{{"3", bare}}, Json::object(),
       [&](Bag& t) {
         AccountsBattleStore fight(*t.rig);
         // The fight reads the entry through its own store class; offering an item leaves the bag
         // as it was.
         const auto e = fight.bag_entry(t.id, CHAR, 3);
         return e && e->type == RED && e->qty == 1 ? "" : "read as " + std::to_string(e ? e->qty : -1);
       },
       Json{{"3", bare}}, Json::object()},
      {"sent by letter", Json{{"0", plain(rules::postbox::MAIL_ITEM, 1)}, {"3", bare}}, Json::object(),
       [&](Bag& t) {
         // Slot 0 holds the mail item that posting uses up and slot 3 the attachment, so the bag
         // is empty afterwards.
         const Posted p = post_letter(*t.rig, *box, t.id, CHAR, 0, 3, 0, {other, "Hi", "A gift"});
         const Json letters = box->box(other);
         // The postbox is shared by the whole table and this check wants exactly one letter, so
         // this must stay the first case that posts to this character.
         const bool one = letters.size() == 1 && letters[0]["attachments"][0]["qty"] == 1;
         return p.refusal ? *p.refusal : one ? "" : Json(letters).dump();
       },
       Json::object(), Json::object()},
      // A count stored below none is none (a grant or a merge onto it keeps all it adds, no
      // packet is sealed from it), null is a stack of one, a fraction its whole part, and a
      // service that hands the stack to the trade rules' strict reading writes that part first.
      {"a grant onto a stack below none", Json{{"3", below}}, Json::object(),
       [&](Bag& t) { return ok(handed(add_item(*t.rig, t.id, CHAR, RED, 2))); }, Json{{"3", plain(RED, 2)}},
       Json::object()},
      {"a merge onto a stack below none", Json{{"3", plain(RED, 3)}, {"5", below}}, Json::object(),
       [&](Bag& t) { return ok(move_slot(*t.rig, t.id, CHAR, 3, 5).has_value()); },
       Json{{"5", plain(RED, 3)}}, Json::object()},
      {"counted beside a stack below none", Json{{"3", below}, {"5", plain(RED, 3)}}, Json::object(),
       [&](Bag& t) { return ok(count_items_bag(t.live(), RED) == 3); },
       Json{{"3", below}, {"5", plain(RED, 3)}}, Json::object()},
      {"a Red Packet of no count not sealed", Json{{"3", no_packet}}, Json::object(),
       [&](Bag& t) {
         // Both the refusal and the untouched 100 gold are checked: a packet that cannot be sealed
         // must not take the money.
         const Sealed s = seal_packet(*t.rig, t.id, CHAR, 3, 10);
         return s.refusal == PACKET_NONE && t.live()["gold"] == 100 ? "" : "sealed: " + s.refusal;
       },
       Json{{"3", no_packet}}, Json::object()},
      {"a stack of a null count sold", Json{{"3", null_count}}, Json::object(),
       [&](Bag& t) { return sell_item(*t.rig, t.id, CHAR, 3, 1).refusal.value_or(""); }, Json::object(),
       Json::object()},
      {"a stack of a fractional count sent by letter",
       Json{{"0", plain(rules::postbox::MAIL_ITEM, 1)}, {"3", fraction}}, Json::object(),
       [&](Bag& t) {
         const Posted p = post_letter(*t.rig, *box, t.id, CHAR, 0, 3, 0, {other, "Hi", "Two"});
         const Json letters = box->box(other);  // newest first
         // The letter of the earlier case is still in the box, so this one looks at the newest
         // letter and not at how many there are.
         const bool two = !letters.empty() && letters[0]["attachments"][0]["qty"] == 2;
         return p.refusal ? *p.refusal : two ? "" : Json(letters).dump();
       },
       Json::object(), Json::object()},
      {"a stack of a fractional count bought from a stall", Json::object(), Json::object(),
       [&](Bag& t) { return bought(t, fraction, 2); }, Json{{"0", plain(RED, 2)}}, Json::object()},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Bag, vault and gold are all written anew, because earlier cases buy and sell, and the packet
    // case expects exactly 100 gold.
    bag() = k.bag;
    live()["bank"] = Json{{"items", k.vault}, {"gold", 0}};
    live()["gold"] = 100;
    std::string went;
    // A service that throws fails its own case, and the remaining ones still run.
    EXPECT_NO_THROW(went = k.call(*this));
    EXPECT_EQ(went, "");
    // Compared as maps: the order the keys were written in is no part of it.
    const auto as_map = [](const Json& j) { return nlohmann::json::parse(j.dump()); };
    EXPECT_EQ(as_map(bag()), as_map(k.bag_after));
    EXPECT_EQ(as_map(live()["bank"]["items"]), as_map(k.vault_after));
  }
  // The bag's wire bodies take each such stack at the count it holds.
  const Json shown = counted_bag(
      Json{{"3", below}, {"4", null_count}, {"5", fraction}, {"6", Json{{"type", RED}, {"qty", 1e12}}}});
  // The negative count stays in the bag as a row of 0 and is not dropped, the fraction loses its
  // part after the point, and 1e12 is capped at WIRE_MAX.
  EXPECT_EQ(shown, (Json{{"3", plain(RED, 0)},
                         {"4", plain(RED, 1)},
                         {"5", plain(RED, 2)},
                         {"6", plain(RED, rules::items::WIRE_MAX)}}));
  // The result is thrown away on purpose: what matters is that the body writer accepts these
  // counts without an exception.
  EXPECT_NO_THROW((void)rules::items::inventory_snapshot_body(shown));
}

}  // namespace
}  // namespace ks2::server::accounts
