// The chat bar over a host that records what the bar asks: the keys as one table (key x
// line state x focus), the links with their two forms and both limits, the send's
// channels and refusals, the nine diamonds, the channel menu, the face picker, the
// presses that move the keys, and the drawing (golden images).
#include "client/screens/world/chat.h"

#include <gtest/gtest.h>

#include "client/gfx/surface.h"
#include "client/ui/chatwindow/chatwindow.h"
#include "client/ui/emoticons/codes.h"
#include "client/ui/text.h"
#include "core/text.h"
#include "rules/chat/chat.h"
#include "tests/support/golden.h"

namespace ks2::client::screens::world {
namespace {

namespace ns = net::session;

// Stands in for the world screen. What the bar asks is answered from plain fields that a test sets
// first, and what the bar does is written as strings into calls, notices, said and system. Tests
// compare those vectors whole, so a missing, extra or reordered request fails them.
struct FakeHost : ChatHost {
  bool talk_open() const override { return talk; }
  bool in_fight() const override { return fight; }
  bool fight_choosing() const override { return choosing; }
  bool windows_want_keys() const override { return want_keys; }
  std::vector<std::string> open_windows() const override { return windows; }
  // Everything from x 500 rightwards counts as a window, so presses at x 600 and 700 land on one
  // and a press at (300, 300) does not.
  bool window_covers(Point p) const override { return p.x >= 500; }
  void blur_windows() override { calls.push_back("blur"); }
  void toggle_window(std::string_view key) override { calls.push_back("toggle " + std::string(key)); }
  bool has_hud() const override { return hud; }
  bool hud_covers(Point p) const override { return p.y >= 560 && p.x < 60; }
  // One single point answers with a name. The picker test presses exactly there to hit the face
  // diamond.
  std::optional<std::string> hud_hit(Point p) const override {
    if (p.x == 116 && p.y == 540) return "quick4";
    return std::nullopt;
  }
  int channel() const override { return tab; }
  void set_channel(int index) override { tab = index; }
  bool is_gm() const override { return gm; }
  bool chat_hidden() const override { return hidden; }
  void chat_toggle_hidden() override { calls.push_back("hide"); }
  // Flips the flag and returns the new state, so the first press reports a pause and the second a
  // resume.
  bool chat_toggle_freeze() override { return frozen = !frozen; }
  // Cycles 0 to 7: the first press returns 1 and the eighth is back at 0, the normal size.
  int chat_grow_box() override { return extra = (extra + 1) % 8; }
  void chat_scroll_by(int n) override { calls.push_back("scroll " + std::to_string(n)); }
  std::optional<std::pair<std::string, std::uint32_t>> pm_target() const override { return target; }
  // The call is logged with its corner and fill flag even when no box is set; only a test that
  // sets one gets pixels.
  void draw_chat_box(SDL_Surface* s, const SDL_Rect& r, bool fill) override {
    if (box) box->draw_mini(s, r, fill);
    calls.push_back("box " + std::to_string(r.x) + "," + std::to_string(r.y) + (fill ? " fill" : ""));
  }
  void notice(std::string_view text) override { notices.emplace_back(text); }
  // Accepts every line and records it as channel|text|recipient. The last part is empty for
  // anything but a whisper, hence the trailing bar in "1|hi|".
  bool say(std::uint32_t channel, std::string_view text, std::string_view to) override {
    said.push_back(std::to_string(channel) + "|" + std::string(text) + "|" + std::string(to));
    return true;
  }
  void append_chat(std::vector<ns::ChatLine> lines) override {
    for (auto& l : lines) system.push_back(l.text);
  }
  std::uint64_t millis() const override { return ms; }
  std::optional<Point> mouse() const override { return std::nullopt; }

  bool talk = false, fight = false, choosing = false, want_keys = false, hud = true, gm = false,
       hidden = false;
  bool frozen = false;
  int extra = 0, tab = 0;
  // The clock moves only when a test sets it, which makes the caret's blink repeatable.
  std::uint64_t ms = 0;
  std::vector<std::string> windows;
  std::optional<std::pair<std::string, std::uint32_t>> target;
  std::vector<std::string> calls, notices, said, system;
  // Borrowed from the test that sets it; the host neither creates nor frees it.
  ui::chatwindow::ChatWindow* box = nullptr;
};

// The key code and the text are set separately, because the bar needs both: a Ctrl hotkey can
// arrive without text, and input method text without a known key code.
Event key(std::int32_t k, std::string text = {}, std::uint16_t mod = 0) {
  Event e;
  e.type = EventType::KEYDOWN;
  e.key = k;
  e.unicode = std::move(text);
  e.mod = mod;
  return e;
}

Event press(int x, int y, int button = SDL_BUTTON_LEFT) {
  Event e;
  e.type = EventType::MOUSEBUTTONDOWN;
  e.pos = Point{x, y};
  e.button = button;
  return e;
}

// The count is of copies, not bytes: 80 copies of a three-byte character give 240 bytes.
std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// ---- Keys ------------------------------------------------------------------------------

enum Focus { Free, Talk, WindowKeys, Fight, FightChoosing, WindowOpened };

// One row of the table: the focus, line state and text before the key, then the event, then what
// must hold afterwards. The taken field is the return value of _chat_key; false means the key is
// left for someone else.
struct KeyCase {
  const char* name;
  Focus focus;
  bool open;
  std::string text;
  Event event;
  bool taken;
  std::string after;
  bool open_after;
  // Empty means that nothing may be sent; otherwise exactly this one record is expected.
  std::string said = {};
};

class ChatKeys : public ::testing::TestWithParam<KeyCase> {};

// Spreads the focus of a row over the host's flags, sets the line directly and feeds a single key.
// Text, open state and return value are all checked, so a key that is refused must also leave the
// line untouched.
TEST_P(ChatKeys, TakeTheKeyAsTheTableSays) {
  const KeyCase& c = GetParam();
  FakeHost host;
  host.talk = c.focus == Talk;
  host.want_keys = c.focus == WindowKeys;
  // A chooser exists only within a fight, so FightChoosing sets both flags while Fight sets just
  // this one.
  host.fight = c.focus == Fight || c.focus == FightChoosing;
  host.choosing = c.focus == FightChoosing;
  ChatBar bar(host);
  if (c.focus == WindowOpened) {
    bar._chat_windows_seen.emplace();  // looked before, with nothing open
    // The bag was absent at the earlier look, so it counts as newly opened and the letter must not
    // open the line.
    host.windows = {"bag"};
  }
  bar.chat_typing = c.open;
  bar.chat_text = c.text;
  EXPECT_EQ(bar._chat_key(c.event), c.taken);
  EXPECT_EQ(bar.chat_text, c.after);
  EXPECT_EQ(bar.chat_typing, c.open_after);
  EXPECT_EQ(host.said, c.said.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.said});
}

// Exactly at the character limit, so one more character of any kind has to be dropped.
const std::string FULL = repeat("x", 200);
// With 80 characters this is far below the 200 limit, so only the limit on bytes can refuse the
// next letter.
const std::string CJK_240 = repeat("中", 80);  // 80 characters, 240 bytes

// Rows with a closed line check what may open it, rows with an open line what the keys do to it.
// Right Alt counts as AltGr and types its character, while left Alt never does. A Ctrl hotkey
// during typing is passed on in the world (false) but swallowed in a fight (true). Each row's name
// becomes part of the test's name, so names must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, ChatKeys,
    ::testing::Values(
        KeyCase{"LetterOpensTheLine", Free, false, "", key(SDLK_a, "a"), true, "a", true},
        KeyCase{"SpaceDoesNotOpen", Free, false, "", key(SDLK_SPACE, " "), false, "", false},
        KeyCase{"AltLetterDoesNotOpen", Free, false, "", key(SDLK_a, "a", KMOD_LALT), false, "", false},
        KeyCase{"AltGrCharacterOpens", Free, false, "", key(SDLK_q, "@", KMOD_RALT), true, "@", true},
        KeyCase{"WindowsAltGrOpens", Free, false, "", key(SDLK_e, "€", KMOD_LCTRL | KMOD_RALT), true, "€", true},
        KeyCase{"CtrlHotkeyIsTheWorlds", Free, false, "", key(SDLK_t, "", KMOD_LCTRL), false, "", false},
        KeyCase{"TalkBoxKeepsTheKeys", Talk, false, "", key(SDLK_a, "a"), false, "", false},
        KeyCase{"WindowFieldKeepsEnter", WindowKeys, false, "hi", key(SDLK_RETURN), false, "hi", false},
        KeyCase{"EnterReopensWithKeptText", Free, false, "hi", key(SDLK_RETURN), true, "hi", true},
        KeyCase{"NewWindowStopsAutoOpen", WindowOpened, false, "", key(SDLK_a, "a"), false, "", false},
        KeyCase{"FightChooserKeepsTheKeys", FightChoosing, false, "", key(SDLK_a, "a"), false, "", false},
        KeyCase{"FightWithoutChooserOpens", Fight, false, "", key(SDLK_a, "a"), true, "a", true},
        KeyCase{"EscapeDrops", Free, true, "hi", key(SDLK_ESCAPE, "\x1b"), true, "", false},
        KeyCase{"ReturnSends", Free, true, "hi", key(SDLK_RETURN, "\r"), true, "", false, "1|hi|"},
        KeyCase{"BlankLineSendsNothing", Free, true, "   ", key(SDLK_KP_ENTER), true, "", false},
        KeyCase{"BackspaceOnEmptyStaysOpen", Free, true, "", key(SDLK_BACKSPACE, "\b"), true, "", true},
        KeyCase{"BackspaceCutsOneCodePoint", Free, true, "hé", key(SDLK_BACKSPACE, "\b"), true, "h", true},
        KeyCase{"ArrowIsTakenAndDoesNothing", Free, true, "hi", key(SDLK_LEFT), true, "hi", true},
        KeyCase{"CtrlHotkeyWhileTypingActsOnTheWorld", Free, true, "hi", key(SDLK_t, "", KMOD_LCTRL), false, "hi",
                true},
        KeyCase{"CtrlHotkeyInAFightTypesNothing", Fight, true, "hi", key(SDLK_t, "t", KMOD_LCTRL), true, "hi", true},
        KeyCase{"AltChordTypesNothing", Free, true, "hi", key(SDLK_x, "x", KMOD_LALT), true, "hi", true},
        KeyCase{"AltGrTypes", Free, true, "hi", key(SDLK_q, "@", KMOD_RALT), true, "hi@", true},
        KeyCase{"The201stCharacterIsIgnored", Free, true, FULL, key(SDLK_a, "a"), true, FULL, true},
        KeyCase{"ControlCharacterIsNotPrintable", Free, true, "hi", key(SDLK_UNKNOWN, "\x01"), true, "hi", true},
        KeyCase{"FormatCharacterIsNotPrintable", Free, true, "hi", key(SDLK_UNKNOWN, "\u200b"), true, "hi", true},
        KeyCase{"PastTheWireBytesIsRefused", Free, true, CJK_240, key(SDLK_a, "a"), true, CJK_240, true},
        KeyCase{"InputMethodTextTypes", Free, true, "", [] {
                  // The row needs its own small function because key() has no parameter for the
                  // input method flag.
                  Event e = key(SDLK_UNKNOWN, "中");
                  e.ime = true;
                  return e;
                }(), true, "中", true}),
    [](const auto& info) { return std::string(info.param.name); });

// The character that reopens a line passes the same length check as one typed into an open line;
// otherwise closing and reopening would let a 201st character in.
TEST(ChatBar, ALineClosedAtTheLimitKeepsItsLengthWhenAKeyReopensIt) {
  FakeHost host;
  ChatBar bar(host);
  bar.chat_typing = true;
  bar.chat_text = FULL;
  // A press on a window closes the line and stops letters from opening it, but keeps the text.
  bar._chat_focus_click(press(600, 100));  // on a window
  EXPECT_FALSE(bar.chat_typing);
  EXPECT_FALSE(bar.chat_auto);
  // This press allows automatic opening again and takes the keys from the windows; the line itself
  // stays closed until a key arrives.
  bar._chat_focus_click(press(300, 300));  // the empty field
  EXPECT_TRUE(bar.chat_auto);
  EXPECT_EQ(host.calls, std::vector<std::string>{"blur"});
  // The key counts as taken and opens the line although its character is dropped.
  EXPECT_TRUE(bar._chat_key(key(SDLK_b, "b")));
  EXPECT_TRUE(bar.chat_typing);
  EXPECT_EQ(bar.chat_text, FULL);
}

TEST(ChatBar, APressOnTheHudChromeMovesNothing) {
  FakeHost host;
  ChatBar bar(host);
  // Automatic opening off with an open line is a state that either other kind of press would
  // disturb: one on a window closes the line, one on the field turns automatic opening on and
  // blurs the windows.
  bar.chat_auto = false;
  bar.chat_typing = true;
  host.windows = {"bag"};
  // Matches the open windows, so the bag does not count as newly opened and cannot affect the
  // outcome.
  bar._chat_windows_seen = std::set<std::string>{"bag"};
  bar._chat_focus_click(press(10, 570));
  EXPECT_FALSE(bar.chat_auto);
  EXPECT_TRUE(bar.chat_typing);
  EXPECT_TRUE(host.calls.empty());
}

// ---- Links ---------------------------------------------------------------------------------

TEST(ChatBar, ALinkShowsItsCleanNameAndGoesOutWithItsSlot) {
  FakeHost host;
  ChatBar bar(host);
  // The bracket and the hash are part of the link syntax, so they are dropped from the name. The
  // slot 12 is not shown in the line; it appears only in the form that is sent.
  EXPECT_TRUE(bar.link_to_chat("I", 12, "Sword]#1"));
  EXPECT_EQ(bar.chat_text, "#I[Sword1]#e");
  EXPECT_TRUE(bar.chat_typing);
  // Sending swaps the shown form for the wire form of its draft and then forgets the drafts, so
  // they cannot leak into the next line.
  bar._chat_send();
  EXPECT_EQ(host.said, std::vector<std::string>{"1|#I12[Sword1]#e|"});
  EXPECT_TRUE(bar.chat_link_drafts.empty());
}

// Three limits apply together: three links, 200 characters as shown, and the byte length with the
// wire forms filled in. A refused link gives one notice and leaves the line as it was.
TEST(ChatBar, LinkLimits) {
  struct Case {
    const char* name;
    std::string before;
    int links_before;
    std::string link_name;
    bool fits;
  };
  // The wire form #I45[Gem]#e has 11 bytes, the shown form 9. In the last row 231 + 9 would be 240
  // but 231 + 11 is 242, so the refusal proves that the bytes are counted on the wire form. That
  // line has only 86 characters, so the character limit plays no part.
  const std::vector<Case> cases{
      {"a fourth link", "", 3, "Gem", false},
      {"exactly 200 characters", repeat("x", 191), 0, "Gem", true},  // #I[Gem]#e is 9
      {"201 characters", repeat("x", 192), 0, "Gem", false},
      {"239 bytes of CJK with the wire form", repeat("中", 76), 0, "Gem", true},   // 228 + 11
      {"242 bytes of CJK with the wire form", repeat("中", 77), 0, "Gem", false},  // 231 + 11
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost host;
    ChatBar bar(host);
    for (int i = 0; i < c.links_before; ++i) ASSERT_TRUE(bar.link_to_chat("P", i, "p"));
    bar.chat_text += c.before;
    // Taken after the earlier links and text are in place, so the check covers the whole line.
    const std::string kept = bar.chat_text;
    EXPECT_EQ(bar.link_to_chat("I", 45, c.link_name), c.fits);
    if (c.fits) {
      EXPECT_TRUE(host.notices.empty());
      EXPECT_LE(core::text::length(bar.chat_text), 200u);
    } else {
      EXPECT_EQ(host.notices, std::vector<std::string>{std::string(ChatBar::NO_ROOM)});
      EXPECT_EQ(bar.chat_text, kept);
    }
  }
}

TEST(ChatBar, ALinkNameIsCutToFortyCharactersAndAnUnknownKindIsRefused) {
  FakeHost host;
  ChatBar bar(host);
  // Each ü takes two bytes, so keeping 40 of them (80 bytes) shows that the cut counts characters
  // and never splits one.
  EXPECT_TRUE(bar.link_to_chat("P", 7, repeat("ü", 50)));
  EXPECT_EQ(bar.chat_text, "#P[" + repeat("ü", 40) + "]#e");
  EXPECT_FALSE(bar.link_to_chat("X", 1, "a"));
  // The refused kind leaves no draft behind; the one left belongs to the first link.
  EXPECT_EQ(bar.chat_link_drafts.size(), 1u);
}

// The line holds the same shown form several times, once merely typed. A plain text search at
// sending could not tell them apart, so each draft has to stay tied to its own place.
TEST(ChatBar, TwoLinksOfOneShownFormStayTwo) {
  FakeHost host;
  ChatBar bar(host);
  bar.chat_typing = true;
  for (char c : std::string("#I[Gem]#e ")) bar.chat_text.push_back(c);  // typed, no link
  ASSERT_TRUE(bar.link_to_chat("I", 1, "Gem"));
  // Separates the two links, so that the second one alone ends the line when Backspace comes.
  bar.chat_text += " ";
  ASSERT_TRUE(bar.link_to_chat("I", 2, "Gem"));
  // Backspace forgets the newest, the one that ends the line.
  EXPECT_TRUE(bar._chat_key(key(SDLK_BACKSPACE)));
  // One Backspace removes the whole link, text and draft, not just its last character.
  ASSERT_EQ(bar.chat_link_drafts.size(), 1u);
  // The remaining draft is slot 1, which shows that the newer of two equal shown forms was
  // dropped.
  EXPECT_EQ(bar.chat_link_drafts[0].wire, "#I1[Gem]#e");
  ASSERT_TRUE(bar.link_to_chat("I", 3, "Gem"));
  bar._chat_send();
  // Each wire form stands where its own link was put; the typed form stays as typed.
  EXPECT_EQ(host.said, std::vector<std::string>{"1|#I[Gem]#e #I1[Gem]#e #I3[Gem]#e|"});
}

// ---- Sending ---------------------------------------------------------------------------------

TEST(ChatBar, SendByChannel) {
  // A row gives the selected tab and the player's state, then the lines expected at the host and
  // those expected as local system messages.
  struct Case {
    const char* name;
    bool hud;
    int tab;
    bool gm;
    std::optional<std::pair<std::string, std::uint32_t>> target;
    std::vector<std::string> said, system;
  };
  // The channel sent is one above the tab index: tab 4 goes out as 5 and tab 7 as 8. Without a HUD
  // the tab is ignored, so tab 3 still goes out as 1. The two refused rows send nothing and put
  // one explanation in the chat instead.
  const std::vector<Case> cases{
      {"local", true, 0, false, {}, {"1|hello|"}, {}},
      {"no hud is local", false, 3, false, {}, {"1|hello|"}, {}},
      {"guild", true, 4, false, {}, {"5|hello|"}, {}},
      {"whisper", true, 5, false, std::pair{std::string("Bram"), 12u}, {"6|hello|Bram"}, {}},
      {"whisper without target", true, 5, false, {}, {}, {std::string(rules::chat::NO_TARGET)}},
      {"system by a player", true, 7, false, {}, {}, {std::string(rules::chat::NOT_GM)}},
      {"system by a moderator", true, 7, true, {}, {"8|hello|"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost host;
    host.hud = c.hud;
    host.tab = c.tab;
    host.gm = c.gm;
    host.target = c.target;
    ChatBar bar(host);
    bar.chat_typing = true;
    // The spaces on both sides must be gone from the text that is sent.
    bar.chat_text = "  hello ";
    bar._chat_send();
    EXPECT_EQ(host.said, c.said);
    EXPECT_EQ(host.system, c.system);
    // The line is emptied and closed in the refused rows too.
    EXPECT_TRUE(bar.chat_text.empty());
    EXPECT_FALSE(bar.chat_typing);
  }
}

// ---- Diamonds, menu, picker -----------------------------------------------------------------

TEST(ChatBar, TheNineDiamonds) {
  FakeHost host;
  ChatBar bar(host);
  // Presses every diamond once, in order. Diamond 4 opens the picker, 5 pauses the chat and 6 adds
  // a line to the box; the last two report through notices.
  for (int n = 0; n < 9; ++n) bar._chat_button(n);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"hide", "toggle historylog", "scroll 1", "scroll -1"}));
  EXPECT_TRUE(bar.chat_picker);
  EXPECT_EQ(host.notices, (std::vector<std::string>{"Chat paused.", "Chat box: 1 extra lines."}));
  bar._chat_button(4);
  EXPECT_FALSE(bar.chat_picker);
  bar._chat_button(5);
  // The box already has 1 extra line, so seven more presses run through 2 to 7 and wrap to 0.
  for (int i = 0; i < 7; ++i) bar._chat_button(6);
  EXPECT_EQ(host.notices.back(), "Chat box: normal size.");
  EXPECT_EQ(host.notices[2], "Chat follows again.");
  // With the chat window hidden the box shows the change itself.
  host.hidden = true;
  const auto said = host.notices.size();
  bar._chat_button(6);
  EXPECT_EQ(host.notices.size(), said);
}

TEST(ChatBar, TheChannelMenuTakesEveryLeftPress) {
  FakeHost host;
  ChatBar bar(host);
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 800, 600, 32, SDL_PIXELFORMAT_ARGB8888);
  bar.chat_menu_open = true;
  // Drawing fills the row rectangles that the clicks below are matched against, so it has to come
  // first.
  bar._draw_chat(s);
  ASSERT_EQ(bar.chat_menu_rects.size(), 8u);
  // Eight rows from 424 to 550 are 18 pixels apart, so row 2 starts at 424 + 36 = 460, where the
  // press below lands.
  EXPECT_EQ(bar.chat_menu_rects[0].first.y, 424);
  EXPECT_EQ(bar.chat_menu_rects[7].first.y, 550);
  EXPECT_TRUE(bar._chat_click(press(20, 460)));  // World
  EXPECT_EQ(host.tab, 2);
  EXPECT_FALSE(bar.chat_menu_open);
  bar.chat_menu_open = true;
  // The press is taken although the choice is refused, and the tab stays at 2.
  EXPECT_TRUE(bar._chat_click(press(20, 555)));  // System, not a moderator
  EXPECT_EQ(host.tab, 2);
  bar.chat_menu_open = true;
  EXPECT_TRUE(bar._chat_click(press(700, 100)));  // outside every row: closed, taken
  EXPECT_FALSE(bar.chat_menu_open);
  EXPECT_FALSE(bar._chat_click(press(20, 460, SDL_BUTTON_RIGHT)));
  host.gm = true;
  bar.chat_menu_open = true;
  EXPECT_TRUE(bar._chat_click(press(20, 555)));
  EXPECT_EQ(host.tab, 7);
  SDL_FreeSurface(s);
}

TEST(ChatBar, ThePickerAddsFacesAndClosesOnAPressOutside) {
  FakeHost host;
  ChatBar bar(host);
  bar._chat_button(4);
  // Stops the test here if the picker is missing, because the next lines reach into it.
  ASSERT_TRUE(bar.chat_picker);
  // The position comes from the picker itself, so the test does not depend on its layout; the
  // offset of 2 puts the press inside the cell.
  const SDL_Rect cell = bar.chat_picker->_cell_rect(0);
  const int code = bar.chat_picker->codes[0];
  EXPECT_TRUE(bar._chat_click(press(cell.x + 2, cell.y + 2)));
  EXPECT_EQ(bar.chat_text, ui::emoticons::token(code));
  EXPECT_TRUE(bar.chat_typing);
  EXPECT_TRUE(bar.chat_picker);
  // At 197 characters the face opens the line but adds nothing.
  bar.chat_typing = false;
  // Three characters are left, too few for a face's code, and a code must go in whole or not at
  // all.
  bar.chat_text = repeat("x", 197);
  EXPECT_TRUE(bar._chat_click(press(cell.x + 2, cell.y + 2)));
  EXPECT_EQ(bar.chat_text.size(), 197u);
  EXPECT_TRUE(bar.chat_typing);
  // A press on the face diamond leaves the picker to the diamond.
  EXPECT_FALSE(bar._chat_click(press(116, 540)));
  EXPECT_TRUE(bar.chat_picker);
  // Unlike the channel menu, the picker closes without taking the press, so whatever lies below
  // can still use it.
  EXPECT_FALSE(bar._chat_click(press(700, 100)));
  EXPECT_FALSE(bar.chat_picker);
  // The input field opens the line.
  bar.chat_typing = false;
  EXPECT_TRUE(bar._chat_click(press(100, 575)));
  EXPECT_TRUE(bar.chat_typing);
}

// ---- Drawing ---------------------------------------------------------------------------------

gfx::Surface field() {
  // An opaque, even background gives the golden images the same pixels behind the bar on every
  // run.
  gfx::Surface s = gfx::make_surface({400, 600}, false);
  gfx::fill(s.get(), {30, 50, 40, 255});
  return s;
}

TEST(ChatBarDraw, TheTypedLineShowsItsEndAndTheCaretBlinks) {
  FakeHost host;
  ChatBar bar(host);
  bar.chat_typing = true;
  bar.chat_text = repeat("abcdefghij", 20);
  // The bar shows the longest end of the text that fits 325 pixels together with the caret. The
  // checks pin both sides: this end fits, and one more character in front would not.
  const std::string& shown = bar._shown();
  EXPECT_LT(shown.size(), bar.chat_text.size());
  EXPECT_TRUE(bar.chat_text.ends_with(shown));
  EXPECT_LE(ui::text::text_width(shown + "_", ui::text::SIZE_BODY, true), 325);
  EXPECT_GT(ui::text::text_width("j" + shown + "_", ui::text::SIZE_BODY, true), 325);
  auto on = field();
  bar._draw_chat(on.get());
  // The caret is drawn at 0 ms and gone at 500 ms, so the two pictures must differ.
  host.ms = 500;
  auto off = field();
  bar._draw_chat(off.get());
  EXPECT_FALSE(gfx::same_pixels(on.get(), off.get()));
  EXPECT_TRUE(ks2::test::matches_golden(on.get(), "chat_bar_typed"));
  // Closed with its text: no caret at either moment.
  bar.chat_typing = false;
  // The same two moments with the line closed must give equal pixels, because only an open line
  // has a caret.
  auto a = field(), b = field();
  host.ms = 0;
  bar._draw_chat(a.get());
  host.ms = 500;
  bar._draw_chat(b.get());
  EXPECT_TRUE(gfx::same_pixels(a.get(), b.get()));
}

TEST(ChatBarDraw, TheChannelMenuGreysSystemForAPlayer) {
  FakeHost host;
  host.tab = 2;
  ChatBar bar(host);
  bar.chat_menu_open = true;
  auto s = field();
  bar._draw_chat(s.get());
  EXPECT_TRUE(ks2::test::matches_golden(s.get(), "chat_channel_menu"));
  // The picker wins over the menu; without a HUD no menu and the rows stay.
  host.hud = false;
  // Emptied by hand, so that any rectangle found afterwards could only come from the drawing
  // without a HUD.
  bar.chat_menu_rects.clear();
  bar._draw_chat(s.get());
  EXPECT_TRUE(bar.chat_menu_rects.empty());
}

TEST(ChatBarDraw, TheTransparentBoxInTheWorldAndInAFight) {
  ui::chatwindow::ChatWindow chat(nullptr);
  ns::ChatState log;
  ns::ChatLine a;
  a.channel = 1;
  a.from_id = 5;
  a.from_name = "Bram";
  a.text = "hello there";
  ns::ChatLine b = a;
  b.channel = 3;
  b.text = "world line";
  ns::append_chat(log, {a, b});
  chat.sync(&log, 77);
  FakeHost host;
  // With a real window behind it the box paints its lines, so the golden images cover the text as
  // well.
  host.box = &chat;
  ChatBar bar(host);
  auto shown = field();
  bar._draw_chat(shown.get());
  EXPECT_TRUE(host.calls.empty());  // the window shows: no box on the game screen
  host.hidden = true;
  auto world = field();
  bar._draw_chat(world.get(), false);
  auto fight = field();
  bar._draw_chat(fight.get(), true);
  // In the world the box starts at the left edge with a filled background; in a fight it moves 6
  // pixels right and has no fill.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"box 0,456 fill", "box 6,456"}));
  EXPECT_TRUE(ks2::test::matches_golden(world.get(), "chat_box_world"));
  EXPECT_TRUE(ks2::test::matches_golden(fight.get(), "chat_box_battle"));
}

}  // namespace
}  // namespace ks2::client::screens::world
