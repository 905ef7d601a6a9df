/*
 * Drives the throwing away of quest items, the sending back of quests whose item is gone, and the
 * stage pay given once a run, all on one stored character. The set-up writes a quest table and an
 * NPC table that fit together: quest 50 collects LETTER at stage 3, and NPC 1 hands it out at
 * stage 1. The tests then change the bag, the log or the NPC's road in place, and compare the
 * answer, the live record and the number of saves.
 */
#include "server/accounts/quests/items.h"

#include <gtest/gtest.h>

#include "rules/npcgate.h"
#include "rules/quests/definitions.h"
#include "tests/server/accounts/bag_fixture.h"

namespace ks2::server::accounts {
namespace {

using namespace test_fixture;

constexpr std::int64_t LETTER = 777;   // "Old Letter", a marked quest item
constexpr std::int64_t LOCKED = 5000;  // no one holds it: a road asking for it stays shut

// An NPC whose entry rule hands LETTER out while quest 50 stands at `stage`.
Json giver(std::int64_t id, std::int64_t stage, bool opens) {
  // The road opens for one stage only, as in "active:1". With opens false it asks for LOCKED as
  // well, so the rule still names the letter and its stage but cannot be taken.
  Json road{{"if_quest", {{"50", "active:" + std::to_string(stage)}}}, {"node", "give"}};
  if (!opens) road["if_item"] = LOCKED;
  return Json{{"id", id},
              {"dialogue",
               {{"start", Json::array({road})}, {"nodes", {{"give", {{"give_item", {{"type", LETTER}}}}}}}}}};
}

struct QuestItems : BagRig {
  void SetUp() override {
    BagRig::SetUp();
    rules::quests::testing::reset();
    rules::npcgate::testing::reset();
    // Stages count from 0, so the collecting stage is 3 and the giver's is 1. The objective of
    // stage 1 mixes the marks #y and #n with a plain "#3"; the warning in AskThenConfirm must lose
    // the marks and keep the "#3".
    Json stages = Json::array({Json{{"kind", "talk"}, {"objective", "Meet Tom"}},
                               Json{{"kind", "talk"}, {"objective", "Ask #yOld Tom#n at gate #3"}},
                               Json{{"kind", "talk"}}, Json{{"kind", "collect"}, {"item", LETTER}}});
    put_json(
        "quests.json",
        Json{{"quests", Json::array({Json{{"id", 50}, {"name", "The Lost Ring"}, {"stages", stages}}})}});
    road(true);
    live()["quests"] = Json{{"50", {{"state", "active"}, {"stage", 3}}}};
    bag() = Json{{"4", Json{{"type", LETTER}, {"qty", 2}}}};
  }
  void TearDown() override {
    rules::quests::testing::reset();
    rules::npcgate::testing::reset();
    BagRig::TearDown();
  }
  void road(bool opens) {
    put_json("npcs.json", Json{{"npcs", Json::array({giver(1, 1, opens)})}});
    // Reset after the write, so a road changed in the middle of a test is the one the next call
    // reads.
    rules::npcgate::testing::reset();
  }
  Disposal dispose(std::int64_t slot, std::int64_t qty, bool confirm = false,
                   std::optional<SlotSeen> seen = {}) {
    return dispose_item(*rig, id, CHAR, slot, qty, confirm, seen);
  }
};

TEST_F(QuestItems, RefusalsChangeNothing) {
  bag()["0"] = Json{{"type", RED}, {"qty", 1}};
  bag()["1"] = Json{{"type", 23001}, {"qty", 1}};
  bag()["2"] = Json{{"type", LETTER}, {"qty", 1}, {"sack", {{"0", {{"type", RED}, {"qty", 1}}}}}};
  struct Case {
    const char* name;
    std::int64_t slot;
    std::int64_t qty;
    std::string why;
  };
  const std::vector<Case> cases{
      {"an empty slot", 9, 1, std::string(REFUSE_EMPTY_SLOT)},
      {"not a quest item", 0, 1, std::string(REFUSE_NOT_QUEST_ITEM)},
      {"a sack holding something", 2, 1, std::string(REFUSE_NOT_QUEST_ITEM)},
      {"a Soulstone before its count", 1, 0, "The Soulstones cannot be thrown away."},
      {"a count of 0", 4, 0, std::string(REFUSE_NOTHING_TO_SELL)},
      {"a count of -1", 4, -1, std::string(REFUSE_NOTHING_TO_SELL)},
  };
  const Json before = live();
  const auto saves_before = saves();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both the ask and the confirm must refuse alike. The stack passed as seen, two LETTERs, does
    // not match slots 0, 1, 2 or 9, yet the expected reason is the slot's own, so those checks
    // come before the comparison with what was seen.
    for (bool confirm : {false, true}) {
      const Disposal d = dispose(c.slot, c.qty, confirm, SlotSeen{LETTER, 2});
      EXPECT_EQ(d.refusal, c.why);
      EXPECT_EQ(d.destroyed, 0);
    }
  }
  EXPECT_EQ(live(), before);
  EXPECT_EQ(saves(), saves_before);
  EXPECT_EQ(dispose_item(*rig, id, 42, 4, 1, false).refusal, std::string(NO_CHARACTER));
}

TEST_F(QuestItems, AskThenConfirm) {
  // Part of the stack: the quest still has its item.
  Disposal d = dispose(4, 1);
  EXPECT_EQ(d.refusal, std::nullopt);
  EXPECT_TRUE(d.moves.empty());
  EXPECT_EQ(d.warning, "Throw away 1 x Old Letter?");

  // The whole stack (2^40 holds to it): the quest goes back to where the letter is handed out.
  const auto saves_before = saves();
  // The count is held to the 2 in the slot. With no letter left, quest 50 would move from stage 3
  // to stage 1, which is the {50, 3, 1} below; the ask only reports it and saves nothing.
  d = dispose(4, std::int64_t{1} << 40);
  EXPECT_EQ(d.moves, (std::vector<QuestMove>{{50, 3, 1}}));
  EXPECT_EQ(
      d.warning,
      "You still need this for The Lost Ring. It will go back to: Ask Old Tom at gate #3 Throw it away?");
  EXPECT_EQ(d.slot, (SlotSeen{LETTER, 2}));
  EXPECT_EQ(live()["quests"]["50"]["stage"], 3);
  EXPECT_EQ(saves(), saves_before);

  // The confirm decides afresh, against the stack the ask saw.
  EXPECT_EQ(dispose(4, 2, true).refusal, std::string(REFUSE_SLOT_CHANGED));
  bag()["4"]["qty"] = 3;
  EXPECT_EQ(dispose(4, 2, true, d.slot).refusal, std::string(REFUSE_SLOT_CHANGED));
  bag()["4"]["qty"] = 2;
  const Disposal done = dispose(4, std::int64_t{1} << 40, true, d.slot);
  EXPECT_EQ(done.refusal, std::nullopt);
  EXPECT_EQ(done.destroyed, 2);
  EXPECT_FALSE(bag().contains("4"));
  EXPECT_EQ(live()["quests"]["50"]["stage"], 1);
  // One save covers both the lost stack and the quest's step back.
  EXPECT_EQ(saves(), saves_before + 1);
  // Asked again, the slot is empty: nothing is destroyed twice.
  EXPECT_EQ(dispose(4, 2, true, d.slot).refusal, std::string(REFUSE_EMPTY_SLOT));
}

TEST_F(QuestItems, AnItemWithoutARoadStays) {
  road(false);
  // The confirm and the seen stack are both right here, so the shut road alone causes the refusal:
  // the quest would have nowhere to get the letter again.
  const Disposal d = dispose(4, 2, true, SlotSeen{LETTER, 2});
  EXPECT_EQ(d.refusal, "You still need this for The Lost Ring.");
  EXPECT_EQ(bag()["4"]["qty"], 2);
}

TEST_F(QuestItems, SettlingSendsBackOnlyTheNamedQuests) {
  // The letters are still in the bag, so no quest moves. Once the bag is empty, a set naming only
  // 51 must leave quest 50 alone.
  EXPECT_TRUE(settle_quest_items(*rig, id, CHAR).empty());
  bag() = Json::object();
  EXPECT_TRUE(settle_quest_items(*rig, id, CHAR, std::set<std::int64_t>{51}).empty());
  EXPECT_EQ(live()["quests"]["50"]["stage"], 3);
  // The owed-item queue counts as held.
  live()["owed_items"] = Json::array({Json{{"type", LETTER}, {"qty", 1}}});
  EXPECT_TRUE(settle_quest_items(*rig, id, CHAR).empty());
  live().erase("owed_items");
  EXPECT_EQ(settle_quest_items(*rig, id, CHAR), (std::vector<QuestMove>{{50, 3, 1}}));
  EXPECT_EQ(live()["quests"]["50"]["stage"], 1);
}

TEST_F(QuestItems, AStagePaysOnceARun) {
  EXPECT_TRUE(first_stage_pay(*rig, id, CHAR, 50, 3));
  EXPECT_FALSE(first_stage_pay(*rig, id, CHAR, 50, 3));
  // Losing the letter sends the quest back to stage 1. Its "paid" list outlives that, so reaching
  // stage 3 again in the same run does not pay twice.
  bag() = Json::object();
  settle_quest_items(*rig, id, CHAR);
  live()["quests"]["50"]["stage"] = 3;
  EXPECT_FALSE(first_stage_pay(*rig, id, CHAR, 50, 3));
  EXPECT_EQ(live()["quests"]["50"]["paid"], Json::array({3}));
  // For a quest that is not active, or a character that does not exist, the answer is true and
  // nothing is recorded or saved.
  live()["quests"]["50"]["state"] = "done";
  const auto saves_before = saves();
  EXPECT_TRUE(first_stage_pay(*rig, id, CHAR, 50, 3));
  EXPECT_TRUE(first_stage_pay(*rig, id, 42, 50, 3));
  EXPECT_EQ(saves(), saves_before);
}

}  // namespace
}  // namespace ks2::server::accounts
