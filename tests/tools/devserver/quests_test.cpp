// The development world's quests through the request layer's quest rows on the character
// store, over the development world's quests and NPCs: an accept rolls what the world's
// quest asks for and the table tells what the store holds, advances walk the stages and the
// errand's route only as the NPC talked to lets them, a completion pays into the store (the
// contribution and the week's Deific board too), every refusal leaves the stored record as
// it was, a restart keeps the log, and every quest of the world can be done by a player
// there.
#include "tools/devserver/quests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <variant>

#include "core/bytes.h"
#include "core/files.h"
#include "proto/messages.h"
#include "rules/deific/board.h"
#include "rules/deific/rounds.h"
#include "rules/maps/zones.h"
#include "rules/mentor/pact.h"
#include "rules/mines/table.h"
#include "rules/npcgate.h"
#include "rules/quests/definitions.h"
#include "rules/quests/errands.h"
#include "rules/quests/kinds.h"
#include "rules/quests/wire.h"
#include "rules/treasure.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/bag/counts.h"
#include "server/accounts/character/daily.h"
#include "server/accounts/character/growth.h"
#include "server/accounts/character/lifecycle.h"
#include "server/accounts/pets/pets.h"
#include "server/accounts/quests/desk.h"
#include "server/accounts/quests/log.h"
#include "server/serve/handlers/families.h"
#include "server/serve/router.h"
#include "tests/support/item_tables.h"
#include "tests/support/temp_dir.h"
#include "tools/devkit/devworld.h"
#include "tools/devkit/devworld_parts.h"
#include "tools/devkit/devworld_talk.h"
#include "tools/devserver/pets.h"

namespace ks2::test {
namespace {

namespace qw = rules::quests;
namespace sa = server::accounts;
using core::Json;

constexpr std::int64_t ELDER = 9001, GUARD = 9002, GOSSIP = 154, OLD_TAM = 2, GATE_GUARD = 3;
constexpr std::int64_t PARCEL = 7001, JOURNAL = 7002;  // the Red Potion and the Traveller's Journal
constexpr std::int64_t PRACTICE_SWORD = 7003;
constexpr std::uint32_t WRONG_ANSWER = devserver::RIGHT_ANSWER + 1;
constexpr std::string_view IDENTITY = "00aa11bb22cc33dd44ee55ff66778899aabbccddeeff00112233445566778899";

core::Bytes action(std::uint32_t quest, std::uint32_t act, std::uint32_t fight = 0,
                   std::uint32_t answer = 0) {
  core::ByteWriter w;
  w.u32(quest).u32(act);
  if (fight || answer) w.u32(fight);
  if (answer) w.u32(answer);
  return w.take();
}

class DevQuestBook : public ItemTablesTest {
 protected:
  void SetUp() override {
    ItemTablesTest::SetUp();
    router.add(server::serve::quest_rows());
    router.add(server::serve::movement_rows());
    router.add(server::serve::bag_rows());
    devkit::world::write_world(dir.path());
    qw::testing::reset();
    rules::npcgate::testing::reset();
    rules::zones::testing::reset();  // the map folder listed afresh
    rules::treasure::testing::reset();
    start();
    who = core->call([&] {
      const Json made = sa::create_character(core->characters(), IDENTITY, "Wren", 0, 0);
      return devserver::StoredCharacter{std::string(IDENTITY), made["id"].get<std::int64_t>()};
    });
    attach();
  }
  void TearDown() override {
    ctx.reset();
    core.reset();
    qw::testing::reset();
    rules::npcgate::testing::reset();
    rules::zones::testing::reset();
    rules::treasure::testing::reset();
    ItemTablesTest::TearDown();
  }
  void start() {
    core = std::make_unique<devserver::ServerCore>(
        devserver::CoreOptions{.state = state.path(), .save_delay = 0, .iterations = 1000});
  }
  // The character's entry: the first quest under way, and the request layer's Context with
  // the week's Deific board.
  void attach() {
    core->call([&] { sa::start_first_quest(core->characters(), who.identity, who.id); });
    ctx.reset();
    ctx.emplace(core->serve_context({}));
    ctx->stores.deific = &core->deific_board();
    ctx->stores.guilds = &core->guilds();
    session = {};
    session.stage = server::serve::Stage::World;
    session.identity = who.identity;
    session.character = who.id;
    core->call([&] {
      core->players().leave(who.id);
      core->players().enter(server::world::Player{.character = who.id, .name = "Wren"});
    });
  }
  void restart() {
    ctx.reset();
    core.reset();
    start();
    attach();
  }
  Json record() {
    return core->call([&] { return *core->characters().record(who.identity, who.id); });
  }
  std::vector<server::serve::Answer> ask(std::uint16_t sub, core::Bytes body) {
    ctx->out.take();
    router.dispatch(session, *ctx, proto::QKFrame(proto::SERVER_ACK, sub, qw::OP_QUEST, body));
    return ctx->out.take();
  }
  // An accept or an advance talking to `npc` (0: to no one), in a party or not.
  std::vector<server::serve::Answer> act(std::uint32_t quest, std::uint32_t act, std::int64_t npc = ELDER,
                                         std::uint32_t fight = 0, std::uint32_t answer = 0,
                                         bool party = false) {
    session.talk = npc == 0 ? std::nullopt : std::optional(npc);
    core->call(
        [&] { core->players().find(who.id)->party = party ? std::optional<std::int64_t>(1) : std::nullopt; });
    return ask(qw::SUB_QUEST_ACTION, action(quest, act, fight, answer));
  }
  std::vector<server::serve::Answer> table() { return ask(qw::SUB_QUEST_REQUEST, {}); }
  // The character walks onto the centre of the treasure spot of `quest`'s stored entry: the
  // position tick's answers.
  std::vector<server::serve::Answer> walk_to_spot(std::uint32_t quest) {
    const Json spot = record()["quests"][std::to_string(quest)]["treasure"];
    const auto centre = rules::treasure::spot_pixels(spot);
    const std::int64_t x = centre.first, y = centre.second;
    core->call([&] {
      server::world::Player* p = core->players().find(who.id);
      p->spot = {spot["map"].get<std::int64_t>(), x, y};
    });
    ctx->out.take();
    router.dispatch(session, *ctx,
                    proto::QKFrame(proto::SERVER_ACK, proto::SUB_POSITION_TICK, proto::OP_WORLD,
                                   core::ByteWriter()
                                       .u32(static_cast<std::uint32_t>(who.id))
                                       .u32(static_cast<std::uint32_t>(who.id))
                                       .u16(static_cast<std::uint16_t>(x))
                                       .u16(static_cast<std::uint16_t>(y))
                                       .u32(0)
                                       .take()));
    return ctx->out.take();
  }
  std::map<std::uint32_t, qw::StateRecord> snapshot() { return qw::parse_snapshot(table()[0].body); }
  void give(std::int64_t item) {
    core->call([&] { return sa::add_item(core->characters(), who.identity, who.id, item, 1); });
  }
  // A fresh character of its own account, whose first entry takes the first quest.
  void fresh(int n) {
    std::string identity(IDENTITY);
    identity.back() = "0123456789abcdef"[n % 16];
    who = core->call([&] {
      const Json made = sa::create_character(core->characters(), identity, "Wren" + std::to_string(n), 0, 0);
      return devserver::StoredCharacter{identity, made["id"].get<std::int64_t>()};
    });
    attach();
  }

  // The errand's stop at its current stage as the store holds it: its NPC and what it wants
  // (a parcel's item type, or a question).
  struct Stop {
    std::int64_t npc = 0;
    Json want;
  };
  Stop stop(std::int64_t quest = 6) {
    const Json e = record()["quests"][std::to_string(quest)];
    const auto at = e["stage"].get<std::size_t>();
    if (at >= e["route"].size()) return {};
    return {e["route"][at].get<std::int64_t>(), e["parcels"][at]};
  }
  // The errand's stops walked as the store rolled them: each parcel bought and handed over,
  // each question answered (wrong the first time when `wrong`), until the route is done.
  // Answers the receipts.
  std::size_t run_errand(bool wrong, std::uint32_t quest = 6) {
    std::size_t receipts = 0;
    for (int step = 0; step < 8; ++step) {
      const Stop s = stop(quest);
      if (s.npc == 0) return receipts;
      std::uint32_t answer = 0;
      if (qw::is_question(s.want)) {
        answer = std::exchange(wrong, false) ? WRONG_ANSWER : devserver::RIGHT_ANSWER;
      } else {
        give(s.want.get<std::int64_t>());
      }
      for (const auto& r : act(quest, qw::ACTION_ADVANCE, s.npc, 0, answer))
        receipts += r.sub == qw::SUB_QUEST_REWARD;
    }
    ADD_FAILURE() << "the errand's route does not end: " << record()["quests"][std::to_string(quest)].dump();
    return receipts;
  }

  TempDir state;
  ScopedEnv free_talk{"KS2_MOVES", "free"};  // the talk stands wherever the character is
  // The world's walk grids, where a treasure spot is rolled.
  ScopedEnv maps{"KS2_MAP_DIR", (dir.path() / "map").string()};
  std::unique_ptr<devserver::ServerCore> core;
  server::serve::Router router;
  std::optional<server::serve::Context> ctx;
  server::serve::Session session;
  devserver::StoredCharacter who;
};

TEST_F(DevQuestBook, AnAcceptRollsWhatTheQuestAsksAndTheTableTellsTheStore) {
  EXPECT_EQ(snapshot().at(1).state, qw::STATE_ACTIVE);  // the first quest is under way at the first entry
  // The guard's trial: three of its four suspects, the culprit among them.
  const auto pick = qw::parse_picks(act(2, qw::ACTION_ACCEPT, GUARD)[1].body).at(2);
  const Json stored = record()["quests"]["2"]["pick"];
  EXPECT_EQ(pick.target, stored["target"].get<std::uint32_t>());
  EXPECT_EQ(pick.suspects, stored["suspects"].get<std::vector<std::uint32_t>>());
  ASSERT_EQ(pick.suspects.size(), 3u);
  EXPECT_NE(std::ranges::find(pick.suspects, pick.target), pick.suspects.end());
  for (const std::uint32_t n : pick.suspects)
    EXPECT_TRUE(n == 154 || n == 9003 || n == 216 || n == 9006) << n;
  // The tanner's one job and the hunt's one map.
  EXPECT_EQ(qw::parse_picks(act(3, qw::ACTION_ACCEPT)[1].body).at(3).target, 1u);
  EXPECT_EQ(record()["quests"]["3"]["fetch"]["job"], 0);
  EXPECT_EQ(qw::parse_picks(act(4, qw::ACTION_ACCEPT)[1].body).at(4).target, 2u);
  EXPECT_EQ(record()["quests"]["4"]["hunt"]["map"], 2);
  // The chart's spot: a cell of Amberfield's walk grid, told as the store holds it.
  const auto spot = qw::parse_treasure(act(5, qw::ACTION_ACCEPT)[2].body);
  ASSERT_TRUE(spot.contains(5)) << record()["quests"].dump();
  const Json dig = record()["quests"]["5"]["treasure"];
  EXPECT_EQ(spot.at(5), (qw::Spot{1, dig["col"].get<std::uint32_t>(), dig["row"].get<std::uint32_t>()}));
  // The errand: both NPCs on its route, one stop wanting the bought potion, one a question.
  act(6, qw::ACTION_ACCEPT);
  const Json errand = record()["quests"]["6"];
  ASSERT_EQ(errand["route"].size(), 2u) << errand.dump();
  EXPECT_EQ(std::set<std::int64_t>(errand["route"].begin(), errand["route"].end()),
            (std::set<std::int64_t>{ELDER, GOSSIP}));
  ASSERT_EQ(errand["parcels"].size(), 2u);
  EXPECT_NE(qw::is_question(errand["parcels"][0]), qw::is_question(errand["parcels"][1])) << errand.dump();
  for (const Json& p : errand["parcels"]) EXPECT_TRUE(qw::is_question(p) || p == PARCEL) << p;
  EXPECT_TRUE(ask(qw::SUB_QUEST_ACTION, core::Bytes{1, 2, 3}).empty());  // a body that does not read
}

TEST_F(DevQuestBook, RefusalsLeaveTheStoreAsItWas) {
  act(2, qw::ACTION_ACCEPT, GUARD);
  act(6, qw::ACTION_ACCEPT);
  struct Case {
    const char* what;
    std::uint32_t quest, act;
    std::int64_t npc;
    std::uint32_t fight = 0, answer = 0;
    bool party = false;
  };
  const Case cases[] = {
      {"an unknown quest", 99, qw::ACTION_ACCEPT, ELDER},
      {"an accept the NPC talked to does not offer", 3, qw::ACTION_ACCEPT, GUARD},
      {"an accept talking to no one", 3, qw::ACTION_ACCEPT, 0},
      {"a quest already under way", 2, qw::ACTION_ACCEPT, GUARD},
      {"a quest to be done alone, in a party", 4, qw::ACTION_ACCEPT, ELDER, 0, 0, true},
      {"an advance of a quest not taken", 5, qw::ACTION_ADVANCE, ELDER},
      {"an advance talking to no one", 2, qw::ACTION_ADVANCE, 0},
      {"an advance at an NPC whose dialogue does not move it", 2, qw::ACTION_ADVANCE, GOSSIP},
      {"a fight's win the server never saw", 2, qw::ACTION_ADVANCE, GUARD, 1},
      {"an errand parcel not held", 6, qw::ACTION_ADVANCE, ELDER},
      {"an unknown action", 2, 7, GUARD},
  };
  for (const Case& c : cases) {
    const Json before = record();
    act(c.quest, c.act, c.npc, c.fight, c.answer, c.party);
    EXPECT_EQ(record(), before) << c.what;
  }
}

TEST_F(DevQuestBook, AdvancesWalkTheStagesAndACompletionPaysIntoTheStore) {
  core->call([&] { return devserver::seed_pets(core->characters(), who); });
  act(2, qw::ACTION_ACCEPT, GUARD);
  EXPECT_EQ(act(2, qw::ACTION_ADVANCE, GUARD).size(), 4u);  // the table and the forging state
  EXPECT_EQ(snapshot().at(2).stage, 1u);
  const Json before = record();
  const auto replies = act(2, qw::ACTION_ADVANCE, GUARD);
  ASSERT_EQ(replies.size(), 6u);  // ... the receipt, and the purse it moved
  EXPECT_EQ(replies[5].sub, proto::SUB_VITALS_GOLD);
  const auto paid = qw::parse_reward(replies[4].body);
  ASSERT_TRUE(paid);
  const Json after = record();
  EXPECT_EQ(after["quests"]["2"]["state"], "done");
  EXPECT_EQ(paid->gold, 30u);
  EXPECT_GT(paid->exp, 0u);
  EXPECT_EQ(after["gold"].get<std::int64_t>() - before["gold"].get<std::int64_t>(), 30);
  EXPECT_TRUE(after["exp"] != before["exp"] || after["level"] != before["level"]) << after.dump();
  // The battle pet's share, through the pets' growth.
  EXPECT_GT(paid->pet_exp, 0u);
  const auto battle_pet = [](const Json& c) {
    for (const Json& p : c["pets"]) {
      if (p["uid"] == c["active_pet"]) return p;
    }
    return Json();
  };
  const Json pet_before = battle_pet(before), pet_after = battle_pet(after);
  ASSERT_TRUE(pet_after.is_object()) << after.dump();
  EXPECT_TRUE(pet_after["exp"] != pet_before["exp"] || pet_after["level"] != pet_before["level"])
      << pet_after.dump();

  // The errand: a stop left only with what it wants (the question unanswered leaves the
  // store as it was), then back to the elder.
  act(6, qw::ACTION_ACCEPT);
  for (int at = 0; at < 2; ++at) {
    const Stop s = stop();
    ASSERT_NE(s.npc, 0);
    std::uint32_t answer = 0;
    if (qw::is_question(s.want)) {
      const Json asked = record();
      act(6, qw::ACTION_ADVANCE, s.npc);  // no answer
      EXPECT_EQ(record(), asked);
      answer = devserver::RIGHT_ANSWER;
    } else {
      give(s.want.get<std::int64_t>());
    }
    act(6, qw::ACTION_ADVANCE, s.npc, 0, answer);
    EXPECT_EQ(snapshot().at(6).stage, static_cast<std::uint32_t>(at + 1));
  }
  act(6, qw::ACTION_ADVANCE, ELDER);
  EXPECT_EQ(snapshot().at(6).state, qw::STATE_DONE);
}

TEST_F(DevQuestBook, ContributionAndDeificPointsArePaidAndKeptAcrossARestart) {
  act(3, qw::ACTION_ACCEPT);
  give(JOURNAL);
  const auto replies = act(3, qw::ACTION_ADVANCE, ELDER);
  // The table, the forging state, the receipt, the purse it moved and the week's board.
  ASSERT_EQ(replies.size(), 7u);
  EXPECT_EQ(snapshot().at(3).state, qw::STATE_DONE);
  const auto board = rules::deific::parse(replies[6].body);
  EXPECT_EQ(board.points, 6u);
  EXPECT_EQ(board.place, 1u);
  const auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    EXPECT_EQ(record()["contribution"], 15);
    EXPECT_EQ(core->deific_board().place_of(who.id), (std::pair<std::int64_t, std::int64_t>{6, 1}));
  };
  check("paid");
  EXPECT_TRUE(std::filesystem::exists(state.path() / rules::deific::FILE_NAME));
  restart();
  check("after a restart");
}

TEST_F(DevQuestBook, AnErrandStopIsLeftOnlyAtItsOwnNpc) {
  act(6, qw::ACTION_ACCEPT);
  // Up to the question, every parcel handed over at its stop.
  for (int step = 0; step < 2 && !qw::is_question(stop().want); ++step) {
    give(stop().want.get<std::int64_t>());
    act(6, qw::ACTION_ADVANCE, stop().npc);
  }
  const Stop asking = stop();
  ASSERT_TRUE(qw::is_question(asking.want)) << record()["quests"]["6"].dump();
  const std::int64_t other = asking.npc == ELDER ? GOSSIP : ELDER;
  // The right answer at the NPC that is not the stop, though it holds a parcel for it.
  give(PARCEL);
  Json before = record();
  act(6, qw::ACTION_ADVANCE, other, 0, devserver::RIGHT_ANSWER);
  EXPECT_EQ(record(), before);
  // A wrong answer sends the runner on with a potion: the stop wants it now, not an answer.
  act(6, qw::ACTION_ADVANCE, asking.npc, 0, WRONG_ANSWER);
  const Stop redo = stop();
  EXPECT_EQ(redo.want, PARCEL);
  EXPECT_EQ(record()["quests"]["6"]["stage"], before["quests"]["6"]["stage"]);
  before = record();
  act(6, qw::ACTION_ADVANCE, redo.npc == ELDER ? GOSSIP : ELDER);  // not the stop
  EXPECT_EQ(record(), before);
  act(6, qw::ACTION_ADVANCE, redo.npc);
  EXPECT_EQ(record()["quests"]["6"]["stage"], before["quests"]["6"]["stage"].get<int>() + 1);
  // The first quest's greeting belongs to the Gate Guard of Harrowgate.
  before = record();
  act(1, qw::ACTION_ADVANCE, GUARD);
  EXPECT_EQ(record(), before);
}

// Every quest of the development world, done by a player as the world lets one: accepted
// where it is offered, its items got where the world has them (the general store sells the
// journal and the potion; here they are put into the bag), its fights won at the NPC that
// offers them, each stage left at its NPC.
TEST_F(DevQuestBook, EveryQuestOfTheWorldCanBeDone) {
  struct Accept {
    std::int64_t npc;
  };
  struct Hold {
    std::int64_t item;
  };
  struct Win {  // a fight the NPC's dialogue offers, won
    std::int64_t npc;
    std::uint32_t fight;
  };
  struct Advance {
    std::int64_t npc;
    std::uint32_t fight = 0, answer = 0;
  };
  struct Level {
    std::int64_t level;
  };  // the character raised to it
  struct Catch {
    std::int64_t species;
  };  // a pet of that species caught after the accept
  // The errand's stops as the accept rolled them.
  struct Errand {
    bool wrong;  // the question answered wrong first
    std::uint32_t quest = 6;
  };
  struct Dig {};  // the walk onto the treasure spot the accept rolled
  struct Wear {   // the piece given, then put on from the bag
    std::int64_t item;
  };
  using Step = std::variant<Accept, Hold, Win, Advance, Level, Errand, Catch, Dig, Wear>;
  struct Case {
    const char* what;
    std::uint32_t quest;
    std::vector<Step> steps;
    std::size_t receipts = 1;  // the completion's, each Deific round's, delivery's and stage's own
  };
  // The Deific quest's rounds all errands, each left at the Shrine Keeper.
  ScopedEnv errands("KS2_DEIFIC_KINDS", "errand");
  rules::deific::testing::reset_forced_turn();
  std::vector<Step> deific{Level{20}, Accept{devkit::world::DEIFIC_ENVOY}};
  for (int round = 0; round < 10; ++round) deific.push_back(Advance{devkit::world::DEIFIC_KEEPER});
  const std::uint32_t hunt = static_cast<std::uint32_t>(devkit::world::DEV_HUNT_FIGHT);
  const std::int64_t miner = rules::mines::MINES[0].npc;
  const auto lanterns = static_cast<std::uint32_t>(devkit::world::DEV_PARTY_ERRAND_QUEST);
  const auto raiders = static_cast<std::uint32_t>(devkit::world::DEV_RAIDERS_FIGHT);
  const std::vector<Case> cases{
      {"the greeting at the gate (under way at entry)", 1, {Advance{GATE_GUARD}}},
      {"the guard's trial", 2, {Accept{GUARD}, Advance{GUARD}, Advance{GUARD}}},
      {"the tanner's hides", 3, {Accept{ELDER}, Hold{JOURNAL}, Advance{ELDER}}},
      {"the hunt to the east", 4, {Accept{ELDER}, Win{GATE_GUARD, hunt}, Advance{GATE_GUARD, hunt}}},
      {"the old chart (the dig pays its share)", 5, {Accept{ELDER}, Dig{}, Advance{OLD_TAM}}, 2},
      {"the errands, answered right (three deliveries)",
       6,
       {Accept{ELDER}, Errand{false}, Advance{ELDER}},
       4},
      {"the errands, answered wrong (a stop more, four deliveries)",
       6,
       {Accept{ELDER}, Errand{true}, Advance{ELDER}},
       5},
      {"the road notes (they come by themselves)", 7, {Accept{0}, Advance{ELDER}}},
      {"the dragon's seal",
       static_cast<std::uint32_t>(devkit::world::DEV_SEAL_QUEST),
       {Accept{devkit::world::HERBALIST_NPC}, Advance{devkit::world::HERBALIST_NPC}}},
      {"the miner's fox",
       static_cast<std::uint32_t>(devkit::world::DEV_HUNT_QUEST),
       {Accept{miner}, Catch{devkit::world::detail::DEV_MINE_FOX_SPECIES}, Advance{miner}}},
      {"the Deific quest's ten rounds", rules::deific::QUEST_ID, deific, 11},
      {"the watch's lanterns (a party's errand, run alone), answered wrong",
       lanterns,
       {Accept{ELDER}, Errand{true, lanterns}, Advance{ELDER}}},
      {"the call to arms (left by putting the sword on)",
       static_cast<std::uint32_t>(devkit::world::DEV_GEAR_QUEST),
       {Accept{ELDER}, Wear{PRACTICE_SWORD}}},
      {"the guard's bounty (the ear a wild fight drops)",
       static_cast<std::uint32_t>(devkit::world::DEV_EARS_QUEST),
       {Accept{GUARD}, Hold{devkit::world::detail::DEV_GOBLIN_EAR}, Advance{GUARD}}},
      {"the raiders at the mill (a party's fight, won alone: the party's banner is its own)",
       static_cast<std::uint32_t>(devkit::world::DEV_RAIDERS_QUEST),
       {Accept{devkit::world::CAPTAIN_NPC}, Win{devkit::world::CAPTAIN_NPC, raiders},
        Advance{devkit::world::CAPTAIN_NPC, raiders}},
       2},
      {"the fair's marrows (while the fair is open)",
       static_cast<std::uint32_t>(devkit::world::DEV_FAIR_QUEST),
       {Accept{devkit::world::FAIR_WARDEN_NPC}, Advance{devkit::world::FAIR_WARDEN_NPC}}},
  };
  std::set<std::uint32_t> done;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh(++n);
    std::size_t receipts = 0;
    for (const Step& step : c.steps) {
      if (const auto* a = std::get_if<Accept>(&step)) act(c.quest, qw::ACTION_ACCEPT, a->npc);
      if (const auto* h = std::get_if<Hold>(&step)) give(h->item);
      if (const auto* e = std::get_if<Errand>(&step)) receipts += run_errand(e->wrong, e->quest);
      if (const auto* w = std::get_if<Wear>(&step)) {
        const auto added =
            core->call([&] { return sa::add_item(core->characters(), who.identity, who.id, w->item, 1); });
        ASSERT_TRUE(added && !added->changed_slots.empty());
        ctx->out.take();
        router.dispatch(
            session, *ctx,
            proto::QKFrame(
                proto::SERVER_ACK, proto::SUB_EQUIP, proto::OP_STATUS,
                core::ByteWriter().u32(static_cast<std::uint32_t>(added->changed_slots.front())).take()));
        for (const auto& r : ctx->out.take()) receipts += r.sub == qw::SUB_QUEST_REWARD;
      }
      if (std::holds_alternative<Dig>(step))
        for (const auto& r : walk_to_spot(c.quest)) receipts += r.sub == qw::SUB_QUEST_REWARD;
      if (const auto* l = std::get_if<Level>(&step)) {
        EXPECT_TRUE(core->call(
            [&] { return sa::admin_set_level(core->characters(), who.identity, who.id, l->level); }));
      }
      if (const auto* k = std::get_if<Catch>(&step)) {
        EXPECT_TRUE(
            core->call([&] { return sa::add_pet(core->characters(), who.identity, who.id, k->species); }));
      }
      if (const auto* w = std::get_if<Win>(&step)) {
        const auto offers = rules::npcgate::offers(w->npc);
        EXPECT_TRUE(offers && offers->contains(rules::npcgate::Offer("fight", {std::int64_t{w->fight}})));
        core->call([&] { sa::note_dialogue_win(core->characters(), who.identity, who.id, w->fight); });
      }
      if (const auto* a = std::get_if<Advance>(&step)) {
        for (const auto& r : act(c.quest, qw::ACTION_ADVANCE, a->npc, a->fight, a->answer))
          receipts += r.sub == qw::SUB_QUEST_REWARD;
      }
    }
    ASSERT_TRUE(snapshot().contains(c.quest));
    EXPECT_EQ(snapshot().at(c.quest).state, qw::STATE_DONE);
    EXPECT_EQ(receipts, c.receipts);
    if (snapshot().at(c.quest).state == qw::STATE_DONE) done.insert(c.quest);
  }
  // The table holds every quest the world has; a guild's quest (the gods' challenge, taken up
  // by the guild's head and left by the god's fight, which the guild life tests play) and a
  // Master's own (opened by the pact and closed by the graduations, the mentor tests' own)
  // aside.
  const auto table = [&](const char* name) {
    return core::parse_json(core::read_file(dir.path() / "data" / name));
  };
  std::set<std::uint32_t> world;
  const Json quests = table("quests.json");
  for (const Json& q : quests["quests"])
    if (q.value("category", "") != "guild" && q["id"] != rules::mentor::MENTOR_QUEST)
      world.insert(q["id"].get<std::uint32_t>());
  EXPECT_EQ(done, world);
  // The items the quests want are sold at the general store.
  std::set<std::int64_t> sold;
  const Json shops = table("shops.json");
  for (const Json& shop : shops["shops"])
    for (const Json& row : shop["items"]) sold.insert(row["type"].get<std::int64_t>());
  EXPECT_TRUE(sold.contains(JOURNAL) && sold.contains(PARCEL));
}

// Every give-up the world's dialogue offers (a choice's `quest_quit`) gives its quest up:
// taken where that NPC offers it, then the quit its choice sends answered as given up, the
// quest gone from the table and the stored log.
TEST_F(DevQuestBook, EveryGiveUpTheWorldOffersGivesItsQuestUp) {
  std::vector<std::pair<std::int64_t, std::uint32_t>> offers;  // (NPC, quest)
  const std::function<void(std::int64_t, const Json&)> walk = [&](std::int64_t npc, const Json& v) {
    if (v.is_object() && v.contains("quest_quit"))
      offers.emplace_back(npc, v["quest_quit"].get<std::uint32_t>());
    if (v.is_structured())
      for (const Json& inner : v) walk(npc, inner);
  };
  const Json npcs = core::parse_json(core::read_file(rules::npcgate::npcs_path()));
  for (const Json& npc : npcs["npcs"]) walk(npc["id"].get<std::int64_t>(), npc);
  ASSERT_EQ(offers, (std::vector<std::pair<std::int64_t, std::uint32_t>>{{GUARD, 2}}))
      << "the world's give-ups changed: walk each here";
  int n = 0;
  for (const auto& [npc, quest] : offers) {
    SCOPED_TRACE(quest);
    fresh(++n);
    act(quest, qw::ACTION_ACCEPT, npc);
    ASSERT_TRUE(snapshot().contains(quest));
    session.talk = npc;
    const auto answers = ask(qw::SUB_QUEST_QUIT, core::ByteWriter().u32(quest).take());
    const auto quit = std::ranges::find(answers, qw::SUB_QUEST_QUIT_ANSWER, &server::serve::Answer::sub);
    ASSERT_NE(quit, answers.end());
    EXPECT_EQ(quit->body, core::ByteWriter().u32(quest).u32(qw::QUIT_OK).take());
    EXPECT_FALSE(snapshot().contains(quest));
    EXPECT_FALSE(record()["quests"].contains(std::to_string(quest)));
  }
}

// Each seal set counts on the day and is the next round of the seals' streak; the day's
// cap (two) refuses the third accept, and the counts are kept across a restart.
TEST_F(DevQuestBook, ASealSetCountsOnTheDayAndTheDaysCapHolds) {
  const auto seal = static_cast<std::uint32_t>(devkit::world::DEV_SEAL_QUEST);
  const std::int64_t wren = devkit::world::HERBALIST_NPC;
  const auto seals = [&] {
    return core->call([&] {
      const Json* c = core->characters().record(who.identity, who.id);
      return sa::seals_today(*c, core->characters().now());
    });
  };
  for (std::int64_t n = 1; n <= 2; ++n) {
    SCOPED_TRACE(n);
    act(seal, qw::ACTION_ACCEPT, wren);
    ASSERT_EQ(snapshot().at(seal).state, qw::STATE_ACTIVE);
    EXPECT_TRUE(record()["quests"][std::to_string(seal)].contains("pick")) << "the form met";
    EXPECT_EQ(seals(), n - 1) << "an accept sets no seal";
    act(seal, qw::ACTION_ADVANCE, wren);
    EXPECT_EQ(snapshot().at(seal).state, qw::STATE_DONE);
    EXPECT_EQ(snapshot().at(seal).stage, static_cast<std::uint32_t>(n)) << "the streak's round";
    EXPECT_EQ(record()["quest_rounds"][std::to_string(seal)], n);
    EXPECT_EQ(seals(), n);
  }
  act(seal, qw::ACTION_ACCEPT, wren);
  EXPECT_EQ(snapshot().at(seal).state, qw::STATE_DONE) << "the day's third seal is refused";
  restart();
  EXPECT_EQ(seals(), 2);
  EXPECT_EQ(snapshot().at(seal).stage, 2u);
  act(seal, qw::ACTION_ACCEPT, wren);
  EXPECT_EQ(snapshot().at(seal).state, qw::STATE_DONE);
}

// The errand's stones land once a run, at the stop the run's roll picks: marked on the
// entry and handed into the stored bag; a restart keeps both.
TEST_F(DevQuestBook, AnErrandRunsStonesLandOnceAndAreKept) {
  const std::int64_t stone = devkit::world::detail::DEV_ERRAND_STONE;
  const auto stones = [&] {
    return core->call(
        [&] { return sa::count_items(*core->characters().record(who.identity, who.id), Json(stone)); });
  };
  ScopedEnv first_stop("KS2_ERRAND_STONE_ROUND", "1");
  act(6, qw::ACTION_ACCEPT);
  Stop s = stop();
  if (qw::is_question(s.want)) {
    act(6, qw::ACTION_ADVANCE, s.npc, 0, devserver::RIGHT_ANSWER);
  } else {
    give(s.want.get<std::int64_t>());
    act(6, qw::ACTION_ADVANCE, s.npc);
  }
  ASSERT_EQ(record()["quests"]["6"]["stage"], 1);
  EXPECT_EQ(record()["quests"]["6"]["stone"], 2);
  EXPECT_EQ(stones(), 2);
  restart();
  EXPECT_EQ(record()["quests"]["6"]["stone"], 2);
  // The rest of the run yields none.
  run_errand(false);
  act(6, qw::ACTION_ADVANCE, ELDER);
  EXPECT_EQ(snapshot().at(6).state, qw::STATE_DONE);
  EXPECT_EQ(stones(), 2);
}

// A Deific round the mover's advance rolls is taken by the other member of its party in
// play, whose own entry of the quest is under way; kept across a restart.
TEST_F(DevQuestBook, APartyMemberTakesTheMoversNextDeificRound) {
  ScopedEnv kinds("KS2_DEIFIC_KINDS", "errand,fragment");
  rules::deific::testing::reset_forced_turn();
  std::string mate_id(IDENTITY);
  mate_id.back() = 'f';
  const std::int64_t mate = core->call([&] {
    return sa::create_character(core->characters(), mate_id, "Bo", 0, 0)["id"].get<std::int64_t>();
  });
  const auto deific = [&](const std::string& identity, std::int64_t id) {
    return core->call([&] {
      return (*core->characters().record(identity, id))["quests"][std::to_string(rules::deific::QUEST_ID)]
          .value("deific", Json());
    });
  };
  core->call([&] {
    sa::admin_set_level(core->characters(), who.identity, who.id, 20);
    sa::admin_set_level(core->characters(), mate_id, mate, 20);
    core->players().enter(server::world::Player{.character = mate, .name = "Bo"});
  });
  // Each takes the quest alone, then they party.
  act(rules::deific::QUEST_ID, qw::ACTION_ACCEPT, devkit::world::DEIFIC_ENVOY);
  ASSERT_EQ(deific(who.identity, who.id).value("kind", ""), "errand");
  ASSERT_TRUE(core->call(
      [&] { return sa::accept_quest(core->characters(), mate_id, mate, rules::deific::QUEST_ID, {}); }));
  ASSERT_EQ(deific(mate_id, mate).value("kind", ""), "fragment");
  core->call([&] { core->players().find(mate)->party = 1; });
  act(rules::deific::QUEST_ID, qw::ACTION_ADVANCE, devkit::world::DEIFIC_KEEPER, 0, 0, true);
  const Json next = deific(who.identity, who.id);
  ASSERT_EQ(next.value("kind", ""), "errand");
  EXPECT_EQ(deific(mate_id, mate), next);
  restart();
  EXPECT_EQ(deific(mate_id, mate), next);
}

TEST_F(DevQuestBook, ARestartKeepsTheLog) {
  act(2, qw::ACTION_ACCEPT, GUARD);
  act(2, qw::ACTION_ADVANCE, GUARD);
  act(5, qw::ACTION_ACCEPT);
  const auto before = snapshot();
  restart();
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(snapshot().at(2).stage, 1u);
  const Json dig = record()["quests"]["5"]["treasure"];
  EXPECT_EQ(qw::parse_treasure(table()[2].body).at(5),
            (qw::Spot{1, dig["col"].get<std::uint32_t>(), dig["row"].get<std::uint32_t>()}));
}

}  // namespace
}  // namespace ks2::test
