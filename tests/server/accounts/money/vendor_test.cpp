// The own vendor shop's open as it reads and is checked against the stored record, and a
// purchase from a stored seller's shop on both stored records: the request's optional
// sections, the listing taken whole when no quantity is sent, a listing lowered and then
// taken off, and a purchase saved once.
#include "server/accounts/money/vendor.h"

#include <gtest/gtest.h>

#include "core/bytes.h"
#include "proto/codes.h"
#include "proto/records.h"
#include "rules/items/catalog.h"
#include "server/accounts/character/lifecycle.h"
#include "tests/server/accounts/bag_fixture.h"

namespace ks2::server::accounts {
namespace {

using namespace test_fixture;
namespace ns = proto;

core::Bytes head(std::string_view name, std::uint32_t n) {
  core::ByteWriter w;
  w.fixed_str(name, ns::VENDOR_NAME_BYTES);
  w.u32(n);
  return w.take();
}

struct Vendor : BagRig {
  void SetUp() override {
    BagRig::SetUp();
    put_items("items.json", Json::array({entry(RED, "Red Potion")}));
    live()["gold"] = 100;
    bag() = Json{{"0", {{"type", RED}, {"qty", 5}}}};
  }
};

TEST_F(Vendor, TheOpenReadsItsOptionalSections) {
  core::ByteWriter pets_and_counts;
  pets_and_counts.bytes(head("Ab", 1)).u32(0).u32(10).u32(1).u32(9).u32(50).u32(1).u32(3);
  core::ByteWriter no_counts;
  no_counts.bytes(head("Ab", 1)).u32(0).u32(10);
  core::ByteWriter too_many;
  too_many.bytes(head("Ab", ns::VENDOR_MAX_ITEMS + 1));
  core::ByteWriter cut;
  cut.bytes(head("Ab", 2)).u32(0).u32(10).u32(1);
  const struct Case {
    const char* what;
    core::Bytes body;
    std::uint32_t code;
    std::size_t items, pets;
    std::optional<std::int64_t> qty;
  } cases[] = {
      {"pets and counts", pets_and_counts.take(), 0, 1, 1, 3},
      {"no pets, no counts", no_counts.take(), 0, 1, 0, std::nullopt},
      {"too short for its count", core::Bytes(ns::VENDOR_NAME_BYTES + 3, 0), ns::VENDOR_EMPTY, 0, 0, {}},
      {"more listings than a shop holds", too_many.take(), ns::VENDOR_BAD_LISTING, 0, 0, {}},
      {"a listing cut short", cut.take(), ns::VENDOR_BAD_LISTING, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const VendorRead r = read_vendor_open(c.body);
    EXPECT_EQ(r.code, c.code);
    ASSERT_EQ(r.open.has_value(), c.code == 0);
    if (!r.open) continue;
    EXPECT_EQ(r.open->name, "Ab");
    ASSERT_EQ(r.open->items.size(), c.items);
    EXPECT_EQ(r.open->pets.size(), c.pets);
    EXPECT_EQ(r.open->items[0].qty, c.qty);
  }
}

TEST_F(Vendor, AListingWithoutAQuantityTakesTheWholeStack) {
  const VendorOpened o = open_vendor(*rig, id, CHAR, VendorOpen{"  Ab's  ", {{0, 12, std::nullopt}}, {}});
  ASSERT_TRUE(o.stall) << o.code;
  EXPECT_EQ(o.stall->name, "Ab's");
  EXPECT_EQ(o.stall->items, (std::vector<world::StallItem>{{0, RED, 5, 12}}));
  // A damaged count lists as the bag shows it.
  for (const auto& [stored, listed] : {std::pair{Json(2.5), std::int64_t{2}},
                                       std::pair{Json(std::int64_t{1} << 40), rules::items::WIRE_MAX}}) {
    SCOPED_TRACE(stored.dump());
    bag()["0"]["qty"] = stored;
    const VendorOpened d = open_vendor(*rig, id, CHAR, VendorOpen{"Ab", {{0, 12, std::nullopt}}, {}});
    ASSERT_TRUE(d.stall) << d.code;
    EXPECT_EQ(d.stall->items, (std::vector<world::StallItem>{{0, RED, listed, 12}}));
  }
}

// A seller stored beside the buyer, its shop opened on its stored bag: a purchase pays the
// seller, lowers the listing and saves once; a count of 0 buys one.
TEST_F(Vendor, APurchaseFromAStoredSellerLowersTheListingAndSavesOnce) {
  const std::string seller_identity = identity('b');
  const std::int64_t seller = create_character(*rig, seller_identity, "Cd", 0, 0)["id"].get<std::int64_t>();
  Json& sold = *rig->record(seller_identity, seller);
  sold["inventory"] = Json{{"2", {{"type", RED}, {"qty", 3}}}};
  VendorOpened o =
      open_vendor(*rig, seller_identity, seller, VendorOpen{"Curios", {{2, 10, std::nullopt}}, {}});
  ASSERT_TRUE(o.stall) << o.code;
  world::Stall& stall = *o.stall;
  const std::uint64_t saves_before = saves();
  const StallBought b =
      buy_from_player(*rig, id, CHAR, seller_identity, seller, stall, ns::VENDOR_KIND_ITEM, 2, 2);
  EXPECT_EQ(b.code, ns::VENDOR_OK);
  EXPECT_EQ(b.paid, 20);
  EXPECT_EQ(b.what, "Red Potion");
  EXPECT_EQ(saves() - saves_before, 1u);
  EXPECT_EQ(live()["gold"], 80);
  EXPECT_EQ(bag()["0"]["qty"], 7);
  EXPECT_EQ(rig->record(seller_identity, seller)->at("gold"), 20);
  EXPECT_EQ(stall.items[0].qty, 1);
  EXPECT_EQ(buy_from_player(*rig, id, CHAR, seller_identity, seller, stall, ns::VENDOR_KIND_ITEM, 2, 0).code,
            ns::VENDOR_OK);
  EXPECT_TRUE(stall.items.empty());
  EXPECT_EQ(buy_from_player(*rig, id, CHAR, seller_identity, seller, stall, ns::VENDOR_KIND_ITEM, 2, 1).code,
            ns::VENDOR_SOLD);
  EXPECT_EQ(live()["gold"], 70);
  EXPECT_FALSE(rig->record(seller_identity, seller)->at("inventory").contains("2"));
}

}  // namespace
}  // namespace ks2::server::accounts
