// The fights registry over a real character store: a start that names the fight on the
// fighter's record in play (and refuses a second fight, or a character not stored), a round
// wait that runs out into a round whose frames wait for the fighter among the players in
// play, and the settlement of a fight the engine did not play keeping the HP it was handed.
#include "server/world/fights.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "core/error.h"
#include "proto/messages.h"
#include "rules/encounters/tables.h"
#include "server/combat/constants.h"
#include "tests/server/accounts/bag_fixture.h"
#include "tests/support/skills_catalog.h"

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
    rules::encounters::testing::reset();
    BagRig::TearDown();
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

}  // namespace
}  // namespace ks2::server::world
