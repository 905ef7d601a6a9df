/*
 * Checks the operations that rearrange a bag (moving a slot, restocking one, splitting a stack and
 * sorting) by writing a bag, making one call and reading the bag back. Moves, splits and sorts are
 * also held to a number of saves, so a call that changes nothing but still writes is caught.
 * Sorting is tested in two steps: first the layout computed from a plain slot map, then the same
 * work done on a stored bag. A stack limit of 99 and slots 0 to 95 underlie the tables.
 */
#include "server/accounts/bag/moves.h"

#include <gtest/gtest.h>

#include "rules/items/seam.h"
#include "tests/server/accounts/bag_fixture.h"

namespace ks2::server::accounts {
namespace {

using namespace test_fixture;

struct BagMoves : BagRig {};

Json plain(std::int64_t type, std::int64_t qty) {
  return Json{{"type", type}, {"qty", qty}};
}
// The gems make this entry more than a count. It is of the stackable type RED, yet it swaps where
// plain stacks merge, and it cannot be split.
const Json GEMMED{{"type", RED}, {"qty", 5}, {"gems", {34001}}};
// Beyond 32 bits, and with its low 32 bits all zero, so a count cut to that width would turn into
// 0.
constexpr std::int64_t HUGE_COUNT = std::int64_t{1} << 40;

TEST_F(BagMoves, MoveSlotTable) {
  struct Case {
    const char* name;
    Json before;
    std::int64_t src, dst;
    Json after;
  };
  // Plain stacks of one type merge: 60 + 50 = 110 fills the destination to 99 and leaves 11 in the
  // source, while 30 + 20 = 50 fits and the source's key goes. Pairs that cannot merge trade
  // places with their fields intact.
  const std::vector<Case> cases{
      {"60 onto 50 leaves 99 and 11", Json{{"1", plain(RED, 60)}, {"2", plain(RED, 50)}}, 1, 2,
       Json{{"1", plain(RED, 11)}, {"2", plain(RED, 99)}}},
      {"30 onto 20 leaves 50 and clears the source", Json{{"1", plain(RED, 30)}, {"2", plain(RED, 20)}}, 1, 2,
       Json{{"2", plain(RED, 50)}}},
      {"onto an empty slot every field moves", Json{{"4", GEMMED}}, 4, 40, Json{{"40", GEMMED}}},
      {"state on either side swaps", Json{{"1", GEMMED}, {"2", plain(RED, 7)}}, 1, 2,
       Json{{"1", plain(RED, 7)}, {"2", GEMMED}}},
      {"two pieces swap",
       Json{{"1", plain(SWORD, 1)}, {"2", Json{{"type", SWORD}, {"qty", 1}, {"holy", {1}}}}}, 1, 2,
       Json{{"1", Json{{"type", SWORD}, {"qty", 1}, {"holy", {1}}}}, {"2", plain(SWORD, 1)}}},
      {"other types swap", Json{{"1", plain(RED, 3)}, {"2", plain(BLUE, 4)}}, 1, 2,
       Json{{"1", plain(BLUE, 4)}, {"2", plain(RED, 3)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bag() = c.before;
    const auto before = saves();
    const auto got = move_slot(*rig, id, CHAR, c.src, c.dst);
    ASSERT_TRUE(got);
    EXPECT_EQ(bag(), c.after) << bag().dump();
    // One save covers both slots, so no state with the move half done is written in between.
    EXPECT_EQ(saves() - before, 1u);
  }
}

TEST_F(BagMoves, MoveSlotRefusalsChangeNothing) {
  struct Case {
    const char* name;
    std::int64_t char_id, src, dst;
  };
  // The bag ends at slot 95, so 96 is the first destination refused.
  const std::vector<Case> cases{
      {"no character", 99, 1, 2},
      {"an empty source", CHAR, 5, 2},
      {"the same slot: a stack merged with itself would be lost", CHAR, 1, 1},
      {"a destination past the bag", CHAR, 1, 96},
      {"a negative destination", CHAR, 1, -1},
      {"a source past the bag", CHAR, 200, 2},
  };
  // Two stacks that can merge, so a move from slot 1 to 2 let through by mistake would show in the
  // bag.
  const Json start{{"1", plain(RED, 60)}, {"2", plain(RED, 50)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bag() = start;
    const auto before = saves();
    EXPECT_FALSE(move_slot(*rig, id, c.char_id, c.src, c.dst));
    EXPECT_EQ(bag(), start);
    EXPECT_EQ(saves(), before);
  }
}

TEST_F(BagMoves, RestockSlotTable) {
  // A scripted character's stock of five RED in slot 0.
  struct Case {
    const char* name;
    Json before;
    bool stocked;
    Json after;
  };
  // With every slot taken, the SWORD in slot 0 has nowhere to go, and restocking must fail sooner
  // than overwrite it.
  Json full;
  for (std::int64_t s = 0; s < 96; ++s) full[std::to_string(s)] = plain(SWORD, 1);
  // The count is a floor and not an exact figure: 2 are raised to 5, but 9 stay 9. A different
  // item is moved out before the stock goes in, to slot 2 where 0 and 1 are taken.
  const std::vector<Case> cases{
      {"an empty slot is stocked", Json::object(), true, Json{{"0", plain(RED, 5)}}},
      {"fewer of the type are topped up", Json{{"0", plain(RED, 2)}}, true, Json{{"0", plain(RED, 5)}}},
      {"enough is left as it is", Json{{"0", plain(RED, 9)}}, true, Json{{"0", plain(RED, 9)}}},
      {"another item moves to the lowest free slot", Json{{"0", plain(SWORD, 1)}, {"1", plain(BLUE, 1)}},
       true, Json{{"0", plain(RED, 5)}, {"1", plain(BLUE, 1)}, {"2", plain(SWORD, 1)}}},
      {"a full bag keeps what the slot holds", full, false, full},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bag() = c.before;
    EXPECT_EQ(restock_slot(*rig, id, CHAR, 0, RED, 5), c.stocked);
    // Slot by slot: a slot written again stands last in the stored map.
    EXPECT_EQ(bag().size(), c.after.size()) << bag().dump();
    // A missing slot reads as null and fails the comparison, while the size check above catches
    // entries too many.
    for (const auto& [slot, entry] : c.after.items()) EXPECT_EQ(bag().value(slot, Json()), entry) << slot;
  }
  EXPECT_FALSE(restock_slot(*rig, id, 99, 0, RED, 5)) << "no character";
  EXPECT_FALSE(restock_slot(*rig, id, CHAR, 96, RED, 5)) << "a slot past the bag";
}

TEST_F(BagMoves, SplitStackTable) {
  struct Case {
    const char* name;
    Json before;
    std::int64_t slot, qty, type;
    std::optional<std::string_view> refusal;
    std::optional<std::int64_t> fresh;
  };
  // Slots 48 to 71 are the third page, with the stack to split at 50. Slot 0 is taken as well, so
  // a search that leaves the full page must settle on slot 1.
  Json third_page_full = Json::object();
  for (std::int64_t s = 48; s < 72; ++s) third_page_full[std::to_string(s)] = plain(SWORD, 1);
  third_page_full["50"] = plain(RED, 10);
  third_page_full["0"] = plain(SWORD, 1);
  Json all_full = Json::object();
  for (std::int64_t s = 0; s < 96; ++s) all_full[std::to_string(s)] = plain(SWORD, 1);
  all_full["50"] = plain(RED, 10);
  // A split has to take at least one and leave at least one, so from a stack of 10 the valid
  // counts are 1 to 9. The type named by the caller guards against a slot whose content has
  // changed since.
  const std::vector<Case> cases{
      {"lands on the stack's own page", Json{{"50", plain(RED, 10)}}, 50, 4, RED, std::nullopt, 48},
      {"own page full: the lowest free open slot", third_page_full, 50, 4, RED, std::nullopt, 1},
      {"no free slot", all_full, 50, 4, RED, rules::items_seam::BAG_FULL, std::nullopt},
      {"the slot changed type", Json{{"50", plain(BLUE, 10)}}, 50, 4, RED, REFUSE_SPLIT_GONE, std::nullopt},
      {"an empty slot", Json::object(), 50, 4, RED, REFUSE_SPLIT_GONE, std::nullopt},
      {"a stack with state", Json{{"50", GEMMED}}, 50, 2, RED, REFUSE_SPLIT_ITEM, std::nullopt},
      {"a piece", Json{{"50", plain(SWORD, 1)}}, 50, 1, SWORD, REFUSE_SPLIT_ITEM, std::nullopt},
      {"one of it", Json{{"50", plain(RED, 1)}}, 50, 1, RED, REFUSE_SPLIT_SINGLE, std::nullopt},
      {"a count of 0", Json{{"50", plain(RED, 10)}}, 50, 0, RED, REFUSE_SPLIT_QTY, std::nullopt},
      {"a count of -1", Json{{"50", plain(RED, 10)}}, 50, -1, RED, REFUSE_SPLIT_QTY, std::nullopt},
      {"a count of 2^40", Json{{"50", plain(RED, 10)}}, 50, HUGE_COUNT, RED, REFUSE_SPLIT_QTY, std::nullopt},
      {"the whole stack", Json{{"50", plain(RED, 10)}}, 50, 10, RED, REFUSE_SPLIT_QTY, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bag() = c.before;
    const auto before = saves();
    const Split got = split_stack(*rig, id, CHAR, c.slot, c.qty, c.type);
    // The record comes back with a refusal too. It is absent for an unknown character, as the call
    // after the loop shows.
    ASSERT_TRUE(got.record);
    EXPECT_EQ(got.refusal, c.refusal ? std::optional<std::string>(std::string(*c.refusal)) : std::nullopt);
    EXPECT_EQ(got.slot, c.fresh);
    if (c.fresh) {
      // Accepted rows start with 10 in slot 50: taking 4 leaves 6 there and puts a plain stack of
      // 4 in the new slot.
      Json want = c.before;
      want["50"]["qty"] = 10 - c.qty;
      want[std::to_string(*c.fresh)] = plain(c.type, c.qty);
      EXPECT_EQ(bag(), want);
      EXPECT_EQ(saves() - before, 1u);
    } else {
      EXPECT_EQ(bag(), c.before);
      EXPECT_EQ(saves(), before);
    }
  }
  const Split none = split_stack(*rig, id, 99, 1, 1, RED);
  EXPECT_FALSE(none.record);
  EXPECT_EQ(none.refusal, "no character");
}

TEST(SortedLayout, Table) {
  ks2::test::FakeItemRules fake;
  struct Case {
    const char* name;
    Json slots;
    std::int64_t capacity;
    // No value means that sorting is refused, which differs from an empty list, the valid layout
    // of an empty bag.
    std::optional<Json> layout;  // as a list
  };
  // Counts are summed by type and cut into stacks of 99: 50 + 70 + 30 = 150 gives 99 and 51, which
  // already exceeds a capacity of 1. A count of 2^40 would need some eleven billion stacks, so the
  // work must stop once the capacity is passed.
  const std::vector<Case> cases{
      {"empty", Json::object(), 96, Json::array()},
      {"50, 70 and 30 merge into 99 and 51",
       Json{{"7", plain(RED, 50)}, {"2", plain(RED, 70)}, {"40", plain(RED, 30)}}, 96,
       Json::array({plain(RED, 99), plain(RED, 51)})},
      {"a stack above the limit is cut", Json{{"0", plain(RED, 150)}}, 96,
       Json::array({plain(RED, 99), plain(RED, 51)})},
      {"state keeps its entry and sorts by count", Json{{"0", plain(RED, 3)}, {"1", GEMMED}}, 96,
       Json::array({GEMMED, plain(RED, 3)})},
      {"a plain piece keeps its own entry", Json{{"3", plain(SWORD, 1)}, {"1", plain(SWORD, 1)}}, 96,
       Json::array({plain(SWORD, 1), plain(SWORD, 1)})},
      {"a lone zero stack would vanish", Json{{"0", plain(RED, 0)}}, 96, std::nullopt},
      {"a zero stack beside others merges away", Json{{"0", plain(RED, 0)}, {"1", plain(RED, 4)}}, 96,
       Json::array({plain(RED, 4)})},
      {"more entries than the capacity", Json{{"0", plain(RED, 150)}}, 1, std::nullopt},
      {"a huge stored count stops at the capacity", Json{{"0", plain(RED, HUGE_COUNT)}}, 72, std::nullopt},
      {"counts that overflow are refused",
       Json{{"0", plain(RED, std::numeric_limits<std::int64_t>::max())}, {"1", plain(RED, 5)}}, 96,
       std::nullopt},
      {"a slot holding no entry is refused", Json{{"0", 5}}, 96, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Kept to prove that computing a layout leaves its input as it was.
    const Json copy = c.slots;
    const auto got = _sorted_layout(c.slots, c.capacity);
    EXPECT_EQ(c.slots, copy);
    ASSERT_EQ(got.has_value(), c.layout.has_value());
    if (got) {
      EXPECT_EQ(Json(*got), *c.layout);
    }
  }
}

TEST_F(BagMoves, SortBag) {
  bag() = Json{{"70", plain(BLUE, 2)}, {"7", plain(RED, 50)}, {"2", plain(RED, 70)}, {"40", plain(RED, 30)}};
  auto before = saves();
  ASSERT_TRUE(sort_bag(*rig, id, CHAR));
  const Json& sorted = bag();
  ASSERT_EQ(sorted.size(), 3u);
  // The 150 RED need two stacks and the BLUE one, so three entries must fill slots 0 to 2 without
  // a gap. The order between the types is left open here; only the total of RED is checked.
  for (std::size_t k = 0; k < 3; ++k) EXPECT_TRUE(sorted.contains(std::to_string(k)));
  std::int64_t red = 0;
  for (const auto& [key, e] : sorted.items())
    if (e["type"] == RED) red += e["qty"].get<std::int64_t>();
  EXPECT_EQ(red, 150);
  EXPECT_EQ(saves() - before, 1u);

  // An empty bag has a valid layout, so it is still written once.
  bag() = Json::object();
  before = saves();
  ASSERT_TRUE(sort_bag(*rig, id, CHAR));
  EXPECT_EQ(bag(), Json::object());
  EXPECT_EQ(saves() - before, 1u);

  // A lone stack of 0 has no layout, so the bag stays as it is and nothing is saved. The call
  // still returns true; false is the answer for an unknown character.
  bag() = Json{{"5", plain(RED, 0)}};
  before = saves();
  ASSERT_TRUE(sort_bag(*rig, id, CHAR));
  EXPECT_EQ(bag(), (Json{{"5", plain(RED, 0)}}));
  EXPECT_EQ(saves(), before);
  EXPECT_FALSE(sort_bag(*rig, id, 99));
}

}  // namespace
}  // namespace ks2::server::accounts
