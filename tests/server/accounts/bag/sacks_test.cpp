/*
 * Moves items between a bag and a sack held in one of its slots, both ways, and checks the result
 * against tables of whole bags. Each case writes a bag into the live character record, makes one
 * sack_put or sack_take call, then compares the code, the slots reported and the entire bag. A
 * case with no expected bag is a refusal: the bag must equal what it was before and no save may be
 * asked for. Bag and sack rows share one shape, a slot number as a string key to an entry, so one
 * is nested in the other.
 */
#include "server/accounts/bag/sacks.h"

#include <gtest/gtest.h>

#include "rules/items/sacks.h"
#include "tests/server/accounts/bag_fixture.h"

namespace ks2::server::accounts {
namespace {

using namespace test_fixture;
namespace items = rules::items;

constexpr std::int64_t GRIPE = 49196;  // a Gripesack of 96 inner slots
constexpr std::int64_t QUEST = 23001;
// Its low 32 bits are all zero, so a count cut down to 32 bits would read as 0 and move one item
// instead of the whole stack.
constexpr std::int64_t HUGE_COUNT = std::int64_t{1} << 40;

Json plain(std::int64_t type, std::int64_t qty) {
  return Json{{"type", type}, {"qty", qty}};
}
// RED stacks to 99, but the gems are state of this one entry, so a plain RED put into the sack
// must not be merged into it.
const Json GEMMED{{"type", RED}, {"qty", 5}, {"gems", {34001}}};
// A single sack that already has its rows. A stack made with plain(GRIPE, n) has no "sack" field.
Json sack_of(Json rows) {
  return Json{{"type", GRIPE}, {"qty", 1}, {"sack", std::move(rows)}};
}

struct Sacks : BagRig {};

TEST_F(Sacks, PutTable) {
  // Slots 0 to 6 and 9 are taken, so the first free one is 7. One of the three sacks in slot 4
  // moves there and receives all ten RED, which leaves two sacks in 4 and no key for slot 9.
  Json crowded = Json::object();
  for (std::int64_t s : {0, 1, 2, 3, 5, 6}) crowded[std::to_string(s)] = plain(SWORD, 1);
  crowded["4"] = plain(GRIPE, 3);
  crowded["9"] = plain(RED, 10);
  Json crowded_after = crowded;
  crowded_after["4"] = plain(GRIPE, 2);
  crowded_after["7"] = sack_of(Json{{"0", plain(RED, 10)}});
  crowded_after.erase("9");
  // With all 96 slots taken the split is refused, although moving the whole of slot 9 would have
  // freed a slot.
  Json packed = Json::object();
  for (std::int64_t s = 0; s < 96; ++s) packed[std::to_string(s)] = plain(SWORD, 1);
  packed["4"] = plain(GRIPE, 3);
  packed["9"] = plain(RED, 10);
  Json full_rows = Json::object();
  for (std::int64_t s = 0; s < 96; ++s) full_rows[std::to_string(s)] = plain(SWORD, 1);
  struct Case {
    const char* name;
    Json before;
    std::int64_t sack, from, qty;
    // `used` is the slot of the sack that took the items: 7 after the split, otherwise the slot
    // asked for, on refusals too.
    std::int64_t code, used;
    // Compared as a vector, so order counts: the source, then the sack that took the items, then
    // the stack it was split from.
    std::vector<std::int64_t> slots;
    std::optional<Json> after;  // nothing: unchanged
  };
  // In the top-up case the two RED rows at 95 take 4 each, leaving 12 of the 20. Row 1 is GEMMED
  // and is passed over, so the 12 open row 2. Entries with gems ignore the count asked for: 2 of 5
  // moves all 5.
  const std::vector<Case> cases{
      {"a sack set apart from a stack of 3", crowded, 4, 9, 10, items::SACK_OK, 7, {9, 7, 4}, crowded_after},
      {"no free slot to set one apart", packed, 4, 9, 10, items::SACK_NO_SPLIT, 4, {}, std::nullopt},
      {"a stack of sacks refusing the item sets none apart",
       Json{{"4", plain(GRIPE, 3)}, {"9", plain(QUEST, 1)}},
       4,
       9,
       1,
       items::SACK_NOT_ACCEPTED,
       4,
       {},
       std::nullopt},
      {"the same slot",
       Json{{"4", sack_of(Json::object())}},
       4,
       4,
       1,
       items::SACK_NOT_A_SACK,
       4,
       {},
       std::nullopt},
      {"not a sack",
       Json{{"4", plain(BLUE, 1)}, {"9", plain(RED, 1)}},
       4,
       9,
       1,
       items::SACK_NOT_A_SACK,
       4,
       {},
       std::nullopt},
      {"an empty source",
       Json{{"4", sack_of(Json::object())}},
       4,
       9,
       1,
       items::SACK_NOT_A_SACK,
       4,
       {},
       std::nullopt},
      {"a stored stack of no count",
       Json{{"4", sack_of(Json::object())}, {"9", plain(RED, 0)}},
       4,
       9,
       1,
       items::SACK_NOT_A_SACK,
       4,
       {},
       std::nullopt},
      {"a quest item",
       Json{{"4", sack_of(Json::object())}, {"9", plain(QUEST, 1)}},
       4,
       9,
       1,
       items::SACK_NOT_ACCEPTED,
       4,
       {},
       std::nullopt},
      {"a sack into a sack",
       Json{{"4", sack_of(Json::object())}, {"9", plain(GRIPE, 1)}},
       4,
       9,
       1,
       items::SACK_NOT_ACCEPTED,
       4,
       {},
       std::nullopt},
      {"a full sack",
       Json{{"4", sack_of(full_rows)}, {"9", plain(RED, 1)}},
       4,
       9,
       1,
       items::SACK_FULL,
       4,
       {},
       std::nullopt},
      {"row 0 topped up before row 3, then a new row",
       Json{{"4", sack_of(Json{{"3", plain(RED, 95)}, {"0", plain(RED, 95)}, {"1", GEMMED}})},
            {"9", plain(RED, 20)}},
       4,
       9,
       20,
       items::SACK_OK,
       4,
       {9, 4},
       Json{{"4", sack_of(Json{
                      {"3", plain(RED, 99)}, {"0", plain(RED, 99)}, {"1", GEMMED}, {"2", plain(RED, 12)}})}}},
      {"a count of 0 moves one",
       Json{{"4", sack_of(Json::object())}, {"9", plain(RED, 5)}},
       4,
       9,
       0,
       items::SACK_OK,
       4,
       {9, 4},
       Json{{"4", sack_of(Json{{"0", plain(RED, 1)}})}, {"9", plain(RED, 4)}}},
      {"a count of -1 moves one",
       Json{{"4", sack_of(Json::object())}, {"9", plain(RED, 5)}},
       4,
       9,
       -1,
       items::SACK_OK,
       4,
       {9, 4},
       Json{{"4", sack_of(Json{{"0", plain(RED, 1)}})}, {"9", plain(RED, 4)}}},
      {"a count of 2^40 moves the stack",
       Json{{"4", sack_of(Json::object())}, {"9", plain(RED, 5)}},
       4,
       9,
       HUGE_COUNT,
       items::SACK_OK,
       4,
       {9, 4},
       Json{{"4", sack_of(Json{{"0", plain(RED, 5)}})}}},
      {"a piece moves whole",
       Json{{"4", sack_of(Json::object())}, {"9", GEMMED}},
       4,
       9,
       2,
       items::SACK_OK,
       4,
       {9, 4},
       Json{{"4", sack_of(Json{{"0", GEMMED}})}}},
      {"a piece stored at 2.5 moves as the 2 shown",
       Json{{"4", sack_of(Json::object())}, {"9", Json{{"type", RED}, {"qty", 2.5}, {"gems", {34001}}}}},
       4,
       9,
       1,
       items::SACK_OK,
       4,
       {9, 4},
       Json{{"4", sack_of(Json{{"0", Json{{"type", RED}, {"qty", 2}, {"gems", {34001}}}}})}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bag() = c.before;
    // One rig serves the whole table, so saves are measured as a difference from this point.
    const auto before = saves();
    const SackPut got = sack_put(*rig, id, CHAR, c.sack, c.from, c.qty);
    EXPECT_EQ(got.code, c.code);
    EXPECT_EQ(got.sack_slot, c.used);
    EXPECT_EQ(got.slots, c.slots);
    EXPECT_EQ(bag(), c.after.value_or(c.before)) << bag().dump();
    // A successful put asks for exactly one save, even when it changes three slots.
    EXPECT_EQ(saves() - before, c.after ? 1u : 0u);
  }
}

TEST_F(Sacks, TakeTable) {
  // Every slot but 4 holds 50 RED, so five plain RED would fit on an existing stack. The GEMMED
  // row is still refused, since taken whole it keeps its gems and needs an empty slot.
  Json full = Json::object();
  for (std::int64_t s = 0; s < 96; ++s) full[std::to_string(s)] = plain(RED, 50);
  full["4"] = sack_of(Json{{"0", GEMMED}});
  struct Case {
    const char* name;
    Json before;
    std::int64_t inner, qty, code;
    std::vector<std::int64_t> slots;
    std::optional<Json> after;
  };
  // Taking 2 of the 5 GEMMED leaves 3 with the gems in the sack and gives 2 plain RED. Asking for
  // 9 takes all 5, gems included. A sack whose last row leaves stays in the bag with an empty
  // "sack" object.
  const std::vector<Case> cases{
      {"5 of a row of 20 onto the bag's stack",
       Json{{"4", sack_of(Json{{"0", plain(RED, 20)}})}, {"2", plain(RED, 1)}},
       0,
       5,
       items::SACK_OK,
       {2},
       Json{{"4", sack_of(Json{{"0", plain(RED, 15)}})}, {"2", plain(RED, 6)}}},
      {"part of a row with state comes out plain",
       Json{{"4", sack_of(Json{{"0", GEMMED}})}},
       0,
       2,
       items::SACK_OK,
       {0},
       Json{{"4", sack_of(Json{{"0", Json{{"type", RED}, {"qty", 3}, {"gems", {34001}}}}})},
            {"0", plain(RED, 2)}}},
      {"a whole row with state comes back with its fields",
       Json{{"4", sack_of(Json{{"0", GEMMED}})}},
       0,
       9,
       items::SACK_OK,
       {0},
       Json{{"4", sack_of(Json::object())}, {"0", GEMMED}}},
      {"a whole row with state and no empty slot", full, 0, 5, items::SACK_BAG_FULL, {}, std::nullopt},
      {"an empty inner slot",
       Json{{"4", sack_of(Json::object())}},
       3,
       1,
       items::SACK_NOT_A_SACK,
       {},
       std::nullopt},
      {"a stored row of no count",
       Json{{"4", sack_of(Json{{"0", plain(RED, 0)}})}},
       0,
       1,
       items::SACK_NOT_A_SACK,
       {},
       std::nullopt},
      {"a count of 0 takes one",
       Json{{"4", sack_of(Json{{"0", plain(RED, 3)}})}},
       0,
       0,
       items::SACK_OK,
       {0},
       Json{{"4", sack_of(Json{{"0", plain(RED, 2)}})}, {"0", plain(RED, 1)}}},
      {"a count of 2^40 takes the row",
       Json{{"4", sack_of(Json{{"0", plain(RED, 3)}})}},
       0,
       HUGE_COUNT,
       items::SACK_OK,
       {0},
       Json{{"4", sack_of(Json::object())}, {"0", plain(RED, 3)}}},
      {"a piece stored at 2.5 comes back as the 2 shown",
       Json{{"4", sack_of(Json{{"0", Json{{"type", SWORD}, {"qty", 2.5}}}})}},
       0,
       9,
       items::SACK_OK,
       {0},
       Json{{"4", sack_of(Json::object())}, {"0", plain(SWORD, 2)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bag() = c.before;
    const auto before = saves();
    // The sack stands in slot 4 in every case, so the table gives only the inner slot and the
    // count.
    const SackTake got = sack_take(*rig, id, CHAR, 4, c.inner, c.qty);
    EXPECT_EQ(got.code, c.code);
    EXPECT_EQ(got.slots, c.slots);
    EXPECT_EQ(bag(), c.after.value_or(c.before)) << bag().dump();
    if (!c.after) {
      EXPECT_EQ(saves(), before);
    }
  }
}

// A null entry and an entry without a "sack" field both read as an empty object, so a caller can
// go through the rows without testing for either.
TEST(SackRows, CopiesOrEmpty) {
  EXPECT_EQ(sack_rows(nullptr), Json::object());
  EXPECT_EQ(sack_rows(&GEMMED), Json::object());
  const Json s = sack_of(Json{{"0", plain(RED, 1)}});
  // The outer parentheses keep the macro from splitting the braced list at its commas.
  EXPECT_EQ(sack_rows(&s), (Json{{"0", plain(RED, 1)}}));
}

}  // namespace
}  // namespace ks2::server::accounts
