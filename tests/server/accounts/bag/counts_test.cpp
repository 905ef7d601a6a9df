/*
 * Checks how items are counted and taken out of a bag, and how NPC gifts are remembered. The first
 * two tests work on bare JSON records. The later ones go through a rig whose SetUp creates a
 * character: the calls address it as 2, the checks read it through live(), and pending() tells
 * whether a save is waiting.
 */
#include "server/accounts/bag/counts.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "server/accounts/character/lifecycle.h"
#include "tests/server/accounts/fixture.h"

namespace ks2::server::accounts {
namespace {

using test_fixture::identity;
using test_fixture::Rig;

struct BagCounts : ::testing::Test {
  Rig rig;
  std::string id = identity('a');
  void SetUp() override { create_character(*rig, id, "Ab", 0, 0); }
  Json& live() { return rig->accounts()[id][0]; }
};

Json bag(const char* text) {
  return Json::parse(text);
}

TEST(BagCountsOnARecord, CountsBagAndWornSet) {
  const Json c = {{"inventory", bag(R"({"0": {"type": 990, "qty": 5}, "3": {"type": 990, "qty": 3},
                                       "4": {"type": 991, "qty": 2}, "5": {"type": 7}})")},
                  {"equipment", {{"weapon", 990}, {"armor", nullptr}}}};
  struct Case {
    const char* name;
    Json want;
    std::int64_t count;
  };
  // For 990 the stacks give 5 + 3 and the worn weapon one more, so 9. The list adds the 2 of type
  // 991 for 11, so the repeated 990 counts once.
  const Case cases[] = {
      {"one type, bag and worn", 990, 9}, {"a list with a duplicate", Json::array({990, 990, 991}), 11},
      {"decimal text", "990", 9},         {"an empty list", Json::array(), 0},
      {"nothing wanted", nullptr, 0},     {"an entry without qty counts 1", 7, 1},
      {"a type held nowhere", 5, 0},
  };
  for (const Case& k : cases) EXPECT_EQ(count_items(c, k.want), k.count) << k.name;
  EXPECT_EQ(count_items_bag(c, 990), 8);
  EXPECT_EQ(count_items(Json::object(), 990), 0);
  EXPECT_THROW(count_items(c, "many"), core::ValueError);
}

TEST(BagCountsOnARecord, RemovesLargestStacksFirst) {
  struct Case {
    const char* name;
    const char* bag;
    Json want;
    std::int64_t count;
    std::int64_t taken;
    const char* after;
  };
  // In the second row slot 1 gives its 7 and goes, then slot 4 gives one and keeps its other
  // fields. In the three-stack row the 6 of type 2 go first and slot 5 covers the other 2. A zero
  // entry is dropped when the request is still short on reaching it, as with 5 wanted and 1 found.
  const Case cases[] = {
      {"both stacks emptied, the worn piece stays",
       R"({"0": {"type": 990, "qty": 5}, "1": {"type": 990, "qty": 3}})", 990, 9, 8, R"({})"},
      {"the larger stack first, the smaller keeps its entry",
       R"({"4": {"type": 1, "qty": 2, "bound": true}, "1": {"type": 1, "qty": 7}})", 1, 8, 8,
       R"({"4": {"type": 1, "qty": 1, "bound": true}})"},
      {"a tie goes to the stack earlier in the bag",
       R"({"9": {"type": 1, "qty": 4}, "2": {"type": 1, "qty": 4}})", 1, 4, 4,
       R"({"2": {"type": 1, "qty": 4}})"},
      {"three stacks with a tie",
       R"({"5": {"type": 1, "qty": 3}, "6": {"type": 2, "qty": 6}, "7": {"type": 1, "qty": 3}})",
       Json::array({1, 2}), 8, 8, R"({"5": {"type": 1, "qty": 1}, "7": {"type": 1, "qty": 3}})"},
      {"a count of 0 leaves a zero entry", R"({"1": {"type": 1, "qty": 0}})", 1, 0, 0,
       R"({"1": {"type": 1, "qty": 0}})"},
      {"a negative count takes nothing", R"({"1": {"type": 1, "qty": 2}})", 1, -3, 0,
       R"({"1": {"type": 1, "qty": 2}})"},
      {"a zero entry goes when the walk reaches it",
       R"({"1": {"type": 1, "qty": 0}, "2": {"type": 1, "qty": 1}})", 1, 5, 1, R"({})"},
      {"an entry without qty gives its one", R"({"1": {"type": 1}, "2": {"type": 1, "qty": 1}})", 1, 5, 2,
       R"({})"},
      {"a negative stack is cleared and gives nothing back",
       R"({"1": {"type": 1, "qty": -2}, "2": {"type": 1, "qty": 1}})", 1, 3, 1, R"({})"},
      {"an empty list takes nothing", R"({"1": {"type": 1, "qty": 2}})", Json::array(), 5, 0,
       R"({"1": {"type": 1, "qty": 2}})"},
  };
  for (const Case& k : cases) {
    // The worn 990 must survive: count_items would see 9 in the first row, yet removal yields the
    // bag's 8.
    Json c = {{"inventory", bag(k.bag)}, {"equipment", {{"weapon", 990}}}};
    EXPECT_EQ(remove_items(c, k.want, k.count), k.taken) << k.name;
    EXPECT_EQ(c["inventory"], bag(k.after)) << k.name;
    EXPECT_EQ(c["inventory"].dump(), bag(k.after).dump()) << k.name << ": the bag keeps its order";
    EXPECT_EQ(c["equipment"]["weapon"], 990) << k.name;
  }
  Json none = Json::object();
  EXPECT_EQ(remove_items(none, 1, 5), 0);
  Json c = {{"inventory", bag(R"({"1": {"type": 1, "qty": 2}})")}};
  const Json before = c;
  // Type 1 is valid and in the bag, so the whole list must be checked before a stack is touched.
  // Null counts as nothing in count_items but is an error here.
  EXPECT_THROW(remove_items(c, Json::array({1, "x"}), 1), core::ValueError);
  EXPECT_THROW(remove_items(c, nullptr, 1), core::ValueError);
  EXPECT_EQ(c, before);
}

TEST_F(BagCounts, TakeSavesOnlyWhatItTook) {
  live()["inventory"] = bag(R"({"0": {"type": 990, "qty": 5}})");
  // Time moves on first so that no save from the setup is still waiting when pending() is read.
  rig.advance(10);
  EXPECT_EQ(take_bag_items(*rig, id, 2, 991, 3), 0);
  EXPECT_FALSE(rig->pending());
  EXPECT_EQ(take_bag_items(*rig, id, 2, 990, 3), 3);
  EXPECT_TRUE(rig->pending());
  EXPECT_EQ(live()["inventory"]["0"]["qty"], 2);
  // There is no character 9, so nothing is taken although slot 0 still holds 2.
  EXPECT_EQ(take_bag_items(*rig, id, 9, 990, 3), 0);
}

TEST_F(BagCounts, OneGiftPerNpc) {
  live()["npc_gifts"] = Json::array({"470"});
  EXPECT_TRUE(npc_gift_given(live(), 470));
  EXPECT_FALSE(npc_gift_given(live(), 471));
  EXPECT_FALSE(npc_gift_given(Json::object(), 470));
  rig.advance(10);
  note_npc_gift(*rig, id, 2, 470);
  EXPECT_FALSE(rig->pending()) << "recorded already";
  EXPECT_EQ(live()["npc_gifts"], Json::array({"470"}));
  // Adding an entry rewrites the list as numbers, so the old text "470" becomes 470; the repeated
  // gift above left it as text.
  note_npc_gift(*rig, id, 2, 12);
  EXPECT_TRUE(rig->pending());
  EXPECT_EQ(live()["npc_gifts"], Json::array({470, 12}));
  live().erase("npc_gifts");
  note_npc_gift(*rig, id, 2, 5);
  EXPECT_EQ(live()["npc_gifts"], Json::array({5}));
  note_npc_gift(*rig, id, 9, 5);
}

}  // namespace
}  // namespace ks2::server::accounts
