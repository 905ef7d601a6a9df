// The church's requests through the router on a real character store, a real friend store in
// the test's folder and two players in play ("Ab", a man, and "Bo", a woman, on map 1 before
// the priest): short bodies, the wrong stage and a priest not talked to change nothing; a
// wedding with nobody in a party with the asker (whoever talks to the priest beside it), with
// the partner on another map, in a fight or refused by the pair test changes nothing; a wedding
// tells both, is kept by both stores after they are opened again, and is celebrated once each
// while its celebration runs; a one-sided divorce erases the pair's points and tells the
// partner, a mutual one with the spouse out of the party is refused.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "rules/friends/bonds.h"
#include "rules/friends/lists.h"
#include "rules/friends/store.h"
#include "rules/marriage/rules.h"
#include "rules/marriage/wire.h"
#include "rules/mentor/titles.h"
#include "rules/titles.h"
#include "server/accounts/character/lifecycle.h"
#include "server/accounts/character/titles.h"
#include "server/serve/handlers/families.h"
#include "server/world/marriages.h"
#include "server/world/parties.h"
#include "tests/server/serve/serve_fixture.h"

namespace ks2::server::serve {
namespace {

using namespace test_fixture;
using accounts::test_fixture::CHAR;
using core::Json;
namespace ns = proto;
namespace fr = rules::friends;
namespace mr = rules::marriage;

constexpr std::int64_t PRIEST = mr::WEDDING_PRIEST, PRIESTESS = mr::PRIESTESS;

struct Church : ServeRig {
  Router router;
  std::unique_ptr<fr::FriendStore> friends;
  std::string bo_id = accounts::test_fixture::identity('b');
  std::int64_t bo = 0;
  Session her;

  void SetUp() override {
    ServeRig::SetUp();
    put_json("npcs.json", Json::parse(R"({"npcs": [
      {"id": 320, "map": "Map001", "x": 1650, "y": 1250, "dialogue": {"nodes": {"a": {"choices": [
        {"marry": true}, {"divorce": "mutual"}, {"divorce": "alone"}]}}}},
      {"id": 321, "map": "Map001", "x": 1700, "y": 1250, "dialogue": {"nodes": {"a": {"choices": [
        {"celebrate": true}]}}}},
      {"id": 342, "map": "Map001", "x": 1450, "y": 1250, "dialogue": {"nodes": {"a": {"choices": [
        {"gems": "imbue"}]}}}}]})"));
    rules::npcgate::testing::reset();
    put_json("titles.json", Json::parse(R"({"titles": [
      {"id": 920, "name": "Husband", "spouse": true}, {"id": 921, "name": "Wife", "spouse": true}]})"));
    rules::titles::testing::reset();
    router.add(marriage_rows());
    bo = accounts::create_character(*rig, bo_id, "Bo", 0, 1)["id"].get<std::int64_t>();
    bag()["5"] = Json{{"type", mr::RING}, {"qty", 1}};
    open_friends();
    // Buddies both ways at the top of their friendship.
    fr::add(*friends, CHAR, bo);
    fr::add(*friends, bo, CHAR);
    fr::grant_points(*friends, CHAR, bo, fr::FRIENDSHIP_MAX);
    players.enter({.character = CHAR, .account = 1, .name = "Ab", .spot = {1, 1650, 1250}});
    session.talk = PRIEST;
    her = session;
    her.identity = bo_id;
    her.character = bo;
  }
  void TearDown() override {
    ServeRig::TearDown();
    rules::titles::testing::reset();
  }
  void open_friends() {
    if (friends) friends->flush();
    friends.reset();
    friends =
        std::make_unique<fr::FriendStore>(fr::Settings{.path = dir / "friends.json", .save_delay = 0.0});
    ctx->stores.friends = friends.get();
  }
  // Bo in play on `map`, talking to the priest beside Ab; in a party with him when `party`.
  void bo_beside(std::int64_t map = 1, bool party = true) {
    players.enter({.character = bo, .account = 2, .name = "Bo", .spot = {map, 1660, 1250}});
    for (const std::int64_t c : {CHAR, bo}) players.find(c)->talk = PRIEST;
    if (!party) return;
    world::Parties& parties = players.parties();
    if (!parties.in_party(CHAR)) (void)parties.create(players, {.id = CHAR, .name = "Ab"});
    (void)parties.invite(players, CHAR, {.id = bo, .gender = 1, .name = "Bo"});
    (void)players.take(CHAR);
    (void)players.take(bo);
  }

  std::vector<Answer> as(Session& who, std::uint16_t sub, core::Bytes body, Routed* why = nullptr) {
    ctx->out.take();
    const Routed r = router.dispatch(who, *ctx, proto::QKFrame(proto::SERVER_ACK, sub, ns::OP_WORLD, body));
    if (why) *why = r;
    return ctx->out.take();
  }
  // The marriage results among `out`, in order.
  static std::vector<mr::Result> results(const std::vector<Answer>& out) {
    std::vector<mr::Result> got;
    for (const Answer& a : out)
      if (a.op == ns::OP_WORLD && a.sub == ns::SUB_MARRY_RESULT) got.push_back(mr::parse_result(a.body));
    return got;
  }
  static std::vector<std::uint32_t> spouses(const std::vector<Answer>& out) {
    std::vector<std::uint32_t> got;
    for (const Answer& a : out)
      if (a.op == ns::OP_WORLD && a.sub == ns::SUB_SPOUSE) got.push_back(mr::parse_spouse(a.body).first);
    return got;
  }
  static std::size_t count(const std::vector<Answer>& out, std::uint16_t sub) {
    std::size_t n = 0;
    for (const Answer& a : out) n += a.op == ns::OP_WORLD && a.sub == sub;
    return n;
  }
  std::vector<Answer> marry(Routed* why = nullptr) { return as(session, ns::SUB_MARRY, u32s({PRIEST}), why); }
  std::vector<std::int64_t> titles_of(const std::string& who, std::int64_t c) {
    return accounts::held_titles(*rig->record(who, c));
  }
  // What the stores hold of the pair: married, its points, Ab's and Bo's titles.
  std::tuple<bool, std::int64_t, std::vector<std::int64_t>, std::vector<std::int64_t>> held() {
    return {fr::married(*friends, CHAR, bo), fr::friendship(*friends, CHAR, bo), titles_of(id, CHAR),
            titles_of(bo_id, bo)};
  }
};

// Each row: a body too short, out of its stage, at an NPC not talked to; nothing changes and
// only the gate's refusal is answered (WRONG_NPC).
TEST_F(Church, RowsRefuseShortBodiesTheWrongStageAndAnotherNpc) {
  bo_beside();
  const auto before = held();
  const struct Case {
    const char* what;
    std::uint16_t sub;
    core::Bytes body;
    Stage stage;
    std::optional<std::int64_t> talk;
    Routed routed;
  } cases[] = {
      {"a short wedding", ns::SUB_MARRY, {1, 2, 3}, Stage::World, PRIEST, Routed::SHORT},
      {"a short cheer", ns::SUB_CELEBRATE, {1, 2, 3}, Stage::World, PRIESTESS, Routed::SHORT},
      {"a short divorce", ns::SUB_DIVORCE, u32s({PRIEST}), Stage::World, PRIEST, Routed::SHORT},
      {"a wedding at the roster", ns::SUB_MARRY, u32s({PRIEST}), Stage::Roster, PRIEST, Routed::STAGE},
      {"a divorce at the roster", ns::SUB_DIVORCE, mr::divorce_body(PRIEST, 0), Stage::Roster, PRIEST,
       Routed::STAGE},
      {"a wedding at the gem master", ns::SUB_MARRY, u32s({GEM_MASTER}), Stage::World, GEM_MASTER,
       Routed::NPC},
      {"a wedding naming another", ns::SUB_MARRY, u32s({PRIESTESS}), Stage::World, PRIEST, Routed::NPC},
      {"a wedding at the Priestess", ns::SUB_MARRY, u32s({PRIESTESS}), Stage::World, PRIESTESS, Routed::NPC},
      {"a wedding talking to nobody", ns::SUB_MARRY, u32s({PRIEST}), Stage::World, std::nullopt, Routed::NPC},
      {"a cheer at the priest", ns::SUB_CELEBRATE, u32s({PRIEST}), Stage::World, PRIEST, Routed::NPC},
  };
  for (const Case& c : cases) {
    session.stage = c.stage;
    session.talk = c.talk;
    Routed why{};
    const auto out = as(session, c.sub, c.body, &why);
    EXPECT_EQ(why, c.routed) << c.what;
    if (c.routed == Routed::NPC) {
      EXPECT_EQ(results(out), (std::vector<mr::Result>{{mr::WRONG_NPC, 0, ""}})) << c.what;
    } else {
      EXPECT_TRUE(out.empty()) << c.what;
    }
  }
  EXPECT_EQ(held(), before);
  EXPECT_TRUE(players.take(bo).empty());
}

// Every refusal answers the asker alone, names the partner only where its line does, and
// leaves both stores as they were.
TEST_F(Church, RefusedWeddingsChangeNothing) {
  const Json ringed = bag();
  const auto gender = [&](int g) { (*rig->record(bo_id, bo))["gender"] = g; };
  const struct Case {
    const char* what;
    std::function<void()> set, undo;
    mr::Result answer;
  } cases[] = {
      {"nobody in play beside him (Bo stored, not in play)", [] {}, [] {}, {mr::NO_PARTY, 0, ""}},
      {"Bo at the priest beside him, in no party with him",
       [&] { bo_beside(1, false); },
       [&] { players.leave(bo); },
       {mr::NO_PARTY, 0, ""}},
      {"Bo in play on another map", [&] { bo_beside(2); }, [&] { players.leave(bo); }, {mr::NOT_HERE, 0, ""}},
      {"Bo beside him, he in a fight",
       [&] { bo_beside(), session.fight = 77; },
       [&] { players.leave(bo), session.fight.reset(); },
       {mr::IN_BATTLE, 0, ""}},
      {"no ring",
       [&] { bo_beside(), bag() = Json::object(); },
       [&] { players.leave(bo), bag() = ringed; },
       {mr::NO_RING, 0, ""}},
      {"a point short of the top",
       [&] { bo_beside(), fr::grant_points(*friends, CHAR, bo, -1); },
       [&] { players.leave(bo), fr::grant_points(*friends, CHAR, bo, 1); },
       {mr::NOT_CLOSE, static_cast<std::uint32_t>(bo), "Bo"}},
      {"Bo blocks him",
       [&] { bo_beside(), fr::block(*friends, bo, CHAR); },
       [&] { players.leave(bo), fr::unblock(*friends, bo, CHAR); },
       {mr::NOT_CLOSE, static_cast<std::uint32_t>(bo), "Bo"}},
      {"one gender",
       [&] { bo_beside(), gender(0); },
       [&] { players.leave(bo), gender(1); },
       {mr::SAME_GENDER, 0, ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.set();
    const auto before = held();
    const auto out = marry();
    EXPECT_EQ(results(out), std::vector<mr::Result>{c.answer});
    EXPECT_EQ(out.size(), 1u);
    EXPECT_EQ(held(), before);
    EXPECT_TRUE(players.take(bo).empty()) << "the partner is told nothing";
    c.undo();
  }
  // With every condition met the same request weds them: none of the refusals stood alone.
  bo_beside();
  EXPECT_EQ(results(marry()).front().code, static_cast<std::uint32_t>(mr::OK));
}

// A wedding: both told, the fireworks on the priest's map, the titles, the announcement and the
// celebration; kept by both stores opened again; a second is refused; each cheers once while
// the celebration runs, and nobody once it is over.
TEST_F(Church, AWeddingIsToldKeptAndCelebratedOnce) {
  bo_beside();
  const std::int64_t cy_id =
      accounts::create_character(*rig, accounts::test_fixture::identity('c'), "Cy", 0, 1)["id"]
          .get<std::int64_t>();
  const std::int64_t di_id =
      accounts::create_character(*rig, accounts::test_fixture::identity('d'), "Di", 0, 0)["id"]
          .get<std::int64_t>();
  players.enter({.character = cy_id, .name = "Cy", .spot = {1, 1700, 1250}});
  players.enter({.character = di_id, .name = "Di", .spot = {2, 100, 100}});
  const auto mine = marry();
  EXPECT_EQ(results(mine), (std::vector<mr::Result>{{mr::OK, static_cast<std::uint32_t>(bo), "Bo"}}));
  EXPECT_EQ(spouses(mine), std::vector<std::uint32_t>{static_cast<std::uint32_t>(bo)});
  EXPECT_EQ(count(mine, ns::SUB_FIREWORKS), 2 * mr::FIREWORK_BANKS.size()) << "every bank at both";
  EXPECT_EQ(count(mine, ns::SUB_WEDDING), 1u);
  const auto hers = players.take(bo);
  EXPECT_EQ(results(hers), (std::vector<mr::Result>{{mr::OK, CHAR, "Ab"}}));
  EXPECT_EQ(spouses(hers), std::vector<std::uint32_t>{CHAR});
  const Answer* titles = find(hers, ns::OP_STATUS_TABLE, ns::SUB_TITLES);
  ASSERT_NE(titles, nullptr);
  EXPECT_EQ(rules::mentor::parse_titles(titles->body).first, static_cast<std::uint32_t>(mr::WIFE_TITLE))
      << "worn at once by one who wore none";
  const auto cy = players.take(cy_id), di = players.take(di_id);
  EXPECT_EQ(count(cy, ns::SUB_FIREWORKS), 2 * mr::FIREWORK_BANKS.size()) << "on the priest's map";
  EXPECT_EQ(count(di, ns::SUB_FIREWORKS), 0u) << "another map sees none";
  for (const auto* told : {&cy, &di}) {
    EXPECT_EQ(count(*told, ns::SUB_WEDDING), 1u) << "everyone in play hears of the celebration";
    EXPECT_NE(find(*told, ns::OP_CHAT, ns::SUB_CHAT_LINE), nullptr) << "and of the wedding";
  }

  // Both stores opened again still hold the marriage and the titles.
  open_friends();
  reopen(nullptr);
  ctx->stores.friends = friends.get();
  EXPECT_TRUE(fr::married(*friends, CHAR, bo));
  EXPECT_EQ(fr::level_of(*friends, CHAR, bo), fr::LOVER);
  EXPECT_EQ(titles_of(id, CHAR), std::vector<std::int64_t>{mr::HUSBAND_TITLE});
  EXPECT_EQ(titles_of(bo_id, bo), std::vector<std::int64_t>{mr::WIFE_TITLE});
  EXPECT_EQ(results(marry()).front().code, static_cast<std::uint32_t>(mr::MARRIED));

  // The cheers, each once; Cy's firework lights where she stands for her map.
  her.talk = PRIESTESS;
  Session cy_s = session;
  cy_s.identity = accounts::test_fixture::identity('c');
  cy_s.character = cy_id;
  cy_s.talk = PRIESTESS;
  (void)players.take(bo);
  const auto cheer = as(cy_s, ns::SUB_CELEBRATE, u32s({PRIESTESS}));
  EXPECT_TRUE(results(cheer).empty());
  const Answer* lit = find(cheer, ns::OP_WORLD, ns::SUB_FIREWORKS);
  ASSERT_NE(lit, nullptr);
  EXPECT_EQ(count(cheer, ns::SUB_FIREWORKS), 1u);
  EXPECT_EQ(word_at(lit->body, 8), 1700u) << "where she stands";
  EXPECT_EQ(count(players.take(bo), ns::SUB_FIREWORKS), 1u);
  EXPECT_EQ(results(as(cy_s, ns::SUB_CELEBRATE, u32s({PRIESTESS}))),
            (std::vector<mr::Result>{{mr::CELEBRATED, 0, ""}}));
  EXPECT_TRUE(results(as(her, ns::SUB_CELEBRATE, u32s({PRIESTESS}))).empty()) << "hers is her own";

  // The entry tells the spouse and the celebration left; past its end, neither cheer nor WEDDING.
  const world::marriages::Reach r{*rig, *friends, players, ctx->clock.now()};
  EXPECT_EQ(spouses(world::marriages::entry(r, bo)), std::vector<std::uint32_t>{CHAR});
  EXPECT_EQ(count(world::marriages::entry(r, bo), ns::SUB_WEDDING), 1u);
  rig.loop.advance(mr::CELEBRATE_SECONDS);
  session.talk = PRIESTESS;
  EXPECT_EQ(results(as(session, ns::SUB_CELEBRATE, u32s({PRIESTESS}))),
            (std::vector<mr::Result>{{mr::NO_WEDDING, 0, ""}}));
  const world::marriages::Reach later{*rig, *friends, players, ctx->clock.now()};
  EXPECT_EQ(count(world::marriages::entry(later, bo), ns::SUB_WEDDING), 0u);
}

// The divorces: none without a marriage, a mutual one needs the spouse in the party, a
// one-sided one erases the points, takes both titles back and tells the spouse.
TEST_F(Church, DivorcesEndTheStoredMarriage) {
  EXPECT_EQ(results(as(session, ns::SUB_DIVORCE, mr::divorce_body(PRIEST, mr::DIVORCE_ONE_SIDED))),
            (std::vector<mr::Result>{{mr::NOT_MARRIED, 0, ""}}));
  bo_beside();
  ASSERT_EQ(results(marry()).front().code, static_cast<std::uint32_t>(mr::OK));
  (void)players.take(bo);
  // He breaks the party up; she still talks to the priest beside him.
  (void)players.parties().leave(players, CHAR);
  (void)players.take(bo);
  const auto before = held();
  EXPECT_EQ(results(as(session, ns::SUB_DIVORCE, mr::divorce_body(PRIEST, mr::DIVORCE_MUTUAL))),
            (std::vector<mr::Result>{{mr::NOT_IN_PARTY, static_cast<std::uint32_t>(bo), "Bo"}}));
  EXPECT_EQ(held(), before);

  const auto mine = as(session, ns::SUB_DIVORCE, mr::divorce_body(PRIEST, mr::DIVORCE_ONE_SIDED));
  EXPECT_EQ(results(mine),
            (std::vector<mr::Result>{{mr::DIVORCED_ALONE, static_cast<std::uint32_t>(bo), "Bo"}}));
  EXPECT_EQ(spouses(mine), std::vector<std::uint32_t>{0});
  const auto hers = players.take(bo);
  EXPECT_EQ(results(hers), (std::vector<mr::Result>{{mr::DIVORCED_YOU, CHAR, "Ab"}}));
  EXPECT_EQ(spouses(hers), std::vector<std::uint32_t>{0});
  open_friends();
  EXPECT_FALSE(fr::married(*friends, CHAR, bo));
  EXPECT_EQ(fr::friendship(*friends, CHAR, bo), 0);
  EXPECT_TRUE(titles_of(id, CHAR).empty());
  EXPECT_TRUE(titles_of(bo_id, bo).empty());
}

// A mutual divorce with the spouse beside keeps the points; both are told.
TEST_F(Church, AMutualDivorceKeepsThePoints) {
  bo_beside();
  ASSERT_EQ(results(marry()).front().code, static_cast<std::uint32_t>(mr::OK));
  (void)players.take(bo);
  EXPECT_EQ(results(as(session, ns::SUB_DIVORCE, mr::divorce_body(PRIEST, mr::DIVORCE_MUTUAL))),
            (std::vector<mr::Result>{{mr::DIVORCED_MUTUAL, static_cast<std::uint32_t>(bo), "Bo"}}));
  EXPECT_EQ(results(players.take(bo)), (std::vector<mr::Result>{{mr::DIVORCED_MUTUAL, CHAR, "Ab"}}));
  EXPECT_FALSE(fr::married(*friends, CHAR, bo));
  EXPECT_EQ(fr::friendship(*friends, CHAR, bo), fr::FRIENDSHIP_MAX);
}

}  // namespace
}  // namespace ks2::server::serve
