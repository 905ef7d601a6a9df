// The quest log's requests through the router on a real character store. The give-up: a
// side quest given up is struck off the stored log and what it lent leaves the bag (after a
// reopening too), the snapshot then the quit answer tell it; the main story, a quest not
// held and a character in a fight are refused with the log unchanged. The table, an accept
// and an advance through the talked-to NPC: refused away from the stage's NPC (the table
// answered as it stands), a fight's stage left only once the server marked that fight won
// (a mark that outlives a reconnect), a quest to be done alone refused in the world
// record's party, a completion paid once, an accept's rolls made with the server's random
// source. A quest the party takes together, taken by one member, is taken by the others in
// play with its rolls (not by one in a fight); a party errand's leader answering a question wrong sends the
// members on the same errand; an event quest is stamped with its event's live opening and, finished in an
// earlier opening, offered afresh. The content sync answers from the files the program read, and an overlay
// it read none of as an empty one. A short body or a request before its stage is stopped by the row.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "proto/messages.h"
#include "rules/chat/chat.h"
#include "rules/common/rng.h"
#include "rules/events/table.h"
#include "rules/npcsync.h"
#include "rules/quests/definitions.h"
#include "rules/quests/kinds.h"
#include "rules/quests/picks.h"
#include "rules/quests/wire.h"
#include "rules/quiz.h"
#include "server/accounts/bag/counts.h"
#include "server/accounts/character/lifecycle.h"
#include "server/accounts/quests/desk.h"
#include "server/serve/handlers/families.h"
#include "server/talkgate.h"
#include "tests/server/serve/serve_fixture.h"

namespace ks2::server::serve {
namespace {

using namespace test_fixture;
using accounts::test_fixture::BLUE;
using accounts::test_fixture::CHAR;
using accounts::test_fixture::RED;
using core::Json;
namespace qw = rules::quests;

constexpr std::int64_t LETTER = 777;  // what the side quest lends

struct QuestQuit : ServeRig {
  Router router;
  void SetUp() override {
    ServeRig::SetUp();
    put("quests.json", R"({"quests": [
      {"id": 400, "name": "Letters", "category": "side", "lend": 777, "stages": [{}, {}, {}]},
      {"id": 401, "name": "Story", "category": "main", "stages": [{}]},
      {"id": 403, "name": "Rounds", "category": "side", "rewards": {"streak": {"rounds": 10}}}]})");
    qw::testing::reset();
    router.add(quest_rows());
    // The side quest handed the letter over at its accept.
    live()["quests"] = Json{{"400",
                             {{"state", "active"},
                              {"stage", 1},
                              {"handed", {{"777", 1}}},
                              {"pick", {{"target", 5}, {"suspects", {5}}}}}},
                            {"401", {{"state", "active"}}},
                            {"403", {{"state", "done"}}}};
    live()["quest_rounds"] = Json{{"403", 3}};
    bag()["0"] = Json{{"type", LETTER}, {"qty", 1}};
    bag()["1"] = Json{{"type", RED}, {"qty", 4}};
  }
  void TearDown() override {
    qw::testing::reset();
    ServeRig::TearDown();
  }
  std::vector<Answer> quit(core::Bytes body, Routed* why = nullptr) {
    return ask(router, qw::OP_QUEST, qw::SUB_QUEST_QUIT, std::move(body), why);
  }
  static core::Bytes word(std::uint32_t v) { return core::ByteWriter().u32(v).take(); }
  static Answer quit_answer(std::uint32_t quest, std::uint32_t code) {
    return {qw::OP_QUEST, qw::SUB_QUEST_QUIT_ANSWER, core::ByteWriter().u32(quest).u32(code).take()};
  }
  Json& log() { return live()["quests"]; }
};

TEST_F(QuestQuit, ASideQuestGivenUpIsStruckOffAndItsLentLetterTakenBack) {
  Routed why{};
  const std::vector<Answer> out = quit(word(400), &why);
  EXPECT_EQ(why, Routed::SERVED);
  // The table as the store reports it (the finished streak with its round), its picks and
  // spots without the given-up quest's, then the answer.
  Json reported = log();
  reported["403"]["round"] = 3;
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0], (Answer{qw::OP_QUEST, qw::SUB_QUEST_STATE, qw::snapshot_body(reported)}));
  EXPECT_EQ(out[1], (Answer{qw::OP_QUEST, qw::SUB_QUEST_PICKS, qw::picks_body(Json::object())}));
  EXPECT_EQ(out[2], (Answer{qw::OP_QUEST, qw::SUB_QUEST_TREASURE, qw::treasure_body(Json::object())}));
  EXPECT_EQ(out[3], quit_answer(400, qw::QUIT_OK));
  EXPECT_FALSE(log().contains("400"));
  EXPECT_TRUE(log().contains("401"));
  EXPECT_EQ(accounts::count_items_bag(live(), LETTER), 0);
  EXPECT_EQ(accounts::count_items_bag(live(), RED), 4);  // the player's own potions stay
  reopen(nullptr);
  EXPECT_FALSE(log().contains("400"));
  EXPECT_EQ(accounts::count_items_bag(live(), LETTER), 0);
}

TEST_F(QuestQuit, WhatCannotBeGivenUpIsRefusedAndTheLogKept) {
  struct Case {
    const char* what;
    std::uint32_t quest;
    bool fighting;
    std::uint32_t code;
  };
  for (const Case& c : {Case{"the main story", 401, false, qw::QUIT_MAIN},
                        Case{"a quest not held", 402, false, qw::QUIT_NOT_ACTIVE},
                        Case{"a side quest in a fight", 400, true, qw::QUIT_IN_BATTLE}}) {
    SCOPED_TRACE(c.what);
    const Json before = live();
    if (c.fighting) session.fight = CHAR;
    const std::vector<Answer> out = quit(word(c.quest));
    session.fight.reset();
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[3], quit_answer(c.quest, c.code));
    EXPECT_EQ(live(), before);
  }
}

TEST_F(QuestQuit, AShortBodyOrARequestBeforeTheWorldIsStoppedByTheRow) {
  const Json before = live();
  Routed why{};
  EXPECT_EQ(quit(core::Bytes{1, 2}, &why), (std::vector<Answer>{quit_answer(0, qw::QUIT_NOT_ACTIVE)}));
  EXPECT_EQ(why, Routed::SHORT);
  session.stage = Stage::Roster;
  EXPECT_TRUE(quit(word(400), &why).empty());
  EXPECT_EQ(why, Routed::STAGE);
  EXPECT_EQ(live(), before);
}

// An NPC in reach of the held spot whose dialogue offers the accept of 410 and 412, a
// plain advance of 410 and 412 at any stage, and fight 9 whose win advances 411; the same
// dialogue on an NPC out of reach; one in reach that moves no quest.
constexpr std::int64_t GIVER = 601, FAR_GIVER = 602, BYSTANDER = 603;
constexpr std::int64_t TALK = 410, DUEL = 411, ALONE = 412, PICKED = 413, FIND = 414, STAGE_FIND = 415;
constexpr std::uint32_t DUEL_FIGHT = 9;

struct QuestTalk : ServeRig {
  Router router;
  void SetUp() override {
    ServeRig::SetUp();
    const char* giver = R"("dialogue": {"start": [{"node": "a"}], "nodes": {"a": {"choices": [
        {"accept_quest": 410}, {"accept_quest": 412}, {"accept_quest": 413}, {"advance_quest": 410},
        {"advance_quest": 412}, {"advance_quest": 414}, {"advance_quest": 415}, {"start_fight": 9, "win_advance_quest": 411, "win_goto": "won"}]},
        "won": {"text": "Well fought."}}})";
    put("npcs.json", std::string(R"({"npcs": [{"id": 601, "map": "Map001", "x": 1650, "y": 1250, )") + giver +
                         R"(}, {"id": 602, "map": "Map001", "x": 6000, "y": 6000, )" + giver +
                         R"(}, {"id": 603, "map": "Map001", "x": 1650, "y": 1260,
                         "dialogue": {"nodes": {"a": {"choices": [{"gems": "imbue"}]}}}}]})");
    rules::npcgate::testing::reset();
    put("quests.json", R"({"quests": [
      {"id": 410, "name": "Talk", "category": "side", "stages": [{}, {}], "rewards": {"gold": 50}},
      {"id": 411, "name": "Duel", "category": "side", "stages": [{"kind": "fight", "fight": 9}],
       "rewards": {"gold": 20}},
      {"id": 412, "name": "Alone", "category": "side", "solo": true, "stages": [{}]},
      {"id": 413, "name": "Picked", "category": "side", "pick": {"npcs": [601, 603], "show": 2},
       "stages": [{}]},
      {"id": 414, "name": "Find", "category": "side", "stages": [{}, {}], "rewards": {"loot": [
       {"chance": 1, "announce": true, "pools": [{"items": [30001]}]},
       {"chance": 1, "announce": true, "pools": [{"items": [49190]}]}]}},
      {"id": 415, "name": "Stage find", "category": "side", "stages": [{"rewards": {"loot": [
       {"chance": 1, "announce": true, "pools": [{"items": [30001]}]},
       {"chance": 1, "announce": true, "pools": [{"items": [49190]}]}]}}, {}]}]})");
    qw::testing::reset();
    router.add(quest_rows());
    session.talk = GIVER;
    live()["quests"] = Json::object();
    live()["gold"] = 0;
  }
  void TearDown() override {
    qw::testing::reset();
    ServeRig::TearDown();
  }
  static core::Bytes action(std::int64_t quest, std::uint32_t act, std::uint32_t fight = 0) {
    core::ByteWriter w;
    w.u32(static_cast<std::uint32_t>(quest)).u32(act);
    if (fight) w.u32(fight);
    return w.take();
  }
  std::vector<Answer> act(std::int64_t quest, std::uint32_t act, std::uint32_t fight = 0,
                          Routed* why = nullptr) {
    return ask(router, qw::OP_QUEST, qw::SUB_QUEST_ACTION, action(quest, act, fight), why);
  }
  Json& log() { return live()["quests"]; }
  void on(std::int64_t quest, std::int64_t stage) {
    log()[std::to_string(quest)] = Json{{"state", "active"}, {"stage", stage}};
  }
  // The table as the store holds the log now.
  std::vector<Answer> table_now() {
    return {{qw::OP_QUEST, qw::SUB_QUEST_STATE, qw::snapshot_body(log())},
            {qw::OP_QUEST, qw::SUB_QUEST_PICKS, qw::picks_body(log())},
            {qw::OP_QUEST, qw::SUB_QUEST_TREASURE, qw::treasure_body(log())},
            {qw::OP_QUEST, qw::SUB_QUEST_FORGING, qw::forging_body(live())}};
  }
  std::size_t receipts(const std::vector<Answer>& out) {
    return static_cast<std::size_t>(
        std::ranges::count_if(out, [](const Answer& a) { return a.sub == qw::SUB_QUEST_REWARD; }));
  }
};

TEST_F(QuestTalk, TheRowsStopAShortBodyAndARequestOutOfItsStageAndServeTheTableFromTheStore) {
  on(TALK, 1);
  Routed why{};
  EXPECT_EQ(ask(router, qw::OP_QUEST, qw::SUB_QUEST_REQUEST, {}, &why), table_now());
  EXPECT_EQ(why, Routed::SERVED);
  const Json before = live();
  EXPECT_TRUE(ask(router, qw::OP_QUEST, qw::SUB_QUEST_ACTION, core::Bytes{1, 0, 0, 0}, &why).empty());
  EXPECT_EQ(why, Routed::SHORT);
  session.stage = Stage::Roster;
  for (const std::uint16_t sub : {qw::SUB_QUEST_REQUEST, qw::SUB_QUEST_ACTION}) {
    EXPECT_TRUE(ask(router, qw::OP_QUEST, sub, action(TALK, qw::ACTION_ADVANCE), &why).empty());
    EXPECT_EQ(why, Routed::STAGE);
  }
  EXPECT_EQ(live(), before);
}

TEST_F(QuestTalk, AnAdvanceAwayFromTheStagesNpcChangesNothingAndAnswersTheTableAsItStands) {
  on(TALK, 0);
  struct Case {
    const char* what;
    std::optional<std::int64_t> talk;
    bool far;  // the server holds the character away from the giver
  };
  for (const Case& c : {Case{"talking to no one", std::nullopt, false},
                        Case{"at an NPC whose dialogue does not move it", BYSTANDER, false},
                        Case{"at the giver's twin out of reach", FAR_GIVER, false},
                        Case{"at the giver, held out of its reach", GIVER, true}}) {
    SCOPED_TRACE(c.what);
    session.talk = c.talk;
    const combat::ConnView was = spot;
    if (c.far) spot.position = std::pair{4000.0, 4000.0};
    const Json before = live();
    EXPECT_EQ(act(TALK, qw::ACTION_ADVANCE), table_now());
    spot = was;
    EXPECT_EQ(live(), before);
  }
  session.talk = GIVER;
  const std::vector<Answer> out = act(TALK, qw::ACTION_ADVANCE);
  EXPECT_EQ(log()["410"]["stage"], 1);
  EXPECT_EQ(std::vector<Answer>(out.begin(), out.begin() + 4), table_now());
}

TEST_F(QuestTalk, AFightsStageIsLeftOnlyOnceTheServerMarkedThatFightWonAndTheMarkOutlivesAReconnect) {
  on(DUEL, 0);
  const Json before = live();
  act(DUEL, qw::ACTION_ADVANCE, DUEL_FIGHT);  // the client's word alone
  act(DUEL, qw::ACTION_ADVANCE);              // a plain advance
  EXPECT_EQ(live(), before);
  // A win of another fight marks nothing; the fight's own is marked on the stored entry.
  EXPECT_TRUE(ctx->call([&] { return accounts::note_dialogue_win(*rig.store, id, CHAR, 8); }).empty());
  EXPECT_EQ(ctx->call([&] { return accounts::note_dialogue_win(*rig.store, id, CHAR, DUEL_FIGHT); }),
            (std::vector<std::int64_t>{DUEL}));
  reopen(nullptr);  // the connection gone and back: the store read anew
  session.leave_character();
  session.character = CHAR;
  session.talk = GIVER;
  const std::vector<Answer> out = act(DUEL, qw::ACTION_ADVANCE, DUEL_FIGHT);
  EXPECT_EQ(log()["411"]["state"], "done");
  EXPECT_EQ(receipts(out), 1u);
  EXPECT_EQ(live()["gold"], 20);
}

TEST_F(QuestTalk, AQuestToBeDoneAloneIsRefusedInTheWorldRecordsParty) {
  players.enter(world::Player{.character = CHAR, .name = "Ab", .party = 5});
  const Json before = live();
  EXPECT_EQ(act(ALONE, qw::ACTION_ACCEPT), table_now());
  EXPECT_EQ(live(), before);
  players.find(CHAR)->party.reset();
  act(ALONE, qw::ACTION_ACCEPT);
  EXPECT_EQ(log()["412"]["state"], "active");
}

TEST_F(QuestTalk, ACompletionPaysOnce) {
  on(TALK, 1);
  const std::vector<Answer> first = act(TALK, qw::ACTION_ADVANCE);
  EXPECT_EQ(log()["410"]["state"], "done");
  ASSERT_EQ(receipts(first), 1u);
  EXPECT_EQ(qw::parse_reward(first[4].body)->gold, 50u);
  EXPECT_EQ(live()["gold"], 50);
  const Json paid = live();
  const std::vector<Answer> again = act(TALK, qw::ACTION_ADVANCE);
  EXPECT_EQ(receipts(again), 0u);
  EXPECT_EQ(again, table_now());
  EXPECT_EQ(live(), paid);
}

// The gold a completion pays reaches the bag's figure with its receipt: the purse as the
// store holds it follows the receipt; a request that pays nothing tells no purse.
TEST_F(QuestTalk, ACompletionsGoldIsToldRightAfterItsReceipt) {
  live()["gold"] = 500;
  on(TALK, 1);
  const std::vector<Answer> out = act(TALK, qw::ACTION_ADVANCE);
  const auto receipt =
      std::ranges::find_if(out, [](const Answer& a) { return a.sub == qw::SUB_QUEST_REWARD; });
  ASSERT_NE(receipt, out.end());
  ASSERT_NE(receipt + 1, out.end());
  EXPECT_EQ((std::pair{(receipt + 1)->op, (receipt + 1)->sub}),
            (std::pair{proto::OP_VITALS, proto::SUB_VITALS_GOLD}));
  EXPECT_EQ((receipt + 1)->body, core::ByteWriter().u32(550).take());
  const std::vector<Answer> again = act(TALK, qw::ACTION_ADVANCE);
  EXPECT_TRUE(std::ranges::none_of(
      again, [](const Answer& a) { return a.sub == proto::SUB_VITALS_GOLD && a.op == proto::OP_VITALS; }));
}

// The loot marked for announcing of a completion, and of a stage's own rewards as it is
// left, is told to everyone in play as the rare-prize line; a quiet find's roll is paid and
// told to nobody.
TEST_F(QuestTalk, AnAnnouncedFindOfAQuestIsToldToEveryoneInPlay) {
  // A piece, and a find that is never told to everyone.
  put_items("gear.json", Json::array({entry(30001, "Iron Sword"), entry(49190, "Plain Pebble")}));
  const std::int64_t bystander = 99;
  players.enter({.character = CHAR, .name = "Ab", .spot = {1, 1650, 1250}});
  players.enter({.character = bystander, .name = "Cd", .spot = {2, 300, 300}});
  for (const auto& [quest, stage] : {std::pair{FIND, 1}, std::pair{STAGE_FIND, 0}}) {
    SCOPED_TRACE(quest);
    on(quest, stage);
    ASSERT_EQ(receipts(act(quest, qw::ACTION_ADVANCE)), 1u);
    for (const std::int64_t who : {CHAR, bystander}) {
      std::vector<std::string> told;
      for (world::Push& p : players.take(who)) {
        const Answer a = std::move(p);
        if (a.op != proto::OP_CHAT || a.sub != proto::SUB_CHAT_LINE) continue;
        if (const auto line = rules::chat::parse_line(a.body); line && line->text.starts_with("Congrats"))
          told.push_back(line->text);
      }
      EXPECT_EQ(told, (std::vector<std::string>{"Congrats to #YAb#E for obtaining an #YIron Sword#E!"}))
          << who;
    }
  }
}

TEST_F(QuestTalk, AnAcceptRollsWithTheServersRandomSourceAndOnlyWhereTheQuestIsOffered) {
  session.talk = BYSTANDER;
  act(PICKED, qw::ACTION_ACCEPT);
  EXPECT_FALSE(log().contains("413"));
  session.talk = GIVER;
  const std::optional<Json> def = qw::quest_def(PICKED);
  ASSERT_TRUE(def);
  // Each accept's pick is the one the Context's source rolls from where it stands.
  for (std::uint64_t seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE(seed);
    random = rules::rng::Pcg64Source(seed);
    rules::rng::Pcg64Source same(seed);
    const std::optional<Json> expected = qw::roll_pick(*def, 1, &same);
    ASSERT_TRUE(expected);
    log().erase("413");
    const std::vector<Answer> out = act(PICKED, qw::ACTION_ACCEPT);
    ASSERT_TRUE(log().contains("413"));
    EXPECT_EQ(log()["413"]["pick"], *expected);
    EXPECT_EQ(qw::parse_picks(out[1].body).at(PICKED).target, (*expected)["target"].get<std::uint32_t>());
  }
}

TEST_F(QuestTalk, TheContentSyncAnswersFromTheFilesTheProgramRead) {
  namespace sync = rules::npcsync;
  const std::string empty_overlay = "{}";  // an overlay with nothing translated
  const std::map<std::string, std::string> files{{"npcs.json", R"({"npcs": []})"},
                                                 {"anim_speed.json", R"({"speed": 1})"},
                                                 {"lang/es/ui.json", R"({"by_text": {"Close": "Cerrar"}})"}};
  ctx->content = &files;
  session.stage = Stage::Roster;
  struct Case {
    const char* what;
    std::uint16_t sub;
    core::Bytes body;
    std::uint16_t answer;  // 0: nothing answered
    bool current;
  };
  const Case cases[] = {
      {"the NPC file, a stale copy", sync::SUB_HAVE, sync::have_body(""), sync::SUB_DATA, false},
      {"the NPC file, current", sync::SUB_HAVE, sync::have_body(sync::digest(files.at("npcs.json"))),
       sync::SUB_DATA, true},
      {"a synced file, a stale copy", sync::SUB_HAVE_FILE, sync::have_file_body("anim_speed.json", ""),
       sync::SUB_FILE, false},
      {"a synced file the program did not read", sync::SUB_HAVE_FILE,
       sync::have_file_body("skill_fx.json", ""), 0, false},
      {"an overlay the program holds, a stale copy", sync::SUB_HAVE_FILE,
       sync::have_file_body("lang/es/ui.json", ""), sync::SUB_FILE, false},
      {"an overlay the program holds none of, a translated copy", sync::SUB_HAVE_FILE,
       sync::have_file_body("lang/zh/npcs.json", sync::digest("{\"by_text\": {}}")), sync::SUB_FILE, false},
      {"an overlay the program holds none of, already empty", sync::SUB_HAVE_FILE,
       sync::have_file_body("lang/zh/npcs.json", sync::digest(empty_overlay)), sync::SUB_FILE, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<Answer> out = ask(router, sync::OP_CONTENT, c.sub, c.body);
    if (c.answer == 0) {
      EXPECT_TRUE(out.empty());
      continue;
    }
    ASSERT_FALSE(out.empty());
    const auto [name, held] = sync::parse_have_file(c.body);
    const std::string& raw = c.sub == sync::SUB_HAVE ? files.at("npcs.json")
                             : files.contains(name)  ? files.at(name)
                                                     : empty_overlay;
    std::vector<core::Bytes> want =
        c.sub == sync::SUB_HAVE ? sync::data_bodies(raw, c.current) : sync::file_bodies(name, raw, c.current);
    ASSERT_EQ(out.size(), want.size());
    for (std::size_t i = 0; i < out.size(); ++i)
      EXPECT_EQ(out[i], (Answer{sync::OP_CONTENT, c.answer, want[i]}));
  }
  session.stage = Stage::Identity;
  Routed why{};
  EXPECT_TRUE(ask(router, sync::OP_CONTENT, sync::SUB_HAVE, sync::have_body(""), &why).empty());
  EXPECT_EQ(why, Routed::STAGE);
}

// A giver in reach offering the accept and advance of a party errand (470, its errand
// handing Blue Potions along the givers 601 and 605, one stop a question) and of a quest of
// one's own (471); the fair's warden (606), standing while the fair is open (all day, every
// day), offering the fair's quest (473) and one the party takes together (474); the gala's
// quest (475), its event never open (an anchor is a phase, not a first day: without a time
// of day the gala has no opening at any hour). Ab (the session's character) and Bo are in play.
constexpr std::int64_t LANTERNS = 470, OWN = 471, FAIR = 473, FAIR_LANTERNS = 474, GALA = 475, WARDEN = 606;
constexpr std::int64_t QUESTION = 1000000;  // the first question's code

struct QuestParty : ServeRig {
  Router router;
  std::string mate_id = accounts::test_fixture::identity('b');
  std::int64_t mate = 0;
  void SetUp() override {
    ServeRig::SetUp();
    put("npcs.json", R"({"npcs": [
      {"id": 601, "map": "Map001", "x": 1650, "y": 1250, "dialogue": {"start": [{"node": "a"}], "nodes": {"a": {"choices": [
        {"accept_quest": 470}, {"accept_quest": 471}, {"advance_quest": 470}, {"advance_quest": 471}]}}}},
      {"id": 606, "map": "Map001", "x": 1650, "y": 1260, "event": "fair", "dialogue": {"start": [{"node": "a"}], "nodes": {"a":
        {"choices": [{"accept_quest": 473}, {"advance_quest": 473}, {"accept_quest": 474}]}}}},
      {"id": 608, "map": "Map001", "x": 1650, "y": 1270, "event": "gala", "dialogue": {"start": [{"node": "a"}], "nodes": {"a":
        {"choices": [{"accept_quest": 475}]}}}}]})");
    rules::npcgate::testing::reset();
    put("quests.json", R"({"quests": [
      {"id": 470, "name": "Lanterns", "category": "side", "party_accept": true,
       "errand": {"parcels": [20002], "npcs": [601, 605, 607], "stops": 2, "quiz": {"count": 1}},
       "stages": [{}, {}, {}]},
      {"id": 471, "name": "Own", "category": "side", "stages": [{}, {}]},
      {"id": 473, "name": "Fair", "category": "side", "event": true, "stages": [{}]},
      {"id": 474, "name": "Fair Lanterns", "category": "side", "event": true, "party_accept": true, "stages": [{}]},
      {"id": 475, "name": "Gala", "category": "side", "event": true, "stages": [{}]}]})");
    qw::testing::reset();
    put("wednesday_questions.json",
        R"({"questions": [{"id": 1, "text": "Which way?", "choices": ["East", "West"]}]})");
    put("wednesday_answers.json", R"({"answers": [0]})");
    rules::quiz::testing::reset();
    put_json("events.json", Json::parse(R"({"events": {"fair": {"id": 5, "anchor": "2020-01-01",
      "every_days": 1, "times": ["0:00"], "minutes": 1440},
      "gala": {"id": 6, "anchor": "2999-01-01", "every_days": 1, "minutes": 60}}})"));
    rules::events::testing::reset();
    router.add(quest_rows());
    mate = accounts::create_character(*rig.store, mate_id, "Bo", 0, 0).at("id").get<std::int64_t>();
    live()["quests"] = Json::object();
  }
  void TearDown() override {
    qw::testing::reset();
    rules::quiz::testing::reset();
    rules::events::testing::reset();
    ServeRig::TearDown();
  }
  Json& log() { return live()["quests"]; }
  Json& bo() { return *rig.store->record(mate_id, mate); }
  // Ab and Bo in play, in the party `leader` leads (nothing: Bo in no party).
  void play(std::optional<std::int64_t> leader) {
    players.leave(CHAR);
    players.leave(mate);
    players.enter({.character = CHAR, .account = 1, .name = "Ab", .party = leader});
    players.enter({.character = mate, .account = 2, .name = "Bo", .party = leader});
  }
  std::vector<Answer> act(std::int64_t quest, std::uint32_t what, std::uint32_t answer = 0) {
    core::ByteWriter w;
    w.u32(static_cast<std::uint32_t>(quest)).u32(what);
    if (answer) w.u32(0).u32(answer);
    return ask(router, qw::OP_QUEST, qw::SUB_QUEST_ACTION, w.take());
  }
  // Whether `pushes` hold a table that holds `quest`.
  static bool holds_table(const std::vector<world::Push>& pushes, std::int64_t quest) {
    for (const world::Push& p : pushes)
      if (p.sub == qw::SUB_QUEST_STATE)
        return qw::parse_snapshot(p.body).contains(static_cast<std::uint32_t>(quest));
    return false;
  }
  // Whether Bo was told a table that holds `quest`.
  bool bo_told(std::int64_t quest) { return holds_table(players.take(mate), quest); }
  // The live opening of the fair, as the NPC gate reads it.
  static double fair_opening() {
    const auto events = rules::events::events();
    return server::talkgate::event_window(*events->find("fair"), std::nullopt)->first;
  }
};

TEST_F(QuestParty, APartyQuestTakenByOneMemberIsTakenByTheOthersInPlayWithItsRolls) {
  struct Case {
    const char* what;
    std::int64_t quest;
    std::optional<std::int64_t> leader;  // nothing: no party
    bool bo_takes;
    bool bo_fights = false;
  };
  for (const Case& c : {Case{"a party quest taken by the leader", LANTERNS, CHAR, true},
                        Case{"a party quest taken by a follower", LANTERNS, std::int64_t{99}, true},
                        Case{"a quest of one's own", OWN, CHAR, false},
                        Case{"a party quest, Bo in no party", LANTERNS, std::nullopt, false},
                        Case{"a party quest, Bo in a fight", LANTERNS, CHAR, false, true}}) {
    SCOPED_TRACE(c.what);
    live()["quests"] = Json::object();
    bo()["quests"] = Json::object();
    bag() = Json::object();
    bo()["inventory"] = Json::object();
    play(c.leader);
    if (c.bo_fights) players.set_fight(mate, 7);
    session.talk = GIVER;
    act(c.quest, qw::ACTION_ACCEPT);
    const std::string q = std::to_string(c.quest);
    ASSERT_EQ(log()[q]["state"], "active");
    EXPECT_EQ(bo()["quests"].contains(q), c.bo_takes);
    EXPECT_EQ(bo_told(c.quest), c.bo_takes);
    if (!c.bo_takes) continue;
    // The run Ab rolled is Bo's, and Bo holds its own first parcel.
    EXPECT_EQ(bo()["quests"][q]["route"], log()[q]["route"]);
    EXPECT_EQ(bo()["quests"][q]["parcels"], log()[q]["parcels"]);
    EXPECT_EQ(accounts::count_items_bag(bo(), BLUE), accounts::count_items_bag(live(), BLUE));
    const Json route = log()[q]["route"];
    reopen(&random);
    EXPECT_EQ(bo()["quests"][q]["route"], route);
  }
}

TEST_F(QuestParty, ALeadersWrongAnswerSendsTheMembersOnTheSameErrand) {
  struct Case {
    const char* what;
    std::int64_t leader;
    std::int64_t bo_stage;
    bool bo_goes;
  };
  const Json run{{"state", "active"}, {"route", {601, 605}}, {"parcels", {QUESTION, BLUE}}};
  for (const Case& c :
       {Case{"the leader answers wrong", CHAR, 0, true}, Case{"a follower answers wrong", 99, 0, false},
        Case{"the leader answers wrong, Bo a stop further on", CHAR, 1, false}}) {
    SCOPED_TRACE(c.what);
    log()["470"] = run;
    log()["470"]["stage"] = 0;
    bo()["quests"]["470"] = run;
    bo()["quests"]["470"]["stage"] = c.bo_stage;
    bo()["inventory"] = Json::object();
    play(c.leader);
    session.talk = GIVER;
    act(LANTERNS, qw::ACTION_ADVANCE, 2);  // the wrong choice
    // Ab's stop became an errand: a Blue Potion to the pool's third giver.
    ASSERT_EQ(log()["470"]["route"][0], 607);
    ASSERT_EQ(log()["470"]["parcels"][0], BLUE);
    const std::size_t at = static_cast<std::size_t>(c.bo_stage);
    EXPECT_EQ(bo()["quests"]["470"]["route"][at], c.bo_goes ? 607 : run["route"][at].get<std::int64_t>());
    EXPECT_EQ(bo()["quests"]["470"]["parcels"][at],
              c.bo_goes ? BLUE : run["parcels"][at].get<std::int64_t>());
    EXPECT_EQ(accounts::count_items_bag(bo(), BLUE), c.bo_goes ? 1 : 0);
    EXPECT_EQ(bo_told(LANTERNS), c.bo_goes);
    if (c.bo_goes) {
      reopen(&random);
      EXPECT_EQ(bo()["quests"]["470"]["route"][0], 607);
    }
  }
}

// The leader's delivery moves the members on the same stop along, holding no parcel of their
// own, and tells those it leaves on another stop than its own that they are out of step; a
// member on its leader's stop is refused its own delivery with the quest rules' line, one
// out of step with its leader (or whose leader is out of play) delivers by itself and moves
// nobody.
TEST_F(QuestParty, ALeadersDeliveryCarriesTheMembersOnTheSameStop) {
  const auto says = [](const std::vector<Answer>& out, std::string_view line) {
    return std::ranges::any_of(out, [&](const Answer& a) {
      return a.op == proto::OP_CHAT && a.sub == proto::SUB_CHAT_LINE &&
             std::string(a.body.begin(), a.body.end()).find(line) != std::string::npos;
    });
  };
  struct Case {
    const char* what;
    std::int64_t leader;
    std::int64_t bo_stage;
    std::int64_t ab_after, bo_after;
    bool ab_refused, bo_out_of_step;
  };
  const Json run{{"state", "active"}, {"route", {601, 605}}, {"parcels", {QUESTION, BLUE}}};
  for (const Case& c : {Case{"the leader answers right", CHAR, 0, 1, 1, false, false},
                        Case{"a follower whose leader is out of play", 99, 0, 1, 0, false, false},
                        Case{"a follower on its leader's stop", mate, 0, 0, 0, true, false},
                        Case{"a follower behind its leader", mate, 1, 1, 1, false, false},
                        Case{"the leader, Bo a stop further on", CHAR, 1, 1, 1, false, false},
                        Case{"the leader, Bo two stops on", CHAR, 2, 1, 2, false, true}}) {
    SCOPED_TRACE(c.what);
    log()["470"] = run;
    log()["470"]["stage"] = 0;
    bo()["quests"]["470"] = run;
    bo()["quests"]["470"]["stage"] = c.bo_stage;
    bo()["inventory"] = Json::object();
    play(c.leader);
    session.talk = GIVER;
    const std::vector<Answer> out = act(LANTERNS, qw::ACTION_ADVANCE, 1);  // the right choice
    EXPECT_EQ(says(out, qw::PARTY_ERRAND_LINE), c.ab_refused);
    EXPECT_EQ(log()["470"]["stage"], c.ab_after);
    EXPECT_EQ(bo()["quests"]["470"]["stage"], c.bo_after);
    const std::vector<Answer> to_bo = players.take(mate);
    const bool carried = c.leader == CHAR && c.bo_after != c.bo_stage;
    EXPECT_EQ(holds_table(to_bo, LANTERNS), carried);
    EXPECT_EQ(says(to_bo, qw::PARTY_STEP_LINE), c.bo_out_of_step);
    if (carried) {
      reopen(&random);
      EXPECT_EQ(bo()["quests"]["470"]["stage"], 1);
    }
  }
}

TEST_F(QuestParty, AnEventQuestIsStampedWithItsOpeningAndOfferedAfreshInTheNext) {
  const double live_opening = fair_opening();
  session.talk = WARDEN;
  session.peer = "10.0.0.7";
  act(FAIR, qw::ACTION_ACCEPT);
  ASSERT_EQ(log()["473"]["state"], "active");
  EXPECT_EQ(log()["473"]["opening"], live_opening);
  EXPECT_EQ(log()["473"]["pc"], "10.0.0.7") << "the address it was taken from";
  struct Case {
    const char* what;
    Json entry;
    bool offered_again;
  };
  const Json done{{"state", "done"}};
  for (const Case& c :
       {Case{"finished in this opening", {{"state", "done"}, {"opening", live_opening}}, false},
        Case{"finished in the day's before", {{"state", "done"}, {"opening", live_opening - 86400}}, true},
        Case{"finished without an opening", done, true},
        Case{"under way from an earlier opening",
             {{"state", "active"}, {"stage", 0}, {"opening", 1.0}},
             false}}) {
    SCOPED_TRACE(c.what);
    log()["473"] = c.entry;
    log()["471"] = done;  // no event's quest: never offered again
    ask(router, qw::OP_QUEST, qw::SUB_QUEST_REQUEST, {});
    EXPECT_EQ(!log().contains("473"), c.offered_again);
    EXPECT_TRUE(log().contains("471"));
  }
  // Struck off, the fair's quest is taken again in this opening.
  log()["473"] = Json{{"state", "done"}, {"opening", live_opening - 86400}};
  act(FAIR, qw::ACTION_ACCEPT);
  EXPECT_EQ(log()["473"]["state"], "active");
  reopen(&random);
  EXPECT_EQ(log()["473"]["opening"], live_opening);
  // No opening of the gala is live: its quest finished in an earlier one stays finished.
  const Json gala_done{{"state", "done"}, {"opening", 1.0}};
  log()["475"] = gala_done;
  ask(router, qw::OP_QUEST, qw::SUB_QUEST_REQUEST, {});
  EXPECT_EQ(log()[std::to_string(GALA)], gala_done);
}

// The party takes the fair's lanterns together: a member who finished them in an earlier
// opening is offered them afresh, as the taker is, and its entry is stamped with this one.
TEST_F(QuestParty, APartyAcceptOffersAMembersEventQuestOfAnEarlierOpeningAfresh) {
  const double live_opening = fair_opening();
  struct Case {
    const char* what;
    Json bo_entry;  // null: none
    bool bo_takes;
  };
  for (const Case& c :
       {Case{"Bo never took it", Json(), true},
        Case{"Bo finished it the day before", {{"state", "done"}, {"opening", live_opening - 86400}}, true},
        Case{"Bo finished it without an opening", {{"state", "done"}}, true},
        Case{"Bo finished it in this opening", {{"state", "done"}, {"opening", live_opening}}, false}}) {
    SCOPED_TRACE(c.what);
    live()["quests"] = Json::object();
    log()["474"] = Json{{"state", "done"}, {"opening", live_opening - 86400}};
    bo()["quests"] = Json::object();
    if (!c.bo_entry.is_null()) bo()["quests"]["474"] = c.bo_entry;
    play(CHAR);
    session.talk = WARDEN;
    session.peer = "10.0.0.8";
    act(FAIR_LANTERNS, qw::ACTION_ACCEPT);
    ASSERT_EQ(log()["474"]["state"], "active");
    EXPECT_EQ(log()["474"]["opening"], live_opening);
    EXPECT_EQ(bo_told(FAIR_LANTERNS), c.bo_takes);
    if (c.bo_takes) {
      EXPECT_EQ(bo()["quests"]["474"]["state"], "active");
      EXPECT_EQ(bo()["quests"]["474"]["opening"], live_opening);
      EXPECT_EQ(bo()["quests"]["474"]["pc"], "10.0.0.8") << "the taker's address";
    } else {
      EXPECT_EQ(bo()["quests"]["474"], c.bo_entry);
    }
  }
}

}  // namespace
}  // namespace ks2::server::serve
