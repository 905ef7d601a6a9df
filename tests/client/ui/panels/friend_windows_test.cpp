// The friends windows on generated art: the panel's rows (online first, the server number,
// scrolling, the selection), its presses (Send box, Status check, add-friend mode, the
// search), the Send box's key rules and what it sends, the message reader taking and
// reading messages, the server-zone dates, and golden images. Request bytes come through
// the scripted TLS server.
#include "client/ui/panels/friend_windows.h"

#include <gtest/gtest.h>

#include "client/gfx/surface.h"
#include "client/net/session.h"
#include "client/shell/app.h"
#include "client/ui/manager.h"
#include "core/bytes.h"
#include "rules/common/servertime.h"
#include "rules/friends/wire.h"
#include "tests/support/friend_art.h"
#include "tests/support/golden.h"
#include "tests/support/mirror_frames.h"
#include "tests/support/probe_windows.h"
#include "tests/support/request_recorder.h"
#include "tests/support/vexa_writer.h"
#include "tests/support/window_art.h"

namespace ks2::client::ui::panels {
namespace {

namespace ns = net::session;
using test::motion;
using test::press;
using test::release;

// The three values fill a FriendEntry by position, so a change in the order of its fields has to
// be followed here.
ns::FriendEntry row(std::uint32_t id, std::string name, bool online) {
  return {id, std::move(name), online};
}

// Builds a key press that carries text. The text goes in unicode and the key code stays separate,
// so a case can pair a real code with its text, as the Tab case does with SDLK_TAB and "\t". With
// the default code, it is the text that tells the cases apart.
Event typed(std::string text, std::int32_t code = 'a') {
  Event e = test::key(code);
  e.unicode = std::move(text);
  return e;
}

// Builds the expected body of a request made of plain 32-bit words, such as {11} for a request on
// character 11. It writes through core::ByteWriter, so the tests spell out no byte order of their
// own.
core::Bytes u32s(std::initializer_list<std::uint32_t> words) {
  core::ByteWriter b;
  for (auto v : words) b.u32(v);
  return b.take();
}

// Adds geometry and lookup helpers to the rig. They take their places from the layout constants,
// so the presses follow a window when its layout or position changes. The row pitch is the
// exception, being a plain 18 in row_at.
class FriendWindowsTest : public test::FriendRig {
 protected:
  // Gives a screen point inside the i-th visible row, counted from 0 at the top of the list
  // whatever the scroll. Rows are 18 pixels apart and the point lies 5 pixels into the row, so row
  // 1 is at ROW_TOP + 23 within the window. An index past the last entry gives a point on the
  // empty part of the list.
  Point row_at(const Window& w, int i) {
    return {w.rect.x + ChatSystemLayout::LIST.x + 10, w.rect.y + ChatSystemLayout::ROW_TOP + 18 * i + 5};
  }
  // Clicks the middle step of many tests: a button found by its name in the window type's own
  // BUTTONS table, so T must have one. The return on a match is what keeps FAIL from being
  // reached. FAIL leaves this helper alone, so after an unknown name the calling test still runs
  // on.
  template <class T>
  void click_label(const T& w, std::string_view name) {
    for (const PaintedLabel& l : T::BUTTONS)
      if (l.name == name) return click(at(w, l.box));
    FAIL() << name;
  }
  // Reads the names in the order the panel holds its rows, which lets a test compare order and
  // content in one step.
  std::vector<std::string> names(const ChatSystemWindow& w) {
    std::vector<std::string> out;
    for (const auto& r : w._rows()) out.push_back(r.name);
    return out;
  }
};

// ---- the panel ----

TEST_F(FriendWindowsTest, PanelRowsOnlineFirstExceptOnBlock) {
  // Online and offline entries alternate, so the expected order shows two things: online rows move
  // up, and entries of equal state keep the order of the push. A, B, C, D with B and D online
  // becomes B, D, A, C.
  const std::vector<ns::FriendEntry> push{row(1, "A", false), row(2, "B", true), row(3, "C", false),
                                          row(4, "D", true)};
  session->friend_buddies = push;
  session->friend_guests = push;
  session->friend_blocked = push;
  auto& w = open<ChatSystemWindow>("friends");
  // Tabs 0 and 1 sort the online rows first. Tab 2 shows the blocked list in the order it was
  // pushed, although its entries have the same online flags.
  const std::pair<int, std::vector<std::string>> cases[] = {
      {0, {"B", "D", "A", "C"}}, {1, {"B", "D", "A", "C"}}, {2, {"A", "B", "C", "D"}}};
  for (const auto& [tab, want] : cases) {
    w.show_tab(tab);
    EXPECT_EQ(names(w), want) << tab;
  }
  // A new push is read on the next look; the server number leads every row.
  w.show_tab(0);
  // The tab is not shown again after this assignment, so the names below pass only if the rows are
  // read from the session at each look and not kept from show_tab.
  session->friend_buddies = {row(7, "Ayla", false)};
  EXPECT_EQ(names(w), std::vector<std::string>{"Ayla"});
  EXPECT_EQ(w._row_text("Ayla"), "1 - Ayla");
  // The server number is also read when the text is made: the same row goes from "1 - Ayla" to "2
  // - Ayla" with no new push.
  session->friend_server = 2;
  EXPECT_EQ(w._row_text("Ayla"), "2 - Ayla");
}

TEST_F(FriendWindowsTest, PanelScrollsWithinItsRows) {
  for (std::uint32_t i = 1; i <= 16; ++i)
    session->friend_buddies.push_back(row(i, "N" + std::to_string(i), true));
  auto& w = open<ChatSystemWindow>("friends");
  // The pair is the number of rows and the number that fit: 16 and 15. The furthest scroll is
  // therefore 16 - 15 = 1, which is the limit the presses below run into.
  EXPECT_EQ(w.scroll_extent(), (std::pair{16, 15}));
  w.handle_event(test::wheel(-1));
  EXPECT_EQ(w.scroll, 1);
  // _row_at takes a point relative to the panel, unlike row_at, and adds the scroll. The top
  // visible row is index 1 once the list has moved by one.
  EXPECT_EQ(w._row_at({30, ChatSystemLayout::ROW_TOP + 1}), 1);
  // The arrows scroll one row, within the rows.
  click(at(w, ChatSystemLayout::UP));
  EXPECT_EQ(w.scroll, 0);
  click(at(w, ChatSystemLayout::DOWN));
  EXPECT_EQ(w.scroll, 1);
  // The list is already at its limit of 1, so a second press on the down arrow must leave it
  // there.
  click(at(w, ChatSystemLayout::DOWN));
  EXPECT_EQ(w.scroll, 1);
  // A press on the tab shown clears the selection and goes back to the top.
  w.selected = 5;
  // Both values are away from their defaults here, with scroll at 1 and a row selected, so the
  // press has something to reset.
  click(at(w, ChatSystemLayout::TABS[0].box));
  EXPECT_EQ(w.scroll, 0);
  EXPECT_FALSE(w.selected);
  // One pixel above the first row, and then one pixel left of the list, there is no row. The
  // result is empty in both cases, not a clamped index.
  EXPECT_FALSE(w._row_at({30, ChatSystemLayout::ROW_TOP - 1}));
  EXPECT_FALSE(w._row_at({ChatSystemLayout::LIST.x - 1, ChatSystemLayout::ROW_TOP + 1}));
}

TEST_F(FriendWindowsTest, PanelPressesOpenTheFriendWindows) {
  // Two is the number of requests this test sends: the right press on a buddy and the left press
  // on a blocked row. The left press on a buddy opens a box and sends nothing.
  test::RequestRecorder rec(2);
  ASSERT_TRUE(rec.ready());
  use(rec.session());
  session->friend_buddies = {row(11, "Ayla", false), row(12, "Brom", true)};
  session->friend_blocked = {row(30, "Cato", true)};
  auto& w = open<ChatSystemWindow>("friends");
  // A left press on a Buddy row: the Send box at the bare name.
  click(row_at(w, 0));
  // Brom was pushed second but is online, so he is in row 0 and Ayla moves to row 1. The selection
  // holds the character's id, not the row index.
  EXPECT_EQ(w.selected, 12u);
  ASSERT_TRUE(wm->is_open("friendsend"));
  auto& box = dynamic_cast<FriendSendWindow&>(*wm->get("friendsend"));
  EXPECT_EQ(box.to_id, 12u);
  EXPECT_EQ(box.to_name, "Brom");
  // A right press on a Buddy row: the Status request (1) and the row selected.
  wm->handle_event(press(row_at(w, 1), 3));
  EXPECT_EQ(w.selected, 11u);
  EXPECT_TRUE(wm->is_open("friendinfo"));
  EXPECT_TRUE(wm->is_open("friends"));
  // A left press on a Block row: the Status request (2).
  click(at(w, ChatSystemLayout::TABS[2].box));
  click(row_at(w, 0));
  EXPECT_EQ(w.selected, 30u);
  // No Status request for id 0.
  _open_info(w, 0);
  const auto got = rec.frames();
  ASSERT_EQ(got.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i)
    EXPECT_EQ(got[i].key(), (std::pair{ns::OP_WORLD, ns::SUB_FRIEND_INFO_REQUEST}));
  EXPECT_EQ(got[0].body, u32s({11}));
  EXPECT_EQ(got[1].body, u32s({30}));
  // A right press on the empty list closes the panel.
  wm->handle_event(press(row_at(w, 5), 3));
  EXPECT_FALSE(wm->is_open("friends"));
}

// Add-friend mode starts on the release, and only if the press was on the same button. add_pressed
// carries that state between the two events.
TEST_F(FriendWindowsTest, PanelAddFriendNeedsPressAndReleaseOnIt) {
  auto& w = open<ChatSystemWindow>("friends");
  const Point add = at(w, ChatSystemLayout::BUTTONS[ChatSystemLayout::ADD_FRIEND]);
  const Point first = at(w, ChatSystemLayout::BUTTONS[0]);
  struct Case {
    Point down, up;
    int modes;
  };
  // The pairs are press point, release point and expected mode starts: on the button both times,
  // pressed there but released on another button, and the reverse. In each case the release on the
  // panel must also clear add_pressed.
  const Case cases[] = {{add, add, 1}, {add, first, 0}, {first, add, 0}};
  for (const Case& c : cases) {
    // The counter adds up over presses, so it starts from zero for each case.
    world.friend_modes = 0;
    wm->handle_event(press(c.down));
    wm->handle_event(release(c.up));
    EXPECT_EQ(world.friend_modes, c.modes) << c.down.x << "->" << c.up.x;
    EXPECT_FALSE(w.add_pressed);
  }
  // Released off the panel the press stays armed for the next release on the panel.
  wm->handle_event(press(add));
  // This point is outside the panel, so the release does not disarm the button. The last loop case
  // left the counter at 0, so the 1 expected below comes from the second release.
  wm->handle_event(release({5, 5}));
  EXPECT_TRUE(w.add_pressed);
  wm->handle_event(release(add));
  EXPECT_EQ(world.friend_modes, 1);
  // The spyglass opens the search.
  click(at(w, ChatSystemLayout::BUTTONS[ChatSystemLayout::SEARCH]));
  EXPECT_TRUE(wm->is_open("friendsearch"));
}

TEST_F(FriendWindowsTest, PanelGolden) {
  session->friend_buddies = {row(11, "Ayla", false), row(12, "Brom", true),
                             row(13, "Cyrielle-of-the-long-name", true)};
  auto& w = open<ChatSystemWindow>("friends");
  // With the online rows first, row 1 is Cyrielle, so the image holds a selected row with a long
  // name. The press also opens the Status window, which is closed again to keep it out of the
  // picture.
  wm->handle_event(press(row_at(w, 1), 3));
  wm->close("friendinfo");
  // The pointer rests on a button so that the image includes its hover state. Moving it changes
  // the golden image.
  wm->handle_event(motion(at(w, ChatSystemLayout::BUTTONS[1])));
  gfx::Surface s = gfx::make_surface({800, 600}, false);
  wm->draw(s.get());
  EXPECT_TRUE(test::matches_golden(s.get(), "friends_panel"));
}

// ---- the Send box ----

TEST_F(FriendWindowsTest, SendBoxKeyRules) {
  auto& w = dynamic_cast<FriendSendWindow&>(*wm->get("friendsend"));
  // The recipient is set before the window opens, as open_for does not open it.
  w.open_for(5, "Ayla");
  wm->open("friendsend");
  struct Case {
    std::string before;
    Event key;
    bool taken;
    std::string after;
  };
  // The line holds 120 characters, so this string is exactly full.
  const std::string full(120, 'x');
  // Each case gives the line before, the key, whether the box takes it, and the line after. A text
  // that fits in part is cut and still taken: 119 characters plus "yz" keep the "y". At 120 the
  // key is refused. Backspace on an empty line is taken though it changes nothing, while Tab is
  // passed on and its text never enters the line. The two-byte letter shows that text beyond ASCII
  // is accepted.
  const Case cases[] = {
      {"", typed("a"), true, "a"},
      {"ab", test::key(SDLK_BACKSPACE), true, "a"},
      {"", test::key(SDLK_BACKSPACE), true, ""},
      {"ab", typed("\t", SDLK_TAB), false, "ab"},
      {"ab", typed("\xc3\xa9"), true, "ab\xc3\xa9"},
      {"ab", typed("\xe2\x80\xa8"), false, "ab"},  // a line separator
      {std::string(119, 'x'), typed("yz"), true, std::string(119, 'x') + "y"},
      {full, typed("y"), false, full},
      {"ab", typed(""), false, "ab"},
  };
  for (const Case& c : cases) {
    w.message = c.before;
    EXPECT_EQ(wm->handle_event(c.key), c.taken) << c.before.size() << " " << c.key.unicode;
    EXPECT_EQ(w.message, c.after) << c.key.unicode;
  }
  // Escape closes and keeps the line; the same character keeps it, another empties it.
  w.message = "hello";
  wm->handle_event(test::key(SDLK_ESCAPE));
  wm->update(0);
  EXPECT_FALSE(wm->is_open("friendsend"));
  // The id decides whether the draft survives, not the name: id 5 returns under a new name, the
  // line stays and the name is updated. Id 6 then clears it, so a draft cannot go to another
  // person.
  w.open_for(5, "Ayla2");
  EXPECT_EQ(w.message, "hello");
  EXPECT_EQ(w.to_name, "Ayla2");
  w.open_for(6, "Brom");
  EXPECT_EQ(w.message, "");
}

TEST_F(FriendWindowsTest, SendBoxSendsTheTidiedLineOnlyWhenItWent) {
  auto& off = dynamic_cast<FriendSendWindow&>(*wm->get("friendsend"));
  off.open_for(5, "Ayla");
  wm->open("friendsend");
  // Offline: the session sends nothing, so the line stays and the box stays open.
  off.message = "  hi   there ";
  wm->handle_event(test::key(SDLK_RETURN));
  wm->update(0);
  EXPECT_EQ(off.message, "  hi   there ");
  EXPECT_TRUE(wm->is_open("friendsend"));
  EXPECT_EQ(world.notices.text(), "Your message was not sent.");

  test::RequestRecorder rec(1);
  ASSERT_TRUE(rec.ready());
  use(rec.session());
  // The box is fetched from the manager again after the session changes, and the earlier reference
  // is not used past this point.
  auto& w = dynamic_cast<FriendSendWindow&>(*wm->get("friendsend"));
  w.open_for(5, "Ayla");
  wm->open("friendsend");
  // Blanks only: nothing goes and nothing changes.
  w.message = "   ";
  click_label(w, "confirm");
  EXPECT_EQ(w.message, "   ");
  EXPECT_TRUE(wm->is_open("friendsend"));
  // Tidying trims both ends and reduces the inner run of blanks to one, so "  hi   there " goes
  // out as "hi there". The line is emptied and the box closed once the request has gone, in
  // contrast to the offline attempt above.
  w.message = "  hi   there ";
  click_label(w, "confirm");
  EXPECT_EQ(w.message, "");
  EXPECT_FALSE(wm->is_open("friendsend"));
  const auto got = rec.frames();
  // One frame in total also proves that the line of blanks sent nothing.
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].key(), (std::pair{ns::OP_WORLD, ns::SUB_FRIEND_SEND}));
  EXPECT_EQ(got[0].body, rules::friends::send_body(5, "hi there"));
}

TEST_F(FriendWindowsTest, SendBoxLineShowsItsEndAndThePlusOpensThePanel) {
  auto& w = dynamic_cast<FriendSendWindow&>(*wm->get("friendsend"));
  w.open_for(5, "Ayla");
  wm->open("friendsend");
  // The bar is the caret. It is part of the string, so an empty message still shows one character.
  EXPECT_EQ(w.shown_line(), "|");
  w.message = std::string(120, 'W');
  const std::string shown = w.shown_line();
  // The whole message with its caret would be 121 characters. A shorter result means letters were
  // left out to fit the width, while the caret still has to be last.
  EXPECT_LT(shown.size(), 121u);
  EXPECT_EQ(shown.back(), '|');
  EXPECT_LE(text::RAW.text_width(shown), FriendSendLayout::MESSAGE.w - 12);
  auto& played = test::effect_audio(*app).played;
  // Earlier sounds are dropped so that the list below holds those of this one click, which plays
  // Button01 twice.
  played.clear();
  click_label(w, "plus");
  EXPECT_TRUE(wm->is_open("friends"));
  EXPECT_EQ(played, (std::vector<std::string>{"Button01", "Button01"}));
  // Keys still reach the box with the panel in front.
  w.message.clear();
  wm->handle_event(typed("k"));
  EXPECT_EQ(w.message, "k");
}

// ---- the message reader ----

TEST_F(FriendWindowsTest, ReaderTakesAndReadsMessagesOneByOne) {
  test::RequestRecorder rec(4);
  ASSERT_TRUE(rec.ready());
  use(rec.session());
  // Message ids run from 101 to 103 and sender ids from 21 to 23. The ranges do not overlap, so a
  // request that carries the wrong one of the two shows up in its body.
  for (std::uint32_t i = 1; i <= 3; ++i)
    session->friend_mail.push_back(
        {100 + i, 20 + i, 0, "Sender" + std::to_string(i), "text " + std::to_string(i)});
  auto& w = dynamic_cast<FriendMailWindow&>(*wm->get("friendmail"));
  // Taking a message moves it from the session's queue into the window, front first, and raises
  // the mail version once. Three waiting messages become two and the version becomes 1.
  ASSERT_TRUE(w.open_next());
  wm->open("friendmail");  // on_open takes nothing more once a message shows
  EXPECT_EQ(w.mail->id, 101u);
  EXPECT_EQ(session->friend_mail.size(), 2u);
  EXPECT_EQ(session->friend_mail_version, 1u);
  click_label(w, "next");
  click_label(w, "next");
  EXPECT_EQ(w.mail->id, 103u);
  EXPECT_TRUE(session->friend_mail.empty());
  click_label(w, "next");  // nothing waits: the last one stays
  EXPECT_EQ(w.mail->id, 103u);
  click_label(w, "add");  // 4: add the sender
  click_label(w, "reply");
  wm->update(0);
  EXPECT_FALSE(wm->is_open("friendmail"));
  auto& box = dynamic_cast<FriendSendWindow&>(*wm->get("friendsend"));
  EXPECT_TRUE(wm->is_open("friendsend"));
  // Reply passes on the sender of the message shown, id 23, and not the message id 103.
  EXPECT_EQ(box.to_id, 23u);
  EXPECT_EQ(box.to_name, "Sender3");
  const auto got = rec.frames();
  ASSERT_EQ(got.size(), 4u);
  // Each message taken sends its own read request, in the order 101, 102, 103. The click on next
  // with an empty queue sends none, so the add request comes fourth.
  for (std::uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(got[i].key(), (std::pair{ns::OP_WORLD, ns::SUB_FRIEND_READ}));
    EXPECT_EQ(got[i].body, u32s({101 + i}));
  }
  EXPECT_EQ(got[3].key(), (std::pair{ns::OP_WORLD, ns::SUB_FRIEND_ADD}));
  EXPECT_EQ(got[3].body, u32s({23}));
}

TEST_F(FriendWindowsTest, ReaderWithNothingShownDoesNothing) {
  // With an empty queue, opening the window leaves mail unset. The buttons that need a sender must
  // then neither open another window nor close this one.
  auto& w = open<FriendMailWindow>("friendmail");
  EXPECT_FALSE(w.mail);
  click_label(w, "reply");
  click_label(w, "acquaintance");
  EXPECT_TRUE(wm->is_open("friendmail"));
  EXPECT_FALSE(wm->is_open("friendsend"));
  EXPECT_FALSE(wm->is_open("friendinfo"));
}

// ---- the Status check ----

ns::FriendInfo info(std::uint32_t id, std::uint32_t relation, std::uint32_t friendship = 2,
                    bool online = true) {
  // The fixed fields matter to other tests: class 2 and gender 1 give portrait 5, and the name is
  // the one P.M. passes to the Send box. The arguments cover what the cases vary, and reborn keeps
  // its default.
  ns::FriendInfo i;
  i.id = id;
  i.level = 42;
  i.cls = 2;
  i.gender = 1;
  i.relation = relation;
  i.friendship = friendship;
  i.online = online ? 1 : 0;
  i.name = "Ayla";
  i.guild = "Lanterns";
  return i;
}

TEST(FriendInfoText, RelationWords) {
  // Relation 0 shows presence alone, and the others put it in brackets after a word. The
  // friendship value picks the wording for relation 1, where 3 reads Best Friend. An acquaintance
  // reads the same with 0 and with 5.
  const std::pair<ns::FriendInfo, std::string> cases[] = {
      {info(1, 0), "Online"},
      {info(1, 0, 2, false), "Offline"},
      {info(1, 2), "Guest (Online)"},
      {info(1, 1, 3), "Best Friend (Online)"},
      {info(1, 3, 0), "Acquaintance (Online)"},
      {info(1, 3, 5, false), "Acquaintance (Offline)"},
      {info(1, 4), "Blocked (Online)"},
  };
  for (const auto& [i, want] : cases) EXPECT_EQ(FriendInfoWindow::relation_text(i), want) << i.relation;
}

TEST_F(FriendWindowsTest, StatusCheckShowsOnlyItsCharactersRecord) {
  auto& w = dynamic_cast<FriendInfoWindow&>(*wm->get("friendinfo"));
  w.open_for(9);
  // The session keeps one record, which may answer an earlier request. The window compares ids and
  // ignores record 8 while it is open for 9.
  session->friend_info = info(8, 1);
  EXPECT_FALSE(w._info());
  session->friend_info = info(9, 1);
  ASSERT_TRUE(w._info());
  // Portraits: two a class, the reborn ones 8 on, clamped to the sheet.
  struct Case {
    std::uint32_t cls, gender, reborn;
    int want;
  };
  // The index is class * 2 + gender, plus 8 when reborn is not zero: 2 * 2 + 1 + 8 = 13. Reborn 2
  // adds the same 8 as reborn 1, so 3 * 2 + 1 + 8 = 15. Class 7 would give 23 and is held at the
  // last frame, 15. The huge class must end there too and not wrap round to a low frame.
  const Case cases[] = {{0, 0, 0, 0},  {2, 1, 0, 5},  {2, 1, 1, 13},
                        {3, 1, 2, 15}, {7, 1, 1, 15}, {4000000000u, 1, 0, 15}};
  for (const Case& c : cases) {
    ns::FriendInfo i = info(9, 1);
    i.cls = c.cls, i.gender = c.gender, i.reborn = c.reborn;
    EXPECT_EQ(w.head_index(i), c.want) << c.cls << " " << c.reborn;
  }
  SDL_Surface* head = w._head(info(9, 1));
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->w, FriendInfoLayout::PORTRAIT_D);
  // The portrait is cut to a disc: its corner is fully transparent and a point well inside is
  // opaque.
  EXPECT_EQ(gfx::pixel(head, 0, 0).a, 0);
  EXPECT_EQ(gfx::pixel(head, 28, 28).a, 255);
  EXPECT_EQ(w._head(info(9, 1)), head);  // made once
}

TEST_F(FriendWindowsTest, APortraitSheetOfNoFramesGivesNoPortrait) {
  // The empty sheet is written before the window is asked for a portrait, so that it is the one
  // loaded. The clamp to the last frame has nothing to clamp to here, so the index is empty, not 0
  // or negative.
  art.write_raw("system/Head.MDA", test::SheetWriter().bytes());
  auto& w = dynamic_cast<FriendInfoWindow&>(*wm->get("friendinfo"));
  w.open_for(9);
  session->friend_info = info(9, 1);
  EXPECT_FALSE(w.head_index(info(9, 1)));
  EXPECT_EQ(w._head(info(9, 1)), nullptr);
  draw();  // the record without its portrait
}

TEST_F(FriendWindowsTest, StatusCheckButtonsSend) {
  test::RequestRecorder rec(9);
  ASSERT_TRUE(rec.ready());
  use(rec.session());
  auto& w = dynamic_cast<FriendInfoWindow&>(*wm->get("friendinfo"));
  w.open_for(9);
  wm->open("friendinfo");
  // No record has arrived yet, so the request uses the id given to open_for. Each change to the
  // list is followed by a Status request, which brings the record up to date.
  click_label(w, "add");  // 1, 2: add before any answer, then ask again
  session->friend_info = info(9, ns::FriendInfo{}.relation + 2);  // a guest
  click_label(w, "delete");                                       // nothing: a guest is not on the list
  // The record is edited in place to play the server's answer, as the buttons decide by the
  // relation they find at the click.
  session->friend_info->relation = 4;                             // blocked
  click_label(w, "delete");                                       // 3, 4: a removal; the block stays
  click_label(w, "block");                                        // 5, 6: blocked: a second Block unblocks
  session->friend_info->relation = 1;
  click_label(w, "delete");        // 7, 8: a buddy removed
  click_label(w, "update");        // 9
  click_label(w, "acquaintance");  // nothing
  const auto got = rec.frames();
  ASSERT_EQ(got.size(), 9u);
  using K = std::pair<std::uint16_t, std::uint16_t>;
  const K add{ns::OP_WORLD, ns::SUB_FRIEND_ADD}, ask{ns::OP_WORLD, ns::SUB_FRIEND_INFO_REQUEST},
      block{ns::OP_WORLD, ns::SUB_FRIEND_BLOCK}, remove{ns::OP_WORLD, ns::SUB_FRIEND_REMOVE};
  // The expected frames in the order of the clicks. The false in block_body asks for an unblock,
  // chosen because the record says blocked at that moment.
  const std::pair<K, core::Bytes> want[] = {{add, u32s({9})},
                                            {ask, u32s({9})},
                                            {remove, u32s({9})},
                                            {ask, u32s({9})},
                                            {block, rules::friends::block_body(9, false)},
                                            {ask, u32s({9})},
                                            {remove, u32s({9})},
                                            {ask, u32s({9})},
                                            {ask, u32s({9})}};
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].key(), want[i].first) << i;
    EXPECT_EQ(got[i].body, want[i].second) << i;
  }
  // P.M. opens the Send box at the record's name.
  click_label(w, "pm");
  EXPECT_EQ(dynamic_cast<FriendSendWindow&>(*wm->get("friendsend")).to_name, "Ayla");
}

TEST_F(FriendWindowsTest, StatusCheckGolden) {
  auto& w = dynamic_cast<FriendInfoWindow&>(*wm->get("friendinfo"));
  w.open_for(9);
  // Relation 3 puts an acquaintance in the image, and the pointer below adds the hover state of
  // one button.
  session->friend_info = info(9, 3, 2);
  wm->open("friendinfo");
  wm->handle_event(motion(at(w, FriendInfoLayout::BUTTONS[1].box)));
  gfx::Surface s = gfx::make_surface({800, 600}, false);
  wm->draw(s.get());
  EXPECT_TRUE(test::matches_golden(s.get(), "friend_info_window"));
}

// ---- the player search ----

TEST_F(FriendWindowsTest, SearchFieldsExcludeEachOther) {
  auto& w = open<FriendSearchWindow>("friendsearch");
  struct Case {
    std::string focus, name, id;
    Event key;
    bool taken;
    std::string name_after, id_after;
  };
  // Text accepted in one field empties the other, so a search goes by name or by id. A refused key
  // leaves both as they were, and so does Backspace for the other field: "Ab" with "7" becomes "A"
  // with "7". The id takes nine digits and refuses the tenth. Nine digits stay below 2^32.
  const Case cases[] = {
      {"name", "", "12", typed("A"), true, "A", ""},
      {"id", "Ab", "", typed("4"), true, "", "4"},
      {"id", "", "123456789", typed("1"), false, "", "123456789"},
      {"id", "", "1", typed("x"), false, "", "1"},
      {"id", "", "1", typed("Ù£"), false, "", "1"},  // an Arabic-Indic digit
      {"name", "Ab", "", typed("!"), false, "Ab", ""},
      {"name", "Ab", "7", test::key(SDLK_BACKSPACE), true, "A", "7"},
  };
  for (const Case& c : cases) {
    w.focus = c.focus;
    w.name = c.name;
    w.id_text = c.id;
    EXPECT_EQ(wm->handle_event(c.key), c.taken) << c.focus << " " << c.key.unicode;
    EXPECT_EQ(w.name, c.name_after);
    EXPECT_EQ(w.id_text, c.id_after);
  }
  // The last case left the focus on the name, so Tab moves it to the id.
  wm->handle_event(test::key(SDLK_TAB));
  EXPECT_EQ(w.focused(), "id");
}

TEST_F(FriendWindowsTest, SearchSendsAndShowsOnlyItsAnswer) {
  test::RequestRecorder rec(3);
  ASSERT_TRUE(rec.ready());
  use(rec.session());
  auto& w = open<FriendSearchWindow>("friendsearch");
  // An id of zeros counts as no id, and a name of blanks as no name. Neither attempt may set
  // asked, which would make the window wait for an answer.
  w.id_text = "000";
  w._confirm();  // nothing
  w.id_text.clear();
  w.name = "   ";
  w._confirm();  // nothing
  EXPECT_FALSE(w.asked);
  w.name = "  Ayla ";
  // A result that was there before the request must not pass as its answer, even when it fits the
  // name. The window goes by the search version, which moves only further down, and the same
  // record then counts as found.
  session->friend_search_result = info(5, 0);
  w._confirm();  // 1: by name, trimmed
  EXPECT_FALSE(w._answered());
  EXPECT_FALSE(w._found());
  session->friend_search_result = info(5, 0);
  ++session->friend_search_version;
  ASSERT_TRUE(w._found());
  click_label(w, "add");  // 2
  w.name.clear();
  w.id_text = "77";
  w._confirm();  // 3: by id
  const auto got = rec.frames();
  ASSERT_EQ(got.size(), 3u);
  // The two forms share one body: id 0 with a name, or an id with an empty name.
  EXPECT_EQ(got[0].body, rules::friends::search_body(0, "Ayla"));
  EXPECT_EQ(got[1].key(), (std::pair{ns::OP_WORLD, ns::SUB_FRIEND_ADD}));
  EXPECT_EQ(got[1].body, u32s({5}));
  EXPECT_EQ(got[2].body, rules::friends::search_body(77, ""));
  // P.M. on a guest opens the Send box.
  ++session->friend_search_version;
  session->friend_search_result = info(5, 2);
  click_label(w, "pm");
  EXPECT_TRUE(wm->is_open("friendsend"));
}

TEST(ServerDate, ReadsOnTheServersClock) {
  // The server's clock is five hours behind UTC in winter and four in summer. Epoch 0 therefore
  // falls on the evening before, and 23:30 UTC reads 19:30 in July but 18:30 in December. The
  // to_epoch case checks that both functions use the same clock, as a server time must come back
  // unchanged.
  const std::pair<std::int64_t, std::string> cases[] = {
      {0, "1969-12-31 19:00"},
      {rules::servertime::to_epoch(2026, 7, 1, 19, 30), "2026-07-01 19:30"},
      {1782948600, "2026-07-01 19:30"},  // 2026-07-01 23:30 UTC, daylight time
      {1796167800, "2026-12-01 18:30"},  // 2026-12-01 23:30 UTC, standard time
  };
  for (const auto& [epoch, want] : cases) EXPECT_EQ(server_date(epoch), want) << epoch;
}

TEST_F(FriendWindowsTest, ReaderGolden) {
  session->friend_mail.push_back(
      {1, 21, 0, "Ayla", "Meet me at the well of the old town when the bells ring."});
  // The first message is taken when the window opens, so this second one is still waiting while
  // the image is drawn.
  session->friend_mail.push_back({2, 22, 0, "Brom", "later"});
  auto& w = open<FriendMailWindow>("friendmail");
  wm->handle_event(motion(at(w, FriendMailLayout::BUTTONS[3].box)));
  gfx::Surface s = gfx::make_surface({800, 600}, false);
  wm->draw(s.get());
  EXPECT_TRUE(test::matches_golden(s.get(), "friend_mail_window"));
}

}  // namespace
}  // namespace ks2::client::ui::panels
