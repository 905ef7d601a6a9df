// The stall's pushes as the protocol lays them out: the stall a buyer sees (seller, name,
// item rows, pet prices and the pets' table) and the own shop (open, name, listings, pets,
// quantities), a closed shop telling none.
#include "server/world/stalls.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/bytes.h"
#include "proto/codes.h"
#include "proto/records.h"
#include "rules/pets/record.h"

namespace ks2::server::world {
namespace {

namespace ns = proto;

Stall sample() {
  Stall s{"Curios", {{2, 7001, 10, 15}, {5, 7004, 1, 120}}, {}};
  s.pets.push_back({core::Json{{"uid", 88}, {"species", 1}, {"name", "Bramble"}, {"level", 1}}, 900});
  return s;
}

TEST(Stalls, TheStallPushListsItemsThenPetPricesThenThePetsTable) {
  const Stall s = sample();
  const core::Bytes body = stall_body(1900003, s);
  core::ByteReader r(body);
  EXPECT_EQ(r.u32(), 1900003u);
  EXPECT_EQ(r.fixed_str(ns::VENDOR_NAME_BYTES), "Curios");
  ASSERT_EQ(r.u32(), 2u);
  for (const StallItem& i : s.items) {
    EXPECT_EQ(r.u32(), i.slot);
    EXPECT_EQ(r.u32(), i.type);
    EXPECT_EQ(r.u32(), i.qty);
    EXPECT_EQ(r.u32(), i.price);
  }
  EXPECT_EQ(r.u32(), 1u);
  EXPECT_EQ(r.u32(), 900u);
  const core::ByteView rest = r.rest();
  EXPECT_EQ(core::Bytes(rest.begin(), rest.end()),
            rules::pets::list_body({s.pets[0].pet}, std::nullopt, std::nullopt));
  // With no pets the count closes the body.
  EXPECT_EQ(stall_body(7, Stall{"Empty", {}, {}}).size(), 4 + ns::VENDOR_NAME_BYTES + 4 + 4);
}

TEST(Stalls, TheOwnShopPushTellsItsListingsOrNoneWhenClosed) {
  const Stall s = sample();
  const core::Bytes open = mine_body(&s);
  core::ByteReader r(open);
  EXPECT_EQ(r.u32(), 1u);
  EXPECT_EQ(r.fixed_str(ns::VENDOR_NAME_BYTES), "Curios");
  ASSERT_EQ(r.u32(), 2u);
  EXPECT_EQ(r.u32(), 2u);
  EXPECT_EQ(r.u32(), 15u);
  EXPECT_EQ(r.u32(), 5u);
  EXPECT_EQ(r.u32(), 120u);
  ASSERT_EQ(r.u32(), 1u);
  EXPECT_EQ(r.u32(), 88u);
  EXPECT_EQ(r.u32(), 900u);
  ASSERT_EQ(r.u32(), 2u);
  EXPECT_EQ(r.u32(), 10u);
  EXPECT_EQ(r.u32(), 1u);
  EXPECT_EQ(r.remaining(), 0u);
  const core::Bytes closed = mine_body(nullptr);
  EXPECT_EQ(closed.size(), 4 + ns::VENDOR_NAME_BYTES + 12);
  EXPECT_EQ(core::load_u32(closed.data()), 0u);
}

// A buyer holds the showings of the last few stalls it looked at: past that many, the one
// it looked at longest ago is forgotten, whatever the sellers' ids; a stall looked at again
// counts as looked at last.
TEST(ShownStalls, TheStallShownLongestAgoIsForgottenFirst) {
  ShownStalls shown;
  const std::vector<ShownListing> one{{ns::VENDOR_KIND_ITEM, 3, 1, core::Json{{"type", 7001}}}};
  shown.note(50, one);
  for (std::int64_t seller = 60; seller < 60 + static_cast<std::int64_t>(ShownStalls::HELD) - 1; ++seller)
    shown.note(seller, one);
  ASSERT_EQ(shown.size(), ShownStalls::HELD);
  shown.note(60, one);  // looked at again: now the last
  shown.note(1, one);   // the lowest id, looked at last
  EXPECT_FALSE(shown.holds(50)) << "the one looked at longest ago goes";
  EXPECT_TRUE(shown.holds(1));
  EXPECT_TRUE(shown.holds(60));
  shown.note(2, one);
  EXPECT_FALSE(shown.holds(61));
  EXPECT_TRUE(shown.holds(60));
  EXPECT_EQ(shown.size(), ShownStalls::HELD);
}

// A purchase is judged against the showing: the same listing as shown, or one the stall no
// longer lists (the purchase answers it sold), passes; another price or other goods under
// the key are changed; a stall with no showing held is not held.
TEST(ShownStalls, APurchaseIsJudgedByThePriceAndTheGoodsWhole) {
  using J = ShownStalls::Judged;
  const core::Json red{{"type", 7001}, {"holy", {{"1", 5}}}};
  const ShownListing seen{ns::VENDOR_KIND_ITEM, 3, 20, red};
  ShownStalls shown;
  shown.note(9, {seen});
  core::Json other_lines = red;
  other_lines["holy"]["1"] = 6;
  const struct Case {
    const char* what;
    std::int64_t seller, key;
    std::vector<ShownListing> now;
    J judged;
  } cases[] = {
      {"as shown", 9, 3, {seen}, J::AsShown},
      {"no longer listed", 9, 3, {}, J::AsShown},
      {"another price", 9, 3, {{ns::VENDOR_KIND_ITEM, 3, 21, red}}, J::Changed},
      {"other lines on the same type", 9, 3, {{ns::VENDOR_KIND_ITEM, 3, 20, other_lines}}, J::Changed},
      {"goods gone from the record", 9, 3, {{ns::VENDOR_KIND_ITEM, 3, 20, core::Json()}}, J::Changed},
      {"listed under a key not shown", 9, 4, {seen, {ns::VENDOR_KIND_ITEM, 4, 20, red}}, J::Changed},
      {"a stall never shown", 10, 3, {seen}, J::NotHeld},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(shown.judge(c.seller, c.now, ns::VENDOR_KIND_ITEM, c.key), c.judged);
  }
  EXPECT_EQ(shown.judge(9, {seen}, ns::VENDOR_KIND_PET, 3), J::AsShown) << "a pet of that uid is not listed";
}

}  // namespace
}  // namespace ks2::server::world
