// The mail windows on generated art: attachments (icon keys, cards, slot marks), the
// inbox's pages and clamped scroll, the letter reader's OPEN, TAKE, Refuse and Reply, the
// Please Enter box's keys, and the composer's fields, drops, checks, sending and results.
// Request bytes come through the scripted TLS server; golden images of the inbox and the
// composer.
#include "client/ui/panels/mail_windows.h"

#include <gtest/gtest.h>

#include "client/gfx/surface.h"
#include "client/net/session.h"
#include "client/shell/app.h"
#include "client/ui/clock.h"
#include "client/ui/manager.h"
#include "core/bytes.h"
#include "rules/items/seam.h"
#include "rules/postbox.h"
#include "rules/postbox_wire.h"
#include "tests/support/friend_art.h"
#include "tests/support/golden.h"
#include "tests/support/mirror_frames.h"
#include "tests/support/pixels.h"
#include "tests/support/probe_windows.h"
#include "tests/support/request_recorder.h"
#include "tests/support/window_art.h"

namespace ks2::client::ui::panels {
namespace {

namespace ns = net::session;
namespace postbox = rules::postbox;
using test::motion;
using test::press;
using test::release;

constexpr std::uint32_t MAIL = static_cast<std::uint32_t>(postbox::MAIL_ITEM);

Letter letter(std::uint32_t id, std::string from, std::string subject, std::vector<Attachment> atts = {},
              std::uint32_t opened = 0, std::uint32_t from_id = 40) {
  Letter l;
  l.id = id;
  l.from_id = from_id;
  l.from_name = std::move(from);
  l.subject = std::move(subject);
  l.text = "A letter about the harvest.";
  l.opened = opened;
  l.attachments = std::move(atts);
  return l;
}

Event typed(std::string text, std::int32_t code = 'a') {
  Event e = test::key(code);
  e.unicode = std::move(text);
  return e;
}

// The frames of the post family (the bag beside the composer asks for its contents too).
std::vector<net::QKFrame> post_frames(std::vector<net::QKFrame> frames) {
  std::erase_if(frames, [](const net::QKFrame& f) { return f.key().first != ns::OP_WORLD; });
  return frames;
}

class MailWindowsTest : public test::FriendRig {
 protected:
  MailWindowsTest() {
    clock::set_source([] { return std::uint64_t{0}; });
  }  // the caret lit
  ~MailWindowsTest() override { rules::items_seam::reset(); }
};

// ---- attachments ----

TEST_F(MailWindowsTest, AttachmentIconsCardsAndLookUp) {
  using Key = Attachments::Key;
  const std::pair<Attachment, std::optional<Key>> keys[] = {
      {{1, 7, 3}, Key{"system/Item.MDA", 7, false}},
      {{2, 0, 5000}, Key{"system/MapButton.MDA", 163, false}},
      {{3, 0, 10}, Key{"system/MapButton.MDA", 164, false}},
      {{4, 0, 2}, Key{"system/Item.MDA", 124, true}},
      {{5, 0, 2}, Key{"system/Item.MDA", 124, false}},
      {{6, 0, 2}, Key{"system/Item.MDA", 112, false}},
      {{7, 0, 2}, Key{"system/Item.MDA", 33, false}},
      {{9, 0, 2}, std::nullopt},
  };
  auto& inbox = get<InboxWindow>("inbox");
  for (const auto& [att, want] : keys) {
    EXPECT_EQ(Attachments::icon_key(att), want) << att.kind;
    EXPECT_EQ(inbox.atts.icon(inbox, att) != nullptr, want.has_value()) << att.kind;
  }
  // A grey copy is made once; the silver picture is grey, the gold ingots' is not.
  const std::size_t kept = inbox.atts.cached();
  inbox.atts.icon(inbox, {4, 0, 9});
  EXPECT_EQ(inbox.atts.cached(), kept);
  EXPECT_EQ(postbox::describe(postbox::GOLD, 5000),
            (std::pair<std::string, std::string>{"Gold", "5,000 gold"}));
  EXPECT_TRUE(Attachments::tip(*app, {2, 0, 5000}));
  EXPECT_FALSE(Attachments::tip(*app, {9, 0, 1}));
  // The look-up by id.
  session->postbox = {letter(7, "Ayla", "Hi"), letter(9, "Brom", "Yo")};
  ASSERT_TRUE(_letter_of(*app, 9));
  EXPECT_EQ(_letter_of(*app, 9)->from_name, "Brom");
  EXPECT_FALSE(_letter_of(*app, 8));
  session->postbox.clear();
  EXPECT_FALSE(_letter_of(*app, 7));
}

// ---- the inbox ----

// The page stays where the arrows and the wheel put it: a list that shrinks under it shows
// the letters from there on, or a blank page (no "No mail.": the box is not empty), until
// the next arrow or wheel move brings it back in range.
TEST_F(MailWindowsTest, InboxPagesAndAPageKeptWhenTheListShrinks) {
  for (std::uint32_t i = 0; i < 8; ++i)
    session->postbox.push_back(letter(20 - i, "S" + std::to_string(i), "Sub"));
  wm->open("inbox");
  auto& w = get<InboxWindow>("inbox");
  EXPECT_EQ(w.scroll_extent(), (std::pair{8, 6}));
  const std::vector<Letter> all = session->postbox;
  click(at(w, *InboxLayout::TRAITS.down));
  EXPECT_EQ(w.scroll, 1);
  EXPECT_EQ(w._row_at({30, InboxLayout::SLOT.y}), 1);
  EXPECT_FALSE(w._row_at({30, InboxLayout::SLOT.y + 42}));  // the gap between two rows
  click(at(w, *InboxLayout::TRAITS.down));
  ASSERT_EQ(w.scroll, 2);
  gfx::Surface s = gfx::make_surface({800, 600}, false);
  // The pixels of one colour in the list area, drawn afresh.
  const auto inked = [&](ui::Colour c) {
    wm->draw(s.get());
    const Rect& box = InboxWindow::LIST_BOX;
    return test::pixels_of(s.get(), SDL_Rect{w.rect.x + box.x, w.rect.y + box.y, box.w, box.h}, c);
  };
  // Three left: the page stays; its first row is the third letter, the only one shown.
  session->postbox.resize(3);
  EXPECT_GT(inked(text::GREEN), 0) << "a sender's name";
  EXPECT_EQ(w.scroll, 2) << "drawing never moves the page";
  EXPECT_EQ(w._row_at({30, InboxLayout::SLOT.y}), 2);
  EXPECT_FALSE(w._row_at({30, InboxLayout::SLOT.y + InboxLayout::PITCH}));
  // Two left: the page is past them and shows nothing, not even "No mail.".
  session->postbox.resize(2);
  EXPECT_EQ(inked(text::GREEN), 0);
  EXPECT_EQ(inked(text::DIM), 0);
  EXPECT_EQ(w.scroll, 2);
  for (int i = 0; i < InboxLayout::ROWS; ++i) {
    const Rect r = InboxWindow::_row_rect(i);
    EXPECT_FALSE(w._row_at({r.x + r.w / 2, r.y + r.h / 2})) << i;
  }
  const std::vector<Letter> kept = session->postbox;
  session->postbox.clear();
  EXPECT_GT(inked(text::DIM), 0) << "only an empty box says \"No mail.\"";
  session->postbox = kept;
  // The next move, up or down, brings the page back in range.
  click(at(w, *InboxLayout::TRAITS.down));
  EXPECT_EQ(w.scroll, 0);
  EXPECT_GT(inked(text::GREEN), 0);
  session->postbox = all;
  wm->pointer = [&] { return at(w, InboxWindow::LIST_BOX); };  // the wheel turns over the list
  wm->handle_event(test::wheel(-1));
  ASSERT_EQ(w.scroll, 2) << "a notch down: three rows, held at the last page";
  session->postbox.resize(2);
  EXPECT_EQ(inked(text::GREEN), 0);
  wm->handle_event(test::wheel(1));
  EXPECT_EQ(w.scroll, 0) << "a notch back up";
  session->postbox = all;
  session->postbox.resize(3);
  // A row opens the reader at its letter; the inbox tab is taken and does nothing.
  click(at(w, InboxWindow::_row_rect(2)));
  ASSERT_TRUE(wm->is_open("mail"));
  EXPECT_EQ(get<MailWindow>("mail").letter_id, 18u);
  EXPECT_TRUE(wm->is_open("inbox"));
  EXPECT_TRUE(wm->handle_event(press(at(w, InboxLayout::BUTTONS[0].box))));
}

TEST_F(MailWindowsTest, InboxSentTabNeedsAMail) {
  wm->open("inbox");
  auto& w = get<InboxWindow>("inbox");
  click(at(w, InboxLayout::BUTTONS[1].box));
  EXPECT_FALSE(wm->is_open("compose"));
  EXPECT_EQ(world.notices.text(), "You need a Mail to send a letter.");
  session->inventory = {{4, {1, 1}}, {9, {MAIL, 2}}, {12, {MAIL, 1}}};
  click(at(w, InboxLayout::BUTTONS[1].box));
  ASSERT_TRUE(wm->is_open("compose"));
  auto& c = get<ComposeWindow>("compose");
  EXPECT_EQ(c.mail_slot, 9);
  EXPECT_EQ(c.focused(), "to");
}

TEST_F(MailWindowsTest, InboxGolden) {
  session->postbox = {letter(9, "Ayla", "Harvest fair", {{2, 0, 5000}}),
                      letter(8, "Brom", "Your sword", {{1, 5, 3}, {4, 0, 2}}, 1000),
                      letter(7, "GM", "GM Mail", {}, 0, 1)};
  wm->open("inbox");
  auto& w = get<InboxWindow>("inbox");
  wm->handle_event(motion(at(w, InboxWindow::_row_rect(1))));
  gfx::Surface s = gfx::make_surface({800, 600}, false);
  wm->draw(s.get());
  EXPECT_TRUE(test::matches_golden(s.get(), "inbox_window"));
}

// ---- the letter reader ----

TEST_F(MailWindowsTest, ReaderOpensOnceTakesRefusesAndReplies) {
  session->postbox = {letter(5, "Ayla", "Hello", {{2, 0, 10}, {1, 7, 1}})};
  // Offline the OPEN does not go out, so it is not counted as sent.
  _open_letter(get<InboxWindow>("inbox"), 5);
  wm->update(0);
  EXPECT_TRUE(get<MailWindow>("mail")._opened_sent.empty());

  test::RequestRecorder rec(5);
  ASSERT_TRUE(rec.ready());
  use(rec.session());
  session->postbox = {letter(5, "Ayla", "Hello", {{2, 0, 10}, {1, 7, 1}})};
  session->inventory = {{3, {MAIL, 1}}};
  _open_letter(get<InboxWindow>("inbox"), 5);  // 1: OPEN
  auto& w = get<MailWindow>("mail");
  for (int i = 0; i < 3; ++i) wm->update(0);
  EXPECT_EQ(w._opened_sent, (std::set<std::uint32_t>{5}));
  click(at(w, MailLayout::SLOTS[1]));        // 2: TAKE slot 1
  click(at(w, MailLayout::BUTTONS[0].box));  // refused here: attachments remain
  EXPECT_EQ(world.notices.text(), postbox::NOT_EMPTY_LINE);
  session->postbox[0].attachments.clear();
  click(at(w, MailLayout::SLOTS[0]));        // an empty slot: nothing
  click(at(w, MailLayout::BUTTONS[0].box));  // 3: DELETE
  session->postbox[0].from_id = 1;
  session->postbox[0].from_name = "GM";
  click(at(w, MailLayout::BUTTONS[1].box));
  EXPECT_EQ(world.notices.text(), MailWindow::GM_REPLY_LINE);
  EXPECT_FALSE(wm->is_open("compose"));
  session->postbox[0].from_name = "Gm";
  click(at(w, MailLayout::BUTTONS[1].box));
  ASSERT_TRUE(wm->is_open("compose"));
  auto& c = get<ComposeWindow>("compose");
  EXPECT_EQ(c.fields["to"], "Gm");
  EXPECT_EQ(c.fields["id"], "1");
  EXPECT_EQ(c.fields["subject"], "Re: Hello");
  EXPECT_EQ(c.focused(), "subject");
  session->post_request(postbox::DELETE, 77);  // a marker that ends the list
  // The composer opened the bag, which asks for its contents: only the post requests count.
  const auto got = post_frames(rec.frames());
  ASSERT_EQ(got.size(), 4u);
  const core::Bytes want[] = {
      postbox::request_body(postbox::OPEN, 5), postbox::request_body(postbox::TAKE, 5, 1),
      postbox::request_body(postbox::DELETE, 5), postbox::request_body(postbox::DELETE, 77)};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(got[i].key(), (std::pair{ns::OP_WORLD, postbox::SUB_POST_REQUEST})) << i;
    EXPECT_EQ(got[i].body, want[i]) << i;
  }
  // The letter leaves the box: the reader closes on the next frame.
  session->postbox.clear();
  wm->update(0);
  EXPECT_FALSE(wm->is_open("mail"));
}

TEST(ReplySubject, PrefixedOnceAndCut) {
  const std::pair<std::string, std::string> cases[] = {
      {"Hello", "Re: Hello"},
      {"Re: Hello", "Re: Hello"},
      {"re: Hello", "Re: re: Hello"},
      {std::string(30, 'x'), "Re: " + std::string(26, 'x')},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(MailWindow::reply_subject(in), want) << in;
}

// ---- the Please Enter box ----

TEST_F(MailWindowsTest, PleaseEnterKeys) {
  auto& box = get<PleaseEnterWindow>("pleaseenter");
  std::optional<std::string> got;
  box.ask("", [&](const std::string& t) { got = t; });
  wm->open("pleaseenter");
  struct Case {
    std::string before;
    Event key;
    bool taken;
    std::string after;
  };
  const Case cases[] = {
      {"", typed(" "), true, " "},
      {"ab", typed("\t", SDLK_TAB), false, "ab"},
      {"", test::key(SDLK_BACKSPACE), true, ""},
      {std::string(199, 'x'), typed("yz"), true, std::string(199, 'x') + "y"},
      {std::string(200, 'x'), typed("y"), false, std::string(200, 'x')},
      {"ab", typed("\xc2\xa0"), false, "ab"},  // a no-break space
  };
  for (const Case& c : cases) {
    box.text_ = c.before;
    EXPECT_EQ(wm->handle_event(c.key), c.taken) << c.before.size();
    EXPECT_EQ(box.text_, c.after);
  }
  box.text_ = "kept";
  wm->handle_event(test::key(SDLK_ESCAPE));
  wm->update(0);
  EXPECT_FALSE(got);
  box.ask("line", [&](const std::string& t) { got = t; });
  wm->open("pleaseenter");
  wm->handle_event(test::key(SDLK_RETURN));
  wm->update(0);
  EXPECT_EQ(got, "line");
  EXPECT_FALSE(wm->is_open("pleaseenter"));
  box.text_ = std::string(120, 'W');
  const std::string shown = box.shown_line(true);
  EXPECT_EQ(shown.back(), '|');
  EXPECT_LE(text::RAW.text_width(shown), PleaseEnterLayout::FIELD.w - 12);
}

// ---- the composer ----

class ComposerTest : public MailWindowsTest {
 protected:
  ComposeWindow& compose(std::string to = {}, std::int64_t id = 0) {
    session->gold = 1000;
    if (session->inventory.empty()) session->inventory = {{2, {MAIL, 3}}, {5, {60, 4}}, {6, {61, 1}}};
    EXPECT_TRUE(open_composer(*wm, std::nullopt, to, id));
    return get<ComposeWindow>("compose");
  }
};

TEST_F(ComposerTest, FieldFiltersAndLimits) {
  auto& c = compose();
  struct Case {
    std::string field, before;
    Event key;
    bool taken;
    std::string after;
  };
  const Case cases[] = {
      {"to", "", typed("A"), true, "A"},
      {"to", "Ab", typed("!"), true, "Ab"},  // refused by the name rule, swallowed
      {"to", std::string(15, 'a'), typed("b"), false, std::string(15, 'a')},
      {"id", "12", typed("x"), true, "12"},
      {"id", "12", typed("3"), true, "123"},
      {"id", std::string(9, '1'), typed("2"), false, std::string(9, '1')},
      {"gold", "9", typed("12x3"), true, "9123"},
      {"gold", std::string(9, '1'), typed("234"), true, std::string(9, '1') + "2"},
      {"subject", "", typed("Hi there"), true, "Hi there"},
      {"subject", std::string(30, 's'), typed("t"), false, std::string(30, 's')},
      {"subject", "ab", test::key(SDLK_BACKSPACE), true, "a"},
  };
  for (const Case& k : cases) {
    c.focus = k.field;
    c.fields[k.field] = k.before;
    EXPECT_EQ(wm->handle_event(k.key), k.taken) << k.field << " " << k.key.unicode;
    EXPECT_EQ(c.fields[k.field], k.after) << k.field << " " << k.key.unicode;
  }
  // Tab walks the fields and comes round; with no field focused it goes to To and other
  // keys type nothing.
  c.focus = std::string("gold");
  wm->handle_event(test::key(SDLK_TAB));
  EXPECT_EQ(c.focused(), "to");
  c.blur();
  EXPECT_FALSE(c.focused());
  c.fields["to"] = "Ay";
  EXPECT_FALSE(wm->handle_event(typed("x")));
  EXPECT_TRUE(wm->handle_event(test::key(SDLK_BACKSPACE)));
  EXPECT_EQ(c.fields["to"], "Ay");
  wm->handle_event(test::key(SDLK_TAB));
  EXPECT_EQ(c.focused(), "to");
  // 007 is 7.
  c.fields["gold"] = "007";
  EXPECT_EQ(c._gold(), 7);
}

TEST_F(ComposerTest, DropsKeepTheirItem) {
  rules::items_seam::install({.is_quest_item = [](std::int64_t t) { return t == 61; }});
  auto& c = compose();
  const Point slot{ComposeLayout::SLOT.x + 3, ComposeLayout::SLOT.y + 3};
  EXPECT_FALSE(c.accept_drop({"vault", 5}, slot));
  EXPECT_FALSE(c.accept_drop({"bag", 5}, {0, 0}));
  EXPECT_FALSE(c.accept_drop({"bag", 30}, slot));
  EXPECT_TRUE(c.accept_drop({"bag", 2}, slot));
  EXPECT_EQ(world.notices.text(), "The Mail cannot carry itself.");
  EXPECT_TRUE(c.accept_drop({"bag", 6}, slot));
  EXPECT_EQ(world.notices.text(), "A quest item cannot be mailed.");
  EXPECT_FALSE(c.item_slot);
  EXPECT_TRUE(c.accept_drop({"bag", 5}, slot));
  EXPECT_EQ(c._attached(), (Attachment{1, 60, 4}));
  // Another item moved into the slot: the attachment lets go rather than send it.
  session->inventory[5] = {77, 1};
  EXPECT_FALSE(c._attached());
  EXPECT_FALSE(c.item_slot);
  // A right press on the slot empties it and never closes the composer.
  c.accept_drop({"bag", 5}, slot);
  click(at(c, ComposeLayout::SLOT), 3);
  EXPECT_FALSE(c.item_slot);
  EXPECT_TRUE(wm->is_open("compose"));
}

TEST_F(ComposerTest, SendChecksSendsAndFollowsTheResults) {
  // Offline: the letter cannot go; Send is free again and says so.
  {
    auto& c = compose("Ayla");
    c.fields["gold"] = "5";
    c._send();
    EXPECT_FALSE(c.sending);
    EXPECT_EQ(world.notices.text(), "The letter was not sent.");
  }
  test::RequestRecorder rec(2);
  ASSERT_TRUE(rec.ready());
  use(rec.session());
  rules::items_seam::install({.is_quest_item = [](std::int64_t t) { return t == 61; }});
  // A result waiting from before is shown when a letter starts, and closes nothing.
  session->post_results.push({true, "Your earlier letter was sent."});
  auto& c = compose();
  wm->update(0);
  EXPECT_TRUE(wm->is_open("compose"));
  EXPECT_EQ(world.notices.text(), "Your earlier letter was sent.");
  c._send();
  EXPECT_EQ(world.notices.text(), "Who is the letter for? Type a name or an ID.");
  c.fields["to"] = "  Ayla ";
  c.fields["gold"] = "1001";
  c._send();
  EXPECT_EQ(world.notices.text(), "You do not have that much gold.");
  c.fields["gold"] = "250";
  c.fields["subject"] = "Seeds";
  c.set_message("  plant   them\nsoon ");
  EXPECT_EQ(c.message, "plant them soon");
  c.accept_drop({"bag", 5}, {ComposeLayout::SLOT.x + 1, ComposeLayout::SLOT.y + 1});
  // The letter's Mail moved away: the bag's first Mail is spent instead.
  session->inventory.erase(2);
  session->inventory[8] = {MAIL, 1};
  c._send();
  EXPECT_TRUE(c.sending);
  c._send();  // a second Send before the answer does nothing
  const auto got = post_frames(rec.frames());
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].key(), (std::pair{ns::OP_WORLD, postbox::SUB_POST_SEND}));
  EXPECT_EQ(got[0].body, postbox::send_body(8, 0, "Ayla", 5, 250, "Seeds", "plant them soon"));
  // A refusal keeps the window; a success closes it.
  session->post_results.push({false, "No such player."});
  wm->update(0);
  EXPECT_FALSE(c.sending);
  EXPECT_TRUE(wm->is_open("compose"));
  EXPECT_EQ(world.notices.text(), "No such player.");
  session->post_results.push({true, "Your letter was sent."});
  wm->update(0);
  EXPECT_FALSE(wm->is_open("compose"));
}

TEST_F(ComposerTest, SendRefusesAQuestItemAttachedBefore) {
  auto& c = compose("Ayla");
  c.accept_drop({"bag", 6}, {ComposeLayout::SLOT.x + 1, ComposeLayout::SLOT.y + 1});
  ASSERT_TRUE(c.item_slot);
  // The item rules change (a quest now collects it): Send checks again.
  rules::items_seam::install({.is_quest_item = [](std::int64_t t) { return t == 61; }});
  c._send();
  EXPECT_FALSE(c.sending);
  EXPECT_EQ(world.notices.text(), "A quest item cannot be mailed.");
}

TEST_F(ComposerTest, OpensTheBagBesideItAndTheMessageBox) {
  auto& c = compose("Ayla", 12);
  ASSERT_TRUE(wm->is_open("inventory"));
  EXPECT_EQ(wm->order().back(), "compose");
  const Rect bag = wm->get("inventory")->rect;
  EXPECT_FALSE(bag.x < c.rect.right() && c.rect.x < bag.right() && bag.y < c.rect.bottom() &&
               c.rect.y < bag.bottom());
  click(at(c, ComposeLayout::BODY));
  ASSERT_TRUE(wm->is_open("pleaseenter"));
  wm->handle_event(typed("Hi"));
  wm->handle_event(test::key(SDLK_RETURN));
  wm->update(0);
  EXPECT_EQ(c.message, "Hi");
}

TEST_F(ComposerTest, Golden) {
  auto& c = compose("Ayla", 12);
  c.fields["subject"] = "Seeds for spring";
  c.fields["gold"] = "1250";
  c.set_message("Plant them in the east field before the rain comes, and keep the rest dry.");
  c.accept_drop({"bag", 5}, {ComposeLayout::SLOT.x + 1, ComposeLayout::SLOT.y + 1});
  wm->close("inventory");
  gfx::Surface s = gfx::make_surface({800, 600}, false);
  wm->draw(s.get());
  EXPECT_TRUE(test::matches_golden(s.get(), "compose_window"));
}

}  // namespace
}  // namespace ks2::client::ui::panels
