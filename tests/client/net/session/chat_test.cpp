// The chat family: the capped history and chat_from, System lines in the language of
// the run, the hold after a fight's end and its release, the link table and the queues.
#include "rules/chat/chat.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "client/net/session.h"
#include "client/net/session/pushes.h"
#include "client/net/session/readers.h"
#include "rules/common/servertime.h"
#include "tests/support/mirror_frames.h"

namespace ks2::client::net::session {
namespace {

using core::Bytes;
using test::text_bytes;
using test::u32s;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The default sender is 4 because sender 0 marks the server itself, which changes how a System
// line is treated.
QKFrame line(std::uint32_t channel, std::string_view text, std::uint32_t from = 4) {
  return test::frame(OP_CHAT, SUB_CHAT_LINE, rules::chat::line_body(channel, from, "Ann", text));
}

TEST(Chat, HistoryIsCutToItsCapAndChatFromFollows) {
  test::OfflineSession o;
  Session& s = o.s;
  std::vector<QKFrame> burst;
  // The burst fills the history exactly to its cap, so the next line is the first to push an old
  // one out.
  for (std::size_t i = 0; i < CHAT_MAX_LINES; ++i) burst.push_back(line(CHAT_WORLD, std::to_string(i)));
  s.update(burst);
  s.chat_from = 10;
  s.update({line(CHAT_WORLD, "next")});
  EXPECT_EQ(s.chat_lines.size(), CHAT_MAX_LINES);
  EXPECT_EQ(s.chat_lines.front().text, "1");
  // chat_from is an index into the history, so it drops by one with each line cut from the front:
  // 10 becomes 9 and still points at the same line. At 0 it has to stay put, since an unsigned
  // value would wrap.
  EXPECT_EQ(s.chat_from, 9u);
  s.chat_from = 0;
  s.update({line(CHAT_WORLD, "more")});
  EXPECT_EQ(s.chat_from, 0u);
  EXPECT_EQ(s.chat_version, CHAT_MAX_LINES + 2);
  // This body is too short for a chat line. The version, which counts lines taken and not lines
  // kept, therefore stays at the cap plus 2.
  o.feed(OP_CHAT, SUB_CHAT_LINE, Bytes(35, 0));
  EXPECT_EQ(s.chat_version, CHAT_MAX_LINES + 2);
}

TEST(Chat, ServerSystemLinesAreTranslated) {
  // readers() is shared by the whole process, so the hook is put back before the first ASSERT; a
  // failed ASSERT returns at once and would leave it in place for later tests.
  const Readers saved = readers();
  readers().ui = [](std::string_view t) { return "[" + std::string(t) + "]"; };
  test::OfflineSession o;
  // Translation needs both the System channel and sender 0. The first line fails on its sender and
  // the third on its channel, so both stay as sent.
  o.s.update(
      {line(CHAT_SYSTEM, "gm says", 9), line(CHAT_SYSTEM, "server says", 0), line(CHAT_WORLD, "w", 0)});
  readers() = saved;
  ASSERT_EQ(o.s.chat_lines.size(), 3u);
  EXPECT_EQ(o.s.chat_lines[0].text, "gm says");
  EXPECT_EQ(o.s.chat_lines[1].text, "[server says]");
  EXPECT_EQ(o.s.chat_lines[2].text, "w");
}

TEST(Chat, SystemLinesAreHeldAfterAFightUntilReleased) {
  test::OfflineSession o;
  Session& s = o.s;
  // Seven numbers make 28 bytes, the shortest fight end that is read; a shorter one would be
  // dropped and start no hold.
  const Bytes end = u32s({0, 0, 0, 0, 0, 0, 0});
  o.feed(OP_ACTION, SUB_FIGHT_END, end);
  EXPECT_FALSE(s.held_spoils);  // nobody asked for the hold
  s.hold_spoils = true;
  o.feed(OP_ACTION, SUB_FIGHT_END, end);
  ASSERT_TRUE(s.held_spoils);
  s.update({line(CHAT_SYSTEM, "You got 5 gold", 0), line(CHAT_WORLD, "hi")});
  // The System line waits in held_spoils and the World line goes straight to the history. The
  // version moves by one, as a held line counts when it is released.
  EXPECT_EQ(s.held_spoils->size(), 1u);
  EXPECT_EQ(s.chat_lines.size(), 1u);
  EXPECT_EQ(s.chat_version, 1u);
  o.feed(OP_ACTION, SUB_FIGHT_END, end);  // a second end keeps what is held
  EXPECT_EQ(s.held_spoils->size(), 1u);
  s.release_spoils();
  EXPECT_FALSE(s.held_spoils);
  // The release also clears the request, so the next fight's end holds nothing unless hold_spoils
  // is set again. The held line lands behind "hi", although it arrived first.
  EXPECT_FALSE(s.hold_spoils);
  ASSERT_EQ(s.chat_lines.size(), 2u);
  EXPECT_EQ(s.chat_lines[1].text, "You got 5 gold");
  EXPECT_EQ(s.chat_version, 2u);
  s.release_spoils();  // nothing held: nothing moves
  EXPECT_EQ(s.chat_version, 2u);
}

TEST(Chat, LinksKeepTheirOrderAndCap) {
  test::OfflineSession o;
  Session& s = o.s;
  std::vector<QKFrame> burst;
  // One id more than the cap, so id 1, the oldest, is pushed out.
  for (std::uint32_t id = 1; id <= CHAT_LINKS_MAX + 1; ++id) {
    burst.push_back(test::frame(OP_CHAT, SUB_CHAT_LINK,
                                rules::chat::link_body(id, rules::chat::LINK_ITEM, text_bytes("1"))));
  }
  s.update(burst);
  EXPECT_EQ(s.chat_links.size(), CHAT_LINKS_MAX);
  EXPECT_EQ(s.chat_link(1), nullptr);
  // Id 2 is now the oldest entry. Sending it again as a pet replaces it in place: the size stays
  // at the cap and it remains at the front, so a resend does not make a link newer.
  o.feed(OP_CHAT, SUB_CHAT_LINK,
         rules::chat::link_body(2, rules::chat::LINK_PET, Bytes(rules::pets::PET_RECORD, 0)));
  ASSERT_EQ(s.chat_links.size(), CHAT_LINKS_MAX);
  EXPECT_EQ(s.chat_links.front().first, 2u);
  EXPECT_EQ(s.chat_link(2)->kind, LinkKind::Pet);
  o.feed(OP_CHAT, SUB_CHAT_LINK, rules::chat::link_body(900, 7, Bytes{2}));  // neither kind
  EXPECT_EQ(s.chat_link(900), nullptr);
}

TEST(Chat, QueuesKeepTheNewestFive) {
  test::OfflineSession o;
  Session& s = o.s;
  for (int i = 0; i < 6; ++i) o.feed(OP_CHAT, SUB_CHAT_TICKER, text_bytes(std::to_string(i)));
  EXPECT_THAT(s.ticker_queue, ElementsAre("1", "2", "3", "4", "5"));
  // The two queues differ on empty text: a ticker with no body is queued as an empty string, while
  // a notice of blanks is dropped.
  o.feed(OP_CHAT, SUB_CHAT_TICKER, Bytes{});
  EXPECT_EQ(s.ticker_queue.back(), "");
  o.feed(OP_CHAT, SUB_CHAT_NOTICE, text_bytes("  "));
  EXPECT_THAT(s.gm_notices, IsEmpty());
  for (int i = 0; i < 7; ++i) o.feed(OP_CHAT, SUB_CHAT_NOTICE, text_bytes(std::to_string(i)));
  EXPECT_THAT(s.gm_notices, ElementsAre("2", "3", "4", "5", "6"));
}

TEST(Chat, ClockNeedsItsWholeBody) {
  test::OfflineSession o;
  // The clock body needs 52 bytes, so 51 leaves server_time unset and does not move time_version.
  o.feed(OP_CHAT, SUB_CHAT_TIME, Bytes(51, 0));
  EXPECT_FALSE(o.s.server_time);
  o.now = 7;
  o.feed(OP_CHAT, SUB_CHAT_TIME, Bytes(52, 1));
  // The arrival time comes from the session's own clock, set to 7 above, and not from the body.
  EXPECT_EQ(o.s.server_time->received, 7.0);
  EXPECT_EQ(o.s.time_version, 1u);
  o.feed(OP_CHAT, SUB_CHAT_TIME, rules::servertime::body(true));
  ASSERT_TRUE(o.s.server_time);
  EXPECT_TRUE(o.s.server_time->is_gm);
  EXPECT_EQ(o.s.server_time->zone, "America/New_York");
  EXPECT_EQ(o.s.server_time->offset_min,
            rules::servertime::Clock(rules::servertime::zone()).offset_minutes(o.s.server_time->epoch));
}

TEST(Fights, EntriesKeepTheirArrivalOrder) {
  test::OfflineSession o;
  Session& s = o.s;
  // Eleven frames go in and six entries come out. The away, refuse and end bodies are too short
  // and vanish (an end needs 28 bytes and has 27). The rounds hold 4 bytes, less than their 8-byte
  // head, but are still queued as empty ones, which is why the round number reads 0 and not 2.
  s.update({test::frame(OP_ACTION, SUB_FIGHT_WATCH, u32s({1})),
            test::frame(OP_ACTION, SUB_FIGHT_START, u32s({1, 0})),
            test::frame(OP_ACTION, SUB_FIGHT_ROUND, u32s({2})),
            test::frame(OP_ACTION, SUB_FIGHT_ROUND, u32s({2})),
            test::frame(OP_ACTION, SUB_FIGHT_AWAY, Bytes(7, 0)),
            test::frame(OP_ACTION, SUB_FIGHT_REFUSE, Bytes(15, 0)),
            test::frame(OP_ACTION, SUB_FIGHT_END, Bytes(27, 0)),
            // A start too short for its head would open an empty field: it is dropped. Joins and
            // spectator lists too short for their heads read as empty ones.
            test::frame(OP_ACTION, SUB_FIGHT_START, Bytes(7, 9)),
            test::frame(OP_ACTION, SUB_FIGHT_START, Bytes{}), test::frame(OP_ACTION, SUB_FIGHT_JOIN, Bytes{}),
            test::frame(OP_ACTION, SUB_FIGHT_WATCHERS, Bytes{1, 0})});
  std::vector<std::string> kinds;
  const auto entries = s.poll_fight_events();
  for (const auto& e : entries) kinds.emplace_back(fight_kind_name(e.kind));
  EXPECT_THAT(kinds, ElementsAre("watch", "start", "round", "round", "join", "watchers"));
  ASSERT_EQ(entries.size(), 6u);
  EXPECT_EQ(entries[1].members.head, 1u);
  EXPECT_EQ(entries[2].round.round, 0u);
  EXPECT_THAT(entries[5].watchers, IsEmpty());
  EXPECT_THAT(s.poll_fight_events(), IsEmpty());
}

TEST(Fights, SpectatorsStopAtThirtyTwoAndAtTheBodysEnd) {
  Bytes many = u32s({40});
  for (int i = 0; i < 40; ++i) {
    // A spectator is 44 bytes: three numbers and a 32-byte name.
    const Bytes r = test::cat({u32s({static_cast<std::uint32_t>(i), 1, 0}), test::name_field("W", 32)});
    many.insert(many.end(), r.begin(), r.end());
  }
  EXPECT_EQ(parse_watchers(many).size(), WATCHERS_MAX);
  // 4 + 44 * 3 - 1 = 135 bytes leave the third record one byte short, so two are read although the
  // count still says 40.
  EXPECT_EQ(parse_watchers(test::cut(many, 4 + 44 * 3 - 1)).size(), 2u);
  EXPECT_THAT(parse_watchers(Bytes{1, 0}), IsEmpty());
}

}  // namespace
}  // namespace ks2::client::net::session

namespace ks2::client::net::session {
namespace {

// A server that sends the largest bodies cannot make the client hold more than a budget.
TEST(Budgets, FightMessagesChatLinesAndPollListsKeepABytesBudget) {
  // Each flood is about 400 * 60000 = 24 million bytes. The checks ask for two things: the tally
  // stays within the budget, and fewer than 400 entries remain, so the budget really did cut
  // something.
  test::OfflineSession o;
  Session& s = o.s;
  // Filled with 7s, the round's count is far larger than the body. At 32 bytes an event, (60000 -
  // 8) / 32 gives 1874 whole events, so the parsed entry is heavy too.
  const Bytes big(60000, 7);
  for (int i = 0; i < 400; ++i) o.feed(OP_ACTION, SUB_FIGHT_ROUND, big);
  EXPECT_LE(s.fight_events.bytes(), FIGHT_EVENTS_BYTES);
  EXPECT_LT(s.fight_events.size(), 400u);
  EXPECT_EQ(s.fight_events.back().kind, FightKind::Round);
  EXPECT_FALSE(s.fight_events.back().round.events.empty());

  for (int i = 0; i < 400; ++i) o.feed(OP_QUEST, SUB_QUEST_REWARD, big);
  EXPECT_LE(s.quest_rewards.bytes(), POLL_LIST_BYTES);
  EXPECT_LT(s.quest_rewards.size(), 400u);
  EXPECT_EQ(s.poll_quest_rewards().back(), *parse_quest_reward(big));

  // A crafting answer, a type of the rules, counts its text too.
  const Bytes answer = test::cat({u32s({0, 1, 2, 3}), Bytes(60000, 'x'), Bytes{0}});
  for (int i = 0; i < 400; ++i) o.feed(OP_STATUS, SUB_GEM_RESULT, answer);
  EXPECT_LE(s.gem_results.bytes(), POLL_LIST_BYTES);
  EXPECT_LT(s.gem_results.size(), 400u);
  EXPECT_EQ(s.poll_gem_results().back().text, std::string(60000, 'x'));

  // Entries that hold texts or rows count them.
  Notice notice;
  notice.text = std::string(500, 'n');
  // An entry weighs its own size plus what it holds outside itself, such as text bytes or rows. A
  // new field with such contents must be weighed too, or the budget undercounts.
  EXPECT_EQ(core::capped::Weigh{}(notice), sizeof(Notice) + 500);
  Container box;
  box.rows.resize(1000);
  EXPECT_EQ(core::capped::Weigh{}(box), sizeof(Container) + 1000 * sizeof(box.rows[0]));
  EXPECT_EQ(core::capped::Weigh{}(
                std::pair<std::uint32_t, ChatLinkSnapshot>{1, {LinkKind::Item, std::string(298, 'x')}}),
            sizeof(std::uint32_t) + sizeof(ChatLinkSnapshot) + 300);  // the text and its quotes

  for (int i = 0; i < 3000; ++i) s.update({line(CHAT_WORLD, std::string(1000, 'w'))});
  EXPECT_LE(s.chat_lines.bytes(), CHAT_BYTES);
  // The 3 is the length of "Ann", the sender name that line() writes. The lines are alike, so the
  // tally must equal the number kept times the weight of one, which shows that dropped lines were
  // subtracted.
  EXPECT_EQ(s.chat_lines.bytes(),
            s.chat_lines.size() * (sizeof(ChatLine) + 3 + s.chat_lines.back().text.size()));
}

}  // namespace
}  // namespace ks2::client::net::session
