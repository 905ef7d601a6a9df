/*
 * Checks the world requests' codecs from one table of samples. request() runs a writer at once and
 * wraps its reader in two predicates without a type of their own, so requests of different types
 * fit in one vector. Three tests walk that vector and compare it with the message table, with the
 * expected bytes and with lengthened or shortened bodies. The last two tests feed hand-made bodies
 * for inputs that the samples do not produce. A request added to cases() is covered by the three
 * table tests without further code.
 */
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <optional>

#include "core/bytes.h"
#include "proto/codes.h"
#include "proto/messages.h"
#include "proto/requests/world.h"

namespace ks2::proto::requests {
namespace {

// One request of the world family: a sample, the body its writer makes, the same sample laid
// out word by word as the wire carries it, and what its reader makes of a body.
struct Case {
  // Names the row in a failure through SCOPED_TRACE, since the loops give no other sign of which
  // request failed.
  const char* what;
  std::uint16_t sub;
  // The fewest bytes the reader accepts. The writer may make more than this, so it is not always
  // the size of written.
  std::size_t shortest;
  core::Bytes written;
  core::Bytes laid_out;
  std::function<bool(core::ByteView)> reads_back;  // the sample again
  // True when the reader gives no value at all; a wrong value does not count as nothing.
  std::function<bool(core::ByteView)> reads_nothing;
};

// T is deduced from the sample, the writer and the reader together, so a row that pairs codecs of
// two different requests does not compile. The lambdas capture by copy because sample refers to a
// temporary in cases() that is gone by the time a test calls them. An empty optional never equals
// the sample, so reads_back is also false when the reader refuses the body.
template <class T>
Case request(const char* what, std::uint16_t sub, std::size_t shortest, const T& sample,
             core::Bytes (*write)(const T&), std::optional<T> (*read)(core::ByteView), core::Bytes laid_out) {
  return {what,
          sub,
          shortest,
          write(sample),
          std::move(laid_out),
          [=](core::ByteView b) { return read(b) == sample; },
          [=](core::ByteView b) { return !read(b).has_value(); }};
}

// Lays out each value as one 32-bit word. Every row in cases() but the position tick has this
// shape; the tick mixes in 16-bit fields and so uses a ByteWriter directly.
core::Bytes words(std::initializer_list<std::uint32_t> values) {
  core::ByteWriter w;
  for (const std::uint32_t v : values) w.u32(v);
  return w.take();
}

// Expected bodies are spelled out field by field and not taken from the writers, so a swapped or
// widened field shows up. The tick repeats its first word and ends in a zero word: 4 + 4 + 2 + 2 +
// 4 = 16 bytes. Flags are laid out as whole words, so FriendSetting{false, true} is 0 then 1.
std::vector<Case> cases() {
  return {
      request("position tick", SUB_POSITION_TICK, POSITION_TICK_BODY, PositionTick{7001, 412, 65535},
              position_tick_body, read_position_tick,
              core::ByteWriter().u32(7001).u32(7001).u16(412).u16(65535).u32(0).take()),
      request("character select", SUB_CHARSELECT, CHAR_SELECT_BODY, CharSelect{7001}, char_select_body,
              read_char_select, words({7001})),
      request("character delete", SUB_CHAR_DELETE, CHAR_DELETE_BODY, CharDelete{7002}, char_delete_body,
              read_char_delete, words({7002})),
      request("party apply", SUB_PARTY_APPLY, PARTY_APPLY_BODY, PartyApply{31}, party_apply_body,
              read_party_apply, words({31})),
      request("party decide", SUB_PARTY_DECIDE, PARTY_DECIDE_BODY, PartyDecide{32, DECIDE_ACCEPT},
              party_decide_body, read_party_decide, words({32, DECIDE_ACCEPT})),
      request("party kick", SUB_PARTY_KICK, PARTY_KICK_BODY, PartyKick{33}, party_kick_body, read_party_kick,
              words({33})),
      request("party transfer", SUB_PARTY_TRANSFER, PARTY_TRANSFER_BODY, PartyTransfer{34},
              party_transfer_body, read_party_transfer, words({34})),
      request("event request", SUB_EVENT_REQUEST, EVENT_REQUEST_BODY, EventRequest{5, 2}, event_request_body,
              read_event_request, words({5, 2})),
      request("event fight", SUB_EVENT_FIGHT, EVENT_FIGHT_BODY, EventFight{5, 900}, event_fight_body,
              read_event_fight, words({5, 900})),
      request("trade ask", SUB_TRADE_ASK, TRADE_ASK_BODY, TradeAsk{41}, trade_ask_body, read_trade_ask,
              words({41})),
      request("trade answer", SUB_TRADE_ANSWER, TRADE_ANSWER_BODY, TradeAnswer{42, TRADE_REFUSE},
              trade_answer_body, read_trade_answer, words({42, TRADE_REFUSE})),
      request("trade action", SUB_TRADE_ACTION, TRADE_ACTION_BODY, TradeAction{TRADE_CANCEL},
              trade_action_body, read_trade_action, words({TRADE_CANCEL})),
      request("challenge", SUB_PVP_CHALLENGE, PVP_CHALLENGE_BODY, PvpChallenge{51}, pvp_challenge_body,
              read_pvp_challenge, words({51})),
      request("challenge setting", SUB_PVP_SETTING, PVP_SETTING_BODY, PvpSetting{true}, pvp_setting_body,
              read_pvp_setting, words({1})),
      request("watch", SUB_PVP_WATCH, PVP_WATCH_BODY, PvpWatch{0}, pvp_watch_body, read_pvp_watch,
              words({0})),
      request("friend add", SUB_FRIEND_ADD, FRIEND_ADD_BODY, FriendAdd{61}, friend_add_body, read_friend_add,
              words({61})),
      request("friend remove", SUB_FRIEND_REMOVE, FRIEND_REMOVE_BODY, FriendRemove{62}, friend_remove_body,
              read_friend_remove, words({62})),
      request("friend message read", SUB_FRIEND_READ, FRIEND_READ_BODY, FriendRead{63}, friend_read_body,
              read_friend_read, words({63})),
      request("friend status", SUB_FRIEND_INFO_REQUEST, FRIEND_INFO_REQUEST_BODY, FriendInfoRequest{64},
              friend_info_request_body, read_friend_info_request, words({64})),
      request("friend settings", SUB_FRIEND_SETTING, FRIEND_SETTING_BODY, FriendSetting{false, true},
              friend_setting_body, read_friend_setting, words({0, 1})),
      request("block", SUB_FRIEND_BLOCK, FRIEND_BLOCK_BODY, FriendBlock{65, true}, friend_block_body,
              read_friend_block, words({65, 1})),
      request("mail history", SUB_FRIEND_HISTORY_REQUEST, FRIEND_HISTORY_REQUEST_BODY,
              FriendHistoryRequest{66}, friend_history_request_body, read_friend_history_request,
              words({66})),
      request("wedding", SUB_MARRY, MARRY_BODY, Marry{71}, marry_body, read_marry, words({71})),
      request("celebration", SUB_CELEBRATE, CELEBRATE_BODY, Celebrate{72}, celebrate_body, read_celebrate,
              words({72})),
      request("divorce", SUB_DIVORCE, DIVORCE_BODY, Divorce{73, 2}, divorce_body, read_divorce,
              words({73, 2})),
      request("stall browse", SUB_VENDOR_BROWSE, VENDOR_BROWSE_BODY, VendorBrowse{81}, vendor_browse_body,
              read_vendor_browse, words({81})),
      request("stall purchase", SUB_VENDOR_BUY, VENDOR_BUY_BODY, VendorBuy{81, VENDOR_KIND_PET, 4, 3},
              vendor_buy_body, read_vendor_buy, words({81, VENDOR_KIND_PET, 4, 3})),
  };
}

// Each codec's body is the shortest the message table gives its request.
TEST(WorldRequests, ShortestIsTheTables) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    const Message* m = find_message(OP_WORLD, c.sub);
    // The lines below dereference m, so a request absent from the message table has to end the
    // test here.
    ASSERT_NE(m, nullptr);
    EXPECT_NE(m->direction, Direction::PUSH);
    EXPECT_EQ(m->min_body, c.shortest);
  }
}

// The writer lays each sample out as the wire carries it, and the reader gives it back.
TEST(WorldRequests, WrittenAsTheWireCarriesItAndReadBack) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.written, c.laid_out);
    EXPECT_TRUE(c.reads_back(core::ByteView(c.written)));
    // Bytes past the request are another's: read past.
    core::Bytes longer = c.written;
    // Four bytes make one more whole word, so a reader that demanded an exact length or took its
    // fields from the end would fail.
    longer.insert(longer.end(), {0xAB, 0xCD, 0xEF, 0x01});
    EXPECT_TRUE(c.reads_back(core::ByteView(longer)));
  }
}

// A body shorter than the request reads as nothing, an empty one too.
TEST(WorldRequests, ShortBodyReadsAsNothing) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    // Keeps the cut below within the written body. The two sizes may differ: the tick is written
    // as 16 bytes, yet it reads from 12.
    ASSERT_GE(c.written.size(), c.shortest);
    // One byte too few is the closest miss, and it catches a reader whose length check is off by
    // one.
    EXPECT_TRUE(c.reads_nothing(core::ByteView(c.written).first(c.shortest - 1)));
    EXPECT_TRUE(c.reads_nothing(core::ByteView()));
  }
}

// A flag reads as any word but zero, as the server has always taken it.
TEST(WorldRequests, AFlagIsAnyWordButZero) {
  // The sample rows carry just 0 and 1 as flags, so other words are given by hand. A reader that
  // compared with 1 would take 7 or 0xFFFFFFFF for false.
  EXPECT_EQ(read_pvp_setting(core::ByteView(words({7}))), PvpSetting{true});
  EXPECT_EQ(read_pvp_setting(core::ByteView(words({0}))), PvpSetting{false});
  EXPECT_EQ(read_friend_setting(core::ByteView(words({2, 0}))), (FriendSetting{true, false}));
  EXPECT_EQ(read_friend_block(core::ByteView(words({9, 0xFFFFFFFF}))), (FriendBlock{9, true}));
}

// The tick's second word and its trailing zero are written and never read.
TEST(WorldRequests, TickReadsTheFirstWordAndThePlace) {
  // The second word differs from the first here, which the writer never does, so the result shows
  // which of the two is read. The body also stops after 12 bytes, without the trailing zero.
  const core::Bytes sent = core::ByteWriter().u32(5).u32(6).u16(10).u16(20).take();
  EXPECT_EQ(read_position_tick(core::ByteView(sent)), (PositionTick{5, 10, 20}));
  // The writer still adds the closing zero word, which takes the body from 12 to 16 bytes.
  EXPECT_EQ(position_tick_body({5, 10, 20}).size(), 16u);
}

}  // namespace
}  // namespace ks2::proto::requests
