// The History log (the tabs' channels since the selection, following the newest rows,
// the tab clicks) and the mail history with one friend (its request, stamps and names,
// following, the other tabs leading into the History log), on generated art.
#include <gtest/gtest.h>

#include "client/gfx/surface.h"
#include "client/net/session.h"
#include "client/shell/app.h"
#include "client/ui/manager.h"
#include "client/ui/panels/friend_windows.h"
#include "core/bytes.h"
#include "tests/support/friend_art.h"
#include "tests/support/mirror_frames.h"
#include "tests/support/probe_windows.h"
#include "tests/support/request_recorder.h"
#include "tests/support/window_art.h"

namespace ks2::client::ui::panels {
namespace {

namespace ns = net::session;
using test::press;
using test::release;

// Feeds chat lines and friend mail into the session and checks the rows the two history windows
// build from them. Chat arrives through append_chat; mail history is assigned to the session along
// with a version bump. Either way _rebuild or a draw turns the data into _flat, one entry per
// displayed row, and scroll and follow are judged against that row count. This helper makes one
// chat line, from Brom with id 7 unless told otherwise.
ns::ChatLine chat(std::uint32_t channel, std::string text, std::uint32_t from = 7,
                  std::string name = "Brom") {
  ns::ChatLine l;
  l.channel = channel;
  l.from_id = from;
  l.from_name = std::move(name);
  l.text = std::move(text);
  return l;
}

// Joins a row's runs, drops leading blanks, shrinks each group of blanks to one and cuts the
// trailing one, so " a  b " reads back as "a b". The expected strings then don't depend on how the
// row was split into words.
std::string row_text(const HistoryLogWindow::Rows::value_type& row) {
  std::string out;
  // Each word carries its blank: runs are read back with single blanks.
  for (const auto& p : row) out += p.text;
  std::string tidy;
  for (const char c : out)
    if (c != ' ' || (!tidy.empty() && tidy.back() != ' ')) tidy += c;
  if (!tidy.empty() && tidy.back() == ' ') tidy.pop_back();
  return tidy;
}

using HistoryTest = test::FriendRig;

TEST_F(HistoryTest, TabsShowTheirChannelsSinceTheSelection) {
  ns::append_chat(*session, {chat(1, "before the selection")});
  // chat_from is a position in chat_lines: setting it to the current size hides the line already
  // there and shows those appended next.
  session->chat_from = session->chat_lines.size();
  // With the player's own id at 9, the whisper sent by 9 becomes "You whisper to Brom", its name
  // field holding the other person.
  session->my_char_id = 9;
  ns::append_chat(*session,
                  {chat(1, "hello"), chat(6, "psst"), chat(6, "to Brom", 9, "Brom"), chat(7, "gm help"),
                   chat(8, "server notice", 0, ""), chat(9, "Save pictures:x.png", 0, ""), chat(0, "none")});
  wm->open("historylog");
  auto& w = get<HistoryLogWindow>("historylog");
  const std::pair<int, std::vector<std::string>> cases[] = {
      {0, {"[Local] Brom : hello"}},
      {2, {"Brom whispers to you: psst", "You whisper to Brom : to Brom", "[GM] Brom : gm help"}},
      {6, {"[System] server notice", "[Message] Save pictures:x.png"}},
      {1, {}},
  };
  for (const auto& [tab, want] : cases) {
    w.show_tab(tab);
    // Rebuilding by hand fills _flat for the new tab without a draw.
    w._rebuild();
    std::vector<std::string> got;
    for (const auto& row : w._flat) got.push_back(row_text(row));
    EXPECT_EQ(got, want) << tab;
  }
  // A click on another tab plays the click; on the shown tab it does not.
  auto& played = test::effect_audio(*app).played;
  // Forget sounds played so far, so that the list holds only what the two presses add. The loop
  // left tab 1 shown, so the first press on tab 3 is a change and the second is not.
  played.clear();
  wm->handle_event(press(at(w, HistoryLogWindow::_tab_rect(3))));
  wm->handle_event(press(at(w, HistoryLogWindow::_tab_rect(3))));
  EXPECT_EQ(played, (std::vector<std::string>{"Button01"}));
  EXPECT_EQ(w.tab, 3);
  draw();
}

TEST_F(HistoryTest, FollowsTheNewestRowsUntilScrolledUp) {
  std::vector<ns::ChatLine> lines;
  for (int i = 0; i < 20; ++i) lines.push_back(chat(1, "line " + std::to_string(i)));
  ns::append_chat(*session, lines);
  wm->open("historylog");
  auto& w = get<HistoryLogWindow>("historylog");
  EXPECT_EQ(w.scroll_extent(), (std::pair{20, 12}));
  // 20 rows less the 12 visible put the newest row in view at scroll 8.
  EXPECT_EQ(w.scroll, 8);
  EXPECT_TRUE(w.follow);
  w.scroll_by(-1);
  EXPECT_FALSE(w.follow);
  ns::append_chat(*session, {chat(1, "new")});
  draw();
  // The list now has 21 rows and could scroll to 9, but a reader who moved up to 7 is left there.
  EXPECT_EQ(w.scroll, 7);
  // 7 + 3 is held at the limit of 9, and reaching the last row turns following back on.
  w.scroll_by(3);
  EXPECT_TRUE(w.follow);
  EXPECT_EQ(w.scroll, 9);
  // Channel 3 is not on the shown tab, so the row count and the scroll stay the same.
  ns::append_chat(*session, {chat(3, "another channel")});
  draw();
  EXPECT_EQ(w.scroll, 9);
  // Reopening shows the newest rows again.
  w.scroll_by(-5);
  wm->close("historylog");
  wm->open("historylog");
  draw();
  EXPECT_EQ(w.scroll, 9);
}

TEST_F(HistoryTest, FriendHistoryAsksAndLaysOutBothSides) {
  test::RequestRecorder rec(1);
  ASSERT_TRUE(rec.ready());
  use(rec.session());
  auto& w = dynamic_cast<FriendHistoryWindow&>(*wm->get("friendhistory"));
  // The friend is chosen before the window opens, because the request sent at opening carries this
  // id.
  w.open_for(21, "Ayla");
  wm->open("friendhistory");
  const auto got = rec.frames();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].key(), (std::pair{ns::OP_WORLD, ns::SUB_FRIEND_HISTORY_REQUEST}));
  EXPECT_EQ(got[0].body, core::ByteWriter().u32(21).take());
  w._rebuild();
  EXPECT_TRUE(w._flat.empty());  // no answer yet
  ns::FriendHistory h;
  h.id = 21;
  h.name = "Ayla2";
  // Rows from 21 are the friend's and the row from 9 is the player's. The two 60-letter words are
  // there to force the third message onto a second row.
  h.rows = {{21, 0, "hi"}, {9, 0, ""}, {21, 0, std::string(60, 'w') + " " + std::string(60, 'v')}};
  session->friend_history = h;
  ++session->friend_history_version;
  w._rebuild();
  ASSERT_GE(w._flat.size(), 4u);
  // Stamp 0, read as Unix time, is midnight UTC on January 1; the expected text is five hours
  // earlier, so it relies on local time at UTC-5.
  EXPECT_EQ(w._flat[0][0].text, "12-31 19:00 ");
  EXPECT_EQ(w._flat[0][1].text, "Ayla2: ");
  EXPECT_EQ(w._flat[0][1].colour, FriendHistoryLayout::THEIRS);
  EXPECT_EQ(w._flat[1][1].text, "You: ");
  EXPECT_EQ(w._flat[1][1].colour, FriendHistoryLayout::MINE);
  // An empty message still gets its text run, so index 2 exists.
  EXPECT_EQ(w._flat[1][2].text, "");
  // Row 3 is the wrapped rest of the third message, which starts at the indent.
  EXPECT_EQ(w._flat[3][0].x, FriendHistoryLayout::INDENT);
  // The name in the answer replaces the one passed to open_for.
  EXPECT_EQ(w.name, "Ayla2");
  // Another friend's answer turns the window back to waiting.
  session->friend_history->id = 22;
  ++session->friend_history_version;
  w._rebuild();
  EXPECT_TRUE(w._flat.empty());
  // The World tab opens the History log there; the PM tab is not taken.
  EXPECT_FALSE(wm->handle_event(press(at(w, HistoryLogWindow::_tab_rect(FriendHistoryLayout::PM_TAB)))) &&
               wm->is_open("historylog"));
  wm->handle_event(press(at(w, HistoryLogWindow::_tab_rect(5))));
  ASSERT_TRUE(wm->is_open("historylog"));
  EXPECT_EQ(get<HistoryLogWindow>("historylog").tab, 5);
  EXPECT_TRUE(wm->is_open("friendhistory"));
  draw();
}

TEST_F(HistoryTest, FriendHistoryFollowsTheNewest) {
  auto& w = dynamic_cast<FriendHistoryWindow&>(*wm->get("friendhistory"));
  w.open_for(21, "Ayla");
  ns::FriendHistory h;
  h.id = 21;
  for (std::uint32_t i = 0; i < 15; ++i) h.rows.push_back({21, i, "m" + std::to_string(i)});
  session->friend_history = h;
  ++session->friend_history_version;
  // Nothing has called _rebuild yet: asking for the extent brings the rows up to date, so it must
  // come before scroll is read. 15 - 12 gives 3.
  EXPECT_EQ(w.scroll_extent(), (std::pair{15, 12}));
  EXPECT_EQ(w.scroll, 3);
  w.scroll_by(-1);
  EXPECT_FALSE(w.follow);
  session->friend_history->rows.push_back({9, 99, "later"});
  ++session->friend_history_version;
  w._rebuild();
  // A sixteenth row raises the limit to 4, yet the view stays at 2 because following is off.
  EXPECT_EQ(w.scroll, 2);
  w.scroll_by(10);
  EXPECT_TRUE(w.follow);
}

}  // namespace
}  // namespace ks2::client::ui::panels
