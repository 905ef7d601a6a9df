/*
 * Fixes the byte layout of guild requests, results and lists, and checks that the readers take
 * back what the writers produce. Small helpers assemble expected bodies field by field, while the
 * store test follows whole guild records through list_body and parse_list. Numbers are
 * little-endian 32-bit values, names fill fixed fields, and free text ends in a NUL that the
 * readers can do without. Text that is not UTF-8 is repaired on the way rather than refused.
 */
#include "rules/guilds/wire.h"

#include <gtest/gtest.h>

#include <tuple>

#include "core/bytes.h"
#include "rules/guilds/records.h"
#include "rules/guilds/store.h"
#include "tests/rules/guilds/fixture.h"

namespace ks2::rules::guilds {
namespace {

// The fixed part of a list record: four numbers of 4 bytes and two name fields, 48 bytes together.
// The message follows separately, so that a case can leave out its NUL or cut the body short.
core::Bytes head(std::uint32_t id, std::uint32_t level, std::uint32_t members, std::uint32_t applied,
                 std::string_view name, std::string_view leader) {
  core::ByteWriter w;
  w.u32(id).u32(level).u32(members).u32(applied).fixed_str(name, NAME_FIELD).fixed_str(leader, NAME_FIELD);
  return w.take();
}

core::Bytes cat(std::initializer_list<core::Bytes> parts) {
  core::Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

core::Bytes u32(std::uint32_t v) {
  return core::ByteWriter().u32(v).take();
}
core::Bytes text(std::string_view s) {
  return core::ByteWriter().bytes(s).take();
}

TEST(GuildWire, RequestBodyByteForByte) {
  // The action code comes first, then the argument, then the text. An empty text still sends its
  // NUL, which makes nine bytes and not eight.
  EXPECT_EQ(request_body(ACTION_LIST, 0), (core::Bytes{10, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(request_body(ACTION_FOUND, 0x01020304, "Oak"),
            (core::Bytes{1, 0, 0, 0, 4, 3, 2, 1, 'O', 'a', 'k', 0}));
  // A text that is not UTF-8 goes out with the bad byte replaced.
  EXPECT_EQ(request_body(ACTION_FOUND, 0, "a\xff"),
            cat({u32(1), u32(0), text("a\xef\xbf\xbd"), core::Bytes{0}}));
}

TEST(GuildWire, ListReader) {
  struct Case {
    std::string_view what;
    core::Bytes body;
    std::optional<std::vector<ListedGuild>> want;
  };
  // A body too short for its count gives nullopt, which is different from an empty list. The count
  // is only an upper limit: with 0xFFFFFFFF the reader stops once the bytes run out, and the 47
  // trailing bytes are dropped as one short of a 48-byte head. With a count of 1, the second whole
  // record is ignored. The applied field is true for any nonzero value tried here, 2 as well as 1.
  const Case cases[] = {
      {"under four bytes", {1, 0, 0}, std::nullopt},
      {"an empty list", u32(0), std::vector<ListedGuild>{}},
      {"two guilds, the second without its NUL",
       cat({u32(2), head(7, 3, 12, 1, "Oakshield", "Mira"), text("Welcome all\nNo thieves"), core::Bytes{0},
            head(9, 1, 2, 0, "Fen", "Tob"), text("last words")}),
       std::vector<ListedGuild>{{7, 3, 12, true, "Oakshield", "Mira", "Welcome all\nNo thieves"},
                                {9, 1, 2, false, "Fen", "Tob", "last words"}}},
      {"a count beyond what the body holds",
       cat({u32(0xFFFFFFFF), head(5, 1, 1, 0, "One", "Ann"), core::Bytes{0}, core::Bytes(47, 1)}),
       std::vector<ListedGuild>{{5, 1, 1, false, "One", "Ann", ""}}},
      {"a count below what the body holds",
       cat({u32(1), head(5, 1, 1, 0, "One", "Ann"), core::Bytes{0}, head(6, 1, 1, 0, "Two", "Bo"),
            core::Bytes{0}}),
       std::vector<ListedGuild>{{5, 1, 1, false, "One", "Ann", ""}}},
      {"bad bytes in the message",
       cat({u32(1), head(5, 2, 3, 2, "One", "Ann"),
            text("a\xff"
                 "b")}),
       std::vector<ListedGuild>{{5, 2, 3, true, "One", "Ann",
                                 "a\xef\xbf\xbd"
                                 "b"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_list(core::ByteView(c.body)), c.want) << c.what;
}

TEST(GuildWire, ListBodyReadsBack) {
  // The second guild covers a name of three UTF-8 bytes in a fixed field and a message with
  // nothing before its NUL.
  const std::vector<ListedGuild> guilds{{1, 5, 30, false, "Iron Wolves", "Kara", "Raids at nine."},
                                        {2, 1, 1, true, "\u9f99", "Li", ""}};
  EXPECT_EQ(parse_list(core::ByteView(list_body(guilds))), guilds);
}

TEST(GuildWire, TheServerReadsTheRequestItWasSent) {
  // 4294967295 is the largest 32-bit value, so the argument has to stay unsigned both ways.
  for (const auto& [action, arg, text] :
       {std::tuple{ACTION_FOUND, 9003u, std::string("Oak Leaf")}, std::tuple{ACTION_LIST, 0u, std::string()},
        std::tuple{ACTION_DONATE, 4294967295u, std::string("\u9f99")}}) {
    EXPECT_EQ(parse_request(core::ByteView(request_body(action, arg, text))), (Request{action, arg, text}))
        << action;
  }
  // Short bodies read as nothing; a text without its NUL runs to the end, bad bytes replaced.
  EXPECT_EQ(parse_request(core::ByteView(core::Bytes{1, 0, 0, 0, 2, 0, 0})), std::nullopt);
  // Eight bytes are enough for the two numbers; the seven above are not. Here the text begins at
  // the ninth byte.
  EXPECT_EQ(parse_request(core::ByteView(core::Bytes{1, 0, 0, 0, 2, 0, 0, 0, 'a', 0xff})),
            (Request{1, 2, "a\xef\xbf\xbd"}));
}

TEST(GuildWire, TheActionTable) {
  // The codes run without a gap from 1 to 26; the neighbours 0 and 27 get an empty name, not an
  // error.
  for (std::uint32_t code = 1; code <= 26; ++code) EXPECT_FALSE(action_name(code).empty()) << code;
  EXPECT_EQ(action_name(ACTION_LIST), "list");
  EXPECT_EQ(action_name(ACTION_GOD_FIGHT), "god_fight");
  EXPECT_EQ(action_name(ACTION_MINES), "mines");
  EXPECT_EQ(action_name(0), "");
  EXPECT_EQ(action_name(27), "");
  EXPECT_EQ(WAR_ACTIONS.front(), ACTION_WAR_REGISTER);
  EXPECT_EQ(WAR_ACTIONS.back(), ACTION_WAR_GM);
  // A result puts three numbers before its text: the result code, the action (12 for a donation)
  // and a value. 500 is 0x01F4, hence F4 first.
  EXPECT_EQ(result_body({OK, ACTION_DONATE, 500, "x"}),
            (core::Bytes{0, 0, 0, 0, 12, 0, 0, 0, 0xF4, 1, 0, 0, 'x', 0}));
}

TEST(GuildWire, TheListFromTheStore) {
  using namespace test_fixture;
  Json elm = guild_json(2, "Elm", {{8, "Bo", 0}});
  // Player 7 is an applicant of Elm alone, so the list built for that player may set the applied
  // mark on the second guild only.
  elm["applicants"]["7"] = {{"name", "Ann"}, {"since", 1}};
  // A stored message may be a list of lines, of which the wire carries the first. A guild with no
  // message at all, like ash below, sends an empty one.
  elm["message"] = Json::array({"First", "Second"});
  Json ash = guild_json(3, "\u9f99", {{9, "Li", 0}});
  ash.erase("message");
  Guilds g(guild_json(1, "Oak", {{5, "Cy", 0}}), elm, ash);
  const core::Bytes body = list_body(all_guilds(*g), 7);
  const auto list = *parse_list(core::ByteView(body));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ((std::vector<bool>{list[0].applied, list[1].applied, list[2].applied}),
            (std::vector<bool>{false, true, false}));
  EXPECT_EQ(list[1].message, "First");
  EXPECT_EQ(list[1].leader, "Bo");
  EXPECT_EQ(list[2].name, "\u9f99");
  EXPECT_EQ(list[2].message, "");
  // After the 4-byte count, each record is a 48-byte head, the message and its NUL: 49 bytes for
  // an empty message, 54 for "First". The three-byte name adds nothing, as its field has a fixed
  // width.
  EXPECT_EQ(body.size(), 4 + 49 + 54 + 49);
  EXPECT_EQ(list_body(std::vector<Guild>{}, 7), (core::Bytes{0, 0, 0, 0}));
  // As many guilds as a frame holds, each whole.
  std::vector<ListedGuild> many(2000, ListedGuild{.id = 1, .message = "Raids at nine."});
  const core::Bytes cut = list_body(many);
  EXPECT_LE(cut.size(), FRAME_BODY_MAX);
  // Each record takes 48 bytes plus 14 of message and a NUL. Integer division drops the record
  // that would not fit whole, and reading back exactly that many shows that the guilds were cut at
  // a record boundary.
  EXPECT_EQ(parse_list(core::ByteView(cut))->size(), (FRAME_BODY_MAX - 4) / (48 + 15));
}

TEST(GuildWire, RankNamesAndOfflineLabels) {
  EXPECT_EQ(rank_name(RANK_GUILD_MASTER), "Guild Master");
  EXPECT_EQ(rank_name(RANK_SOLDIER), "Soldier");
  for (std::int64_t r : {-1, 7, 255}) EXPECT_EQ(rank_name(r), "") << r;
  // Units round down, so 119 seconds is still one minute, but anything from 1 to 59 is lifted to
  // "1 min". Zero and negative ages, as from a clock that went back, count as online.
  const std::pair<std::int64_t, std::string_view> labels[] = {
      {-5, "Online"}, {0, "Online"},   {1, "1 min"},   {119, "1 min"},  {3599, "59 min"},
      {3600, "1 h"},  {86399, "23 h"}, {86400, "1 d"}, {864000, "10 d"}};
  for (const auto& [s, want] : labels) EXPECT_EQ(offline_label(s), want) << s;
}

}  // namespace
}  // namespace ks2::rules::guilds
