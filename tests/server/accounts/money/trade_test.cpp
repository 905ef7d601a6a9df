/*
 * Checks that a trade between two characters moves gold, stacks and pets on both records together
 * or, when refused, changes neither. The fixture adds a second account to the one the base rig
 * sets up, and the tests edit both live records directly before settling. Settlement is reached
 * three ways: from bare offers, from a session that both connections have locked and confirmed,
 * and as a one-way gift. The answer carries the reason for a refusal, the index of the side at
 * fault and the slots changed per character, and the count of saves shows whether the store was
 * written.
 */
#include "server/accounts/money/trade.h"

#include <gtest/gtest.h>

#include "rules/bank.h"
#include "server/accounts/character/lifecycle.h"
#include "tests/server/accounts/bag_fixture.h"

namespace ks2::server::accounts {
namespace {

using namespace test_fixture;
namespace trade = rules::trade;

// The character id under other_id. other() dereferences the record it looks up with this id, so it
// has to match the one create_character gives in SetUp.
constexpr std::int64_t OTHER = 3;

Json plain(std::int64_t type, std::int64_t qty) {
  return Json{{"type", type}, {"qty", qty}};
}
Json pet(std::int64_t uid, std::string name = "Pup") {
  return Json{{"uid", uid}, {"species", 11}, {"name", std::move(name)}, {"level", 5}};
}

// Remembers every pet it moved, and moves them as the record's own fields do.
class RecordingPets final : public PetMoves {
 public:
  // The uid is noted before the inner call, so the list holds what was asked for, in order, even
  // if the inner take finds no such pet.
  std::optional<Json> take_pet(Json& character, std::int64_t uid) override {
    taken.push_back(uid);
    return inner.take_pet(character, uid);
  }
  std::int64_t place_pet(Json& character, Json p) override {
    // Here the inner call has to come first: the uid worth noting is the one the pet gets on its
    // new record, and only the return value tells it.
    const std::int64_t uid = inner.place_pet(character, std::move(p));
    placed.push_back(uid);
    return uid;
  }
  RecordPetMoves inner;
  std::vector<std::int64_t> taken, placed;
};

struct Trades : BagRig {
  std::string other_id = identity('b');
  // The base SetUp has to run first, because create_character works on the rig it prepares.
  void SetUp() override {
    BagRig::SetUp();
    create_character(*rig, other_id, "Ef", 0, 0);
  }
  // Looks the record up on every call instead of keeping a reference, so it still reads the right
  // record after a test has reopened the store.
  Json& other() { return *rig->record(other_id, OTHER); }
  // Each pair is a bag slot and a count, and pets are named by their uid on the giver's record.
  TradeSide mine(std::int64_t gold, std::vector<trade::Pair> pairs = {},
                 std::vector<std::int64_t> pets = {}) {
    return {id, CHAR, gold, std::move(pairs), std::move(pets)};
  }
  TradeSide theirs(std::int64_t gold, std::vector<trade::Pair> pairs = {},
                   std::vector<std::int64_t> pets = {}) {
    return {other_id, OTHER, gold, std::move(pairs), std::move(pets)};
  }
};

// The first side ends at 500 - 300 + 50 = 250 and the second at 80 - 50 + 300 = 330. Gold touches
// no bag slot, yet both characters still appear in the changed map, with empty lists.
TEST_F(Trades, GoldOnlyMovesBothWaysAtOnce) {
  live()["gold"] = 500;
  other()["gold"] = 80;
  const TradeAnswer got = settle_trade(*rig, {mine(300), theirs(50)});
  EXPECT_EQ(got.why, std::nullopt);
  EXPECT_EQ(live()["gold"], 250);
  EXPECT_EQ(other()["gold"], 330);
  EXPECT_EQ(got.changed, (std::map<std::int64_t, std::vector<std::int64_t>>{{CHAR, {}}, {OTHER, {}}}));
}

// The gemmed stack keeps its fields and so takes a slot of its own, while the 10 plain ones join
// the receiver's 20 to make 30. The giver's slot 0 is listed as changed although it is now empty.
TEST_F(Trades, StacksCrossWholeOrAsPlainEntries) {
  const Json gemmed{{"type", RED}, {"qty", 5}, {"gems", {34001}}};
  bag() = Json{{"0", gemmed}, {"1", plain(RED, 30)}};
  other()["inventory"] = Json{{"0", plain(RED, 20)}};
  const TradeAnswer got = settle_trade(*rig, {mine(0, {{0, 5}, {1, 10}}), theirs(0)});
  EXPECT_EQ(got.why, std::nullopt);
  EXPECT_EQ(bag(), (Json{{"1", plain(RED, 20)}}));
  EXPECT_EQ(other()["inventory"], (Json{{"0", plain(RED, 30)}, {"1", gemmed}}));
  EXPECT_EQ(got.changed.at(CHAR), (std::vector<std::int64_t>{0, 1}));
  EXPECT_EQ(got.changed.at(OTHER), (std::vector<std::int64_t>{0, 1}));
}

TEST_F(Trades, TrustNothingTheOffersSay) {
  struct Case {
    const char* name;
    std::function<void(Trades&)> set_up;
    TradeSide a, b;
    trade::Notice why;
    int who;
  };
  const std::int64_t purse_max = rules::bank::PURSE_MAX;
  // Every case starts from the state the loop below sets: 3 of RED in slot 0, 100 gold each and
  // pet 1 on the first side. So two pairs of 2 from slot 0 ask for 4 of 3, and 101 gold is one too
  // many. The last field is the index of the side at fault: a giver's bad offer names the giver, a
  // lack of room names the receiver.
  const std::vector<Case> cases{
      {"a slot emptied since the offer", [](Trades& t) { t.bag().erase("0"); }, mine(0, {{0, 1}}), theirs(0),
       trade::NOTICE_BAD_OFFER, 0},
      {"more than the stack holds", {}, mine(0, {{0, 4}}), theirs(0), trade::NOTICE_BAD_OFFER, 0},
      {"a count of 0", {}, mine(0, {{0, 0}}), theirs(0), trade::NOTICE_BAD_OFFER, 0},
      {"a count of -1", {}, mine(0, {{0, -1}}), theirs(0), trade::NOTICE_BAD_OFFER, 0},
      {"a count of 2^40", {}, mine(0, {{0, std::int64_t{1} << 40}}), theirs(0), trade::NOTICE_BAD_OFFER, 0},
      {"one stack named twice for more than it holds",
       {},
       mine(0, {{0, 2}, {0, 2}}),
       theirs(0),
       trade::NOTICE_BAD_OFFER,
       0},
      {"more gold than the purse", {}, mine(0), theirs(101), trade::NOTICE_BAD_OFFER, 1},
      {"negative gold", {}, mine(-1), theirs(0), trade::NOTICE_BAD_OFFER, 0},
      {"a quest item", [](Trades& t) { t.bag()["5"] = plain(23001, 1); }, mine(0, {{5, 1}}), theirs(0),
       trade::NOTICE_NOT_QUEST_ITEM, 0},
      {"a pet not on the record", {}, mine(0, {}, {9}), theirs(0), trade::NOTICE_BAD_OFFER, 0},
      {"one pet named twice", {}, mine(0, {}, {1, 1}), theirs(0), trade::NOTICE_BAD_OFFER, 0},
      {"a locked pet", [](Trades& t) { t.live()["pets"][0]["locked"] = true; }, mine(0, {}, {1}), theirs(0),
       trade::NOTICE_PET_LOCKED, 0},
      {"a receiver at ten pets",
       [](Trades& t) {
         for (int i = 0; i < 10; ++i) t.other()["pets"].push_back(pet(10 + i));
       },
       mine(0, {}, {1}), theirs(0), trade::NOTICE_PETS_FULL, 1},
      {"a receiver at PURSE_MAX", [&](Trades& t) { t.other()["gold"] = purse_max; }, mine(1), theirs(0),
       trade::NOTICE_NO_ROOM, 1},
      {"a receiver with a full bag",
       [](Trades& t) {
         // All 96 slots hold another type, so the incoming RED finds neither a free slot nor a
         // stack to join.
         for (int s = 0; s < 96; ++s) t.other()["inventory"][std::to_string(s)] = plain(SWORD, 1);
       },
       mine(0, {{0, 1}}), theirs(0), trade::NOTICE_NO_ROOM, 1},
      {"a trade with oneself",
       {},
       mine(0),
       TradeSide{identity('a'), CHAR, 0, {}, {}},
       trade::NOTICE_NOT_HERE,
       1},
      {"a missing receiver", {}, mine(0), TradeSide{identity('b'), 42, 0, {}, {}}, trade::NOTICE_NOT_HERE, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both records are reset before each case, since the edits of an earlier set_up would
    // otherwise carry over.
    bag() = Json{{"0", plain(RED, 3)}};
    live()["gold"] = 100;
    live()["pets"] = Json::array({pet(1)});
    other()["gold"] = 100;
    other()["inventory"] = Json::object();
    other()["pets"] = Json::array();
    if (c.set_up) c.set_up(*this);
    // The copies are taken after set_up, so that only changes made by the settlement itself can
    // make the comparison fail.
    const Json a = live(), b = other();
    const auto saves_before = saves();
    const TradeAnswer got = settle_trade(*rig, {c.a, c.b});
    EXPECT_EQ(got.why, c.why);
    EXPECT_EQ(got.who, c.who);
    EXPECT_TRUE(got.changed.empty());
    EXPECT_EQ(live(), a);
    EXPECT_EQ(other(), b);
    EXPECT_EQ(saves(), saves_before);
  }
  // A settlement needs two sides; a list of one is refused as a bad offer.
  EXPECT_EQ(settle_trade(*rig, {mine(0)}).why, trade::NOTICE_BAD_OFFER);
}

// Arriving pets are numbered from the receiver's own next_pet_uid: 7 and 8 on the second record,
// which then stands at 9, and 3 on the first. The active and follow marks are cleared when the pet
// they name leaves.
TEST_F(Trades, PetsCrossWithFreshUids) {
  live()["pets"] = Json::array({pet(1, "Ace"), pet(2, "Bo")});
  live()["active_pet"] = 1;
  live()["follow_pet"] = 1;
  // An explicit false does not block the trade, and the key itself is gone once the pet has
  // arrived.
  live()["pets"][0]["locked"] = false;
  other()["pets"] = Json::array({pet(4, "Cy")});
  other()["next_pet_uid"] = 7;
  other()["active_pet"] = 4;
  live()["next_pet_uid"] = 3;
  RecordingPets pets;
  const TradeAnswer got = settle_trade(*rig, {mine(0, {}, {1, 2}), theirs(0, {}, {4})}, &pets);
  ASSERT_EQ(got.why, std::nullopt);
  EXPECT_EQ(pets.taken, (std::vector<std::int64_t>{1, 2, 4}));
  EXPECT_EQ(pets.placed, (std::vector<std::int64_t>{7, 8, 3}));
  EXPECT_TRUE(live()["active_pet"].is_null());
  EXPECT_TRUE(live()["follow_pet"].is_null());
  ASSERT_EQ(other()["pets"].size(), 2u);
  EXPECT_EQ(other()["pets"][0]["name"], "Ace");
  EXPECT_EQ(other()["pets"][0]["uid"], 7);
  EXPECT_FALSE(other()["pets"][0].contains("locked"));
  EXPECT_EQ(other()["pets"][1]["uid"], 8);
  EXPECT_EQ(other()["next_pet_uid"], 9);
  EXPECT_TRUE(other()["active_pet"].is_null());
  ASSERT_EQ(live()["pets"].size(), 1u);
  EXPECT_EQ(live()["pets"][0]["name"], "Cy");
}

// Follows one session through stage, lock, confirm and settle, and shows that a refused settlement
// can be tried again while a completed one cannot.
TEST_F(Trades, ASessionSettlesOnce) {
  bag() = Json{{"0", plain(RED, 3)}};
  live()["gold"] = 100;
  trade::Connection ca, cb;
  trade::Trade session(ca, cb);
  ASSERT_EQ(session.stage(ca, 40, {{0, 3}}, {}), std::nullopt);
  session.lock(ca, live());
  session.lock(cb, other());
  const Trader first{id, CHAR}, second{other_id, OTHER};
  // Both sides have locked but neither has confirmed, which is not yet enough to settle.
  EXPECT_EQ(settle_session(*rig, session, first, second).why, trade::NOTICE_NOT_LOCKED);
  ASSERT_EQ(session.confirm(ca), std::nullopt);
  ASSERT_EQ(session.confirm(cb), std::nullopt);

  // A slot that holds another item since the lock is a bad offer, however much it holds.
  bag()["0"] = plain(BLUE, 3);
  EXPECT_EQ(settle_session(*rig, session, first, second).why, trade::NOTICE_BAD_OFFER);
  // The refusal leaves the session open, which is what lets the same call succeed once the slot
  // holds the agreed item again.
  EXPECT_FALSE(session.done);
  bag()["0"] = plain(RED, 3);

  EXPECT_EQ(settle_session(*rig, session, first, second).why, std::nullopt);
  EXPECT_TRUE(session.done);
  EXPECT_EQ(other()["inventory"], (Json{{"0", plain(RED, 3)}}));
  EXPECT_EQ(other()["gold"], 40);
  // The stack comes back to the same slot, and the repeat still moves nothing.
  bag()["0"] = plain(RED, 3);
  live()["gold"] = 100;
  const auto saves_before = saves();
  // Slot and purse could cover the offer a second time, so the refusal comes from the finished
  // session. Without it the receiver would reach 80 gold.
  EXPECT_EQ(settle_session(*rig, session, first, second).why, trade::NOTICE_BAD_OFFER);
  EXPECT_EQ(other()["gold"], 40);
  EXPECT_EQ(other()["inventory"], (Json{{"0", plain(RED, 3)}}));
  EXPECT_EQ(saves(), saves_before);
}

// Stacks and gold cross both ways in one settlement, and the store opened again holds both
// sides as they were left.
TEST_F(Trades, ASettledSessionOutlivesTheStore) {
  bag() = Json{{"0", plain(RED, 5)}};
  live()["gold"] = 100;
  other()["inventory"] = Json{{"0", plain(SWORD, 1)}};
  other()["gold"] = 250;
  trade::Connection ca, cb;
  trade::Trade session(ca, cb);
  ASSERT_EQ(session.stage(ca, 60, {{0, 2}}, {}), std::nullopt);
  ASSERT_EQ(session.stage(cb, 250, {{0, 1}}, {}), std::nullopt);
  session.lock(ca, live());
  session.lock(cb, other());
  ASSERT_EQ(session.confirm(ca), std::nullopt);
  ASSERT_EQ(session.confirm(cb), std::nullopt);
  const auto saves_before = saves();
  ASSERT_EQ(settle_session(*rig, session, {id, CHAR}, {other_id, OTHER}).why, std::nullopt);
  EXPECT_EQ(saves(), saves_before + 1) << "one save for both sides";
  reopen_with(nullptr);
  // The sword lands in slot 1 because slot 0 still holds the 3 left of 5. On the other side the
  // sword has left slot 0, so the RED stack can take that slot.
  EXPECT_EQ(bag(), (Json{{"0", plain(RED, 3)}, {"1", plain(SWORD, 1)}}));
  EXPECT_EQ(live()["gold"], 100 - 60 + 250);
  EXPECT_EQ(other()["inventory"], (Json{{"0", plain(RED, 2)}}));
  EXPECT_EQ(other()["gold"], 60);
}

// The accepted gift spends the whole purse of 10. Of the refused ones, a missing receiver is
// reported as side 1 and a missing giver as side 0.
TEST_F(Trades, GiftsGoOneWay) {
  bag() = Json{{"0", plain(RED, 3)}};
  live()["gold"] = 10;
  EXPECT_EQ(give_to_player(*rig, id, CHAR, other_id, OTHER, 10, {{0, 1}}).why, std::nullopt);
  EXPECT_EQ(other()["gold"], 10);
  EXPECT_EQ(other()["inventory"], (Json{{"0", plain(RED, 1)}}));
  const TradeAnswer lost = give_to_player(*rig, id, CHAR, other_id, 42, 0, {{0, 1}});
  EXPECT_EQ(lost.why, trade::NOTICE_NOT_HERE);
  EXPECT_EQ(lost.who, 1);
  EXPECT_EQ(give_to_player(*rig, id, 42, other_id, OTHER, 0, {}).who, 0);
  // Only the first gift took from the stack of 3; the one to the missing receiver left it alone.
  EXPECT_EQ(bag()["0"]["qty"], 2);
}

}  // namespace
}  // namespace ks2::server::accounts
