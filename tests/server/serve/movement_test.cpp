// The movement rows through the router on a real character store and the players in play:
// the location request answered with the world record's spot, the location save and the
// position tick judged against that spot on a map's walk grid (a refused one leaves it and
// answers it), a party member's jump onto its leader's recent trail, a save kept over a
// reopening of the store, a teleport granted only as the NPC talked to offers it, and a
// talk opened only in reach of the held spot.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/files.h"
#include "proto/messages.h"
#include "rules/chat/chat.h"
#include "rules/encounters/tables.h"
#include "rules/maps/zones.h"
#include "rules/npcgate.h"
#include "rules/prison/sentence.h"
#include "server/accounts/character/lifecycle.h"
#include "server/accounts/character/location.h"
#include "server/movement/exits.h"
#include "server/movement/grids.h"
#include "server/movement/position.h"
#include "server/serve/handlers/families.h"
#include "server/world/fights.h"
#include "server/world/parties.h"
#include "tests/server/serve/serve_fixture.h"
#include "tests/support/map_writer.h"
#include "tests/support/temp_dir.h"

namespace ks2::server::serve {
namespace {

using namespace test_fixture;
using accounts::test_fixture::CHAR;
using core::Json;
namespace ns = proto;

// A teleporter beside the held spot offering one destination, one far away offering the
// same, and a Nurse beside the spot and one far away.
constexpr std::int64_t TELEPORTER = 700, FAR_TELEPORTER = 701, NURSE = 600, FAR_NURSE = 601;
// Map 1's grid: 64-pixel cells, 64 x 40 of them, the column from x 2560 to 2623 blocked.
constexpr std::int64_t BLOCKED_X = 2580;
const world::Spot HOME{1, 1650, 1250};
const world::Spot DESTINATION{2, 300, 400};

core::Bytes spot_body(const world::Spot& at) {
  return core::ByteWriter()
      .u32(static_cast<std::uint32_t>(at.map))
      .u32(static_cast<std::uint32_t>(at.x))
      .u32(static_cast<std::uint32_t>(at.y))
      .take();
}
core::Bytes tick_body(std::int64_t id, std::int64_t x, std::int64_t y) {
  return core::ByteWriter()
      .u32(static_cast<std::uint32_t>(id))
      .u32(static_cast<std::uint32_t>(id))
      .u16(static_cast<std::uint16_t>(x))
      .u16(static_cast<std::uint16_t>(y))
      .u32(0)
      .take();
}
Answer location_push(const world::Spot& at) {
  return {ns::OP_WORLD, ns::SUB_LOCATION_STATE, spot_body(at)};
}

struct MovementRows : ServeRig {
  Router router;
  ks2::test::TempDir maps_dir;
  std::optional<movement::MapGrids> maps;

  void SetUp() override {
    ServeRig::SetUp();
    put_json("npcs.json", Json::parse(R"({"npcs": [
      {"id": 700, "map": "Map001", "x": 1700, "y": 1250, "name": "Teleporter", "dialogue": {"nodes": {"a": {
        "choices": [{"teleport": {"map": 2, "x": 300, "y": 400}}]}}}},
      {"id": 701, "map": "Map001", "x": 6000, "y": 6000, "name": "Teleporter", "dialogue": {"nodes": {"a": {
        "choices": [{"teleport": {"map": 2, "x": 300, "y": 400}}]}}}},
      {"id": 600, "map": "Map001", "x": 1700, "y": 1300, "name": "Nurse", "dialogue": {"nodes": {"a": {
        "choices": [{"heal": true}]}}}},
      {"id": 601, "map": "Map001", "x": 6000, "y": 6000, "name": "Nurse", "dialogue": {"nodes": {"a": {
        "choices": [{"heal": true}]}}}}]})"));
    rules::npcgate::testing::reset();
    std::vector<std::string> rows(40, std::string(64, '.'));
    for (std::string& r : rows) r[40] = '#';
    maps_dir.write("Map001.map", ks2::test::MapWriter().grid_text(rows, 64, 64).bytes());
    maps_dir.write("Map002.map", ks2::test::MapWriter().grid_text({"...."}, 64, 64).bytes());
    maps_dir.write("Map003.map", "not a map at all");
    // The wild zones: Pine Hollow's ground split as map 1's, the Copperhill Mine one strip.
    maps_dir.write("Map108.map", ks2::test::MapWriter().grid_text(rows, 64, 64).bytes());
    maps_dir.write("Map034.map", ks2::test::MapWriter().grid_text({"...."}, 64, 64).bytes());
    // The start map, where the first save after an entry may land from any map.
    if (movement::start_map() > 3)
      maps_dir.write(movement::_stem(movement::start_map()) + ".map",
                     ks2::test::MapWriter().grid_text({"...."}, 64, 64).bytes());
    maps.emplace(maps_dir.path());
    router.add(movement_rows());
    router.add(vitals_rows());
    session.talk.reset();
    enter(HOME);
  }
  void make_context_with_maps() {
    make_context();
    ctx->maps = &*maps;
  }
  // The character in play at `at`, accepted at the rig's present.
  void enter(const world::Spot& at) {
    players.leave(CHAR);
    players.enter(
        {.character = CHAR, .account = 1, .name = "Ab", .spot = at, .moved_at = rig.loop.clock().now()});
    make_context_with_maps();
  }
  world::Spot held() const { return players.find(CHAR)->spot; }
  std::optional<world::Spot> saved() {
    const auto loc = accounts::location_for(*rig.store, id, CHAR);
    if (!loc) return std::nullopt;
    return world::Spot{(*loc)["map"].get<std::int64_t>(), (*loc)["x"].get<std::int64_t>(),
                       (*loc)["y"].get<std::int64_t>()};
  }
  std::vector<Answer> send(std::uint16_t op, std::uint16_t sub, core::Bytes body, Routed* why = nullptr) {
    return ask(router, op, sub, std::move(body), why);
  }
};

TEST_F(MovementRows, EveryRowIsRefusedOutOfItsStageOrShort) {
  struct Case {
    const char* what;
    std::uint16_t op, sub;
    core::Bytes good;
    std::size_t shortest;  // the shortest body the row reads
  };
  const Case cases[] = {
      {"the location request", ns::OP_WORLD, ns::SUB_LOCATION_REQUEST, {}, 0},
      {"the location save", ns::OP_WORLD, ns::SUB_LOCATION_SAVE, spot_body({1, 1660, 1250}), 12},
      {"the position tick", ns::OP_WORLD, ns::SUB_POSITION_TICK, tick_body(CHAR, 1660, 1250), 12},
      {"the teleport", ns::OP_WORLD, ns::SUB_TELEPORT_REQUEST, spot_body(DESTINATION), 12},
      {"the talk", ns::OP_QUEST, ns::SUB_TALK, core::ByteWriter().u32(TELEPORTER).take(), 4},
  };
  for (const Case& c : cases) {
    Routed why{};
    session.stage = Stage::Roster;
    EXPECT_TRUE(send(c.op, c.sub, c.good, &why).empty()) << c.what;
    EXPECT_EQ(why, Routed::STAGE) << c.what;
    session.stage = Stage::World;
    if (c.shortest > 0) {
      const core::Bytes short_body(c.good.begin(),
                                   c.good.begin() + static_cast<std::ptrdiff_t>(c.shortest) - 1);
      EXPECT_TRUE(send(c.op, c.sub, short_body, &why).empty()) << c.what;
      EXPECT_EQ(why, Routed::SHORT) << c.what;
    }
    EXPECT_EQ(held(), HOME) << c.what;
    EXPECT_FALSE(session.talk) << c.what;
  }
  EXPECT_FALSE(saved());
}

TEST_F(MovementRows, TheLocationRequestAnswersTheWorldRecordsSpot) {
  EXPECT_EQ(send(ns::OP_WORLD, ns::SUB_LOCATION_REQUEST, {}), (std::vector<Answer>{location_push(HOME)}));
  // A character out of play has no spot to tell.
  players.leave(CHAR);
  EXPECT_TRUE(send(ns::OP_WORLD, ns::SUB_LOCATION_REQUEST, {}).empty());
}

TEST_F(MovementRows, AReportTheRulesRefuseLeavesTheHeldSpotAndAnswersIt) {
  struct Case {
    const char* what;
    std::uint16_t sub;
    core::Bytes body;
    double after;  // seconds since the held spot was accepted
    bool taken;
  };
  const world::Spot start_map{movement::start_map(), 50, 50};
  const Case cases[] = {
      {"a tick a step away", ns::SUB_POSITION_TICK, tick_body(CHAR, 1700, 1260), 0.5, true},
      {"a tick too far for the time", ns::SUB_POSITION_TICK, tick_body(CHAR, 2400, 1250), 0.5, false},
      {"a tick far but in time", ns::SUB_POSITION_TICK, tick_body(CHAR, 2400, 1250), 3.0, true},
      {"a tick on a blocked cell", ns::SUB_POSITION_TICK, tick_body(CHAR, BLOCKED_X, 1250), 10.0, false},
      {"a save a step away", ns::SUB_LOCATION_SAVE, spot_body({1, 1700, 1260}), 0.5, true},
      {"a save too far for the time", ns::SUB_LOCATION_SAVE, spot_body({1, 2400, 1250}), 0.5, false},
      {"a save on a blocked cell", ns::SUB_LOCATION_SAVE, spot_body({1, BLOCKED_X, 1250}), 10.0, false},
      {"a save on another map through no exit", ns::SUB_LOCATION_SAVE, spot_body({2, 100, 100}), 10.0, false},
      {"a save on a map the server lacks", ns::SUB_LOCATION_SAVE, spot_body({9, 1650, 1250}), 10.0, false},
      {"a save past the coordinates' bounds", ns::SUB_LOCATION_SAVE, spot_body({1, 70000, 1250}), 99999.0,
       false},
      {"a first save on the start map", ns::SUB_LOCATION_SAVE, spot_body(start_map), 0.5,
       start_map.map != HOME.map},
  };
  for (const Case& c : cases) {
    enter(HOME);
    rig.loop.fake_clock().advance(c.after);
    const std::vector<Answer> out = send(ns::OP_WORLD, c.sub, c.body);
    if (c.taken) {
      EXPECT_TRUE(out.empty()) << c.what;
      EXPECT_NE(held(), HOME) << c.what;
      EXPECT_EQ(players.find(CHAR)->moved_at, rig.loop.clock().now()) << c.what;
    } else {
      EXPECT_EQ(out, (std::vector<Answer>{location_push(HOME)})) << c.what;
      EXPECT_EQ(held(), HOME) << c.what;
    }
  }
  // Only the first save after the entry may land on the start map from another.
  if (start_map.map != HOME.map) {
    enter(HOME);
    rig.loop.fake_clock().advance(1.0);
    EXPECT_TRUE(send(ns::OP_WORLD, ns::SUB_LOCATION_SAVE, spot_body({1, 1700, 1250})).empty());
    EXPECT_EQ(send(ns::OP_WORLD, ns::SUB_LOCATION_SAVE, spot_body(start_map)),
              (std::vector<Answer>{location_push({1, 1700, 1250})}));
  }
  // A tick names the character in play: another's is dropped.
  enter(HOME);
  EXPECT_TRUE(send(ns::OP_WORLD, ns::SUB_POSITION_TICK, tick_body(CHAR + 1, 1700, 1250)).empty());
  EXPECT_EQ(held(), HOME);
}

// A party member's report that is no walk from its held spot is taken as a jump onto a spot
// its leader's reports were taken at (ticks and saves alike) in the last three seconds, on
// the member's map and in reach of it; without a party, onto another map's spot or an older
// one it is refused with the location push of the held spot. A leader never jumps onto its
// members.
TEST_F(MovementRows, AMembersJumpOntoItsLeadersRecentTrailIsTaken) {
  const std::string lead_identity = accounts::test_fixture::identity('b');
  const std::int64_t lead =
      accounts::create_character(*rig.store, lead_identity, "Cd", 0, 0).at("id").get<std::int64_t>();
  Session leader;
  leader.stage = Stage::World;
  leader.identity = lead_identity;
  leader.character = lead;
  const auto leader_sends = [&](std::uint16_t sub, core::Bytes body) {
    ctx->out.take();
    router.dispatch(leader, *ctx, proto::QKFrame(proto::SERVER_ACK, sub, ns::OP_WORLD, body));
    return ctx->out.take();
  };
  // The leader in play at `at` from now, the member (in play) far from it on map 1.
  const world::Spot member_at{1, 3900, 1250};
  const auto both_enter = [&](const world::Spot& at) {
    enter(member_at);
    players.leave(lead);
    players.enter(
        {.character = lead, .account = 2, .name = "Cd", .spot = at, .moved_at = rig.loop.clock().now()});
  };
  const auto make_party = [&] {
    players.parties().create(players, {.id = lead, .name = "Cd"});
    players.parties().invite(players, lead, {.id = CHAR, .name = "Ab"});
  };
  struct Case {
    const char* what;
    bool party;
    std::int64_t leader_map;
    std::uint16_t leader_by;  // the leader's step: a tick or a save
    double after;             // seconds from the leader's step to the member's report
    std::uint16_t sub;        // the member's report
    std::int64_t x;           // where it lands on map 1 (y 30)
    bool taken;
  };
  const auto TICK = ns::SUB_POSITION_TICK, SAVE = ns::SUB_LOCATION_SAVE;
  const Case cases[] = {
      {"a tick beside the leader's step", true, 1, TICK, 1.0, TICK, 170, true},
      {"a save beside the leader's step", true, 1, TICK, 1.0, SAVE, 170, true},
      {"a tick beside the leader's saved step", true, 1, SAVE, 1.0, TICK, 170, true},
      {"exactly in reach, exactly 3 s on", true, 1, TICK, 3.0, TICK, 188, true},
      {"just out of reach", true, 1, TICK, 1.0, TICK, 189, false},
      {"the leader's step too old", true, 1, TICK, 3.5, TICK, 170, false},
      {"the leader's step on another map", true, 2, TICK, 1.0, TICK, 170, false},
      {"no party", false, 1, TICK, 1.0, TICK, 170, false},
  };
  for (const Case& c : cases) {
    both_enter({c.leader_map, 100, 30});
    rig.loop.fake_clock().advance(0.5);
    const world::Spot step{c.leader_map, 140, 30};
    const core::Bytes step_body = c.leader_by == TICK ? tick_body(lead, step.x, step.y) : spot_body(step);
    ASSERT_TRUE(leader_sends(c.leader_by, step_body).empty()) << c.what;
    ASSERT_EQ(players.find(lead)->spot, step) << c.what;
    // The party is made after the step, so no follow in line moved the member.
    if (c.party) make_party();
    rig.loop.fake_clock().advance(c.after);
    const world::Spot to{1, c.x, 30};
    const std::vector<Answer> out =
        send(ns::OP_WORLD, c.sub, c.sub == TICK ? tick_body(CHAR, to.x, to.y) : spot_body(to));
    if (c.taken) {
      EXPECT_TRUE(out.empty()) << c.what;
      EXPECT_EQ(held(), to) << c.what;
      ASSERT_TRUE(players.find(CHAR)->trail) << c.what;
      EXPECT_EQ(players.find(CHAR)->trail->back(), (movement::TrailSpot{rig.loop.clock().now(), 1, c.x, 30}))
          << c.what;
    } else {
      EXPECT_EQ(out, (std::vector<Answer>{location_push(member_at)})) << c.what;
      EXPECT_EQ(held(), member_at) << c.what;
      EXPECT_FALSE(players.find(CHAR)->trail) << c.what;
    }
  }
  // The member's own step is in its trail, but its leader jumping there is refused.
  both_enter({1, 100, 30});
  make_party();
  rig.loop.fake_clock().advance(0.5);
  EXPECT_TRUE(send(ns::OP_WORLD, TICK, tick_body(CHAR, member_at.x - 40, member_at.y)).empty());
  rig.loop.fake_clock().advance(0.5);
  EXPECT_EQ(leader_sends(TICK, tick_body(lead, member_at.x - 40, member_at.y)),
            (std::vector<Answer>{location_push({1, 100, 30})}));
  players.leave(lead);
}

// The field's wild packs on the real fights registry: each taken tick adds its step to the
// walk on the record in play, which a new entry of the character goes on with; the tick
// that spends the budget is answered with the opening of a fight of the registry (the
// session's fight), and no step counts while that fight stands. Its end runs what the
// program adds to it.
TEST_F(MovementRows, ATickThatSpendsTheWalkMeetsAWildPack) {
  put_json("monsters.json", Json{{"monsters", Json::array({Json{{"id", 1},
                                                                {"name", "Dummy"},
                                                                {"file", 101},
                                                                {"level", 1},
                                                                {"hp", 1},
                                                                {"atk", 1},
                                                                {"spd", 1},
                                                                {"exp", 10}}})}});
  put_json("encounters.json", Json{{"zones", Json::array({Json{{"map", HOME.map},
                                                               {"monsters", Json::array({1})},
                                                               {"distance", Json::array({100, 100})},
                                                               {"level_range", Json::array({1, 1})},
                                                               {"exp_floor", 1},
                                                               {"exp_ceiling", 20}}})}});
  rules::encounters::testing::reset();
  std::vector<std::uint32_t> ends;  // outlives the registry, whose fights' ends write it
  world::Fights fights(*rig.store, random, players);
  const auto meets_packs = [&] {
    ctx->fights = &fights;
    ctx->wild_fight = [&](const Session&, std::int64_t) -> Context::WildEnd {
      return [&](std::uint32_t end) { ends.push_back(end); };
    };
  };
  const auto step_to = [&](std::int64_t x) {
    rig.loop.fake_clock().advance(1.0);
    return send(ns::OP_WORLD, ns::SUB_POSITION_TICK, tick_body(CHAR, x, HOME.y));
  };
  const auto walked = [&] { return players.find(CHAR)->walk.walked; };
  // A program that meets no packs counts no walk.
  EXPECT_TRUE(step_to(HOME.x + 40).empty());
  EXPECT_EQ(walked(), 0.0);
  enter(HOME);
  meets_packs();
  EXPECT_TRUE(step_to(HOME.x + 40).empty());
  EXPECT_EQ(walked(), 40.0);
  // The character leaves play and comes back: the walk goes on.
  enter(HOME);
  meets_packs();
  EXPECT_EQ(walked(), 40.0);
  EXPECT_TRUE(step_to(HOME.x + 40).empty());
  EXPECT_EQ(walked(), 80.0);
  const std::vector<Answer> met = step_to(HOME.x + 80);
  EXPECT_TRUE(find(met, ns::OP_ACTION, ns::SUB_FIGHT_START)) << "the 120th pixel spends the budget";
  ASSERT_TRUE(fights.fight_of(CHAR));
  EXPECT_EQ(session.fight, fights.fight_of(CHAR));
  EXPECT_EQ(walked(), 0.0);
  // While the fight stands no step counts.
  EXPECT_TRUE(step_to(HOME.x + 120).empty());
  EXPECT_EQ(walked(), 0.0);
  // Fought out away: the settlement runs the program's end.
  fights.drop(CHAR);
  for (int i = 0; i < 50 && ends.empty(); ++i) {
    rig.advance(1.0);
    fights.tick(world::FightClock::now());
  }
  EXPECT_EQ(ends.size(), 1u);
  ctx.reset();
  rules::encounters::testing::reset();
}

TEST_F(MovementRows, ASavedLocationOutlivesAReopeningOfTheStore) {
  rig.loop.fake_clock().advance(1.0);
  EXPECT_TRUE(send(ns::OP_WORLD, ns::SUB_LOCATION_SAVE, spot_body({1, 1900, 1300})).empty());
  EXPECT_EQ(held(), (world::Spot{1, 1900, 1300}));
  reopen(nullptr);
  ctx->maps = &*maps;
  EXPECT_EQ(saved(), (world::Spot{1, 1900, 1300}));
  // A tick moves the held spot, not the saved one.
  rig.loop.fake_clock().advance(1.0);
  EXPECT_TRUE(send(ns::OP_WORLD, ns::SUB_POSITION_TICK, tick_body(CHAR, 2000, 1300)).empty());
  EXPECT_EQ(held(), (world::Spot{1, 2000, 1300}));
  EXPECT_EQ(saved(), (world::Spot{1, 1900, 1300}));
}

TEST_F(MovementRows, ATalkOutOfReachOpensNothingSoAServiceIsThenRefused) {
  const auto talk = [&](std::int64_t npc) {
    EXPECT_TRUE(
        send(ns::OP_QUEST, ns::SUB_TALK, core::ByteWriter().u32(static_cast<std::uint32_t>(npc)).take())
            .empty());
  };
  struct Case {
    const char* what;
    std::int64_t npc;
    bool opens;
  };
  const Case cases[] = {
      {"a Nurse beside the held spot", NURSE, true},
      {"a Nurse out of reach", FAR_NURSE, false},
      {"an NPC the file lacks", 9999, false},
  };
  for (const Case& c : cases) {
    session.talk = NURSE;  // a conversation open before: a talk out of reach ends it
    talk(c.npc);
    EXPECT_EQ(session.talk, c.opens ? std::optional(c.npc) : std::nullopt) << c.what;
    Routed why{};
    const std::vector<Answer> healed = send(ns::OP_VITALS, ns::SUB_VITALS_HEAL, {}, &why);
    EXPECT_EQ(why, c.opens ? Routed::SERVED : Routed::NPC) << c.what;
    EXPECT_EQ(healed.empty(), !c.opens) << c.what;
  }
  // The reach is judged on the held spot: the world record moved away from the Nurse.
  players.move(CHAR, {1, 5000, 5000}, rig.loop.clock().now());
  talk(NURSE);
  EXPECT_FALSE(session.talk);
}

TEST_F(MovementRows, ATeleportIsGrantedOnlyAsTheTalkedToNpcOffersIt) {
  struct Case {
    const char* what;
    std::optional<std::int64_t> talk;
    world::Spot to;
    bool granted;
  };
  const Case cases[] = {
      {"the teleporter's destination", TELEPORTER, DESTINATION, true},
      {"another destination", TELEPORTER, {2, 301, 400}, false},
      {"talking to nobody", std::nullopt, DESTINATION, false},
      {"talking to a teleporter out of reach", FAR_TELEPORTER, DESTINATION, false},
      {"talking to a Nurse", NURSE, DESTINATION, false},
  };
  for (const Case& c : cases) {
    enter(HOME);
    accounts::set_location(*rig.store, id, CHAR, HOME.map, HOME.x, HOME.y);
    session.talk = c.talk;
    const std::vector<Answer> out = send(ns::OP_WORLD, ns::SUB_TELEPORT_REQUEST, spot_body(c.to));
    const world::Spot now_at = c.granted ? c.to : HOME;
    EXPECT_EQ(out, (std::vector<Answer>{location_push(now_at)})) << c.what;
    EXPECT_EQ(held(), now_at) << c.what;
    EXPECT_EQ(saved(), now_at) << c.what;
  }
  // A prisoner is told it cannot leave and stays.
  enter(HOME);
  session.talk = TELEPORTER;
  live()["jail"] = Json{{"left", 60}, {"cell", 1}, {"by", "test"}, {"at", 0}};
  const std::vector<Answer> out = send(ns::OP_WORLD, ns::SUB_TELEPORT_REQUEST, spot_body(DESTINATION));
  ASSERT_EQ(out.size(), 2u);
  const auto line = rules::chat::parse_line(out[0].body);
  ASSERT_TRUE(line);
  EXPECT_EQ(line->text, rules::prison::NO_TELEPORT);
  EXPECT_EQ(out[1], location_push(HOME));
  EXPECT_EQ(held(), HOME);
}

// A teleport no NPC offers is granted as a teleport scroll in the bag reaches it: a town
// scroll a step to the right of one of its towns' Nurses, a zones scroll a cell's centre of
// the largest open ground of one of its wild zones; the scroll is kept. Anything else stays.
TEST_F(MovementRows, ATeleportScrollInTheBagCarriesItsHolderAndIsKept) {
  put_json("zones.json", Json::parse(R"({"start_zone": "Amberfield", "labels": {"Map001": "Amberfield",
      "Map002": "Harrowgate", "Map003": "Brightwater", "Map038": "Smithy", "Map034": "Copperhill Mine",
      "Map108": "Pine Hollow"}})"));
  rules::zones::testing::reset();
  Json npcs = core::parse_json(core::read_file(dir / "data" / "npcs.json"));
  npcs["npcs"].push_back(Json{{"id", 602}, {"map", "Map002"}, {"x", 100}, {"y", 20}, {"name", "Nurse"}});
  put_json("npcs.json", npcs);
  rules::npcgate::testing::reset();
  constexpr std::int64_t HOME_SCROLL = 40000, TOWNS = 49006, ZONES = 49004, BOTH_ZONES = 49007;
  const world::Spot amberfield_nurse{1, 1760, 1300}, harrowgate_nurse{2, 160, 20};
  struct Case {
    const char* what;
    std::int64_t scroll;  // 0: none in the bag
    world::Spot to;
    bool granted;
  };
  const Case cases[] = {
      {"towns: beside Amberfield's Nurse", TOWNS, amberfield_nurse, true},
      {"towns: beside Harrowgate's Nurse", TOWNS, harrowgate_nurse, true},
      {"towns: a pixel off the Nurse's side", TOWNS, {2, 161, 20}, false},
      {"home: beside its own town's Nurse", HOME_SCROLL, amberfield_nurse, true},
      {"home: another town", HOME_SCROLL, harrowgate_nurse, false},
      {"no scroll", 0, amberfield_nurse, false},
      {"zones: a cell's centre on Pine Hollow's larger ground", ZONES, {108, 96, 32}, true},
      {"zones: off a cell's centre", ZONES, {108, 97, 32}, false},
      {"zones: Pine Hollow's smaller ground", ZONES, {108, 41 * 64 + 32, 32}, false},
      {"zones: a town, which no zones scroll offers", ZONES, {1, 32, 32}, false},
      {"zones: the Copperhill Mine, another scroll's", ZONES, {34, 96, 32}, false},
      {"zones: Pine Hollow on the scroll of both", BOTH_ZONES, {108, 96, 32}, true},
      {"zones: a map no zone of it names", BOTH_ZONES, {4, 32, 32}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    enter(HOME);
    accounts::set_location(*rig.store, id, CHAR, HOME.map, HOME.x, HOME.y);
    bag() = c.scroll ? Json{{"6", Json{{"type", c.scroll}, {"qty", 1}}}} : Json::object();
    const Json bag_before = bag();
    session.talk.reset();
    const std::vector<Answer> out = send(ns::OP_WORLD, ns::SUB_TELEPORT_REQUEST, spot_body(c.to));
    const world::Spot now_at = c.granted ? c.to : HOME;
    EXPECT_EQ(out, (std::vector<Answer>{location_push(now_at)}));
    EXPECT_EQ(held(), now_at);
    EXPECT_EQ(saved(), now_at);
    EXPECT_EQ(bag(), bag_before) << "the scroll is never spent";
  }
  rules::zones::testing::reset();
}

}  // namespace
}  // namespace ks2::server::serve
