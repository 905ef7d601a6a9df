/*
 * Checks the byte-level helpers of the session against literal expected bytes: the length-prefixed
 * string writer and its reader, the 68-byte identity, the hello body and the number checks for
 * request arguments. The helpers are free functions and constants, so each test stands alone and
 * the order of tests does not matter. Writer and reader differ on bad input: the writer cuts a
 * long text at a byte count, while the reader takes what is there and replaces bytes that are not
 * UTF-8.
 */
#include "client/net/session/wire.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "core/crypto.h"
#include "core/error.h"

namespace ks2::client::net::session {
namespace {

using core::Bytes;

std::string str(const Bytes& b) {
  return std::string(b.begin(), b.end());
}

TEST(PackStr, LengthByteAndUtf8Text) {
  EXPECT_EQ(pack_str(std::nullopt), Bytes{0});
  EXPECT_EQ(pack_str(""), Bytes{0});
  EXPECT_EQ(pack_str("abc"), (Bytes{3, 'a', 'b', 'c'}));
  EXPECT_EQ(pack_str("\xc3\xa9"), (Bytes{2, 0xc3, 0xa9}));
}

TEST(PackStr, CutsAt255Bytes) {
  const std::string ascii300(300, 'x');
  EXPECT_EQ(pack_str(ascii300), [&] {
    // The braces make one byte of value 255, the length, not 255 bytes. With the 255 letters
    // inserted after it the field is 256 bytes long.
    Bytes b{255};
    b.insert(b.end(), 255, 'x');
    return b;
  }());
  const std::string exact(255, 'y');
  EXPECT_EQ(pack_str(exact).size(), 256u);
  EXPECT_EQ(pack_str(exact)[0], 255);
  // 254 ASCII bytes and then a 3-byte character: the cut counts bytes, so the field ends
  // on the character's leading byte.
  const std::string cut = std::string(254, 'z') + "\xe4\xb8\xad" + "tail";
  const Bytes packed = pack_str(cut);
  EXPECT_EQ(packed[0], 255);
  EXPECT_EQ(str(packed).substr(1), std::string(254, 'z') + "\xe4");
  // A 2-byte character that ends exactly at byte 255 stays.
  const std::string fits = std::string(253, 'z') + "\xc3\xa9" + "more";
  EXPECT_EQ(pack_str(fits)[0], 255);
  // Index 0 is the length byte and 1 to 253 hold the z's, so the two-byte character fills 254 and
  // 255, the last places of the field.
  EXPECT_EQ(str(pack_str(fits)).substr(254), "\xc3\xa9");
}

TEST(Identity, DevIdentityLayout) {
  const std::string dev(DEV_IDENTITY.begin(), DEV_IDENTITY.end());
  EXPECT_EQ(dev.size(), 68u);
  EXPECT_EQ(dev.substr(0, 4), std::string(4, '\0'));
  EXPECT_EQ(dev.substr(4, 8), "KS2CLNT0");
  EXPECT_EQ(dev.substr(12, 32), "plain-harness-pad-marker-7342-ab");
  EXPECT_EQ(dev.substr(44), std::string(24, '\0'));
}

TEST(Identity, DerivedFromTheTrimmedLowerCasedName) {
  const Identity a = derive_identity("  Alice \t");
  EXPECT_EQ(a, derive_identity("alice"));
  EXPECT_NE(a, derive_identity("bob"));
  const std::string s(a.begin(), a.end());
  EXPECT_EQ(s.substr(0, 4), std::string(4, '\0'));
  EXPECT_EQ(s.substr(4, 8), "KS2CLNT0");
  // A SHA-256 in hex has 64 digits and 56 are kept, so that 4 + 8 + 56 gives the same 68 bytes as
  // the dev identity.
  EXPECT_EQ(s.substr(12), core::crypto::sha256_hex("alice").substr(0, 56));
  for (char c : s.substr(12)) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << c;
  // Full Unicode lower-casing.
  EXPECT_EQ(derive_identity("\xc3\x89MILE"), derive_identity("\xc3\xa9mile"));
}

TEST(Identity, BlankNamesGiveTheDevIdentity) {
  EXPECT_EQ(derive_identity(""), DEV_IDENTITY);
  EXPECT_EQ(derive_identity(" \t\n "), DEV_IDENTITY);
  EXPECT_EQ(derive_identity(std::nullopt), DEV_IDENTITY);
}

TEST(Hello, BodyIsFourFixedBytes) {
  EXPECT_EQ(Bytes(HELLO_BODY.begin(), HELLO_BODY.end()), (Bytes{0x01, 0x00, 0x31, 0x00}));
}

TEST(ShortText, ReadsWhatIsThereAndReplacesBadBytes) {
  struct Case {
    Bytes body;
    std::string text;
    std::size_t pos;
  };
  const Case cases[] = {
      {{3, 'a', 'b', 'c', 'z'}, "abc", 4},
      {{20, 'a', 'b', 'c', 'd', 'e'}, "abcde", 6},  // length past the end: what is there
      {{0}, "", 1},
      {{2, 0xff, 'a'},
       "\xef\xbf\xbd"
       "a",
       3},  // a bad byte becomes U+FFFD
  };
  // The position counts the length byte too: a length of 20 with five letters after it stops at 6,
  // the end of the body.
  for (const Case& c : cases) {
    core::ByteReader r(c.body);
    EXPECT_EQ(read_short_text(r), c.text);
    EXPECT_EQ(r.pos(), c.pos);
  }
  // A length that is too large is tolerated, but a body without even the length byte throws.
  core::ByteReader empty(core::ByteView{});
  EXPECT_THROW(read_short_text(empty), core::DecodeError);
}

TEST(RequestArguments, EachPolicyOnItsEdges) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(clamp_u16(12.9), 12);
  EXPECT_EQ(clamp_u16(-5.7), 0);
  EXPECT_EQ(clamp_u16(70000), 65535);
  EXPECT_EQ(clamp_u16(nan), 0);
  EXPECT_EQ(clamp_u16(-inf), 0);
  EXPECT_EQ(floor_u32(-3, "x"), 0u);
  // The value is floored before the range check: 4294967295.9 becomes the largest 32-bit number
  // and passes, while 4294967296.0 is one too many and throws.
  EXPECT_EQ(floor_u32(4294967295.9, "x"), 4294967295u);
  EXPECT_THROW(floor_u32(4294967296.0, "x"), core::ValueError);
  EXPECT_THROW(floor_u32(nan, "x"), core::ValueError);
  EXPECT_THROW(floor_u32(inf, "x"), core::ValueError);
  EXPECT_EQ(exact_u32(0, "id"), 0u);
  EXPECT_THROW(exact_u32(-1, "id"), core::ValueError);
  EXPECT_THROW(exact_u32(1LL << 32, "id"), core::ValueError);
}

}  // namespace
}  // namespace ks2::client::net::session
