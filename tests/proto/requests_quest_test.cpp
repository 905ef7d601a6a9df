/*
 * Checks the quest requests against the message table, against bytes laid out by hand and against
 * their own readers. One table of cases drives the round trip: every body must match its layout,
 * read back as its sample, and read as nothing at each length under its head. The later tests feed
 * the readers bodies cut in mid-word or holding too many gifts, where a request still reads but
 * its optional tail is dropped or filled in.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/bytes.h"
#include "proto/codes.h"
#include "proto/messages.h"
#include "proto/requests/quest.h"

namespace ks2::proto::requests {
namespace {

// Each body's fixed head is the shortest body the message table gives its request.
TEST(QuestRequests, HeadsAreTheTablesShortest) {
  struct Case {
    std::uint16_t sub;
    std::size_t head;
  };
  const Case cases[] = {
      {SUB_QUEST_ACTION, QUEST_ACTION_HEAD},
      {SUB_GIVE_ITEM, GIVE_ITEM_BODY},
      {SUB_GIVE_TO_NPC, GIVE_TO_NPC_HEAD},
      {SUB_UNMUTE_REQUEST, WORD_BODY},
      {SUB_TALK, WORD_BODY},
      {SUB_QUEST_QUIT, WORD_BODY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(describe_pair(OP_QUEST, c.sub));
    const Message* m = find_message(OP_QUEST, c.sub);
    // The ASSERT leaves the test on a null row, before m is read through; later cases then do not
    // run.
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->min_body, c.head);
  }
}

// What the client writes is the layout the server has always read, reads back the same,
// and any body cut under its head reads as nothing.
TEST(QuestRequests, RoundTripLayoutAndShortBodies) {
  const QuestAction accept{.quest = 7, .action = 1};
  const QuestAction fought{.quest = 7, .action = 2, .fight = 0x0102};
  // The answer is found by its place after the fight, so a fight of 0 still has to be written when
  // an answer follows. The three actions thus take 8, 12 and 16 bytes.
  const QuestAction answered{.quest = 7, .action = 2, .fight = 0, .answer = 3};
  const GiveItem handed{.item = 0x0B00, .quantity = 2};
  // An empty place is still sent as a whole pair, GIFT_EMPTY being four 0xFF bytes, and reads back
  // as a pair: 4 + 3 * 8 = 28 bytes.
  const GiveToNpc gifts{.npc = 9, .gifts = {{4, 1}, {GIFT_EMPTY, 0}, {GIFT_EMPTY, 0}}};
  const GiveToNpc one{.npc = 9, .gifts = {{4, 3}}};
  struct Case {
    const char* what;
    core::Bytes body;
    core::Bytes layout;
    std::size_t head;
    std::function<bool(core::ByteView)> reads_back;
    // Kept apart from reads_back, which is also false when a reader answers with a wrong value;
    // this one holds only if the reader gives no value at all.
    std::function<bool(core::ByteView)> reads_nothing;
  };
  const Case cases[] = {
      {"quest action",
       quest_action_body(accept),
       {7, 0, 0, 0, 1, 0, 0, 0},
       QUEST_ACTION_HEAD,
       [&](core::ByteView b) { return read_quest_action(b) == accept; },
       [](core::ByteView b) { return !read_quest_action(b); }},
      {"quest action with its fight",
       quest_action_body(fought),
       {7, 0, 0, 0, 2, 0, 0, 0, 2, 1, 0, 0},
       QUEST_ACTION_HEAD,
       [&](core::ByteView b) { return read_quest_action(b) == fought; },
       [](core::ByteView b) { return !read_quest_action(b); }},
      {"quest action with an answer",
       quest_action_body(answered),
       {7, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0},
       QUEST_ACTION_HEAD,
       [&](core::ByteView b) { return read_quest_action(b) == answered; },
       [](core::ByteView b) { return !read_quest_action(b); }},
      {"handed item",
       give_item_body(handed),
       {0x00, 0x0B, 0, 0, 2, 0, 0, 0},
       GIVE_ITEM_BODY,
       [&](core::ByteView b) { return read_give_item(b) == handed; },
       [](core::ByteView b) { return !read_give_item(b); }},
      {"gifts to an NPC",
       give_to_npc_body(gifts),
       {9,    0,    0, 0, 4, 0, 0,    0,    1,    0,    0, 0, 0xFF, 0xFF,
        0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0,    0},
       GIVE_TO_NPC_HEAD,
       [&](core::ByteView b) { return read_give_to_npc(b) == gifts; },
       [](core::ByteView b) { return !read_give_to_npc(b); }},
      {"one gift",
       give_to_npc_body(one),
       {9, 0, 0, 0, 4, 0, 0, 0, 3, 0, 0, 0},
       GIVE_TO_NPC_HEAD,
       [&](core::ByteView b) { return read_give_to_npc(b) == one; },
       [](core::ByteView b) { return !read_give_to_npc(b); }},
      {"unmute",
       unmute_body({0x2A}),
       {0x2A, 0, 0, 0},
       WORD_BODY,
       [](core::ByteView b) { return read_unmute(b) == Unmute{0x2A}; },
       [](core::ByteView b) { return !read_unmute(b); }},
      {"talk",
       talk_body({0x01020304}),
       {4, 3, 2, 1},
       WORD_BODY,
       [](core::ByteView b) { return read_talk(b) == Talk{0x01020304}; },
       [](core::ByteView b) { return !read_talk(b); }},
      {"quest quit",
       quest_quit_body({12}),
       {12, 0, 0, 0},
       WORD_BODY,
       [](core::ByteView b) { return read_quest_quit(b) == QuestQuit{12}; },
       [](core::ByteView b) { return !read_quest_quit(b); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.body, c.layout);
    EXPECT_TRUE(c.reads_back(c.body));
    // Lengths run from the empty body to one byte under the head. Optional words past the head are
    // left out, since a body cut there may still read.
    for (std::size_t n = 0; n < c.head; ++n)
      EXPECT_TRUE(c.reads_nothing(core::ByteView(c.body.data(), n))) << n;
  }
}

// The older gift names one slot alone: its quantity is 1; a slot cut short is not read,
// nor more than MAX_GIFTS pairs, nor more than MAX_GIFTS written.
TEST(QuestRequests, GiftsReadAsTheServerAlwaysRead) {
  // Eight bytes, an NPC and a slot, already make a gift, so GIVE_TO_NPC_HEAD can be no more than
  // 8.
  EXPECT_EQ(read_give_to_npc(core::Bytes{9, 0, 0, 0, 4, 0, 0, 0}), (GiveToNpc{9, {{4, 1}}}));
  // The 14 bytes are the NPC, the pair 4 and 2, and two bytes of a next slot, which are dropped
  // without refusing the rest.
  EXPECT_EQ(read_give_to_npc(core::Bytes{9, 0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0, 5, 0}),
            (GiveToNpc{9, {{4, 2}}}));
  GiveToNpc many{.npc = 1, .gifts = {{1, 1}, {2, 1}, {3, 1}, {4, 1}}};
  // The writer drops the gifts past MAX_GIFTS without failing, so the size stops growing there.
  EXPECT_EQ(give_to_npc_body(many).size(), 4 + 8 * MAX_GIFTS);
  core::Bytes longer = give_to_npc_body(many);
  // Eight more bytes make one whole further pair, so a reader that ran to the end of the body
  // would answer one gift too many.
  for (int i = 0; i < 8; ++i) longer.push_back(1);
  many.gifts.resize(MAX_GIFTS);
  EXPECT_EQ(read_give_to_npc(longer), many);
}

// An action without its fight or answer reads them as 0; a part word is not read.
TEST(QuestRequests, QuestActionOptionalFieldsReadOnlyWhole) {
  // Two bytes follow the 8 byte head, too few for a fight, so it reads as 0 and not as 5.
  EXPECT_EQ(read_quest_action(core::Bytes{7, 0, 0, 0, 1, 0, 0, 0, 5, 0}), (QuestAction{7, 1, 0, 0}));
  // Here the fight is whole and reads as 5, while the single byte 6 is no answer and leaves it 0.
  EXPECT_EQ(read_quest_action(core::Bytes{7, 0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0, 6}), (QuestAction{7, 1, 5, 0}));
}

}  // namespace
}  // namespace ks2::proto::requests
