// The duel rows over the real store and the players in play: a challenge (a body too short,
// out of the world, to a player not in play, on another map or out of reach, not stored, in
// prison, in a fight, or refusing challenges; from prison or a fight; each answered with its notice and no
// fight; a good one opening the duel for both sides), the challenge setting kept on the record in play, and a
// watch of a player's fight (the watch, the fight and its watchers; a watcher's order files nothing).
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "core/bytes.h"
#include "core/json.h"
#include "proto/messages.h"
#include "rules/encounters/tables.h"
#include "rules/guildwar/arena.h"
#include "rules/pvp/pvp.h"
#include "server/accounts/lifecycle.h"
#include "server/accounts/sentences.h"
#include "server/combat/constants.h"
#include "server/combat/encounters.h"
#include "server/serve/handlers/families.h"
#include "server/world/fights.h"
#include "tests/server/serve/serve_fixture.h"
#include "tests/support/skills_catalog.h"

namespace ks2::server::serve {
namespace {

using namespace test_fixture;
using namespace std::chrono_literals;
using accounts::test_fixture::CHAR;
using core::Json;
namespace ns = proto;
namespace pvp = rules::pvp;

constexpr std::int64_t FIELD = 1;
constexpr std::int64_t WALL = 3;          // neither falls nor strikes
constexpr std::uint32_t SCRIPTED = 4242;  // a character in play the store does not keep

core::Bytes word(std::uint32_t v) {
  return u32s({v});
}

struct Duels : ServeRig {
  ks2::test::SkillCatalog skills;
  Router router;
  std::optional<world::Fights> fights;
  std::string cd_identity = accounts::test_fixture::identity('b');
  std::int64_t cd = 0;

  void SetUp() override {
    ServeRig::SetUp();
    skills.write(Json::array());
    router.add(duel_rows());
    router.add(fight_rows());
    fights.emplace(*rig.store, random, players);
    ctx->fights = &*fights;
    players.enter({.character = CHAR, .name = "Ab", .spot = {FIELD, 1650, 1250}});
    cd = accounts::create_character(*rig.store, cd_identity, "Cd", 0, 0).at("id").get<std::int64_t>();
    players.enter({.character = cd, .name = "Cd", .spot = {FIELD, 1700, 1250}});
  }
  void TearDown() override {
    fights.reset();
    rig.advance(5.0);  // the saves a settlement waits on come in while the players stand
    rules::encounters::testing::reset();
    ServeRig::TearDown();
  }
  // Cd fights the field's wall.
  std::int64_t cd_fights() {
    put_json("monsters.json", Json{{"monsters", Json::array({Json{{"id", WALL},
                                                                  {"name", "Wall"},
                                                                  {"file", 103},
                                                                  {"level", 1},
                                                                  {"hp", 2000000000},
                                                                  {"atk", 0},
                                                                  {"spd", 1},
                                                                  {"exp", 10},
                                                                  {"def", 1000000}}})}});
    put_json("encounters.json", Json{{"zones", Json::array({Json{{"map", FIELD},
                                                                 {"monsters", Json::array({WALL})},
                                                                 {"distance", Json::array({100, 100})},
                                                                 {"level_range", Json::array({1, 1})},
                                                                 {"exp_floor", 1},
                                                                 {"exp_ceiling", 20}}})}});
    rules::encounters::testing::reset();
    combat::Party party = combat::roll_encounter(FIELD, 10, false, 1, false, &random);
    return fights->start({cd_identity, cd}, std::move(party), {}, world::FightClock::now(), 30s).id;
  }
  static std::optional<std::uint32_t> notice_of(const std::vector<Answer>& out) {
    const Answer* n = find(out, ns::OP_WORLD, ns::SUB_PVP_NOTICE);
    if (n == nullptr || n->body.size() < 8) return std::nullopt;
    return core::load_u32(n->body.data());
  }
};

// A challenge is judged from the server's own records: each refusal answers its notice and
// starts nothing; a good one opens the duel for both sides.
TEST_F(Duels, AChallengeIsRefusedWithItsNoticeOrOpensTheDuelForBoth) {
  struct Case {
    const char* what;
    core::Bytes body;
    void (*prep)(Duels&);
    Routed want;
    std::optional<std::int64_t> notice;  // nothing: no notice
    bool duel;
  };
  const Case cases[] = {
      {"a body of two bytes", {1, 0}, nullptr, Routed::SHORT, std::nullopt, false},
      {"at the roster", word(0), [](Duels& t) { t.session.stage = Stage::Roster; }, Routed::STAGE,
       std::nullopt, false},
      {"to a player not in play", word(9999), nullptr, Routed::SERVED, pvp::NOTICE_NOT_HERE, false},
      {"to oneself", word(CHAR), nullptr, Routed::SERVED, pvp::NOTICE_NOT_HERE, false},
      {"to a player on another map", word(0),
       [](Duels& t) {
         t.players.move(t.cd, {FIELD + 1, 1700, 1250}, 0.0);
       },
       Routed::SERVED, pvp::NOTICE_NOT_HERE, false},
      {"to a player out of reach", word(0),
       [](Duels& t) {
         t.players.move(t.cd, {FIELD, 1650 + 901, 1250}, 0.0);
       },
       Routed::SERVED, pvp::NOTICE_NOT_HERE, false},
      {"to a character of the world's script, not stored", word(SCRIPTED),
       [](Duels& t) {
         t.players.enter({.character = SCRIPTED, .name = "Sable", .spot = {FIELD, 1700, 1250}});
       },
       Routed::SERVED, pvp::NOTICE_REFUSED, false},
      {"from prison", word(0),
       [](Duels& t) { accounts::jail_character(*t.rig.store, t.id, CHAR, 600, 0, "test"); }, Routed::SERVED,
       pvp::NOTICE_PRISON, false},
      {"to a prisoner", word(0),
       [](Duels& t) { accounts::jail_character(*t.rig.store, t.cd_identity, t.cd, 600, 0, "test"); },
       Routed::SERVED, pvp::NOTICE_PRISONER, false},
      {"to a player in a fight", word(0), [](Duels& t) { t.cd_fights(); }, Routed::SERVED, pvp::NOTICE_BUSY,
       false},
      {"from a player in a fight", word(0), [](Duels& t) { t.players.find(CHAR)->fight = 77; },
       Routed::SERVED, pvp::NOTICE_SELF_BUSY, false},
      {"to a player who allows none", word(0), [](Duels& t) { t.players.find(t.cd)->challenges = false; },
       Routed::SERVED, pvp::NOTICE_CLOSED, false},
      {"to a player in reach", word(0), nullptr, Routed::SERVED, std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.prep) c.prep(*this);
    core::Bytes body = c.body;
    if (body.size() == 4 && core::load_u32(body.data()) == 0) body = word(static_cast<std::uint32_t>(cd));
    Routed why{};
    const std::vector<Answer> out = ask(router, ns::OP_WORLD, ns::SUB_PVP_CHALLENGE, body, &why);
    EXPECT_EQ(why, c.want);
    EXPECT_EQ(notice_of(out), c.notice ? std::optional(static_cast<std::uint32_t>(*c.notice)) : std::nullopt);
    const std::vector<Answer> theirs = players.take(cd);
    if (c.duel) {
      ASSERT_NE(find(out, ns::OP_ACTION, ns::SUB_FIGHT_START), nullptr);
      ASSERT_NE(find(theirs, ns::OP_ACTION, ns::SUB_FIGHT_START), nullptr) << "the challenged side is told";
      ASSERT_TRUE(fights->fight_of(CHAR));
      EXPECT_EQ(fights->fight_of(CHAR), fights->fight_of(cd));
    } else {
      EXPECT_EQ(find(out, ns::OP_ACTION, ns::SUB_FIGHT_START), nullptr);
      EXPECT_FALSE(fights->fight_of(CHAR)) << "no duel";
    }
    // Back to two players in reach, fighting nothing.
    session.stage = Stage::World;
    fights->drop(CHAR);
    fights->drop(cd);
    fights->tick(world::FightClock::now());
    players.find(CHAR)->fight.reset();
    players.find(cd)->fight.reset();
    players.find(cd)->challenges = true;
    players.move(cd, {FIELD, 1700, 1250}, 0.0);
    players.leave(SCRIPTED);
    accounts::release_character(*rig.store, id, CHAR);
    accounts::release_character(*rig.store, cd_identity, cd);
    players.take(CHAR);
    players.take(cd);
  }
}

// A duel's fight is drawn on the backdrop of the map it starts on; one on the Guild War's
// battleground on the war's own.
TEST_F(Duels, ADuelIsDrawnOnItsMapsBackdropAndTheWarsOnTheBattleground) {
  const struct {
    const char* what;
    std::int64_t map;
    std::uint32_t backdrop;
  } cases[] = {
      {"a field", FIELD, static_cast<std::uint32_t>(pvp::backdrop(FIELD))},
      {"the battleground", rules::guildwar::WAR_MAP, static_cast<std::uint32_t>(rules::guildwar::BACKDROP)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    players.move(CHAR, {c.map, 1650, 1250}, 0.0);
    players.move(cd, {c.map, 1700, 1250}, 0.0);
    const std::vector<Answer> out =
        ask(router, ns::OP_WORLD, ns::SUB_PVP_CHALLENGE, word(static_cast<std::uint32_t>(cd)));
    const Answer* start = find(out, ns::OP_ACTION, ns::SUB_FIGHT_START);
    ASSERT_NE(start, nullptr);
    ASSERT_GE(start->body.size(), 4U);
    EXPECT_EQ(core::load_u32(start->body.data()), c.backdrop);
    fights->drop(CHAR);
    fights->drop(cd);
    fights->tick(world::FightClock::now());
    players.find(CHAR)->fight.reset();
    players.find(cd)->fight.reset();
    accounts::release_character(*rig.store, id, CHAR);
    accounts::release_character(*rig.store, cd_identity, cd);
    players.take(CHAR);
    players.take(cd);
  }
}

// The setting is the character's own, kept on its record in play; a challenge of it is
// refused while it is off and fought once it is on again.
TEST_F(Duels, TheChallengeSettingIsKeptInPlay) {
  Routed why{};
  EXPECT_TRUE(ask(router, ns::OP_WORLD, ns::SUB_PVP_SETTING, word(0), &why).empty());
  EXPECT_EQ(why, Routed::SERVED);
  EXPECT_FALSE(players.find(CHAR)->challenges);
  ask(router, ns::OP_WORLD, ns::SUB_PVP_SETTING, word(1));
  EXPECT_TRUE(players.find(CHAR)->challenges);
}

// A watch of a player's fight: the watch mark, the fight and its watchers; the watcher's
// order through the fight rows files nothing, its acknowledgement is the fight's; a watch
// of a player fighting nothing answers its notice.
TEST_F(Duels, AWatcherSeesTheFightAndFilesNothing) {
  EXPECT_EQ(notice_of(ask(router, ns::OP_WORLD, ns::SUB_PVP_WATCH, word(static_cast<std::uint32_t>(cd)))),
            static_cast<std::uint32_t>(pvp::NOTICE_WATCH_NO_FIGHT));
  const std::int64_t f = cd_fights();
  const std::vector<Answer> out =
      ask(router, ns::OP_WORLD, ns::SUB_PVP_WATCH, word(static_cast<std::uint32_t>(cd)));
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].sub, ns::SUB_FIGHT_WATCH);
  EXPECT_EQ(out[1].sub, ns::SUB_FIGHT_START);
  EXPECT_EQ(out[2].sub, ns::SUB_FIGHT_WATCHERS);
  EXPECT_TRUE(fights->watches(f, CHAR));
  session.fight = f;
  Routed why{};
  EXPECT_TRUE(ask(router, ns::OP_ACTION, ns::SUB_FIGHT_ACTION, word(combat::CMD_ATTACK), &why).empty());
  EXPECT_EQ(why, Routed::SERVED);
  EXPECT_EQ(fights->round(f), 0) << "a watcher files nothing";
  ask(router, ns::OP_WORLD, ns::SUB_PVP_WATCH, word(0));
  EXPECT_FALSE(fights->watched_by(CHAR));
  fights->drop(cd);
}

// A fight admits MAX_WATCHERS watchers: the next watch is refused with NOTICE_WATCH_FULL and
// seats nothing; once one of them leaves, the watch is granted.
TEST_F(Duels, AFightWithTheMostWatchersItAdmitsRefusesTheNextWatch) {
  const std::int64_t f = cd_fights();
  std::vector<std::int64_t> seated;
  for (std::size_t i = 0; i < combat::MAX_WATCHERS; ++i) {
    const std::string who = accounts::test_fixture::identity(static_cast<char>('k' + i));
    const std::int64_t w =
        accounts::create_character(*rig.store, who, "Wa" + std::string(1, static_cast<char>('a' + i)), 0, 0)
            .at("id")
            .get<std::int64_t>();
    players.enter({.character = w, .name = "W", .spot = {FIELD, 1660, 1250}});
    fights->watch(f, {who, w});
    seated.push_back(w);
  }
  const auto watch = [&] {
    return ask(router, ns::OP_WORLD, ns::SUB_PVP_WATCH, word(static_cast<std::uint32_t>(cd)));
  };
  const std::vector<Answer> refused = watch();
  EXPECT_EQ(notice_of(refused), static_cast<std::uint32_t>(pvp::NOTICE_WATCH_FULL));
  EXPECT_EQ(find(refused, ns::OP_ACTION, ns::SUB_FIGHT_START), nullptr);
  EXPECT_FALSE(fights->watches(f, CHAR));
  ASSERT_TRUE(fights->unwatch(seated.front()));
  EXPECT_NE(find(watch(), ns::OP_ACTION, ns::SUB_FIGHT_START), nullptr);
  EXPECT_TRUE(fights->watches(f, CHAR));
  fights->drop(cd);
}

}  // namespace
}  // namespace ks2::server::serve
