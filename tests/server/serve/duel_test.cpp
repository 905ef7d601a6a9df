// The duel rows over the real store and the players in play: a challenge (a body too short,
// out of the world, to a player not in play, on another map or out of reach, not stored, in
// prison, in a fight, or refusing challenges; from prison or a fight; each answered with its notice and no
// fight; a good one opening the duel for both sides), the backdrop it is drawn on, parties dueling side
// against side (the leader's challenge alone, the points over each loser, one who fled a player kill told
// so), the challenge setting kept on the record in play, and a watch of a player's fight (the watch, the
// fight and its watchers; a watcher's order files nothing).
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "core/bytes.h"
#include "core/json.h"
#include "proto/messages.h"
#include "proto/requests/battle.h"
#include "rules/chat/chat.h"
#include "rules/encounters/tables.h"
#include "rules/guildwar/arena.h"
#include "rules/prison/cells.h"
#include "rules/prison/sentence.h"
#include "rules/pvp/pvp.h"
#include "rules/pvpboard/board.h"
#include "server/accounts/character/lifecycle.h"
#include "server/accounts/character/sentences.h"
#include "server/combat/constants.h"
#include "server/combat/encounters.h"
#include "server/serve/handlers/families.h"
#include "server/world/duels.h"
#include "server/world/fights.h"
#include "server/world/parties.h"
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

// A duel's fight is drawn on the wild-fight backdrop the map's encounter table names, else
// on its town's, else on the home town's; one on the Guild War's battleground on the war's own.
TEST_F(Duels, ADuelIsDrawnOnItsMapsBackdropAndTheWarsOnTheBattleground) {
  constexpr std::int64_t TOWN = 2, WILD_PLAIN = 6;
  put_json("encounters.json", Json::parse(R"({"zones": [{"map": 1, "fight_bg": 7}, {"map": 6}]})"));
  rules::encounters::testing::reset();
  const struct {
    const char* what;
    std::int64_t map;
    std::uint32_t backdrop;
  } cases[] = {
      {"a wild map whose table names backdrop 7", FIELD, 7},
      {"a wild map whose table names none: the home town's", WILD_PLAIN, 18},
      {"the town of map 2, no wild table", TOWN, 19},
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

// Parties duel side against side: a member that does not lead is refused NOTICE_NOT_LEADER,
// a challenge of one's own party NOTICE_OWN_PARTY; a leader's challenge of a party's member
// fights the leader's party against the clicked player's, its leader first, a member who
// allows no challenges staying out. Fled out of a duel counted in the arena, the losing side
// pays each winner its leader's points and a member's.
struct PartyDuels : Duels {
  std::optional<rules::pvpboard::Board> board;
  std::int64_t ef = 0, gh = 0, ij = 0;
  std::string ef_id = accounts::test_fixture::identity('c'), gh_id = accounts::test_fixture::identity('d'),
              ij_id = accounts::test_fixture::identity('e');
  void SetUp() override {
    Duels::SetUp();
    board.emplace(dir / "pvp_board.json");
    const auto make = [&](const std::string& who, const char* name, std::int64_t x) {
      const std::int64_t c =
          accounts::create_character(*rig.store, who, name, 0, 0).at("id").get<std::int64_t>();
      players.enter({.character = c, .name = name, .spot = {FIELD, x, 1250}});
      return c;
    };
    ef = make(ef_id, "Ef", 1660);
    gh = make(gh_id, "Gh", 1710);
    ij = make(ij_id, "Ij", 1720);
  }
  void TearDown() override {
    board.reset();
    Duels::TearDown();
  }
  world::DuelHall hall() {
    return {.chars = *rig.store, .players = players, .fights = *fights, .random = random, .board = &*board};
  }
  // `lead` leads a party of `members`.
  void party(std::int64_t lead, std::initializer_list<std::int64_t> members) {
    world::Parties& p = players.parties();
    (void)p.create(players, {.id = lead, .name = players.find(lead)->name});
    for (const std::int64_t m : members)
      (void)p.invite(players, lead, {.id = m, .name = players.find(m)->name});
  }
  std::vector<Answer> challenge(std::int64_t from, std::int64_t target) {
    const std::string who = from == CHAR ? id : from == ef ? ef_id : from == cd ? cd_identity : gh_id;
    return world::challenge(hall(), who, from, target, world::FightClock::now(), 30s);
  }
  // The duel notices told to `who` waiting in play: (code, value).
  std::vector<std::pair<std::uint32_t, std::uint32_t>> notices(std::int64_t who) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> got;
    for (const Answer& a : players.take(who))
      if (a.op == ns::OP_WORLD && a.sub == ns::SUB_PVP_NOTICE && a.body.size() >= 8)
        got.emplace_back(core::load_u32(a.body.data()), core::load_u32(a.body.data() + 4));
    return got;
  }
  static proto::requests::FightOrder flee() {
    core::ByteWriter w;
    for (std::size_t i = 0; i < combat::DEFAULT_ORDER.size(); ++i)
      w.u32(i == combat::O_CMD ? static_cast<std::uint32_t>(combat::CMD_FLEE) : combat::DEFAULT_ORDER[i]);
    return proto::requests::read_fight_order(w.take()).value();
  }
  void settle_out() {
    for (int i = 0; i < 4; ++i) {
      rig.advance(5.0);
      fights->tick(world::FightClock::now() + 100s);
    }
  }
};

TEST_F(PartyDuels, OnlyALeaderChallengesAndNeverItsOwnParty) {
  const struct {
    const char* what;
    std::int64_t lead;
    std::vector<std::int64_t> members;
    std::uint32_t notice;
  } cases[] = {
      {"Ab a member of Ef's party", ef, {CHAR}, pvp::NOTICE_NOT_LEADER},
      {"Cd in Ab's own party", CHAR, {cd}, pvp::NOTICE_OWN_PARTY},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    world::Parties& p = players.parties();
    (void)p.create(players, {.id = c.lead, .name = "Lead"});
    for (const std::int64_t m : c.members) (void)p.invite(players, c.lead, {.id = m, .name = "M"});
    const std::vector<Answer> out = challenge(CHAR, cd);
    EXPECT_EQ(notice_of(out), c.notice);
    EXPECT_FALSE(fights->fight_of(CHAR)) << "no duel";
    (void)p.leave(players, c.lead);
  }
}

TEST_F(PartyDuels, APartysChallengeFightsTheClickedPlayersPartyAndEachWinnerEarnsOverEveryLoser) {
  for (const std::int64_t c : {CHAR, ef, cd, gh, ij}) players.move(c, {3, 1000 + c, 1000}, 0.0);  // the arena
  party(CHAR, {ef});
  party(cd, {gh, ij});
  players.find(ij)->challenges = false;
  for (const std::int64_t c : {CHAR, ef, cd, gh, ij}) (void)players.take(c);
  const std::vector<Answer> out = challenge(CHAR, gh);
  ASSERT_NE(find(out, ns::OP_ACTION, ns::SUB_FIGHT_START), nullptr);
  const std::optional<std::int64_t> f = fights->fight_of(CHAR);
  ASSERT_TRUE(f);
  EXPECT_EQ(fights->fighters(*f), (std::vector<std::int64_t>{CHAR, ef, cd, gh}))
      << "the challenged party's leader leads its side; Ij allows no challenges and stays out";
  for (const std::int64_t c : {ef, cd, gh}) {
    std::vector<Answer> told = players.take(c);
    EXPECT_NE(find(told, ns::OP_ACTION, ns::SUB_FIGHT_START), nullptr) << c;
  }
  EXPECT_FALSE(fights->fight_of(ij));
  for (const std::int64_t c : {cd, gh}) fights->order(*f, c, flee(), world::FightClock::now());
  settle_out();
  const std::uint32_t both =
      static_cast<std::uint32_t>(rules::pvpboard::LEAD_POINTS[0] + rules::pvpboard::MEMBER_POINTS[0]);
  for (const std::int64_t c : {CHAR, ef})
    EXPECT_EQ(notices(c), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{pvp::NOTICE_POINTS, both}}))
        << c;
  for (const std::int64_t c : {cd, gh}) EXPECT_TRUE(notices(c).empty()) << "a loser earns nothing";
  EXPECT_EQ(board->place_of(ef).first, static_cast<std::int64_t>(both));
}

// One who flees a player kill is told it fled, the other slain; both wake in the home town.
TEST_F(PartyDuels, OneWhoFleesAPlayerKillIsToldItFled) {
  ks2::test::ScopedEnv dice(std::string(rules::prison::SWITCH_ENV), "never");
  put_json("encounters.json", Json::parse(R"({"zones": [{"map": 1}]})"));
  rules::encounters::testing::reset();
  (*rig.store->record(id, CHAR))[std::string(world::BLOOD_EFFECT)] = rig.store->now() + 3600.0;
  party(cd, {gh});
  for (const std::int64_t c : {CHAR, cd, gh}) (void)players.take(c);
  ASSERT_NE(find(challenge(CHAR, cd), ns::OP_ACTION, ns::SUB_FIGHT_START), nullptr);
  const std::optional<std::int64_t> f = fights->fight_of(CHAR);
  ASSERT_TRUE(f);
  EXPECT_EQ(fights->fighters(*f), (std::vector<std::int64_t>{CHAR, cd, gh}));
  fights->order(*f, cd, flee(), world::FightClock::now());
  fights->order(*f, gh, flee(), world::FightClock::now());
  settle_out();
  const auto lines = [&](std::int64_t who) {
    std::vector<std::string> got;
    for (const Answer& a : players.take(who))
      if (a.op == ns::OP_CHAT && a.sub == ns::SUB_CHAT_LINE)
        if (const auto l = rules::chat::parse_line(a.body)) got.push_back(l->text);
    return got;
  };
  for (const std::int64_t c : {cd, gh}) {
    const std::vector<std::string> told = lines(c);
    EXPECT_TRUE(std::ranges::any_of(told, [](const std::string& t) {
      return t.starts_with("You fled from Ab");
    })) << c;
    EXPECT_FALSE(std::ranges::any_of(told, [](const std::string& t) {
      return t.starts_with("You were slain");
    })) << c;
    EXPECT_EQ(players.find(c)->spot.map, rules::prison::HOME_MAP);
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
