// The Holy service request and the lines push, byte for byte, and the push's reader on
// short, odd and hostile bodies.
#include "rules/holy/wire.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "rules/crafting_wire.h"
#include "tests/rules/holy/fixture.h"
#include "tests/support/hex_bytes.h"

namespace ks2::rules::holy {
namespace {

using core::Bytes;
using core::Json;
using ks2::test::bytes_of;
using ks2::test::hex_of;

// Packs words the way the wire does, low byte first: 301, which is 0x12D, becomes 2d 01 00 00.
Bytes u32s(std::initializer_list<std::uint32_t> words) {
  core::ByteWriter w;
  for (const std::uint32_t v : words) w.u32(v);
  return w.take();
}

// A request is seven 32-bit words: the operation, two numbers and four item slots. Slots that are
// not given are filled with FFFFFFFF, and the reader leaves those out again, so two slots go in
// and two come back.
TEST(HolyRequest, BuildsAndReadsTheTwentyEightBytes) {
  const std::int64_t slots[] = {12, 13};
  const Bytes body = request_body(301, 7, slots);
  EXPECT_EQ(hex_of(body), "000000002d010000070000000c0000000d000000ffffffffffffffff");
  EXPECT_EQ(parse_request(body), (Request{ROLL, 301, 7, {12, 13}}));

  const Bytes upgrade = request_body(301, 7, {}, UPGRADE);
  // Two hex digits make a byte, so position 24 is byte 12, just past the three leading words. The
  // 32 digits after it are the four slots, all unused.
  EXPECT_EQ(hex_of(upgrade).substr(24), std::string(32, 'f'));
  EXPECT_EQ(parse_request(upgrade)->item_slots, std::vector<std::uint32_t>{});
  // There is room for four slots, so the fifth is cut off without an error.
  const std::int64_t five[] = {1, 2, 3, 4, 5};
  EXPECT_EQ(parse_request(request_body(1, 2, five))->item_slots, (std::vector<std::uint32_t>{1, 2, 3, 4}));
  // As a 32-bit word, -1 would be the same FFFFFFFF that marks an unused slot, so it is refused
  // instead of being sent as that.
  const std::int64_t negative[] = {-1};
  EXPECT_THROW(request_body(1, 2, negative), core::ValueError);
  // One past the 32-bit range would be cut to 0 if it were narrowed, so this throws too.
  EXPECT_THROW(request_body(1LL << 32, 2, {}), core::ValueError);

  // The reader needs the three leading words and at least three slots, 24 bytes. A fourth slot
  // counts only when all its bytes are there, so 27 bytes still give three, and bytes after the
  // 28th are ignored.
  const struct {
    std::size_t size;
    std::optional<std::size_t> slots;
  } cuts[] = {{23, std::nullopt}, {24, 3}, {27, 3}, {28, 4}, {30, 4}};
  // Eight words make 32 bytes, enough to cut the longest case from. The value is named because the
  // views taken in the loop point into it.
  Bytes padded = u32s({0, 1, 2, 10, 11, 12, 13, 0});
  for (const auto& c : cuts) {
    const auto r = parse_request(core::ByteView(padded).first(c.size));
    EXPECT_EQ(r ? std::optional<std::size_t>(r->item_slots.size()) : std::nullopt, c.slots) << c.size;
  }
  // An unused slot in the middle is skipped and reading goes on, so the 7 behind it is kept.
  EXPECT_EQ(parse_request(u32s({0, 1, 2, 5, gems::EMPTY_SLOT, 7}))->item_slots,
            (std::vector<std::uint32_t>{5, 7}));
}

TEST(HolyLines, TheWorkedPushByteForByte) {
  const Json inv{{"5",
                  {{"holy", Json::parse(R"({"base":[["b","str",14]],"fixed":[],"rolled":[["n","fire",8]],)"
                                        R"("need":"vit"})")}}}};
  const Bytes body = lines_body(inv, nullptr);
  // Read in words: one row; slot 5 with 1 base, 0 fixed and 1 rolled line; kind 0 ("b"), key 5
  // ("str"), value 14; kind 1 ("n"), key 45 ("fire"), value 8; no rainbow slots; then one need,
  // slot 5 with code 2 for "vit".
  const std::string hex =
      "01000000"
      "05000000010000000000000001000000"
      "00000000050000000e000000"
      "010000002d00000008000000"
      "00000000"
      "010000000500000002000000";
  EXPECT_EQ(hex_of(body), hex);
  const auto [bag, worn] = parse_lines(body);
  EXPECT_EQ(bag.size(), 1u);
  EXPECT_EQ(bag.at(5).dump(),
            R"({"base":[["b","str",14]],"fixed":[],"rolled":[["n","fire",8]],"need":"vit"})");
  EXPECT_TRUE(worn.empty());

  // With nothing to send, the body is still three zero counts, for rows, rainbow slots and needs:
  // 12 bytes or 24 hex digits.
  EXPECT_EQ(hex_of(lines_body(Json::object(), Json::object())), std::string(24, '0'));
  // Under four bytes there is not even a row count, so both maps come back empty.
  for (std::size_t n = 0; n < 4; ++n) {
    const auto [b, w] = parse_lines(core::ByteView(body).first(n));
    EXPECT_TRUE(b.empty() && w.empty()) << n;
  }
}

TEST(HolyLines, WornPiecesMeleeLinesPairsAndStrikes) {
  // The wire has only three groups of lines, so "pair" and "melee" lines travel in the base group,
  // with the pair ahead of the item's own base lines. After reading they can no longer be told
  // apart from base lines.
  const Json inv{
      {"10",
       {{"holy",
         {{"pair", Json::parse(R"([["b","res_fire",5],["b","res_dark",5]])")},
          {"base", Json::parse(R"([["b","str",3]])")}}}}},
      {"9", {{"holy", {{"rainbow", true}, {"melee", Json::parse(R"([["b","res_physical",12]])")}}}}},
      {"8", {{"holy", Json::object()}}},
      {"7", 5}};
  // Only the armor yields a row: "bangle" is null, and "tail" is not a place on the doll.
  const Json worn{{"armor",
                   {{"fixed", Json::parse(R"([["b","vit",17]])")},
                    {"melee", Json::parse(R"([["b","res_physical",19]])")},
                    {"need", "dex"}}},
                  {"bangle", nullptr},
                  {"tail", {{"base", Json::parse(R"([["b","str",1]])")}}}};
  const Bytes body = lines_body(inv, worn);
  const auto [bag, out] = parse_lines(body);
  // Numeric order: 9 before 10; the empty doc and the entry that is no record are not sent.
  EXPECT_EQ(core::load_u32(body.data()), 3u);
  // The first row's slot follows the count at offset 4. Compared as text, "10" would come before
  // "9", so the order needs the keys as numbers. The count of 3 is those two slots plus the armor.
  EXPECT_EQ(core::load_u32(body.data() + 4), 9u);
  EXPECT_EQ(bag.at(9).dump(), R"({"base":[["b","res_physical",12]],"fixed":[],"rolled":[],"rainbow":true})");
  EXPECT_EQ(bag.at(10).dump(),
            R"({"base":[["b","res_fire",5],["b","res_dark",5],["b","str",3]],"fixed":[],"rolled":[]})");
  EXPECT_EQ(out.size(), 1u);
  EXPECT_EQ(out.at("armor").dump(),
            R"({"base":[["b","res_physical",19]],"fixed":[["b","vit",17]],"rolled":[],"need":"dex"})");
}

// A line the push cannot code is left out (and logged), not sent as something else.
TEST(HolyLines, LinesWithoutACodeAreLeftOut) {
  // Of the five lines, "x" is no kind, "luck" has no index, 4294967296 does not fit 32 bits and
  // the last has no key or value. The good one in the middle shows that a bad line does not end
  // the list.
  const Json inv{{"3",
                  {{"holy",
                    {{"base", Json::parse(R"([["x","str",1],["b","luck",2],["b","str",3],)"
                                          R"(["b","atk",4294967296],["b"]])")}}}}}};
  const auto [bag, worn] = parse_lines(lines_body(inv, nullptr));
  EXPECT_EQ(bag.at(3)["base"].dump(), R"([["b","str",3]])");
  // Codes run from 1, so "int" is 4. An unknown need and a missing record both give 0.
  EXPECT_EQ(need_code(Json{{"need", "int"}}), 4u);
  EXPECT_EQ(need_code(Json{{"need", "luck"}}), 0u);
  EXPECT_EQ(need_code(nullptr), 0u);
}

// At three words a line, 6000 lines take 72,000 bytes. The writer throws instead of sending a
// shortened list.
TEST(HolyLines, ABodyPastOneFrameIsRefused) {
  Json many = Json::array();
  for (int i = 0; i < 6000; ++i) many.push_back(Json::array({"b", "str", i}));
  EXPECT_THROW(lines_body(Json{{"1", {{"holy", {{"base", many}}}}}}, nullptr), core::ValueError);
}

TEST(HolyLines, TheReaderKeepsToTheBytesItHas) {
  using core::ByteWriter;
  ByteWriter w;
  w.u32(5);
  // Slot 2 has one base line. Kind code 3 is unknown and reads as "b", key index 60 is past the 52
  // keys and reads as an empty name, and the value is taken as signed, giving -2.
  w.u32(2).u32(1).u32(0).u32(0).u32(3).u32(60).u32(
      static_cast<std::uint32_t>(-2));              // kind code 3, key index 60
  w.u32(gems::WORN_BASE + 7).u32(0).u32(0).u32(0);  // past the doll: dropped
  w.u32(gems::WORN_BASE + 6).u32(0).u32(0).u32(0);  // the ring
  w.u32(3).u32(1).u32(0).u32(0).u32(0).u32(5).u32(1);
  w.u32(3).u32(1).u32(0).u32(0).u32(1).u32(45).u32(3);  // a later row for the same slot wins
  // The rainbow list marks only slots that have a row. The ring gets the flag, while 99 and the
  // place past the doll create nothing.
  w.u32(3).u32(gems::WORN_BASE + 6).u32(99).u32(gems::WORN_BASE + 7);
  // Four needs as slot and code: code 0 and code 5 name no stat, slot 77 has no row, and only the
  // ring's code 4 takes hold, as "int".
  w.u32(4).u32(2).u32(0).u32(2).u32(5).u32(77).u32(2).u32(gems::WORN_BASE + 6).u32(4);
  const auto [bag, worn] = parse_lines(w.take());
  EXPECT_EQ(bag.size(), 2u);
  EXPECT_EQ(bag.at(2).dump(), R"({"base":[["b","",-2]],"fixed":[],"rolled":[]})");
  EXPECT_EQ(bag.at(3).dump(), R"({"base":[["n","fire",3]],"fixed":[],"rolled":[]})");
  EXPECT_EQ(worn.size(), 1u);
  EXPECT_EQ(worn.at("ring").dump(), R"({"base":[],"fixed":[],"rolled":[],"rainbow":true,"need":"int"})");

  // Cut short inside a row: the lines read so far, split by the counts.
  ByteWriter cut;
  // The row promises one line in each group, but the bytes end after the first line and two words
  // of the second. The whole line goes to base, and the half line is dropped.
  cut.u32(1).u32(5).u32(1).u32(1).u32(1).u32(0).u32(5).u32(14).u32(1).u32(45);
  const auto [short_bag, short_worn] = parse_lines(cut.take());
  EXPECT_EQ(short_bag.at(5).dump(), R"({"base":[["b","str",14]],"fixed":[],"rolled":[]})");
  // Counts near the top of the range are summed without wrapping and never reserved.
  const auto [huge, none] = parse_lines(u32s({0xFFFFFFFF, 1, 0xFFFFFFFF, 0xFFFFFFFF, 2, 0, 5, 14}));
  // Added in 32 bits, the three line counts 0xFFFFFFFF, 0xFFFFFFFF and 2 would wrap to exactly 0
  // and no line would be read. That the one line present comes back shows that the sum is wider.
  EXPECT_EQ(huge.at(1)["base"].size(), 1u);
  EXPECT_TRUE(none.empty());
}

// The body ends right after its rows, without the rainbow and need lists. The reader takes both as
// empty and keeps the lines.
TEST(HolyLines, ABodyWithoutTailsCarriesNoFlags) {
  const auto [bag, worn] = parse_lines(u32s({1, 4, 1, 0, 0, 0, 5, 14}));
  EXPECT_EQ(bag.at(4).dump(), R"({"base":[["b","str",14]],"fixed":[],"rolled":[]})");
}

}  // namespace
}  // namespace ks2::rules::holy
