/*
 * Pins the byte layout of rumor votes and lists by building bodies, comparing them with
 * hand-written little-endian words and parsing them back. Truncated input and false row counts are
 * then fed to the parsers, which must keep to the bytes that are really there.
 */
#include "rules/rumors/wire.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "rules/rumors/rumors.h"
#include "tests/support/hex_bytes.h"

namespace ks2::rules::rumors {
namespace {

core::Bytes u32s(std::initializer_list<std::uint32_t> words) {
  core::ByteWriter w;
  for (std::uint32_t v : words) w.u32(v);
  return w.take();
}

TEST(RumorWire, VoteRequest) {
  const core::Bytes body = request_body(7, 22001, true, 154);
  // Five 32-bit words make 20 bytes: 22001 is 0x55F1, hence f1550000, and the flag travels as a
  // whole word before 154.
  EXPECT_EQ(body, test::bytes_of("0100000007000000f1550000010000009a000000"));
  EXPECT_EQ(request_body(7, 22001, false, 0), u32s({1, 7, 22001, 0, 0}));
  EXPECT_EQ(parse_request(core::ByteView(body)), (Vote{1, 7, 22001, 154, true}));
  // One byte short of the 20 is refused as a whole, not parsed in part.
  EXPECT_EQ(parse_request(core::ByteView(body).first(19)), std::nullopt);
  // Neither -1 nor 2^32 fits an unsigned 32-bit word, so building throws instead of wrapping.
  EXPECT_THROW(request_body(-1, 22001, true, 0), core::ValueError);
  EXPECT_THROW(request_body(1, 0x100000000LL, true, 0), core::ValueError);
}

TEST(RumorWire, ListBodyAndNameField) {
  EXPECT_EQ(body(CODE_LIST, {}), core::Bytes(8, 0));
  EXPECT_EQ(parse(core::ByteView(body(CODE_LIST, {}))),
            (std::pair<std::uint32_t, std::vector<Hearable>>{0, {}}));
  struct Case {
    std::string name;
    std::string kept;
    std::size_t nuls;
  };
  const std::string han = "\u4e2d";  // two GBK bytes
  std::string eight, seven;
  for (int i = 0; i < 8; ++i) eight += han;
  for (int i = 0; i < 7; ++i) seven += han;
  // The name field has 16 bytes and the last stays NUL. Eight two-byte characters would fill it,
  // and a cut at 15 would split one, so seven remain (14 bytes) with two NULs.
  for (const Case& c :
       {Case{"ABCDEFGHIJKLMNO", "ABCDEFGHIJKLMNO", 1}, Case{"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNO", 1},
        Case{eight, seven, 2}, Case{"Mira", "Mira", 12}}) {
    const core::Bytes b = body(CODE_GONE, {{9, 22003, c.name}});
    ASSERT_EQ(b.size(), 8u + 24u);
    std::size_t nuls = 0;
    // The name starts at 16: 8 bytes of header, then two words of the row.
    for (std::size_t i = 16; i < 32; ++i) nuls += b[i] == 0;
    EXPECT_EQ(nuls, c.nuls) << c.kept;
    const auto [code, rows] = parse(core::ByteView(b));
    EXPECT_EQ(code, CODE_GONE);
    EXPECT_EQ(rows, (std::vector<Hearable>{{9, 22003, c.kept}}));
  }
}

TEST(RumorWire, ListCountsAreBoundedByTheBytes) {
  core::Bytes two = body(CODE_VOTED, {{1, 22001, "A"}, {2, 22002, "B"}});
  // Byte 4 is the low byte of the count, which follows the code word.
  two[4] = 3;  // promises three rows
  EXPECT_EQ(parse(core::ByteView(two)).second.size(), 2u);
  two.insert(two.end(), 4, 0);  // 60 bytes: still two whole rows
  EXPECT_EQ(parse(core::ByteView(two)).second.size(), 2u);
  const core::Bytes huge = u32s({0, 0xFFFFFFFF});
  EXPECT_TRUE(parse(core::ByteView(huge)).second.empty());
  EXPECT_THROW(parse(core::ByteView(huge).first(7)), core::DecodeError);
  // A name that is not GBK decodes with replacement characters; one without NUL uses all 16.
  core::Bytes bad = u32s({0, 1, 5, 22001});
  bad.insert(bad.end(), 16, 0xFF);
  EXPECT_EQ(parse(core::ByteView(bad)).second.at(0).name.find("\uFFFD"), 0u);
}

TEST(RumorWire, OwnRumours) {
  const core::Bytes b = mine_body({{22001, 2, 3}, {22007, 0, 5}});
  EXPECT_EQ(b, u32s({2, 22001, 2, 3, 22007, 0, 5}));
  EXPECT_EQ(parse_mine(core::ByteView(b)), (std::vector<Mine>{{22001, 2, 3}, {22007, 0, 5}}));
  EXPECT_TRUE(parse_mine(core::ByteView(b).first(3)).empty());
  EXPECT_TRUE(parse_mine(core::ByteView(u32s({1}))).empty());
  // The count claims 4294967295 rows, but 12 bytes follow, which is one row of three words.
  EXPECT_EQ(parse_mine(core::ByteView(u32s({0xFFFFFFFF, 1, 2, 3}))), (std::vector<Mine>{{1, 2, 3}}));
  // 20 bytes are the count, one row of 12 and 4 bytes of a second row, which is dropped.
  EXPECT_EQ(parse_mine(core::ByteView(b).first(20)).size(), 1u);
}

}  // namespace
}  // namespace ks2::rules::rumors
