#include "rules/vendor_wire.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/bytes.h"
#include "proto/codes.h"
#include "tests/support/pet_table.h"

namespace ks2::rules::vendor {
namespace {

using core::Json;

// The open request as the client writes it reads back the same on the server's side.
TEST(VendorOpen, RoundTrips) {
  struct Case {
    const char* what;
    Open open;
    std::size_t size;
  };
  const Case cases[] = {
      {"nothing listed", {}, OPEN_HEAD + 4 + 4},
      {"items with quantities and a pet",
       {.name = "Caf\xc3\xa9", .items = {{4, 100, 2}, {9, 5, 1}}, .pets = {{77, 900}}},
       OPEN_HEAD + 16 + 4 + 8 + 4 + 8},
      {"an item sold whole",
       {.name = "Stall", .items = {{4, 100, 2}, {9, 5, std::nullopt}}},
       OPEN_HEAD + 16 + 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const core::Bytes body = open_body(c.open);
    EXPECT_EQ(body.size(), c.size);
    Open want = c.open;
    // Without every quantity the block is left out, and every listing is sold whole.
    if (std::ranges::any_of(want.items, [](const Open::Item& i) { return !i.qty; }))
      for (Open::Item& i : want.items) i.qty.reset();
    const OpenRead read = read_open(core::ByteView(body));
    EXPECT_EQ(read.code, 0u);
    EXPECT_EQ(read.open, want);
  }
}

// What the server refuses before it looks at the bag: a body too short, too many listings,
// a listing cut short; and what it reads of an older client's body.
TEST(VendorOpen, ReadsWholeListingsOnly) {
  const core::Bytes name(NAME, 0);
  const auto with = [&](std::initializer_list<std::uint32_t> words) {
    core::ByteWriter w;
    w.bytes(name);
    for (const std::uint32_t v : words) w.u32(v);
    return w.take();
  };
  struct Case {
    const char* what;
    core::Bytes body;
    std::uint32_t code;
    std::size_t items, pets;
  };
  const Case cases[] = {
      {"the name alone", core::Bytes(name), proto::VENDOR_EMPTY, 0, 0},
      {"25 listings", with({25}), proto::VENDOR_BAD_LISTING, 0, 0},
      {"a count past the listings", with({2, 4, 100}), proto::VENDOR_BAD_LISTING, 0, 0},
      {"a pet count past the pets", with({1, 4, 100, 0xFFFFFFFF, 7}), proto::VENDOR_BAD_LISTING, 0, 0},
      {"no pet count", with({1, 4, 100}), 0, 1, 0},
      {"a quantity block cut short", with({2, 4, 100, 5, 6, 0, 2, 1}), proto::VENDOR_BAD_LISTING, 0, 0},
      {"a quantity block of another count", with({1, 4, 100, 1, 7, 9, 3, 1, 1, 1}), 0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const OpenRead read = read_open(core::ByteView(c.body));
    EXPECT_EQ(read.code, c.code);
    EXPECT_EQ(read.open.has_value(), c.code == 0);
    if (!read.open) continue;
    EXPECT_EQ(read.open->items.size(), c.items);
    EXPECT_EQ(read.open->pets.size(), c.pets);
    for (const Open::Item& i : read.open->items) EXPECT_FALSE(i.qty);
  }
  // The name is cut to its field; one outside Latin-1 goes as "?".
  const auto long_name =
      read_open(core::ByteView(open_body({.name = std::string(40, 'a') + "\xe5\xba\x97"})));
  ASSERT_TRUE(long_name.open);
  EXPECT_EQ(long_name.open->name, std::string(NAME, 'a'));
  EXPECT_EQ(read_open(core::ByteView(open_body({.name = "\xe5\xba\x97!"}))).open->name, "?!");
}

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
