#include "server/accounts/prizes/prize_crystal.h"

#include <gtest/gtest.h>

#include "rules/common/rng.h"
#include "rules/items/bag.h"
#include "server/accounts/pets/pets.h"
#include "tests/server/accounts/pets_fixture.h"

namespace ks2::server::accounts {
namespace {

using rules::rng::Scripted;
// The item catalog holds one crystal: 2005 "Magical Crystal 5".
struct PrizeCrystals : test_fixture::CrystalRig {
  static constexpr std::int64_t CRYSTAL = 2005;
  Scripted rng() {
    return Scripted{0.6, std::uint64_t{3}, std::uint64_t{3}, std::uint64_t{0}, std::uint64_t{3}};
  }
};

// One prize is one roll: the crystal is spent on it and the pair kept on the stored character;
// a second prize while that roll waits for its pick deals nothing (no crystal, the same pair),
// and one of an item that is no Magical Crystal deals nothing either.
TEST_F(PrizeCrystals, OneRollWaitsAtATime) {
  give_pets({plain(1)});
  Scripted first = rng();
  const PrizeCrystal dealt = deal_prize_crystal(*rig, id, 2, CRYSTAL, &first);
  ASSERT_TRUE(dealt.pair);
  EXPECT_TRUE(dealt.bag_changed);
  EXPECT_EQ(live()[std::string(CRYSTAL_ROLL_FIELD)], *dealt.pair);
  const Json after_first = settled();
  EXPECT_TRUE(after_first["inventory"].empty()) << after_first["inventory"].dump();

  Scripted second = rng();
  const PrizeCrystal again = deal_prize_crystal(*rig, id, 2, CRYSTAL, &second);
  EXPECT_FALSE(again.pair);
  EXPECT_FALSE(again.bag_changed);
  EXPECT_EQ(settled(), after_first);

  Scripted other_type = rng();
  const PrizeCrystal none = deal_prize_crystal(*rig, other, 3, 9999, &other_type);
  EXPECT_FALSE(none.pair);
  EXPECT_FALSE(none.bag_changed);
  EXPECT_FALSE(rig->accounts()[other][0].contains(std::string(CRYSTAL_ROLL_FIELD)));
}

// A bag with no room takes no crystal and says so, so the fighter can be told why no roll came.
TEST_F(PrizeCrystals, ABagWithNoRoomIsDealtNoneAndSaysSo) {
  give_pets({plain(1)});
  for (std::int64_t slot = 0; slot < rules::items::TOTAL_SLOTS; ++slot) put_item(slot, CRYSTAL, 99);
  const Json before = settled();
  Scripted r = rng();
  const PrizeCrystal none = deal_prize_crystal(*rig, id, 2, CRYSTAL, &r);
  EXPECT_TRUE(none.no_room);
  EXPECT_FALSE(none.pair);
  EXPECT_FALSE(none.bag_changed);
  EXPECT_EQ(settled(), before);
}

}  // namespace
}  // namespace ks2::server::accounts
