// The friends family's bodies: what each reader makes of whole, short and hostile bodies,
// and the request bodies byte for byte.
#include "rules/friends/wire.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "core/error.h"
#include "tests/support/wire_bytes.h"

namespace ks2::rules::friends {
namespace {

using core::Bytes;
using test::wire::cat;
using test::wire::name_field;
using test::wire::u32s;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(FriendsWire, ListsSplitByKindAndStopAtTheBody) {
  // The count claims far more rows than there are, so the reader has to stop by length. A row is
  // 28 bytes, three numbers and a 16-byte name, and the 27 zeros at the end are one byte short of
  // another.
  const Bytes body = cat({u32s({1, 0xFFFFFFFF, 40, KIND_BUDDY, 1}), name_field("Ann"), u32s({41, 3, 0}),
                          name_field("Odd"), u32s({42, KIND_BLOCKED, 0}), name_field("Cy"), Bytes(27, 0)});
  const Lists lists = parse_list(body);
  EXPECT_THAT(lists.buddies, ElementsAre(Entry{40, "Ann", true}));
  EXPECT_THAT(lists.guests, IsEmpty());  // kind 3 stands in no tab
  EXPECT_THAT(lists.blocked, ElementsAre(Entry{42, "Cy", false}));
  EXPECT_EQ(parse_list(list_body(lists)), lists);
  // The two leading numbers need eight bytes, so seven throw rather than give empty lists.
  EXPECT_THROW(parse_list(Bytes(7, 0)), core::DecodeError);
  EXPECT_EQ(parse_notice(u32s({7, 40, 0, 0})).name, "");  // under 24 bytes
}

TEST(FriendsWire, MailAndHistoryKeepACutTextAndEndThere) {
  // The row says its text has ten bytes but only four follow. Those are kept without the
  // undecodable 0xFF, and reading ends there although the count says three rows.
  const Bytes mail = cat({u32s({3, 1, 40, 99}), name_field("Ann"), Bytes{10, 0, 'h', 'i', 0xFF, '!'}});
  EXPECT_THAT(parse_mail(mail), ElementsAre(Message{1, 40, 99, "Ann", "hi!"}));
  // A huge count with no rows behind it gives an empty list; only a body too short for the count
  // itself throws.
  EXPECT_THAT(parse_mail(u32s({0xFFFFFFFF})), IsEmpty());
  EXPECT_THROW(parse_mail(Bytes(3, 0)), core::DecodeError);
  // The count says two, but one row follows, and that one is kept.
  const Bytes history = cat({u32s({40}), name_field("Ann"), u32s({2, 40, 5}), Bytes{2, 0, 'o', 'k'}});
  EXPECT_THAT(parse_history(history).rows, ElementsAre(HistoryRow{40, 5, "ok"}));
  // The id, name and count take 24 bytes, and this is one less.
  EXPECT_THROW(parse_history(Bytes(23, 0)), core::DecodeError);
}

TEST(FriendsWire, InfoAndSearchResultByLength) {
  // Ten numbers make 40 bytes and three names of 16 bring the record to 88. The cuts below at 72,
  // 56 and 40 each take one more name away, which then reads as empty; under 40 the reader throws.
  const Bytes record =
      cat({u32s({40, 30, 1, 2, 1, 0, 9, 4, 1, 1}), name_field("Ann"), name_field("Oaks"), name_field("Bo")});
  EXPECT_EQ(parse_info(record).spouse, "Bo");
  EXPECT_EQ(parse_info(test::wire::cut(record, 72)).spouse, "");
  EXPECT_EQ(parse_info(test::wire::cut(record, 56)).guild, "");
  EXPECT_EQ(parse_info(test::wire::cut(record, 40)).name, "");
  EXPECT_THROW(parse_info(Bytes(39, 0)), core::DecodeError);
  // The record's numbers stand in the order INFO_FIELDS names them.
  const Info read = parse_info(cat({u32s({11, 12, 13, 14, 15, 16, 17, 18, 19, 20}), name_field("Ann")}));
  const std::pair<std::string_view, std::uint32_t> named[] = {
      {"id", read.id},         {"level", read.level},           {"reborn", read.reborn},
      {"cls", read.cls},       {"gender", read.gender},         {"title", read.title},
      {"points", read.points}, {"friendship", read.friendship}, {"relation", read.relation},
      {"online", read.online}};
  // Equal sizes are checked first, so together with the look-up below no field can be left out on
  // either side.
  ASSERT_EQ(INFO_FIELDS.size(), std::size(named));
  for (std::size_t i = 0; i < INFO_FIELDS.size(); ++i) {
    const auto* it = std::find_if(std::begin(named), std::end(named),
                                  [&](const auto& n) { return n.first == INFO_FIELDS[i]; });
    ASSERT_NE(it, std::end(named)) << INFO_FIELDS[i];
    EXPECT_EQ(it->second, 11 + i) << INFO_FIELDS[i];
  }
  EXPECT_EQ(parse_result(cat({u32s({1}), record}))->guild, "Oaks");
  // The leading number decides: with 0 there is no result, even though a whole record follows.
  EXPECT_FALSE(parse_result(cat({u32s({0}), record})));
  // After the leading number 55 bytes are left, one short of the numbers and the first name.
  // parse_info takes a record that short, but here it counts as no result.
  EXPECT_FALSE(parse_result(test::wire::cut(cat({u32s({1}), record}), 59)));
}

TEST(FriendsWire, RequestBodies) {
  EXPECT_EQ(send_body(9, "  one\t\n two  "), cat({u32s({9}), test::wire::text("one two")}));
  // The text is cut before it is packed, so 200 letters do not make the body any longer than the
  // limit.
  EXPECT_EQ(send_body(9, std::string(200, 'x')).size(), 4 + MESSAGE_MAX);
  // An empty name still fills its 16-byte field with zeros.
  EXPECT_EQ(search_body(0, ""), cat({u32s({0}), Bytes(16, 0)}));
  EXPECT_EQ(settings_body(true, false), u32s({1, 0}));
  EXPECT_EQ(block_body(9, false), u32s({9, 0}));
  EXPECT_EQ(history_request_body(40), u32s({40}));
}

TEST(FriendsWire, ServerSideBodiesByteForByteAndTheirReaders) {
  const Info ann{40, 30, 1, 2, 1, 7, 9, 2, 3, 1, "Ann", "Oaks", "Bo"};
  const Bytes record =
      cat({u32s({40, 30, 1, 2, 1, 7, 9, 2, 3, 1}), name_field("Ann"), name_field("Oaks"), name_field("Bo")});
  struct Case {
    const char* name;
    Bytes built, want;
  };
  // An empty record is sent like no result at all, as a lone 0. History text is cleaned on the way
  // out: " a  b " becomes "a b", and the length in front of it is 3, counted after cleaning.
  const std::vector<Case> cases{
      {"empty info", info_body(Info{}), Bytes(88, 0)},
      {"info", info_body(ann), record},
      {"result of nothing", result_body(std::nullopt), u32s({0})},
      {"result of an empty record", result_body(Info{}), u32s({0})},
      {"result", result_body(ann), cat({u32s({1}), record})},
      {"no history", history_body(40, "Ann", {}), cat({u32s({40}), name_field("Ann"), u32s({0})})},
      {"history", history_body(40, "Ann", {{40, 5, " a  b "}}),
       cat({u32s({40}), name_field("Ann"), u32s({1, 40, 5}), Bytes{3, 0, 'a', ' ', 'b'}})},
      {"empty mail", mail_body({}), u32s({0})},
  };
  for (const Case& c : cases) EXPECT_EQ(c.built, c.want) << c.name;
  EXPECT_EQ(parse_info(info_body(ann)), ann);
  EXPECT_EQ(parse_result(result_body(ann)), ann);

  // Over-counted and cut short: the whole rows there are, a cut text kept and last.
  const Bytes two_rows = history_body(40, "Ann", {{40, 5, "ok"}, {41, 6, "then"}});
  Bytes over = two_rows;
  // Byte 20 is the low byte of the row count, after the 4-byte id and the 16-byte name. The count
  // now says 200 while two rows are there.
  over[20] = 200;
  EXPECT_EQ(parse_history(over).rows.size(), 2u);
  // Taking two bytes off the end leaves "th" of "then"; the row stays, with the text that arrived.
  const History cut = parse_history(test::wire::cut(two_rows, two_rows.size() - 2));
  EXPECT_THAT(cut.rows, ElementsAre(HistoryRow{40, 5, "ok"}, HistoryRow{41, 6, "th"}));

  // The reader cleans and cuts the text itself, so a body packed by other means comes out at 120
  // letters too. A lone 0xC3 starts a two-byte character that has no end, and it is dropped.
  const std::pair<Bytes, std::pair<std::uint32_t, std::string>> sends[] = {
      {send_body(9, "  hi   there "), {9, "hi there"}},
      {u32s({9}), {9, ""}},
      {cat({u32s({9}), Bytes{'a', 0xC3}}), {9, "a"}},
      {cat({u32s({9}), test::wire::text(std::string(200, 'x'))}), {9, std::string(120, 'x')}},
  };
  for (const auto& [body, want] : sends) EXPECT_EQ(parse_send(body), want);
  EXPECT_THROW(parse_send(Bytes(3, 0)), core::DecodeError);

  // The name may be shorter than its field, or missing altogether, and blanks around it are
  // trimmed. In the last body 0x20 cannot follow 0x81 in GBK, so that character is replaced
  // instead of making the reader throw.
  const std::pair<Bytes, std::pair<std::uint32_t, std::string>> searches[] = {
      {search_body(0, "Ann"), {0, "Ann"}},
      {cat({u32s({0}), name_field(" Ann ")}), {0, "Ann"}},
      {cat({u32s({7}), Bytes{'A', 'n'}}), {7, "An"}},
      {u32s({7}), {7, ""}},
      {cat({u32s({0}), Bytes{0x81, 0x20, 'x', 0}}), {0, "\xEF\xBF\xBD x"}},
  };
  for (const auto& [body, want] : searches) EXPECT_EQ(parse_search(body).first, want.first);
  EXPECT_EQ(parse_search(searches[0].first).second, "Ann");
  EXPECT_EQ(parse_search(searches[1].first).second, "Ann");
  EXPECT_EQ(parse_search(searches[2].first).second, "An");
  EXPECT_NE(parse_search(searches[4].first).second.find("\xEF\xBF\xBD"), std::string::npos)
      << "undecodable GBK becomes U+FFFD";
  // Only a body too short for its leading number is refused.
  EXPECT_THROW(parse_search(Bytes(3, 0)), core::DecodeError);
}

}  // namespace
}  // namespace ks2::rules::friends
