// The board push: built from the board, read back byte by byte.
#include "rules/pvpboard/wire.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "core/text.h"
#include "rules/common/servertime.h"
#include "rules/pvpboard/board.h"
#include "tests/support/hex_bytes.h"
#include "tests/support/temp_dir.h"

namespace ks2::rules::pvpboard {
namespace {

using core::Json;
using test::bytes_of;
using test::hex_of;

// Noon on a Monday: 27 September 2026 is the Sunday before it, and the board files below carry
// that date as their week.
const double MON = static_cast<double>(servertime::to_epoch(2026, 9, 28, 12));

// A name field is one length byte followed by UTF-8 text. The cut counts code points and the
// length byte counts bytes, so the two limits differ for any text beyond ASCII.
TEST(PvpWire, NameFieldCutsCodePoints) {
  struct Case {
    std::string name;
    std::size_t len;
    std::size_t chars;
  };
  std::string forty, four, mixed;
  for (int i = 0; i < 40; ++i) forty += static_cast<char>('a' + i % 26);
  for (int i = 0; i < 33; ++i) four += "\xF0\x9F\x98\x80";
  mixed = std::string(31, 'a') + "\xC3\xA9" + "b";
  // Forty letters are cut to 32 bytes, but 33 four-byte characters are cut to 32 of them, 32 * 4 =
  // 128 bytes. In the mixed name the two-byte character is the 32nd, so 31 + 2 = 33 bytes stay and
  // the "b" goes. The lone FF becomes the three-byte replacement character: 1 + 3 = 4 bytes, 2
  // characters.
  const Case cases[] = {
      {"", 0, 0}, {"Ann", 3, 3}, {forty, 32, 32}, {four, 128, 32}, {mixed, 33, 32}, {"a\xFF", 4, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string f = name_field(c.name);
    // The cast matters for a length of 128, which reads as a negative number where char is signed.
    EXPECT_EQ(static_cast<unsigned char>(f[0]), c.len);
    EXPECT_EQ(f.size(), c.len + 1);
    EXPECT_EQ(core::text::length(f.substr(1)), c.chars);
  }
}

TEST(PvpWire, ParseByteTables) {
  using Rows = std::vector<std::pair<std::uint32_t, std::string>>;
  // A top row pairs points with a name, a last row pairs a place with a name. Rows of a failing
  // case stay empty, since nothing is compared there.
  struct Case {
    std::string name, hex;
    bool fails;
    Rows top, last;
  };
  // Three little-endian 32-bit numbers, 12 bytes in all; each case goes on with the count of the
  // top rows.
  const std::string head =
      "3c000000"
      "05000000"
      "02000000";  // 60 s left, 5 points, place 2
  // A top row is four bytes of points, a length byte and the name; a king row has one byte of
  // place instead. A name running past the end is cut to what is there, so a king of stated length
  // 5 with one byte left reads "A". A number or count that is cut off fails, and so does a row
  // count the bytes can't fill. Bytes after the last king are ignored.
  const Case cases[] = {
      {"empty",
       head + "00000000"
              "00000000",
       false,
       {},
       {}},
      {"16 bytes, no kings", head + "00000000", true, {}, {}},
      {"one of each",
       head + "01000000"
              "0900000002"
              "4162"
              "01000000"
              "0103"
              "436479",
       false,
       {{9, "Ab"}},
       {{1, "Cdy"}}},
      {"trailing bytes",
       head + "00000000"
              "01000000"
              "0100"
              "ffff",
       false,
       {},
       {{1, ""}}},
      {"invalid byte",
       head + "02000000"
              "0100000002"
              "ff41"
              "0200000001"
              "42"
              "00000000",
       false,
       {{1,
         "\xEF\xBF\xBD"
         "A"},
        {2, "B"}},
       {}},
      {"name past the end, then no count of the kings",
       head + "01000000"
              "0700000009"
              "4142",
       true,
       {},
       {}},
      {"king name past the end",
       head + "00000000"
              "01000000"
              "0205"
              "41",
       false,
       {},
       {{2, "A"}}},
      {"under 16", head + "000000", true, {}, {}},
      {"cut in points",
       head + "01000000"
              "0900",
       true,
       {},
       {}},
      {"over-counted top",
       head + "05000000"
              "0900000000",
       true,
       {},
       {}},
      {"huge top count",
       head + "ffffffff"
              "0900000000",
       true,
       {},
       {}},
      {"cut before a king length",
       head + "00000000"
              "01000000"
              "01",
       true,
       {},
       {}},
      {"over-counted kings",
       head + "00000000"
              "ffffffff"
              "0100",
       true,
       {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const core::Bytes b = bytes_of(c.hex);
    if (c.fails) {
      EXPECT_THROW(parse(b), core::DecodeError);
      continue;
    }
    const BoardPush p = parse(b);
    EXPECT_EQ(p.left, 60u);
    EXPECT_EQ(p.points, 5u);
    EXPECT_EQ(p.place, 2u);
    EXPECT_EQ(p.top, c.top);
    EXPECT_EQ(p.last, c.last);
  }
}

class PvpBodyTest : public ::testing::Test {
 protected:
  // Declared before path, because members are initialised in order and path is built from it.
  test::TempDir dir;
  fs::path path = dir / "pvp_board.json";
};

TEST_F(PvpBodyTest, EmptyBoardForAViewer) {
  Board b(path);
  const core::Bytes body = b.body(std::nullopt, MON);
  // Five 32-bit numbers: time left, points, place and two zero counts.
  ASSERT_EQ(body.size(), 20u);
  const BoardPush p = parse(body);
  // Monday noon to midnight is 12 hours, then five whole days, Tuesday to Saturday: the week ends
  // as Sunday begins.
  EXPECT_EQ(p.left, 5u * 86400 + 12 * 3600);
  EXPECT_EQ(p.points, 0u);
  EXPECT_TRUE(p.top.empty() && p.last.empty());
}

TEST_F(PvpBodyTest, TopTenAndTheCharactersOwnPlace) {
  Json rows = Json::object();
  // Points fall from 99 to 75 as the id rises, so character i stands at place i.
  for (int i = 1; i <= 25; ++i)
    rows[std::to_string(i)] = Json{{"points", 100 - i}, {"name", "P" + std::to_string(i)}, {"at", 1.0}};
  // The second king has no name and must come back as an empty one, not be dropped.
  dir.write("pvp_board.json", Json{{"week", "2026-09-27"},
                                   {"rows", rows},
                                   {"last", {{{"place", 1}, {"name", "K\xC3\xA9"}}, {{"place", 2}}}}}
                                  .dump());
  Board b(path);
  const BoardPush p = parse(b.body(11, MON));
  EXPECT_EQ(p.points, 89u);
  // Place 11 lies outside the rows shown, so it can't have been taken from the top list.
  EXPECT_EQ(p.place, 11u);
  ASSERT_EQ(p.top.size(), TOP_SHOWN);
  EXPECT_EQ(p.top.front(), (std::pair<std::uint32_t, std::string>{99, "P1"}));
  EXPECT_EQ(p.top.back(), (std::pair<std::uint32_t, std::string>{90, "P10"}));
  EXPECT_EQ(p.last, (std::vector<std::pair<std::uint32_t, std::string>>{{1, "K\xC3\xA9"}, {2, ""}}));
  // Character 99 has no row; place 0 means not on the board.
  EXPECT_EQ(parse(b.body(99, MON)).place, 0u);
}

TEST_F(PvpBodyTest, ExactBytes) {
  dir.write("pvp_board.json", R"({"week": "2026-09-27", "rows": {"4": {"points": 9, "name": "Ab"}},
      "last": [{"place": 1, "name": "Cdy"}]})");
  Board b(path);
  // One minute before the week ends, which gives the 60 seconds (3c) in the first field.
  const double saturday_last_minute = static_cast<double>(servertime::to_epoch(2026, 10, 3, 23, 59));
  EXPECT_EQ(hex_of(b.body(4, saturday_last_minute)),
            "3c000000"
            "09000000"
            "01000000"
            "01000000"
            "0900000002"
            "4162"
            "01000000"
            "0103"
            "436479");
}

}  // namespace
}  // namespace ks2::rules::pvpboard
