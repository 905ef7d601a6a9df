#include "rules/vendor_wire.h"

#include <gtest/gtest.h>

#include "core/bytes.h"
#include "proto/codes.h"
#include "tests/support/pet_table.h"

namespace ks2::rules::vendor {
namespace {

using core::Json;

TEST(VendorAnswer, RoundTripsAndReadsTheShortForm) {
  const Answer cases[] = {
      {proto::VENDOR_OK, 0, ""},
      {proto::VENDOR_SOLD, 3, "Caf\xc3\xa9 sold"},
  };
  for (const Answer& a : cases) {
    SCOPED_TRACE(a.text);
    const core::Bytes body = answer_body(a);
    EXPECT_EQ(read_answer(core::ByteView(body)), a);
    EXPECT_EQ(read_answer(core::ByteView(body).first(ANSWER_HEAD - 1)), std::nullopt);
  }
  // A text outside Latin-1 goes as "?"; a NUL ends the text.
  EXPECT_EQ(read_answer(core::ByteView(answer_body({1, 2, "\xe5\xba\x97!"})))->text, "?!");
  core::ByteWriter w;
  w.u32(1).u32(2).bytes(std::string_view("ab\0cd", 5));
  EXPECT_EQ(read_answer(core::ByteView(w.take()))->text, "ab");
}

// The own shop as the server writes it reads back the same, the quantities by slot.
TEST(VendorMine, RoundTrips) {
  struct Case {
    const char* what;
    Mine mine;
    std::size_t size;
  };
  using Qtys = std::map<std::uint32_t, std::uint32_t>;
  const Case cases[] = {
      {"a closed shop", {.qtys = Qtys{}}, MINE_HEAD + 4},
      {"items and a pet",
       {.open = true,
        .name = "Cheap",
        .items = {{4, 100}, {9, 5}},
        .pets = {{77, 900}},
        .qtys = Qtys{{4, 2}, {9, 1}}},
       MINE_HEAD + 16 + 8 + 4 + 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const core::Bytes body = mine_body(c.mine);
    EXPECT_EQ(body.size(), c.size);
    EXPECT_EQ(read_mine(core::ByteView(body)), c.mine);
  }
}

// Short bodies, a repeated key, counts beyond the body and a missing quantity block.
TEST(VendorMine, ReadsWholeListingsOnly) {
  EXPECT_EQ(read_mine(core::ByteView(mine_body({})).first(MINE_HEAD - 1)), std::nullopt);
  const auto no_qtys = read_mine(core::ByteView(mine_body({.open = true, .items = {{4, 100}}})));
  ASSERT_TRUE(no_qtys);
  EXPECT_EQ(no_qtys->qtys, (std::map<std::uint32_t, std::uint32_t>{}));
  core::ByteWriter w;
  w.u32(1).zeros(NAME).u32(3).u32(4).u32(100).u32(9).u32(5).u32(4).u32(200).u32(0xFFFFFFFF).u32(7).u32(1);
  const auto read = read_mine(core::ByteView(w.take()));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->items, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{4, 200}, {9, 5}}));
  EXPECT_EQ(read->pets, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{7, 1}}));
}

class VendorStall : public test::PetTable {};

// A stall as the server writes it reads back the same, its pets paired with their prices,
// and says where what follows its pet list starts.
TEST_F(VendorStall, RoundTrips) {
  const Stall base{.seller = 42, .name = "Cheap", .items = {{4, 900, 2, 100}, {9, 901, 1, 5}}};
  const Json imp{{"uid", 11}, {"species", 7}, {"lifespan", 5}};
  const Json other{{"uid", 12}, {"species", 7}, {"lifespan", 5}};
  struct Case {
    const char* what;
    std::vector<PetListing> pets;
    std::size_t size;
  };
  const Case cases[] = {
      {"no pets", {}, STALL_HEAD + 2 * STALL_ITEM + 4},
      {"two pets",
       {{imp, 300}, {other, 400}},
       STALL_HEAD + 2 * STALL_ITEM + 4 + 8 + 8 + 2 * pets::PET_RECORD},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const core::Bytes body = stall_body(base, c.pets);
    ASSERT_EQ(body.size(), c.size);
    const auto back = read_stall(core::ByteView(body));
    ASSERT_TRUE(back);
    Stall expect = base;
    for (const PetListing& p : c.pets)
      expect.pets.emplace_back(*pets::read_record(core::ByteView(pets::record(p.record))), p.price);
    EXPECT_EQ(back->stall, expect);
    EXPECT_GE(back->tail_at, body.size());
  }
  const core::Bytes priced = stall_body(base, {{imp, 300}});
  EXPECT_EQ(read_stall(core::ByteView(priced))->tail_at, priced.size());
}

// Short bodies, counts beyond the body, and more pets than prices.
TEST_F(VendorStall, ReadsWholeRowsOnly) {
  const Stall base{.seller = 42, .name = "Cheap", .items = {{4, 900, 2, 100}}};
  const core::Bytes body = stall_body(base, {});
  EXPECT_EQ(read_stall(core::ByteView(body).first(STALL_HEAD - 1)), std::nullopt);
  const auto cut = read_stall(core::ByteView(body).first(STALL_HEAD + STALL_ITEM - 1));
  ASSERT_TRUE(cut);
  EXPECT_TRUE(cut->stall.items.empty());
  const Json imp{{"uid", 11}, {"species", 7}, {"lifespan", 5}};
  core::ByteWriter w;
  w.u32(42).zeros(NAME).u32(0).u32(1).u32(300).u32(0).u32(2);
  w.bytes(core::ByteView(pets::record(imp))).bytes(core::ByteView(pets::record(imp)));
  const auto two = read_stall(core::ByteView(w.take()));
  ASSERT_TRUE(two);
  EXPECT_TRUE(two->stall.items.empty());
  ASSERT_EQ(two->stall.pets.size(), 1u);
  EXPECT_EQ(two->stall.pets[0].second, 300u);
}

}  // namespace
}  // namespace ks2::rules::vendor
