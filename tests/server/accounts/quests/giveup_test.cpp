#include "server/accounts/quests/giveup.h"

#include <gtest/gtest.h>

#include "rules/quests/kinds.h"
#include "tests/server/accounts/quest_fixture.h"

namespace ks2::server::accounts {
namespace {

using namespace test_fixture;
namespace quests = rules::quests;

// 400 a side quest of four stages lending a letter; 401 the main story; 402 an event quest;
// 403 a streak side quest of ten rounds; 404 takes its red potions back when done; 405 for
// level 50 and up. 404 collects the letter, so the letter is its own item.
constexpr const char* GIVEUP = R"({"quests": [
  {"id": 400, "category": "side", "lend": 777, "stages": [{}, {}, {}, {}]},
  {"id": 401, "category": "main", "stages": [{}]},
  {"id": 402, "category": "side", "event": true, "stages": [{}, {}, {}]},
  {"id": 403, "category": "side", "rewards": {"streak": {"rounds": 10}}, "stages": [{}]},
  {"id": 404, "category": "side", "take_on_done": [777, 20001], "stages": [{"kind": "collect", "item": 777}]},
  {"id": 405, "category": "side", "min_level": 50, "stages": [{}, {}]}
]})";

struct QuestGiveUp : QuestRig {
  void SetUp() override {
    QuestRig::SetUp();
    put("quests.json", GIVEUP);
    rules::quests::testing::reset();
  }
};

TEST_F(QuestGiveUp, CarryStandsAnActiveMemberOnTheLastStage) {
  EXPECT_TRUE(carry_quest(*rig, id, CHAR, 400));  // accepted for the member, then carried
  EXPECT_EQ(log()["400"]["stage"], 3);
  log()["400"] = {{"state", "done"}};
  EXPECT_FALSE(carry_quest(*rig, id, CHAR, 400));
  EXPECT_FALSE(carry_quest(*rig, id, CHAR, 405));  // the member's level refuses the accept
  EXPECT_FALSE(log().contains("405"));
  EXPECT_FALSE(carry_quest(*rig, id, CHAR, 999));
}

TEST_F(QuestGiveUp, QuitAsOneTable) {
  struct Case {
    const char* name;
    std::int64_t quest;
    Json entry;  // null: none
    std::int64_t rounds;
    std::uint32_t code;
    Json after;  // null: the entry goes
  };
  const Case cases[] = {
      {"a main quest",
       401,
       {{"state", "active"}, {"stage", 0}},
       0,
       quests::QUIT_MAIN,
       {{"state", "active"}, {"stage", 0}}},
      {"a main quest not held", 401, nullptr, 0, quests::QUIT_NOT_ACTIVE, nullptr},
      {"a side quest", 400, {{"state", "active"}, {"stage", 1}}, 0, quests::QUIT_OK, nullptr},
      {"a done side quest", 400, {{"state", "done"}}, 0, quests::QUIT_NOT_ACTIVE, {{"state", "done"}}},
      {"a streak under way", 403, {{"state", "done"}}, 2, quests::QUIT_OK, nullptr},
      {"a streak at its last round",
       403,
       {{"state", "done"}},
       10,
       quests::QUIT_NOT_ACTIVE,
       {{"state", "done"}}},
      {"an event quest of an opening",
       402,
       {{"state", "active"}, {"stage", 2}, {"opening", 7.0}, {"pc", "PC-1"}},
       0,
       quests::QUIT_OK,
       {{"state", "done"}, {"stage", 2}, {"opening", 7.0}}},
      {"an event quest never stamped", 402, {{"state", "active"}, {"stage", 2}}, 0, quests::QUIT_OK, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log() = Json::object();
    live().erase("quest_rounds");
    const std::string key = std::to_string(c.quest);
    if (!c.entry.is_null()) log()[key] = c.entry;
    if (c.rounds) live()["quest_rounds"][key] = c.rounds;
    EXPECT_EQ(quit_quest(*rig, id, CHAR, c.quest), c.code);
    if (c.after.is_null()) {
      EXPECT_FALSE(log().contains(key));
    } else {
      EXPECT_EQ(log()[key], c.after);
    }
  }
}

TEST_F(QuestGiveUp, OpeningsStampAndStrike) {
  on(402);
  mark_quest_opening(*rig, id, CHAR, 402, 7.0, "PC-1");
  mark_quest_opening(*rig, id, CHAR, 402, 7.0, "");
  EXPECT_EQ(log()["402"]["pc"], "PC-1");
  EXPECT_FALSE(clear_past_opening(*rig, id, CHAR, 402, 8.0));  // active: kept
  log()["402"] = {{"state", "done"}, {"opening", 7.0}};
  EXPECT_FALSE(clear_past_opening(*rig, id, CHAR, 402, 7.0));
  EXPECT_TRUE(clear_past_opening(*rig, id, CHAR, 402, 8.0));
  EXPECT_FALSE(log().contains("402"));
}

TEST_F(QuestGiveUp, TheBackFillTakesOnlyTheQuestsOwnSpentItems) {
  log()["404"] = {{"state", "done"}};
  bag()["0"] = Json{{"type", LETTER}, {"qty", 1}};  // a marked quest item named by this quest alone
  bag()["1"] = Json{{"type", RED}, {"qty", 4}};     // a potion a player buys: the player's own
  EXPECT_EQ(clear_spent_items(*rig, id, CHAR), 1);
  EXPECT_EQ(count_items_bag(live(), LETTER), 0);
  EXPECT_EQ(count_items_bag(live(), RED), 4);
  const auto asked = saves();
  EXPECT_EQ(clear_spent_items(*rig, id, CHAR), 0);
  EXPECT_EQ(saves(), asked);
}

}  // namespace
}  // namespace ks2::server::accounts
