/*
 * Checks how message text is cleaned, how waiting boxes and pair histories fill and empty, and how
 * the online and offline lines are worded. Posting puts a message into both the receiver's box and
 * the pair's history, and the two then go their own ways: reading or overflowing the box leaves
 * the history alone.
 */
#include "rules/friends/messages.h"

#include <gtest/gtest.h>

#include "rules/friends/lists.h"
#include "tests/rules/friends/fixture.h"

namespace ks2::rules::friends {
namespace {

using namespace test_fixture;

TEST(FriendMessages, CleanText) {
  // Runs of blanks, the wide Unicode ones included, become one space and the ends are trimmed. The
  // limit is 120 characters, not bytes: 119 letters and two accented ones make 121, so the last is
  // cut. Some literals are split because a following "b" would be read as part of the hex escape.
  const std::pair<std::string, std::string> cases[] = {
      {" one\ttwo  three\n", "one two three"},
      {std::string(130, 'a'), std::string(120, 'a')},
      {"   ", ""},
      {"a\x1c"
       "b\x1d"
       "c\x1e"
       "d\x1f"
       "e",
       "a b c d e"},
      {"\xE3\x80\x80wide\xE2\x80\x83"
       "blank",
       "wide blank"},
      {std::string(119, 'a') + "\xC3\xA9\xC3\xA9", std::string(119, 'a') + "\xC3\xA9"},
      {"#G#09 keep", "#G#09 keep"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(clean_text(in), out) << in;
}

TEST(FriendMessages, BoxesHistoriesAndIds) {
  Friends f;
  // Senders 2 and 3 take turns into one box. Message 51 pushes out id 1, so the box starts at id
  // 2.
  for (int i = 0; i < 51; ++i) post(*f, 1, 2 + i % 2, "x", "m" + std::to_string(i), T0 + i);
  const auto box = unread(*f, 1);
  ASSERT_EQ(box.size(), MAX_MAIL);
  EXPECT_EQ(box.front().text, "m1") << "the oldest dropped";
  EXPECT_EQ(box.front().id, 2u);
  EXPECT_EQ(box.back().id, 51u);
  // Sender 2 wrote the even numbers from 0 to 50, which is 26, with m0 among them although the box
  // has dropped it.
  EXPECT_EQ(history(*f, 1, 2).size(), 26u);
  const Message m = post(*f, 9, 1, "Ann", "  hi  there ", T0);
  EXPECT_EQ(m, (Message{52, 1, static_cast<std::uint32_t>(T0), "Ann", "hi there"}));
  EXPECT_TRUE(mark_read(*f, 9, 52));
  EXPECT_FALSE(mark_read(*f, 9, 52));
  EXPECT_FALSE(mark_read(*f, 8, 1));
  EXPECT_EQ(history(*f, 9, 1).size(), 1u) << "reading leaves the history";
  // These fifty bring the history to 51 lines, one of which must go, but the box only to 50, since
  // its first message was read.
  for (int i = 0; i < 50; ++i) post(*f, 9, 1, "Ann", "again", T0);
  EXPECT_EQ(history(*f, 1, 9).size(), HISTORY_MAX);
  EXPECT_EQ(unread(*f, 9).size(), 50u);
}

TEST(FriendMessages, ABlockHidesTheBlockedSidesHistoryUntilLifted) {
  Friends f;
  post(*f, 2, 1, "A", "from a", T0);
  post(*f, 1, 2, "B", "from b", T0 + 1);
  block(*f, 1, 2);
  // The side that blocks sees only its own lines; the blocked side still sees both. Nothing is
  // deleted, so unblocking brings the hidden line back.
  ASSERT_EQ(history(*f, 1, 2).size(), 1u);
  EXPECT_EQ(history(*f, 1, 2)[0].text, "from a");
  EXPECT_EQ(history(*f, 2, 1).size(), 2u);
  unblock(*f, 1, 2);
  EXPECT_EQ(history(*f, 1, 2).size(), 2u);
}

TEST(FriendMessages, OnlineLinesNameTheLevel) {
  test::TempDir dir;
  // No file is written at this path, so the built-in wording is what gets checked.
  test::ScopedEnv defaults("KS2_ANNOUNCEMENTS_PATH", (dir / "announcements.json").string());
  EXPECT_NE(online_line(3, "Bo").find("Best Friend"), std::string::npos);
  EXPECT_NE(online_line(3, "Bo").find("Bo"), std::string::npos);
  // Levels on either side of the named ones fall back to the lowest title.
  for (const std::int64_t level : {0, 5})
    EXPECT_NE(online_line(level, "Bo").find("Acquaintance"), std::string::npos);
  EXPECT_EQ(online_line(3, "Bo"), "#GYour Best Friend #yBo #Ghas come online! #09");
  EXPECT_EQ(offline_line(2, "Bo"), "#RYour Friend #YBo #ris now offline. #08");
}

}  // namespace
}  // namespace ks2::rules::friends
