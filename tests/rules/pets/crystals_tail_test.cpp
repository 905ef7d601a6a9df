// The stone tail of the pet row and the bag-stones block.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "core/error.h"
#include "rules/pets/crystals.h"

namespace ks2::rules::petres {
namespace {

using Bytes = core::Bytes;

// Takes ints so that byte tables need no cast on each figure; a figure above 255 would keep only
// its low byte.
Bytes bytes(std::initializer_list<int> list) {
  Bytes out;
  for (int b : list) out.push_back(static_cast<std::uint8_t>(b));
  return out;
}

// A null "direct" leaves the key out, so a case can tell a stone without the key from one that
// says false. Lines have to come in as Json::array pairs, because a braced list of string-led
// pairs builds an object, as it does for s here.
Json stone(Json lines, Json grade = 9, Json perfect = false, Json direct = nullptr) {
  Json s{{"grade", grade}, {"lines", lines}, {"perfect", perfect}};
  if (!direct.is_null()) s["direct"] = direct;
  return s;
}

// Row i is the eight bytes at 4 + 8 * i, after the four-byte count: row 2 is bytes 20 to 27.
Bytes row(const Bytes& tail, std::size_t i) {
  return Bytes(tail.begin() + 4 + 8 * static_cast<long>(i), tail.begin() + 12 + 8 * static_cast<long>(i));
}

TEST(StoneTail, EmptyPets) {
  const Json no_stones = Json::object();
  // A null pet and a pet without "stones" must both give a tail of full length, since the reader
  // takes nothing from a shorter one.
  for (const Json* pet : {static_cast<const Json*>(nullptr), &no_stones}) {
    const Bytes tail = pack_pet_stones(pet);
    EXPECT_EQ(tail, Bytes(STONES_TAIL, 0));
    EXPECT_TRUE(unpack_pet_stones(tail, 0).empty());
  }
}

TEST(StoneTail, RowsByteForByte) {
  // A row is key index, value, key index, value, grade, flags and two zero bytes. Flag bit 0 is
  // perfect and bit 1 is direct; an unused line is 0xFF, 0. In the third stone 300 and -200 clamp
  // to 0x7F and 0x80, while grade 257 (0x101) goes out as 0x01.
  Json stones = Json::array({
      stone(Json::array({Json::array({"crit_rate", 18}), Json::array({"crit_dmg", 17})}), 9, false, true),
      stone(Json::array({Json::array({"dodge", 5})}), 3),
      stone(Json::array({Json::array({"hit", 300}), Json::array({"dodge", -200})}), 257, true),
      stone(Json::array({Json::array({"luck", 4})}), 1),
  });
  // Figures past the 64-bit range: a value stands at its clamp, a grade keeps its low byte.
  const Json u64_max = std::numeric_limits<std::uint64_t>::max();
  // The low byte 0x23 tells the two treatments apart: a grade clamped to the signed 64-bit maximum
  // first would go out as 0xFF.
  const Json u64_odd = std::uint64_t{0x8000000000000123};
  // 1e20 is a multiple of 2 to the 20th, so its low byte is 0x00, and -1e20 gives the same; -1
  // gives 0xFF.
  const struct {
    Json lines;
    Json grade;
    Bytes row;
  } ranges[] = {
      {Json::array({Json::array({"hit", 1e20}), Json::array({"dodge", -1e20})}), 1e20,
       bytes({0x00, 0x7F, 0x01, 0x80, 0x00, 0x00, 0, 0})},
      {Json::array({Json::array({"hit", u64_max})}), u64_max,
       bytes({0x00, 0x7F, 0xFF, 0x00, 0xFF, 0x00, 0, 0})},
      {Json::array({Json::array({"hit", 9223372036854775808.0})}), u64_odd,
       bytes({0x00, 0x7F, 0xFF, 0x00, 0x23, 0x00, 0, 0})},
      {Json::array(), -1e20, bytes({0xFF, 0x00, 0xFF, 0x00, 0x00, 0x00, 0, 0})},
      {Json::array(), -1, bytes({0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0, 0})},
  };
  for (const auto& r : ranges) stones.push_back(stone(r.lines, r.grade));
  // The four stones above and the five ranges fill the nine rows, so these two fall past the end
  // and must not be written.
  for (int i = 0; i < 2; ++i) stones.push_back(stone(Json::array(), i));
  const Json pet{{"stones", stones}};
  const Bytes tail = pack_pet_stones(&pet);
  ASSERT_EQ(tail.size(), STONES_TAIL);
  EXPECT_EQ(Bytes(tail.begin(), tail.begin() + 4), bytes({9, 0, 0, 0}));  // eleven stones: nine written
  EXPECT_EQ(row(tail, 0), bytes({0x02, 0x12, 0x03, 0x11, 0x09, 0x02, 0, 0}));
  EXPECT_EQ(row(tail, 1), bytes({0x01, 0x05, 0xFF, 0x00, 0x03, 0x00, 0, 0}));
  EXPECT_EQ(row(tail, 2), bytes({0x00, 0x7F, 0x01, 0x80, 0x01, 0x01, 0, 0}));
  // "luck" is not a line key, so its index goes out as 0xFF, yet its value 4 is still written. The
  // reader goes by the index and drops the line, which is why back[3] has none.
  EXPECT_EQ(row(tail, 3), bytes({0xFF, 0x04, 0xFF, 0x00, 0x01, 0x00, 0, 0}));
  for (std::size_t i = 0; i < std::size(ranges); ++i)
    EXPECT_EQ(row(tail, 4 + i), ranges[i].row)
        << ranges[i].lines.dump() << " grade " << ranges[i].grade.dump();

  const auto back = unpack_pet_stones(tail, 0);
  ASSERT_EQ(back.size(), 9u);
  EXPECT_EQ(back[0],
            (Json{{"grade", 9},
                  {"lines", Json::array({Json::array({"crit_rate", 18}), Json::array({"crit_dmg", 17})})},
                  {"perfect", false},
                  {"direct", true}}));
  EXPECT_EQ(back[1]["lines"], Json::array({Json::array({"dodge", 5})}));
  // This stone had no "direct" key; the reader sets it from the flag bit, so a missing key comes
  // back as false.
  EXPECT_EQ(back[1]["direct"], false);
  // Clamping loses the stored figure: 300 comes back as 127 and -200 as -128.
  EXPECT_EQ(back[2]["lines"], Json::array({Json::array({"hit", 127}), Json::array({"dodge", -128})}));
  EXPECT_EQ(back[2]["grade"], 1);
  EXPECT_EQ(back[3]["lines"], Json::array());
}

TEST(StoneTail, HostileTails) {
  Bytes tail(STONES_TAIL, 0);
  tail[0] = 12;  // a count past nine reads nine
  EXPECT_EQ(unpack_pet_stones(tail, 0).size(), 9u);
  tail[0] = 1;
  tail[4] = 0;   // key index 0 is "hit"
  tail[6] = 30;  // key index past the line keys: dropped
  EXPECT_EQ(unpack_pet_stones(tail, 0)[0]["lines"], Json::array({Json::array({"hit", 0})}));
  // The second argument is where the tail starts inside a longer row; the filler bytes would be
  // read as a count if it were ignored.
  Bytes prefixed(3, 0xAA);
  for (std::uint8_t b : tail) prefixed.push_back(b);
  EXPECT_EQ(unpack_pet_stones(prefixed, 3).size(), 1u);
  // One byte short gives no stones, although the count of 1 needs just the first row: the whole
  // tail has to be there.
  EXPECT_TRUE(unpack_pet_stones(Bytes(prefixed.begin(), prefixed.end() - 1), 3).empty());
  EXPECT_TRUE(unpack_pet_stones(tail, 1000).empty());
  // A stone that is not an object stops the writer instead of going out as an empty row.
  const Json bad{{"stones", Json::array({5})}};
  EXPECT_THROW(pack_pet_stones(&bad), core::ValueError);
}

// A stored line is read by its first two elements: a longer one writes as its pair, in the
// tail and in the bag block alike, and a shorter one stops the writer.
TEST(StoneTail, ALineReadsItsFirstTwoElements) {
  const struct {
    Json lines;
    Bytes tail_row;  // its first four bytes
  } cases[] = {
      {Json::parse(R"([["crit_rate", 18, "x"], ["crit_dmg", 17, 1, 2]])"), bytes({0x02, 0x12, 0x03, 0x11})},
      {Json::parse(R"([["dodge", 5, null]])"), bytes({0x01, 0x05, 0xFF, 0x00})},
  };
  for (const auto& c : cases) {
    const Json s = stone(c.lines, 9, false, true);
    const Json pet{{"stones", Json::array({s})}};
    const Bytes tail = pack_pet_stones(&pet);
    EXPECT_EQ(Bytes(tail.begin() + 4, tail.begin() + 8), c.tail_row) << c.lines;
    Json pairs = Json::array();
    for (const Json& l : c.lines) pairs.push_back(Json::array({l[0], l[1]}));
    EXPECT_EQ(unpack_pet_stones(tail, 0)[0]["lines"], pairs) << c.lines;
    // Extra elements must not cost a line: the number of lines stays as stored, and only their
    // width shrinks to a pair.
    EXPECT_EQ(lines_of(s).size(), c.lines.size()) << c.lines;
    EXPECT_EQ(stone_of(s, true)["lines"], pairs) << c.lines;
    // The bag block is keyed by slot, so the same stone is wrapped as the item in slot 3 and
    // looked up there.
    EXPECT_EQ(parse_stones(stones_body(Json{{"3", {{"stone", s}}}})).at(3)["lines"], pairs) << c.lines;
  }
  // In turn: a pair without its value, a line that is a bare string, and a line with no elements.
  for (const char* bad : {R"([["hit"]])", R"(["hit"])", R"([[]])"}) {
    const Json pet{{"stones", Json::array({stone(Json::parse(bad))})}};
    EXPECT_THROW(pack_pet_stones(&pet), core::ValueError) << bad;
  }
}

TEST(BagStones, BlockByteForByte) {
  // As text "10" sorts before "9", but the rows go out by slot number, so slot 9 comes first. Slot
  // 3 has no stone and slot 4 an empty one, and neither is counted.
  const Json inv{{"10", {{"type", 972}, {"stone", stone(Json::array({Json::array({"hit", 1})}), 2)}}},
                 {"9", {{"type", 972}, {"stone", stone(Json::array(), 3, true)}}},
                 {"3", {{"type", 100}}},
                 {"4", {{"type", 972}, {"stone", Json::object()}}}};
  const Bytes body = stones_body(inv);
  // A row is the slot, grade and perfect, then two pairs of key index and value, each four bytes
  // wide: 3 * 4 + 2 * 8 = 28.
  ASSERT_EQ(body.size(), 4u + 2 * 28);
  // An unused line has key index 0xFFFF here, not the 0xFF of the one-byte tail. The 32 bytes are
  // the count and the whole row of slot 9.
  EXPECT_EQ(Bytes(body.begin(), body.begin() + 32),
            bytes({2,    0,    0, 0, 9, 0, 0, 0, 3,    0,    0, 0, 1, 0, 0, 0,
                   0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0}));
  const auto back = parse_stones(body);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back.at(9), (Json{{"grade", 3}, {"perfect", true}, {"lines", Json::array()}}));
  EXPECT_EQ(back.at(10)["lines"], Json::array({Json::array({"hit", 1})}));

  // The item has no type and sits in slot 0: having a stone is enough to be written, and slot 0 is
  // a real slot.
  const Json card{
      {"0",
       {{"stone", stone(Json::array({Json::array({"hit", 18}), Json::array({"dodge", 18})}), 9, true)}}}};
  EXPECT_EQ(parse_stones(stones_body(card)).at(0),
            (Json{{"grade", 9},
                  {"perfect", true},
                  {"lines", Json::array({Json::array({"hit", 18}), Json::array({"dodge", 18})})}}));
  EXPECT_EQ(stones_body(Json::object()), bytes({0, 0, 0, 0}));
  // Slot keys have to be numbers.
  EXPECT_THROW(stones_body(Json{{"x", {{"stone", stone(Json::array())}}}}), core::ValueError);
  // A negative grade is refused here, whereas the pet tail takes its low byte.
  EXPECT_THROW(stones_body(Json{{"1", {{"stone", stone(Json::array(), -1)}}}}), core::ValueError);
}

// The block's rows as the server writes them read back the same on the client's side,
// by slot; the lines keep their key indices, NO_LINE and unknown ones too.
TEST(BagStones, RowsRoundTrip) {
  using Rows = std::vector<std::pair<std::uint32_t, StoneRow>>;
  struct Case {
    const char* what;
    Rows rows;
  };
  // The figures reach the edges of their fields: a grade of 0xFFFFFFFF must survive unsigned and a
  // line value of -4 signed.
  const Case cases[] = {
      {"no stone", {}},
      {"one plain stone", {{3, {.grade = 2, .perfect = 0, .lines = {}}}}},
      {"two with lines",
       {{1, {.grade = 9, .perfect = 1, .lines = {{{0, 18}, {1, -4}}}}},
        {40, {.grade = 0xFFFFFFFF, .perfect = 0, .lines = {{{NO_LINE, 0}, {999, 7}}}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes body = stone_rows_body(c.rows);
    EXPECT_EQ(body.size(), 4 + c.rows.size() * STONE_ROW);
    const auto back = read_stone_rows(core::ByteView(body));
    ASSERT_EQ(back.size(), c.rows.size());
    for (const auto& [slot, row] : c.rows) EXPECT_EQ(back.at(slot), row);
    // A body cut inside its last row gives the rows before it.
    if (!c.rows.empty()) {
      EXPECT_EQ(read_stone_rows(core::ByteView(body).first(body.size() - 1)).size(), c.rows.size() - 1);
    }
  }
}

TEST(BagStones, HostileBlocks) {
  // Three bytes cannot hold the four-byte count, so nothing is read.
  EXPECT_TRUE(parse_stones(bytes({1, 0, 0})).empty());
  const Json inv{{"1", {{"stone", stone(Json::array(), 1)}}}, {"2", {{"stone", stone(Json::array(), 2)}}}};
  Bytes body = stones_body(inv);
  body[0] = 5;  // says five, holds two and a part
  // Ten bytes of a third row are short of the 28 it needs, so the claim of five ends at two.
  body.insert(body.end(), 10, 0);
  EXPECT_EQ(parse_stones(body).size(), 2u);
  Bytes twice = stones_body(inv);
  // The second row starts at 4 + 28 = 32 with its slot. When two rows name one slot the later one
  // wins, hence grade 2.
  std::copy(twice.begin() + 4, twice.begin() + 8, twice.begin() + 32);  // the second row's slot made 1
  EXPECT_EQ(parse_stones(twice).at(1)["grade"], 2);
}

}  // namespace
}  // namespace ks2::rules::petres
