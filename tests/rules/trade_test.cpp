/*
 * Exercises a trade from its wire form to its settlement. An offer is staged on one side of a
 * Trade, each side locks, which pins copies of the offered stacks, and a confirm is accepted once
 * both are locked. Settling checks both sides and then moves gold, items and pets between two JSON
 * character records, or leaves both records as they were and names one side by index. The bag
 * helpers underneath follow the same rule: they do the whole move or none of it.
 */
#include "rules/trade.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "rules/bank.h"
#include "tests/support/hex_bytes.h"
#include "tests/support/item_rules_fake.h"

namespace ks2::rules::trade {
namespace {

using core::Json;
using test::hex_of;

using Slots = std::vector<std::int64_t>;

TEST(TradeBodies, OfferBodiesByteForByte) {
  // 500 is 0x1f4, little-endian f4010000. A quantity of 0 for a named slot goes out as 1, and the
  // unused third pair goes out as ffffffff with quantity 0, so the body keeps its 28 bytes: 4 for
  // the gold and three pairs of 8.
  EXPECT_EQ(hex_of(offer_body(500, {{3, 2}, {7, 0}})),
            "f4010000"
            "03000000"
            "02000000"
            "07000000"
            "01000000"
            "ffffffff"
            "00000000");
  EXPECT_EQ(hex_of(offer_body(-5, {})).substr(0, 8), "00000000") << "negative gold goes as 0";
  // Four stacks are given but only three fit, so the fourth is dropped. Hex digit 56 is byte 28,
  // where three pet uids of 4 bytes begin, the unused one as 0.
  const core::Bytes body = trade_offer_body(1, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}, {12, 30});
  EXPECT_EQ(body.size(), TRADE_OFFER_BODY);
  EXPECT_EQ(hex_of(body).substr(56),
            "0c000000"
            "1e000000"
            "00000000");
  const OfferCells cells = parse_offer(core::ByteView(body));
  EXPECT_EQ(cells.gold, 1);
  EXPECT_EQ(cells.items, (std::vector<Pair>{{1, 1}, {2, 2}, {3, 3}}));
  EXPECT_EQ(cells.pets, (std::vector<std::int64_t>{12, 30, 0}));
  EXPECT_TRUE(parse_offer(core::ByteView(offer_body(0, {}))).pets.empty());
  EXPECT_THROW(parse_offer(core::ByteView(core::Bytes(27, 0))), core::DecodeError);
  EXPECT_THROW(offer_body(0, {{-1, 1}}), core::ValueError);
}

TEST(TradeOffer, ClearEmptiesTheSide) {
  Offer o;
  o.gold = 5;
  o.items = {{4, 3}};
  o.locked = o.confirmed = true;
  o.pinned[4] = Json::object();
  o.clear();
  EXPECT_EQ(o, Offer{});
}

TEST(TradeOffer, PinAndChangesSinceTheLock) {
  Json ch = Json::parse(R"({"inventory": {"4": {"type": 20001, "qty": 5}, "9": {"type": 30001, "qty": 1}}})");
  Offer stack;
  stack.items = {{4, 3}};
  stack.pin(Json::object());
  // pin() keeps a key for the offered slot even when the bag holds nothing there; that empty value
  // then counts as a change.
  EXPECT_FALSE(stack.pinned.at(4));
  EXPECT_TRUE(stack.changed_since_lock(ch)) << "pinned from an empty bag";
  stack.pin(ch);
  ch["inventory"]["4"]["qty"] = 0;
  EXPECT_EQ(stack.pinned.at(4)->at("qty"), 5) << "the pin is a copy";

  struct Case {
    const char* what;
    Json slot_now;
    bool changed;
  };
  // The stack was pinned at 5 and 3 of it are offered. The quantity may move freely as long as 3
  // remain, while the type and the gems have to match the pinned copy.
  const Case cases[] = {
      {"topped up", Json{{"type", 20001}, {"qty", 9}}, false},
      {"drunk down to the offer", Json{{"type", 20001}, {"qty", 3}}, false},
      {"drunk below the offer", Json{{"type", 20001}, {"qty", 2}}, true},
      {"another item", Json{{"type", 20002}, {"qty", 5}}, true},
      {"gone", Json(), true},
      {"a gem seated since", Json{{"type", 20001}, {"qty", 5}, {"gems", {3}}}, true},
  };
  for (const Case& c : cases) {
    Json now = ch;
    if (c.slot_now.is_null()) {
      now["inventory"].erase("4");
    } else {
      // ch was left at quantity 0 by the copy check above; replacing the whole slot keeps that 0
      // out of the comparison.
      now["inventory"]["4"] = c.slot_now;
    }
    EXPECT_EQ(stack.changed_since_lock(now), c.changed) << c.what;
  }
  EXPECT_FALSE(Offer{}.changed_since_lock(Json())) << "an offer of no stacks never changes";
}

// Knows its leader by address and does not own it, so the connection has to outlive the checks.
struct Leader : Party {
  const Connection* leader;
  explicit Leader(const Connection* l) : leader(l) {}
  bool is_leader(const Connection& conn) const override { return &conn == leader; }
};

TEST(TradeSession, StepsAndGates) {
  Connection a, b, c;
  Trade t1(a, b);
  Trade t2(b, c);
  EXPECT_EQ(t2.id(), t1.id() + 1);
  EXPECT_EQ(&t1.other(a), &b);
  EXPECT_EQ(&t1.other(b), &a);
  // A connection outside the trade gets the first side here and no error, so other() cannot serve
  // as a membership test; offer() is the one that throws.
  EXPECT_EQ(&t1.other(c), &a);
  EXPECT_THROW(t1.offer(c), core::NotFoundError);

  const Json ch = Json::parse(R"({"inventory": {"2": {"type": 20001, "qty": 5}}})");
  // stage() cleans what it is given: the repeated slot 2 keeps its first quantity, 3, the empty
  // slot goes, and pets {0, 7, 7} become {7}. An empty result means accepted. No character record
  // is passed in, so holdings are not checked at this step.
  EXPECT_FALSE(t1.stage(a, 10, {{2, 3}, {2, 1}, {EMPTY_SLOT, 1}}, {0, 7, 7}));
  EXPECT_EQ(t1.offer(a).items, (std::vector<Pair>{{2, 3}}));
  EXPECT_EQ(t1.offer(a).pets, (std::vector<std::int64_t>{7}));
  t1.lock(a, ch);
  EXPECT_EQ(t1.stage(a, 99, {}, {}), NOTICE_BAD_OFFER) << "a locked offer does not change";
  EXPECT_EQ(t1.offer(a).gold, 10);
  // Side a is locked itself, but a confirm needs both locks and b's is still missing.
  EXPECT_EQ(t1.confirm(a), NOTICE_NOT_LOCKED);
  EXPECT_FALSE(t1.both_locked());
  t1.lock(b, Json::object());
  EXPECT_FALSE(t1.confirm(a));
  EXPECT_FALSE(t1.both_confirmed());
  EXPECT_FALSE(t1.confirm(b));
  EXPECT_TRUE(t1.both_confirmed());
  // Side b's unlock also takes back a's confirm, since a agreed to an offer that can now change.
  t1.unlock(b);
  EXPECT_FALSE(t1.offer(a).confirmed) << "unlocking clears every confirm";
  EXPECT_FALSE(t1.offer(b).confirmed);

  Connection fighter, stall, member, leader, asking;
  fighter.battle = fighter.vendor = true;
  stall.vendor = true;
  auto party = std::make_shared<Leader>(&leader);
  member.party = leader.party = party;
  // With this trade the member would fail the trading gate too, so the fourth case below shows
  // that the party gate answers first.
  member.trade = std::make_shared<Trade>(member, leader);
  asking.trade_asked = true;
  struct Case {
    const char* what;
    const Connection* conn;
    bool trading;
    std::optional<Notice> want;
  };
  const Case cases[] = {
      {"a fight before a stall", &fighter, false, NOTICE_BUSY},
      {"a stall", &stall, false, NOTICE_VENDING},
      {"a member may give while trading", &member, false, std::nullopt},
      {"the party gate before the trading gate", &member, true, NOTICE_IN_PARTY},
      {"the leader", &leader, true, std::nullopt},
      {"an ask pending", &asking, true, NOTICE_TRADING},
      {"idle", &c, true, std::nullopt},
  };
  for (const Case& k : cases) EXPECT_EQ(can_deal(*k.conn, k.trading), k.want) << k.what;
  EXPECT_FALSE(is_member(c));
  EXPECT_FALSE(is_member(leader));
  EXPECT_TRUE(is_member(member));
}

TEST(TradeChecks, CleaningAndOfferChecks) {
  test::FakeItemRules catalog;
  // Slot 5 comes twice: the first wins and its quantity 0 is raised to 1. The empty slot, 96 and
  // -1 name no bag slot and go, and slot 9 is cut because three stacks are already kept.
  EXPECT_EQ(clean_items({{5, 0}, {5, 7}, {EMPTY_SLOT, 1}, {96, 1}, {-1, 1}, {2, 3}, {7, 1}, {9, 1}}),
            (std::vector<Pair>{{5, 1}, {2, 3}, {7, 1}}));
  EXPECT_TRUE(clean_items({{EMPTY_SLOT, 0}, {EMPTY_SLOT, 0}, {EMPTY_SLOT, 0}}).empty());
  EXPECT_EQ(clean_pets({0, 12, 12, EMPTY_SLOT, 30, 31, 40}), (std::vector<std::int64_t>{12, 30, 31}));

  const Json ch = Json::parse(R"({"gold": 100, "inventory": {"1": {"type": 20001, "qty": 5},
      "2": {"type": 23001, "qty": 1}, "3": {"type": 555, "qty": 2}},
      "pets": [{"uid": 4}, {"uid": 5, "locked": true}, {"uid": 6, "locked": false}]})");
  struct Case {
    const char* what;
    std::int64_t gold;
    std::vector<Pair> pairs;
    std::optional<Notice> want;
  };
  // check_offer() refuses a quantity of 0, which clean_items() raises to 1, so the result depends
  // on whether the pairs were cleaned before. Holding is tested before the quest rule: asking for
  // two from slot 2, which holds one, gives NOTICE_BAD_OFFER.
  const Case cases[] = {
      {"all the gold, no stacks", 100, {}, std::nullopt},
      {"one gold more", 101, {}, NOTICE_BAD_OFFER},
      {"negative gold", -1, {}, NOTICE_BAD_OFFER},
      {"a held stack", 0, {{1, 5}}, std::nullopt},
      {"more than held", 0, {{1, 6}}, NOTICE_BAD_OFFER},
      {"a quest item", 0, {{2, 1}}, NOTICE_NOT_QUEST_ITEM},
      {"a quest stage's item", 0, {{3, 1}}, NOTICE_NOT_QUEST_ITEM},
      {"more of a quest item than held: the holding test first", 0, {{2, 2}}, NOTICE_BAD_OFFER},
      {"an empty slot before a quest item", 0, {{40, 1}, {2, 1}}, NOTICE_BAD_OFFER},
      {"a quantity of 0", 0, {{1, 0}}, NOTICE_BAD_OFFER},
  };
  for (const Case& c : cases) EXPECT_EQ(check_offer(ch, c.gold, c.pairs), c.want) << c.what;
  EXPECT_EQ(check_pets(ch, {}), std::nullopt);
  // Pet 4 has no locked key and pet 6 has it false; both count as free. One locked pet is enough
  // to refuse a list.
  EXPECT_EQ(check_pets(ch, {4, 6}), std::nullopt);
  EXPECT_EQ(check_pets(ch, {9}), NOTICE_BAD_OFFER);
  EXPECT_EQ(check_pets(ch, {4, 5}), NOTICE_PET_LOCKED);
}

TEST(TradeBag, TakeFrom) {
  const Json bag = Json::parse(R"({"3": {"type": 20001, "qty": 10, "gems": [1]}})");
  Json all = bag;
  EXPECT_EQ(take_from(all, 3, 10), bag["3"]) << "the entry itself, gems and all";
  EXPECT_EQ(all, Json::object());
  Json part = bag;
  // A part taken off carries type and quantity only; the gems stay with the 6 left in the slot.
  EXPECT_EQ(take_from(part, 3, 4), (Json{{"type", 20001}, {"qty", 4}}));
  EXPECT_EQ(part["3"], (Json{{"type", 20001}, {"qty", 6}, {"gems", {1}}}));
  for (std::int64_t bad : {11, 0, -3}) {
    Json same = bag;
    EXPECT_FALSE(take_from(same, 3, bad)) << bad << " (0 or less would make items)";
    EXPECT_EQ(same, bag);
  }
  Json empty = Json::object();
  EXPECT_FALSE(take_from(empty, 3, 1));
}

TEST(TradeBag, PutInto) {
  test::FakeItemRules catalog;
  struct Case {
    const char* what;
    const char* bag;
    Json entry;
    std::optional<std::int64_t> limit;
    std::optional<Slots> want;
    const char* after;  // nothing: unchanged
  };
  // In the first case slot 3 takes 39 of the 150 to reach 99, slot 0 takes 99 and slot 2 the last
  // 12, and the slots are returned in that order. An empty list means success with nothing to
  // place; no list at all means there was no room.
  const Case cases[] = {
      {"150 potions: top-up, then new slots",
       R"({"1": {"type": 20001, "qty": 99}, "3": {"type": 20001, "qty": 60}})",
       Json{{"type", 20001}, {"qty", 150}}, std::nullopt, Slots{3, 0, 2},
       R"({"1":{"type":20001,"qty":99},"3":{"type":20001,"qty":99},"0":{"type":20001,"qty":99},"2":{"type":20001,"qty":12}})"},
      {"a piece with gems moves whole", R"({"0": {"type": 1, "qty": 1}})",
       Json{{"type", 30001}, {"qty", 1}, {"gems", {7}}}, std::nullopt, Slots{1},
       R"({"0":{"type":1,"qty":1},"1":{"type":30001,"qty":1,"gems":[7]}})"},
      {"a plain stack with nowhere to top up", R"({})", Json{{"type", 20002}, {"qty", 5}, {"note", ""}},
       std::nullopt, Slots{0}, R"({"0":{"type":20002,"qty":5,"note":""}})"},
      {"pieces take a slot each", R"({})", Json{{"type", 30001}, {"qty", 2}}, std::nullopt, Slots{0, 1},
       R"({"0":{"type":30001,"qty":1},"1":{"type":30001,"qty":1}})"},
      {"a quantity of 0", R"({})", Json{{"type", 20001}, {"qty", 0}}, std::nullopt, Slots{}, R"({})"},
      {"a key that is not a slot's own text is no slot", R"({"01": {"type": 20001, "qty": 10}})",
       Json{{"type", 20001}, {"qty", 5}}, 0, std::nullopt, R"({"01":{"type":20001,"qty":10}})"},
  };
  for (const Case& c : cases) {
    Json bag = Json::parse(c.bag);
    EXPECT_EQ(put_into(bag, c.entry, c.limit), c.want) << c.what;
    // Compared as text, so the order in which keys were added counts too.
    EXPECT_EQ(bag.dump(), c.after) << c.what;
  }

  // A full first page with a stack of the type past the limit.
  Json full = Json::object();
  // Pieces do not stack, so 24 of them use up every slot below the limit of 24. Slot 40 lies past
  // it but may still be topped up: 90 + 9 = 99 fits, while 10 leaves one potion without a slot.
  for (int i = 0; i < 24; ++i) full[std::to_string(i)] = Json{{"type", 30001}, {"qty", 1}};
  full["40"] = Json{{"type", 20001}, {"qty", 90}};
  Json fits = full;
  EXPECT_EQ(put_into(fits, Json{{"type", 20001}, {"qty", 9}}, 24), Slots{40});
  EXPECT_EQ(fits["40"]["qty"], 99);
  Json too_much = full;
  EXPECT_EQ(put_into(too_much, Json{{"type", 20001}, {"qty", 10}}, 24), std::nullopt);
  EXPECT_EQ(too_much, full) << "even the top-up is undone";
  EXPECT_THROW(put_into(fits, Json{{"qty", 1}}), core::ValueError);
}

struct Traders {
  Json a = Json::parse(R"({"gold": 1000, "inventory": {"0": {"type": 20001, "qty": 10},
      "1": {"type": 30001, "qty": 1, "gems": [4]}, "2": {"type": 23001, "qty": 1}},
      "pets": [{"uid": 1, "name": "Fox"}, {"uid": 2, "locked": true}], "next_pet_uid": 3})");
  Json b =
      Json::parse(R"({"gold": 50, "inventory": {"0": {"type": 20001, "qty": 95}}, "pets": [{"uid": 1}]})");
};

TEST(TradeSettle, BothSidesMoveTogether) {
  test::FakeItemRules catalog;
  Traders t;
  Side a{&t.a, 300, {{0, 6}, {1, 1}}, {1}};
  Side b{&t.b, 20, {}, {}};
  // Gold ends at 1000 - 300 + 20 = 720 and 50 - 20 + 300 = 330. Of the 6 potions, 4 bring b's 95
  // up to 99 and 2 open slot 1, which leaves slot 2 for the piece with the gem. The pet's uid 1 is
  // taken on the receiver, so it becomes 2.
  const Settlement s = settle(a, b);
  ASSERT_FALSE(s.why);
  EXPECT_EQ(t.a["gold"], 720);
  EXPECT_EQ(t.b["gold"], 330);
  EXPECT_EQ(t.a["inventory"].dump(), R"({"0":{"type":20001,"qty":4},"2":{"type":23001,"qty":1}})");
  EXPECT_EQ(
      t.b["inventory"].dump(),
      R"({"0":{"type":20001,"qty":99},"1":{"type":20001,"qty":2},"2":{"type":30001,"qty":1,"gems":[4]}})");
  // Side a's slot 1 is listed although it is now gone: emptied slots count as changed.
  EXPECT_EQ(s.changed[0], (Slots{0, 1}));
  EXPECT_EQ(s.changed[1], (Slots{0, 1, 2}));
  EXPECT_EQ(t.a["pets"].dump(), R"([{"uid":2,"locked":true}])");
  EXPECT_EQ(t.b["pets"].dump(), R"([{"uid":1},{"uid":2,"name":"Fox"}])") << "a fresh uid on the receiver";
}

TEST(TradeSettle, RefusalsLeaveBothRecords) {
  test::FakeItemRules catalog;
  struct Case {
    const char* what;
    std::function<void(Traders&, Side&, Side&)> setup;
    Notice why;
    int who;
  };
  // The last value is the index of the side the notice concerns. For a lack of room, a full purse
  // or too many pets that is the receiver, not the giver.
  const Case cases[] = {
      {"the first side's gold", [](Traders&, Side& a, Side&) { a.gold = 1001; }, NOTICE_BAD_OFFER, 0},
      {"the second side's stack",
       [](Traders&, Side&, Side& b) {
         b.items = {{0, 96}};
       },
       NOTICE_BAD_OFFER, 1},
      {"a quest item",
       [](Traders&, Side& a, Side&) {
         a.items = {{2, 1}};
       },
       NOTICE_NOT_QUEST_ITEM, 0},
      {"a locked pet", [](Traders&, Side& a, Side&) { a.pets = {2}; }, NOTICE_PET_LOCKED, 0},
      {"a pet that is not there", [](Traders&, Side&, Side& b) { b.pets = {9}; }, NOTICE_BAD_OFFER, 1},
      {"a missing character", [](Traders&, Side&, Side& b) { b.character = nullptr; }, NOTICE_NOT_HERE, 1},
      {"the same character twice", [](Traders& t, Side&, Side& b) { b.character = &t.a; }, NOTICE_NOT_HERE,
       1},
      {"no room in the receiver's open slots",
       [](Traders&, Side& a, Side& b) {
         a.items = {{1, 1}};
         b.open_slots = 1;
       },
       NOTICE_NO_ROOM, 1},
      {"too many pets",
       [](Traders& t, Side& a, Side&) {
         a.pets = {1};
         // Nine more beside uid 1 make ten pets, and the incoming one is refused.
         for (int uid = 10; uid < 19; ++uid) t.b["pets"].push_back(Json{{"uid", uid}});
       },
       NOTICE_PETS_FULL, 1},
      {"a purse that would pass its most",
       [](Traders& t, Side&, Side&) { t.b["gold"] = bank::PURSE_MAX - 99; }, NOTICE_NO_ROOM, 1},
      {"a purse already past its most", [](Traders& t, Side&, Side&) { t.b["gold"] = bank::PURSE_MAX + 5; },
       NOTICE_NO_ROOM, 1},
      {"the first side's purse, both giving gold",
       [](Traders& t, Side& a, Side& b) {
         t.a["gold"] = bank::PURSE_MAX;
         t.b["gold"] = 1000;
         // The first side still gives its 100, so it would end at PURSE_MAX - 100 + 101, one over.
         b.gold = 101;
       },
       NOTICE_NO_ROOM, 0},
  };
  for (const Case& c : cases) {
    Traders t;
    // This deal would go through as it stands; each setup changes it just enough to be refused.
    Side a{&t.a, 100, {{0, 1}}, {}};
    Side b{&t.b, 0, {}, {}};
    c.setup(t, a, b);
    // Copied after the setup, because some setups edit the records themselves.
    const Json before_a = t.a, before_b = t.b;
    const Settlement s = settle(a, b);
    EXPECT_EQ(s.why, c.why) << c.what;
    EXPECT_EQ(s.who, c.who) << c.what;
    EXPECT_EQ(t.a, before_a) << c.what;
    EXPECT_EQ(t.b, before_b) << c.what;
  }
}

TEST(TradeSettle, APurseMayReachItsMostExactly) {
  test::FakeItemRules catalog;
  Traders t;
  t.a["gold"] = bank::PURSE_MAX;
  t.b["gold"] = bank::PURSE_MAX - 100;
  // Adding first would take both purses to PURSE_MAX + 200. Subtracting first gives PURSE_MAX -
  // 300 + 200 for a and PURSE_MAX - 100 - 200 + 300 for b, both within the most.
  Side a{&t.a, 300, {}, {}};
  Side b{&t.b, 200, {}, {}};
  ASSERT_FALSE(settle(a, b).why) << "what a side gives away makes room first";
  EXPECT_EQ(t.a["gold"], bank::PURSE_MAX - 100);
  EXPECT_EQ(t.b["gold"], bank::PURSE_MAX);
}

TEST(TradeSettle, RoomIsCountedAfterTheOutgoingStacks) {
  test::FakeItemRules catalog;
  Json a = Json::parse(R"({"inventory": {"0": {"type": 30001, "qty": 1}}})");
  Json b = Json::parse(R"({"inventory": {"0": {"type": 30001, "qty": 1, "gems": [1]}}})");
  // The closing 1 leaves each bag a single open slot, which is already taken, so placing before
  // taking out would find no room. The two pieces differ only in their gems, which show where each
  // one went.
  Side sa{&a, 0, {{0, 1}}, {}, 1};
  Side sb{&b, 0, {{0, 1}}, {}, 1};
  const Settlement s = settle(sa, sb);
  ASSERT_FALSE(s.why) << "each one-slot bag takes the other's piece once its own has left";
  EXPECT_EQ(a["inventory"]["0"]["gems"], Json({1}));
  EXPECT_FALSE(b["inventory"]["0"].contains("gems"));
}

}  // namespace
}  // namespace ks2::rules::trade
