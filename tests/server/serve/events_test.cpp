// The world's events' rows against the real store: a redeem at its clerk, a stake at a
// gambler and the reveal box's claim, a rumour's vote at a listener, an event request, and
// the containers and scrolls riding the item use.
#include "server/serve/handlers/events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/bytes.h"
#include "proto/messages.h"
#include "rules/chat/chat.h"
#include "rules/events/lottery.h"
#include "rules/events/table.h"
#include "rules/events/wire.h"
#include "rules/items/chests.h"
#include "rules/mentor/pact.h"
#include "rules/mentor/pools.h"
#include "rules/rumors/rumors.h"
#include "rules/rumors/wire.h"
#include "server/accounts/character/growth.h"
#include "server/accounts/character/lifecycle.h"
#include "server/accounts/prizes/chests.h"
#include "server/accounts/prizes/gambles.h"
#include "server/serve/handlers/families.h"
#include "tests/server/serve/serve_fixture.h"

namespace ks2::server::serve {
namespace {

using namespace test_fixture;
using accounts::test_fixture::CHAR;
using accounts::test_fixture::identity;
using core::Json;
namespace ns = proto;
namespace sa = accounts;
namespace ev = rules::events;
namespace rumor = rules::rumors;

// Beside the crafters on map 1: a gambler, a redeem clerk, a listener and the Messenger in
// reach, and a second listener far off.
constexpr std::int64_t GAMBLER = 601, CLERK = 602, LISTENER = 154, FAR_LISTENER = 168;
// The rules give this id, while the NPC list in SetUp spells it out as 445, so the two must agree.
constexpr std::int64_t MESSENGER = rumor::MESSENGER_NPC;
// Serves both as the scroll's item type in the bag and, written as text, as the rumour's key in a
// character's record.
constexpr std::int64_t RUMOUR = 22001;

// The pool name fills a field of fixed width: "gold" is followed by zero bytes up to
// POOL_NAME_WIDTH, and a longer name would be cut. The amount comes after it as a 32-bit word.
core::Bytes redeem_body(const std::string& pool, std::uint32_t amount = 0) {
  core::ByteWriter w;
  std::string name = pool;
  name.resize(rules::mentor::POOL_NAME_WIDTH, '\0');
  w.bytes(name).u32(amount);
  return w.take();
}
core::Bytes words(std::initializer_list<std::uint32_t> ws) {
  core::ByteWriter w;
  for (const std::uint32_t v : ws) w.u32(v);
  return w.take();
}
// A missing answer or a body under four bytes gives 0xFFFFFFFF, so a comparison with an expected
// code or sum fails as an ordinary expectation and no null pointer is read.
std::uint32_t first_word(const Answer* a) {
  return a && a->body.size() >= 4 ? core::load_u32(a->body.data()) : 0xFFFFFFFFu;
}

// Routes both the event rows and the item rows, since chests and scrolls are opened through the
// inventory use. Requests act as CHAR, while a second character under another identity holds the
// rumour to be voted on. Tests compare the answers with the stored record, so a reply that
// disagrees with the store is noticed.
struct EventRows : ServeRig {
  ks2::test::ScopedEnv events_env{"KS2_EVENTS_PATH", std::nullopt};
  Router router;
  std::int64_t spreader = 0;

  // The event, pool and rumour tables are reset before their files are written, so nothing in
  // between may read them. The amounts set here, 1000 gold and 100 redeem points, are the base for
  // the sums in the tests.
  void SetUp() override {
    ServeRig::SetUp();
    ev::testing::reset();
    rules::mentor::testing::reset();
    rumor::testing::reset();
    put_json("npcs.json", Json::parse(R"({"npcs": [
      {"id": 342, "map": "Map001", "x": 1450, "y": 1250, "dialogue": {"nodes": {"a": {"choices": [
        {"gems": "imbue"}]}}}},
      {"id": 601, "map": "Map001", "x": 1600, "y": 1250, "dialogue": {"nodes": {"a": {"choices": [
        {"gamble": true}]}}}},
      {"id": 602, "map": "Map001", "x": 1700, "y": 1250, "dialogue": {"nodes": {"a": {"choices": [
        {"redeem": "gold"}]}}}},
      {"id": 154, "map": "Map001", "x": 1650, "y": 1200, "dialogue": {"nodes": {"a": {"choices": [
        {"label": "Rumours?"}]}}}},
      {"id": 445, "map": "Map001", "x": 1650, "y": 1300, "dialogue": {"nodes": {"a": {"choices": [
        {"label": "News?"}]}}}},
      {"id": 168, "map": "Map001", "x": 6000, "y": 6000, "dialogue": {"nodes": {"a": {"choices": [
        {"label": "Rumours?"}]}}}}]})"));
    rules::npcgate::testing::reset();
    // A chance of 1 makes each paid try win, so a test can expect exactly 10 points spent and 100
    // gold gained.
    put_json("redeem.json", Json::parse(R"({"pools": {"gold": {"cost": 10, "gold": 100, "chance": 1}}})"));
    // All the odds lie on tier 3, which pays five times the stake, so a stake of 250 is sure to
    // win 1250. The fair opens at 0:00 each day for 1440 minutes, a whole day, so from its anchor
    // date on it has no closed hours.
    put_json("events.json", Json::parse(R"({
      "gambling": {"stakes": [250], "odds": {"1": 0, "2": 0, "3": 1}, "multipliers": {"3": 5}},
      "events": {"fair": {"id": 5, "map": 1, "arrive": {"x": 300, "y": 400}, "anchor": "2020-01-01", "every_days": 1, "times": ["0:00"], "minutes": 1440}}})"));
    // One piece of gear is listed, so the test of the gold box can name the item that comes out,
    // 600.
    put_items("gear.json", Json::array({entry(600, "Iron Armor +1")}));
    live()["gold"] = 1000;
    live()["redeem_points"] = 100;
    spreader = accounts::create_character(*rig, identity('b'), "Cd", 0, 0).value("id", std::int64_t{0});
    router.add(event_rows());
    router.add(item_rows());
  }
  void TearDown() override {
    ev::testing::reset();
    rules::mentor::testing::reset();
    rumor::testing::reset();
    ServeRig::TearDown();
  }
  // Reads the purse from the store and not from an answer, so tests can check the two against each
  // other.
  std::int64_t gold() { return sa::gold_for(*rig, id, CHAR); }
  Json& spreader_record() { return *rig->record(identity('b'), spreader); }
  // The spreader's rumour, spread now and heard by nobody yet.
  void rumour_standing() {
    // Replaces all the rumours of the spreader, which also clears the votes an earlier case left
    // behind.
    spreader_record()["rumors"] = {
        {std::to_string(RUMOUR),
         {{"spread", rig->now()}, {"heard", Json::array()}, {"believers", 0}, {"believed", false}}}};
  }
  // Returns a copy of the voters' list, so a caller sees the state at the moment of the call.
  Json heard() { return spreader_record()["rumors"][std::to_string(RUMOUR)]["heard"]; }
};

TEST_F(EventRows, EachRowRefusesAShortBodyOutOfItsStageAndAwayFromItsNpc) {
  struct Case {
    const char* name;
    std::uint16_t op, sub;
    core::Bytes good;
    std::optional<std::int64_t> npc;  // the NPC that serves it, when the row has one
    bool refusal_answered;            // an NPC not there is told so
  };
  // A row without an NPC of its own has nullopt and leaves the loop before the NPC check. Of the
  // two that have one, only the stake sends an answer with its refusal.
  const std::vector<Case> cases{
      {"a redeem", ns::OP_QUEST, ns::SUB_REDEEM, redeem_body("gold"), CLERK, false},
      {"a stake", ns::OP_STATUS, ns::SUB_GAMBLE, words({250, 0}), GAMBLER, true},
      {"a claim", ns::OP_STATUS, ns::SUB_LOTTERY_CLAIM, words({ev::GAMBLE_SLOT}), std::nullopt, false},
      {"a vote", rumor::OP_NPC_DIALOG, rumor::SUB_RUMOR_REQUEST,
       rumor::request_body(spreader, RUMOUR, true, LISTENER), std::nullopt, false},
      {"an event request", ev::OP_WORLD, ev::SUB_EVENT_REQUEST, words({5, ev::ACTION_ENTER}), std::nullopt,
       false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    session.talk = k.npc.value_or(GEM_MASTER);
    Routed why{};
    // One byte less than the row's own minimum, taken from the router so that it follows the row:
    // a minimum of 8 would give a body of 7 bytes.
    core::Bytes cut(k.good.begin(),
                    k.good.begin() + static_cast<std::ptrdiff_t>(router.find(k.op, k.sub)->min_body) - 1);
    EXPECT_TRUE(ask(router, k.op, k.sub, cut, &why).empty());
    EXPECT_EQ(why, Routed::SHORT);
    // Body and NPC are both good here, so the stage alone can cause the refusal. It is set back to
    // World before the NPC check, which would otherwise end in STAGE again.
    session.stage = Stage::Roster;
    ask(router, k.op, k.sub, k.good, &why);
    EXPECT_EQ(why, Routed::STAGE);
    session.stage = Stage::World;
    if (!k.npc) continue;
    // The body is complete and the stage is right, but the session talks to an NPC other than the
    // row's own. Gold and points must stay as they were, whether or not an answer is sent.
    session.talk = GEM_MASTER;
    const auto out = ask(router, k.op, k.sub, k.good, &why);
    EXPECT_EQ(why, Routed::NPC);
    EXPECT_EQ(out.empty(), !k.refusal_answered);
    EXPECT_EQ(gold(), 1000);
    EXPECT_EQ(live()["redeem_points"], 100);
  }
}

TEST_F(EventRows, ARedeemAtItsClerkIsTheStoresTryAnsweredWithTheMentorRecord) {
  session.talk = CLERK;
  const auto out = ask(router, ns::OP_QUEST, ns::SUB_REDEEM, redeem_body("gold"));
  EXPECT_EQ(first_word(find(out, ns::OP_QUEST, ns::SUB_REDEEM_ACK)), rules::mentor::REDEEM_OK);
  // 100 points less the cost of 10 leave 90, and 1000 gold plus the prize of 100 make 1100. The
  // gold sent to the client must be the same figure.
  EXPECT_EQ(live()["redeem_points"], 90);
  EXPECT_EQ(gold(), 1100);
  EXPECT_EQ(first_word(find(out, ns::OP_VITALS, ns::SUB_VITALS_GOLD)), 1100u);
  EXPECT_NE(find(out, ns::OP_QUEST, ns::SUB_MENTOR_STATE), nullptr);
}

TEST_F(EventRows, ARedeemWithTooFewPointsSpendsNothing) {
  session.talk = CLERK;
  // Five points against a cost of 10. The clerk is the right one, so the refusal comes from the
  // price and arrives as an acknowledgement code.
  live()["redeem_points"] = 5;
  const auto out = ask(router, ns::OP_QUEST, ns::SUB_REDEEM, redeem_body("gold"));
  EXPECT_EQ(first_word(find(out, ns::OP_QUEST, ns::SUB_REDEEM_ACK)), rules::mentor::REDEEM_POINTS_SHORT);
  EXPECT_EQ(live()["redeem_points"], 5);
  EXPECT_EQ(gold(), 1000);
}

TEST_F(EventRows, ARedeemAtAPoolThePoolFileLacksIsAnsweredNoPool) {
  session.talk = CLERK;  // the clerk still offers "gold"
  // Only the pool table is replaced and reset, not the NPC list. The request therefore still
  // passes the clerk's gate and fails later, where the pool is looked up.
  put_json("redeem.json", Json::parse(R"({"pools": {"silver": {"cost": 10, "gold": 100, "chance": 1}}})"));
  rules::mentor::testing::reset();
  const auto out = ask(router, ns::OP_QUEST, ns::SUB_REDEEM, redeem_body("gold"));
  EXPECT_EQ(first_word(find(out, ns::OP_QUEST, ns::SUB_REDEEM_ACK)), rules::mentor::REDEEM_NO_POOL);
  EXPECT_EQ(live()["redeem_points"], 100);
  EXPECT_EQ(gold(), 1000);
}

TEST_F(EventRows, AStakesPayoutClaimedTwicePaysOnce) {
  session.talk = GAMBLER;
  // The stake is taken at once, 1000 less 250, while the winnings wait in the character's record
  // until they are claimed.
  const auto staked = ask(router, ns::OP_STATUS, ns::SUB_GAMBLE, words({250, 0}));
  const auto result = ev::parse_lottery(find(staked, ns::OP_STATUS, ns::SUB_LOTTERY_RESULT)->body);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->tier, 3u);
  EXPECT_EQ(first_word(find(staked, ns::OP_VITALS, ns::SUB_VITALS_GOLD)), 750u);
  session.talk.reset();  // the reveal box claims anywhere
  // The claim adds 5 times 250 to the 750 left, which makes 2000. It also removes the waiting
  // prize from the record, so the second claim finds nothing and gets no answer.
  const auto paid = ask(router, ns::OP_STATUS, ns::SUB_LOTTERY_CLAIM, words({ev::GAMBLE_SLOT}));
  EXPECT_EQ(first_word(find(paid, ns::OP_VITALS, ns::SUB_VITALS_GOLD)), 2000u);
  EXPECT_TRUE(ask(router, ns::OP_STATUS, ns::SUB_LOTTERY_CLAIM, words({ev::GAMBLE_SLOT})).empty());
  EXPECT_EQ(gold(), 2000);
  EXPECT_FALSE(live().contains(sa::GAMBLE_PRIZE_FIELD));
}

TEST_F(EventRows, AChestOpenedWithAFullBagSpendsNothing) {
  // Fills the whole bag, slots 0 to 95. Slot 0 is then overwritten with two boxes, so the bag
  // stays full.
  fill(96);
  bag()["0"] = Json{{"type", rules::items::GOLD_BOXES[1]}, {"qty", 2}};
  const Json before = bag();
  const auto out = ask(router, ns::OP_STATUS, ns::SUB_INVENTORY_USE, words({0, 0, 0}));
  ASSERT_NE(find(out, ns::OP_STATUS, ns::SUB_EQUIP_REFUSE), nullptr);
  // The whole bag is compared, so a box taken or an item moved despite the refusal would show.
  EXPECT_EQ(bag(), before);
  // With room, one box opens into its piece.
  bag().erase("95");
  // There are two boxes, so slot 0 stays in use after one is opened. The piece can only go into
  // slot 95, the one just emptied.
  const auto opened = ask(router, ns::OP_STATUS, ns::SUB_INVENTORY_USE, words({0, 0, 0}));
  EXPECT_NE(find(opened, ns::OP_STATUS, ns::SUB_INVENTORY_DELTA), nullptr);
  EXPECT_EQ(bag()["0"]["qty"], 1);
  EXPECT_EQ(bag()["95"]["type"], 600);
}

TEST_F(EventRows, AVoteAwayFromTheListenerCountsNothing) {
  struct Case {
    const char* name;
    std::optional<std::int64_t> talk;
    // The listener named in the request body, as opposed to the one the session talks to. A vote
    // counts only when both are the same listener and that listener is in reach.
    std::int64_t named;
    bool counted;
  };
  const std::vector<Case> cases{
      {"a listener out of reach", FAR_LISTENER, FAR_LISTENER, false},
      {"another listener than the one talked to", LISTENER, FAR_LISTENER, false},
      {"an NPC that is no listener", MESSENGER, MESSENGER, false},
      {"no talk at all", std::nullopt, LISTENER, false},
      {"the listener talked to in reach", LISTENER, LISTENER, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Set anew for each case, so that a counted vote cannot show up in the list of another.
    rumour_standing();
    session.talk = k.talk;
    const auto out = ask(router, rumor::OP_NPC_DIALOG, rumor::SUB_RUMOR_REQUEST,
                         rumor::request_body(spreader, RUMOUR, true, k.named));
    // A vote that does not count is answered with the plain list of rumours and not with an error.
    // The voters' list below shows whether anything was stored.
    EXPECT_EQ(first_word(find(out, rumor::OP_NPC_DIALOG, rumor::SUB_RUMORS)),
              k.counted ? rumor::CODE_VOTED : rumor::CODE_LIST);
    EXPECT_EQ(heard(), k.counted ? Json::array({CHAR}) : Json::array());
  }
}

TEST_F(EventRows, TheVoteThatMakesARumourBelievedIsToldToItsSpreaderInPlay) {
  // The spreader must be in play for the message to be queued for it.
  players.enter({.character = spreader, .account = 2, .name = "Cd"});
  rumour_standing();
  // Four voters are already on the list, and the count beside it is set to match. The vote below
  // is the fifth, the number at which a rumour is believed.
  spreader_record()["rumors"][std::to_string(RUMOUR)]["heard"] = Json::array({10, 11, 12, 13});
  spreader_record()["rumors"][std::to_string(RUMOUR)]["believers"] = 4;
  session.talk = LISTENER;
  ask(router, rumor::OP_NPC_DIALOG, rumor::SUB_RUMOR_REQUEST,
      rumor::request_body(spreader, RUMOUR, true, LISTENER));
  // The news is taken from the spreader's own queue, because it is not addressed to the voter who
  // sent the request.
  const std::vector<Answer> told = players.take(spreader);
  EXPECT_EQ(first_word(find(told, rumor::OP_NPC_DIALOG, rumor::SUB_RUMORS)), rumor::CODE_BELIEVED);
}

TEST_F(EventRows, AScrollIsSpreadOnlyAtTheMessengerTalkedTo) {
  bag()["3"] = Json{{"type", RUMOUR}, {"qty", 1}};
  // The request names the Messenger all the same, so this shows that the NPC talked to decides and
  // the one in the body is not enough. The scroll stays in its slot.
  session.talk = LISTENER;
  const auto refused =
      ask(router, ns::OP_STATUS, ns::SUB_INVENTORY_USE, words({0, 3, std::uint32_t(MESSENGER)}));
  EXPECT_NE(find(refused, ns::OP_STATUS, ns::SUB_EQUIP_REFUSE), nullptr);
  EXPECT_EQ(bag()["3"]["qty"], 1);
  session.talk = MESSENGER;
  const auto spread =
      ask(router, ns::OP_STATUS, ns::SUB_INVENTORY_USE, words({0, 3, std::uint32_t(MESSENGER)}));
  EXPECT_EQ(first_word(find(spread, rumor::OP_NPC_DIALOG, rumor::SUB_RUMORS)), rumor::CODE_SPREAD);
  // The stack held a single scroll, so its slot disappears from the bag and does not stay behind
  // with a quantity of 0.
  EXPECT_FALSE(bag().contains("3"));
  EXPECT_TRUE(live()["rumors"].contains(std::to_string(RUMOUR)));
  EXPECT_EQ(find(spread, ns::OP_CHAT, ns::SUB_CHAT_LINE), nullptr) << "a fresh give has no word of his";

  // A second scroll of the rumour he spreads is kept, and he says how it stands.
  bag()["4"] = Json{{"type", RUMOUR}, {"qty", 1}};
  // The first scroll left this rumour standing in the giver's record, which is why the second is
  // turned down and not used up.
  const auto again =
      ask(router, ns::OP_STATUS, ns::SUB_INVENTORY_USE, words({0, 4, std::uint32_t(MESSENGER)}));
  EXPECT_EQ(first_word(find(again, rumor::OP_NPC_DIALOG, rumor::SUB_RUMORS)), rumor::CODE_ALREADY);
  EXPECT_EQ(bag()["4"]["qty"], 1);
  const Answer* word = find(again, ns::OP_CHAT, ns::SUB_CHAT_LINE);
  ASSERT_NE(word, nullptr);
  const auto line = rules::chat::parse_line(word->body);
  ASSERT_TRUE(line);
  // Nobody has voted yet, so all five believers are still needed. The full 60 minutes remain
  // because the test does not advance the clock after the first scroll.
  EXPECT_EQ(line->text, "The Survival Quest rumour: 0 of 5 believe it, 5 more needed (60 min left).");
}

TEST_F(EventRows, AnEventRequestIsAnsweredWithTheCalendarsState) {
  struct Case {
    const char* name;
    std::uint32_t event, action;
    bool moved;
  };
  // Opening is refused even for the fair that exists, and an unknown id moves nobody. Both are
  // still answered with the event state.
  const std::vector<Case> cases{
      {"the open fair entered", 5, ev::ACTION_ENTER, true},
      {"the fair opened by a player", 5, ev::ACTION_OPEN, false},
      {"no such event", 99, ev::ACTION_ENTER, false},
  };
  rig.advance(1.8e9);  // the store's clock into the fair's days
  const world::Spot home{1, 1650, 1250};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Leaving and entering again puts the character back at home, so the move made in the first
    // case cannot pass for one in the next.
    players.leave(CHAR);
    players.enter({.character = CHAR, .name = "Ab", .spot = home});
    const auto out = ask(router, ev::OP_WORLD, ev::SUB_EVENT_REQUEST, words({k.event, k.action}));
    const Answer* moved = find(out, ns::OP_WORLD, ns::SUB_LOCATION_STATE);
    EXPECT_EQ(moved != nullptr, k.moved);
    if (moved) {
      EXPECT_EQ(moved->body, words({1, 300, 400}));
    }
    // The world record holds the character where the push sets it down.
    EXPECT_EQ(players.find(CHAR)->spot, (k.moved ? world::Spot{1, 300, 400} : home));
    const Answer* state = find(out, ev::OP_WORLD, ev::SUB_EVENT_STATE);
    ASSERT_NE(state, nullptr);
    // The first word counts the rows that follow. It is 1 even for the unknown event 99, because
    // the answer lists the calendar and not the event asked for.
    EXPECT_EQ(first_word(state), 1u);  // the fair's one row
  }
}

}  // namespace
}  // namespace ks2::server::serve
