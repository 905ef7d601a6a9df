/*
 * Drives advance_quest, and the accept, drop and adopt calls around it, against one stored
 * character. Most tests write the quest entry straight into the live record, make a call, then
 * read the log, the bag and the owed queue back. The opening table covers which stages let an
 * advance through; the tests after it follow the goods, such as parcels handed at accept or after
 * a won round and taken again at delivery, and lent tools returned at the end. An entry's route
 * and parcels are indexed by its stage, so a test's stage number also picks the stop it stands at.
 */
#include "server/accounts/quests/advance.h"

#include <gtest/gtest.h>

#include <functional>

#include "server/accounts/bag/bag.h"
#include "server/accounts/quests/giveup.h"
#include "tests/server/accounts/quest_fixture.h"

namespace ks2::server::accounts {
namespace {

using namespace test_fixture;

// Shares QuestRig's record. A parcel is read by its value: an item id is a delivery, 0 a fight
// round, and a code such as 1000000 a quiz question.
struct QuestAdvance : QuestRig {
  // The errand of quest 107 at `stage`, with its stops' parcels.
  Json& errand(std::int64_t stage, Json parcels) {
    // on() replaces the whole entry, so this one carries no count of handed goods; a test that
    // needs the count writes "handed" itself or goes through accept_quest.
    return on(107, stage, {{"route", {11, 12, 13}}, {"parcels", parcels}});
  }
};

using Out = std::optional<AdvanceOutcome>;
constexpr Out REFUSED = std::nullopt;

// Rows share one character, so the loop clears what the setups write before each one. A refusal
// must be free of side effects: same record, no save asked for.
TEST_F(QuestAdvance, EveryGateAsOneTableARefusalChangesNothing) {
  struct Case {
    const char* name;
    std::function<void(QuestAdvance&)> setup;
    std::int64_t quest;
    // An empty Seen is a plain dialogue advance. It is not the same as .won = false: at the gamble
    // the first is refused, while the second is a loss that jumps to stage 2.
    Seen seen;
    Out out;
    std::int64_t stage_after;  // on an "advanced"
  };
  // Builds a setup that puts quest 104 at its collect stage with one stack of n reds. The stage
  // wants 2, so red(1) is refused and red(2) moves on to stage 1.
  const auto red = [](std::int64_t n) {
    return [n](QuestAdvance& t) {
      t.on(104);
      t.bag()["5"] = Json{{"type", RED}, {"qty", n}};
    };
  };
  const Case cases[] = {
      {"no entry", nullptr, 100, {}, REFUSED, 0},
      {"a done entry",
       [](QuestAdvance& t) {
         t.log()["100"] = {{"state", "done"}};
       },
       100,
       {},
       REFUSED,
       0},
      {"a talk stage, dialogue", [](QuestAdvance& t) { t.on(100); }, 100, {}, AdvanceOutcome::advanced, 1},
      {"collect, one of two held", red(1), 104, {}, REFUSED, 0},
      {"collect, two held", red(2), 104, {}, AdvanceOutcome::advanced, 1},
      {"equip, a dialogue advance", [](QuestAdvance& t) { t.on(104, 1); }, 104, {}, REFUSED, 0},
      {"equip, another item", [](QuestAdvance& t) { t.on(104, 1); }, 104, {.equipped = BLUE}, REFUSED, 0},
      {"equip, the sword",
       [](QuestAdvance& t) { t.on(104, 1); },
       104,
       {.equipped = SWORD},
       AdvanceOutcome::advanced,
       2},
      {"sweep, not swept", [](QuestAdvance& t) { t.on(104, 2); }, 104, {}, REFUSED, 0},
      {"sweep, swept",
       [](QuestAdvance& t) { t.on(104, 2); },
       104,
       {.swept = true},
       AdvanceOutcome::completed,
       0},
      {"gamble, dialogue", [](QuestAdvance& t) { t.on(105); }, 105, {}, REFUSED, 0},
      {"gamble, won", [](QuestAdvance& t) { t.on(105); }, 105, {.won = true}, AdvanceOutcome::advanced, 1},
      {"gamble, lost jumps on",
       [](QuestAdvance& t) { t.on(105); },
       105,
       {.won = false},
       AdvanceOutcome::advanced,
       2},
      {"god, dialogue", [](QuestAdvance& t) { t.on(105, 2); }, 105, {}, REFUSED, 0},
      {"god, won", [](QuestAdvance& t) { t.on(105, 2); }, 105, {.won = true}, AdvanceOutcome::completed, 0},
      {"fight, dialogue", [](QuestAdvance& t) { t.on(106); }, 106, {}, REFUSED, 0},
      {"fight, won", [](QuestAdvance& t) { t.on(106); }, 106, {.won = true}, AdvanceOutcome::advanced, 1},
      {"helped fight, dialogue", [](QuestAdvance& t) { t.on(106, 1); }, 106, {}, AdvanceOutcome::advanced, 2},
      {"helped fight, a win pointing back",
       [](QuestAdvance& t) { t.on(106, 1); },
       106,
       {.won = true},
       REFUSED,
       0},
      {"bounty, dialogue", [](QuestAdvance& t) { t.on(106, 2); }, 106, {}, REFUSED, 0},
      {"a delivery not held",
       [](QuestAdvance& t) {
         // Stop 0 wants a BLUE and the bag was just emptied, so there is nothing to deliver.
         t.errand(0, {BLUE, RED, BLUE});
       },
       107,
       {},
       REFUSED,
       0},
      {"a delivery worn, not in the bag",
       [](QuestAdvance& t) {
         // The sword wanted at stop 0 exists only under "equipment"; a delivery counts the bag
         // alone, so worn gear is neither accepted nor taken off.
         t.errand(0, {SWORD, RED, BLUE});
         t.live()["equipment"] = {{"weapon", SWORD}};
       },
       107,
       {},
       REFUSED,
       0},
      {"a delivery, the next parcel without room",
       [](QuestAdvance& t) {
         // Delivering one BLUE from the stack of two leaves that stack in its slot, so no slot
         // comes free for the RED of stop 1. With the owed queue at its cap as well, the delivery
         // is refused before the BLUE is taken.
         t.errand(0, {BLUE, RED, BLUE});
         t.fill(95);
         t.bag()["95"] = Json{{"type", BLUE}, {"qty", 2}};
         t.queue_full();
       },
       107,
       {},
       REFUSED,
       0},
      {"a delivery carried for the party",
       [](QuestAdvance& t) {
         // The same entry and empty bag as the refused delivery above; only the carried flag lets
         // it through.
         t.errand(0, {BLUE, RED, BLUE});
       },
       107,
       {.carried = true},
       AdvanceOutcome::advanced,
       1},
      {"a fight round not won",
       [](QuestAdvance& t) {
         t.errand(1, {BLUE, 0, BLUE});
       },
       107,
       {},
       REFUSED,
       0},
      {"a fight round won",
       [](QuestAdvance& t) {
         t.errand(1, {BLUE, 0, BLUE});
       },
       107,
       {.won = true},
       AdvanceOutcome::advanced,
       2},
      {"a fragment round, the fragment missing",
       [](QuestAdvance& t) {
         // The round's kind and item come from the entry's own "deific" object; the quest table
         // only says that the stage is a deific one.
         t.on(109, 0, {{"deific", {{"kind", "fragment"}, {"item", 990}}}});
       },
       109,
       {},
       REFUSED,
       0},
      {"a fragment round, held",
       [](QuestAdvance& t) {
         t.on(109, 0, {{"deific", {{"kind", "fragment"}, {"item", 990}}}});
         t.bag()["0"] = Json{{"type", 990}, {"qty", 1}};
       },
       109,
       {},
       AdvanceOutcome::advanced,
       1},
      {"a fragment round won without it",
       [](QuestAdvance& t) {
         // A win passes the round with the fragment absent.
         t.on(109, 0, {{"deific", {{"kind", "fragment"}, {"item", 990}}}});
       },
       109,
       {.won = true},
       AdvanceOutcome::advanced,
       1},
      {"a pet round with no pet",
       [](QuestAdvance& t) {
         t.on(109, 0, {{"deific", {{"kind", "pet"}, {"map", 5}}}});
       },
       109,
       {},
       REFUSED,
       0},
      {"a gate after the errand stop refuses first",
       [](QuestAdvance& t) {
         // parcels[1] is the RED in the bag, so the errand stop alone would pass. Stage 1 of quest
         // 104 is also an equip stage and nothing was equipped, so the call is refused, and the
         // RED must still be in the bag afterwards.
         t.on(104, 1, {{"parcels", {BLUE, RED}}});
         t.bag()["3"] = Json{{"type", RED}, {"qty", 1}};
       },
       104,
       {},
       REFUSED,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log() = Json::object();
    bag() = Json::object();
    live().erase("owed_items");
    live().erase("equipment");
    if (c.setup) c.setup(*this);
    // Taken after the setup, so that only what advance_quest itself changes can show up as a
    // difference.
    const Json before = live();
    const auto asked = saves();
    const Out got = advance_quest(*rig, id, CHAR, c.quest, c.seen);
    EXPECT_EQ(got, c.out);
    if (!c.out) {
      EXPECT_EQ(live(), before);
      EXPECT_EQ(saves(), asked);
    } else if (*c.out == AdvanceOutcome::advanced) {
      EXPECT_EQ(int_field(log()[std::to_string(c.quest)], "stage"), c.stage_after);
    } else if (*c.out == AdvanceOutcome::completed) {
      // Completion replaces the entry with the bare state: stage, route, parcels and counts are
      // all gone.
      EXPECT_EQ(log()[std::to_string(c.quest)], Json({{"state", "done"}}));
    }
  }
}

TEST_F(QuestAdvance, ACollectStageTakesWhatItWants) {
  on(104);
  bag()["1"] = Json{{"type", RED}, {"qty", 1}};
  bag()["4"] = Json{{"type", RED}, {"qty", 3}};
  ASSERT_EQ(advance_quest(*rig, id, CHAR, 104), AdvanceOutcome::advanced);
  // Of 4 reds the stage takes 2, both from slot 4, which falls from 3 to 1; slot 1 keeps its
  // single one.
  EXPECT_EQ(count_items_bag(live(), RED), 2);
  EXPECT_EQ(bag()["4"]["qty"], 1);  // the larger stack first
}

TEST_F(QuestAdvance, AnErrandRunsFromAcceptToCompletionNothingLeftOrHandedTwice) {
  bag()["50"] = Json{{"type", BLUE}, {"qty", 5}};  // the player's own potions of the parcel's type
  const AcceptArgs args{.errand = Json{{"route", {11, 12, 13}}, {"parcels", {BLUE, 0, BLUE}}}};
  ASSERT_TRUE(accept_quest(*rig, id, CHAR, 107, args));
  // Accepting hands the parcel of stop 0 at once: 5 of the player's own plus 1.
  EXPECT_EQ(held(BLUE), 6);
  EXPECT_EQ(advance_quest(*rig, id, CHAR, 107), AdvanceOutcome::advanced);  // delivered
  EXPECT_EQ(held(BLUE), 5);
  EXPECT_EQ(advance_quest(*rig, id, CHAR, 107, {.won = true}), AdvanceOutcome::advanced);  // the fight round
  // The fight round itself takes nothing; winning it hands parcels[2] for the last stop, so 5
  // becomes 6.
  EXPECT_EQ(held(BLUE), 6);
  EXPECT_EQ(advance_quest(*rig, id, CHAR, 107), AdvanceOutcome::completed);
  EXPECT_EQ(held(BLUE), 5);    // the player's own five stay
  EXPECT_EQ(held(LETTER), 0);  // the lent tool goes back
  EXPECT_EQ(log()["107"], Json({{"state", "done"}}));
  EXPECT_EQ(live()["feats"]["quest:107"], 1);
  // The completed record is the baseline: another advance must leave the feat count and the bag
  // exactly as they are here.
  const Json after = live();
  EXPECT_EQ(advance_quest(*rig, id, CHAR, 107), REFUSED);  // a done quest pays nothing again
  EXPECT_EQ(live(), after);
}

// Unlike a delivery, which is refused when the next parcel has no room, a won fight round goes
// through, and its parcel joins the queue as entry OWED_MAX + 1.
TEST_F(QuestAdvance, AWonFightRoundWithBagAndQueueFullQueuesTheParcelPastTheCap) {
  errand(1, {BLUE, 0, BLUE});
  fill(96);
  queue_full();
  ASSERT_EQ(advance_quest(*rig, id, CHAR, 107, {.won = true}), AdvanceOutcome::advanced);
  EXPECT_EQ(live()["owed_items"].size(), static_cast<std::size_t>(OWED_MAX + 1));
  EXPECT_EQ(owed_count(&live(), BLUE), 1);
  // Once the bag has room, the queue lands the parcel and the last stop can be made.
  bag() = Json::object();
  // The queue holds OWED_MAX swords besides the parcel; this one call must bring the BLUE into the
  // bag, where the last stop looks for it.
  deliver_owed_items(*rig, id, CHAR);
  EXPECT_EQ(count_items_bag(live(), BLUE), 1);
  EXPECT_EQ(advance_quest(*rig, id, CHAR, 107), AdvanceOutcome::completed);
}

TEST_F(QuestAdvance, TheTakeBackTakesAtMostWhatTheQuestHanded) {
  struct Case {
    const char* name;
    std::int64_t own;     // the player's own letters in the bag
    std::int64_t handed;  // what the entry counts as handed
    std::int64_t left;
  };
  const Case cases[] = {
      {"nothing handed, own kept", 2, 0, 2}, {"one handed of three", 3, 1, 2}, {"all handed", 1, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bag() = Json::object();
    for (std::int64_t i = 0; i < c.own; ++i) bag()[std::to_string(i)] = Json{{"type", LETTER}, {"qty", 1}};
    // "handed" is keyed by the item id as text, here LETTER's 777. The drop takes back that count
    // and no more: 3 letters with 1 handed leave 2, and with 0 handed both stay.
    on(107, 0, {{"handed", {{"777", c.handed}}}});
    ASSERT_TRUE(drop_quest(*rig, id, CHAR, 107));
    EXPECT_EQ(count_items_bag(live(), LETTER), c.left);
    EXPECT_FALSE(log().contains("107"));
  }
}

TEST_F(QuestAdvance, AWrongAnswerTurnsTheStopIntoAnErrand) {
  const std::int64_t question = 1000000;  // a quiz code
  // The first parcel is a question, so the stop opens on an answer; the second is the item that
  // the following stop wants.
  errand(0, {question, BLUE});
  const Json before = live();
  EXPECT_EQ(advance_quest(*rig, id, CHAR, 107), REFUSED);  // no answer
  EXPECT_EQ(live(), before);
  EXPECT_EQ(advance_quest(*rig, id, CHAR, 107, {.answered = true}), AdvanceOutcome::advanced);
  // Passing the question hands parcels[1], just as a delivery or a won round hands the next
  // parcel.
  EXPECT_EQ(held(BLUE), 1);
}

TEST_F(QuestAdvance, TheStagesNpcIsTheErrandStopsElseTheStagesOwn) {
  put("quests.json", R"({"quests": [{"id": 300, "stages": [{}, {"npc": 44}, {"npc": "x"}, {}]}]})");
  // The table was already set up by the fixture; the reset makes the rules read the one just
  // written.
  rules::quests::testing::reset();
  struct Case {
    const char* name;
    Json entry;
    std::optional<std::int64_t> npc;
  };
  // The entry's route is looked up first, then the stage's own "npc". With route [11, 12] stage 1
  // gives 12; with route [11] it falls back to 44, even if the parcels reach further. A stage of
  // -1 must give nothing and never index either list.
  const Case cases[] = {
      {"an errand stop", Json{{"stage", 1}, {"route", {11, 12}}, {"parcels", {20002, 0}}}, 12},
      {"past the errand's stops, the stage's own", Json{{"stage", 1}, {"route", {11}}, {"parcels", {20002}}},
       44},
      {"a route shorter than its parcels", Json{{"stage", 1}, {"route", {11}}, {"parcels", {1, 2}}}, 44},
      {"the stage's own", Json{{"stage", 1}}, 44},
      {"a stage that names none", Json{{"stage", 0}}, std::nullopt},
      {"an npc that is no number", Json{{"stage", 2}}, std::nullopt},
      {"past the last stage", Json{{"stage", 9}}, std::nullopt},
      {"a stage below 0", Json{{"stage", -1}, {"route", {11}}, {"parcels", {1}}}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(stage_npc(300, c.entry), c.npc) << c.name;
}

TEST_F(QuestAdvance, AMemberAdoptsTheLeadersStopOnlyOnThatStage) {
  // Stop 1 starts with RED, so the BLUE read back below can only come from the adoption.
  errand(1, {BLUE, RED, BLUE});
  // The entry stands on stage 1; a leader's stop for stage 0 or 5 is turned down and hands no
  // parcel.
  EXPECT_FALSE(adopt_errand_round(*rig, id, CHAR, 107, 0, 12, BLUE));
  EXPECT_FALSE(adopt_errand_round(*rig, id, CHAR, 107, 5, 12, BLUE));
  EXPECT_EQ(held(BLUE), 0);
  EXPECT_TRUE(adopt_errand_round(*rig, id, CHAR, 107, 1, 12, BLUE));
  EXPECT_EQ(log()["107"]["route"][1], 12);
  EXPECT_EQ(log()["107"]["parcels"][1], BLUE);
  EXPECT_EQ(held(BLUE), 1);
}

}  // namespace
}  // namespace ks2::server::accounts

namespace ks2::server::accounts {
namespace {

using namespace test_fixture;

struct QuestRounds : QuestRig {};

TEST_F(QuestRounds, AHeldFragmentStaysAndAWonRoundHandsAMissingOne) {
  on(109, 0, {{"deific", {{"kind", "fragment"}, {"item", 990}}}});
  bag()["0"] = Json{{"type", 990}, {"qty", 1}};
  ASSERT_EQ(advance_quest(*rig, id, CHAR, 109), AdvanceOutcome::advanced);
  EXPECT_EQ(count_items_bag(live(), 990), 1);
  // The first advance left the quest on its second deific stage. Emptying the bag means the one
  // fragment counted at the end was handed by the win.
  bag() = Json::object();
  ASSERT_EQ(advance_quest(*rig, id, CHAR, 109, {.won = true}), AdvanceOutcome::completed);
  EXPECT_EQ(count_items_bag(live(), 990), 1);
}

}  // namespace
}  // namespace ks2::server::accounts
