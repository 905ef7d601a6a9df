/*
 * Writes a map position onto a scroll in the bag, and moves a mark kept on the character record
 * itself onto a scroll. A mark belongs to a single scroll, so a stack must first give one up to a
 * free slot. Refusals are checked against a copy of the whole record, not just the bag.
 */
#include "server/accounts/bag/scroll_marks.h"

#include <gtest/gtest.h>

#include "tests/server/accounts/bag_fixture.h"

namespace ks2::server::accounts {
namespace {

using namespace test_fixture;

constexpr std::int64_t WINGED = 10000;
constexpr std::int64_t TOWN = 40000;

struct ScrollMarks : BagRig {};

TEST_F(ScrollMarks, MarkingAsOneTable) {
  struct Case {
    const char* name;
    Json bag;
    std::int64_t slot, map, x, y;
    // The slot where the marked scroll ends up, which differs from `slot` when a stack is split.
    std::optional<std::int64_t> at;  // nothing: refused
    Json mark;
  };
  const Json taken = {{"type", SWORD}, {"qty", 1}};
  // Coordinates are held to 0 through 65535, so -5 becomes 0 and 70000 becomes 65535.
  const Case cases[] = {
      {"a stack of five in slot 3 splits into slot 4",
       {{"0", taken}, {"1", taken}, {"2", taken}, {"3", {{"type", WINGED}, {"qty", 5}}}},
       3,
       7,
       100,
       200,
       4,
       {{"map", 7}, {"x", 100}, {"y", 200}}},
      {"a single scroll is marked where it stands",
       {{"7", {{"type", WINGED}, {"qty", 1}}}},
       7,
       7,
       1,
       2,
       7,
       {{"map", 7}, {"x", 1}, {"y", 2}}},
      {"coordinates clamp",
       {{"7", {{"type", WINGED}, {"qty", 1}}}},
       7,
       7,
       -5,
       70000,
       7,
       {{"map", 7}, {"x", 0}, {"y", 65535}}},
      {"map 0", {{"7", {{"type", WINGED}, {"qty", 1}}}}, 7, 0, 1, 2, std::nullopt, nullptr},
      {"an empty slot", Json::object(), 7, 7, 1, 2, std::nullopt, nullptr},
      {"a town scroll", {{"7", {{"type", TOWN}, {"qty", 1}}}}, 7, 7, 1, 2, std::nullopt, nullptr},
      {"a sword", {{"7", taken}}, 7, 7, 1, 2, std::nullopt, nullptr},
      {"already marked",
       {{"7", {{"type", WINGED}, {"qty", 1}, {"mark", {{"map", 3}, {"x", 1}, {"y", 1}}}}}},
       7,
       7,
       5,
       5,
       std::nullopt,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bag() = c.bag;
    const Json before = live();
    const auto got = mark_scroll(*rig, id, CHAR, c.slot, c.map, c.x, c.y);
    if (!c.at) {
      EXPECT_FALSE(got);
      EXPECT_EQ(live(), before);
      continue;
    }
    ASSERT_TRUE(got);
    EXPECT_EQ(got->first, *c.at);
    EXPECT_EQ(got->second, c.mark);
    EXPECT_EQ(bag()[std::to_string(*c.at)]["mark"], c.mark);
    EXPECT_EQ(bag()[std::to_string(*c.at)]["qty"], 1);
  }
  // The last case is a refusal with one entry, so nothing may have been added beside it.
  EXPECT_EQ(bag().size(), 1u);
}

TEST_F(ScrollMarks, AStackOfTwoWithNoFreeSlotIsRefused) {
  // Swords fill slots 0 to 94 and the stack takes 95, the last slot.
  fill(95);
  bag()["95"] = Json{{"type", WINGED}, {"qty", 2}};
  EXPECT_FALSE(mark_scroll(*rig, id, CHAR, 95, 7, 1, 1));
  EXPECT_EQ(bag()["95"]["qty"], 2);
}

TEST_F(ScrollMarks, TheOldCharacterMarkMovesOntoTheFirstBlankScroll) {
  // Slot 10 is stored first and also sorts before "9" as text, so only a comparison by number
  // picks slot 9.
  bag()["10"] = Json{{"type", WINGED}, {"qty", 1}};
  bag()["9"] = Json{{"type", WINGED}, {"qty", 1}};
  live()["scroll_mark"] = {{"map", 4}, {"x", 80000}, {"y", 3}};
  EXPECT_TRUE(adopt_scroll_mark(*rig, &live()));
  EXPECT_FALSE(live().contains("scroll_mark"));
  EXPECT_EQ(bag()["9"]["mark"], Json({{"map", 4}, {"x", 65535}, {"y", 3}}));
  EXPECT_FALSE(bag()["10"].contains("mark"));
  // The first call removed the "scroll_mark" field, so a repeat finds nothing to move.
  EXPECT_FALSE(adopt_scroll_mark(*rig, &live()));
  const auto marks = scroll_marks(&live());
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks.begin()->first, 9);
}

}  // namespace
}  // namespace ks2::server::accounts
