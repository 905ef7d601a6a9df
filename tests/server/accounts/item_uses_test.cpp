/*
 * Uses single items from the bag and checks that one is spent only when the use had an effect.
 * Each case rebuilds the slot, the stat points and the health, then compares the answer with the
 * record, which a refusal must leave exactly as it was.
 */
#include "server/accounts/item_uses.h"

#include <gtest/gtest.h>

#include "tests/server/accounts/bag_fixture.h"

namespace ks2::server::accounts {
namespace {

using namespace test_fixture;

constexpr std::int64_t HP_SOURCE = 49176;  // 999999 HP
constexpr std::int64_t VIT_GEM = 49000;    // 4 points of vit
constexpr std::int64_t VIT_MOONCAKE = 49067;
constexpr std::int64_t BLOODSTONE = 81005;

struct ItemUses : BagRig {};

TEST_F(ItemUses, SpendsOnlyWhatDidSomething) {
  struct Case {
    const char* name;
    std::int64_t held;   // the type in slot 2
    std::int64_t named;  // the type the request names
    std::int64_t vit;    // vit points allocated
    std::optional<std::string_view> refusal;
    std::int64_t moved;
    std::int64_t hp_taken;
  };
  // With 10 points in vit the gem returns 4 and the Mooncake all 10. With none allocated there is
  // nothing to return, and the item is kept.
  const std::vector<Case> cases{
      {"a Source tops the bar up", HP_SOURCE, HP_SOURCE, 0, std::nullopt, 0, 700},
      {"a stat gem hands back four", VIT_GEM, VIT_GEM, 10, std::nullopt, 4, 0},
      {"a Mooncake hands back all", VIT_MOONCAKE, VIT_MOONCAKE, 10, std::nullopt, 10, 0},
      {"the Bloodstone hands back every point", BLOODSTONE, BLOODSTONE, 6, std::nullopt, 6, 0},
      {"a stat gem with nothing allocated", VIT_GEM, VIT_GEM, 0, REFUSE_NO_POINTS, 0, 0},
      {"the Bloodstone with nothing allocated", BLOODSTONE, BLOODSTONE, 0, REFUSE_NO_POINTS, 0, 0},
      {"a slot that holds another item", RED, VIT_GEM, 10, REFUSE_SLOT_CHANGED, 0, 0},
      {"an item without such a use", RED, RED, 10, REFUSE_NO_USE, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Three are held, so a use shows as 2 and the slot itself remains.
    bag() = Json{{"2", Json{{"type", c.held}, {"qty", 3}}}};
    live()["allocated"] = Json{{"str", 0}, {"vit", c.vit}, {"dex", 0}, {"int", 0}};
    live()["hp"] = 500;  // 700 short of 1200
    // The Source case leaves a reserve behind, which would otherwise carry over into the cases
    // after it.
    live().erase("reserve");
    const Json before = live();
    // The request names both slot and type, so that one made before the slot changed cannot spend
    // whatever lies there now.
    const ItemUse got = use_bag_item(*rig, id, CHAR, 2, c.named);
    EXPECT_EQ(got.refusal, c.refusal ? std::optional<std::string>(std::string(*c.refusal)) : std::nullopt);
    EXPECT_EQ(got.moved, c.moved);
    EXPECT_EQ(got.hp, c.hp_taken);
    if (c.refusal) {
      EXPECT_EQ(live(), before);
    } else {
      EXPECT_EQ(bag()["2"]["qty"], 2);
      EXPECT_EQ(live()["hp"], 500 + c.hp_taken);
    }
  }
  EXPECT_EQ(use_bag_item(*rig, id, CHAR, 40, HP_SOURCE).refusal, std::string(REFUSE_NOT_IN_BAG));
}

TEST_F(ItemUses, ASourceKeepsWhatTheBarsCannotTake) {
  bag() = Json{{"0", Json{{"type", HP_SOURCE}, {"qty", 1}}}};
  live()["hp"] = 1100;
  const ItemUse got = use_bag_item(*rig, id, CHAR, 0, HP_SOURCE);
  EXPECT_EQ(got.hp, 100);
  // The bar takes 1200 - 1100 = 100, and 999999 - 100 = 999899 stays in the reserve, whose cap
  // remains the Source's full amount.
  EXPECT_EQ(live()["reserve"]["hp"], 999899);
  EXPECT_EQ(live()["reserve"]["hp_cap"], 999999);
  // Using the last one removes the slot's key, with no entry of quantity 0 left.
  EXPECT_FALSE(bag().contains("0"));
}

}  // namespace
}  // namespace ks2::server::accounts
