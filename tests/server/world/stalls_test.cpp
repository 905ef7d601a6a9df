// The stall's pushes as the protocol lays them out: the stall a buyer sees (seller, name,
// item rows, pet prices and the pets' table) and the own shop (open, name, listings, pets,
// quantities), a closed shop telling none.
#include "server/world/stalls.h"

#include <gtest/gtest.h>

#include "core/bytes.h"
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

}  // namespace
}  // namespace ks2::server::world
