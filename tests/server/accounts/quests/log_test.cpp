/*
 * Checks how a quest is accepted and what the accept hands over, then how the daily cap turns with
 * the clock. The accept is all or nothing: a refusal must leave the whole live record as it was,
 * while a success writes a fresh entry at stage 0 and hands any parcel and tool to the bag or,
 * failing that, to the owed-item queue. Most tests use the quests of the shared fixture; the clock
 * tests at the end write their own table of two daily quests.
 */
#include "server/accounts/quests/log.h"

#include <gtest/gtest.h>

#include <functional>

#include "server/accounts/character/daily.h"
#include "tests/server/accounts/quest_fixture.h"

namespace ks2::server::accounts {
namespace {

using namespace test_fixture;

struct QuestLog : QuestRig {};

// Each row changes one thing from a common start of level 10, an empty log and no daily counts, so
// a failing row points at a single gate. Quest 100 takes levels 10 to 20 with both ends included:
// 9 and 21 are refused.
TEST_F(QuestLog, EveryGateOfTheAcceptAsOneTable) {
  struct Case {
    const char* name;
    std::int64_t quest;
    std::function<void(QuestLog&)> setup;
    AcceptArgs args;
    bool taken;
  };
  const Case cases[] = {
      {"a guild quest off the Quester's path", 108, nullptr, {}, false},
      {"a guild quest the Quester assigns", 108, nullptr, {.assigned = true}, true},
      {"the god challenge without the Quester", 39, nullptr, {}, false},
      {"an unknown quest", 999, nullptr, {}, false},
      {"at the floor and the ceiling", 100, nullptr, {}, true},
      {"below the floor", 100, [](QuestLog& t) { t.live()["level"] = 9; }, {}, false},
      {"at the ceiling", 100, [](QuestLog& t) { t.live()["level"] = 20; }, {}, true},
      {"above the ceiling", 100, [](QuestLog& t) { t.live()["level"] = 21; }, {}, false},
      {"already active", 103, [](QuestLog& t) { t.on(103); }, {}, false},
      {"done and repeatable",
       103,
       [](QuestLog& t) {
         // The old entry carries an opening on purpose: accepting again must start a clean entry,
         // and the loop below checks that the opening is gone.
         t.log()["103"] = {{"state", "done"}, {"opening", 4.0}};
       },
       {},
       true},
      {"done and not repeatable",
       100,
       [](QuestLog& t) {
         t.log()["100"] = {{"state", "done"}};
       },
       {},
       false},
      {"the quest before it active", 101, [](QuestLog& t) { t.on(100); }, {}, false},
      {"the quest before it done",
       101,
       [](QuestLog& t) {
         t.log()["100"] = {{"state", "done"}};
       },
       {},
       true},
      {"the day's cap reached",
       102,
       [](QuestLog& t) {
         // Quest 102 may be taken twice a day, so two notes reach the cap and the single note in
         // the next row leaves one accept.
         note_daily(*t.rig, t.id, CHAR, 102);
         note_daily(*t.rig, t.id, CHAR, 102);
       },
       {},
       false},
      {"one below the day's cap", 102, [](QuestLog& t) { note_daily(*t.rig, t.id, CHAR, 102); }, {}, true},
      // A chart with no ground to bury it in is never under way with nothing to find.
      {"a chart whose maps have no walk grid", 110, nullptr, {}, false},
      {"a chart with the spot handed",
       110,
       nullptr,
       {.treasure = Json{{"map", 998}, {"col", 3}, {"row", 4}}},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log() = Json::object();
    live()["level"] = 10;
    live().erase("quest_daily");
    if (c.setup) c.setup(*this);
    // Taken after the row's setup, so the comparison on refusal covers only what accept_quest
    // itself did.
    const Json before = live();
    const bool got = accept_quest(*rig, id, CHAR, c.quest, c.args);
    EXPECT_EQ(got, c.taken);
    if (c.taken) {
      EXPECT_EQ(text_field(log()[std::to_string(c.quest)], "state"), "active");
      EXPECT_EQ(int_field(log()[std::to_string(c.quest)], "stage"), 0);
      EXPECT_FALSE(log()[std::to_string(c.quest)].contains("opening"));
    } else {
      EXPECT_EQ(live(), before);
    }
  }
}

// Nothing here calls note_daily: the accept does the counting for quest 102. The entry is set to
// done by hand between accepts, since an active quest would be refused for that reason and hide
// the cap.
TEST_F(QuestLog, ADailyQuestCountedAtTheAcceptCountsItself) {
  EXPECT_TRUE(accept_quest(*rig, id, CHAR, 102));
  log()["102"] = {{"state", "done"}};
  EXPECT_TRUE(accept_quest(*rig, id, CHAR, 102));
  log()["102"] = {{"state", "done"}};
  EXPECT_FALSE(accept_quest(*rig, id, CHAR, 102));
  EXPECT_EQ(daily_done(live(), 102, rig->now()), 2);
}

TEST_F(QuestLog, TheErrandHandsItsFirstParcelAndLendsItsTool) {
  const AcceptArgs args{.errand = Json{{"route", {11, 12, 13}}, {"parcels", {BLUE, 0, BLUE}}}};
  ASSERT_TRUE(accept_quest(*rig, id, CHAR, 107, args));
  const Json& e = log()["107"];
  EXPECT_EQ(e["route"], Json({11, 12, 13}));
  EXPECT_EQ(e["parcels"], Json({BLUE, 0, BLUE}));
  // BLUE stands twice in the parcels but one is held, so only the first parcel is handed at the
  // accept. The "handed" record then counts the parcel and the lent tool by item type.
  EXPECT_EQ(held(BLUE), 1);
  EXPECT_EQ(held(LETTER), 1);
  EXPECT_EQ(e["handed"], Json({{"20002", 1}, {"777", 1}}));
}

TEST_F(QuestLog, ARefusedRetriedAcceptHandsOneParcel) {
  const AcceptArgs args{.errand = Json{{"route", {11, 12, 13}}, {"parcels", {BLUE, 0, BLUE}}}};
  fill(96);
  // The parcel alone would fit, but the pair does not, so neither may be handed. A parcel given
  // before the tool's room was checked would pile up with each retry.
  queue_full(OWED_MAX - 1);  // room in the queue for the parcel, none for the tool as well
  const Json before = live();
  EXPECT_FALSE(accept_quest(*rig, id, CHAR, 107, args));
  EXPECT_EQ(live(), before);
  EXPECT_FALSE(accept_quest(*rig, id, CHAR, 107, args));
  EXPECT_EQ(held(BLUE), 0);
  // One free slot and one free place in the queue are just enough for the two pieces.
  bag().erase("0");
  ASSERT_TRUE(accept_quest(*rig, id, CHAR, 107, args));
  EXPECT_EQ(held(BLUE), 1);
  EXPECT_EQ(held(LETTER), 1);
}

TEST_F(QuestLog, AFullBagWithRoomInTheQueueQueuesBoth) {
  const AcceptArgs args{.errand = Json{{"route", {11, 12, 13}}, {"parcels", {BLUE, 0, BLUE}}}};
  fill(96);
  ASSERT_TRUE(accept_quest(*rig, id, CHAR, 107, args));
  EXPECT_EQ(owed_count(&live(), BLUE), 1);
  EXPECT_EQ(owed_count(&live(), LETTER), 1);
}

TEST_F(QuestLog, AToolHeldOrWornIsNotLentTwice) {
  // The empty parcels list is left out of the entry altogether, and the worn LETTER counts as
  // having the tool.
  const AcceptArgs args{.errand = Json{{"route", {11}}, {"parcels", Json::array()}}};
  live()["equipment"] = {{"weapon", LETTER}};
  ASSERT_TRUE(accept_quest(*rig, id, CHAR, 107, args));
  EXPECT_EQ(held(LETTER), 0);
  EXPECT_FALSE(log()["107"].contains("parcels"));
}

// Each piece goes to a stack with room, then a free slot, then the queue, and the pieces share
// that room. With 95 slots taken and a full queue, SWORD uses up the last slot and LETTER has
// nowhere to go, though LETTER alone would fit. Two BLUE on a stack of 5 make 7 and fit, while a
// stack of 99 takes no more.
TEST_F(QuestLog, RoomToHandWalksTheBagThenTheQueue) {
  struct Case {
    const char* name;
    std::int64_t swords;  // slots taken from 0
    std::int64_t queued;
    Json stacks;  // extra bag entries
    std::vector<std::int64_t> types;
    bool room;
  };
  const Case cases[] = {
      {"an empty bag", 0, 0, Json::object(), {BLUE, LETTER}, true},
      {"one slot for two pieces", 95, 0, Json::object(), {SWORD, LETTER}, true},  // the second queues
      {"one slot, a full queue", 95, OWED_MAX, Json::object(), {SWORD, LETTER}, false},
      {"one slot, a full queue, one piece", 95, OWED_MAX, Json::object(), {LETTER}, true},
      {"a full bag, the queue one short", 96, OWED_MAX - 1, Json::object(), {BLUE, LETTER}, false},
      {"a stack takes both", 95, OWED_MAX, Json{{"95", {{"type", BLUE}, {"qty", 5}}}}, {BLUE, BLUE}, true},
      {"a full stack gives no room",
       95,
       OWED_MAX,
       Json{{"95", {{"type", BLUE}, {"qty", 99}}}},
       {BLUE},
       false},
      {"nothing to hand", 96, OWED_MAX, Json::object(), {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bag() = Json::object();
    fill(c.swords);
    for (auto& [k, v] : c.stacks.items()) bag()[k] = v;
    queue_full(c.queued);
    const Json before = live();
    EXPECT_EQ(room_to_hand(*rig, live(), c.types), c.room);
    // The question is a dry run: asking must not hand or queue anything.
    EXPECT_EQ(live(), before);
  }
}

// Done quests are listed beside active ones, and an unknown character gives an empty map.
TEST_F(QuestLog, TheStateShowsAStreakRoundTheRecordNeverGains) {
  on(100, 1);
  log()["103"] = {{"state", "done"}};
  const auto state = quest_state(*rig, id, CHAR);
  ASSERT_EQ(state.size(), 2u);
  EXPECT_EQ(int_field(state.at(100), "stage"), 1);
  EXPECT_FALSE(state.at(103).contains("round"));
  EXPECT_TRUE(quest_state(*rig, id, 99).empty());
}

}  // namespace
}  // namespace ks2::server::accounts

namespace ks2::server::accounts {
namespace {

using namespace test_fixture;

// 110 once a server day (05:00 US Eastern), 111 once a day from midnight.
struct QuestDays : QuestRig {
  void SetUp() override {
    QuestRig::SetUp();
    put("quests.json", R"({"quests": [{"id": 110, "daily": 1, "repeatable": true, "stages": [{}]},
                                      {"id": 111, "daily": 1, "reset_hour": 0, "repeatable": true, "stages": [{}]}]})");
    rules::quests::testing::reset();
  }
  // Takes an absolute time and moves the loop by the difference, so times must not go backwards.
  void at(double epoch) { rig.loop.advance(epoch - rig->now()); }
};

TEST_F(QuestDays, TheDailyCapTurnsOnTheEasternClock) {
  // The quest is counted at done_at and asked for at accept_at; with a cap of 1, the accept passes
  // only if a reset falls between the two. Quest 110 sets no reset_hour and turns at 05:00, quest
  // 111 at midnight. On the DST day 05:00 is 09:00 UTC, not the 10:00 of the winter rows, so a
  // fixed offset from UTC would fail there.
  struct Case {
    const char* name;
    std::int64_t quest;
    double done_at, accept_at;
    bool taken;
  };
  // Cases run forward in time: the fake clock only moves on.
  const Case cases[] = {
      {"midnight: a minute before", 111, 1768021140, 1768021199, false},  // 23:58 and 23:59:59 EST
      {"midnight: the new day", 111, 1768021199, 1768021200, true},       // 23:59:59 -> 00:00 EST
      {"05:00: a second before", 110, 1768039100, 1768039199, false},     // 04:58:20 -> 04:59:59 EST
      {"05:00: the reset", 110, 1768039199, 1768039200, true},            // -> 05:00 EST (10:00 UTC)
      {"the DST day: 03:59 EDT is still yesterday", 110, 1772950000, 1772960399, false},
      {"the DST day: 05:00 EDT (09:00 UTC) turns it", 110, 1772960399, 1772960400, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An entry left active by an earlier row would refuse the next accept before the cap is looked
    // at.
    log() = Json::object();
    live().erase("quest_daily");
    at(c.done_at);
    note_daily(*rig, id, CHAR, c.quest);
    at(c.accept_at);
    EXPECT_EQ(accept_quest(*rig, id, CHAR, c.quest), c.taken);
  }
}

}  // namespace
}  // namespace ks2::server::accounts
