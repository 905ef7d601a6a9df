// The gem service's bodies byte for byte, and the readers on short, long and hostile bodies.
#include "rules/gems/wire.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "tests/support/hex_bytes.h"

namespace ks2::rules::gems {
namespace {

using core::Json;
using test::bytes_of;
using test::hex_of;

// A request is five little-endian 32-bit words: the service, a second number and three item
// places. Unused places hold ffffffff and items past the third are dropped. The reader needs all
// 20 bytes, skips unused places wherever they stand and ignores what follows.
TEST(GemWire, RequestBodies) {
  const std::vector<std::int64_t> none, one{5}, five{1, 2, 3, 4, 5};
  EXPECT_EQ(hex_of(request_body(SERVICE_CONVERT, 77, one)), "040000004d00000005000000ffffffffffffffff");
  EXPECT_EQ(hex_of(request_body(1, 2, none)), "0100000002000000ffffffffffffffffffffffff");
  EXPECT_EQ(hex_of(request_body(1, 2, five)), "0100000002000000010000000200000003000000");
  const std::vector<std::int64_t> negative{-1};
  // As an unsigned word -1 would be ffffffff, the same as an unused place, so the writer has to
  // refuse it.
  EXPECT_THROW(request_body(1, 2, negative), core::ValueError);
  EXPECT_THROW(request_body(-1, 2, none), core::ValueError);

  EXPECT_EQ(parse_request(bytes_of("01000000020000000300000004000000")), std::nullopt);
  EXPECT_EQ(parse_request(bytes_of("0400000005000000ffffffff07000000ffffffff"
                                   "aabbccdd")),
            (Request{4, 5, {7}}));
  EXPECT_EQ(parse_request(request_body(2, 31, five)), (Request{2, 31, {1, 2, 3}}));
}

// SERVICES and SERVICE_NAMES are separate lists that must keep the same length and order; a
// service added to one needs its partner at the same index.
TEST(GemWire, TheServicesAreTheNamedOnesInOrder) {
  ASSERT_EQ(SERVICES.size(), SERVICE_NAMES.size());
  for (std::size_t i = 0; i < SERVICES.size(); ++i) {
    EXPECT_EQ(SERVICES[i], SERVICE_NAMES[i].second) << SERVICE_NAMES[i].first;
    const std::vector<std::int64_t> one{5};
    EXPECT_EQ(parse_request(request_body(SERVICES[i], 9, one))->service, SERVICES[i]);
  }
}

// Four 32-bit words come first, then the text with a closing zero byte. The last word may be -1,
// but a negative first word is refused.
TEST(GemWire, ResultBodies) {
  EXPECT_EQ(hex_of(result_body(GEM_REFUSED, 1, 0, -1, "That is not a gem.")),
            "020000000100000000000000ffffffff"
            "54686174206973206e6f7420612067656d2e"
            "00");
  // 16 bytes of words, 4 of text and the zero make 21: the two-byte accented letter becomes a
  // single question mark.
  EXPECT_EQ(result_body(GEM_OK, 1, 5, 0, "caf\xc3\xa9").size(), 21u);
  EXPECT_EQ(parse_result(result_body(GEM_OK, 1, 5, 0, "caf\xc3\xa9"))->text, "caf?");
  // The explicit length 5 matters, because a plain literal would end at its inner zero and never
  // test the cut.
  EXPECT_EQ(parse_result(result_body(GEM_OK, 1, 5, 0, std::string("ab\0cd", 5)))->text, "ab");
  // The reader accepts text without a closing zero and turns the non-ASCII byte e9 into U+FFFD.
  // Sixteen bytes are enough for an empty text, fifteen are not.
  EXPECT_EQ(parse_result(bytes_of("000000000a000000030000000400000041e9")),
            (Result{0, 10, 3, 4, "A\xef\xbf\xbd"}));
  EXPECT_EQ(parse_result(bytes_of("00000000010000000200000003000000")), (Result{0, 1, 2, 3, ""}));
  EXPECT_EQ(parse_result(bytes_of("000000000100000002000000030000")), std::nullopt);
  EXPECT_THROW(result_body(GEM_OK, 1, 0, 0, std::string(70000, 'x')), core::ValueError);
  EXPECT_THROW(result_body(-1, 1, 0, 0, ""), core::ValueError);
}

// After a row count, each row is a place and three gems, 16 bytes in all.
TEST(GemWire, SocketsBodies) {
  const Json bag = {
      {"10", {{"type", 700}, {"gems", {34001, 34002}}}}, {"2", {{"gems", {34003}}}}, {"5", {{"type", 701}}}};
  const Json worn = {{"necklace", {35001}}, {"ring", Json::array()}, {"tail", {34005}}};
  const core::Bytes body = sockets_body(bag, worn);
  // Bag rows go by number, so 2 precedes 10 although the string keys sort the other way. Bag slot
  // 5, the empty ring and the unknown `tail` produce no row. The necklace is place 0x1004.
  EXPECT_EQ(hex_of(body),
            "03000000"
            "02000000d384000000000000"
            "00000000"
            "0a000000d1840000d2840000"
            "00000000"
            "04100000b988000000000000"
            "00000000");
  EXPECT_EQ(hex_of(sockets_body({{"3", {{"gems", {34001}}}}})),
            "0100000003000000d1840000"
            "0000000000000000");
  EXPECT_EQ(hex_of(sockets_body(Json::object())), "00000000");
  EXPECT_EQ(hex_of(sockets_body({{"0", {{"gems", {1, 2, 3, 4}}}}})),
            "01000000000000000100000002000000"
            "03000000");
  const auto [bag_back, worn_back] = parse_sockets(body);
  EXPECT_EQ(bag_back,
            (std::map<std::uint32_t, std::vector<std::uint32_t>>{{2, {34003}}, {10, {34001, 34002}}}));
  EXPECT_EQ(worn_back, (std::map<std::string, std::vector<std::uint32_t>>{{"necklace", {35001}}}));
  EXPECT_THROW(sockets_body({{"x", {{"gems", {1}}}}}), core::ValueError);
  EXPECT_THROW(sockets_body({{"-1", {{"gems", {1}}}}}), core::ValueError);
  Json huge = Json::object();
  // 5000 rows of 16 bytes and the count come to 80004 bytes.
  for (int slot = 0; slot < 5000; ++slot) huge[std::to_string(slot)] = {{"gems", {34001}}};
  EXPECT_THROW(sockets_body(huge), core::ValueError) << "a body past one frame is refused, never cut";
}

// The count is only a claim: the reader takes no more whole rows than the bytes hold, so ffffffff
// with nothing behind it yields no rows.
TEST(GemWire, SocketsReader) {
  const auto words = [](std::initializer_list<std::uint32_t> ws, std::size_t extra = 0) {
    core::ByteWriter w;
    for (std::uint32_t v : ws) w.u32(v);
    for (std::size_t i = 0; i < extra; ++i) w.u8(0);
    return w.take();
  };
  EXPECT_TRUE(parse_sockets(bytes_of("010000")).first.empty());
  // A count of 5 over two whole rows and ten more bytes: two rows.
  EXPECT_EQ(parse_sockets(words({5, 1, 1, 0, 0, 2, 2, 0, 0}, 10)).first.size(), 2u);
  EXPECT_TRUE(parse_sockets(words({0xFFFFFFFF})).first.empty());
  // Place 4097 is the helmet, and its zeros around 34001 are skipped. 4103 matches no worn slot
  // and is dropped, while 4095 is still a bag slot.
  const auto places =
      parse_sockets(words({4, 4097, 0, 34001, 0, 4103, 1, 0, 0, 4095, 1, 0, 0, 4095, 0, 0, 0}));
  EXPECT_EQ(places.second, (std::map<std::string, std::vector<std::uint32_t>>{{"helmet", {34001}}}));
  EXPECT_EQ(places.first, (std::map<std::uint32_t, std::vector<std::uint32_t>>{{4095, {}}}))
      << "a later row replaces an earlier one; all zero is an empty list";
}

}  // namespace
}  // namespace ks2::rules::gems
