// The quest log: transitions and their reports, the automatic accept, the quest condition,
// the pick queries and the quest window's rows.
#include "client/world/quests/log.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "client/world/quests/placeholders.h"
#include "client/world/quests/service.h"
#include "tests/client/world/quests/fixture.h"

namespace ks2::test {
namespace {

using client::world::quests::QuestLog;
using client::world::quests::reward_text;
using client::world::quests::Row;
using core::Json;

// Taking a list of Json makes each inner pair of braces one stage, so a quest with a single stage
// still gets an array.
Json stages(std::initializer_list<Json> list) {
  return Json(list);
}

// Quest 1 is the plain two-stage case, quests 2 and 3 line up the stage kinds, and 30 to 33 each
// put a different gate or notice on the automatic accept.
class QuestLogTest : public QuestsTest {
 protected:
  void SetUp() override {
    QuestsTest::SetUp();
    quests(Json::array({
        {{"id", 1}, {"name", "Plain"}, {"stages", stages({{{"objective", "a"}}, {{"objective", "b"}}})}},
        {{"id", 2},
         {"name", "Kinds"},
         {"repeatable", true},
         {"stages", stages({{{"kind", "equip"}},
                            {{"kind", "sweep"}},
                            {{"kind", "fight"}, {"on_win", 5}},
                            {{"kind", "x"}}})}},
        {{"id", 3},
         {"name", "Helped"},
         {"stages", stages({{{"kind", "fight"}, {"help", true}},
                            {{"kind", "bounty"}},
                            {{"kind", "gamble"}, {"on_win", 0}},
                            {{"kind", "deific"}}})}},
        {{"id", 30}, {"name", "Thirty"}, {"auto_accept", true}, {"min_level", 30}, {"stages", stages({{}})}},
        {{"id", 31}, {"name", "Capped"}, {"auto_accept", true}, {"max_level", 20}},
        {{"id", 32}, {"name", "Needs"}, {"auto_accept", true}, {"requires_done", {1}}},
        {{"id", 33}, {"name", "Told"}, {"auto_accept", true}, {"notice", "A letter came."}},
    }));
  }
  // The recorder writes into the sent list of the base class, which is built before this member
  // and outlives it.
  QuestLog log{recorder()};
  // Moves a quest to a stage behind the log's back: nothing is reported and awaiting is untouched.
  // A quest that is not in the log is left out, so accept or sync it first.
  void at(std::int64_t qid, std::int64_t stage) {
    for (auto& [id, rec] : log.entries) {
      if (id == qid) rec = Json{{"state", "active"}, {"stage", stage}};
    }
  }
};

TEST_F(QuestLogTest, ANewLogKnowsNothing) {
  EXPECT_EQ(log.state(9), "none");
  EXPECT_EQ(log.stage(9), std::nullopt);
  // A quest the log has never heard of satisfies "none".
  EXPECT_TRUE(log.satisfies(Json{{"9", "none"}}));
  // Level 50 would clear quest 30's minimum, but the log has not been synced, and until then
  // nothing is accepted automatically.
  EXPECT_TRUE(log.auto_accept(50).empty());
}

TEST_F(QuestLogTest, AcceptAndAdvanceApplyAtOnceAndReport) {
  EXPECT_FALSE(log.accept(99));  // no definition
  EXPECT_TRUE(log.accept(1));
  EXPECT_FALSE(log.accept(1));  // active
  // Quest 1 has two stages: the first advance goes from 0 to 1, the second leaves the last stage
  // and completes it. The finished record keeps only its state, with no stage.
  EXPECT_EQ(log.advance(1), "advanced");
  EXPECT_EQ(log.stage(1), 1);
  EXPECT_EQ(log.advance(1), "completed");
  EXPECT_EQ(log.entries.back().second, (Json{{"state", "done"}}));
  EXPECT_FALSE(log.accept(1));  // done, not repeatable
  EXPECT_EQ(log.advance(1), std::nullopt);
  using R = std::array<std::int64_t, 4>;
  // Each row is quest, action, fight and answer, where action 1 is an accept and 2 an advance. The
  // refused calls in between add no row.
  EXPECT_EQ(sent, (std::vector<R>{{1, 1, 0, 0}, {1, 2, 0, 0}, {1, 2, 0, 0}}));
}

TEST_F(QuestLogTest, StageKindsDecideWhatAnAdvanceMoves) {
  ASSERT_TRUE(log.accept(2));
  // Drops the report of the accept, so that the list checked after the loop holds advances only.
  sent.clear();
  struct Case {
    std::int64_t stage, fight, answer;
    std::optional<std::string> result;
    std::optional<std::int64_t> after;  // the stage after; nothing: done
  };
  // Quest 2's stages are equip, sweep, fight and x, at 0 to 3. A fight given to the sweep stage
  // does not move it, while the fight stage needs one: with fight 12 it jumps to on_win 5, which
  // lies past the four stages and so completes the quest.
  for (const Case& c : std::vector<Case>{
           {0, 0, 0, std::nullopt, 0},   // equip: only the server moves it
           {1, 7, 0, std::nullopt, 1},   // sweep
           {2, 0, 0, std::nullopt, 2},   // fight without a fight id nor help
           {2, 12, 0, "completed", {}},  // on_win 5 past the 4 stages
           {9, 0, 0, "completed", {}},   // outside the list: one stage on, past the end
           {3, 0, 0, "completed", {}},
           {0, 0, 3, "advanced", 0},  // an answer is judged by the server
       }) {
    // Replacing the entries gives each case a fresh active record, since an earlier case may have
    // completed the quest.
    log.entries = {{2, Json{{"state", "active"}, {"stage", c.stage}}}};
    EXPECT_EQ(log.advance(2, c.fight, c.answer), c.result) << c.stage << " " << c.fight;
    EXPECT_EQ(log.stage(2), c.after) << c.stage;
  }
  // The last case returned "advanced" although the stage stayed at 0: the answer was sent, and the
  // quest is held in awaiting until the server's verdict.
  EXPECT_TRUE(log.awaiting.contains(2));
  using R = std::array<std::int64_t, 4>;
  // Only four of the seven cases reach the server; an advance that returns nothing is not
  // reported.
  EXPECT_EQ(sent, (std::vector<R>{{2, 2, 12, 0}, {2, 2, 0, 0}, {2, 2, 0, 0}, {2, 2, 0, 3}}));
  // A push of picks ends the waiting, even when it is empty.
  log.sync_picks({});
  EXPECT_TRUE(log.awaiting.empty());

  // A done repeatable quest is taken again at stage 0.
  log.entries = {{2, Json{{"state", "done"}, {"round", 4}}}};
  EXPECT_TRUE(log.accept(2));
  EXPECT_EQ(log.stage(2), 0);
}

TEST_F(QuestLogTest, HelpBountyGambleAndDeificStages) {
  ASSERT_TRUE(log.accept(3));
  // The walk goes 0 to 1 by help without a fight id, 1 to 2 with fight 4, then back to 0, because
  // the gamble's on_win names stage 0.
  EXPECT_EQ(log.advance(3), "advanced");    // a fight stage with help
  EXPECT_EQ(log.advance(3), std::nullopt);  // bounty without a fight
  EXPECT_EQ(log.advance(3, 4), "advanced");
  EXPECT_EQ(log.advance(3), std::nullopt);   // gamble without a fight
  EXPECT_EQ(log.advance(3, 4), "advanced");  // on_win 0
  EXPECT_EQ(log.stage(3), 0);
  // The gamble led back to 0, so the deific stage is reached by setting it directly.
  at(3, 3);
  EXPECT_EQ(log.advance(3), "advanced");  // deific: judged
  // "advanced" here means that the request went out: the stage stays at 3 and the quest waits for
  // the server.
  EXPECT_EQ(log.stage(3), 3);
  EXPECT_TRUE(log.awaiting.contains(3));
}

TEST_F(QuestLogTest, BindEmptiesOnlyForAnotherCharacter) {
  log.bind(5);
  log.sync({{1, Json{{"state", "done"}}}});
  log.awaiting.insert(3);
  // Binding the same character again must keep the log, or a repeated bind would lose a snapshot
  // that has already arrived.
  log.bind(5);
  EXPECT_TRUE(log.synced);
  EXPECT_EQ(log.state(1), "done");
  log.picks[1] = {4, {}};
  // Another character's id clears the entries, the picks and the synced flag, while awaiting
  // survives.
  log.bind(6);
  EXPECT_FALSE(log.synced);
  EXPECT_TRUE(log.entries.empty());
  EXPECT_TRUE(log.picks.empty());
  EXPECT_TRUE(log.awaiting.contains(3));
}

TEST_F(QuestLogTest, AutoAcceptTakesWhatTheGatesAllowOnce) {
  log.sync({{1, Json{{"state", "active"}, {"stage", 0}}}});
  // Level 30 meets quest 30's minimum exactly. Quest 31 stops at level 20 and quest 32 needs quest
  // 1 done, so both are held back. Quest 33 shows its own notice in place of the "New quest" line.
  EXPECT_EQ(log.auto_accept(30), (std::vector<std::string>{"New quest: Thirty", "A letter came."}));
  EXPECT_TRUE(log.auto_accept(30).empty());
  // The server refused both (its snapshot lacks them): they are not sent again.
  sent.clear();
  // This snapshot drops quests 30 and 33 from the entries, yet the log remembers having asked for
  // them. With quest 1 now done, only quest 32 is new, which makes the single report.
  log.sync({{1, Json{{"state", "done"}}}});
  EXPECT_EQ(log.auto_accept(30), (std::vector<std::string>{"New quest: Needs"}));
  EXPECT_EQ(sent.size(), 1u);
}

TEST_F(QuestLogTest, QuestConditions) {
  log.sync({{1, Json{{"state", "active"}, {"stage", 1}}}, {2, Json{{"state", "done"}}}});
  struct Case {
    Json cond;
    bool holds;
  };
  // An empty condition holds, and several keys must all hold. A stage after the colon must match
  // exactly: quest 1 is at stage 1, so "active:2" fails. Unknown words, non-string values and
  // unreadable stages fail, and so does the key "x", even though "none" would be true of an
  // unknown quest.
  for (const Case& c : std::vector<Case>{{nullptr, true},
                                         {Json::object(), true},
                                         {{{"1", "active"}}, true},
                                         {{{"1", "active:1"}}, true},
                                         {{{"1", "active:2"}}, false},
                                         {{{"2", "done"}}, true},
                                         {{{"2", "done"}, {"1", "none"}}, false},
                                         {{{"1", "question"}}, false},
                                         {{{"1", "finished"}}, false},
                                         {{{"1", 1}}, false},
                                         {{{"x", "none"}}, false},
                                         {{{"1", "active:two"}}, false}}) {
    EXPECT_EQ(log.satisfies(c.cond), c.holds) << c.cond.dump();
  }
}

TEST_F(QuestLogTest, ALogWithoutReporterWorksLocally) {
  QuestLog local;
  EXPECT_TRUE(local.accept(1));
  EXPECT_EQ(local.advance(1), "advanced");
  EXPECT_TRUE(sent.empty());
}

// All four quests have three stages and differ in the errand: none, a visit to NPCs, a purchase
// with two stops, and a purchase that names no stops.
class PickQueryTest : public QuestsTest {
 protected:
  void SetUp() override {
    QuestsTest::SetUp();
    const Json three = stages({{}, {}, {}});
    quests(Json::array({
        {{"id", 1}, {"stages", three}},
        {{"id", 2}, {"stages", three}, {"errand", {{"npcs", {1, 2}}}}},
        {{"id", 3}, {"stages", three}, {"errand", {{"buy", {501}}, {"stops", 2}}}},
        {{"id", 4}, {"stages", three}, {"errand", {{"buy", {501}}}}},
    }));
  }
  QuestLog log;
};

TEST_F(PickQueryTest, NothingIsGuessedBeforeThePush) {
  log.sync({{1, Json{{"state", "active"}, {"stage", 0}}}, {3, Json{{"state", "active"}, {"stage", 0}}}});
  // Being active is not enough: for the plain quest and the errand alike, each query answers empty
  // until the picks arrive.
  for (const std::int64_t q : {1, 3}) {
    EXPECT_EQ(log.target_of(q), std::nullopt);
    EXPECT_TRUE(log.suspects_of(q).empty());
    EXPECT_EQ(log.errand_target(q), std::nullopt);
    EXPECT_EQ(log.parcel_of(q), std::nullopt);
    EXPECT_EQ(log.question_of(q), std::nullopt);
    EXPECT_FALSE(log.parcel_is_bought(q));
  }
  // A chosen number of 0 means the target is not known yet, while the list of suspects can already
  // be read.
  log.sync_picks({{1, {0, {7, 8, 9}}}});
  EXPECT_EQ(log.target_of(1), std::nullopt);
  EXPECT_EQ(log.suspects_of(1), (std::vector<std::int64_t>{7, 8, 9}));
}

TEST_F(PickQueryTest, ErrandRoutesAndParcels) {
  log.sync({{2, Json{{"state", "active"}, {"stage", 1}}},
            {3, Json{{"state", "active"}, {"stage", 1}}},
            {4, Json{{"state", "active"}, {"stage", 0}}}});
  // An errand's target is the list entry at the current stage: quest 2 at stage 1 goes to 20, and
  // the 99 is ignored.
  log.sync_picks(
      {{2, {99, {10, 20, 30}}}, {3, {0, {10, 20, 501, 502}}}, {4, {0, {10, 20, 30, 601, 602, 603}}}});
  EXPECT_EQ(log.target_of(2), 20);
  // Two stops split quest 3's list into stops 10 and 20 and parcels 501 and 502, so stage 1
  // carries 502.
  EXPECT_EQ(log.parcel_of(3), 502);
  EXPECT_FALSE(log.parcel_is_bought(3));
  // Quest 4 names no stops, so its six numbers split three and three, and the parcel for stage 0
  // is 601.
  EXPECT_EQ(log.parcel_of(4), 601);
  // The picks stay in place when the quests are synced again. Stage 3 lies past quest 2's three
  // NPCs and gives no target, and quest 3's parcel counts as bought at stage 0 but not at stage 1.
  log.sync({{2, Json{{"state", "active"}, {"stage", 3}}}, {3, Json{{"state", "active"}, {"stage", 0}}}});
  EXPECT_EQ(log.target_of(2), std::nullopt);
  EXPECT_TRUE(log.parcel_is_bought(3));
  log.sync({{3, Json{{"state", "active"}, {"stage", 2}}}, {2, Json{{"state", "done"}}}});
  // Stage 2 is past the last of quest 3's two stops, so neither a target nor a parcel is left.
  EXPECT_EQ(log.errand_target(3), std::nullopt);
  EXPECT_EQ(log.parcel_of(3), std::nullopt);
  EXPECT_EQ(log.target_of(2), std::nullopt);

  log.sync_treasure({{1, {7, 3, 4}}});
  auto spot = log.treasure_of(1);
  ASSERT_TRUE(spot);
  // The caller gets a copy, so changing it must not move the spot kept in the log, whose column
  // stays 3.
  spot->col = 99;
  EXPECT_EQ(log.treasure_of(1)->col, 3u);
}

class RowsTest : public QuestsTest {
 protected:
  void SetUp() override {
    QuestsTest::SetUp();
    // The objective asks for the suspects of quest 9, which is neither defined nor in the log, so
    // the placeholder has to fall back to a general wording.
    const Json one = stages({{{"objective", "Find {suspects:9}."}}});
    quests(Json::array({
        {{"id", 1}, {"name", "A"}, {"summary", "sa"}, {"stages", one}},
        {{"id", 2}, {"name", "B"}, {"stages", one}},
        {{"id", 3}, {"name", "C"}, {"stages", one}},
        {{"id", 4}, {"name", "Streak"}, {"category", "branch"}, {"rewards", {{"streak", {{"rounds", 5}}}}}},
        {{"id", 5}, {"name", "Plain"}, {"category", "branch"}},
        {{"id", 6}, {"name", "Side"}, {"category", "side"}},
    }));
  }
  QuestLog log;
};

TEST_F(RowsTest, UnfinishedFirstInLogOrderThenFinished) {
  EXPECT_TRUE(log.window_rows("main").empty());
  // The order of this list matters: the finished quest 2 comes first here but must land last among
  // the main rows, while 1 and 3 keep their log order.
  log.sync({{2, Json{{"state", "done"}}},
            {1, Json{{"state", "active"}, {"stage", 0}, {"round", 2}}},
            {3, Json{{"state", "active"}, {"stage", 0}}},
            {6, Json{{"state", "active"}, {"stage", 0}}},
            {4, Json{{"state", "done"}, {"round", 3}}},
            {5, Json{{"state", "done"}, {"round", 0}}}});
  const auto main = log.window_rows("main");
  ASSERT_EQ(main.size(), 3u);
  // The fields run name, summary, requirement, id, state and round.
  EXPECT_EQ(main[0], (Row{"A", "sa", "Find three of the town's vendors.", 1, "active", 2}));
  EXPECT_EQ(main[1].name, "C");
  EXPECT_EQ(main[2], (Row{"B", "", "#GComplete!#E", 2, "done", 0}));
  const auto branch = log.window_rows("branch");
  // Quest 5 is done at round 0 and gets no row, which leaves quest 4 alone. Its total of 5 comes
  // from the streak in its rewards.
  ASSERT_EQ(branch.size(), 1u);
  EXPECT_EQ(branch[0].requirement, "#GRound 3 of 5 complete.#E");
  log.sync({{5, Json{{"state", "done"}, {"round", 1}}}, {2, Json{{"state", "done"}, {"round", 2}}}});
  // Without a streak in the rewards the total is 10. The same wording is used for a main quest
  // once it has a round above 0.
  EXPECT_EQ(log.window_rows("branch")[0].requirement, "#GRound 1 of 10 complete.#E");
  EXPECT_EQ(log.window_rows("main")[0].requirement, "#GRound 2 of 10 complete.#E");
}

// The server's snapshot reaches the log as the words the log keeps, and its rows read them
// back; a word the log does not know stays a row of the unfinished, as complete.
TEST_F(RowsTest, TheSnapshotsStatesReachTheLogAsItsWords) {
  namespace ns = client::net::session;
  client::world::quests::QuestLogService service;
  // Each entry gives state, stage and round. An absent stage or round is left out of the log's
  // record instead of being stored as null or 0.
  service.sync({{1, {ns::QuestState::Active, 0u, std::nullopt}},
                {2, {ns::QuestState::Done, std::nullopt, 2u}},
                {3, {ns::QuestState::Done, std::nullopt, std::nullopt}}});
  using Entry = std::pair<std::int64_t, Json>;
  EXPECT_EQ(service.log.entries, (std::vector<Entry>{{1, Json{{"state", "active"}, {"stage", 0}}},
                                                     {2, Json{{"state", "done"}, {"round", 2}}},
                                                     {3, Json{{"state", "done"}}}}));
  const auto rows = service.window_rows("main");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].state, "active");
  EXPECT_EQ(rows[1].state, "done");
  EXPECT_EQ(rows[1].requirement, "#GRound 2 of 10 complete.#E");
  EXPECT_EQ(rows[2].state, "done");

  // This is the fixture's own log, separate from the one inside the service, so it holds just this
  // one entry.
  log.sync({{1, Json{{"state", "lost"}}}});
  ASSERT_EQ(log.window_rows("main").size(), 1u);
  EXPECT_EQ(log.window_rows("main")[0], (Row{"A", "sa", "#GComplete!#E", 1, "lost", 0}));
  EXPECT_EQ(log.stage(1), std::nullopt);
}

// A row carries the pay its definition's rewards name, in one line.
TEST_F(RowsTest, ARowCarriesThePayItsRewardsName) {
  // The fallback name is asked from the same helper, so the test does not depend on how an unknown
  // item is worded.
  const std::string unknown = client::world::quests::_item_name(999999);
  // Deific points are not shown, and a number written as a string is still read. A bare item id
  // stands for one piece and gets no count, while entries without a type are skipped. Amounts of
  // zero or less are left out, and rewards that are no object give an empty line.
  const std::pair<Json, std::string> cases[] = {
      {Json{{"exp", 300}, {"gold", 100}, {"deific_points", 10}}, "300 EXP, 100 Gold"},
      {Json{{"gold", 50}, {"pet_exp", "20"}}, "50 Gold, 20 pet EXP"},
      {Json{{"items", Json::array({Json{{"type", 999999}, {"qty", 3}}, 999999, "x", Json{{"qty", 2}}})}},
       "3 x " + unknown + ", " + unknown},
      {Json{{"exp", 0}, {"gold", -5}, {"streak", {{"rounds", 5}}}}, ""},
      {Json::array({1}), ""},
      {Json{}, ""},
  };
  for (const auto& [rewards, want] : cases) EXPECT_EQ(reward_text(rewards), want) << rewards.dump();
  // Replaces the table written in SetUp; quest 7 exists only in the new one, so the row also shows
  // that the changed file was picked up.
  quests(Json::array({{{"id", 7}, {"name", "Paid"}, {"rewards", {{"exp", 40}, {"gold", 9}}}}}));
  log.sync({{7, Json{{"state", "active"}, {"stage", 0}}}});
  ASSERT_EQ(log.window_rows("main").size(), 1u);
  EXPECT_EQ(log.window_rows("main")[0].reward, "40 EXP, 9 Gold");
}

// The rows are filled in one table scope: one version of the quests, and one look at every
// other table the placeholders read, however many rows name it.
TEST_F(RowsTest, AScopeHoldsTheOtherTablesToo) {
  const Json ada{{"id", 1}, {"name", "Ada"}, {"x", 1}, {"y", 1}, {"map", "Map003"}};
  const Json bo{{"id", 2}, {"name", "Bo"}, {"x", 2}, {"y", 2}, {"map", "Map003"}};
  npcs(Json::array({ada}));
  {
    const client::world::quests::TableScope scope;
    EXPECT_EQ(client::world::npc::all_npcs()->size(), 1u);
    // The file changes while the scope is open. The scope must keep answering from its first look,
    // so Bo appears only after the block has closed it.
    npcs(Json::array({ada, bo}));
    EXPECT_EQ(client::world::npc::all_npcs()->size(), 1u);
  }
  EXPECT_EQ(client::world::npc::all_npcs()->size(), 2u);
}

}  // namespace
}  // namespace ks2::test
