// The short strings of the account messages read back, whole or cut short.
#include "rules/account/wire.h"

#include <gtest/gtest.h>

#include <functional>

namespace ks2::rules::account {
namespace {

// unpack_strs takes the number of strings from its caller, as the body does not hold it. Each
// string is one length byte followed by that many bytes.
TEST(AccountWire, UnpackStrs) {
  struct Case {
    core::Bytes body;
    std::size_t count;
    std::optional<std::vector<std::string>> want;
  };
  // Too few bytes for the strings asked give nothing, never a partial list: {3, a, b, c} holds one
  // string, so asking for two fails. Bytes left over are ignored, as in {2, a, b, c}, which gives
  // "ab". A lone 0xC3 is half a UTF-8 character and becomes the replacement character EF BF BD,
  // while C3 A9 is whole and stays as it is.
  const Case cases[] = {
      {{}, 0, std::vector<std::string>{}},
      {{3, 'a', 'b', 'c'}, 1, std::vector<std::string>{"abc"}},
      {{3, 'a', 'b', 'c'}, 2, std::nullopt},
      {{5, 'a', 'b'}, 1, std::nullopt},
      {{2, 'a', 'b', 'c'}, 1, std::vector<std::string>{"ab"}},
      {{0}, 1, std::vector<std::string>{""}},
      {{}, 1, std::nullopt},
      {{1, 'x', 0, 2, 'y', 'z'}, 3, std::vector<std::string>{"x", "", "yz"}},
      {{1, 0xc3}, 1, std::vector<std::string>{"\xef\xbf\xbd"}},  // cut inside a character
      {{2, 0xc3, 0xa9}, 1, std::vector<std::string>{"\xc3\xa9"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(unpack_strs(c.body, c.count), c.want) << c.body.size() << "/" << c.count;
}

// One length byte can say 255 at most, so pack_str cuts a 300-byte text to its first 255 bytes and
// does not fail.
TEST(AccountWire, PackedStringsReadBack) {
  const std::string long_text(300, 'q');
  core::Bytes body = pack_str("Alice");
  const core::Bytes more = pack_str(long_text);
  // The second string starts right behind the first. Had the length byte and the bytes written
  // disagreed, the second would not read back.
  body.insert(body.end(), more.begin(), more.end());
  const auto got = unpack_strs(body, 2);
  ASSERT_TRUE(got);
  EXPECT_EQ((*got)[0], "Alice");
  EXPECT_EQ((*got)[1], long_text.substr(0, 255));
}

// Each account request writes its fields in order as short strings, reads back the same,
// and reads as nothing when the body ends before its last field is whole.
TEST(AccountWire, RequestsRoundTripAndLayout) {
  const LoginRequest login{"ann", "pw", "1.3.20.1", "en", "dev"};
  const RegisterRequest registration{"ann", "a@b.c", "pw", "dev"};
  const VerifyRequest verify{"ann", "12345678"};
  const CodeAsk ask{"ann"};
  const ResetRequest reset{"ann", "12345678", "new"};
  struct Case {
    const char* what;
    core::Bytes body;
    core::Bytes layout;
    // The lambdas refer to the samples above by reference, which holds because the table and the
    // samples live in the same test body.
    std::function<bool(core::ByteView)> reads_back;
    std::function<bool(core::ByteView)> reads_nothing;
  };
  const Case cases[] = {
      {"log-in",
       login_request_body(login),
       {3,   'a', 'n', 'n', 2, 'p', 'w', 8, '1', '.', '3', '.',
        '2', '0', '.', '1', 2, 'e', 'n', 3, 'd', 'e', 'v'},
       [&](core::ByteView b) { return read_login_request(b) == login; },
       [](core::ByteView b) { return !read_login_request(b); }},
      {"registration",
       register_request_body(registration),
       {3, 'a', 'n', 'n', 5, 'a', '@', 'b', '.', 'c', 2, 'p', 'w', 3, 'd', 'e', 'v'},
       [&](core::ByteView b) { return read_register_request(b) == registration; },
       [](core::ByteView b) { return !read_register_request(b); }},
      {"verification",
       verify_request_body(verify),
       {3, 'a', 'n', 'n', 8, '1', '2', '3', '4', '5', '6', '7', '8'},
       [&](core::ByteView b) { return read_verify_request(b) == verify; },
       [](core::ByteView b) { return !read_verify_request(b); }},
      {"code ask",
       code_ask_body(ask),
       {3, 'a', 'n', 'n'},
       [&](core::ByteView b) { return read_code_ask(b) == ask; },
       [](core::ByteView b) { return !read_code_ask(b); }},
      {"password reset",
       reset_request_body(reset),
       {3, 'a', 'n', 'n', 8, '1', '2', '3', '4', '5', '6', '7', '8', 3, 'n', 'e', 'w'},
       [&](core::ByteView b) { return read_reset_request(b) == reset; },
       [](core::ByteView b) { return !read_reset_request(b); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.body, c.layout);
    EXPECT_TRUE(c.reads_back(c.body));
    // Tries each cut from the empty body up to one byte short. The code ask's 4 bytes, for
    // example, are read at lengths 0 to 3, so a cut on a field's border is refused like one inside
    // a field.
    for (std::size_t n = 0; n < c.body.size(); ++n)
      EXPECT_TRUE(c.reads_nothing(core::ByteView(c.body.data(), n))) << n;
  }
}

// The identity frame carries the blob as it is.
TEST(AccountWire, IdentityBody) {
  const Identity id = derive_identity("ann");
  // The frame has no length byte in front, unlike the strings above: the body is the identity's
  // bytes and nothing more.
  EXPECT_EQ(identity_body(id), core::Bytes(id.begin(), id.end()));
  EXPECT_EQ(identity_body({}), core::Bytes(IDENTITY_LEN, 0));
}

}  // namespace
}  // namespace ks2::rules::account
