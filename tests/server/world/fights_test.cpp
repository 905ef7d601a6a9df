// The fights registry over a real character store: a start that names the fight on the
// fighter's record in play (and refuses a second fight, or a character not stored), a round
// wait that runs out into a round whose frames wait for the fighter among the players in
// play (each fight's in its own time), the settlement of a fight the engine did not play
// keeping the HP it was handed, a duel of two players fought to its end and settled once, a
// party whose round waits for every member's order and whose win is on disk for each of
// them, a watcher who is sent the rounds and files nothing, a bout the server plays at its
// watcher's pace, a fighter taken out of play whose fight is cancelled unpaid, and a paid
// end that lands what a full bag was owed.
#include "server/world/fights.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>

#include "core/error.h"
#include "proto/fight.h"
#include "proto/messages.h"
#include "proto/requests/battle.h"
#include "rules/encounters/tables.h"
#include "rules/fight_wire.h"
#include "rules/friends/bonds.h"
#include "rules/friends/lists.h"
#include "rules/pets/pets.h"
#include "rules/quests/definitions.h"
#include "rules/shapeshift/table.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/bag/counts.h"
#include "server/accounts/character/lifecycle.h"
#include "server/combat/constants.h"
#include "tests/server/accounts/bag_fixture.h"
#include "tests/server/accounts/pet_record.h"
#include "tests/support/skills_catalog.h"
#include "tests/support/temp_dir.h"

namespace ks2::server::world {
namespace {

using namespace std::chrono_literals;
using accounts::test_fixture::CHAR;
using core::Json;
namespace combat = server::combat;

constexpr std::int64_t FIELD = 1;
constexpr std::int64_t DUMMY = 1;  // falls to one blow
constexpr std::int64_t WALL = 3;   // neither falls nor strikes

struct WorldFights : accounts::test_fixture::BagRig {
  ks2::test::SkillCatalog skills;
  rules::rng::Pcg64Source random{11};
  Players players;
  std::optional<Fights> fights;
  FightClock::time_point now = FightClock::now();

  void SetUp() override {
    BagRig::SetUp();
    skills.write(Json::array());
    const auto monster = [](std::int64_t id, std::int64_t hp, std::int64_t atk, std::int64_t def) {
      return Json{{"id", id},   {"name", "M"}, {"file", 100 + id}, {"level", 1}, {"hp", hp},
                  {"atk", atk}, {"spd", 1},    {"exp", 10},        {"def", def}};
    };
    put_json(
        "monsters.json",
        Json{{"monsters", Json::array({monster(DUMMY, 1, 1, 0), monster(WALL, 2000000000, 0, 1000000)})}});
    fights.emplace(*rig.store, random, players);
    players.enter({.character = CHAR, .name = "Ab"});
  }
  void TearDown() override {
    fights.reset();
    rig.advance(5.0);  // the saves a settlement waits on come in while the players stand
    rules::encounters::testing::reset();
    BagRig::TearDown();
  }
  // Another stored character (identity `c`) put in play; its id.
  std::int64_t another(char c, const char* name) {
    const Json made = accounts::create_character(*rig.store, accounts::test_fixture::identity(c), name, 0, 0);
    const std::int64_t who = made.at("id").get<std::int64_t>();
    players.enter({.character = who, .name = name});
    return who;
  }
  // The pet table of one species, for the pets the loyalty tests put on the character.
  void imp_species() {
    put_json("pets.json", Json::parse(R"({"pets": [
    {"id": 1, "name": "Imp", "file": 203, "tier": "tier1", "growth": [1.1, 1.3], "lifespan": [1000, 2000]}]})"));
    rules::pets::reset_cache();
  }
  struct LoyaltyCase {
    std::int64_t loyalty;
    bool face;
  };
  // Ticks the registry past a fight's end until its settlement has run.
  void settle_out() {
    for (int i = 0; i < 3; ++i) {
      rig.advance(5.0);
      fights->tick(now + 100s);
    }
  }
  // An order as the client's body reads.
  static proto::requests::FightOrder order_of(core::ByteView body) {
    return proto::requests::read_fight_order(body).value();
  }
  static proto::requests::FightOrder attack() {
    core::ByteWriter w;
    for (std::uint32_t v : combat::DEFAULT_ORDER) w.u32(v);
    return order_of(w.take());
  }
  static proto::requests::FightAck ack_of(std::int64_t round) {
    return {.round = static_cast<std::uint32_t>(round)};
  }
  // What the registry answered a request: none for one that is none of the fight's.
  static std::vector<Push> pushes_of(std::optional<std::vector<Push>> got) {
    return got ? std::move(*got) : std::vector<Push>{};
  }
  static std::size_t count(const std::vector<Push>& frames, std::uint16_t sub) {
    return static_cast<std::size_t>(
        std::ranges::count_if(frames, [&](const Push& p) { return p.sub == sub; }));
  }
  static std::size_t count(const std::optional<std::vector<Push>>& got, std::uint16_t sub) {
    EXPECT_TRUE(got) << "the request is the fight's";
    return got ? count(*got, sub) : 0;
  }
  combat::Party pack(std::int64_t species) {
    put_json("encounters.json", Json{{"zones", Json::array({Json{{"map", FIELD},
                                                                 {"monsters", Json::array({species})},
                                                                 {"distance", Json::array({100, 100})},
                                                                 {"level_range", Json::array({1, 1})},
                                                                 {"exp_floor", 1},
                                                                 {"exp_ceiling", 20}}})}});
    rules::encounters::testing::reset();
    return combat::roll_encounter(FIELD, 10, false, 1, false, &random);
  }
};

TEST_F(WorldFights, AStartNamesTheFightInPlayAndOneCharacterFightsOneFight) {
  const Fights::Started s = fights->start({id, CHAR}, pack(WALL), {}, now, 30s);
  ASSERT_EQ(s.opening.size(), 1u);
  EXPECT_EQ(s.opening[0].sub, proto::SUB_FIGHT_START);
  EXPECT_EQ(players.find(CHAR)->fight, s.id);
  EXPECT_EQ(fights->fight_of(CHAR), s.id);
  EXPECT_THROW(fights->start({id, CHAR}, pack(WALL), {}, now, 30s), core::ValueError);
  EXPECT_THROW(fights->start({id, CHAR + 40}, pack(WALL), {}, now, 30s), core::NotFoundError);
  fights->drop(CHAR);  // no end against the wall: cancelled
  EXPECT_FALSE(players.find(CHAR)->fight);
  EXPECT_FALSE(fights->running(s.id));
}

// A fight's terms say its kind: a quest step's monsters lie crossed once down, and a
// Survival round runs the level gap.
TEST_F(WorldFights, TheTermsGiveTheFightItsKind) {
  struct Case {
    bool survival, quest_fight;
    std::uint32_t monster_marks;
  };
  for (const Case& k : {Case{false, false, 0}, Case{true, false, 0}, Case{false, true, combat::MARK_CROSS}}) {
    FightTerms terms;
    terms.wild = false;
    terms.survival = k.survival;
    terms.quest_fight = k.quest_fight;
    const Fights::Started s = fights->start({id, CHAR}, pack(WALL), std::move(terms), now, 30s);
    const combat::Battle* b = fights->battle(s.id);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->marks().survival, k.survival);
    EXPECT_EQ(b->marks().quest_fight, k.quest_fight);
    const rules::fight::Fighters told = rules::fight::read_fighters(s.opening.at(0).body);
    for (const rules::fight::Fighter& u : told.fighters)
      EXPECT_EQ(u.marks, u.type == proto::FIGHTER_MONSTER ? k.monster_marks : 0u) << u.type;
    fights->drop(CHAR);
  }
}

// A fighter whose connection dropped fights its fight out away and is paid; one the
// operator took out of play has the fight it alone plays cancelled, nothing paid.
TEST_F(WorldFights, ATakenOutFighterIsPaidNothingWhereADroppedOneFightsOn) {
  const struct {
    const char* what;
    bool cancel;
    std::uint32_t end;
  } cases[] = {{"dropped", false, combat::END_VICTORY}, {"taken out of play", true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Json before = live();
    std::optional<std::uint32_t> ended;
    FightTerms terms{.settled = [&](std::uint32_t e) { ended = e; }};
    const Fights::Started s = fights->start({id, CHAR}, pack(DUMMY), std::move(terms), now, 30s);
    c.cancel ? fights->cancel(CHAR) : fights->drop(CHAR);
    rig.advance(5.0);
    fights->tick(now + 1s);
    ASSERT_TRUE(ended);
    EXPECT_EQ(*ended, c.end);
    EXPECT_EQ(live().value("exp", std::int64_t{0}) == before.value("exp", std::int64_t{0}), c.cancel);
    EXPECT_FALSE(players.find(CHAR)->fight);
    EXPECT_FALSE(fights->running(s.id));
  }
}

// A won wild fight's Tripod draws off each beaten monster's species name once: the species
// the definition names, else its own name, never both (one with both had been drawn twice
// as often as its packmates).
TEST_F(WorldFights, TheTripodDrawsOffEachBeatenMonstersSpeciesOnce) {
  using accounts::test_fixture::RED;
  const ks2::test::ScopedEnv forced("KS2_SHAPE_FORCE_DROP", "1");
  const Json grade = Json{{"grades", Json{{"1", RED}}}};
  struct Case {
    const char* what;
    Json species;                     // the dummy's "species" (null: none)
    Json forms;                       // the form index
    std::optional<std::int64_t> got;  // the potion in the bag after the win
  };
  const Case cases[] = {
      {"species with a form, name with none", "Straw Kind", Json{{"strawkind", grade}}, RED},
      {"name with a form, species with none", "Straw Kind", Json{{"m", grade}}, std::nullopt},
      {"no species: the name is the species", nullptr, Json{{"m", grade}}, RED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Json dummy{{"id", DUMMY}, {"name", "M"}, {"file", 101}, {"level", 1}, {"hp", 1},
               {"atk", 1},    {"spd", 1},    {"exp", 10},   {"def", 0}};
    if (!c.species.is_null()) dummy["species"] = c.species;
    put_json("monsters.json", Json{{"monsters", Json::array({dummy})}});
    put_json("shapes.json", Json{{"forms", c.forms}});
    rules::shapeshift::testing::reset();
    bag() = Json{{"50", Json{{"type", rules::shapeshift::DRAGON_TRIPOD}, {"qty", 1}}}};
    rig->save(id);
    const Fights::Started s = fights->start({id, CHAR}, pack(DUMMY), {}, now, 30s);
    fights->drop(CHAR);
    settle_out();
    ASSERT_FALSE(fights->running(s.id));
    EXPECT_EQ(accounts::count_items(live(), Json(RED)), c.got ? 1 : 0);
  }
  rules::shapeshift::testing::reset();
}

// A battle pet loyal enough never to disobey shows no face; one below that shows the loyalty
// face over its unit with the fight's start, to the fighter and to a party member beside it.
TEST_F(WorldFights, APetThatMayDisobeyShowsTheLoyaltyFaceAtTheStart) {
  imp_species();
  for (const LoyaltyCase c : {LoyaltyCase{59, true}, LoyaltyCase{60, false}, LoyaltyCase{100, false}}) {
    SCOPED_TRACE(c.loyalty);
    Json pet = accounts::test_fixture::plain_pet(1);
    pet["loyalty"] = c.loyalty;
    live()["pets"] = Json::array({pet});
    live()["active_pet"] = 1;
    rig->save(id);
    const Fights::Started s = fights->start({id, CHAR}, pack(WALL), {}, now, 30s);
    ASSERT_EQ(count(s.opening, proto::SUB_FIGHT_START), 1u);
    ASSERT_EQ(count(s.opening, proto::SUB_FIGHT_FACE), c.face ? 1u : 0u);
    if (c.face) {
      const Push& face = s.opening.back();
      EXPECT_EQ(face.sub, proto::SUB_FIGHT_FACE);
      EXPECT_NE(core::load_u32(face.body.data()), 0u);
      EXPECT_EQ(core::load_u32(face.body.data() + 4), combat::LOYALTY_FACE);
    }
    fights->drop(CHAR);
  }
  rules::pets::reset_cache();
}

// A pet changed onto the field in mid-fight shows the loyalty face with its join when its
// loyalty lets it disobey, and none when it does not.
TEST_F(WorldFights, APetChangedOntoTheFieldThatMayDisobeyShowsTheLoyaltyFaceWithItsJoin) {
  imp_species();
  for (const LoyaltyCase c : {LoyaltyCase{59, true}, LoyaltyCase{100, false}}) {
    SCOPED_TRACE(c.loyalty);
    Json second = accounts::test_fixture::plain_pet(2, "Imp");
    second["loyalty"] = c.loyalty;
    live()["pets"] = Json::array({accounts::test_fixture::plain_pet(1), second});
    live()["active_pet"] = 1;
    rig->save(id);
    const Fights::Started s = fights->start({id, CHAR}, pack(WALL), {}, now, 30s);
    ASSERT_EQ(count(s.opening, proto::SUB_FIGHT_FACE), 0u);
    core::ByteWriter change;
    for (const std::uint32_t v : combat::Order{combat::CMD_ATTACK, 0, combat::CMD_CHANGE, 2, 0, 0, 0, 0})
      change.u32(v);
    std::vector<Push> got = pushes_of(fights->order(s.id, CHAR, order_of(change.take()), now));
    std::ranges::move(players.take(CHAR), std::back_inserter(got));
    const auto join = std::ranges::find_if(got, [](const Push& p) { return p.sub == proto::SUB_FIGHT_JOIN; });
    ASSERT_NE(join, got.end()) << "the changed pet joins the field";
    const auto face = std::ranges::find_if(got, [](const Push& p) { return p.sub == proto::SUB_FIGHT_FACE; });
    EXPECT_EQ(face != got.end(), c.face);
    if (c.face && face != got.end()) {
      EXPECT_GT(face - got.begin(), join - got.begin()) << "after the join that brings its unit";
      EXPECT_EQ(core::load_u32(face->body.data()) & 0xFFFFu, 2u);
      EXPECT_EQ(core::load_u32(face->body.data() + 4), combat::LOYALTY_FACE);
    }
    fights->drop(CHAR);
  }
  rules::pets::reset_cache();
}

// No order within the wait: the round plays on what stands, its frame left for the fighter.
TEST_F(WorldFights, ARoundWaitRunOutPlaysTheRoundAndLeavesItsFrameInPlay) {
  const Fights::Started s = fights->start({id, CHAR}, pack(WALL), {}, now, 30s);
  ASSERT_EQ(fights->due(now), now + 30s);
  fights->tick(now + 29s);
  EXPECT_TRUE(players.take(CHAR).empty());
  EXPECT_EQ(fights->round(s.id), 0);
  fights->tick(now + 31s);
  const std::vector<Push> left = players.take(CHAR);
  ASSERT_FALSE(left.empty());
  EXPECT_EQ(left.back().sub, proto::SUB_FIGHT_ROUND);
  EXPECT_EQ(fights->round(s.id), 1);
}

// Each fight's waits run out in their own time: a tick plays only the fights due by then,
// and `due` tells the next wait of any fight.
TEST_F(WorldFights, EachFightsWaitRunsOutInItsOwnTime) {
  const std::int64_t cd = another('b', "Cd");
  const Fights::Started slow = fights->start({id, CHAR}, pack(WALL), {}, now, 30s);
  const Fights::Started quick =
      fights->start({accounts::test_fixture::identity('b'), cd}, pack(WALL), {}, now, 10s);
  EXPECT_EQ(fights->due(now), now + 10s);
  fights->tick(now + 11s);
  EXPECT_EQ(fights->round(quick.id), 1);
  EXPECT_EQ(fights->round(slow.id), 0);
  EXPECT_FALSE(players.take(cd).empty());
  EXPECT_TRUE(players.take(CHAR).empty());
  EXPECT_EQ(fights->due(now + 11s), now + 21s) << "the quick fight's acknowledgements";
  fights->drop(cd);  // fought out away against the wall: cancelled, forgotten by the next tick
  fights->tick(now + 12s);
  EXPECT_FALSE(fights->running(quick.id));
  EXPECT_EQ(fights->due(now + 12s), now + 30s);
  fights->tick(now + 31s);
  EXPECT_EQ(fights->round(slow.id), 1);
  EXPECT_FALSE(players.take(CHAR).empty());
}

// The end of a fight the engine did not play is settled with the HP and MP handed (within
// the bars), which the store keeps; with none handed the stored bars stand.
TEST_F(WorldFights, AnUnplayedFightIsSettledWithTheBarsItLeft) {
  struct Case {
    const char* what;
    std::optional<Left> left;
    std::int64_t hp;  // stored after
  };
  const Case cases[] = {{"seven HP left", Left{7, 3}, 7}, {"none handed", std::nullopt, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    live()["hp"] = 40;
    std::optional<std::optional<core::Bytes>> body;
    settle_unplayed(*rig.store, random, {id, CHAR}, pack(DUMMY), combat::END_VICTORY, c.left,
                    [&](std::optional<core::Bytes> b) { body = std::move(b); });
    rig.advance(5.0);
    ASSERT_TRUE(body);
    EXPECT_TRUE(*body) << "the end body once the save holds";
    EXPECT_EQ(live().value("hp", std::int64_t{0}), c.hp);
  }
  std::optional<std::optional<core::Bytes>> none;
  settle_unplayed(*rig.store, random, {id, CHAR}, {}, combat::END_VICTORY, std::nullopt,
                  [&](std::optional<core::Bytes> b) { none = std::move(b); });
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none) << "no pack: nothing settled";
}

// A plain duel writes nothing: its loser keeps the bars stored before it. A duel of the guild
// war ends as the war does: its loser is stored at 1 HP.
TEST_F(WorldFights, AWarDuelLeavesItsLoserAtOneHpWhereAPlainDuelWritesNothing) {
  struct Case {
    bool war;
    std::int64_t loser_hp;
  };
  for (const Case c : {Case{false, 5}, Case{true, 1}}) {
    SCOPED_TRACE(c.war);
    const std::int64_t cd = another(c.war ? 'c' : 'b', c.war ? "Ce" : "Cd");
    const std::string theirs = accounts::test_fixture::identity(c.war ? 'c' : 'b');
    rig->record(theirs, cd)->operator[]("hp") = 5;
    rig->save(theirs);
    FightTerms terms{.wild = false, .war = c.war};
    const Fights::Started s = fights->start_duel({id, CHAR}, {theirs, cd}, std::move(terms), false, now, 30s);
    for (int r = 0; r < 20 && fights->running(s.id); ++r) {
      fights->order(s.id, CHAR, attack(), now);
      fights->order(s.id, cd, attack(), now);
      rig.advance(5.0);
      fights->tick(now);
    }
    ASSERT_FALSE(fights->running(s.id));
    settle_out();
    players.take(CHAR);
    players.take(cd);
    EXPECT_EQ(rig->find_character(theirs, cd)->value("hp", std::int64_t{0}), c.loser_hp);
  }
}

// Both sides of a duel file their own orders; the round waits for the second. Fought to its
// end, the duel is settled once: one end for each side and one run of what its end runs,
// however often the registry is ticked after.
TEST_F(WorldFights, ADuelFoughtToItsEndSettlesBothSidesOnce) {
  const std::int64_t cd = another('b', "Cd");
  rig->record(accounts::test_fixture::identity('b'), cd)->operator[]("hp") = 1;
  int ends = 0;
  std::uint32_t end = 0;
  FightTerms terms{.wild = false};
  terms.settled = [&](std::uint32_t e) {
    ++ends;
    end = e;
  };
  const Fights::Started s = fights->start_duel({id, CHAR}, {accounts::test_fixture::identity('b'), cd},
                                               std::move(terms), false, now, 30s);
  ASSERT_EQ(count(s.opening, proto::SUB_FIGHT_START), 1u);
  std::vector<Push> ab, theirs = players.take(cd);
  EXPECT_EQ(count(theirs, proto::SUB_FIGHT_START), 1u) << "the challenged side's opening waits for it";
  EXPECT_EQ(fights->fight_of(cd), s.id);
  EXPECT_EQ(fights->fighters(s.id), (std::vector<std::int64_t>{CHAR, cd}));
  for (int r = 0; r < 20 && fights->running(s.id); ++r) {
    std::ranges::move(pushes_of(fights->order(s.id, CHAR, attack(), now)), std::back_inserter(ab));
    if (r == 0) {
      EXPECT_EQ(fights->round(s.id), 0) << "the round waits for the other side";
    }
    std::ranges::move(pushes_of(fights->order(s.id, cd, attack(), now)), std::back_inserter(theirs));
    rig.advance(5.0);
    fights->tick(now);
    std::ranges::move(players.take(CHAR), std::back_inserter(ab));
    std::ranges::move(players.take(cd), std::back_inserter(theirs));
  }
  ASSERT_FALSE(fights->running(s.id));
  settle_out();
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(end, combat::END_VICTORY);
  std::ranges::move(players.take(CHAR), std::back_inserter(ab));
  std::ranges::move(players.take(cd), std::back_inserter(theirs));
  EXPECT_EQ(count(ab, proto::SUB_FIGHT_END), 1u);
  EXPECT_EQ(count(theirs, proto::SUB_FIGHT_END), 1u);
  EXPECT_FALSE(players.find(CHAR)->fight);
  EXPECT_FALSE(players.find(cd)->fight);
}

// A party fights side by side: each member files its own order and a round starts only once
// both are in, round after round.
TEST_F(WorldFights, APartyRoundWaitsForEveryMembersOrder) {
  const std::int64_t cd = another('b', "Cd");
  const Fights::Started s = fights->start_party({{id, CHAR}, {accounts::test_fixture::identity('b'), cd}},
                                                pack(WALL), {}, now, 30s);
  EXPECT_EQ(count(players.take(cd), proto::SUB_FIGHT_START), 1u);
  EXPECT_EQ(players.find(cd)->fight, s.id);
  for (std::int64_t round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    const auto one = fights->order(s.id, CHAR, attack(), now);
    ASSERT_TRUE(one);
    EXPECT_TRUE(one->empty());
    EXPECT_EQ(fights->round(s.id), round - 1) << "one order of two runs nothing";
    EXPECT_EQ(count(fights->order(s.id, cd, attack(), now), proto::SUB_FIGHT_ROUND), 1u);
    EXPECT_EQ(fights->round(s.id), round);
    EXPECT_EQ(count(players.take(CHAR), proto::SUB_FIGHT_ROUND), 1u) << "the other member is sent it";
  }
  fights->drop(CHAR);
  EXPECT_TRUE(fights->running(s.id)) << "the other member plays on";
  fights->drop(cd);
  EXPECT_FALSE(fights->running(s.id));
}

// A fight a party member starts takes the members in play on its map (not one elsewhere):
// both fight it, both win it, each told its own end.
TEST_F(WorldFights, APartyMembersFightTakesThePartyAndBothWinIt) {
  const std::int64_t cd = another('b', "Cd");
  const std::int64_t ef = another('c', "Ef");
  for (const std::int64_t m : {CHAR, cd, ef}) players.find(m)->party = CHAR;
  players.move(ef, {FIELD + 1, 0, 0}, 0.0);
  const Fights::Started s = fights->start({id, CHAR}, pack(DUMMY), {}, now, 30s);
  EXPECT_EQ(fights->fighters(s.id), (std::vector<std::int64_t>{CHAR, cd}));
  EXPECT_FALSE(fights->fight_of(ef)) << "a member on another map stays out";
  std::vector<Push> ab, theirs = players.take(cd);
  EXPECT_EQ(count(theirs, proto::SUB_FIGHT_START), 1u);
  for (int r = 0; r < 10 && fights->running(s.id); ++r) {
    std::ranges::move(pushes_of(fights->order(s.id, CHAR, attack(), now)), std::back_inserter(ab));
    std::ranges::move(pushes_of(fights->order(s.id, cd, attack(), now)), std::back_inserter(theirs));
    rig.advance(5.0);
    fights->tick(now);
  }
  std::ranges::move(players.take(CHAR), std::back_inserter(ab));
  std::ranges::move(players.take(cd), std::back_inserter(theirs));
  ASSERT_FALSE(fights->running(s.id));
  for (const std::vector<Push>* frames : {&ab, &theirs}) {
    const auto end =
        std::ranges::find_if(*frames, [](const Push& p) { return p.sub == proto::SUB_FIGHT_END; });
    ASSERT_NE(end, frames->end());
    EXPECT_EQ(core::load_u32(end->body.data()), combat::END_VICTORY);
  }
}

// A party's won fight pays every winner into the store: once the ends are told, a store
// opened afresh over the files on disk holds each winner's record as the live one does.
TEST_F(WorldFights, APartysWinIsOnDiskForEveryWinnerOnceItsEndsAreTold) {
  const std::string bd = accounts::test_fixture::identity('b');
  const std::int64_t cd = another('b', "Cd");
  for (const std::int64_t m : {CHAR, cd}) players.find(m)->party = CHAR;
  const auto gold_of = [](accounts::CharacterStore& store, const std::string& who, std::int64_t c) {
    const Json* r = store.peek(who, c);
    return r != nullptr ? r->value("gold", std::int64_t{-1}) : std::int64_t{-1};
  };
  const std::int64_t before[] = {gold_of(*rig, id, CHAR), gold_of(*rig, bd, cd)};
  const Fights::Started s = fights->start({id, CHAR}, pack(DUMMY), {}, now, 30s);
  std::vector<Push> frames;
  for (int r = 0; r < 10 && fights->running(s.id); ++r) {
    std::ranges::move(pushes_of(fights->order(s.id, CHAR, attack(), now)), std::back_inserter(frames));
    fights->order(s.id, cd, attack(), now);
    rig.advance(5.0);
    fights->tick(now);
  }
  ASSERT_FALSE(fights->running(s.id));
  std::ranges::move(players.take(CHAR), std::back_inserter(frames));
  ASSERT_EQ(count(frames, proto::SUB_FIGHT_END), 1u);
  ASSERT_EQ(count(players.take(cd), proto::SUB_FIGHT_END), 1u);

  ks2::test::TempDir copy;
  std::filesystem::copy(rig.path().parent_path(), copy / "data", std::filesystem::copy_options::recursive);
  accounts::Settings settings = rig.settings();
  settings.path = copy / "data" / "accounts.json";
  accounts::CharacterStore again(settings, rig.loop, rig.services());
  const struct {
    const std::string& who;
    std::int64_t character;
    std::int64_t before;
  } winners[] = {{id, CHAR, before[0]}, {bd, cd, before[1]}};
  for (const auto& w : winners) {
    SCOPED_TRACE(w.character);
    EXPECT_GT(gold_of(*rig, w.who, w.character), w.before) << "the win pays";
    const Json* saved = again.peek(w.who, w.character);
    ASSERT_NE(saved, nullptr);
    for (const char* key : {"gold", "exp", "level", "hp", "mp"})
      EXPECT_EQ(saved->value(key, Json()), rig->peek(w.who, w.character)->value(key, Json())) << key;
  }
}

// Each fight a party wins together earns every friend pair of its fighters the friendship of
// one fight, once however often the registry is ticked after; a fighter who lists nobody,
// and a watcher, earn nothing.
TEST_F(WorldFights, APartysFightCountsOnceForEachFriendPairOfItsFighters) {
  namespace fr = rules::friends;
  fr::FriendStore friends({.path = rig.dir.path() / "friends.json", .save_delay = 0.0});
  fights->set_friends(&friends);
  const std::int64_t cd = another('b', "Cd");
  const std::int64_t ef = another('c', "Ef");
  const std::int64_t gh = another('d', "Gh");
  for (const std::int64_t m : {CHAR, cd, ef}) players.find(m)->party = CHAR;
  ASSERT_EQ(fr::add(friends, CHAR, cd), fr::ADDED);
  ASSERT_EQ(fr::add(friends, gh, CHAR), fr::ADDED);
  for (int fight = 1; fight <= 2; ++fight) {
    SCOPED_TRACE(fight);
    const Fights::Started s = fights->start({id, CHAR}, pack(DUMMY), {}, now, 30s);
    ASSERT_EQ(fights->fighters(s.id), (std::vector<std::int64_t>{CHAR, cd, ef}));
    (void)fights->watch(s.id, {accounts::test_fixture::identity('d'), gh});
    for (int r = 0; r < 10 && fights->running(s.id); ++r) {
      for (const std::int64_t m : {CHAR, cd, ef}) (void)fights->order(s.id, m, attack(), now);
      if (const auto round = fights->round(s.id)) (void)fights->ack(s.id, gh, ack_of(*round), now);
      rig.advance(5.0);
      fights->tick(now);
    }
    ASSERT_FALSE(fights->running(s.id));
    settle_out();
    for (const std::int64_t m : {CHAR, cd, ef, gh}) (void)players.take(m);
    EXPECT_EQ(fr::friendship(friends, cd, CHAR), fight * fr::FIGHT_POINTS);
    EXPECT_EQ(fr::friendship(friends, CHAR, ef), 0);
    EXPECT_EQ(fr::friendship(friends, cd, ef), 0);
    EXPECT_EQ(fr::friendship(friends, CHAR, gh), 0) << "a watcher fought nothing";
  }
  fights->set_friends(nullptr);  // the store goes before the registry
}

// A watcher is told the watch, the fight and the watchers list (the fighter the new list);
// it is sent every round and acknowledges it, but an order of its files nothing.
TEST_F(WorldFights, AWatcherGetsTheRoundsAndCannotFile) {
  const std::int64_t ef = another('c', "Ef");
  const Fights::Started s = fights->start({id, CHAR}, pack(WALL), {}, now, 30s);
  const std::vector<Push> told = fights->watch(s.id, {accounts::test_fixture::identity('c'), ef});
  ASSERT_EQ(told.size(), 3u);
  EXPECT_EQ(told[0].sub, proto::SUB_FIGHT_WATCH);
  EXPECT_EQ(told[1].sub, proto::SUB_FIGHT_START);
  EXPECT_EQ(told[2].sub, proto::SUB_FIGHT_WATCHERS);
  EXPECT_EQ(count(players.take(CHAR), proto::SUB_FIGHT_WATCHERS), 1u);
  EXPECT_THROW(fights->watch(s.id, {accounts::test_fixture::identity('c'), ef}), core::ValueError);
  EXPECT_TRUE(fights->watches(s.id, ef));
  EXPECT_FALSE(fights->fights_in(s.id, ef));

  const auto watchers = fights->order(s.id, ef, attack(), now);
  ASSERT_TRUE(watchers) << "the watcher stands in the fight";
  EXPECT_TRUE(watchers->empty());
  EXPECT_EQ(fights->round(s.id), 0) << "a watcher's order files nothing";
  fights->order(s.id, CHAR, attack(), now);
  ASSERT_EQ(fights->round(s.id), 1);
  EXPECT_EQ(count(players.take(ef), proto::SUB_FIGHT_ROUND), 1u);
  // The fighter's next order waits on the watcher's acknowledgement of the round.
  fights->order(s.id, CHAR, attack(), now);
  EXPECT_EQ(fights->round(s.id), 1);
  EXPECT_EQ(count(fights->ack(s.id, ef, ack_of(1), now), proto::SUB_FIGHT_ROUND), 1u);
  EXPECT_EQ(fights->round(s.id), 2);
  EXPECT_EQ(count(players.take(CHAR), proto::SUB_FIGHT_ROUND), 1u)
      << "the fighter is sent the round the watch let go";

  EXPECT_TRUE(fights->unwatch(ef));
  // A request of the fight it left is none of the fight's.
  EXPECT_FALSE(fights->ack(s.id, ef, ack_of(*fights->round(s.id)), now));
  EXPECT_FALSE(fights->order(s.id, ef, attack(), now));
  EXPECT_FALSE(fights->watched_by(ef));
  EXPECT_FALSE(players.find(ef)->fight);
  fights->drop(CHAR);
}

// A bout the server plays for its watchers: nothing is sent at its start, its fighter in
// no fight in play; its first round comes on the first wait and each next on the watcher's
// acknowledgement; its end settles the fighter once and tells the watcher, nothing gained.
// One nobody watches when its round is due is fought out there and then.
TEST_F(WorldFights, ABoutGoesAtItsWatchersPaceAndOneNobodyWatchesIsFoughtOut) {
  const std::int64_t ef = another('c', "Ef");
  const std::string ef_identity = accounts::test_fixture::identity('c');
  int ends = 0;
  FightTerms terms{.wild = false};
  terms.settled = [&](std::uint32_t) { ++ends; };
  const Fights::Started s = fights->start_bout({id, CHAR}, pack(WALL), std::move(terms), now, 1s, 30s);
  EXPECT_TRUE(s.opening.empty());
  EXPECT_TRUE(players.take(CHAR).empty());
  EXPECT_FALSE(players.find(CHAR)->fight);
  EXPECT_FALSE(fights->fight_of(CHAR)) << "nobody plays it";
  EXPECT_EQ(fights->bout_of(CHAR), s.id);
  EXPECT_THROW(fights->start_bout({id, CHAR}, pack(WALL), {}, now, 1s, 30s), core::ValueError);
  EXPECT_THROW(fights->start({id, CHAR}, pack(WALL), {}, now, 30s), core::ValueError);
  ASSERT_EQ(fights->watch(s.id, {ef_identity, ef}).size(), 3u);
  fights->tick(now + 500ms);
  EXPECT_EQ(fights->round(s.id), 0);
  fights->tick(now + 1s);
  ASSERT_EQ(fights->round(s.id), 1);
  EXPECT_EQ(count(players.take(ef), proto::SUB_FIGHT_ROUND), 1u);
  for (std::int64_t round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    fights->tick(now + 20s);
    EXPECT_EQ(fights->round(s.id), round) << "the round waits on the watcher";
    EXPECT_EQ(count(fights->ack(s.id, ef, ack_of(round), now), proto::SUB_FIGHT_ROUND), 1u);
    EXPECT_EQ(fights->round(s.id), round + 1);
  }
  // The watcher leaves: the wall stands the rounds out, so the bout is cancelled unpaid.
  EXPECT_TRUE(fights->unwatch(ef));
  fights->tick(now + 200s);
  fights->tick(now + 400s);
  EXPECT_FALSE(fights->running(s.id));
  EXPECT_FALSE(fights->bout_of(CHAR));
  EXPECT_EQ(ends, 1);

  // Against the dummy, watched to its end: the fighter settled, the watcher told its end.
  const Fights::Started won = fights->start_bout({id, CHAR}, pack(DUMMY), {}, now, 1s, 30s);
  fights->watch(won.id, {ef_identity, ef});
  fights->tick(now + 1s);
  std::vector<Push> seen = players.take(ef);
  for (int r = 0; r < 10 && fights->running(won.id); ++r) {
    std::ranges::move(pushes_of(fights->ack(won.id, ef, ack_of(*fights->round(won.id)), now)),
                      std::back_inserter(seen));
    rig.advance(5.0);
    fights->tick(now + 1s);
  }
  std::ranges::move(players.take(ef), std::back_inserter(seen));
  ASSERT_FALSE(fights->running(won.id));
  const auto end = std::ranges::find_if(seen, [](const Push& p) { return p.sub == proto::SUB_FIGHT_END; });
  ASSERT_NE(end, seen.end());
  EXPECT_EQ(core::load_u32(end->body.data()), combat::END_VICTORY);
  EXPECT_EQ(core::load_u32(end->body.data() + 4), 0u) << "a watcher gains nothing";
  EXPECT_GT(live().value("exp", std::int64_t{0}), 0) << "the fighter is settled into the store";
  EXPECT_FALSE(players.find(ef)->fight);
}

// A script decided by its first wait: a win, the character left at 10 HP.
class WonAtOnce final : public ScriptedFight {
 public:
  explicit WonAtOnce(FightClock::time_point now) : due_(now + 1s) {}
  std::vector<Push> opening() const override { return {{proto::OP_ACTION, proto::SUB_FIGHT_START, {}}}; }
  std::vector<Push> order(const proto::requests::FightOrder&, FightClock::time_point) override { return {}; }
  std::vector<Push> ack(const proto::requests::FightAck&, FightClock::time_point) override { return {}; }
  std::vector<Push> tick(FightClock::time_point now) override {
    over_ = over_ || now >= due_;
    return {};
  }
  std::optional<FightClock::time_point> due() const override {
    return over_ ? std::nullopt : std::optional(due_);
  }
  bool over() const override { return over_; }
  std::uint32_t end_mode() const override { return combat::END_VICTORY; }
  Left left() const override { return {10, 0}; }
  std::int64_t round() const override { return 1; }
  core::Bytes unpaid_end() const override { return {}; }

 private:
  bool over_ = false;
  FightClock::time_point due_;
};

// The server's end: the fights still running are settled away as the registry goes, the
// store's last write holds their pay, and the answer of that write comes after the store
// itself is gone. The answer touches nothing, and a won fight on a timed guild run has its
// time on disk with its pay, whether the engine played the fight or a script did.
TEST_F(WorldFights, AFightSettledAtTheEndIsOnDiskAndItsLateAnswerTouchesNothing) {
  constexpr std::int64_t GUILD_QUEST = 108;
  constexpr std::int64_t SCRIPTED = rules::encounters::SCRIPTED_FIGHT_BASE + 1;
  put("quests.json", R"({"quests": [{"id": 108, "name": "Guild", "category": "side", "guild_quest": true,
                          "stages": [{}]}]})");
  rules::quests::testing::reset();
  put_json("encounters.json",
           Json{{"zones", Json::array()},
                {"fights", Json::array({Json{{"id", SCRIPTED}, {"monsters", Json::array({DUMMY})}}})}});
  rules::encounters::testing::reset();
  const struct Case {
    const char* what;
    bool scripted;
  } cases[] = {{"a fight the engine plays", false}, {"a fight a script plays", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!fights) fights.emplace(*rig.store, random, players);
    live()["exp"] = 0;
    live()["quests"] = Json{{std::to_string(GUILD_QUEST), Json{{"state", "active"}, {"stage", 0}}}};
    rig->save(id);
    int ends = 0;
    FightTerms terms{
        .wild = false, .fight_id = c.scripted ? SCRIPTED : 0, .settled = [&](std::uint32_t) { ++ends; }};
    if (c.scripted) {
      fights->start_scripted({id, CHAR}, std::make_unique<WonAtOnce>(now), std::move(terms), now);
    } else {
      fights->start({id, CHAR}, combat::roll_scripted_fight(SCRIPTED, 10, &random), std::move(terms), now,
                    30s);
    }
    fights.reset();     // settled away: its pay asks the store's next write
    rig.store.reset();  // the last write, whose answer waits on the loop
    rig.loop.run_posted();
    EXPECT_EQ(ends, 0) << "nothing runs for a registry that is gone";
    rig.open();
    EXPECT_GT(live().value("exp", std::int64_t{0}), 0) << "the pay is on disk";
    const Json& run = live()["quests"][std::to_string(GUILD_QUEST)];
    EXPECT_EQ(run.value("run_level", std::int64_t{0}), 1) << "the run's time is on disk with the pay";
    EXPECT_TRUE(run.contains("run_seconds"));
  }
  rules::quests::testing::reset();
}

// A fight's end makes room as a potion drunk to its last does: what the full bag was owed
// lands there with the fight's pay, told with the bag after the end, whether the engine
// played the fight or a script did.
TEST_F(WorldFights, WhatAFullBagWasOwedLandsAtAPaidFightsEnd) {
  constexpr std::int64_t FREED = 5;
  constexpr std::int64_t SCRIPTED = rules::encounters::SCRIPTED_FIGHT_BASE + 1;
  const struct Case {
    const char* what;
    bool scripted;
  } cases[] = {{"a fight the engine plays", false}, {"a fight a script plays", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fill(96);
    live().erase("owed_items");
    ASSERT_TRUE(accounts::handed(accounts::add_item(*rig, id, CHAR, accounts::test_fixture::RED, 3)));
    ASSERT_TRUE(live().contains("owed_items")) << "the full bag leaves them owed";
    bag().erase(std::to_string(FREED));
    bag()[std::to_string(FREED + 1)].erase("qty");  // a stack stored without its count is told as one
    rig->save(id);
    players.take(CHAR);
    if (c.scripted) {
      put_json("encounters.json",
               Json{{"zones", Json::array()},
                    {"fights", Json::array({Json{{"id", SCRIPTED}, {"monsters", Json::array({DUMMY})}}})}});
      rules::encounters::testing::reset();
      fights->start_scripted({id, CHAR}, std::make_unique<WonAtOnce>(now),
                             {.wild = false, .fight_id = SCRIPTED}, now);
      settle_out();
    } else {
      const Fights::Started s = fights->start({id, CHAR}, pack(DUMMY), {}, now, 30s);
      for (int r = 0; r < 10 && fights->running(s.id); ++r) {
        fights->order(s.id, CHAR, attack(), now);
        rig.advance(5.0);
        fights->tick(now);
      }
      ASSERT_FALSE(fights->running(s.id));
    }
    const std::vector<Push> told = players.take(CHAR);
    const auto end = std::ranges::find_if(told, [](const Push& p) { return p.sub == proto::SUB_FIGHT_END; });
    ASSERT_NE(end, told.end());
    EXPECT_TRUE(std::any_of(end, told.end(), [](const Push& p) { return p.sub == proto::SUB_INVENTORY; }))
        << "the bag is told after the end";
    EXPECT_EQ(bag().value(std::to_string(FREED), Json::object()).value("type", std::int64_t{0}),
              accounts::test_fixture::RED);
    EXPECT_FALSE(live().contains("owed_items"));
  }
}

}  // namespace
}  // namespace ks2::server::world
