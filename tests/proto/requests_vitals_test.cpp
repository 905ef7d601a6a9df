/*
 * Pins the heal request's body both ways: an empty body asks for the asker alone, and a four-byte
 * word of 1 asks for the party too.
 */
#include <gtest/gtest.h>

#include "core/bytes.h"
#include "proto/requests/vitals.h"

namespace ks2::proto::requests {
namespace {

TEST(HealRequest, RoundTripAndLayout) {
  struct Case {
    Heal heal;
    core::Bytes bytes;
  };
  const Case cases[] = {
      {{false}, {}},                       // the asker alone: no body
      {{true}, {0x01, 0x00, 0x00, 0x00}},  // the party too: u32 1
  };
  for (const Case& c : cases) {
    const core::Bytes body = heal_body(c.heal);
    EXPECT_EQ(body, c.bytes);
    EXPECT_EQ(read_heal(body), c.heal);
  }
}

TEST(HealRequest, PartialWordReadsAsNothingAndOtherWordsAskAlone) {
  struct Case {
    core::Bytes body;
    std::optional<Heal> read;
  };
  // A body of one or three bytes is neither form and reads as nothing. A whole word of 2 still
  // asks for the asker alone, and a fifth byte is ignored.
  const Case cases[] = {
      {{0x01}, std::nullopt},
      {{0x01, 0x00, 0x00}, std::nullopt},
      {{0x02, 0x00, 0x00, 0x00}, Heal{false}},
      {{0x01, 0x00, 0x00, 0x00, 0x07}, Heal{true}},
  };
  for (const Case& c : cases) EXPECT_EQ(read_heal(c.body), c.read) << c.body.size();
}

}  // namespace
}  // namespace ks2::proto::requests
