#include "rules/pvp/wire.h"

#include <gtest/gtest.h>

#include "core/bytes.h"
#include "rules/pvp/pvp.h"

namespace ks2::rules::pvp {
namespace {

// A notice as the server writes it reads back the same; eight bytes carry no name, fewer
// do not read, and a name too long for its field is cut at a whole character.
TEST(DuelNotice, RoundTripsAndReadsTheShortForm) {
  struct Case {
    Notice written;
    Notice read;
  };
  const Case cases[] = {
      {{NOTICE_BUSY, 7, "Sable"}, {NOTICE_BUSY, 7, "Sable"}},
      {{NOTICE_POINTS, 30, ""}, {NOTICE_POINTS, 30, ""}},
      {{NOTICE_REFUSED, 9, "ABCDEFGHIJKLMNOPQR"}, {NOTICE_REFUSED, 9, "ABCDEFGHIJKLMNOP"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written.name);
    const core::Bytes body = notice_body(c.written);
    ASSERT_EQ(body.size(), NOTICE_BODY);
    EXPECT_EQ(read_notice(core::ByteView(body)), c.read);
    EXPECT_EQ(read_notice(core::ByteView(body).first(NOTICE_BODY - 1)),
              (Notice{c.read.code, c.read.value, ""}));
    EXPECT_EQ(read_notice(core::ByteView(body).first(NOTICE_HEAD - 1)), std::nullopt);
  }
}

}  // namespace
}  // namespace ks2::rules::pvp
