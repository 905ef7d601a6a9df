/*
 * Checks the small bodies' writers and readers against each other and against the message table.
 * Samples are written, measured against a size worked out by hand, read back and compared. Bodies
 * built word by word with a ByteWriter then show how the readers take counts larger than the body
 * and text that is not plain ASCII. The head constants join the two halves: the table must give
 * each as its message's shortest body, and a body one byte under it must not yield the sample.
 */
#include "proto/bodies.h"

#include <gtest/gtest.h>

#include "core/bytes.h"
#include "proto/messages.h"

namespace ks2::proto {
namespace {

// Each body's fixed head is the shortest body the message table gives its message.
TEST(SmallBodies, HeadsAreTheTablesShortest) {
  struct Case {
    std::uint16_t op, sub;
    std::size_t head;
  };
  const Case cases[] = {
      {OP_WORLD, SUB_PARTY_NOTICE, PARTY_NOTICE_BODY},
      {OP_WORLD, SUB_FIREWORKS, FIREWORK_BODY},
      {OP_STATUS, SUB_SHAPE, SHAPE_BODY},
      {OP_STATUS, SUB_CONTAINER, CONTAINER_HEAD},
      {OP_WORLD, SUB_SCROLL_MARK, SCROLL_MARKS_HEAD},
      {OP_SHOP, SUB_BUY_RESULT, CODE_TEXT_HEAD},
      {OP_SHOP, SUB_SELL_RESULT, CODE_TEXT_HEAD},
      {OP_STATUS, SUB_EQUIP_REFUSE, CODE_TEXT_HEAD},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(describe_pair(c.op, c.sub));
    const Message* m = find_message(c.op, c.sub);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->min_body, c.head);
  }
}

// What the server writes reads back the same, and a body under its head does not read.
TEST(SmallBodies, RoundTrip) {
  const PartyNotice notice{4, 77};
  const Firework firework{42, 3, 120, 80};
  const Shape shape{31, 900, 600, true};
  const Container box{.slot = 5, .item = 900, .rows = {{1, 10}, {2, 0}}};
  using Rows = std::vector<std::pair<std::uint32_t, Mark>>;
  // With by_slot unset the body is the single mark alone, three words or 12 bytes. Once it is set,
  // as in the next sample, the mark still goes first, then a count and 16 bytes a row: 12 + 4 + 2
  // * 16 = 48.
  const ScrollMarks alone{.single = {3, 10, 20}};
  const ScrollMarks slotted{.single = {}, .by_slot = Rows{{4, {3, 10, 20}}, {9, {8, 1, 2}}}};
  const CodeText sold{1, "Not bought here."};
  const CodeText line{0, "Bag full."};
  struct Case {
    const char* what;
    core::Bytes body;
    std::size_t size, head;
    std::function<bool(core::ByteView)> reads_back;
  };
  const Case cases[] = {
      {"party notice", party_notice_body(notice), 8, PARTY_NOTICE_BODY,
       [&](core::ByteView b) { return read_party_notice(b) == notice; }},
      {"firework", firework_body(firework), 16, FIREWORK_BODY,
       [&](core::ByteView b) { return read_firework(b) == firework; }},
      {"shape", shape_body(shape), 16, SHAPE_BODY, [&](core::ByteView b) { return read_shape(b) == shape; }},
      {"container", container_body(box), 12 + 16, CONTAINER_HEAD,
       [&](core::ByteView b) { return read_container(b) == box; }},
      {"the single mark alone", scroll_marks_body(alone), 12, SCROLL_MARKS_HEAD,
       [&](core::ByteView b) { return read_scroll_marks(b) == alone; }},
      {"marks by slot", scroll_marks_body(slotted), 16 + 32, SCROLL_MARKS_HEAD,
       [&](core::ByteView b) { return read_scroll_marks(b) == slotted; }},
      {"a code and its text", code_text_body(sold), 4 + 16, CODE_TEXT_HEAD,
       [&](core::ByteView b) { return read_code_text(b) == sold; }},
      {"a line closed by a NUL", code_text_body(line, true), 4 + 9 + 1, CODE_TEXT_HEAD,
       [&](core::ByteView b) { return read_code_text(b) == line; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.body.size(), c.size);
    EXPECT_TRUE(c.reads_back(core::ByteView(c.body)));
    // False here says only that the sample did not come back, which a wrong value would also
    // satisfy; the checks after the loop ask two of the readers for nullopt itself.
    EXPECT_FALSE(c.reads_back(core::ByteView(c.body).first(c.head - 1)));
  }
  EXPECT_EQ(read_party_notice(core::ByteView(party_notice_body(notice)).first(7)), std::nullopt);
  EXPECT_EQ(read_scroll_marks(core::ByteView(scroll_marks_body(alone)).first(11)), std::nullopt);
}

// Counts beyond the body read the whole rows it holds, never more.
TEST(SmallBodies, ReadWholeRowsOnly) {
  core::ByteWriter box;
  // The count is the largest a u32 holds, so the body alone sets the limit: past the 12 byte head
  // lie 12 bytes, one row of 8 and a lone 2 that is half a row.
  box.u32(5).u32(900).u32(0xFFFFFFFF).u32(1).u32(10).u32(2);
  const auto read = read_container(core::ByteView(box.take()));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->rows, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, 10}}));
  core::ByteWriter marks;
  // An empty mark, a count of 3, one whole row for slot 4, then a 9 that starts a row and has no
  // mark after it.
  marks.u32(0).u32(0).u32(0).u32(3).u32(4).u32(3).u32(10).u32(20).u32(9);
  const auto got = read_scroll_marks(core::ByteView(marks.take()));
  ASSERT_TRUE(got && got->by_slot);
  ASSERT_EQ(got->by_slot->size(), 1u);
  EXPECT_EQ(got->by_slot->front(), (std::pair<std::uint32_t, Mark>{4, {3, 10, 20}}));
}

// A code's text ends at its first NUL, and a byte outside ASCII reads as U+FFFD.
TEST(SmallBodies, ACodesTextIsAsciiToItsFirstNul) {
  core::ByteWriter w;
  // The length is given because the view would otherwise end at the NUL, and the tail the reader
  // must drop would never reach the body.
  w.u32(7).bytes(std::string_view("ok\xe9!\0tail", 9));
  EXPECT_EQ(read_code_text(core::ByteView(w.take())), (CodeText{7, "ok\uFFFD!"}));
  EXPECT_EQ(read_code_text(core::ByteView(code_text_body({5, ""}))), (CodeText{5, ""}));
}

}  // namespace
}  // namespace ks2::proto
