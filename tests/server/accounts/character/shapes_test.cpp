/*
 * Exercises the shape a character wears: potions that put it on, the reductive potion that takes
 * it off or reduces the character, the logoff that clears what has ended, and the gifts and drops
 * that supply potions. The fixture writes a small shapes.json with two potions and one bundle, and
 * the tests act on the live record and bag. Refusals are checked by comparing the whole record
 * before and after.
 */
#include "server/accounts/character/shapes.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "rules/common/rng.h"
#include "server/accounts/bag/counts.h"
#include "tests/server/accounts/bag_fixture.h"
#include "tests/support/temp_dir.h"

namespace ks2::server::accounts {
namespace {

using namespace test_fixture;
namespace shapeshift = rules::shapeshift;

constexpr std::int64_t POTION = 5001;

struct Shapes : BagRig {
  void SetUp() override {
    BagRig::SetUp();
    // 9000 a bundle of two named potions, one each (opened whole or drawn from one by one).
    put("shapes.json",
        R"({"potions": {"5001": {"form": "Revavid Ezede", "file": 301, "files": "ab", "grade": 2},
                                       "5002": {"form": "Zezar Odove", "file": 302, "files": "ab", "grade": 2}},
                           "gifts": {"9000": {"each": [5001, 5002], "qty": 1}}})");
    // Reset after the file is written, so that the rules read this table and not one kept from an
    // earlier test.
    shapeshift::testing::reset();
  }
  void TearDown() override {
    shapeshift::testing::reset();
    BagRig::TearDown();
  }
  void hold(std::int64_t slot, std::int64_t type, std::int64_t qty = 1) {
    bag()[std::to_string(slot)] = Json{{"type", type}, {"qty", qty}};
  }
};

TEST_F(Shapes, AShapePotionIsSpentOnlyWhenTheShapeGoesOn) {
  hold(3, RED);
  const Json before = live();
  const ShapeOutcome refused = set_shape(*rig, id, CHAR, 3);
  EXPECT_FALSE(refused.spec);
  EXPECT_EQ(live(), before);
  hold(4, POTION, 2);
  const ShapeOutcome on = set_shape(*rig, id, CHAR, 4);
  ASSERT_TRUE(on.spec);
  EXPECT_EQ(live()["shape"]["file"], 301);
  // The end is stored as a time on the store's clock, not as a duration: 18000 seconds, or five
  // hours, from now.
  EXPECT_DOUBLE_EQ(live()["shape"]["until"].get<double>(), rig->now() + 18000.0);
  EXPECT_EQ(bag()["4"]["qty"], 1);
  EXPECT_DOUBLE_EQ(shape_left(*rig, &live()), 18000.0);
}

// A KS2_SHAPE_MINUTES that is no number fails the drink with the error: the potion stays in
// the bag and no shape goes on (the request is refused; the server runs on).
TEST_F(Shapes, ABadShapeMinutesFailsTheDrinkAndSpendsNothing) {
  hold(4, POTION, 2);
  const Json before = live();
  const ks2::test::ScopedEnv env("KS2_SHAPE_MINUTES", "five");
  EXPECT_THROW(set_shape(*rig, id, CHAR, 4), core::ValueError);
  EXPECT_EQ(live(), before);
}

TEST_F(Shapes, TheReductivePotionAsOneTable) {
  struct Case {
    const char* name;
    std::int64_t reborn;
    bool shaped, reduced;
    std::int64_t potion;
    std::optional<Reduction> what;
  };
  // A worn shape is dealt with first: the potion removes it and does not reduce the character.
  // Reducing needs a rebirth, no shape and no earlier reduction. In the other cases the potion is
  // kept.
  const Case cases[] = {
      {"never reborn, no shape", 0, false, false, shapeshift::REDUCTIVE_POTION, std::nullopt},
      {"reborn, no shape", 1, false, false, shapeshift::REDUCTIVE_POTION, Reduction::reduced},
      {"reborn, already reduced", 1, false, true, shapeshift::REDUCTIVE_POTION, std::nullopt},
      {"reborn, a shape worn", 1, true, false, shapeshift::REDUCTIVE_POTION, Reduction::shape},
      {"another item in the slot", 1, true, false, RED, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bag() = Json::object();
    live()["reborn"] = c.reborn;
    live().erase("shape");
    live().erase("reduced");
    if (c.shaped) live()["shape"] = {{"item", POTION}, {"file", 301}, {"until", rig->now() + 60}};
    if (c.reduced) live()["reduced"] = true;
    hold(0, c.potion);
    const Json before = live();
    const ReduceOutcome got = reduce_shape(*rig, id, CHAR, 0);
    EXPECT_EQ(got.what, c.what);
    if (!c.what) {
      EXPECT_EQ(live(), before);
    } else {
      EXPECT_FALSE(bag().contains("0"));  // spent
      EXPECT_FALSE(live().contains("shape"));
      EXPECT_EQ(live().contains("reduced"), *c.what == Reduction::reduced);
    }
  }
}

TEST_F(Shapes, TheLogoffEndsTheReducedLookAndAnExpiredShape) {
  live()["reduced"] = true;
  // This shape still has 600 seconds to run, so the logoff ends the reduced look alone. Once its
  // end lies in the past, the next logoff removes the shape too.
  live()["shape"] = {{"item", POTION}, {"file", 301}, {"until", rig->now() + 600}};
  EXPECT_EQ(end_shape_session(*rig, id, CHAR), (std::vector<std::string>{"reduced"}));
  EXPECT_TRUE(live().contains("shape"));
  EXPECT_FALSE(expire_shape(*rig, id, CHAR));
  live()["shape"]["until"] = rig->now() - 1;
  EXPECT_EQ(end_shape_session(*rig, id, CHAR), (std::vector<std::string>{"shape"}));
  EXPECT_TRUE(end_shape_session(*rig, id, CHAR).empty());
}

TEST_F(Shapes, AGiftOpensOnlyWithAFreeSlotForEachRow) {
  fill(95);
  hold(95, 9000, 2);
  const Json before = live();
  // The two refusals differ: nullopt means there is no room, while an empty list means the slot
  // holds no gift. With a count of 2, opening one gift would not free its slot. Later, the erased
  // slot 0 and the slot of the single last gift make the two that are needed.
  EXPECT_EQ(grant_shape_gift(*rig, id, CHAR, 95), std::nullopt);  // two rows, no free slot
  EXPECT_EQ(live(), before);
  bag().erase("0");
  hold(95, 9000, 1);
  EXPECT_EQ(grant_shape_gift(*rig, id, CHAR, 94), std::vector<shapeshift::GiftRow>{});  // a sword is no gift
  const auto rows = grant_shape_gift(*rig, id, CHAR, 95);  // the last gift frees its own slot
  ASSERT_TRUE(rows);
  EXPECT_EQ(rows->size(), 2u);
  EXPECT_EQ(count_items_bag(live(), POTION), 1);
  EXPECT_EQ(count_items_bag(live(), 5002), 1);
  EXPECT_EQ(count_items_bag(live(), 9000), 0);
}

// A gift stored without its count is one gift: it opens and is spent.
TEST_F(Shapes, AGiftStoredWithoutItsCountOpens) {
  bag()["5"] = Json{{"type", 9000}};
  const auto rows = grant_shape_gift(*rig, id, CHAR, 5);
  ASSERT_TRUE(rows);
  EXPECT_EQ(rows->size(), 2u);
  EXPECT_EQ(count_items_bag(live(), 9000), 0);
  EXPECT_EQ(count_items_bag(live(), 5001), 1);
}

TEST_F(Shapes, AContainerIsDrawnFromOneByOne) {
  hold(0, 9000);
  const auto fresh = container_state(live(), 0);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->second.size(), 2u);
  EXPECT_FALSE(bag()["0"].contains("held"));  // reading writes nothing
  // The first draw writes "held" into the bag entry, which then remembers what remains. A second
  // draw of the same potion is refused, although the container itself is still there.
  EXPECT_EQ(take_from_container(*rig, id, CHAR, 0, POTION).first, POTION);
  EXPECT_TRUE(bag()["0"].contains("held"));
  EXPECT_EQ(take_from_container(*rig, id, CHAR, 0, POTION).second, "nothing left");
  EXPECT_EQ(take_from_container(*rig, id, CHAR, 7, POTION).second, "no container");
  EXPECT_EQ(take_from_container(*rig, id, CHAR, 0, 5002).first, 5002);  // the last draw empties it
  EXPECT_EQ(count_items_bag(live(), 9000), 0);
  EXPECT_EQ(bag()["0"]["type"], 5002);  // the freed slot takes the potion
}

TEST_F(Shapes, TheTripodRollsOnlyWhenHeld) {
  rules::rng::Scripted draws{0.99};
  // The store is reopened on a script holding a single draw, so the number left shows whether a
  // roll was made. The tripod must be looked for before the draw.
  reopen_with(&draws);
  EXPECT_FALSE(roll_shape_drop(*rig, id, CHAR, {"Slime"}));
  EXPECT_EQ(draws.left(), 1u);  // no tripod: nothing drawn
  hold(0, shapeshift::DRAGON_TRIPOD);
  EXPECT_FALSE(roll_shape_drop(*rig, id, CHAR, {"Slime"}));  // 0.99 misses the 0.15 chance
  EXPECT_EQ(draws.left(), 0u);
  // The script is a local of this test, so the store must let go of it before the test returns.
  reopen_with(nullptr);
}

}  // namespace
}  // namespace ks2::server::accounts
