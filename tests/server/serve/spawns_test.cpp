// The event spawn's row over the real store, the real fights registry and the world's board
// read from its state file: a body too short, out of the world, a click on a spawn on another
// map and out of reach refused with the character's map's spawns, a good click begun as a
// registry fight; a spawn one player claimed is gone for another (refused, and left out of
// the other's push), and its win pays into the store and takes it off the board for good; a
// banded fight is the party's highest level's, and pays each of its fighters its own band.
#include "server/world/spawns.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "core/bytes.h"
#include "core/files.h"
#include "core/json.h"
#include "proto/messages.h"
#include "proto/requests/battle.h"
#include "rules/chat/chat.h"
#include "rules/encounters/tables.h"
#include "rules/events/table.h"
#include "rules/events/wire.h"
#include "rules/quests/wire.h"
#include "server/accounts/character/lifecycle.h"
#include "server/combat/battle.h"
#include "server/serve/handlers/families.h"
#include "server/talkgate.h"
#include "server/world/fights.h"
#include "server/world/parties.h"
#include "tests/server/serve/serve_fixture.h"
#include "tests/support/skills_catalog.h"

namespace ks2::server::serve {
namespace {

using namespace test_fixture;
using accounts::test_fixture::CHAR;
using core::Json;
namespace ns = proto;
namespace ev = rules::events;

constexpr std::int64_t FAIR = 7;
constexpr std::int64_t SPAWN_FIGHT = 9001;
constexpr std::int64_t DUMMY = 1;  // falls to one blow
// The board's spawns: two by the character on map 1, one far off on it, one on map 2.
constexpr std::int64_t NEAR = 501, NEAR_TOO = 502, FAR_OFF = 503, OTHER_MAP = 504;

core::Bytes click_body(std::int64_t event, std::int64_t spawn) {
  return core::ByteWriter()
      .u32(static_cast<std::uint32_t>(event))
      .u32(static_cast<std::uint32_t>(spawn))
      .take();
}

struct SpawnRows : ServeRig {
  ks2::test::SkillCatalog skills;
  std::optional<ks2::test::ScopedEnv> events_env;
  Router router;
  std::optional<world::Fights> fights;
  std::optional<world::EventSpawns> board;
  std::string other_id = accounts::test_fixture::identity('b');
  std::int64_t other = 0;
  Json fair_event;  // the events table's one event, as SetUp writes it

  void SetUp() override {
    ServeRig::SetUp();
    skills.write(Json::array());
    // Ever open: a standing event whose respawn period is a year.
    const Json fair{{"id", FAIR},
                    {"key", "fair"},
                    {"name", "Fair"},
                    {"map", 1},
                    {"standing", true},
                    {"respawn_minutes", 525600},
                    {"spawn", Json{{"fight", SPAWN_FIGHT}, {"name", "Scarecrow"}}},
                    {"rewards", Json{{"gold", 150}}}};
    fair_event = fair;
    events_env.emplace("KS2_EVENTS_PATH",
                       put_json("events.json", Json{{"events", Json{{"fair", fair}}}}).string());
    ev::testing::reset();
    put_json("monsters.json", Json{{"monsters", Json::array({Json{{"id", DUMMY},
                                                                  {"name", "Dummy"},
                                                                  {"file", 101},
                                                                  {"level", 1},
                                                                  {"hp", 1},
                                                                  {"atk", 1},
                                                                  {"spd", 1},
                                                                  {"exp", 10},
                                                                  {"def", 0}}})}});
    put_json("encounters.json",
             Json{{"zones", Json::array()},
                  {"fights", Json::array({Json{{"id", SPAWN_FIGHT}, {"monsters", Json::array({DUMMY})}}})}});
    rules::encounters::testing::reset();
    // The board as its state file keeps it for the fair's opening now.
    const auto spec = ev::event_by_id(Json(FAIR));
    ASSERT_TRUE(spec);
    const auto open = talkgate::event_window(*spec, std::nullopt);
    ASSERT_TRUE(open);
    const auto spawn = [](std::int64_t id, std::int64_t map, std::int64_t x, std::int64_t y) {
      return Json{{"id", id}, {"map", map},           {"x", x},
                  {"y", y},   {"fight", SPAWN_FIGHT}, {"name", "Scarecrow"}};
    };
    const std::filesystem::path file = dir.path() / "event_spawns.json";
    core::write_atomic(
        file,
        core::dump_json(Json{
            {"next_id", 505},
            {"sets", Json{{"fair", Json{{"opened", open->first},
                                        {"spawns", Json::array({spawn(NEAR, 1, 1650, 1260),
                                                                spawn(NEAR_TOO, 1, 1640, 1250),
                                                                spawn(FAR_OFF, 1, 6000, 6000),
                                                                spawn(OTHER_MAP, 2, 1650, 1250)})}}}}}}));
    board.emplace(file);
    router.add(spawn_rows());
    fights.emplace(*rig.store, random, players);
    ctx->fights = &*fights;
    ctx->spawns = &*board;
    other = accounts::create_character(*rig, other_id, "Cd", 0, 0)["id"].get<std::int64_t>();
    players.enter({.character = CHAR, .name = "Ab", .spot = {1, 1650, 1250}});
    players.enter({.character = other, .name = "Cd", .spot = {1, 1650, 1250}});
  }
  void TearDown() override {
    fights.reset();
    board.reset();
    events_env.reset();
    rules::encounters::testing::reset();
    ev::testing::reset();
    ServeRig::TearDown();
  }
  std::vector<Answer> click(std::int64_t spawn, Routed* why = nullptr) {
    return ask(router, ns::OP_WORLD, ns::SUB_EVENT_FIGHT, click_body(FAIR, spawn), why);
  }
  // The fair's spawn ids on map 1 a list of frames tells last.
  static std::optional<std::vector<std::uint32_t>> told(const std::vector<Answer>& out) {
    std::optional<std::vector<std::uint32_t>> ids;
    for (const Answer& a : out) {
      if (a.op != ns::OP_WORLD || a.sub != ns::SUB_EVENT_SPAWNS) continue;
      const ev::Spawns s = ev::parse_spawns(a.body);
      if (s.event_id != FAIR || s.map != 1) continue;
      ids.emplace();
      for (const ev::Spawn& one : s.spawns) ids->push_back(one.id);
    }
    return ids;
  }
  std::vector<Answer> pushed(std::int64_t character) {
    std::vector<Answer> out;
    for (world::Push& p : players.take(character)) out.push_back(std::move(p));
    return out;
  }
  // The session's fight fought out away and settled.
  void fight_out() {
    fights->drop(CHAR);
    rig.advance(5.0);
    fights->tick(world::FightClock::now());
  }
};

// A body too short and a click out of the world answer nothing; a spawn on another map and
// one out of reach are refused with the spawns of the character's map and no fight; a good
// click begins the spawn's fight in the registry.
TEST_F(SpawnRows, TheRowRefusesWhatTheBoardDoesNotAllowAndFightsAGoodClick) {
  struct Case {
    const char* what;
    core::Bytes body;
    Stage stage;
    Routed want;
    bool fight;
  };
  const Case cases[] = {
      {"four bytes", core::ByteWriter().u32(FAIR).take(), Stage::World, Routed::SHORT, false},
      {"at the roster", click_body(FAIR, NEAR), Stage::Roster, Routed::STAGE, false},
      {"a spawn on another map", click_body(FAIR, OTHER_MAP), Stage::World, Routed::SERVED, false},
      {"a spawn out of reach", click_body(FAIR, FAR_OFF), Stage::World, Routed::SERVED, false},
      {"a good click", click_body(FAIR, NEAR), Stage::World, Routed::SERVED, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    session.stage = c.stage;
    Routed why{};
    const std::vector<Answer> out = ask(router, ns::OP_WORLD, ns::SUB_EVENT_FIGHT, c.body, &why);
    EXPECT_EQ(why, c.want);
    EXPECT_EQ(fights->fight_of(CHAR).has_value(), c.fight);
    if (why != Routed::SERVED) {
      EXPECT_TRUE(out.empty());
      continue;
    }
    if (!c.fight) {
      EXPECT_EQ(told(out), (std::vector<std::uint32_t>{NEAR, NEAR_TOO, FAR_OFF}))
          << "the map's spawns, unchanged";
      continue;
    }
    EXPECT_NE(find(out, ns::OP_ACTION, ns::SUB_FIGHT_START), nullptr);
    ASSERT_TRUE(session.fight);
    EXPECT_TRUE(fights->fights_in(*session.fight, CHAR));
  }
}

// One player's look (its tick) tells the others only when the board moved since they were
// all told; a player whose map changed is told at its own look.
TEST_F(SpawnRows, OnePlayersLookWalksTheOthersOnlyWhenTheBoardMoved) {
  world::tell_spawns(*board, players, CHAR);  // the board's first look: everyone is told
  EXPECT_TRUE(told(pushed(CHAR)));
  EXPECT_TRUE(told(pushed(other)));
  players.move(other, {2, 1650, 1250}, 1.0);
  players.move(other, {1, 1650, 1250}, 2.0);  // away and back, unseen so far
  world::tell_spawns(*board, players, CHAR);
  EXPECT_FALSE(told(pushed(CHAR))) << "nothing new for the one who looks";
  EXPECT_FALSE(told(pushed(other))) << "the board did not move: the others wait for their own look";
  players.move(other, {2, 1650, 1250}, 3.0);
  world::tell_spawns(*board, players, other);
  EXPECT_FALSE(pushed(other).empty()) << "its own look sees its new map";
  players.move(other, {1, 1650, 1250}, 4.0);
  world::tell_spawns(*board, players, other);
  EXPECT_EQ(told(pushed(other)), (std::vector<std::uint32_t>{NEAR, NEAR_TOO, FAR_OFF}));
  // The board moves with nobody told: the next look of anyone tells everyone.
  ASSERT_TRUE(std::holds_alternative<world::SpawnClaim>(board->claim(FAIR, NEAR, CHAR, 1, 1, 1650, 1250)));
  world::tell_spawns(*board, players, CHAR);
  EXPECT_EQ(told(pushed(other)), (std::vector<std::uint32_t>{NEAR_TOO, FAR_OFF}));
}

// One world: the spawn the first player claimed is refused to the second and left out of
// what it is told; the first one's win pays into the store, is told to it, and the spawn is
// gone from the board, for both, while a lost fight would have put it back.
TEST_F(SpawnRows, ASpawnClaimedByOnePlayerIsGoneForAnother) {
  world::tell_spawns(*board, players);
  EXPECT_EQ(told(pushed(other)), (std::vector<std::uint32_t>{NEAR, NEAR_TOO, FAR_OFF}));
  const std::int64_t gold = live().value("gold", std::int64_t{0});
  ASSERT_NE(find(click(NEAR), ns::OP_ACTION, ns::SUB_FIGHT_START), nullptr);
  EXPECT_EQ(told(pushed(other)), (std::vector<std::uint32_t>{NEAR_TOO, FAR_OFF}))
      << "claimed: gone for the other";

  // The second player clicks the claimed spawn: refused, no fight.
  Session first = session;
  session = Session{.stage = Stage::World, .identity = other_id, .character = other, .peer = "127.0.0.1"};
  const std::vector<Answer> refused = click(NEAR);
  EXPECT_FALSE(fights->fight_of(other));
  EXPECT_EQ(told(refused), (std::vector<std::uint32_t>{NEAR_TOO, FAR_OFF}));
  session = first;

  fight_out();
  EXPECT_GE(live().value("gold", std::int64_t{0}), gold + 150) << "the event's gold";
  const std::vector<world::StandingSpawn> left = board->standing("fair", 1);
  ASSERT_EQ(left.size(), 2u);
  for (const world::StandingSpawn& s : left) EXPECT_NE(s.id, NEAR) << "beaten: off the board";
  const std::vector<Answer> after = pushed(CHAR);
  EXPECT_EQ(told(after), (std::vector<std::uint32_t>{NEAR_TOO, FAR_OFF}));
  // The winner is told what the win paid, in the payout receipt its gold line reads.
  const Answer* receipt = find(after, ns::OP_QUEST, ns::SUB_QUEST_REWARD);
  ASSERT_NE(receipt, nullptr);
  const auto paid = rules::quests::parse_reward(receipt->body);
  ASSERT_TRUE(paid);
  EXPECT_EQ(paid->gold, 150u);
}

// A win's loot marked for announcing is told to everyone in play as the rare-prize line; a
// quiet find's roll is paid all the same and told to nobody.
TEST_F(SpawnRows, AWinsAnnouncedFindIsToldToEveryoneInPlay) {
  // A piece, and a find that is never told to everyone.
  put_items("gear.json", Json::array({entry(30001, "Iron Sword"), entry(49190, "Plain Pebble")}));
  const auto roll = [](std::int64_t item) {
    return Json{
        {"chance", 1}, {"announce", true}, {"pools", Json::array({Json{{"items", Json::array({item})}}})}};
  };
  fair_event["rewards"]["loot"] = Json::array({roll(30001), roll(49190)});
  put_json("events.json", Json{{"events", Json{{"fair", fair_event}}}});
  ev::testing::reset();
  ASSERT_NE(find(click(NEAR), ns::OP_ACTION, ns::SUB_FIGHT_START), nullptr);
  fight_out();
  for (const std::int64_t who : {CHAR, other}) {
    std::vector<std::string> told;
    for (const Answer& a : pushed(who)) {
      if (a.op != ns::OP_CHAT || a.sub != ns::SUB_CHAT_LINE) continue;
      if (const auto line = rules::chat::parse_line(a.body); line && line->text.starts_with("Congrats"))
        told.push_back(line->text);
    }
    EXPECT_EQ(told, (std::vector<std::string>{"Congrats to #YAb#E for obtaining an #YIron Sword#E!"})) << who;
  }
}

// A banded event clicked by a low leader of a high party is the fight of the party's highest
// level, and its win pays each fighter the band of its own level.
TEST_F(SpawnRows, ABandedFightIsChosenByThePartysHighestLevelAndPaysEachItsOwnBand) {
  constexpr std::int64_t HIGH_FIGHT = 9002;
  put_json(
      "encounters.json",
      Json{{"zones", Json::array()},
           {"fights", Json::array({Json{{"id", SPAWN_FIGHT}, {"monsters", Json::array({DUMMY})}},
                                   Json{{"id", HIGH_FIGHT}, {"monsters", Json::array({DUMMY, DUMMY})}}})}});
  rules::encounters::testing::reset();
  fair_event.erase("rewards");
  fair_event["bands"] =
      Json::array({Json{{"level", 1}, {"fight", SPAWN_FIGHT}, {"rewards", Json{{"gold", 10}}}},
                   Json{{"level", 40}, {"fight", HIGH_FIGHT}, {"rewards", Json{{"gold", 400}}}}});
  put_json("events.json", Json{{"events", Json{{"fair", fair_event}}}});
  ev::testing::reset();
  live()["level"] = 1;
  Json& cd = *rig->record(other_id, other);
  cd["level"] = 50;
  const std::int64_t ab_gold = live().value("gold", std::int64_t{0}),
                     cd_gold = cd.value("gold", std::int64_t{0});
  (void)players.parties().create(players, {.id = CHAR, .name = "Ab"});
  (void)players.parties().invite(players, CHAR, {.id = other, .name = "Cd"});
  (void)pushed(other);
  const std::vector<Answer> out = click(NEAR);
  const Answer* start = find(out, ns::OP_ACTION, ns::SUB_FIGHT_START);
  ASSERT_NE(start, nullptr);
  ASSERT_GE(start->body.size(), 8u);
  EXPECT_EQ(word_at(start->body, 4), 4u) << "the two of the party and the high band's two dummies";
  ASSERT_TRUE(fights->fight_of(other)) << "the member fights beside its leader";
  fights->drop(other);
  fight_out();
  rig.advance(5.0);
  fights->tick(world::FightClock::now());
  EXPECT_EQ(live().value("gold", std::int64_t{0}), ab_gold + 10) << "the leader's own band";
  EXPECT_EQ(rig->record(other_id, other)->value("gold", std::int64_t{0}), cd_gold + 400)
      << "the member's own band";
}

// A member who flees the party's event fight before its end is paid nothing of the win; the
// leader who fought it out is paid.
TEST_F(SpawnRows, AMemberWhoFleesThePartysEventFightIsNotPaidItsWin) {
  const std::int64_t ab_gold = live().value("gold", std::int64_t{0});
  const std::int64_t cd_gold = rig->record(other_id, other)->value("gold", std::int64_t{0});
  (void)players.parties().create(players, {.id = CHAR, .name = "Ab"});
  (void)players.parties().invite(players, CHAR, {.id = other, .name = "Cd"});
  (void)pushed(other);
  ASSERT_NE(find(click(NEAR), ns::OP_ACTION, ns::SUB_FIGHT_START), nullptr);
  const std::optional<std::int64_t> f = fights->fight_of(other);
  ASSERT_TRUE(f) << "the member fights beside its leader";
  core::ByteWriter flee;
  for (std::size_t i = 0; i < combat::DEFAULT_ORDER.size(); ++i)
    flee.u32(i == combat::O_CMD ? static_cast<std::uint32_t>(combat::CMD_FLEE) : combat::DEFAULT_ORDER[i]);
  (void)fights->order(*f, other, proto::requests::read_fight_order(flee.take()).value(),
                      world::FightClock::now());
  fight_out();
  rig.advance(5.0);
  fights->tick(world::FightClock::now());
  EXPECT_EQ(live().value("gold", std::int64_t{0}), ab_gold + 150) << "the leader fought it to its end";
  EXPECT_EQ(rig->record(other_id, other)->value("gold", std::int64_t{0}), cd_gold) << "the member fled";
}

}  // namespace
}  // namespace ks2::server::serve
