// A connection's entry and log-off through the server library alone, with no socket: a
// stored character's entry pushes come in their order (the pact and the events first, the
// season word, the stored gold and the friend lists last, the pet table only at the first
// entry since the seat, the gold figure always the stored one), the mailbox and the friend
// messages follow at the tick once due, the entry tells the stored Vault, reserve and shape,
// the log-off tells a friend in play that the character left, and the season flags word
// follows the seasons' windows on the server's clock, told again only when it moved.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <utility>
#include <vector>

#include "proto/bodies.h"
#include "rules/bank.h"
#include "rules/common/seasonal.h"
#include "rules/friends/lists.h"
#include "rules/friends/store.h"
#include "rules/gems/wire.h"
#include "rules/holy/wire.h"
#include "server/accounts/character/lifecycle.h"
#include "server/accounts/store/record.h"
#include "server/serve/connection.h"
#include "server/serve/entry.h"
#include "tests/server/accounts/pet_record.h"
#include "tests/server/serve/serve_fixture.h"
#include "tests/support/temp_dir.h"

namespace ks2::server::serve {
namespace {

namespace ns = proto;
namespace fr = rules::friends;
using namespace test_fixture;
using accounts::test_fixture::CHAR;
using core::Json;
using std::chrono::seconds;

constexpr std::int64_t BO = 3;
using Key = std::pair<std::uint16_t, std::uint16_t>;

struct ConversationEntry : ServeRig {
  OnlineAccounts online;
  std::unique_ptr<fr::FriendStore> friends;
  void SetUp() override {
    ServeRig::SetUp();
    accounts::create_character(*rig, accounts::test_fixture::identity('b'), "Bo", 0, 0);
    friends =
        std::make_unique<fr::FriendStore>(fr::Settings{.path = dir / "friends.json", .save_delay = 0.0});
    ctx->stores.friends = friends.get();
  }
  std::unique_ptr<Connection> seated() {
    auto c = std::make_unique<Connection>(*ctx, "127.0.0.1", online, std::chrono::milliseconds(0));
    c->session() = session;
    c->seat({.character = CHAR, .account = 1, .name = "Ab", .spot = {1, 1650, 1250}, .moved_at = 0});
    return c;
  }
  static std::vector<Key> keys(const std::vector<Answer>& out) {
    std::vector<Key> k;
    for (const Answer& a : out) k.emplace_back(a.op, a.sub);
    return k;
  }
  static bool has(const std::vector<Answer>& out, Key key) { return std::ranges::count(keys(out), key) > 0; }
};

TEST_F(ConversationEntry, AStoredCharactersEntryPushesComeInTheirOrder) {
  live()["gold"] = 1234;
  auto c = seated();
  const auto now = ConnectionClock::now();
  const std::vector<Answer> first = c->entered(now);
  const std::vector<Key> got = keys(first);
  ASSERT_GE(got.size(), 6u);
  EXPECT_EQ(got[0], Key(ns::OP_QUEST, ns::SUB_MENTOR_STATE));
  EXPECT_EQ(got[1], Key(ns::OP_WORLD, ns::SUB_EVENT_STATE));
  // The stored figures close the entry: the season, the gold, the friend lists, the pets.
  const auto season = std::ranges::find(got, Key(ns::OP_WORLD, ns::SUB_SEASON));
  ASSERT_NE(season, got.end());
  const std::vector<Key> tail(season, got.end());
  ASSERT_GE(tail.size(), 4u);
  EXPECT_EQ(tail[1], Key(ns::OP_VITALS, ns::SUB_VITALS_GOLD));
  EXPECT_EQ(tail[2], Key(ns::OP_WORLD, ns::SUB_FRIEND_LIST));
  EXPECT_EQ(tail[3], Key(ns::OP_STATUS_TABLE, ns::SUB_PET_LIST));
  const Answer& gold = first[static_cast<std::size_t>(season - got.begin()) + 1];
  EXPECT_EQ(word_at(gold.body, 0), 1234u) << "the gold the store holds";
  EXPECT_FALSE(has(first, {ns::OP_WORLD, ns::SUB_FRIEND_MAIL})) << "the friend messages wait for the tick";

  const std::vector<Answer> ticked = c->tick(now);
  EXPECT_TRUE(has(ticked, {ns::OP_WORLD, ns::SUB_FRIEND_MAIL}));
  EXPECT_FALSE(has(c->tick(now), {ns::OP_WORLD, ns::SUB_FRIEND_MAIL})) << "told once an entry";

  const std::vector<Answer> again = c->entered(now + seconds(1));
  EXPECT_EQ(keys(again)[0], Key(ns::OP_QUEST, ns::SUB_MENTOR_STATE));
  EXPECT_TRUE(has(again, {ns::OP_VITALS, ns::SUB_VITALS_GOLD}));
  EXPECT_FALSE(has(again, {ns::OP_STATUS_TABLE, ns::SUB_PET_LIST})) << "the pets go at the first entry";
}

// Every push of the pet table hands each pet what its point ladder owes it first: the
// entry's push and the one after a fight alike.
TEST_F(ConversationEntry, ThePetTablePushesSettleTheLaddersPoints) {
  Json pup = accounts::test_fixture::plain_pet(1);
  pup["level"] = 10;
  pup["unspent_points"] = 0;
  live()["pets"] = Json::array({pup});
  auto c = seated();
  ASSERT_TRUE(has(c->entered(ConnectionClock::now()), {ns::OP_STATUS_TABLE, ns::SUB_PET_LIST}));
  EXPECT_EQ(live()["pets"][0]["unspent_points"], 40) << "4 a level at level 10";
  live()["pets"][0]["level"] = 11;
  ASSERT_TRUE(has(c->fight_settled(), {ns::OP_STATUS_TABLE, ns::SUB_PET_LIST}));
  EXPECT_EQ(live()["pets"][0]["unspent_points"], 44);
}

// The entry tells what the stored record holds of the Vault (its saved gold, its pieces with
// their seated gems and Holy lines in the push's tail), the reserve and the shape worn.
TEST_F(ConversationEntry, TheEntryTellsTheVaultTheReserveAndTheShapeAsStored) {
  live()["bank"] = Json{{"gold", 700},
                        {"items",
                         {{"4", {{"type", 30001}, {"qty", 1}, {"gems", {11, 12}}}},
                          {"7", {{"type", 30002}, {"qty", 1}, {"holy", {{"base", {{"b", "str", 9}}}}}}}}}};
  live()["reserve"] = Json{{"hp", 300}, {"hp_cap", 500}, {"mp", 40}, {"mp_cap", 90}};
  live()["shape"] = Json{{"item", 50001}, {"file", 321}, {"until", rig.loop.clock().now() + 600.0}};
  auto c = seated();
  const std::vector<Answer> out = c->entered(ConnectionClock::now());
  const Answer* vault = find(out, ns::OP_STATUS, ns::SUB_BANK_STATE);
  ASSERT_NE(vault, nullptr);
  const auto state = rules::bank::parse_state(vault->body);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->code, rules::bank::CODE_OK);
  EXPECT_EQ(state->gold, 700u);
  EXPECT_EQ(state->rows.size(), 2u);
  core::ByteReader tail(core::ByteView(vault->body).subspan(state->tail_at));
  const core::ByteView sockets = tail.bytes(tail.u32());
  const core::ByteView lines = tail.bytes(tail.u32());
  EXPECT_EQ(rules::gems::parse_sockets(sockets).first.at(4), (std::vector<std::uint32_t>{11, 12}));
  EXPECT_EQ(rules::holy::parse_lines(lines).first.at(7)["base"].dump(), R"([["b","str",9]])");
  const Answer* reserve = find(out, ns::OP_STATUS, ns::SUB_RESERVE);
  ASSERT_NE(reserve, nullptr);
  EXPECT_EQ(proto::read_reserve(reserve->body), (proto::Reserve{300, 500, 40, 90}));
  const Answer* shape = find(out, ns::OP_STATUS, ns::SUB_SHAPE);
  ASSERT_NE(shape, nullptr);
  const auto worn = proto::read_shape(shape->body);
  ASSERT_TRUE(worn);
  EXPECT_EQ(std::pair(worn->file, worn->item), std::pair(321u, 50001u));
  EXPECT_GT(worn->seconds, 0u);
}

TEST_F(ConversationEntry, TheLogOffTellsAFriendInPlay) {
  players.enter({.character = BO, .name = "Bo", .spot = {1, 1650, 1250}});
  ASSERT_EQ(fr::add(*friends, BO, CHAR), fr::ADDED);
  auto c = seated();
  EXPECT_TRUE(has(players.take(BO), {ns::OP_WORLD, ns::SUB_FRIEND_LIST})) << "told the character came";
  c->entered(ConnectionClock::now());
  (void)players.take(BO);
  c->log_off();
  EXPECT_FALSE(players.in_play(CHAR));
  EXPECT_TRUE(has(players.take(BO), {ns::OP_WORLD, ns::SUB_FRIEND_LIST})) << "told the character left";
}

// The gold figure is the stored one at every push, whatever moved it meanwhile, and 0 for a
// character the store lacks.
TEST_F(ConversationEntry, TheGoldFigureIsTheStoredGoldAtEveryPush) {
  live()["gold"] = 500;
  const Answer told = gold_figure(*ctx, session.identity, CHAR);
  EXPECT_EQ(told.op, ns::OP_VITALS);
  EXPECT_EQ(told.sub, ns::SUB_VITALS_GOLD);
  EXPECT_EQ(word_at(told.body, 0), 500u);
  live()["gold"] = 750;  // what a settlement or a trade paid in meanwhile
  EXPECT_EQ(word_at(gold_figure(*ctx, session.identity, CHAR).body, 0), 750u);
  EXPECT_EQ(word_at(gold_figure(*ctx, session.identity, 999).body, 0), 0u);
}

// Unix seconds at noon UTC of a date (the morning of the same date in the server's zone).
double noon(int year, int month, int day) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = 12;
  return static_cast<double>(timegm(&t));
}

TEST_F(ConversationEntry, TheSeasonWordFollowsTheWindowsAndIsToldWhenItChanges) {
  test::ScopedEnv unforced("KS2_SEASON_FORCE", std::nullopt);
  auto c = seated();
  const auto at = [&](int year, int month, int day) { rig.loop.fake_clock().set(noon(year, month, day)); };
  at(2026, 12, 15);
  EXPECT_FALSE(c->season_changed()) << "nothing told before the entry";
  at(2026, 10, 15);
  const std::vector<Answer> entry = c->entered(ConnectionClock::now());
  const Answer* told = find(entry, ns::OP_WORLD, ns::SUB_SEASON);
  ASSERT_NE(told, nullptr);
  EXPECT_EQ(rules::seasonal::parse_body(told->body), 0u);
  struct Moment {
    int year, month, day;
    std::optional<std::uint32_t> told;
  };
  const std::vector<Moment> moments{
      {2026, 10, 16, std::nullopt}, {2026, 11, 30, 1u}, {2026, 12, 15, 3u},
      {2026, 12, 16, std::nullopt}, {2027, 1, 7, 1u},   {2027, 2, 1, 0u},
  };
  for (const Moment& m : moments) {
    SCOPED_TRACE(::testing::Message() << m.year << "-" << m.month << "-" << m.day);
    at(m.year, m.month, m.day);
    const auto push = c->season_changed();
    ASSERT_EQ(push.has_value(), m.told.has_value());
    if (push) {
      EXPECT_EQ(rules::seasonal::parse_body(push->body), *m.told);
    }
  }
}

}  // namespace
}  // namespace ks2::server::serve
