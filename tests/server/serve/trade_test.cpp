// The trade family through the router on a real character store and the players in play:
// two stored characters in play on one map ask, answer, offer, lock and confirm; the second
// confirm settles against the stored bags and purses, each side's offer read again, and
// both sides get their bag and gold from the store; a cancel, a side leaving play, an offer
// changed after the lock or a bag with no room moves nothing, nor does a side the operator
// takes out of play, whatever it confirmed, nor a trade one side of which began a fight or
// changed map (the server ends it at once, both told). A give to a player in a fight is
// refused. The give to a player moves at
// once; the gift to an NPC is served only at an NPC that opens the give window. Two players
// one of whom blocks the other neither give nor trade.
#include "rules/trade.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>

#include "core/bytes.h"
#include "proto/codes.h"
#include "proto/messages.h"
#include "rules/chat/chat.h"
#include "rules/friends/lists.h"
#include "rules/friends/store.h"
#include "rules/trade_wire.h"
#include "server/accounts/character/lifecycle.h"
#include "server/serve/connection.h"
#include "server/serve/handlers/bag.h"
#include "server/serve/handlers/families.h"
#include "server/world/trades.h"
#include "tests/server/serve/serve_fixture.h"

namespace ks2::server::serve {
namespace {

using namespace test_fixture;
using accounts::test_fixture::BLUE;
using accounts::test_fixture::CHAR;
using accounts::test_fixture::RED;
using accounts::test_fixture::SWORD;
using core::Json;
namespace ns = proto;
namespace rt = rules::trade;

constexpr std::int64_t GIVER_NPC = 700;  // opens the give window, beside the crafters

struct TradeRequests : ServeRig {
  void SetUp() override {
    ServeRig::SetUp();
    router.add(trade_rows());
    other_id = accounts::test_fixture::identity('b');
    const Json made = accounts::create_character(*rig, other_id, "Bo", 0, 0);
    other = made["id"].get<std::int64_t>();
    live()["gold"] = 500;
    bag() = Json{{"0", {{"type", RED}, {"qty", 5}}}, {"1", {{"type", BLUE}, {"qty", 3}}}};
    theirs()["gold"] = 200;
    theirs()["inventory"] = Json{{"0", {{"type", SWORD}, {"qty", 1}}}};
    players.enter({.character = CHAR, .account = 1, .name = "Ab", .spot = {1, 1650, 1250}});
    players.enter({.character = other, .account = 2, .name = "Bo", .spot = {1, 1660, 1250}});
    them = session;
    them.identity = other_id;
    them.character = other;
  }
  Json& theirs() { return *rig->record(other_id, other); }

  std::vector<Answer> as(Session& who, std::uint16_t op, std::uint16_t sub, core::Bytes body,
                         Routed* why = nullptr) {
    ctx->out.take();
    const Routed r = router.dispatch(who, *ctx, proto::QKFrame(proto::SERVER_ACK, sub, op, body));
    if (why) *why = r;
    return ctx->out.take();
  }
  std::vector<Answer> mine(std::uint16_t sub, core::Bytes body) {
    return as(session, ns::OP_WORLD, sub, body);
  }
  std::vector<Answer> their(std::uint16_t sub, core::Bytes body) { return as(them, ns::OP_WORLD, sub, body); }
  // The notice codes among `out`, in order.
  static std::vector<std::uint32_t> notices(const std::vector<Answer>& out) {
    std::vector<std::uint32_t> codes;
    for (const Answer& a : out)
      if (a.op == ns::OP_WORLD && a.sub == ns::SUB_TRADE_NOTICE) codes.push_back(word_at(a.body, 0));
    return codes;
  }
  std::vector<Answer> told_them() { return players.take(other); }

  // An ask is answered at the chat's pace: the clock moved past the last one.
  void paced() { rig.loop.advance(rules::chat::RATE_SECONDS); }
  // The trade open and both offers locked: Ab gives 100 gold and 2 of the red stack (and
  // `extra`), Bo the sword and 50 gold.
  void open_and_lock(std::vector<rt::Pair> mine_cells = {{0, 2}}) {
    paced();
    ASSERT_EQ(notices(mine(ns::SUB_TRADE_ASK, u32s({static_cast<std::uint32_t>(other)}))),
              std::vector<std::uint32_t>{rt::NOTICE_SENT});
    ASSERT_EQ(notices(told_them()), std::vector<std::uint32_t>{rt::NOTICE_ASKED});
    ASSERT_EQ(notices(their(ns::SUB_TRADE_ANSWER, u32s({CHAR, rt::ANSWER_ACCEPT}))),
              std::vector<std::uint32_t>{rt::NOTICE_OPENED});
    EXPECT_EQ(notices(players.take(CHAR)), std::vector<std::uint32_t>{rt::NOTICE_OPENED});
    ASSERT_TRUE(notices(mine(ns::SUB_TRADE_OFFER, rt::trade_offer_body(100, mine_cells, {}))).empty());
    ASSERT_TRUE(notices(their(ns::SUB_TRADE_OFFER, rt::trade_offer_body(50, {{0, 1}}, {}))).empty());
    mine(ns::SUB_TRADE_ACTION, u32s({rt::ACTION_LOCK}));
    const auto locked = their(ns::SUB_TRADE_ACTION, u32s({rt::ACTION_LOCK}));
    const Answer* state = find(locked, ns::OP_WORLD, ns::SUB_TRADE_STATE);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(word_at(state->body, 24), 1u) << "Bo's side locked";
    EXPECT_EQ(word_at(state->body, 32), 1u) << "Ab's side locked";
    EXPECT_EQ(word_at(state->body, 84), static_cast<std::uint32_t>(RED)) << "Ab's cell shows its stored type";
    (void)players.take(CHAR);
    (void)told_them();
  }
  void expect_unmoved() {
    EXPECT_EQ(live()["gold"], 500);
    EXPECT_EQ(bag()["0"]["qty"], 5);
    EXPECT_EQ(theirs()["gold"], 200);
    EXPECT_EQ(theirs()["inventory"]["0"]["type"], SWORD);
  }

  Router router;
  std::string other_id;
  std::int64_t other = 0;
  Session them;
};

// The operator takes a side out of play while its trade waits on a confirm: the trade ends
// with nothing moved (a confirm made before settles nothing), the partner told it is
// cancelled, and the confirm that would have settled it finds no trade.
TEST_F(TradeRequests, ASideTakenOutOfPlayEndsItsConfirmedTradeWithNothingMoved) {
  const struct {
    const char* what;
    bool banned_confirmed;  // else the partner confirmed first
  } cases[] = {{"the banned side confirmed", true}, {"its partner confirmed", false}};
  OnlineAccounts online;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!players.in_play(CHAR))
      players.enter({.character = CHAR, .account = 1, .name = "Ab", .spot = {1, 1650, 1250}});
    open_and_lock();
    (c.banned_confirmed ? mine(ns::SUB_TRADE_ACTION, u32s({rt::ACTION_CONFIRM}))
                        : their(ns::SUB_TRADE_ACTION, u32s({rt::ACTION_CONFIRM})));
    (void)players.take(CHAR);
    (void)told_them();
    EXPECT_EQ(take_out_of_play(*ctx, online, 1, "You are banned."), std::vector<std::int64_t>{CHAR});
    EXPECT_FALSE(players.in_play(CHAR));
    EXPECT_FALSE(players.trades().dealing(other));
    EXPECT_EQ(notices(told_them()), std::vector<std::uint32_t>{rt::NOTICE_CANCELLED});
    const auto late = notices(their(ns::SUB_TRADE_ACTION, u32s({rt::ACTION_CONFIRM})));
    EXPECT_TRUE(std::ranges::find(late, rt::NOTICE_DONE) == late.end());
    expect_unmoved();
  }
}

// Each row: a body too short, out of its stage; the gift away from an NPC that opens the
// give window, and the library's answer at one.
TEST_F(TradeRequests, RowsRefuseShortBodiesAndTheWrongStage) {
  const struct Case {
    const char* what;
    std::uint16_t op, sub;
    core::Bytes body;
    Stage stage;
    Routed routed;
  } cases[] = {
      {"a short ask", ns::OP_WORLD, ns::SUB_TRADE_ASK, {1, 2, 3}, Stage::World, Routed::SHORT},
      {"a short answer", ns::OP_WORLD, ns::SUB_TRADE_ANSWER, u32s({3}), Stage::World, Routed::SHORT},
      {"a short give", ns::OP_WORLD, ns::SUB_GIVE_PLAYER, core::Bytes(31, 0), Stage::World, Routed::SHORT},
      {"a short gift", ns::OP_QUEST, ns::SUB_GIVE_TO_NPC, u32s({GIVER_NPC}), Stage::World, Routed::SHORT},
      {"an ask at the roster", ns::OP_WORLD, ns::SUB_TRADE_ASK, u32s({3}), Stage::Roster, Routed::STAGE},
      {"a give at the roster", ns::OP_WORLD, ns::SUB_GIVE_PLAYER, core::Bytes(32, 0), Stage::Roster,
       Routed::STAGE},
  };
  for (const Case& c : cases) {
    session.stage = c.stage;
    Routed why{};
    as(session, c.op, c.sub, c.body, &why);
    EXPECT_EQ(why, c.routed) << c.what;
  }
  expect_unmoved();
}

// The give cursor opens no conversation: a gift is served at an NPC in reach of the
// character's held spot whose dialogue opens the give window, talked to or not, and refused
// (nothing moved) at one that opens none, out of reach or on another map.
TEST_F(TradeRequests, AGiftIsServedAtAnNpcInReachThatOpensTheGiveWindowWithoutATalk) {
  put_json("npcs.json", Json::parse(R"({"npcs": [
      {"id": 342, "map": "Map001", "x": 1450, "y": 1250, "dialogue": {"nodes": {"a": {"choices": [
        {"gems": "imbue"}]}}}},
      {"id": 700, "map": "Map001", "x": 1600, "y": 1250, "dialogue": {"nodes": {"a": {"choices": [
        {"give_window": true, "takes": [20002], "accept_goto": "b"}]}}}}]})"));
  rules::npcgate::testing::reset();
  const struct {
    const char* what;
    std::int64_t npc;
    std::optional<std::int64_t> talk;
    world::Spot at;
    Routed routed;
  } cases[] = {
      {"the give cursor on the giver, no talk", GIVER_NPC, std::nullopt, {1, 1650, 1250}, Routed::SERVED},
      {"talking to another NPC", GIVER_NPC, 342, {1, 1650, 1250}, Routed::SERVED},
      {"talking to the giver", GIVER_NPC, GIVER_NPC, {1, 1650, 1250}, Routed::SERVED},
      {"at the very edge of its reach", GIVER_NPC, std::nullopt, {1, 1600 + 900, 1250 + 720}, Routed::SERVED},
      {"the gem master, which opens no give window", 342, std::nullopt, {1, 1650, 1250}, Routed::NPC},
      {"the giver a pixel out of reach", GIVER_NPC, std::nullopt, {1, 1600 + 901, 1250}, Routed::NPC},
      {"the giver on another map", GIVER_NPC, std::nullopt, {2, 1600, 1250}, Routed::NPC},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bag() = Json{{"0", {{"type", RED}, {"qty", 5}}}, {"1", {{"type", BLUE}, {"qty", 3}}}};
    players.move(CHAR, c.at, 0);
    session.talk = c.talk;
    Routed why{};
    const auto out =
        as(session, ns::OP_QUEST, ns::SUB_GIVE_TO_NPC,
           u32s({static_cast<std::uint32_t>(c.npc), 1, 1, ns::GIFT_EMPTY, 0, ns::GIFT_EMPTY, 0}), &why);
    EXPECT_EQ(why, c.routed);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0].sub, ns::SUB_GIVE_TO_NPC_RESULT);
    const bool served = c.routed == Routed::SERVED;
    EXPECT_EQ(word_at(out[0].body, 0), served ? ns::GIVE_ACCEPTED : ns::GIVE_REFUSED);
    EXPECT_EQ(bag()["1"]["qty"], served ? 2 : 3);
  }
}

// An NPC whose give window takes Blue takes the first offered stack of it, as many as asked
// (at most the stack), out of the stored bag; an offer of nothing it takes moves nothing.
TEST_F(TradeRequests, AGiftTakesTheFirstWantedStackOutOfTheStoredBag) {
  put_json("npcs.json", Json::parse(R"({"npcs": [
      {"id": 700, "map": "Map001", "x": 1600, "y": 1250, "dialogue": {"nodes": {"a": {"choices": [
        {"give_window": true, "takes": [20002], "accept_goto": "b"}]}}}}]})"));
  rules::npcgate::testing::reset();
  session.talk = GIVER_NPC;
  const std::uint32_t E = ns::GIFT_EMPTY;
  const struct Case {
    const char* what;
    core::Bytes body;
    std::uint32_t result;
    std::int64_t type;
    Json blue_after;  // slot 1 afterwards (null: emptied)
  } cases[] = {
      {"a stack it does not take", u32s({GIVER_NPC, 0, 1, E, 0, E, 0}), ns::GIVE_REFUSED, RED,
       Json{{"type", BLUE}, {"qty", 3}}},
      {"an empty slot", u32s({GIVER_NPC, 9, 1, E, 0, E, 0}), ns::GIVE_REFUSED, 0,
       Json{{"type", BLUE}, {"qty", 3}}},
      {"the wanted stack second", u32s({GIVER_NPC, 0, 1, 1, 2, E, 0}), ns::GIVE_ACCEPTED, BLUE,
       Json{{"type", BLUE}, {"qty", 1}}},
      {"the older form: one of the slot", u32s({GIVER_NPC, 1}), ns::GIVE_ACCEPTED, BLUE,
       Json{{"type", BLUE}, {"qty", 2}}},
      {"more than the stack", u32s({GIVER_NPC, 1, 9, E, 0, E, 0}), ns::GIVE_ACCEPTED, BLUE, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bag() = Json{{"0", {{"type", RED}, {"qty", 5}}}, {"1", {{"type", BLUE}, {"qty", 3}}}};
    const std::uint64_t saves_before = saves();
    Routed why{};
    const auto out = as(session, ns::OP_QUEST, ns::SUB_GIVE_TO_NPC, c.body, &why);
    EXPECT_EQ(why, Routed::SERVED);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0].sub, ns::SUB_GIVE_TO_NPC_RESULT);
    EXPECT_EQ(word_at(out[0].body, 0), c.result);
    EXPECT_EQ(word_at(out[0].body, 8), static_cast<std::uint32_t>(c.type));
    EXPECT_EQ(bag()["0"], (Json{{"type", RED}, {"qty", 5}}));
    EXPECT_EQ(bag().contains("1") ? bag()["1"] : Json(nullptr), c.blue_after);
    EXPECT_EQ(saves() > saves_before, c.result == ns::GIVE_ACCEPTED);
  }
}

TEST_F(TradeRequests, ATradeSettlesBothWaysAgainstTheStore) {
  open_and_lock();
  auto out = mine(ns::SUB_TRADE_ACTION, u32s({rt::ACTION_CONFIRM}));
  EXPECT_TRUE(notices(out).empty()) << "one confirm leaves the trade open";
  out = their(ns::SUB_TRADE_ACTION, u32s({rt::ACTION_CONFIRM}));
  EXPECT_EQ(notices(out), std::vector<std::uint32_t>{rt::NOTICE_DONE});
  EXPECT_EQ(live()["gold"], 450);
  EXPECT_EQ(theirs()["gold"], 250);
  EXPECT_EQ(bag()["0"]["qty"], 3);
  EXPECT_EQ(theirs()["inventory"]["0"]["type"], RED);
  EXPECT_EQ(theirs()["inventory"]["0"]["qty"], 2);
  EXPECT_EQ(bag()["2"]["type"], SWORD);
  // Both sides: the closing state, the notice, then the stored bag and gold.
  const auto told = players.take(CHAR);
  EXPECT_EQ(notices(told), std::vector<std::uint32_t>{rt::NOTICE_DONE});
  for (const std::vector<Answer>* side : std::initializer_list<const std::vector<Answer>*>{&out, &told}) {
    const Answer* state = find(*side, ns::OP_WORLD, ns::SUB_TRADE_STATE);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(word_at(state->body, 0), 0u) << "closed";
    EXPECT_NE(find(*side, ns::OP_STATUS, ns::SUB_INVENTORY), nullptr);
    EXPECT_NE(find(*side, ns::OP_VITALS, ns::SUB_VITALS_GOLD), nullptr);
  }
  EXPECT_EQ(word_at(find(told, ns::OP_VITALS, ns::SUB_VITALS_GOLD)->body, 0), 450u);
  EXPECT_FALSE(players.trades().dealing(CHAR));
  EXPECT_FALSE(players.trades().dealing(other));
}

// A pet offered goes in the state both sides are sent, as the stored pet's row: this side's
// tail on the offering side, the other side's on its partner's, read by the shared reader.
TEST_F(TradeRequests, AnOfferedPetTravelsInBothStates) {
  live()["pets"] = Json::array({Json{{"uid", 41}, {"lifespan", 5}}});
  ASSERT_EQ(notices(mine(ns::SUB_TRADE_ASK, u32s({static_cast<std::uint32_t>(other)}))),
            std::vector<std::uint32_t>{rt::NOTICE_SENT});
  (void)told_them();
  ASSERT_EQ(notices(their(ns::SUB_TRADE_ANSWER, u32s({CHAR, rt::ANSWER_ACCEPT}))),
            std::vector<std::uint32_t>{rt::NOTICE_OPENED});
  (void)players.take(CHAR);
  const auto offered = mine(ns::SUB_TRADE_OFFER, rt::trade_offer_body(100, {{0, 2}}, {41}));
  const Answer* state = find(offered, ns::OP_WORLD, ns::SUB_TRADE_STATE);
  ASSERT_NE(state, nullptr);
  const auto seen = rt::read_state(core::ByteView(state->body));
  ASSERT_TRUE(seen);
  ASSERT_EQ(seen->my_pets.size(), 1u);
  EXPECT_EQ(seen->my_pets[0].uid, 41u);
  EXPECT_TRUE(seen->their_pets.empty());
  EXPECT_EQ(seen->my_items, (std::vector<rt::MyCell>{{0, static_cast<std::uint32_t>(RED), 2}}));
  const auto told = told_them();
  const Answer* their_state = find(told, ns::OP_WORLD, ns::SUB_TRADE_STATE);
  ASSERT_NE(their_state, nullptr);
  const auto theirs_seen = rt::read_state(core::ByteView(their_state->body));
  ASSERT_TRUE(theirs_seen);
  EXPECT_TRUE(theirs_seen->my_pets.empty());
  ASSERT_EQ(theirs_seen->their_pets.size(), 1u);
  EXPECT_EQ(theirs_seen->their_pets[0].uid, 41u);
}

// What comes between the locks and the confirms; each moves nothing and ends the trade.
TEST_F(TradeRequests, ATradeThatCannotSettleMovesNothing) {
  const struct Case {
    const char* what;
    std::vector<rt::Pair> cells;  // Ab's stacks
    std::function<void(TradeRequests&)> between;
    std::uint32_t told;  // the notice Ab's confirm or the event brings
  } cases[] = {
      {"Ab's offered stack drunk after the lock",
       {{0, 2}},
       [](TradeRequests& t) { t.bag()["0"]["qty"] = 1; },
       rt::NOTICE_BAD_OFFER},
      {"Ab's offered stack swapped after the lock",
       {{0, 2}},
       [](TradeRequests& t) {
         t.bag()["0"] = Json{{"type", BLUE}, {"qty", 5}};
       },
       rt::NOTICE_BAD_OFFER},
      {"Bo's bag full for the two stacks coming",
       {{0, 2}, {1, 1}},
       [](TradeRequests& t) {
         for (int s = 1; s < 96; ++s)
           t.theirs()["inventory"][std::to_string(s)] = Json{{"type", SWORD}, {"qty", 1}};
       },
       rt::NOTICE_NO_ROOM},
      {"Bo cancels",
       {{0, 2}},
       [](TradeRequests& t) { t.their(ns::SUB_TRADE_ACTION, u32s({rt::ACTION_CANCEL})); },
       rt::NOTICE_CANCELLED},
      {"Bo leaves play", {{0, 2}}, [](TradeRequests& t) { t.players.leave(t.other); }, rt::NOTICE_CANCELLED},
      {"Bo's fight starts",
       {{0, 2}},
       [](TradeRequests& t) { t.players.set_fight(t.other, 9); },
       rt::NOTICE_CANCELLED},
      {"Ab's fight starts",
       {{0, 2}},
       [](TradeRequests& t) { t.players.set_fight(CHAR, 9); },
       rt::NOTICE_CANCELLED},
      {"Bo goes to another map",
       {{0, 2}},
       [](TradeRequests& t) {
         t.players.move(t.other, {2, 100, 100}, 0);
       },
       rt::NOTICE_CANCELLED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    players.set_fight(CHAR, std::nullopt);
    if (players.in_play(other)) {
      players.set_fight(other, std::nullopt);
      players.move(other, {1, 1660, 1250}, 0);
    }
    live()["gold"] = 500;
    bag() = Json{{"0", {{"type", RED}, {"qty", 5}}}, {"1", {{"type", BLUE}, {"qty", 3}}}};
    theirs()["gold"] = 200;
    theirs()["inventory"] = Json{{"0", {{"type", SWORD}, {"qty", 1}}}};
    if (!players.in_play(other))
      players.enter({.character = other, .account = 2, .name = "Bo", .spot = {1, 1660, 1250}});
    open_and_lock(c.cells);
    their(ns::SUB_TRADE_ACTION, u32s({rt::ACTION_CONFIRM}));
    (void)players.take(CHAR);
    c.between(*this);
    const Json moved_mine = bag(), moved_theirs = theirs()["inventory"];
    auto out = mine(ns::SUB_TRADE_ACTION, u32s({rt::ACTION_CONFIRM}));
    std::vector<std::uint32_t> got = notices(out);
    for (std::uint32_t n : notices(players.take(CHAR))) got.push_back(n);
    EXPECT_NE(std::find(got.begin(), got.end(), c.told), got.end());
    EXPECT_EQ(live()["gold"], 500);
    EXPECT_EQ(theirs()["gold"], 200);
    EXPECT_EQ(bag(), moved_mine) << "Ab's bag as the event left it";
    EXPECT_EQ(theirs()["inventory"], moved_theirs);
    EXPECT_FALSE(players.trades().dealing(CHAR)) << "the trade is over";
    (void)told_them();
  }
}

// A fight starting or a zone change on either side ends an open trade, or an ask, at once:
// both sides told it is cancelled (an open trade's closing state too), nothing moved.
TEST_F(TradeRequests, AFightOrAZoneChangeEndsATradeAtOnce) {
  const struct {
    const char* what;
    bool open;  // else only asked
    std::function<void(TradeRequests&)> event;
  } cases[] = {
      {"Bo's fight", true, [](TradeRequests& t) { t.players.set_fight(t.other, 9); }},
      {"Ab's fight", true, [](TradeRequests& t) { t.players.set_fight(CHAR, 9); }},
      {"Bo's zone change", true,
       [](TradeRequests& t) {
         t.players.move(t.other, {2, 100, 100}, 0);
       }},
      {"Ab's zone change, asked only", false,
       [](TradeRequests& t) {
         t.players.move(CHAR, {2, 100, 100}, 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::int64_t who : {CHAR, other}) {
      players.set_fight(who, std::nullopt);
      players.move(who, {1, who == CHAR ? 1650 : 1660, 1250}, 0);
    }
    if (c.open) {
      open_and_lock();
    } else {
      paced();
      ASSERT_EQ(notices(mine(ns::SUB_TRADE_ASK, u32s({static_cast<std::uint32_t>(other)}))),
                std::vector<std::uint32_t>{rt::NOTICE_SENT});
      (void)told_them();
    }
    c.event(*this);
    EXPECT_FALSE(players.trades().dealing(CHAR));
    EXPECT_FALSE(players.trades().dealing(other));
    for (const std::int64_t who : {CHAR, other}) {
      const auto told = players.take(who);
      EXPECT_EQ(notices(told), std::vector<std::uint32_t>{rt::NOTICE_CANCELLED}) << who;
      const Answer* state = find(told, ns::OP_WORLD, ns::SUB_TRADE_STATE);
      EXPECT_EQ(state != nullptr, c.open) << who;
      if (state) {
        EXPECT_EQ(word_at(state->body, 0), 0u) << "closed";
      }
    }
    EXPECT_TRUE(notices(their(ns::SUB_TRADE_ACTION, u32s({rt::ACTION_CONFIRM}))).empty());
    expect_unmoved();
  }
}

// An ask withdrawn unanswered, however (a cancel, a fight, a zone change there and back),
// holds the asker's next one, to the same player or another, for two of the chat's waits:
// the asked hears nothing of it and the asker alone is told the wait. An answered ask holds
// nothing back.
TEST_F(TradeRequests, AnAskAfterAWithdrawnOneWaitsTheChatsPaceWhoeverItGoesTo) {
  const std::int64_t third =
      accounts::create_character(*rig, accounts::test_fixture::identity('c'), "Cy", 0, 0)["id"]
          .get<std::int64_t>();
  players.enter({.character = third, .account = 3, .name = "Cy", .spot = {1, 1670, 1250}});
  const auto ask = [&](std::int64_t whom) {
    return mine(ns::SUB_TRADE_ASK, u32s({static_cast<std::uint32_t>(whom)}));
  };
  const struct {
    const char* what;
    std::function<void(TradeRequests&)> withdraw;
    bool answered;  // the asked answered: the next ask goes at once
  } cases[] = {
      {"a cancel", [](TradeRequests& t) { t.mine(ns::SUB_TRADE_ACTION, u32s({rt::ACTION_CANCEL})); }, false},
      {"a fight begun and over",
       [](TradeRequests& t) {
         t.players.set_fight(CHAR, 9);
         t.players.set_fight(CHAR, std::nullopt);
       },
       false},
      {"a zone change there and back",
       [](TradeRequests& t) {
         t.players.move(CHAR, {2, 100, 100}, 0);
         t.players.move(CHAR, {1, 1650, 1250}, 0);
       },
       false},
      {"a refusal",
       [](TradeRequests& t) {
         t.their(ns::SUB_TRADE_ANSWER, u32s({CHAR, rt::ANSWER_REFUSE}));
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    rig.loop.advance(2 * rules::chat::RATE_SECONDS);
    ASSERT_EQ(notices(ask(other)), std::vector<std::uint32_t>{rt::NOTICE_SENT});
    EXPECT_EQ(notices(told_them()), std::vector<std::uint32_t>{rt::NOTICE_ASKED});
    c.withdraw(*this);
    (void)players.take(CHAR);
    (void)told_them();
    ASSERT_FALSE(players.trades().dealing(CHAR));
    for (const std::int64_t whom : {other, third}) {
      const auto out = ask(whom);
      if (c.answered) {
        EXPECT_EQ(notices(out), std::vector<std::uint32_t>{rt::NOTICE_SENT}) << whom;
        EXPECT_EQ(notices(players.take(whom)), std::vector<std::uint32_t>{rt::NOTICE_ASKED}) << whom;
        mine(ns::SUB_TRADE_ACTION, u32s({rt::ACTION_CANCEL}));
        (void)players.take(whom);
        break;
      }
      EXPECT_TRUE(notices(out).empty()) << whom;
      const Answer* wait = find(out, ns::OP_CHAT, ns::SUB_CHAT_LINE);
      EXPECT_NE(wait, nullptr) << "the asker is told the wait";
      EXPECT_TRUE(notices(players.take(whom)).empty()) << "the asked hears nothing of it: " << whom;
    }
    if (c.answered) continue;
    rig.loop.advance(2 * rules::chat::RATE_SECONDS);
    EXPECT_EQ(notices(ask(third)), std::vector<std::uint32_t>{rt::NOTICE_SENT}) << "the wait over, it goes";
    mine(ns::SUB_TRADE_ACTION, u32s({rt::ACTION_CANCEL}));
    (void)players.take(third);
  }
}

// A give to a player in a fight is refused as one from a player in a fight, nothing moved.
TEST_F(TradeRequests, AGiveToAPlayerInAFightIsRefused) {
  const auto give = [&] {
    core::ByteWriter w;
    w.u32(static_cast<std::uint32_t>(other)).bytes(rt::offer_body(30, {{0, 1}}));
    return notices(mine(ns::SUB_GIVE_PLAYER, w.take()));
  };
  for (const std::int64_t fighter : {other, CHAR}) {
    SCOPED_TRACE(fighter == CHAR ? "the giver fights" : "the receiver fights");
    players.set_fight(fighter, 9);
    EXPECT_EQ(give(), std::vector<std::uint32_t>{rt::NOTICE_BUSY});
    EXPECT_TRUE(notices(told_them()).empty());
    expect_unmoved();
    players.set_fight(fighter, std::nullopt);
  }
  EXPECT_EQ(give(), std::vector<std::uint32_t>{rt::NOTICE_GIVEN});
}

TEST_F(TradeRequests, AnOfferRefusedWhileLockedOrNotHeld) {
  open_and_lock();
  EXPECT_EQ(notices(mine(ns::SUB_TRADE_OFFER, rt::trade_offer_body(1, {}, {}))),
            std::vector<std::uint32_t>{rt::NOTICE_BAD_OFFER})
      << "locked";
  mine(ns::SUB_TRADE_ACTION, u32s({rt::ACTION_UNLOCK}));
  EXPECT_EQ(notices(mine(ns::SUB_TRADE_OFFER, rt::trade_offer_body(501, {}, {}))),
            std::vector<std::uint32_t>{rt::NOTICE_BAD_OFFER})
      << "more gold than the stored purse";
  EXPECT_EQ(notices(mine(ns::SUB_TRADE_OFFER, rt::trade_offer_body(0, {{0, 6}}, {}))),
            std::vector<std::uint32_t>{rt::NOTICE_BAD_OFFER})
      << "more than the stored stack";
  EXPECT_EQ(notices(mine(ns::SUB_TRADE_ACTION, u32s({rt::ACTION_CONFIRM}))),
            std::vector<std::uint32_t>{rt::NOTICE_NOT_LOCKED});
  expect_unmoved();
}

// An ask of a character no account plays (a scripted one the owning program steps) is filed
// in the registry as one of a player's: the row serves it, the asked side is told and its
// script finds itself asked, and its accept opens the trade.
TEST_F(TradeRequests, AnAskOfACharacterNoAccountPlaysIsFiledAsAPlayers) {
  const std::int64_t SCRIPTED =
      accounts::create_character(*rig, accounts::test_fixture::identity('c'), "Sc", 0, 0)["id"]
          .get<std::int64_t>();
  players.enter({.character = SCRIPTED, .account = 0, .name = "Sc", .spot = {1, 1655, 1250}});
  Routed why{};
  const auto out =
      as(session, ns::OP_WORLD, ns::SUB_TRADE_ASK, u32s({static_cast<std::uint32_t>(SCRIPTED)}), &why);
  EXPECT_EQ(why, Routed::SERVED);
  EXPECT_EQ(notices(out), std::vector<std::uint32_t>{rt::NOTICE_SENT});
  EXPECT_EQ(notices(players.take(SCRIPTED)), std::vector<std::uint32_t>{rt::NOTICE_ASKED});
  EXPECT_TRUE(players.trades().asked(SCRIPTED));
  EXPECT_EQ(players.trades().partner(SCRIPTED), CHAR);
  const auto opened = players.trades().answer(trade_reach(*rig, players), SCRIPTED, CHAR, rt::ANSWER_ACCEPT);
  EXPECT_EQ(notices(opened), std::vector<std::uint32_t>{rt::NOTICE_OPENED});
  EXPECT_EQ(notices(players.take(CHAR)), std::vector<std::uint32_t>{rt::NOTICE_OPENED});
  EXPECT_TRUE(players.trades().offers(CHAR).has_value());
}

TEST_F(TradeRequests, AGiveMovesAtOnceToAPlayerInPlay) {
  auto out = mine(ns::SUB_GIVE_PLAYER, [&] {
    core::ByteWriter w;
    w.u32(static_cast<std::uint32_t>(other)).bytes(rt::offer_body(30, {{0, 1}}));
    return w.take();
  }());
  EXPECT_EQ(notices(out), std::vector<std::uint32_t>{rt::NOTICE_GIVEN});
  EXPECT_EQ(live()["gold"], 470);
  EXPECT_EQ(theirs()["gold"], 230);
  EXPECT_EQ(bag()["0"]["qty"], 4);
  const auto told = told_them();
  EXPECT_EQ(notices(told), std::vector<std::uint32_t>{rt::NOTICE_RECEIVED});
  EXPECT_NE(find(told, ns::OP_STATUS, ns::SUB_INVENTORY), nullptr);
  // Nobody in play of that id: nothing leaves.
  players.leave(other);
  out = mine(ns::SUB_GIVE_PLAYER, [&] {
    core::ByteWriter w;
    w.u32(static_cast<std::uint32_t>(other)).bytes(rt::offer_body(30, {}));
    return w.take();
  }());
  EXPECT_EQ(notices(out), std::vector<std::uint32_t>{rt::NOTICE_NOT_HERE});
  EXPECT_EQ(live()["gold"], 470);
}

// Either side blocking the other (its friend tabs' Block): the ask, the accept of an ask
// made before the block and the give are each refused with NOTICE_BLOCKED, nothing moved.
TEST_F(TradeRequests, TwoPlayersOneOfWhomBlocksTheOtherNeitherGiveNorTrade) {
  namespace fr = rules::friends;
  const auto give = [&] {
    core::ByteWriter w;
    w.u32(static_cast<std::uint32_t>(other)).bytes(rt::offer_body(30, {{0, 1}}));
    return mine(ns::SUB_GIVE_PLAYER, w.take());
  };
  const std::vector<std::uint32_t> blocked{rt::NOTICE_BLOCKED};
  const struct {
    const char* what;
    bool mine;  // Ab blocks Bo; else Bo blocks Ab
  } cases[] = {{"Ab blocks Bo", true}, {"Bo blocks Ab", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fr::FriendStore friends(fr::Settings{.path = dir / "friends.json", .save_delay = 0.0});
    ctx->stores.friends = &friends;
    // Asked before the block, accepted after it.
    paced();
    ASSERT_EQ(notices(mine(ns::SUB_TRADE_ASK, u32s({static_cast<std::uint32_t>(other)}))),
              std::vector<std::uint32_t>{rt::NOTICE_SENT});
    (void)told_them();
    ASSERT_TRUE(c.mine ? fr::block(friends, CHAR, other) : fr::block(friends, other, CHAR));
    EXPECT_EQ(notices(their(ns::SUB_TRADE_ANSWER, u32s({CHAR, rt::ANSWER_ACCEPT}))), blocked);
    EXPECT_EQ(notices(players.take(CHAR)), blocked);
    EXPECT_FALSE(players.trades().dealing(CHAR));
    paced();
    EXPECT_EQ(notices(mine(ns::SUB_TRADE_ASK, u32s({static_cast<std::uint32_t>(other)}))), blocked);
    EXPECT_TRUE(notices(told_them()).empty()) << "the asked side is told nothing";
    EXPECT_EQ(notices(their(ns::SUB_TRADE_ASK, u32s({CHAR}))), blocked);
    EXPECT_TRUE(notices(players.take(CHAR)).empty());
    EXPECT_EQ(notices(give()), blocked);
    expect_unmoved();
    ctx->stores.friends = nullptr;
    std::filesystem::remove(dir / "friends.json");
  }
}

}  // namespace
}  // namespace ks2::server::serve
