// What an NPC hands over through the router on a real character store: the row is served
// only in the world at an NPC in reach whose dialogue hands anything; the item and the
// quantity are judged on the server's own NPC file and the stored record: a plain gift
// once a character (the NPC's whole gift), a quest item only on an active quest's road
// through that NPC while none is held, a win page's gift never (the win hands it).
#include <gtest/gtest.h>

#include "core/bytes.h"
#include "proto/messages.h"
#include "server/accounts/bag/counts.h"
#include "server/serve/handlers/families.h"
#include "tests/server/serve/serve_fixture.h"

namespace ks2::server::serve {
namespace {

using namespace test_fixture;
using accounts::test_fixture::BLUE;
using accounts::test_fixture::RED;
using accounts::test_fixture::SWORD;
using core::Json;
namespace ns = proto;

constexpr std::int64_t HERBALIST = 700, FAR_HERBALIST = 501;
constexpr std::int64_t SOULSTONE = 23001;  // a quest item

struct NpcGifts : ServeRig {
  void SetUp() override {
    ServeRig::SetUp();
    router.add(gift_rows());
    // The herbalist's first page hands two Red, a choice one Blue; during quest 30 her
    // opening page hands a Soulstone; her fight's win page a sword.
    put_json("npcs.json", Json::parse(R"({"npcs": [
      {"id": 342, "map": "Map001", "x": 1450, "y": 1250, "dialogue": {"nodes": {"a": {"choices": [
        {"gems": "imbue"}]}}}},
      {"id": 700, "map": "Map001", "x": 1600, "y": 1250, "dialogue": {
        "start": [{"node": "q", "if_quest": {"30": "active:0"}}, {"node": "a"}],
        "nodes": {
          "a": {"give_item": {"type": 20001, "qty": 2}, "choices": [
            {"label": "A gift?", "give_item": [{"type": 20002}]},
            {"label": "Fight.", "start_fight": 5, "win_advance_quest": 30, "win_goto": "won"}]},
          "q": {"give_item": {"type": 23001}, "choices": []},
          "won": {"give_item": {"type": 30001}, "choices": []}}}},
      {"id": 501, "map": "Map001", "x": 6000, "y": 6000, "dialogue": {"nodes": {"a": {
        "give_item": {"type": 20001, "qty": 2}, "choices": []}}}}]})"));
    rules::npcgate::testing::reset();
    bag() = Json::object();
    session.talk = HERBALIST;
  }
  std::vector<Answer> claim(std::uint32_t type, std::uint32_t qty, Routed* why = nullptr) {
    return ask(router, ns::OP_QUEST, ns::SUB_GIVE_ITEM, u32s({type, qty}), why);
  }
  std::int64_t held(std::int64_t type) { return accounts::count_items(live(), Json(type)); }

  Router router;
};

TEST_F(NpcGifts, TheRowTurnsAwayWhatNoNpcInReachHands) {
  const GateCase cases[] = {
      {"a body too short", Stage::World, HERBALIST, u32s({20001}), Routed::SHORT},
      {"out of the world", Stage::Roster, HERBALIST, u32s({20001, 2}), Routed::STAGE},
      {"talking to no one", Stage::World, std::nullopt, u32s({20001, 2}), Routed::NPC},
      {"an NPC that hands nothing", Stage::World, GEM_MASTER, u32s({20001, 2}), Routed::NPC},
      {"away from the NPC", Stage::World, FAR_HERBALIST, u32s({20001, 2}), Routed::NPC},
  };
  expect_turned_away(router, ns::OP_QUEST, ns::SUB_GIVE_ITEM, cases, [&](const std::vector<Answer>& out) {
    return out.empty() && bag().empty() && !live().contains("npc_gifts");
  });
}

// The claims in turn: each changes the stored bag only as the server's own file allows.
TEST_F(NpcGifts, AClaimIsJudgedOnTheNpcFileAndTheStoredRecord) {
  const struct Case {
    const char* what;
    std::uint32_t type, qty;
    bool pushed;  // the bag went back
    std::int64_t red, blue, sword, soulstone;
  } cases[] = {
      {"a quantity the NPC does not give", RED, 3, false, 0, 0, 0, 0},
      {"an item the NPC does not give", SWORD + 1, 1, false, 0, 0, 0, 0},
      {"the win page's gift", SWORD, 1, false, 0, 0, 0, 0},
      {"a quest item with no quest under way", SOULSTONE, 1, false, 0, 0, 0, 0},
      {"the page's gift: the NPC's whole gift", RED, 2, true, 2, 1, 0, 0},
      {"the choice's gift after it", BLUE, 1, false, 2, 1, 0, 0},
      {"the page's gift again", RED, 2, false, 2, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Routed why{};
    const auto out = claim(c.type, c.qty, &why);
    EXPECT_EQ(why, Routed::SERVED);
    EXPECT_EQ(find(out, ns::OP_STATUS, ns::SUB_INVENTORY) != nullptr, c.pushed);
    EXPECT_EQ(held(RED), c.red);
    EXPECT_EQ(held(BLUE), c.blue);
    EXPECT_EQ(held(SWORD), c.sword);
    EXPECT_EQ(held(SOULSTONE), c.soulstone);
  }
  // The NPC's gift is kept on the record across a restart.
  reopen(&random);
  EXPECT_TRUE(accounts::npc_gift_given(live(), HERBALIST));
  EXPECT_EQ(claim(BLUE, 1).size(), 0u);
  EXPECT_EQ(held(BLUE), 1);
}

TEST_F(NpcGifts, AQuestItemIsHandedOnItsRoadWhileNoneIsHeld) {
  live()["quests"] = Json{{"30", {{"state", "active"}, {"stage", 1}}}};
  EXPECT_TRUE(claim(SOULSTONE, 1).empty()) << "at a stage the road does not start from";
  live()["quests"]["30"]["stage"] = 0;
  EXPECT_NE(find(claim(SOULSTONE, 1), ns::OP_STATUS, ns::SUB_INVENTORY), nullptr);
  EXPECT_EQ(held(SOULSTONE), 1);
  EXPECT_TRUE(claim(SOULSTONE, 1).empty()) << "one is held";
  EXPECT_EQ(held(SOULSTONE), 1);
  EXPECT_FALSE(accounts::npc_gift_given(live(), HERBALIST)) << "a quest item is no once-only gift";
}

}  // namespace
}  // namespace ks2::server::serve
