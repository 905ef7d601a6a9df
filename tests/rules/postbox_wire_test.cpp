/*
 * Checks the byte layouts of the postbox messages by building bodies from stored letters or call
 * arguments, comparing some with literal hex, and reading them back through the matching parser.
 * Numbers go as little-endian u32 fields, texts carry a u16 length before them, and names sit in a
 * 16-byte zero-padded field. Builders reject values they cannot carry with ValueError, while
 * parsers report bodies too short to read with DecodeError. Both ends of a send clean the subject
 * and text, so a reader gets clean ones whichever builder was used.
 */
#include "rules/postbox_wire.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "core/text.h"
#include "proto/messages.h"
#include "tests/support/hex_bytes.h"

namespace ks2::rules::postbox {
namespace {

using core::Json;

using test::bytes_of;
using test::hex_of;
// A Bytes temporary passed here lives to the end of the full expression, so a parsed result kept
// longer, such as `q` or `cut` below, must hold its own copies.
core::ByteView view(const core::Bytes& b) {
  return core::ByteView(b);
}

// Builds a letter as the box stores it; tests overwrite or erase one key to make a variant. The
// sent value 1700000000 is 0x6553F100 and goes out as 00f15365.
Json stored(std::int64_t id, std::string subject, std::string text, Json rows = Json::array()) {
  return Json{{"id", id},
              {"from_id", 1},
              {"from_name", "GM"},
              {"subject", std::move(subject)},
              {"text", std::move(text)},
              {"sent", 1700000000},
              {"opened", 0},
              {"attachments", std::move(rows)}};
}

TEST(PostboxWire, CleanText) {
  struct Case {
    std::string in;
    std::size_t limit;
    std::string out;
  };
  // Whitespace runs, U+3000 and U+00A0 included, shrink to one space and the ends are trimmed
  // before the cut. The cut can therefore leave a space at the end: "abc def" at 4 gives "abc ".
  // The limit counts characters, not bytes: three of the four Chinese characters stay, which is
  // nine bytes of UTF-8.
  const Case cases[] = {
      {"  word\n\tsecond  ", 30, "word second"},
      {"abc def", 4, "abc "},
      {std::string(40, 's'), SUBJECT_MAX, std::string(30, 's')},
      {"\u3000\u4f60\u00a0\u597d\u3000", 30, "\u4f60 \u597d"},
      {"\u4f60\u597d\u4f60\u597d", 3, "\u4f60\u597d\u4f60"},
      {"", 5, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(clean_text(c.in, c.limit), c.out) << c.in;
}

TEST(PostboxWire, ListByteForByte) {
  const Json rows = Json::parse(R"([{"kind": 2, "type": 0, "qty": 500}, {"kind": 1, "type": 20001, "qty": 3,
                                     "entry": {"gems": [1]}}])");
  const core::Bytes body = box_body({stored(7, "GM Mail", "", rows)}, true);
  // Eight bytes of flag and count, then one record: 40 fixed bytes, 7 of subject, none of text and
  // two attachments of 12 make 71.
  EXPECT_EQ(body.size(), 8u + 71);
  EXPECT_EQ(hex_of(body),
            "01000000"
            "01000000"
            "07000000"
            "01000000"
            "00f15365"
            "00000000"
            "474d0000000000000000000000000000"
            "0700"
            "474d204d61696c"
            "0000"
            "02000000"
            "02000000"
            "00000000"
            "f4010000"
            "01000000"
            "214e0000"
            "03000000");
  const Listing l = parse_box(view(body));
  EXPECT_TRUE(l.fresh);
  ASSERT_EQ(l.letters.size(), 1u);
  EXPECT_EQ(l.letters[0].subject, "GM Mail");
  // The row's "entry" has no place on the wire, so an attachment comes back as kind, type and
  // quantity alone.
  EXPECT_EQ(l.letters[0].attachments, (std::vector<ListedAttachment>{{2, 0, 500}, {1, 20001, 3}}));
  EXPECT_EQ(hex_of(box_body({}, false)), "0000000000000000");
  EXPECT_FALSE(parse_box(view(bytes_of("0000000000000000"))).fresh);
  EXPECT_TRUE(parse_box(view(bytes_of("0200000000000000"))).fresh) << "any non-zero flag";
}

TEST(PostboxWire, NamesAreCutByTheFieldAndNotTrimmedInAList) {
  Json letter = stored(1, "s", "t");
  // Sixteen letters lose the last one: a name may fill 15 of the field's 16 bytes.
  letter["from_name"] = "ABCDEFGHIJKLMNOP";
  EXPECT_EQ(parse_box(view(box_body({letter}))).letters[0].from_name, "ABCDEFGHIJKLMNO");
  letter["from_name"] = "abcdefghijklm\u4f60";  // 13 bytes and a character of two: 15 fit
  EXPECT_EQ(parse_box(view(box_body({letter}))).letters[0].from_name, "abcdefghijklm\u4f60");
  letter["from_name"] = "abcdefghijklmn\u4f60";  // the character would need bytes 15 and 16
  EXPECT_EQ(parse_box(view(box_body({letter}))).letters[0].from_name, "abcdefghijklmn");
  // parse_send trims the recipient's name, but a listed sender keeps its spaces.
  letter["from_name"] = " Aya ";
  EXPECT_EQ(parse_box(view(box_body({letter}))).letters[0].from_name, " Aya ");
}

TEST(PostboxWire, AListOfLongChineseLettersFitsOneFrame) {
  // 100 letters of 30 + 200 three-byte characters (the cleaned limits) would take ~75 KB.
  std::string subject, text;
  for (int i = 0; i < 30; ++i) subject += "\u4fe1";
  for (int i = 0; i < 200; ++i) text += "\u6587";
  std::vector<Json> letters;
  // Ids run down from 100 because box_body fills the frame from the front of the vector and leaves
  // out the letters at the end that no longer fit.
  for (int i = 100; i >= 1; --i)
    letters.push_back(
        stored(i, subject, text,
               Json::parse(R"([{"kind": 2, "type": 0, "qty": 1}, {"kind": 3, "type": 0, "qty": 1}])")));
  const core::Bytes body = box_body(letters, true);
  EXPECT_LE(body.size(), FRAME_BODY_MAX);
  const Listing l = parse_box(view(body));
  // The fixed part, 30 * 3 bytes of subject, 200 * 3 of text and 2 * 12 of attachments give 754
  // bytes. The division then counts whole records, as a letter that does not fit is left out
  // rather than cut.
  const std::size_t record = 40 + 90 + 600 + 24;
  EXPECT_EQ(l.letters.size(), (FRAME_BODY_MAX - 8) / record);
  EXPECT_EQ(l.letters.front().id, 100u) << "the newest letters go first";
  EXPECT_EQ(l.letters.front().text, text);

  // A stored text past the field's 2000 bytes is cut, and a split character reads as one U+FFFD.
  const std::string huge(1999, 'a');
  // 1999 + 3 bytes is two over the field, so one byte of the character stays behind as the broken
  // piece.
  const Listing cut = parse_box(view(box_body({stored(1, "s", huge + "\u4f60")})));
  EXPECT_EQ(cut.letters[0].text, huge + "\ufffd");
}

TEST(PostboxWire, BuildersRefuseWhatTheFieldsCannotCarry) {
  EXPECT_THROW(request_body(OPEN, -1), core::ValueError);
  EXPECT_THROW(send_body(0, 0, "a", std::nullopt, -5, "", ""), core::ValueError)
      << "negative gold is never wrapped";
  // 2^32 is one above the largest u32 and would wrap to slot 0.
  EXPECT_THROW(send_body(0x100000000LL, 0, "a", std::nullopt, 0, "", ""), core::ValueError);
  Json missing = stored(1, "s", "t");
  missing.erase("opened");
  EXPECT_THROW(box_body({missing}), core::ValueError);
  // The row lacks "type"; an absent key is refused, not sent as zero.
  Json bad_row = stored(1, "s", "t", Json::parse(R"([{"kind": 2, "qty": 1}])"));
  EXPECT_THROW(box_body({bad_row}), core::ValueError);
}

TEST(PostboxWire, RequestSendAndResult) {
  EXPECT_EQ(hex_of(request_body(TAKE, 12, 1)), "020000000c00000001000000");
  const BoxRequest q = parse_request(view(request_body(DELETE, 40)));
  EXPECT_EQ(q.action, 3u);
  EXPECT_EQ(q.letter_id, 40u);
  EXPECT_EQ(q.index, 0u);
  EXPECT_EQ(parse_request(view(request_body(77, 1))).action, 77u) << "the action is not checked here";

  // A missing recipient id is sent as 0 and a missing item slot as ffffffff. Subject and text are
  // cleaned before their lengths are counted, so "Hi  there" goes as 8 bytes, while the name keeps
  // its spaces until parse_send trims it.
  const core::Bytes send =
      send_body(5, std::nullopt, "  Aya  ", std::nullopt, 100, "Hi  there", "line one\nline two");
  EXPECT_EQ(hex_of(send),
            "05000000"
            "00000000"
            "20204179612020"
            "000000000000000000"
            "ffffffff"
            "64000000"
            "0800"
            "4869207468657265"
            "1100"
            "6c696e65206f6e65206c696e652074776f");
  const Sent s = parse_send(view(send));
  EXPECT_EQ(s.mail_slot, 5u);
  EXPECT_EQ(s.to_id, 0u);
  EXPECT_EQ(s.to_name, "Aya");
  EXPECT_FALSE(s.item_slot);
  EXPECT_EQ(s.gold, 100u);
  EXPECT_EQ(s.text, "line one line two");
  EXPECT_EQ(
      parse_send(view(send_body(5, 9, "B", 17, 0, std::string(40, 'x'), std::string(300, 'y')))).item_slot,
      17u);
  // A sender that skips the cleaning is cleaned on arrival.
  core::ByteWriter raw;
  // Written by hand to get past send_body, with a subject ten characters over the limit and a tab
  // in the text.
  raw.u32(1).u32(0).zeros(16).u32(NO_STACK).u32(0).u16(40).bytes(std::string(40, 'z')).u16(3).bytes("a\tb");
  const Sent dirty = parse_send(core::ByteView(raw.data()));
  EXPECT_EQ(dirty.subject, std::string(30, 'z'));
  EXPECT_EQ(dirty.text, "a b");

  EXPECT_EQ(hex_of(result_body(true, "Sent.")),
            "01000000"
            "0500"
            "53656e742e");
  EXPECT_EQ(parse_result(view(result_body(false, "No."))), std::make_pair(false, std::string("No.")));
  // The length says 5 but two bytes follow. Flag 2 also shows that success is any non-zero flag,
  // not just 1.
  EXPECT_EQ(parse_result(view(bytes_of("02000000"
                                       "0500"
                                       "4f6b"))),
            std::make_pair(true, std::string("Ok")))
      << "a line cut by the end reads as far as it goes";
}

TEST(PostboxWire, ShortBodiesFailToRead) {
  // Eleven bytes, one short of the three u32 fields.
  EXPECT_THROW(parse_request(view(bytes_of("0100000002000000000000"))), core::DecodeError);
  EXPECT_THROW(parse_send(view(core::Bytes(SEND_FIXED - 1, 0))), core::DecodeError);
  // A letter's fixed part is the shortest body the protocol's table gives its pair.
  EXPECT_EQ(proto::find_message(proto::OP_WORLD, SUB_POST_SEND)->min_body, SEND_FIXED);
  // Here the cut falls inside the u16 length itself, so there is no length to read by; a cut
  // inside the line is tolerated.
  EXPECT_THROW(parse_result(view(bytes_of("0100000005"))), core::DecodeError);
  // A LIST whose count is above the records present fails whole.
  core::Bytes two = box_body({stored(2, "a", "b"), stored(1, "c", "d")});
  // Byte 4 is the low byte of the little-endian count, just after the four bytes of the flag.
  two[4] = 3;
  EXPECT_THROW(parse_box(view(two)), core::DecodeError);
  EXPECT_THROW(parse_box(view(bytes_of("00000000ffffffff"))), core::DecodeError);
}

}  // namespace
}  // namespace ks2::rules::postbox
