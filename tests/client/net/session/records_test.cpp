// The session's stall, friend, mail, marriage, guild, quest, event, chat, mentor and title
// records: every push as a recorded frame through the scripted TLS server, each first cut
// one byte short of its branch; the readers' edge cases as tables; the requests byte for
// byte as one table, with what each does with an argument that does not fit.
#include "rules/guilds/records.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include "client/net/session.h"
#include "client/net/session/pushes.h"
#include "rules/chat/chat.h"
#include "rules/common/servertime.h"
#include "rules/friends/wire.h"
#include "rules/guilds/wire.h"
#include "rules/marriage/wire.h"
#include "rules/postbox_wire.h"
#include "rules/quests/wire.h"
#include "tests/support/hex_bytes.h"
#include "tests/support/mirror_frames.h"
#include "tests/support/request_recorder.h"

namespace ks2::client::net::session {
namespace {

using core::Bytes;
using test::cat;
using test::cut;
using test::name_field;
using test::text_bytes;
using test::u32s;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
namespace friends = rules::friends;
namespace marriage = rules::marriage;
namespace guilds = rules::guilds;

// The resize does both jobs: a shorter string is filled with zero bytes up to `width`, a longer
// one is cut to it. The 13 bytes of "Wren's Wares\xe9" get 11 zeros in a field of 24; a string of
// exactly `width` bytes has no closing zero.
Bytes latin1_field(std::string_view s, std::size_t width) {
  Bytes b(s.begin(), s.end());
  b.resize(width, 0);
  return b;
}

// Only the uid matters to these tests: it takes the first four bytes and the rest of the record
// stays zero.
Bytes pet_record(std::uint32_t uid) {
  Bytes r(rules::pets::PET_RECORD, 0);
  const Bytes id = u32s({uid});
  std::copy(id.begin(), id.end(), r.begin());
  return r;
}

// A stall: seller 9, two item rows, `prices` pet prices, `pets` pet records, then `parts`
// empty parts of the piece tail.
Bytes stall_body(std::uint32_t prices = 2, std::uint32_t pets = 3, int parts = 3) {
  // The first word after the name is the row count, 2, so the first row is {4, 900, 2, 50} and the
  // second comes from the next `u32s`. Callers vary the counts to put prices and pets out of step;
  // the two item rows stay fixed.
  Bytes b = cat({u32s({9}), latin1_field("Wren's Wares\xe9", VENDOR_NAME_BYTES), u32s({2, 4, 900, 2, 50}),
                 u32s({5, 901, 1, 70}), u32s({prices})});
  // Prices run 500, 501 and so on, so a price in an expectation tells which row it came from.
  for (std::uint32_t i = 0; i < prices; ++i) b = cat({b, u32s({500 + i})});
  b = cat({b, u32s({0, pets})});
  // The uids run from 31 in step with the prices: pet 32 belongs to price 501. A reader that
  // paired them one off would show it.
  for (std::uint32_t i = 0; i < pets; ++i) b = cat({b, pet_record(31 + i)});
  for (int i = 0; i < parts; ++i) b = cat({b, u32s({0})});
  return b;
}

// The length goes in one byte ahead of the text, so a string here must stay within 255 bytes: a
// longer one would wrap the length while its bytes were still appended. An empty string is a
// single zero byte.
Bytes short_string(std::string_view s) {
  Bytes b{static_cast<std::uint8_t>(s.size())};
// GCC 12 sees the inlined move of the one old byte into the grown vector read and write past
// that byte, which it does not (gone in GCC 13).
#ifndef __clang__
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overread"
#endif
  b.insert(b.end(), s.begin(), s.end());
#ifndef __clang__
#pragma GCC diagnostic pop
#endif
  return b;
}

// Only the id and rank vary between tests; the other values are fixed because the recorded-frames
// test compares them. By the expectations below, rank 1 makes the player the head and rank 2 does
// not, and id 0 with rank 255 stands for having no guild.
guilds::GuildState guild_state(std::uint32_t id, std::uint32_t rank) {
  guilds::GuildState g;
  g.id = id;
  g.my_rank = rank;
  g.name = "Oak Leaf";
  g.message = {"Welcome", "Be kind"};
  g.gods = {2, 5};
  g.god_cap = 3;
  g.balance = 70;
  return g;
}

// The two members are fixed so that a test can look up character 41 as "Bo". The applicants are
// copies of one another, since only whether there are some is tested.
guilds::Roster roster(std::uint32_t id, std::size_t applicants) {
  guilds::Roster r;
  r.id = id;
  r.members = {guilds::Member{.id = 40, .rank = 0, .name = "Ann"},
               guilds::Member{.id = 41, .rank = 3, .name = "Bo"}};
  for (std::size_t i = 0; i < applicants; ++i) r.applicants.push_back(guilds::Member{.id = 50, .name = "Cy"});
  return r;
}

// One push as the server would send it. `min` has to be exact and at least 1: the test sends the
// first `min - 1` bytes and expects them to be dropped. Set too high, the cut body would be taken
// as well and the counts of 1 below would fail.
struct Push {
  std::uint16_t op, sub;
  Bytes body;
  std::size_t min;  // the shortest body its branch takes
};

std::vector<Push> pushes() {
  // The head is 28 bytes: two words, a 16-byte name and the count of 1. One record follows, five
  // words and the name "Pupil", and then the contribution, 250.
  const Bytes mentor = cat(
      {u32s({12, 77}), name_field("Master"), u32s({1, 5, 30, 8, 1, 40}), name_field("Pupil"), u32s({250})});
  // Each op and sub pair stands here once, because the test expects version counters of 1 and
  // queues of one entry. Some bodies run past what their count or minimum covers: the history
  // counts two rows and holds one, and the fireworks have a fifth word beyond their 16 bytes. The
  // friend info needs 40 bytes of words and one 16-byte name, 56 in all, so the guild name after
  // that is extra.
  return {
      {OP_WORLD, SUB_VENDOR_STALL, stall_body(), 32},
      {OP_WORLD, SUB_VENDOR_MINE, cat({u32s({1}), latin1_field("Mine", 24), u32s({1, 3, 500, 0, 1, 2})}), 36},
      {OP_WORLD, SUB_VENDOR_ANSWER, cat({u32s({VENDOR_SOLD, 3}), text_bytes("gone\xe9")}), 8},
      {OP_WORLD, SUB_FRIEND_LIST,
       friends::list_body({1, {{40, "Ann", true}}, {{41, "Bo", false}}, {{42, "Cy", false}}}), 8},
      {OP_WORLD, SUB_FRIEND_NOTICE, friends::notice_body({7, 40, "Ann"}), 8},
      {OP_WORLD, SUB_FRIEND_MAIL, friends::mail_body({{3, 40, 1700000000, "Ann", "  hello \t there "}}), 4},
      {OP_WORLD, SUB_FRIEND_INFO,
       cat({u32s({40, 30, 1, 2, 1, 0, 9, 4, 1, 1}), name_field("Ann"), name_field("Oaks")}), 56},
      {OP_WORLD, SUB_FRIEND_SEARCH_RESULT, cat({u32s({1, 41, 12, 0, 0, 0, 0, 0, 0, 0, 1}), name_field("Bo")}),
       4},
      {OP_WORLD, SUB_FRIEND_HISTORY,
       cat({u32s({40}), name_field("Ann"), u32s({2, 40, 1700000000}), Bytes{2, 0, 'h', 'i'}}), 24},
      {OP_WORLD, SUB_MARRY_RESULT, marriage::result_body({4, 40, "Ann"}), 8},
      {OP_WORLD, SUB_SPOUSE, marriage::spouse_body(40, "Ann"), 4},
      {OP_WORLD, SUB_WEDDING, marriage::wedding_body({600, "Ann", "Bo"}), 4},
      {OP_WORLD, SUB_FIREWORKS, u32s({40, 271, 300, 400, 99}), 16},
      {OP_WORLD, SUB_POST_RESULT, rules::postbox::result_body(true, "Sent."), 6},
      {OP_GUILD, SUB_GUILD_STATE, guilds::state_body(guild_state(7, 1)), 100},
      {OP_GUILD, SUB_GUILD_ROSTER, guilds::roster_body(roster(7, 1)), 8},
      {OP_GUILD, SUB_GUILD_RESULT, guilds::result_body({2, guilds::ACTION_APPLY, 7, "Already applied."}), 12},
      {OP_GUILD, SUB_GUILD_LIST, guilds::list_body({{.id = 7, .level = 2, .members = 9, .name = "Oak Leaf"}}),
       4},
      {OP_QUEST, SUB_QUEST_REWARD, u32s({5, 100, 20, 0, 3, 1, 900, 2, 11, 1, 4, 60}), 24},
      {OP_QUEST, SUB_QUEST_RECORDS, test::quest_records_body({{6, {90, "Ann", 120}}}), 4},
      {OP_QUEST, SUB_QUEST_PICKS, u32s({1, 8, 300, 2, 301, 302}), 4},
      {OP_QUEST, SUB_QUEST_TREASURE, u32s({1, 9, 12, 30, 40}), 4},
      {OP_QUEST, SUB_QUEST_QUIT_ANSWER, u32s({5, 1}), 8},
      {OP_QUEST, SUB_MENTOR_STATE, mentor, 28},
      {OP_QUEST, SUB_ENLIST_ACK, cat({u32s({ENLIST_OK, 1}), name_field("Pupil")}), 8},
      {OP_QUEST, SUB_REDEEM_ACK, u32s({REDEEM_OK, 1, 900, 4, 1, 900, 2}), 16},
      {OP_QUEST, SUB_MUTE_STATE, u32s({1, 2, 60, 500, 0}), 20},
      {OP_WORLD, SUB_EVENT_STATE,
       cat({u32s({1, 4, 1, 90, 76}), short_string("crab_pit"), short_string("closes 9 PM")}), 4},
      {OP_WORLD, SUB_EVENT_SPAWNS, cat({u32s({4, 76, 1, 5, 136, 640, 480}), short_string("Robber")}), 12},
      {OP_CHAT, SUB_CHAT_LINE, rules::chat::line_body(CHAT_WORLD, 4, "Ann", "hello"), 36},
      {OP_CHAT, SUB_CHAT_LINK,
       rules::chat::link_body(5, rules::chat::LINK_ITEM, text_bytes(R"({"type": 900})")), 8},
      {OP_CHAT, SUB_CHAT_TIME, rules::servertime::body(true), 52},
      {OP_STATUS_TABLE, SUB_TITLES, u32s({5, 2, 7, 9}), 8},
  };
}

// The frames all go through one session, so the expectations after the pump describe the sum of
// them. A cut body that was taken would show up as a version of 2, a second queue entry or a wrong
// value.
TEST(SessionRecords, RecordedFramesAndTheirCutsReachTheirFields) {
  test::SessionHarness h;
  test::QkScript script = test::hello_script();
  for (const Push& p : pushes()) {
    // The cut frame goes first, so the whole one also proves that the session still reads after
    // dropping a short body.
    script.send_frame(p.op, p.sub, cut(p.body, p.min - 1)).send_frame(p.op, p.sub, p.body);
  }
  // This frame must stay last, because the pump below stops once `quest_state` is set and by then
  // the earlier frames have been handled. Its count of 3 covers {5, 1, 2}, {6, 2, 0} and {8, 2,
  // 4}.
  script.send_frame(OP_QUEST, SUB_QUEST_STATE, u32s({3, 5, 1, 2, 6, 2, 0, 8, 2, 4}));
  h.server.add(std::move(script));
  ASSERT_TRUE(h.connect());
  Session& s = h.session;
  // The clock must be fixed before the pump, since the wedding's end is reckoned when its push is
  // read: 1000 + 600 gives the 1600 expected below.
  s.clock = [] { return 1000.0; };
  ASSERT_TRUE(h.pump_until([&] { return s.quest_state.has_value(); }));

  // Stalls.
  EXPECT_EQ(s.vendor_stall_version, 1u);
  // The optional has to be checked with an ASSERT, which leaves the test, before the lines below
  // look inside it.
  ASSERT_TRUE(s.vendor_stall);
  EXPECT_EQ(s.vendor_stall->seller, 9u);
  // The single byte E9 of the frame comes out as the two UTF-8 bytes C3 A9.
  EXPECT_EQ(s.vendor_stall->name, "Wren's Wares\xc3\xa9");  // Latin-1
  EXPECT_THAT(s.vendor_stall->items, ElementsAre(StallItem{4, 900, 2, 50}, StallItem{5, 901, 1, 70}));
  ASSERT_EQ(s.vendor_stall->pets.size(), 2u);  // two prices, three pets
  // Pets and prices are paired by index, so the second pair is uid 31 + 1 at 500 + 1. The third
  // pet, uid 33, has no price and is left out.
  EXPECT_EQ(s.vendor_stall->pets[1].first.uid, 32u);
  EXPECT_EQ(s.vendor_stall->pets[1].second, 501u);
  EXPECT_EQ(s.vendor_mine_version, 1u);
  EXPECT_EQ(s.vendor_mine.name, "Mine");
  EXPECT_THAT(s.poll_vendor_answers(), ElementsAre(VendorAnswer{VENDOR_SOLD, 3, "gone\xc3\xa9"}));

  // Friends, the mailbox and marriage.
  EXPECT_EQ(s.friend_server, 1u);
  EXPECT_THAT(s.friend_buddies, ElementsAre(FriendEntry{40, "Ann", true}));
  EXPECT_THAT(s.friend_guests, ElementsAre(FriendEntry{41, "Bo", false}));
  EXPECT_THAT(s.friend_blocked, ElementsAre(FriendEntry{42, "Cy", false}));
  EXPECT_THAT(s.poll_friend_notices(), ElementsAre(FriendNotice{7, 40, "Ann"}));
  EXPECT_EQ(s.friend_mail_version, 1u);
  // The text was sent as "  hello \t there ": the blanks at both ends are gone and the run of
  // space, tab, space has become one space.
  EXPECT_THAT(s.friend_mail, ElementsAre(FriendMail{3, 40, 1700000000, "Ann", "hello there"}));
  EXPECT_EQ(s.friend_info_version, 1u);
  EXPECT_EQ(s.friend_info->name, "Ann");
  EXPECT_EQ(s.friend_info->guild, "Oaks");
  // The body ends after the guild name, and a missing third name reads as an empty string instead
  // of failing the push.
  EXPECT_EQ(s.friend_info->spouse, "");
  // Friendship is the eighth of the ten words ahead of the names.
  EXPECT_EQ(s.friend_info->friendship, 4u);
  EXPECT_EQ(s.friend_search_version, 1u);
  ASSERT_TRUE(s.friend_search_result);
  EXPECT_EQ(s.friend_search_result->name, "Bo");
  EXPECT_EQ(s.friend_search_result->level, 12u);
  EXPECT_EQ(s.friend_history_version, 1u);
  ASSERT_EQ(s.friend_history->rows.size(), 1u);  // counted 2, one whole
  EXPECT_EQ(s.friend_history->rows[0].text, "hi");
  EXPECT_THAT(s.poll_marriage_results(), ElementsAre(MarriageResult{4, 40, "Ann"}));
  EXPECT_EQ(s.spouse_id, 40u);
  EXPECT_EQ(s.spouse_name, "Ann");
  ASSERT_TRUE(s.wedding);
  EXPECT_EQ(s.wedding->until, 1600.0);
  EXPECT_TRUE(s.wedding_live());
  // The fifth word of the body, 99, has no place in the record.
  EXPECT_THAT(s.poll_fireworks(), ElementsAre(Firework{40, 271, 300, 400}));
  EXPECT_THAT(s.post_results, ElementsAre(PostResult{true, "Sent."}));

  // The guild.
  EXPECT_EQ(s.guild_version, 2u);
  // The version above is 2 because the state and the roster each raise it once.
  EXPECT_TRUE(s.is_guild_head());
  // This takes both pushes: the roster carries the one applicant, and its id, 7, matches the guild
  // in the state.
  EXPECT_TRUE(s.guild_applicants_waiting());
  EXPECT_EQ(s.guild_view(), (GuildView{7, "Oak Leaf", 1, true, {2, 5}}));
  EXPECT_THAT(s.guild->message, ElementsAre("Welcome", "Be kind"));
  EXPECT_EQ(s.guild->balance, 70u);
  EXPECT_THAT(s.poll_guild_results(),
              ElementsAre(GuildResult{2, guilds::ACTION_APPLY, 7, "Already applied."}));
  ASSERT_EQ(s.guild_list.size(), 1u);
  EXPECT_EQ(s.guild_list[0].name, "Oak Leaf");

  // Quests, mentors and the NPC services.
  const auto rewards = s.poll_quest_rewards();
  ASSERT_EQ(rewards.size(), 1u);
  // The six head words end with the item count, 1, so 900 and 2 are the one pair. The four words
  // after it, 11, 1, 4 and 60, are the tail, where the pet level is third and the forging
  // experience fourth.
  EXPECT_THAT(rewards[0].items, ElementsAre(std::pair<std::uint32_t, std::uint32_t>{900, 2}));
  EXPECT_EQ(rewards[0].pet_level, 4u);
  EXPECT_EQ(rewards[0].forging_exp, 60u);
  EXPECT_EQ(s.records_version, 1u);
  EXPECT_EQ(s.records.at(6), (QuestRecord{90, "Ann", 120}));
  // The body counts one record: key 8, then 300, then a count of 2 for the suspects 301 and 302.
  EXPECT_EQ(s.picks.at(8), (QuestPick{300, {301, 302}}));
  EXPECT_EQ(s.treasure.at(9), (TreasureSpot{12, 30, 40}));
  EXPECT_THAT(s.quest_quits, ElementsAre(QuestQuit{5, 1}));
  EXPECT_EQ(s.mentor_version, 1u);
  ASSERT_EQ(s.mentor.disciples.size(), 1u);
  EXPECT_EQ(s.mentor.disciples[0].name, "Pupil");
  EXPECT_EQ(s.mentor.contribution, 250u);
  EXPECT_THAT(s.last_enlisted, ElementsAre("Pupil"));
  // The list comes after the 16-byte minimum: a count of 1 and the pair 900, 2. The 4 ahead of it
  // is not kept in the prize.
  EXPECT_EQ(s.last_prize, (Prize{1, 900, {{900, 2}}}));
  EXPECT_EQ(s.mute_version, 1u);
  // The first word is the title worn; the count of 2 and the titles 7 and 9 follow it.
  EXPECT_EQ(s.title, 5u);
  EXPECT_THAT(s.titles, ElementsAre(7u, 9u));
  EXPECT_EQ(s.titles_version, 1u);
  const QuestLog log = *s.poll_quest_state();
  // The third word of a record lands in a different field by state: 2 goes to the second field of
  // an active quest, while the 4 of quest 8, which is done, goes to the third. For a done quest a
  // zero means no value, as with quest 6.
  EXPECT_EQ(log.at(5), (QuestEntry{QuestState::Active, 2u, std::nullopt}));
  EXPECT_EQ(log.at(6), (QuestEntry{QuestState::Done, std::nullopt, std::nullopt}));
  EXPECT_EQ(log.at(8), (QuestEntry{QuestState::Done, std::nullopt, 4u}));

  // Events and chat.
  EXPECT_EQ(s.events_version, 1u);
  // `at` throws on a missing key, so an event that was not read fails the test here and leaves no
  // default entry behind.
  EXPECT_EQ(s.events.at("crab_pit").label, "closes 9 PM");
  EXPECT_TRUE(s.events.at("crab_pit").live);
  EXPECT_EQ(s.spawns_version, 1u);
  // Spawn sets are kept under the first two words of their push, here 4 and 76.
  EXPECT_EQ(s.event_spawn_sets.at({4, 76}).spawns.at(0).name, "Robber");
  EXPECT_EQ(s.chat_lines.back().text, "hello");
  // `chat_link` answers null for an unknown id, so the pointer is asserted before the next line
  // uses it.
  ASSERT_NE(s.chat_link(5), nullptr);
  EXPECT_EQ(s.chat_link(5)->item["type"], 900);
  EXPECT_EQ(s.time_version, 1u);
  EXPECT_TRUE(s.server_time->is_gm);
  // What went wrong on the scripted server's side is gathered there and would not fail the test
  // unless it were looked at here.
  EXPECT_THAT(h.server.failures(), IsEmpty());
}

// ---- Readers -----------------------------------------------------------------------------------

TEST(StallReader, CountsAreBoundsAndThePiecesComeWholeOrNotAtAll) {
  // A price count of 2^32 - 1 neither loops nor reserves: the reader returns at once.
  const Bytes huge = cat({u32s({9}), latin1_field("S", 24), u32s({0, 0xFFFFFFFF, 7})});
  const auto start = std::chrono::steady_clock::now();
  const auto stall = parse_vendor_stall(huge);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << "a step per counted row";
  ASSERT_TRUE(stall);
  // The stall itself still stands: a price count the body cannot back costs only the pets.
  EXPECT_THAT(stall->pets, IsEmpty());
  // 32 bytes whose row count says 5: no rows, no pets, no pieces.
  const auto bare = parse_vendor_stall(cat({u32s({9}), latin1_field("S", 24), u32s({5})}));
  EXPECT_THAT(bare->items, IsEmpty());
  // The head is 32 bytes, a seller word, a 24-byte name and the row count, so 31 is the longest
  // body that is refused.
  EXPECT_FALSE(parse_vendor_stall(Bytes(31, 0)));
  // Two of the three parts are there, and the tail stays at its default instead of holding the
  // two.
  EXPECT_EQ(parse_vendor_stall(stall_body(2, 3, 2))->pieces, PieceTail{});
  // The reverse of the recorded stall: three prices and one pet also make one pair, so the shorter
  // list decides.
  EXPECT_EQ(parse_vendor_stall(stall_body(3, 1))->pets.size(), 1u);
  // A row count of 2^32 - 1 reads the rows there are.
  EXPECT_EQ(parse_vendor_stall(cat({u32s({9}), latin1_field("S", 24), u32s({0xFFFFFFFF, 1, 2, 3, 4})}))
                ->items.size(),
            1u);
}

TEST(QuestReaders, TablesReadOnlyWholeRecords) {
  // An empty body is an empty table here, whereas `parse_quest_records` below throws when its
  // count word is missing.
  EXPECT_THAT(parse_quest_state({}), IsEmpty());
  // The count says 5, but after two records of 12 bytes only 7 bytes are left, too few for a
  // third.
  EXPECT_EQ(parse_quest_state(cat({u32s({5, 1, 1, 0, 2, 2, 3}), Bytes(7, 0)})).size(), 2u);
  EXPECT_THAT(parse_quest_state(u32s({2, 1, 0, 0, 2, 7, 0})), IsEmpty());  // states 0 and 7
  // Quest 1 comes twice, first with state 1 and then with state 2; the later record replaces the
  // earlier.
  EXPECT_EQ(parse_quest_state(u32s({2, 1, 1, 0, 1, 2, 0})).at(1),
            (QuestEntry{QuestState::Done, std::nullopt, std::nullopt}));

  // The head of a reward is six words, 24 bytes.
  EXPECT_FALSE(parse_quest_reward(Bytes(23, 0)));
  // The count promises two items and the body ends right there: the reward is still read, with no
  // items.
  EXPECT_THAT(parse_quest_reward(u32s({1, 2, 3, 4, 5, 2}))->items, IsEmpty());
  // The count of 5 is one more than the four pairs that fit in the eight words left: (10, 1), (11,
  // 1), (7, 8) and (9, 6). Nothing remains for the tail, so its fields keep zero.
  const auto tail = parse_quest_reward(u32s({1, 2, 3, 4, 5, 5, 10, 1, 11, 1, 7, 8, 9, 6}));
  EXPECT_EQ(tail->items.size(), 4u);  // the tail's bytes read as pairs
  EXPECT_EQ(tail->pet_exp, 0u);

  EXPECT_THROW(parse_quest_records(Bytes(3, 0)), core::DecodeError);
  EXPECT_THAT(parse_quest_records(u32s({0})), IsEmpty());
  // The name claims 10 bytes and four are there, so it is clipped to those four. The second record
  // the count promises is missing, which ends the table without an error.
  const Bytes clipped = cat({u32s({2, 6, 90, 120}), Bytes{10, 'A', 0xFF, 'B', 'C'}});
  // The byte FF is no UTF-8 and becomes the replacement character, EF BF BD. The literal is split
  // because B and C are hex digits and would otherwise be taken into the \xBD escape.
  EXPECT_EQ(parse_quest_records(clipped).at(6).name,
            "A\xEF\xBF\xBD"
            "BC");

  // A suspect count that passes the body drops its record and ends the table.
  EXPECT_THAT(parse_quest_picks(u32s({2, 8, 300, 0, 9, 301, 0xFFFFFFFF, 5})),
              ElementsAre(std::pair<const std::uint32_t, QuestPick>{8, {300, {}}}));
  // A treasure record is four words, so the five after the count make one record, key 9, and the
  // last word is left over.
  EXPECT_THAT(parse_quest_treasure(u32s({0xFFFFFFFF, 9, 1, 2, 3, 4})), ElementsAre(testing::Key(9u)));
}

// `_pstr` takes an offset and gives back the text with the offset of whatever follows it, so that
// a caller can read one string after another.
TEST(QuestReaders, ShortStrings) {
  const Bytes body{2, 3, 0x41, 0xFF, 0x42, 0};
  // Offset 1 holds the length 3; the text is 41 FF 42, and the FF is dropped, not replaced. The
  // next offset is 1 + 1 + 3 = 5.
  EXPECT_EQ(_pstr(body, 1), (std::pair<std::string, std::uint64_t>{"AB", 5}));
  EXPECT_EQ(_pstr(body, 5), (std::pair<std::string, std::uint64_t>{"", 6}));
  // The offset moves by the length claimed, not by the bytes found: 0 + 1 + 3 = 4 for a body of
  // one byte. A later read from there has no length byte and throws, as the next check does at
  // offset 6.
  EXPECT_EQ(_pstr(Bytes{3}, 0), (std::pair<std::string, std::uint64_t>{"", 4}));
  EXPECT_THROW(_pstr(body, 6), core::DecodeError);
}

TEST(EventReaders, StateAndSpawnsAsTheyCome) {
  // After the count of 2, each record is four words, a key and a label; the two zero bytes are the
  // first record's empty key and empty label.
  const Bytes empty_strings =
      cat({u32s({2, 1, 7, 5, 3}), Bytes{0, 0}, u32s({2, 0, 9, 4}), short_string(""), short_string("")});
  // The second argument is the time of arrival, and the reader stores it in each record, hence the
  // 42.5 below.
  const EventTable both = parse_event_state(empty_strings, 42.5);
  ASSERT_EQ(both.size(), 1u);  // two records under one key: the later stands
  EXPECT_EQ(both.at(""), (EventRecord{2, false, 9, 4, "", 42.5}));
  EXPECT_TRUE(parse_event_state(u32s({0}), 1).empty());
  // A key that leaves no byte for its label's length fails the push.
  EXPECT_THROW(parse_event_state(cat({u32s({1, 1, 1, 1, 1}), Bytes{5, 'a', 'b', 'c', 'd'}, Bytes{}}), 1),
               core::DecodeError);
  // Unlike a key that overruns the body, a label that does is clipped: it claims 5 bytes and keeps
  // the 3 there are. The second record counted is absent and is simply not read.
  const EventTable clipped =
      parse_event_state(cat({u32s({2, 1, 1, 1, 1}), short_string("k"), Bytes{5, 'a', 'b', 'c'}}), 1);
  EXPECT_EQ(clipped.at("k").label, "abc");

  EXPECT_FALSE(parse_event_spawns(Bytes(11, 0)));
  EXPECT_THAT(parse_event_spawns(u32s({4, 76, 0}))->spawns, IsEmpty());
  // The count of 10 is cut down to the two whole rows of four words that are there, and with no
  // names after them the spawns still count.
  EXPECT_EQ(parse_event_spawns(u32s({4, 76, 10, 1, 2, 3, 4, 5, 6, 7, 8}))->spawns.size(), 2u);
  // The names stand after the last row, not beside their rows. Three rows have two names: the
  // second is repaired with a replacement character and the third spawn stays nameless.
  const auto named = parse_event_spawns(cat(
      {u32s({4, 76, 3, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), short_string("A"), Bytes{2, 0x43, 0xFF}}));
  EXPECT_EQ(named->spawns[0].name, "A");
  EXPECT_EQ(named->spawns[1].name, "C\xEF\xBF\xBD");
  EXPECT_EQ(named->spawns[2].name, "");
}

TEST(ChatReaders, LinesLinksAndTheClock) {
  // A line's head is 36 bytes: two words, a 16-byte name and three words. With nothing after it
  // the text is empty, which is still a line.
  EXPECT_FALSE(parse_chat_line(Bytes(35, 0)));
  EXPECT_EQ(parse_chat_line(Bytes(36, 0))->text, "");
  // The lone C3 starts a sequence that the blank after it does not continue, so it is dropped. The
  // blanks on either side both stay, which is why two are expected.
  const Bytes bad = cat({u32s({3, 4}), name_field("Ann"), u32s({0, 0, 0}), text_bytes("one \xC3 two")});
  EXPECT_EQ(parse_chat_line(bad)->text, "one  two");
  // Sixteen letters fill the name field and leave no closing zero, so the reader must stop at the
  // field's width.
  EXPECT_EQ(parse_chat_line(cat({u32s({3, 4}), text_bytes("ABCDEFGHIJKLMNOP"), u32s({0, 0, 0})}))->from_name,
            "ABCDEFGHIJKLMNOP");

  using rules::chat::link_body;
  // Wraps a text as an item link with id 1, so that the checks below differ only in their JSON.
  const auto item = [](std::string_view json) {
    return parse_chat_link(link_body(1, rules::chat::LINK_ITEM, text_bytes(json)));
  };
  EXPECT_FALSE(parse_chat_link(Bytes(7, 0)));
  // The JSON is valid, so it is the kind, 3, that gets the link refused.
  EXPECT_FALSE(parse_chat_link(link_body(1, 3, text_bytes("{}"))));
  EXPECT_FALSE(item("{not json"));
  EXPECT_FALSE(item("\"caf\xE9\""));  // not UTF-8
  // The brackets balance, so only the depth, one past the cap, can refuse this; the next line
  // shows that the cap itself is still allowed.
  EXPECT_FALSE(item(std::string(CHAT_LINK_DEPTH + 1, '[') + std::string(CHAT_LINK_DEPTH + 1, ']')));
  EXPECT_TRUE(item(std::string(CHAT_LINK_DEPTH, '[') + std::string(CHAT_LINK_DEPTH, ']')));
  EXPECT_TRUE(item(R"(["[[[[", "]"])"));  // brackets inside strings do not count
  // The JSON null is a proper item. The optional holds a link whose item is null, which a caller
  // must tell apart from a text that did not parse.
  ASSERT_TRUE(item("null"));
  EXPECT_TRUE(item("null")->second.item.is_null());
  EXPECT_FALSE(parse_chat_link(link_body(1, rules::chat::LINK_PET, Bytes(rules::pets::PET_RECORD - 1, 0))));
  EXPECT_EQ(parse_chat_link(link_body(1, rules::chat::LINK_PET, pet_record(31)))->second.pet->uid, 31u);

  EXPECT_FALSE(parse_server_time(Bytes(51, 0), 0));
  // The body is made longer than the 52 bytes needed, to show that extra bytes at the end do no
  // harm.
  Bytes clock = rules::servertime::body(false);
  clock.resize(60, 0);
  // Bytes 4 to 7 become the little-endian word FFFFFF10. Read as signed it is -240, an offset west
  // of UTC; read as unsigned it would be more than four billion minutes.
  clock[4] = 0x10;
  clock[5] = clock[6] = clock[7] = 0xFF;
  const auto time = parse_server_time(clock, 3.5);
  EXPECT_EQ(time->offset_min, -240);
  EXPECT_EQ(time->received, 3.5);
}

TEST(MentorAndTitleReaders, CountsAreBounds) {
  // A body one byte short of the 28-byte head gives the default state instead of an error or an
  // empty optional.
  EXPECT_EQ(parse_mentor_state(Bytes(27, 0)), MentorState{});
  // The Contribution stands in the four bytes after the records the count promised; a body
  // cut inside its records has none.
  const struct {
    const char* what;
    Bytes body;
    std::size_t disciples;
    std::uint32_t contribution;
  } mentor_cases[] = {
      {"no records", cat({Bytes(24, 0), u32s({0, 77})}), 0, 77},
      {"two whole records and the balance",
       cat({Bytes(24, 0), u32s({2}), Bytes(2 * MENTOR_RECORD, 0), u32s({4321})}), 2, 4321},
      {"two promised, one there",
       cat({Bytes(24, 0), u32s({2}), Bytes(MENTOR_RECORD, 0), u32s({4321}), Bytes(6, 0)}), 1, 0},
      {"two promised, one there, the cut record's bytes after it",
       cat({Bytes(24, 0), u32s({2}), Bytes(MENTOR_RECORD, 0), Bytes(20, 0x11)}), 1, 0},
      {"two promised, one there, three bytes after",
       cat({Bytes(24, 0), u32s({2}), Bytes(MENTOR_RECORD + 3, 0xAB)}), 1, 0},
      {"a count of 2^32 - 1", cat({Bytes(24, 0), u32s({0xFFFFFFFF}), Bytes(MENTOR_RECORD, 0), u32s({90})}), 1,
       0},
  };
  // The contribution is looked for at 28 + count * MENTOR_RECORD, by the count promised and not by
  // the records found. With two promised and one there, the 4321 right after the single record is
  // therefore not taken for it.
  for (const auto& c : mentor_cases) {
    const MentorState m = parse_mentor_state(c.body);
    EXPECT_EQ(m.disciples.size(), c.disciples) << c.what;
    EXPECT_EQ(m.contribution, c.contribution) << c.what;
  }

  using Titles = std::pair<std::uint32_t, std::vector<std::uint32_t>>;
  EXPECT_EQ(parse_titles(u32s({5, 2, 7, 9})), (Titles{5, {7, 9}}));
  // The list is all or nothing: three titles are promised and two are there, so none is read, but
  // the title worn is kept.
  EXPECT_EQ(parse_titles(u32s({5, 3, 7, 9})), (Titles{5, {}}));
  // Six bytes do not make the two head words, so even the title worn stays 0.
  EXPECT_EQ(parse_titles(Bytes(6, 0)), (Titles{0, {}}));
  // The count is 2^30 + 1, and 8 + 4n in 32 bits would wrap to 12. This 16-byte body would pass
  // such a length check, so the sum has to be made in a wider type.
  EXPECT_EQ(parse_titles(u32s({5, 1073741825, 7, 9})), (Titles{5, {}}));  // 8 + 4n passes 32 bits
}

// The steps build on one another: each push changes the same offline session, and the versions
// expected at the end count the pushes that were taken.
TEST(GuildQueries, FollowTheStateAndTheRoster) {
  test::OfflineSession o;
  Session& s = o.s;
  EXPECT_FALSE(s.in_guild());
  EXPECT_EQ(s.guild_name(), "");
  // With no guild the rank is 255, not 0, because 0 is a rank a member can hold, as Ann does in
  // `roster`.
  EXPECT_EQ(s.guild_rank(), 255u);
  EXPECT_FALSE(s.is_guild_head());
  EXPECT_THAT(s.guild_gods(), IsEmpty());
  EXPECT_FALSE(s.guild_view());
  EXPECT_FALSE(s.guild_me());
  o.feed(OP_GUILD, SUB_GUILD_STATE, guilds::state_body(guild_state(7, 2)));
  EXPECT_FALSE(s.is_guild_head());
  o.feed(OP_GUILD, SUB_GUILD_ROSTER, guilds::roster_body(roster(9, 1)));
  EXPECT_FALSE(s.guild_applicants_waiting()) << "a roster of another guild";
  o.feed(OP_GUILD, SUB_GUILD_ROSTER, guilds::roster_body(roster(7, 0)));
  EXPECT_FALSE(s.guild_applicants_waiting()) << "no applicants";
  // `guild_me` finds the player's own row by matching this id against the roster's members, so it
  // needs both.
  s.my_char_id = 41;
  EXPECT_EQ(s.guild_me()->name, "Bo");
  // One byte short of the 100 a state needs, so it is dropped. The version stays at 3, from one
  // state and two rosters; the roster of guild 9 counted too, though it matched no guild.
  o.feed(OP_GUILD, SUB_GUILD_STATE, Bytes(99, 0));
  EXPECT_EQ(s.guild_version, 3u);
  // A state with id 0 is how the server says there is no guild, and it must take the old roster
  // with it.
  o.feed(OP_GUILD, SUB_GUILD_STATE, guilds::state_body(guild_state(0, 255)));
  EXPECT_FALSE(s.guild_roster);
  EXPECT_FALSE(s.in_guild());
  EXPECT_EQ(s.guild_version, 4u);
}

TEST(Marriage, TheWeddingRunsByTheMonotonicClock) {
  test::OfflineSession o;
  Session& s = o.s;
  // The session's clock reads this variable by reference, so each assignment below moves the time
  // without waiting.
  double now = 5000;
  s.clock = [&] { return now; };
  EXPECT_FALSE(s.wedding_live());
  o.feed(OP_WORLD, SUB_WEDDING, marriage::wedding_body({600, "Ann", "Bo"}));
  now = 5599.5;
  EXPECT_TRUE(s.wedding_live());
  // The end, 5000 + 600, is already outside: the wedding is live while the time is before 5600.
  now = 5600;
  EXPECT_FALSE(s.wedding_live());
  // Running out changes only what `wedding_live` says. The record itself stays until a push with
  // zero seconds left clears it.
  EXPECT_EQ(s.wedding->a, "Ann");
  o.feed(OP_WORLD, SUB_WEDDING, marriage::wedding_body({0, "Ann", "Bo"}));
  EXPECT_FALSE(s.wedding);
  // A body that does not read is taken and dropped: the spouse stays.
  o.feed(OP_WORLD, SUB_SPOUSE, marriage::spouse_body(40, "Ann"));
  // A history needs 24 bytes, so this one is a byte short.
  o.feed(OP_WORLD, SUB_FRIEND_HISTORY, Bytes(23, 0));
  EXPECT_EQ(s.friend_history_version, 0u);
  EXPECT_EQ(s.spouse_name, "Ann");
}

TEST(ChatRings, LinesAndLinksStopAtTheirCaps) {
  test::OfflineSession o;
  Session& s = o.s;
  std::vector<QKFrame> lines;
  // The bound is inclusive on purpose: it makes one line more than the ring holds, each with its
  // own index as text, so that exactly one is pushed out.
  for (std::size_t i = 0; i <= CHAT_MAX_LINES; ++i)
    lines.push_back(
        test::frame(OP_CHAT, SUB_CHAT_LINE, rules::chat::line_body(CHAT_WORLD, 1, "A", std::to_string(i))));
  // The lines go in two parts so that `chat_from` can be set while the ring still has room. This
  // counts on a cap well above ten.
  s.update({lines.begin(), lines.begin() + 10});
  s.chat_from = 5;  // the character was selected after five lines
  s.update({lines.begin() + 10, lines.end()});
  EXPECT_EQ(s.chat_lines.size(), CHAT_MAX_LINES);
  EXPECT_EQ(s.chat_lines.front().text, "1");
  // When line "0" falls off the front, each line's index drops by one, and `chat_from` must follow
  // from 5 to 4 to go on pointing at line "5".
  EXPECT_EQ(s.chat_from, 4u);
  // Again one more than the cap: the last id pushes out the oldest, id 1.
  for (std::uint32_t id = 1; id <= CHAT_LINKS_MAX + 1; ++id)
    o.feed(OP_CHAT, SUB_CHAT_LINK, rules::chat::link_body(id, rules::chat::LINK_ITEM, text_bytes("1")));
  EXPECT_EQ(s.chat_links.size(), CHAT_LINKS_MAX);
  EXPECT_EQ(s.chat_link(1), nullptr);
  o.feed(OP_CHAT, SUB_CHAT_LINK, rules::chat::link_body(3, rules::chat::LINK_ITEM, text_bytes("2")));
  // With id 1 gone, id 2 is at index 0 and id 3 at index 1. The second link with id 3 overwrites
  // the first where it stands, so the size and order do not change.
  EXPECT_EQ(s.chat_links[1].first, 3u);  // replaced in its place
  EXPECT_EQ(s.chat_link(3)->item, 2);
}

// ---- Requests ----------------------------------------------------------------------------------

struct RequestCase {
  std::string what;
  // Makes one request and returns what the session answers: true when it was sent, false when it
  // was refused or the link is down.
  std::function<bool(Session&)> call;
  std::uint16_t op, sub;
  // The whole body in lower-case hex, so a missing or extra word fails as well as a wrong one.
  std::string hex;
};

// The refused calls run first and the accepted ones after them on the same connection; the frames
// received must then match the table row by row.
TEST(RecordRequests, BodiesByteForByte) {
  // 38 digits are 19 zero bytes, which fill a five-byte name up to the 24 of its field.
  const std::string nul19(38, '0');
  // Words are little-endian: 500 is 1F4 and goes out as f4010000. Some arguments that do not fit
  // are adjusted and still sent: buying -3 asks for 1, handing over 0 gives 1, a code of 20
  // letters keeps 15 and a closing zero, 2^40 becomes ffffffff and -5 becomes 0. Trailing words of
  // a quest action are left out unless given; the quiz answer needs the one before it, so that
  // goes out as 0.
  const std::vector<RequestCase> cases{
      {"open 40 bytes",
       [](Session& s) {
         // No amount is given for slot 3, and the body ends with the pet count, 0.
         return s.vendor_open("Wares", {{3, 500}}, {});
       },
       OP_WORLD, SUB_VENDOR_OPEN, "5761726573" + nul19 + "0100000003000000f401000000000000"},
      {"open 24-byte name",
       [](Session& s) { return s.vendor_open("ABCDEFGHIJKLMNOPQRSTUVWXYZ1234", {}, {}); }, OP_WORLD,
       SUB_VENDOR_OPEN, "4142434445464748494a4b4c4d4e4f505152535455565758000000000000000000000000"},
      {"open outside Latin-1",
       [](Session& s) {
         // The first character outside ASCII is in Latin-1 and goes out as e9; the second is not
         // and becomes 3f, a question mark. The amounts 2 and 1 do not stand in the item rows:
         // they follow the pets as a tail of their own, a count of 2 and then 2 and 1.
         return s.vendor_open("Caf\u00e9\u4e2d", {{3, 500, 2}, {4, 90, 1}}, {{7, 8000}});
       },
       OP_WORLD, SUB_VENDOR_OPEN,
       "436166e93f" + nul19 +
           "0200000003000000f4010000040000005a0000000100000007000000401f0000020000000200000001000000"},
      {"close", [](Session& s) { return s.vendor_close(); }, OP_WORLD, SUB_VENDOR_CLOSE, ""},
      {"browse", [](Session& s) { return s.vendor_browse(9); }, OP_WORLD, SUB_VENDOR_BROWSE, "09000000"},
      {"buy pet", [](Session& s) { return s.vendor_buy(9, VENDOR_KIND_PET, 77); }, OP_WORLD, SUB_VENDOR_BUY,
       "09000000010000004d00000001000000"},
      {"buy -3", [](Session& s) { return s.vendor_buy(9, VENDOR_KIND_ITEM, 3, -3); }, OP_WORLD,
       SUB_VENDOR_BUY, "09000000000000000300000001000000"},
      {"friend add", [](Session& s) { return s.friend_add(40); }, OP_WORLD, SUB_FRIEND_ADD, "28000000"},
      {"friend remove", [](Session& s) { return s.friend_remove(40); }, OP_WORLD, SUB_FRIEND_REMOVE,
       "28000000"},
      {"friend send", [](Session& s) { return s.friend_send(40, "  hi \t there "); }, OP_WORLD,
       SUB_FRIEND_SEND, "28000000" + test::hex_of(text_bytes("hi there"))},
      {"friend read", [](Session& s) { return s.friend_read(3); }, OP_WORLD, SUB_FRIEND_READ, "03000000"},
      {"friend info", [](Session& s) { return s.friend_info_request(40); }, OP_WORLD, SUB_FRIEND_INFO_REQUEST,
       "28000000"},
      {"settings", [](Session& s) { return s.friend_settings(true, false); }, OP_WORLD, SUB_FRIEND_SETTING,
       "0100000000000000"},
      {"unblock", [](Session& s) { return s.friend_block(9, false); }, OP_WORLD, SUB_FRIEND_BLOCK,
       "0900000000000000"},
      {"search", [](Session& s) { return s.friend_search(); }, OP_WORLD, SUB_FRIEND_SEARCH,
       "00000000" + std::string(32, '0')},
      {"history", [](Session& s) { return s.friend_history_request(40); }, OP_WORLD,
       SUB_FRIEND_HISTORY_REQUEST, "28000000"},
      {"open letter", [](Session& s) { return s.post_request(rules::postbox::OPEN, 77); }, OP_WORLD,
       SUB_POST_REQUEST, "010000004d00000000000000"},
      {"letter", [](Session& s) { return s.send_letter(4, 0, "Ann", std::nullopt, 50, "Hi", "Come by."); },
       OP_WORLD, SUB_POST_SEND,
       test::hex_of(rules::postbox::send_body(4, 0, "Ann", std::nullopt, 50, "Hi", "Come by."))},
      {"marry", [](Session& s) { return s.marry(320); }, OP_WORLD, SUB_MARRY, "40010000"},
      {"divorce", [](Session& s) { return s.divorce(320, marriage::DIVORCE_MUTUAL); }, OP_WORLD, SUB_DIVORCE,
       "4001000001000000"},
      {"celebrate", [](Session& s) { return s.celebrate(321); }, OP_WORLD, SUB_CELEBRATE, "41010000"},
      {"guild info", [](Session& s) { return s.guild_info(); }, OP_GUILD, SUB_GUILD_INFO, "00000000"},
      {"guild quit", [](Session& s) { return s.guild_request(guilds::ACTION_QUIT); }, OP_GUILD,
       SUB_GUILD_REQUEST, "080000000000000000"},
      {"quests", [](Session& s) { return s.request_quests(); }, OP_QUEST, SUB_QUEST_REQUEST, ""},
      {"talk", [](Session& s) { return s.talk(12); }, OP_QUEST, SUB_TALK, "0c000000"},
      {"advance", [](Session& s) { return s.send_quest_action(7, QUEST_ADVANCE); }, OP_QUEST,
       SUB_QUEST_ACTION, "0700000002000000"},
      {"advance after a fight", [](Session& s) { return s.send_quest_action(7, QUEST_ADVANCE, 40); },
       OP_QUEST, SUB_QUEST_ACTION, "070000000200000028000000"},
      {"quiz answer", [](Session& s) { return s.send_quest_action(7, QUEST_ADVANCE, 0, 3); }, OP_QUEST,
       SUB_QUEST_ACTION, "07000000020000000000000003000000"},
      {"quit", [](Session& s) { return s.quit_quest(7); }, OP_QUEST, SUB_QUEST_QUIT, "07000000"},
      {"handed item", [](Session& s) { return s.give_item(500, 0); }, OP_QUEST, SUB_GIVE_ITEM,
       "f401000001000000"},
      {"rumour", [](Session& s) { return s.vote_rumor(12, 40, true, 5); }, OP_QUEST, SUB_RUMOR_REQUEST,
       "010000000c000000280000000100000005000000"},
      {"unmute", [](Session& s) { return s.request_unmute(7); }, OP_QUEST, SUB_UNMUTE_REQUEST, "07000000"},
      {"enlist", [](Session& s) { return s.request_enlist(); }, OP_QUEST, SUB_ENLIST, ""},
      {"redeem 20 letters", [](Session& s) { return s.request_redeem("ABCDEFGHIJKLMNOPQRST"); }, OP_QUEST,
       SUB_REDEEM, "4142434445464748494a4b4c4d4e4f00"},
      {"redeem past 32 bits", [](Session& s) { return s.request_redeem("Gold\u4e2d", 1LL << 40); }, OP_QUEST,
       SUB_REDEEM, "476f6c643f0000000000000000000000ffffffff"},
      {"redeem below 0", [](Session& s) { return s.request_redeem("", -5); }, OP_QUEST, SUB_REDEEM,
       std::string(32, '0') + "00000000"},
      {"take the title off", [](Session& s) { return s.wear_title(0); }, OP_STATUS_TABLE, SUB_WEAR_TITLE,
       "00000000"},
  };
  // The recorder is told how many frames to expect, one for each row of the table.
  test::RequestRecorder rec(cases.size());
  ASSERT_TRUE(rec.ready());
  Session& s = rec.session();
  // Two equal rows and one for another NPC: the vote on 12 and 40 has to remove both copies and
  // leave the third alone.
  s.rumors = {{12, 40, "Ann"}, {12, 40, "Ann"}, {12, 41, "Ann"}};
  s.zadud_hint = "a hint";
  // Here the arguments are turned down, not adjusted: each is negative or needs more than 32 bits,
  // and sending it cut down would name another thing than the caller meant.
  const std::vector<std::pair<std::string, std::function<bool(Session&)>>> refused{
      {"open slot",
       [](Session& s) {
         return s.vendor_open("S", {{-1, 5}}, {});
       }},
      {"open price",
       [](Session& s) {
         // 2^32 is the first value past an unsigned word, and its low 32 bits are zero: cut down,
         // it would offer the pet for nothing.
         return s.vendor_open("S", {}, {{1, 1LL << 32}});
       }},
      {"browse -1", [](Session& s) { return s.vendor_browse(-1); }},
      {"buy kind", [](Session& s) { return s.vendor_buy(1, 1LL << 32, 1); }},
      {"friend add -1", [](Session& s) { return s.friend_add(-1); }},
      {"letter gold", [](Session& s) { return s.send_letter(4, 0, "Ann", 1, -1, "", ""); }},
      {"divorce kind", [](Session& s) { return s.divorce(320, -1); }},
      {"guild arg", [](Session& s) { return s.guild_request(guilds::ACTION_DONATE, 1LL << 32); }},
      {"quest id", [](Session& s) { return s.send_quest_action(-7, QUEST_ACCEPT); }},
      {"rumour npc", [](Session& s) { return s.vote_rumor(12, 41, false, -1); }},
      {"title", [](Session& s) { return s.wear_title(1LL << 32); }},
  };
  // These run before the accepted calls, so a frame that slipped out of one would come ahead of
  // the table's frames and upset the comparison below.
  for (const auto& [what, call] : refused) EXPECT_FALSE(call(s)) << what;
  EXPECT_EQ(s.rumors.size(), 3u) << "a vote not sent keeps its rows";
  for (const RequestCase& c : cases) EXPECT_TRUE(c.call(s)) << c.what;
  // The accepted vote has now dropped its two rows, and only the one for 41 is left.
  EXPECT_THAT(s.rumors, ElementsAre(Rumor{12, 41, "Ann"}));
  // Cleared by the "talk" row of the table.
  EXPECT_EQ(s.zadud_hint, "");
  const std::vector<QKFrame> got = rec.frames();
  // The sizes must agree before the loop, which indexes both lists by the same `i`.
  ASSERT_EQ(got.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ(got[i].key(), std::make_pair(cases[i].op, cases[i].sub));
    EXPECT_EQ(test::hex_of(got[i].body), cases[i].hex);
  }
}

TEST(RecordRequests, NothingGoesOutWhileTheLinkIsDown) {
  test::OfflineSession o;
  Session& s = o.s;
  s.rumors = {{12, 40, "Ann"}};
  s.zadud_hint = "a hint";
  // The arguments are ones a connected session could send, so it is the missing link that makes
  // each call return false.
  const std::vector<std::function<bool(Session&)>> calls{
      [](Session& s) { return s.vendor_open("S", {}, {}); },
      [](Session& s) { return s.vendor_close(); },
      [](Session& s) { return s.vendor_browse(1); },
      [](Session& s) { return s.vendor_buy(1, 0, 1); },
      [](Session& s) { return s.friend_add(1); },
      [](Session& s) { return s.friend_send(1, "hi"); },
      [](Session& s) { return s.friend_search(0, "Ann"); },
      [](Session& s) { return s.post_request(1, 1); },
      [](Session& s) { return s.marry(1); },
      [](Session& s) { return s.divorce(1, 0); },
      [](Session& s) { return s.guild_request(1); },
      [](Session& s) { return s.guild_info(); },
      [](Session& s) { return s.request_quests(); },
      [](Session& s) { return s.talk(1); },
      [](Session& s) { return s.send_quest_action(1, 1); },
      [](Session& s) { return s.give_item(1); },
      [](Session& s) { return s.vote_rumor(12, 40, true, 1); },
      [](Session& s) { return s.request_redeem("A"); },
      [](Session& s) { return s.wear_title(1); },
  };
  for (std::size_t i = 0; i < calls.size(); ++i) EXPECT_FALSE(calls[i](s)) << i;
  // A vote removes its rows only once it has been sent, so the player can still cast it after
  // reconnecting.
  EXPECT_EQ(s.rumors.size(), 1u);
  EXPECT_EQ(s.zadud_hint, "") << "talk clears the hint, connected or not";
}

}  // namespace
}  // namespace ks2::client::net::session
