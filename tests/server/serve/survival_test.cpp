// The Survival Test's row over the real store and the real fights registry: a body too
// short, out of the world, a start away from its warden and a good start (its round a
// registry fight); the claim paid once; going on without a won round refused; a round won
// in the registry stored and told to the character in play, while the round runs every
// request refused as busy.
#include "rules/survival/survival.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "proto/messages.h"
#include "rules/encounters/tables.h"
#include "rules/survival/wire.h"
#include "server/accounts/character/daily.h"
#include "server/accounts/character/survival.h"
#include "server/serve/handlers/families.h"
#include "server/world/fights.h"
#include "tests/server/serve/serve_fixture.h"
#include "tests/support/skills_catalog.h"

namespace ks2::server::serve {
namespace {

using namespace test_fixture;
using accounts::test_fixture::CHAR;
using core::Json;
namespace ns = proto;
namespace sv = rules::survival;

constexpr std::int64_t WARDEN = 700, FAR_WARDEN = 701;
constexpr std::int64_t ROUND_FIGHT = 9001;
constexpr std::int64_t DUMMY = 1;  // falls to one blow

struct SurvivalRows : ServeRig {
  ks2::test::SkillCatalog skills;
  ks2::test::ScopedEnv fight_env{"KS2_SURVIVAL_FIGHT", std::nullopt};
  ks2::test::ScopedEnv daily_env{"KS2_SURVIVAL_DAILY", std::nullopt};
  Router router;
  std::optional<world::Fights> fights;

  void SetUp() override {
    ServeRig::SetUp();
    skills.write(Json::array());
    Json bank = Json::array();
    for (int i = 1; i <= 30; ++i) bank.push_back(100 * i);
    put_json(
        "survival.json",
        Json{{"tiers",
              Json::array(
                  {Json{{"key", "junior"}, {"name", "Junior"}, {"npc", WARDEN}, {"first", 1}, {"last", 10}},
                   Json{{"key", "senior"},
                        {"name", "Senior"},
                        {"npc", FAR_WARDEN},
                        {"first", 11},
                        {"last", 30}}})},
             {"first_fight", ROUND_FIGHT},
             {"bank", bank}});
    put_json("monsters.json", Json{{"monsters", Json::array({Json{{"id", DUMMY},
                                                                  {"name", "Dummy"},
                                                                  {"file", 101},
                                                                  {"level", 1},
                                                                  {"hp", 1},
                                                                  {"atk", 1},
                                                                  {"spd", 1},
                                                                  {"exp", 10},
                                                                  {"def", 0}}})}});
    Json round_fights = Json::array();
    for (int i = 0; i < 30; ++i) round_fights.push_back(Json{{"id", ROUND_FIGHT + i}, {"monsters", {DUMMY}}});
    put_json("encounters.json", Json{{"zones", Json::array()}, {"fights", round_fights}});
    put_json("npcs.json", Json::parse(R"({"npcs": [
      {"id": 700, "map": "Map001", "x": 1650, "y": 1250, "dialogue": {"nodes": {"a": {"choices": [
        {"survival_start": true}]}}}},
      {"id": 701, "map": "Map001", "x": 6000, "y": 6000, "dialogue": {"nodes": {"a": {"choices": [
        {"survival_start": true}]}}}}]})"));
    rules::npcgate::testing::reset();
    rules::encounters::testing::reset();
    sv::testing::reset();
    router.add(survival_rows());
    fights.emplace(*rig.store, random, players);
    ctx->fights = &*fights;
    players.enter({.character = CHAR, .name = "Ab", .spot = {1, 1650, 1250}});
    live()["level"] = 50;
    live()["reputation"] = 10;
    session.talk = WARDEN;
  }
  void TearDown() override {
    fights.reset();
    rules::encounters::testing::reset();
    sv::testing::reset();
    ServeRig::TearDown();
  }
  std::vector<Answer> send(std::uint32_t action, std::int64_t npc = 0, Routed* why = nullptr) {
    return ask(router, sv::OP_WORLD, sv::SUB_SURVIVAL_REQUEST, sv::request_body(action, npc), why);
  }
  static std::optional<sv::State> state_of(const std::vector<Answer>& out) {
    const Answer* a = find(out, sv::OP_WORLD, sv::SUB_SURVIVAL_STATE);
    return a ? sv::parse_state(a->body) : std::nullopt;
  }
  void keep_run(std::int64_t start, std::int64_t won) {
    live()[std::string(accounts::SURVIVAL_RUN_FIELD)] = Json{{"start", start}, {"won", won}, {"full", false}};
  }
  std::int64_t stored(const char* field) { return live().value(field, std::int64_t{0}); }
  // The fight the character stands in fought out away and settled.
  void fight_out() {
    fights->drop(CHAR);
    rig.advance(5.0);
    fights->tick(world::FightClock::now());
  }
};

// A body too short, out of the world and a start away from its warden are refused before
// the operation (the last with CODE_ELSEWHERE); a good start begins round 1 in the registry.
TEST_F(SurvivalRows, TheRowRefusesWhatItsChecksStopAndStartsAGoodRun) {
  struct Case {
    const char* what;
    core::Bytes body;
    Stage stage;
    std::int64_t talk;
    Routed want;
    std::optional<std::uint32_t> code;  // the state's code answered
  };
  const Case cases[] = {
      {"two bytes", {1, 0}, Stage::World, WARDEN, Routed::SHORT, std::nullopt},
      {"at the roster", sv::request_body(sv::ACTION_START, WARDEN), Stage::Roster, WARDEN, Routed::STAGE,
       std::nullopt},
      {"a start naming a warden out of reach", sv::request_body(sv::ACTION_START, FAR_WARDEN), Stage::World,
       FAR_WARDEN, Routed::NPC, sv::CODE_ELSEWHERE},
      {"a start naming another warden than the one talked to", sv::request_body(sv::ACTION_START, FAR_WARDEN),
       Stage::World, WARDEN, Routed::NPC, sv::CODE_ELSEWHERE},
      {"a good start", sv::request_body(sv::ACTION_START, WARDEN), Stage::World, WARDEN, Routed::SERVED,
       sv::CODE_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    session.stage = c.stage;
    session.talk = c.talk;
    Routed why{};
    const std::vector<Answer> out = ask(router, sv::OP_WORLD, sv::SUB_SURVIVAL_REQUEST, c.body, &why);
    EXPECT_EQ(why, c.want);
    const auto state = state_of(out);
    ASSERT_EQ(state.has_value(), c.code.has_value());
    if (!state) continue;
    EXPECT_EQ(state->code, *c.code);
    if (c.want != Routed::SERVED) {
      EXPECT_FALSE(live().contains(accounts::SURVIVAL_RUN_FIELD)) << "a refusal began a run";
      continue;
    }
    EXPECT_EQ(state->start, 1u);
    EXPECT_NE(find(out, ns::OP_ACTION, ns::SUB_FIGHT_START), nullptr) << "round 1's fight opens";
    EXPECT_NE(find(out, ns::OP_VITALS, ns::SUB_VITALS_GOLD), nullptr) << "the stored gold";
    ASSERT_TRUE(session.fight);
    EXPECT_TRUE(fights->fights_in(*session.fight, CHAR));
  }
}

// The claim ends the run before it pays: a second claim finds no run and pays nothing.
TEST_F(SurvivalRows, AClaimIsPaidOnce) {
  keep_run(1, 3);
  const std::int64_t gold = stored("gold");
  const auto first = state_of(send(sv::ACTION_CLAIM));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->code, sv::CODE_CLAIMED);
  const std::int64_t paid = stored("gold") - gold;
  EXPECT_EQ(paid, sv::payout(sv::run_bank(sv::Run{1, 3}), false, false).first);
  EXPECT_GT(paid, 0);
  const auto second = state_of(send(sv::ACTION_CLAIM));
  ASSERT_TRUE(second);
  EXPECT_EQ(second->code, sv::CODE_NO_RUN);
  EXPECT_EQ(stored("gold") - gold, paid) << "paid twice";
}

// The party the leader leads on its map shares the claim, each member paying its own
// Reputation (one short of it is told and paid nothing), and takes the start's gates: every
// member that fails one is named. A member on another map is neither paid nor gated.
TEST_F(SurvivalRows, EachMemberOnTheMapIsGatedAndPaid) {
  const std::string mate_id = accounts::test_fixture::identity('b');
  const std::int64_t mate =
      accounts::create_character(*rig.store, mate_id, "Bo", 0, 0).at("id").get<std::int64_t>();
  const auto bo = [&]() -> Json& { return *rig.store->record(mate_id, mate); };
  const auto bo_gold = [&] { return bo().value("gold", std::int64_t{0}); };
  const auto enter_party = [&](std::int64_t bo_map) {
    players.leave(CHAR);
    players.leave(mate);
    players.enter({.character = CHAR, .account = 1, .name = "Ab", .spot = {1, 1650, 1250}, .party = CHAR});
    players.enter(
        {.character = mate, .account = 2, .name = "Bo", .spot = {bo_map, 1650, 1250}, .party = CHAR});
  };
  const std::int64_t bank = sv::run_bank(sv::Run{1, 3});
  const std::int64_t cost = sv::reputation_cost(3);
  struct Case {
    const char* what;
    std::int64_t bo_map, bo_reputation;
    std::int64_t bo_paid;
    bool bo_told;
  };
  const Case claims[] = {
      {"a member on the map", 1, 10, bank, false},
      {"a member on the map short of Reputation", 1, cost - 1, 0, true},
      {"a member on another map", 2, 10, 0, false},
  };
  for (const Case& c : claims) {
    SCOPED_TRACE(c.what);
    enter_party(c.bo_map);
    bo()["reputation"] = c.bo_reputation;
    keep_run(1, 3);
    const std::int64_t gold = stored("gold"), bo_had = bo_gold();
    const auto state = state_of(send(sv::ACTION_CLAIM));
    ASSERT_TRUE(state);
    EXPECT_EQ(state->code, sv::CODE_CLAIMED);
    EXPECT_EQ(stored("gold") - gold, bank);
    EXPECT_EQ(bo_gold() - bo_had, c.bo_paid);
    EXPECT_EQ(bo().value("reputation", std::int64_t{0}), c.bo_reputation - (c.bo_paid > 0 ? cost : 0));
    const std::vector<world::Push> told = players.take(mate);
    const bool short_told = std::ranges::any_of(told, [&](const world::Push& p) {
      return p.op == ns::OP_STATUS && p.sub == ns::SUB_EQUIP_REFUSE &&
             std::string(p.body.begin(), p.body.end()).find(sv::short_line(cost)) != std::string::npos;
    });
    EXPECT_EQ(short_told, c.bo_told);
    players.take(CHAR);
  }

  live().erase(std::string(accounts::SURVIVAL_RUN_FIELD));
  enter_party(1);
  session.talk = WARDEN;
  bo()["level"] = sv::MIN_LEVEL - 1;
  std::vector<Answer> out = send(sv::ACTION_START, WARDEN);
  EXPECT_EQ(state_of(out)->code, sv::CODE_GATE);
  const Answer* line = find(out, ns::OP_STATUS, ns::SUB_EQUIP_REFUSE);
  ASSERT_NE(line, nullptr);
  EXPECT_NE(std::string(line->body.begin(), line->body.end()).find(sv::level_line({"Bo"})),
            std::string::npos);
  EXPECT_FALSE(fights->fight_of(CHAR)) << "no round began";

  bo()["level"] = sv::MIN_LEVEL;
  out = send(sv::ACTION_START, WARDEN);
  EXPECT_EQ(state_of(out)->code, sv::CODE_OK);
  EXPECT_EQ(accounts::survival_runs_today(bo(), "junior", rig.store->now()), 1)
      << "the member's count is spent";
}

// A won round 10 marks every member who fought it beside the leader as having stood
// through the Junior test, not the leader alone.
TEST_F(SurvivalRows, AWonTenthRoundMarksEveryMemberWhoFoughtIt) {
  const std::string mate_id = accounts::test_fixture::identity('b');
  const std::int64_t mate =
      accounts::create_character(*rig.store, mate_id, "Bo", 0, 0).at("id").get<std::int64_t>();
  players.leave(CHAR);
  players.enter({.character = CHAR, .account = 1, .name = "Ab", .spot = {1, 1650, 1250}, .party = CHAR});
  players.enter({.character = mate, .account = 2, .name = "Bo", .spot = {1, 1650, 1250}, .party = CHAR});
  keep_run(1, 9);
  const auto began = state_of(send(sv::ACTION_CONTINUE));
  ASSERT_TRUE(began);
  ASSERT_EQ(began->code, sv::CODE_OK);
  ASSERT_TRUE(fights->fight_of(CHAR)) << "round 10 began";
  fights->drop(mate);
  fight_out();
  ASSERT_EQ(accounts::stored_survival_run(live())->won, 10);
  EXPECT_TRUE(sv::junior_done(live()));
  EXPECT_TRUE(sv::junior_done(*rig.store->record(mate_id, mate))) << "the member who fought beside";
}

// Going on needs a won round: a run begun with none won, and no run at all, are refused
// with no fight begun and the record as it was.
TEST_F(SurvivalRows, GoingOnWithoutAWonRoundIsRefused) {
  struct Case {
    const char* what;
    std::optional<std::int64_t> won;
    std::uint32_t code;
  };
  const Case cases[] = {{"a run with no round won", 0, sv::CODE_RUNNING},
                        {"no run", std::nullopt, sv::CODE_NO_RUN}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    live().erase(std::string(accounts::SURVIVAL_RUN_FIELD));
    if (c.won) keep_run(1, *c.won);
    const Json before = live();
    const auto state = state_of(send(sv::ACTION_CONTINUE));
    ASSERT_TRUE(state);
    EXPECT_EQ(state->code, c.code);
    EXPECT_FALSE(fights->fight_of(CHAR)) << "no round began";
    EXPECT_EQ(live(), before);
  }
}

// A round is the registry's fight: while it runs every request is refused as busy, also once
// the connection dropped; its win is stored and its state left for the character in play,
// after which going on begins the next round.
TEST_F(SurvivalRows, ARoundWonInTheRegistryIsStoredAndTold) {
  ASSERT_EQ(state_of(send(sv::ACTION_START, WARDEN))->code, sv::CODE_OK);
  ASSERT_TRUE(session.fight);
  EXPECT_EQ(state_of(send(sv::ACTION_CLAIM))->code, sv::CODE_BUSY) << "a fight runs";
  fights->drop(CHAR);
  session.fight.reset();
  EXPECT_EQ(state_of(send(sv::ACTION_CONTINUE))->code, sv::CODE_BUSY) << "the round is fought away";
  players.take(CHAR);
  fight_out();
  const auto run = accounts::stored_survival_run(live());
  ASSERT_TRUE(run);
  EXPECT_EQ(run->won, 1);
  std::vector<Answer> told;
  for (world::Push& p : players.take(CHAR)) told.push_back(std::move(p));
  const auto state = state_of(told);
  ASSERT_TRUE(state) << "the round's end is told in play";
  EXPECT_EQ(state->won, 1u);
  EXPECT_NE(state->flags & sv::FLAG_OFFER, 0u);
  const auto next = state_of(send(sv::ACTION_CONTINUE));
  ASSERT_TRUE(next);
  EXPECT_EQ(next->code, sv::CODE_OK);
  EXPECT_TRUE(fights->fight_of(CHAR)) << "round 2 began";
}

}  // namespace
}  // namespace ks2::server::serve
