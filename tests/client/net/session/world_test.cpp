// The world family's merges: scroll marks and their counter, the boards and mailbox
// readers' guards, the friend frames, event spawns by event and map, and the guild's
// roster and war; the open-shop body and the stall rows, and the chat line, open-shop,
// NPC shop and pet skill requests through the scripted server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "client/net/session.h"
#include "client/net/session/pushes.h"
#include "client/net/session/readers.h"
#include "core/error.h"
#include "rules/charnames.h"
#include "rules/chat/chat.h"
#include "rules/friends/messages.h"
#include "rules/friends/wire.h"
#include "tests/support/mirror_frames.h"
#include "tests/support/session_harness.h"
#include "tests/support/user_env.h"

namespace ks2::client::net::session {
namespace {

using core::Bytes;
using test::cat;
using test::name_field;
using test::u32s;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Gives each test a fresh offline session. The reference s is bound to a member of o, so o has to
// stay declared before it.
class WithReaders : public ::testing::Test {
 protected:
  test::OfflineSession o;
  Session& s = o.s;
};

TEST_F(WithReaders, SpawnsAreKeptPerEventAndMap) {
  o.feed(OP_WORLD, SUB_EVENT_SPAWNS, u32s({1, 10, 0}));
  o.feed(OP_WORLD, SUB_EVENT_SPAWNS, u32s({1, 11, 0}));
  // The body is event, map and count. This third push names event 1 and map 10 again, so it
  // replaces that set instead of adding one: two sets remain after three pushes, yet the version
  // counts all three.
  o.feed(OP_WORLD, SUB_EVENT_SPAWNS, u32s({1, 10, 1}));
  EXPECT_EQ(s.event_spawn_sets.size(), 2u);
  EXPECT_TRUE(s.event_spawn_sets.at({1, 10}).spawns.empty());  // counted 1, holds none
  EXPECT_EQ(s.spawns_version, 3u);
}

TEST_F(WithReaders, GuildWithoutAnIdDropsTheRoster) {
  o.feed(OP_GUILD, SUB_GUILD_ROSTER, Bytes(8, 0));
  Bytes state(100, 0);
  // The first byte is the low byte of the guild id, so this state is guild 4 and the roster that
  // came earlier stays. The all-zero state further down is id 0, which clears the roster while the
  // guild record itself is still filled in.
  state[0] = 4;
  o.feed(OP_GUILD, SUB_GUILD_STATE, state);
  EXPECT_TRUE(s.guild_roster);
  o.feed(OP_GUILD, SUB_GUILD_STATE, Bytes(100, 0));
  EXPECT_FALSE(s.guild_roster);
  EXPECT_EQ(s.guild->id, 0u);
  // One step for the roster and one for each of the two states.
  EXPECT_EQ(s.guild_version, 3u);
}

TEST(World, WarWithoutATeamIsNoWar) {
  test::OfflineSession o;
  o.now = 42.5;
  // Seven numbers and 32 bytes make a body of 60. The time and the version are recorded even
  // though no war is kept. The later body of 59 bytes is one short and moves neither.
  o.feed(OP_GUILD, SUB_WAR_STATE, cat({u32s({1, 0, 3, 4, 5, 6, 0}), Bytes(32, 0)}));
  EXPECT_FALSE(o.s.war);
  EXPECT_EQ(o.s.war_at, 42.5);
  EXPECT_EQ(o.s.war_version, 1u);
  o.feed(OP_GUILD, SUB_WAR_STATE, Bytes(59, 1));
  EXPECT_EQ(o.s.war_version, 1u);
}

TEST(World, ScrollMarksMoveTheirCounterOnAnyChange) {
  test::OfflineSession o;
  Session& s = o.s;
  o.feed(OP_WORLD, SUB_SCROLL_MARK, u32s({0, 0, 0}));  // first push, empty: still counted
  EXPECT_EQ(s.scroll_mark_version, 1u);
  EXPECT_THAT(s.scroll_marks, IsEmpty());
  EXPECT_FALSE(s.scroll_mark);
  o.feed(OP_WORLD, SUB_SCROLL_MARK, u32s({0, 0, 0}));
  EXPECT_EQ(s.scroll_mark_version, 1u);
  // The first three numbers are the single mark, then comes the count, then four numbers for each
  // record. The first of the four is the slot, which becomes the key in scroll_marks.
  o.feed(OP_WORLD, SUB_SCROLL_MARK, u32s({0, 0, 0, 1, 3, 7, 10, 20}));
  EXPECT_EQ(s.scroll_mark_version, 2u);
  o.feed(OP_WORLD, SUB_SCROLL_MARK, u32s({0, 0, 0, 1, 5, 7, 10, 20}));  // same spot, other slot
  EXPECT_EQ(s.scroll_mark_version, 2u);
  // The record did move from key 3 to key 5 although the counter stood still, so code that watches
  // the counter alone does not hear of a change of slot.
  EXPECT_EQ(s.scroll_marks.begin()->first, 5);
  // Only the single mark changes: the counter moves all the same.
  o.feed(OP_WORLD, SUB_SCROLL_MARK, u32s({9, 1, 1, 1, 5, 7, 10, 20}));
  EXPECT_EQ(s.scroll_mark, (Mark{9, 1, 1}));
  EXPECT_EQ(s.scroll_mark_version, 3u);
  o.feed(OP_WORLD, SUB_SCROLL_MARK, u32s({0, 0, 0, 3}));  // count 3, no records
  EXPECT_THAT(s.scroll_marks, IsEmpty());
  EXPECT_EQ(s.scroll_mark_version, 4u);
}

TEST(World, BothBoardsDropABodyCutShortAndKeepTheLastBoard) {
  struct Case {
    std::uint8_t sub;
    std::optional<Board> Session::*board;
  };
  // Pointers to members let the same steps run on either board. A difference between the two
  // readers then shows up as a failure under the sub-operation in the trace.
  const Case cases[] = {{SUB_PVP_BOARD, &Session::pvp_board}, {SUB_DEIFIC_BOARD, &Session::deific_board}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.sub));
    test::OfflineSession o;
    // Time left 60, two more numbers, one top row with id 9 and a two-byte name, then a count of
    // zero kings.
    o.feed(OP_WORLD, c.sub, cat({u32s({60, 5, 1, 1, 9}), Bytes{2, 'A', 'b'}, u32s({0})}));
    ASSERT_TRUE(o.s.*c.board);
    EXPECT_EQ(((o.s.*c.board)->top), (std::vector<BoardRow>{{9, 0, "Ab"}}));
    // 16 to 19 bytes: no count of the kings; one top row, then the body ends. Both are
    // dropped and the board stays as it was.
    for (const Bytes& cut : {u32s({70, 6, 2, 0}), cat({u32s({70, 6, 2, 0}), Bytes{0, 0, 0}}),
                             cat({u32s({70, 6, 2, 1, 9}), Bytes{2, 'C', 'd'}})}) {
      o.feed(OP_WORLD, c.sub, cut);
      // The cut bodies say 70, so a value of 60 shows that nothing of them was stored, not even
      // the head that could be read.
      EXPECT_EQ((o.s.*c.board)->left, 60u) << cut.size();
      EXPECT_EQ(((o.s.*c.board)->top), (std::vector<BoardRow>{{9, 0, "Ab"}})) << cut.size();
    }
    // A king whose name runs past the end keeps what is there.
    o.feed(OP_WORLD, c.sub, cat({u32s({60, 5, 1, 0, 1}), Bytes{3, 9, 'K', 0xFF}}));
    // A king's row starts with a byte that lands in the second field, here 3, and then the name's
    // length. The length says 9, two bytes follow, and the 0xFF among them reads as U+FFFD.
    EXPECT_EQ(((o.s.*c.board)->last), (std::vector<BoardRow>{{0, 3, "K\xEF\xBF\xBD"}}));
  }
}

TEST(World, BoardsAndMailCutShortKeepWhatWasThere) {
  test::OfflineSession o;
  Session& s = o.s;
  o.feed(OP_WORLD, SUB_PVP_BOARD, u32s({60, 5, 1, 0, 0}));
  ASSERT_TRUE(s.pvp_board);
  o.feed(OP_WORLD, SUB_PVP_BOARD, u32s({60, 5, 1, 3, 7}));  // rows run past the end
  EXPECT_TRUE(s.pvp_board->top.empty());
  EXPECT_EQ(s.pvp_board->left, 60u);

  // A letter is four numbers, the sender's name field, two texts with 16-bit lengths (here "Hi"
  // and an empty one), then the count of attachments and three numbers for each.
  const Bytes letter =
      cat({u32s({1, 2, 3, 0}), name_field("Bo"), Bytes{2, 0, 'H', 'i', 0, 0}, u32s({1, 1, 2, 3})});
  // The head of the list is the fresh flag and the number of letters.
  o.feed(OP_WORLD, SUB_POST_LIST, cat({u32s({1, 1}), letter}));
  ASSERT_EQ(s.postbox.size(), 1u);
  EXPECT_EQ(s.postbox[0].from_name, "Bo");
  EXPECT_EQ(s.postbox[0].subject, "Hi");
  EXPECT_THAT(s.postbox[0].attachments, ElementsAre(Attachment{1, 2, 3}));
  o.feed(OP_WORLD, SUB_POST_LIST, cat({u32s({0, 2}), letter}));  // the second letter is missing
  EXPECT_EQ(s.postbox_version, 1u);
  // An empty list is a whole body, so it counts and takes the version to 2. The list before it
  // announced two letters, held one, and was dropped without a count.
  o.feed(OP_WORLD, SUB_POST_LIST, u32s({0, 0}));
  EXPECT_TRUE(s.postbox_fresh);  // a later list never clears it
  EXPECT_EQ(s.postbox_version, 2u);
  // A line whose length runs past the body keeps the bytes that are there.
  o.feed(OP_WORLD, SUB_POST_RESULT, cat({u32s({1}), Bytes{9, 0, 'x'}}));
  EXPECT_THAT(s.post_results, ElementsAre(PostResult{true, "x"}));
  o.feed(OP_WORLD, SUB_POST_LIST, u32s({0, 0xFFFFFFFF}));  // a hostile count ends at the body's end
  EXPECT_EQ(s.postbox_version, 2u);
}

TEST(World, NoticesReadTheirNamesOnlyWhenWhole) {
  test::OfflineSession o;
  // Fifteen bytes are too few for a name field, so the notice is queued with its three numbers and
  // an empty name. The other notice carries a full field and its name is read.
  o.feed(OP_WORLD, SUB_TRADE_NOTICE, cat({u32s({1, 2, 3}), Bytes(15, 'a')}));
  o.feed(OP_WORLD, SUB_PVP_NOTICE, cat({u32s({1, 2}), name_field("Al")}));
  EXPECT_THAT(o.s.poll_trade_notices(), ElementsAre(TradeNotice{1, 2, 3, ""}));
  EXPECT_THAT(o.s.poll_pvp_notices(), ElementsAre(PvpNotice{1, 2, "Al"}));
}

TEST(World, EventHintCutShortKeepsTheTextThere) {
  test::OfflineSession o;
  // The length says 10 bytes of text; only 3 follow.
  o.feed(OP_WORLD, SUB_ZADUD_HINT, cat({u32s({1}), Bytes{10, 0, 'a', 'b', 'c'}}));
  EXPECT_EQ(o.s.zadud_hint, "abc");
  EXPECT_EQ(o.s.zadud_version, 1u);
  // The largest length a 16-bit field can hold, with no text behind it, gives an empty text and
  // does not throw.
  EXPECT_EQ(parse_zadud_hint(cat({u32s({2}), Bytes{0xFF, 0xFF}})),
            (std::pair<std::uint32_t, std::string>{2, ""}));
}

TEST(World, FriendFramesFromTheirMinimum) {
  test::OfflineSession o;
  Session& s = o.s;
  o.feed(OP_WORLD, SUB_FRIEND_SEND, Bytes(64, 0));  // the client's own request: not taken
  o.feed(OP_WORLD, SUB_FRIEND_INFO, Bytes(55, 0));
  o.feed(OP_WORLD, SUB_FRIEND_NOTICE, Bytes(8, 1));
  o.feed(OP_WORLD, SUB_MARRY_RESULT, Bytes(8, 2));
  o.feed(OP_WORLD, SUB_FRIEND_MAIL, Bytes(4, 0));
  o.feed(OP_WORLD, SUB_SPOUSE, Bytes(4, 3));
  EXPECT_FALSE(s.friend_info);
  // Four zero bytes are an empty box. It still counts as an arrival, so the version moves although
  // no letter is held.
  EXPECT_EQ(s.friend_mail_version, 1u);
  // The four bytes are the whole frame: the id is read and the name stays empty, as no name
  // follows it.
  EXPECT_EQ(s.spouse_id, 0x03030303u);
  EXPECT_EQ(s.spouse_name, "");
  EXPECT_EQ(s.poll_friend_notices().size(), 1u);
  EXPECT_EQ(s.poll_marriage_results().size(), 1u);
}

// Every MAIL is the whole unread box and replaces what is held: a message that comes in
// play comes with the letters still unread before it, never doubling them.
TEST(World, FriendMailTakesTheWholeBox) {
  // Builds the push with the rules' own mail encoder, so the cases below need to state ids alone.
  const auto box = [](std::initializer_list<std::uint32_t> ids) {
    std::vector<rules::friends::Message> rows;
    for (const std::uint32_t id : ids)
      rows.push_back({.id = id, .from = 5, .time = 1, .name = "Bo", .text = "hi"});
    return rules::friends::mail_body(rows);
  };
  const struct {
    const char* what;
    std::vector<Bytes> pushes;
    std::vector<std::uint32_t> held;
  } cases[] = {
      {"the box at the entry", {box({3, 4})}, {3, 4}},
      {"a new message with the box", {box({3, 4}), box({3, 4, 5})}, {3, 4, 5}},
      {"two new messages one by one", {box({}), box({7}), box({7, 8})}, {7, 8}},
      {"the box after a read", {box({3, 4}), box({4, 5})}, {4, 5}},
      {"the box after a block", {box({3, 4, 5}), box({4})}, {4}},
      {"a new message after a block took the older", {box({4}), box({5})}, {5}},
      {"an empty box", {box({3}), box({})}, {}},
  };
  for (const auto& c : cases) {
    // A new session for each case lets the version be compared with the number of pushes; an empty
    // box is counted like the others.
    test::OfflineSession o;
    for (const Bytes& p : c.pushes) o.feed(OP_WORLD, SUB_FRIEND_MAIL, p);
    std::vector<std::uint32_t> ids;
    for (const auto& m : o.s.friend_mail) ids.push_back(m.id);
    EXPECT_EQ(ids, c.held) << c.what;
    EXPECT_EQ(o.s.friend_mail_version, c.pushes.size()) << c.what;
  }
  // A box longer than the server keeps holds its newest rows.
  std::vector<rules::friends::Message> rows;
  for (std::uint32_t id = 1; id <= rules::friends::MAX_MAIL + 5; ++id)
    rows.push_back({.id = id, .from = 5, .time = 1, .name = "Bo", .text = "hi"});
  test::OfflineSession o;
  o.feed(OP_WORLD, SUB_FRIEND_MAIL, rules::friends::mail_body(rows));
  ASSERT_EQ(o.s.friend_mail.size(), rules::friends::MAX_MAIL);
  // Five rows too many were sent with ids counting up from 1, so ids 1 to 5 fall away and 6 is the
  // oldest one held.
  EXPECT_EQ(o.s.friend_mail.front().id, 6u);
}

TEST(VendorBlocks, ItemsPetsAndQuantities) {
  std::vector<VendorListing> thirty;
  for (int i = 0; i < 30; ++i) thirty.push_back({i, 100 + i, 1});
  // Thirty listings go in and 24 come out, in the item block and in the quantity block alike. The
  // body is the name field, a count with 8 bytes per item, a count with 8 bytes per pet, and a
  // count with 4 bytes per quantity.
  const Bytes body = vendor_open_body("S", thirty, {{7, 900}});
  core::ByteReader r(body);
  r.skip(VENDOR_NAME_BYTES);
  EXPECT_EQ(r.u32(), 24u);
  r.skip(24 * 8);
  EXPECT_EQ(r.u32(), 1u);
  r.skip(8);
  EXPECT_EQ(r.u32(), 24u);
  // Nothing may follow the 24 quantities, so the remaining bytes must match exactly.
  EXPECT_EQ(r.remaining(), 24u * 4);
  EXPECT_EQ(vendor_open_body("", {}, {}), cat({Bytes(VENDOR_NAME_BYTES, 0), u32s({0, 0, 0})}));
  // Numbers that do not fit 32 bits unsigned are refused with an exception: -1 lies below the
  // range and 1LL << 32 is one past its top.
  EXPECT_THROW(vendor_open_body("", {{-1, 5, 1}}, {}), core::ValueError);
  EXPECT_THROW(vendor_open_body("", {{1, 5, 1LL << 32}}, {}), core::ValueError);
  // One uncounted listing leaves the quantity block out: every stack goes whole.
  EXPECT_EQ(vendor_open_body("", {{1, 5, 2}, {2, 6, std::nullopt}}, {}),
            cat({Bytes(VENDOR_NAME_BYTES, 0), u32s({2, 1, 5, 2, 6, 0})}));
}

TEST(StallItems, RowsStopWhereTheBodyEnds) {
  // The body holds two whole rows of 16 bytes and three spare bytes, whatever row count is written
  // into it.
  const auto stall = [](std::uint32_t rows) {
    return test::cat({test::u32s({7}), core::Bytes(VENDOR_NAME_BYTES, 0), test::u32s({rows}),
                      test::u32s({1, 2, 3, 4, 5, 6, 7, 8}), core::Bytes{9, 9, 9}});
  };
  // The count claims over four billion rows. Reading ends after the second, because three bytes
  // are no row.
  const auto all = parse_vendor_stall(core::ByteView(stall(0xFFFFFFFF)));
  ASSERT_TRUE(all);
  EXPECT_THAT(all->items, ::testing::ElementsAre(StallItem{1, 2, 3, 4}, StallItem{5, 6, 7, 8}));
  // Here the count is the smaller limit: one row is read and the 19 bytes after it are left alone.
  EXPECT_EQ(parse_vendor_stall(core::ByteView(stall(1)))->items.size(), 1u);
}

TEST(SessionRequests, NothingGoesOutWithoutAConnection) {
  test::OfflineSession o;
  EXPECT_FALSE(o.s.say(CHAT_WORLD, "hi"));
  EXPECT_FALSE(o.s.vendor_open("Shop", {{1, 5, 1}}, {}));
  EXPECT_FALSE(o.s.request_pet_skills(3));
  EXPECT_FALSE(o.s.request_shop(3));
  // The shop id is taken over when the request goes out, as the next test sees with shop 12. A
  // request that could not be sent leaves it at 0.
  EXPECT_EQ(o.s.shop_id, 0u);
}

TEST(SessionRequests, ChatShopAndPetSkillsThroughTheServer) {
  test::IsolatedUser user;
  test::ScopedEnv tls{"KS2_TLS", std::nullopt};
  test::SessionHarness h;
  std::vector<QKFrame> got;
  // The callback writes to got by reference while the script runs, so got is read after
  // wait_scripts has seen the script end.
  auto keep = [&](const QKFrame& f) { got.push_back(f); };
  h.server.add(
      test::hello_script()
          .send_frame(OP_STATUS_TABLE, SUB_PET_LIST, u32s({0, 0}))
          .send_frame(OP_STATUS_TABLE, SUB_PET_LIST, cat({u32s({7, 1}), Bytes(rules::pets::PET_RECORD, 0)}))
          .expect(keep)
          .expect(keep)
          .expect(keep)
          .expect(keep));
  ASSERT_TRUE(h.connect());
  Session& s = h.session;
  // The test makes no call for pet skills. The second pet list names pet 7 as active, and the
  // session sends the request for it by itself, which becomes got[0]. The first list, with no pet,
  // must not cause one.
  ASSERT_TRUE(h.pump_until([&] { return s.can_login() && !s.pets.empty() && s.active_pet_uid == 7; }));
  // A line of white space alone is refused before sending. Had it gone out, it would sit in got[1]
  // and shift the frames after it.
  EXPECT_FALSE(s.say(CHAT_WORLD, " \t\n "));
  // The outer spaces are trimmed, and the tab, the zero-width space and the no-break space inside
  // are taken out, which leaves "abc".
  EXPECT_TRUE(s.say(CHAT_WORLD, "  a\tb\u200b\u00a0c  "));
  EXPECT_TRUE(s.vendor_open("Shop", {{1, 5, 3}}, {{9, 800}}));
  EXPECT_TRUE(s.request_shop(12));
  EXPECT_EQ(s.shop_id, 12u);
  ASSERT_TRUE(h.server.wait_scripts(1));
  EXPECT_THAT(h.server.failures(), IsEmpty());
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].key(), std::make_pair(OP_STATUS_TABLE, SUB_PET_SKILL_REQUEST));
  EXPECT_EQ(got[0].body, u32s({7}));
  EXPECT_EQ(got[1].key(), std::make_pair(OP_CHAT, SUB_CHAT_SAY));
  EXPECT_EQ(rules::chat::parse_say(got[1].body)->text, "abc");
  EXPECT_EQ(got[2].key(), std::make_pair(OP_WORLD, SUB_VENDOR_OPEN));
  // After the name: one item (1, price 5), one pet (9, price 800), and one quantity, 3.
  EXPECT_EQ(got[2].body,
            cat({rules::charnames::encode("Shop", VENDOR_NAME_BYTES), u32s({1, 1, 5, 1, 9, 800, 1, 3})}));
  EXPECT_EQ(got[3].key(), std::make_pair(OP_STATUS, SUB_SHOP_STOCK));
  EXPECT_EQ(got[3].body, u32s({12}));
}

}  // namespace
}  // namespace ks2::client::net::session
