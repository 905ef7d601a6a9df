#include "proto/place.h"

#include <gtest/gtest.h>

#include <limits>

#include "core/bytes.h"
#include "proto/messages.h"

namespace ks2::proto {
namespace {

// The place is the whole shortest body of each message that carries it.
TEST(PlaceBody, IsTheShortestBodyOfItsMessages) {
  for (const std::uint16_t sub : {SUB_LOCATION_STATE, SUB_LOCATION_SAVE, SUB_TELEPORT_REQUEST}) {
    SCOPED_TRACE(describe_pair(OP_WORLD, sub));
    const Message* m = find_message(OP_WORLD, sub);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->min_body, PLACE_BODY);
  }
}

// A place reads back as written, a figure outside the field as its nearer end.
TEST(PlaceBody, RoundTripsAndClamps) {
  struct Case {
    std::int64_t map, x, y;
    Place read;
  };
  constexpr std::int64_t TOP = std::numeric_limits<std::uint32_t>::max();
  const Case cases[] = {
      {3, 120, 77, {3, 120, 77}},
      {0, 0, 0, {0, 0, 0}},
      {-1, TOP + 1, TOP, {0, 0xFFFFFFFF, 0xFFFFFFFF}},
  };
  for (const Case& c : cases) {
    const core::Bytes body = place_body(c.map, c.x, c.y);
    ASSERT_EQ(body.size(), PLACE_BODY);
    EXPECT_EQ(read_place(core::ByteView(body)), c.read);
    EXPECT_EQ(read_place(core::ByteView(body).first(PLACE_BODY - 1)), std::nullopt);
  }
}

}  // namespace
}  // namespace ks2::proto
