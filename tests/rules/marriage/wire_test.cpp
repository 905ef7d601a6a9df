// The marriage family's bodies by length.
#include "rules/marriage/wire.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "tests/support/wire_bytes.h"

namespace ks2::rules::marriage {
namespace {

using core::Bytes;
using test::wire::u32s;

TEST(MarriageWire, ReadersByLength) {
  EXPECT_EQ(parse_result(result_body({4, 40, "Ann"})), (Result{4, 40, "Ann"}));
  // The whole body is 24 bytes: two u32s and a 16-byte name. One byte short, the name reads as
  // empty, not as a partial one.
  EXPECT_EQ(parse_result(test::wire::cut(result_body({4, 40, "Ann"}), 23)).partner_name, "");
  // 7 bytes cannot hold both leading numbers, so this throws.
  EXPECT_THROW(parse_result(Bytes(7, 0)), core::DecodeError);
  EXPECT_EQ(parse_spouse(test::wire::cut(spouse_body(40, "Ann"), 19)),
            (std::pair<std::uint32_t, std::string>{40, ""}));
  EXPECT_EQ(parse_wedding(wedding_body({600, "Ann", "Bo"})), (Wedding{600, "Ann", "Bo"}));
  // The seconds alone are enough; both names are then empty.
  EXPECT_EQ(parse_wedding(u32s({0})), (Wedding{0, "", ""}));
  EXPECT_THROW(parse_wedding(Bytes(3, 0)), core::DecodeError);
  EXPECT_EQ(divorce_body(320, DIVORCE_MUTUAL), u32s({320, 1}));
}

}  // namespace
}  // namespace ks2::rules::marriage
