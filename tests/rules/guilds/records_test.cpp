// The guild's state, roster and result pushes: whole bodies round-trip; short tails,
// unfinished board lines and hostile counts read only what is whole.
#include "rules/guilds/records.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/text.h"
#include "rules/guilds/gods.h"
#include "rules/guilds/store.h"
#include "rules/guilds/wire.h"
#include "tests/rules/guilds/fixture.h"
#include "tests/support/wire_bytes.h"

namespace ks2::rules::guilds {
namespace {

using core::Bytes;
using test::wire::cat;
using test::wire::u32s;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A sample with the board, gods, balance and service filled, so a round trip covers each tail.
// Major stays unset, which sends it through the marker for an absent row.
GuildState a_guild() {
  GuildState g;
  g.id = 7;
  g.my_rank = 1;
  g.gold = 5000000000ULL;
  g.name = "Oak Leaf";
  g.message = {"Welcome", "\xe4\xb8\xad"};
  g.gods = {2, 5};
  g.god_losses = 1;
  g.god_cap = 3;
  g.minor = 4;
  g.balance = 70;
  g.service = 9;
  return g;
}

TEST(GuildRecords, StateTailsComeWholeOrNotAtAll) {
  const Bytes whole = state_body(a_guild());
  EXPECT_EQ(parse_state(whole), a_guild());  // major NO_ROW reads as nothing
  // The fixed head is 100 bytes, ending in the line count at offset 96. One byte less is no state
  // at all, while 100 zero bytes are a valid state with empty tails.
  EXPECT_FALSE(parse_state(Bytes(99, 0)));
  const GuildState none = *parse_state(Bytes(100, 0));
  EXPECT_EQ(none.id, 0u);
  EXPECT_THAT(none.gods, IsEmpty());
  EXPECT_FALSE(none.balance);
  // Service is the last eight bytes and may be missing by itself. One byte less cuts into the
  // balance before it, and then the gods are dropped too, since that tail is read as a unit.
  EXPECT_FALSE(parse_state(test::wire::cut(whole, whole.size() - 8))->service);
  EXPECT_THAT(parse_state(test::wire::cut(whole, whole.size() - 9))->gods, IsEmpty());
  // A god count that passes 32 bits when multiplied does not wrap.
  Bytes huge = test::wire::cut(whole, 100 + 8 + 4);
  // The cut at 112 is the end of the board: 100 for the head, 8 for "Welcome" and its NUL, 4 for
  // the three-byte character and its NUL. The false count therefore sits where the god count
  // belongs, with only 40 bytes behind it.
  huge = cat({huge, u32s({0xFFFFFFFF}), Bytes(40, 0)});
  EXPECT_THAT(parse_state(huge)->gods, IsEmpty());
  // Three lines announced, two whole: the rest is taken as the gods tail, which is short.
  Bytes unfinished = test::wire::cut(state_body(a_guild()), 96);
  // Cutting at 96 removes the real line count, so the 3 written here takes its place.
  unfinished = cat({unfinished, u32s({3}), test::wire::text("a"), Bytes{0}, test::wire::text("b"), Bytes{0},
                    test::wire::text("cut")});
  EXPECT_THAT(parse_state(unfinished)->message, ElementsAre("a", "b"));
}

TEST(GuildRecords, RosterReadsWholeRecordsAndTheRebirthTail) {
  Roster r;
  r.id = 7;
  r.members = {Member{.id = 40, .rank = 0, .name = "Ann"}, Member{.id = 41, .name = "Bo"}};
  r.applicants = {Member{.id = 50, .name = "Cy"}};
  // The appended tail is a count of 2 and then pairs of id and rebirths. Id 41 gets 3; id 99 is in
  // neither list, so its pair changes nothing. A member without a pair keeps 0.
  Bytes body = cat({roster_body(r), u32s({2, 41, 3, 99, 1})});
  const Roster read = *parse_roster(body);
  EXPECT_EQ(read.members[1].reborn, 3u);
  EXPECT_EQ(read.members[0].reborn, 0u);
  ASSERT_EQ(read.applicants.size(), 1u);
  EXPECT_FALSE(parse_roster(Bytes(7, 0)));
  // The count promises far more records than the body holds, and the parser must stop at the bytes
  // present.
  EXPECT_THAT(parse_roster(u32s({7, 0xFFFFFFFF}))->members, IsEmpty());
  // This leaves one whole member and ten bytes of the second. The applicant list comes after the
  // members, so it is never reached.
  EXPECT_THAT(parse_roster(test::wire::cut(roster_body(r), 8 + MEMBER_RECORD + 10))->applicants, IsEmpty());
}

TEST(GuildRecords, ResultTextStopsAtItsNul) {
  EXPECT_EQ(parse_result(result_body({2, ACTION_APPLY, 7, "No."})), (Result{2, ACTION_APPLY, 7, "No."}));
  // Three numbers without text still make a result; 11 bytes, which cut into the third number, do
  // not.
  EXPECT_EQ(parse_result(u32s({0, 1, 2}))->text, "");
  EXPECT_FALSE(parse_result(Bytes(11, 0)));
}

using namespace test_fixture;

// Takes the offset as given, so the caller must choose one with four bytes left in the body.
std::uint32_t u32_at(const Bytes& b, std::size_t off) {
  return core::load_u32(b.data() + off);
}
std::uint64_t u64_at(const Bytes& b, std::size_t off) {
  return core::load_u64(b.data() + off);
}
// Decodes the whole fixed-width field, so the padding after a shorter name goes through the
// decoder too.
std::string name_at(const Bytes& b, std::size_t off) {
  return charnames::decode(core::ByteView(b).subspan(off, NAME_FIELD));
}

// Oak, led by Ann (id 7, Guild Master, balance 70, Service Rate 9 earned and 4 spent),
// with Bo a Soldier, Major 4 chosen by Ann, gods War then Mystery.
Json oak() {
  Json g = guild_json(1, "Oak", {{7, "Ann", 0, 70}, {8, "Bo", 6}});
  // More than 32 bits can hold (4,294,967,295), so the layout test would notice if gold were
  // written as a u32.
  g["gold"] = 5'000'000'000LL;
  g["exp"] = 60'000;
  g["war_exp"] = 12;
  g["level"] = 2;
  g["gods"] = Json::array({0, 5});
  g["message"] = Json::array({"Hi", "\xe4\xb8\xad"});
  g["members"]["7"]["service"] = 9;
  g["members"]["7"]["service_spent"] = 4;
  g["members"]["7"]["major"] = 4;
  return g;
}

TEST(GuildRecords, TheInfoBlockLayout) {
  Guilds g(oak());
  const Guild guild = *get(*g, 1);
  struct Field {
    std::size_t off;
    std::uint32_t value;
  };
  // The block is four 16-byte name fields followed by u32 values from offset 64. The last value is
  // at 108, which makes 112 bytes in all.
  const Bytes in = info_block(&guild, 7);
  ASSERT_EQ(in.size(), INFO_BLOCK);
  EXPECT_EQ(name_at(in, 0), "Oak");
  EXPECT_EQ(name_at(in, 16), "Ann");
  EXPECT_EQ(name_at(in, 32), "Ann");
  EXPECT_EQ(name_at(in, 48), "Guild Master");
  for (const Field& f :
       {Field{64, 0xFFFFFFFF}, {68, 2}, {72, 60'000}, {76, 0}, {80, 2}, {84, 12}, {88, 0}, {108, 0}})
    EXPECT_EQ(u32_at(in, f.off), f.value) << f.off;
  EXPECT_EQ(name_at(info_block(&guild, 99), 48), "");  // not a member: no rank text
  const Bytes none = info_block(nullptr, 7);
  ASSERT_EQ(none.size(), INFO_BLOCK);
  for (const std::size_t off : {0, 16, 32}) {
    EXPECT_EQ(name_at(none, off), "Not in a guild");
    // "Not in a guild" takes 14 of the field's 16 bytes, so byte 14 has to be the terminating NUL.
    EXPECT_EQ(none[off + 14], 0);
  }
  // Without a guild the rank text and every number are zero, including offset 64, which is
  // 0xFFFFFFFF when there is a guild.
  EXPECT_EQ(Bytes(none.begin() + 48, none.end()), Bytes(64, 0));
}

TEST(GuildRecords, TheStateLayoutFromTheStore) {
  Guilds g(oak());
  const Bytes b = state_body(state_of(*g, 1, 7, T0));
  struct Field {
    std::size_t off;
    std::uint32_t value;
  };
  for (const Field& f : {Field{0, 1},
                         {4, 0},
                         {8, 7},
                         {12, 7},
                         {24, 2},
                         {28, 60'000},
                         {32, 0},
                         {36, 2},
                         {40, 12},
                         {44, 100'000},
                         {96, 2}})
    EXPECT_EQ(u32_at(b, f.off), f.value) << f.off;
  // Gold takes eight bytes at 16 to 23, which is why the table above jumps from 12 to 24.
  EXPECT_EQ(u64_at(b, 16), 5'000'000'000ULL);
  EXPECT_EQ(name_at(b, 48), "Oak");
  // The board ends at 107, which is not a multiple of four. The tail follows at once without
  // padding, so its offsets are counted from here and move with the length of the text.
  const std::size_t board = 100 + 3 + 4;  // "Hi" NUL, three bytes of one character NUL
  struct Tail {
    std::size_t off;
    std::uint32_t value;
  };
  // The god count 2 comes first, then gods 0 and 5 in stored order. Major 4 is at 20 and the unset
  // minor at 24, as the parsed state below confirms.
  for (const Tail& t : {Tail{0, 2}, {4, 0}, {8, 5}, {12, 0}, {16, 3}, {20, 4}, {24, NO_ROW}})
    EXPECT_EQ(u32_at(b, board + t.off), t.value) << t.off;
  EXPECT_EQ(u64_at(b, board + 28), 70u);
  // The wire carries what is left to spend: 9 earned less 4 spent.
  EXPECT_EQ(u64_at(b, board + 36), 5u);
  EXPECT_EQ(b.size(), board + 44);
  const GuildState read = *parse_state(b);
  EXPECT_EQ(read.major, 4u);
  EXPECT_FALSE(read.minor);
  EXPECT_EQ(read.message[1], "\xe4\xb8\xad");
  // A viewer who is not a member; a viewer without a guild.
  const GuildState stranger = *parse_state(state_body(state_of(*g, 1, 99, T0)));
  EXPECT_EQ(stranger.my_rank, 255u);
  EXPECT_FALSE(stranger.major);
  EXPECT_EQ(stranger.balance, 0u);
  EXPECT_EQ(stranger.service, 0u);
  const Bytes none = state_body(state_of(*g, std::nullopt, 7, T0));
  ASSERT_EQ(none.size(), STATE_HEAD);
  EXPECT_EQ(u32_at(none, 4), 255u);
  // An id that matches no guild gives the same bytes as having no guild, so a stale id needs no
  // case of its own.
  EXPECT_EQ(state_body(state_of(*g, 42, 7, T0)), none);
}

TEST(GuildRecords, FiguresPastThirtyTwoBitsTravelSaturated) {
  Json big = oak();
  big["exp"] = 5'000'000'000LL;
  // Plain truncation to 32 bits would turn this into 0, and the 5,000,000,000 above into
  // 705,032,704. Both must come out as the largest u32 instead.
  big["war_exp"] = 1LL << 40;
  big["members"]["7"]["contribute"] = 6'000'000'000LL;
  big["members"]["7"]["service"] = 7'000'000'000LL;
  Guilds g(big);
  const GuildState s = *parse_state(state_body(state_of(*g, 1, 7, T0)));
  EXPECT_EQ(s.exp, 0xFFFFFFFFu);
  EXPECT_EQ(s.war_exp, 0xFFFFFFFFu);
  EXPECT_EQ(s.balance, 6'000'000'000ULL);  // a u64 field carries it whole
  // The 4 already spent is taken off at full width: 7,000,000,000 less 4.
  EXPECT_EQ(s.service, 6'999'999'996ULL);
  const Guild guild = *get(*g, 1);
  const Member m = member_record(7, *guild.member(7), 80, 3, 1, 0);
  const Roster read = *parse_roster(roster_body(Roster{1, {m}, {}}));
  // The roster has only four bytes for each of these, so figures that the state carries whole are
  // capped here.
  EXPECT_EQ(read.members[0].contribute, 0xFFFFFFFFu);
  EXPECT_EQ(read.members[0].service, 0xFFFFFFFFu);
  EXPECT_EQ(read.members[0].name, "Ann");
  EXPECT_EQ(read.members[0].level, 80u);
}

TEST(GuildRecords, TheMemberRecordLayout) {
  MemberEntry applicant;
  applicant.name = "Cy";
  const Roster r{
      9,
      {member_record(40, MemberEntry{.name = "Ann", .rank = 1, .contribute = 5, .service = 6}, 70, 2, 1, 30)},
      {member_record(41, applicant, 35, 4, 0, 0)}};
  // The size is 16 bytes for the guild id and three counts, two records of 48 bytes, and 8 for one
  // rebirth pair: 120 in all. The applicants' count is thus at 56 and the rebirth count at 108.
  const Bytes b = roster_body(r, {{41, 2}});
  ASSERT_EQ(b.size(), 16 + 2 * MEMBER_RECORD + 8);
  struct Field {
    std::size_t off;
    std::uint32_t value;
  };
  for (const Field& f : {Field{0, 9},
                         {4, 1},
                         {8, 40},
                         {12, 1},
                         {16, 70},
                         {20, 2},
                         {24, 1},
                         {28, 5},
                         {32, 6},
                         {36, 30},
                         {56, 1},
                         {60, 41},
                         {64, RANK_SOLDIER},
                         {80, 0},
                         {84, 0},
                         {108, 1},
                         {112, 41},
                         {116, 2}})
    EXPECT_EQ(u32_at(b, f.off), f.value) << f.off;
  EXPECT_EQ(name_at(b, 40), "Ann");
  EXPECT_EQ(parse_roster(b)->applicants[0].reborn, 2u);
}

TEST(GuildRecords, NoBuilderPassesTheFrameLimit) {
  Roster big{3, {}, {}};
  // At 48 bytes a record, 1500 members need 72,000 bytes, more than a frame holds, so the builder
  // has to leave some out.
  for (std::uint32_t i = 0; i < 1500; ++i)
    big.members.push_back(Member{.id = i, .name = "M" + std::to_string(i)});
  big.applicants = {Member{.id = 9000, .name = "Late"}};
  const Bytes b = roster_body(big, {{1, 1}});
  EXPECT_LE(b.size(), FRAME_BODY_MAX);
  const Roster read = *parse_roster(b);
  // The 12 bytes set aside are the guild id and the counts of members and applicants. The member
  // list is cut to whole records, and the last one read must match its source.
  EXPECT_EQ(read.members.size(), (FRAME_BODY_MAX - 12) / MEMBER_RECORD);
  EXPECT_EQ(read.members.back(), big.members[read.members.size() - 1]);
  EXPECT_THAT(read.applicants, IsEmpty());  // no room for a whole record, but for the one rebirth pair
  EXPECT_EQ(b.size(), 16 + read.members.size() * MEMBER_RECORD + 8);

  GuildState s;
  s.id = 1;
  s.gods = {0, 1};
  // These lines come to 88,890 bytes with their NULs. The board must lose lines from its end,
  // whole ones only, and leave room for the tail behind it.
  for (int i = 0; i < 9000; ++i) s.message.push_back("line " + std::to_string(i));
  const Bytes st = state_body(s);
  EXPECT_LE(st.size(), FRAME_BODY_MAX);
  const GuildState back = *parse_state(st);
  EXPECT_GT(back.message.size(), 1000u);
  EXPECT_EQ(back.message.back(), s.message[back.message.size() - 1]);
  EXPECT_EQ(back.gods, s.gods);  // the tail still came whole
  ASSERT_TRUE(back.service);

  const Bytes result = result_body({0, ACTION_FOUND, 0, std::string(70000, 'x')});
  EXPECT_EQ(result.size(), FRAME_BODY_MAX);
  // The 13 bytes are three u32 values and the NUL after the text.
  EXPECT_EQ(parse_result(result)->text.size(), FRAME_BODY_MAX - 13);
  std::string wide;
  // This makes 90,000 bytes of three-byte characters. The cut has to fall between characters,
  // which can leave a byte or two unused, so the size is checked as a limit and not as an exact
  // value.
  for (int i = 0; i < 30000; ++i) wide += "\xe4\xb8\xad";
  EXPECT_TRUE(core::text::valid_utf8(parse_request(request_body(ACTION_FOUND, 0, wide))->text));
  EXPECT_LE(request_body(ACTION_FOUND, 0, wide).size(), FRAME_BODY_MAX);
}

TEST(GuildRecords, EveryParserReadsEveryCutOfAWholeBody) {
  Guilds g(oak());
  const Roster roster{
      1, {member_record(7, *get(*g, 1)->member(7), 60, 1, 1, 0)}, {member_record(9, {}, 30, 2, 0, 5)}};
  struct Body {
    const char* what;
    Bytes bytes;
    std::size_t least;
  };
  // The last column is the size of the fixed part that each parser insists on. The checks after
  // the loop pick bodies by position, so a new entry belongs at the end.
  const std::vector<Body> bodies{
      {"state", state_body(state_of(*g, 1, 7, T0)), STATE_HEAD},
      {"roster", roster_body(roster, {{7, 1}}), 8},
      {"result", result_body({REFUSED, ACTION_APPLY, 3, "No."}), 12},
      {"request", request_body(ACTION_FOUND, 3, "Oak"), 8},
      {"list", list_body(all_guilds(*g), 7), 4},
  };
  for (const Body& b : bodies) {
    for (std::size_t n = 0; n <= b.bytes.size(); ++n) {
      const Bytes cut = test::wire::cut(b.bytes, n);
      // The name selects the parser, and any name not listed falls through to parse_list.
      const bool read = std::string_view(b.what) == "state"     ? parse_state(cut).has_value()
                        : std::string_view(b.what) == "roster"  ? parse_roster(cut).has_value()
                        : std::string_view(b.what) == "result"  ? parse_result(cut).has_value()
                        : std::string_view(b.what) == "request" ? parse_request(cut).has_value()
                                                                : parse_list(cut).has_value();
      // A cut inside the fixed part gives nothing, while a cut anywhere after it still gives a
      // value, with whatever came whole.
      EXPECT_EQ(read, n >= b.least) << b.what << " cut at " << n;
    }
  }
  // The whole bodies read back what was built.
  EXPECT_EQ(parse_roster(bodies[1].bytes)->members[0].reborn, 1u);
  EXPECT_EQ(parse_request(bodies[3].bytes), (Request{ACTION_FOUND, 3, "Oak"}));
  const auto list = *parse_list(bodies[4].bytes);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].message, "Hi");
  EXPECT_EQ(list[0].level, 2u);
}

}  // namespace
}  // namespace ks2::rules::guilds
