// The quest log's give-up through the router on a real character store: a side quest
// given up is struck off the stored log and what it lent leaves the bag (after a reopening
// too), the snapshot then the quit answer tell it; the main story, a quest not held and a
// character in a fight are refused with the log unchanged; a short body or a request
// before the world is stopped by the row.
#include <gtest/gtest.h>

#include "core/bytes.h"
#include "rules/quests/definitions.h"
#include "rules/quests/kinds.h"
#include "rules/quests/wire.h"
#include "server/accounts/bag_counts.h"
#include "server/serve/handlers/families.h"
#include "tests/server/serve/serve_fixture.h"

namespace ks2::server::serve {
namespace {

using namespace test_fixture;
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
      {"id": 401, "name": "Story", "category": "main", "stages": [{}]}]})");
    qw::testing::reset();
    router.add(quest_rows());
    // The side quest handed the letter over at its accept.
    live()["quests"] = Json{{"400", {{"state", "active"}, {"stage", 1}, {"handed", {{"777", 1}}}}},
                            {"401", {{"state", "active"}}}};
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
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], (Answer{qw::OP_QUEST, qw::SUB_QUEST_STATE, qw::snapshot_body(log())}));
  EXPECT_EQ(out[1], quit_answer(400, qw::QUIT_OK));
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
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1], quit_answer(c.quest, c.code));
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

}  // namespace
}  // namespace ks2::server::serve
