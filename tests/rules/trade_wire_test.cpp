/*
 * Checks that trade notices and trade states survive being written to bytes and read back. A
 * notice is read from its full body or from a short form without the name. A state is a fixed
 * record, followed by a tail of pets for each side when there are pets to show. Bodies too short
 * for their fixed part read as nothing, while a tail cut short costs only the pets that are
 * missing.
 */
#include "rules/trade_wire.h"

#include <gtest/gtest.h>

#include "core/bytes.h"
#include "tests/support/pet_table.h"

namespace ks2::rules::trade {
namespace {

using core::Json;

TEST(TradeNotice, RoundTripsAndReadsTheShortForm) {
  const NoticeBody named{NOTICE_OPENED, 7, 0, "Sable"};
  const core::Bytes body = notice_body(named);
  EXPECT_EQ(body.size(), NOTICE_BODY);
  EXPECT_EQ(read_notice(core::ByteView(body)), named);
  // Twelve bytes carry no name; fewer do not read.
  EXPECT_EQ(read_notice(core::ByteView(body).first(12)), (NoticeBody{NOTICE_OPENED, 7, 0, ""}));
  EXPECT_EQ(read_notice(core::ByteView(body).first(11)), std::nullopt);
}

class TradeState : public test::PetTable {};

// A state as the server writes it reads back the same on the client, with and without pets.
TEST_F(TradeState, RoundTrips) {
  // Gold, item lists and flags differ between the two sides, so swapped fields would show in the
  // comparison.
  const State base{.open = true,
                   .partner_id = 7,
                   .partner_name = "Sable",
                   .my_locked = true,
                   .my_confirmed = false,
                   .their_locked = true,
                   .their_confirmed = true,
                   .my_gold = 100,
                   .my_items = {{4, 900, 2}, {9, 901, 1}},
                   .their_gold = 250,
                   .their_items = {{700, 5}}};
  struct Case {
    const char* what;
    std::vector<Json> mine, theirs;
    std::size_t size;
  };
  const Json imp{{"uid", 11}, {"species", 7}, {"lifespan", 5}};
  const Json other{{"uid", 12}, {"species", 7}, {"lifespan", 5}};
  // Each tail opens with 8 bytes, the second u32 being the pet count, which makes the 16 for two
  // tails. Without pets neither tail is written; a pet on one side brings both, so the other
  // side's is 8 bytes with a count of 0.
  const Case cases[] = {
      {"no pets: the record alone", {}, {}, STATE_RECORD},
      {"my pet, an empty tail for theirs", {imp}, {}, STATE_RECORD + 16 + pets::PET_RECORD},
      {"a pet each", {imp}, {other}, STATE_RECORD + 16 + 2 * pets::PET_RECORD},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const core::Bytes body = state_body(base, c.mine, c.theirs);
    ASSERT_EQ(body.size(), c.size);
    const auto back = read_state(core::ByteView(body));
    ASSERT_TRUE(back);
    // The expected pets go through the pet record themselves, because the state carries them in
    // that form and not as the JSON given.
    State expect = base;
    for (const Json& p : c.mine)
      expect.my_pets.push_back(*pets::read_record(core::ByteView(pets::record(p))));
    for (const Json& p : c.theirs)
      expect.their_pets.push_back(*pets::read_record(core::ByteView(pets::record(p))));
    EXPECT_EQ(*back, expect);
  }
}

// Short bodies and tails that claim more than follows.
TEST_F(TradeState, ShortBodiesAndTails) {
  const State closed{.partner_id = 3};
  const core::Bytes record = state_body(closed);
  EXPECT_EQ(read_state(core::ByteView(record).first(STATE_RECORD - 1)), std::nullopt);
  const auto read = read_state(core::ByteView(record));
  ASSERT_TRUE(read);
  EXPECT_FALSE(read->open);
  EXPECT_TRUE(read->my_items.empty() && read->their_items.empty());
  // My tail claims three pets and holds one: that one is read, the other side's list is empty.
  const Json imp{{"uid", 11}, {"species", 7}, {"lifespan", 5}};
  core::ByteWriter w;
  w.bytes(core::ByteView(record)).u32(0).u32(3).bytes(core::ByteView(pets::record(imp)));
  // The bytes are a temporary that lives until this statement ends, so the view serves this one
  // call.
  const auto cut = read_state(core::ByteView(w.take()));
  ASSERT_TRUE(cut);
  ASSERT_EQ(cut->my_pets.size(), 1u);
  EXPECT_EQ(cut->my_pets[0].uid, 11u);
  EXPECT_TRUE(cut->their_pets.empty());
}

}  // namespace
}  // namespace ks2::rules::trade
