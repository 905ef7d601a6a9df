/*
 * Checks how a chat line becomes coloured runs, how runs become rows of placed pieces, and how the
 * clock text and link names are formed. The tests call the window's inner steps directly:
 * _segments splits one line into runs with a kind, a colour and a meta, and _rows wraps a line the
 * window holds to a width and keeps the result in _layout. Since _rows takes an index, its lines
 * must first go in through say, while _segments needs no log. The link name test uses a different
 * fixture, which sets the reader's language.
 */
#include <gtest/gtest.h>

#include "tests/client/ui/chatwindow/fixture.h"
#include "tests/support/i18n_fixture.h"

namespace ks2::client::ui::chatwindow {
namespace {

using text::RAW;
using Layout = ChatFixture;

// Flattens runs so that a whole line compares at once. A face has no text to compare, so it stands
// as # and the run's face number, which is not the digits typed: "#12" in a message is expected
// back as "#10".
std::vector<std::string> texts(const std::vector<Run>& runs) {
  std::vector<std::string> out;
  for (const Run& r : runs) out.push_back(r.kind == Kind::Emote ? "#" + std::to_string(r.face) : r.text);
  return out;
}

TEST_F(Layout, RunsOfALine) {
  auto bare = line(LOCAL, "Ann", "just this");
  bare.bare = true;
  struct Case {
    const char* what;
    ChatLine line;
    std::vector<std::string> runs;
  };
  const std::vector<Case> cases{
      {"local", line(LOCAL, "Ann", "hi"), {"[Local] ", "Ann", ": ", "hi"}},
      {"system ignores the speaker", line(SYSTEM, "Zed", "up"), {"[System] ", "up"}},
      {"message", line(MESSAGE, "", "saved"), {"[Message] ", "saved"}},
      {"own whisper echo", line(PM, "Bob", "psst", 42, 9), {"You whisper to ", "Bob", ": ", "psst"}},
      {"a whisper to me", line(PM, "Cy", "yo", 0), {"Cy", " whispers to you: ", "yo"}},
      {"unknown channel", line(12, "Di", "x"), {"[?] ", "Di", ": ", "x"}},
      {"bare", bare, {"just this"}},
      {"a link first",
       line(LOCAL, "E", "#L5[Sword]#e#L6[Axe]#E!"),
       {"[Local] ", "E", ": ", "[Sword]", "[Axe]", "!"}},
      {"a colour ends at a link",
       line(LOCAL, "F", "#Yso #L5[Sword]#e after"),
       {"[Local] ", "F", ": ", "so ", "[Sword]", " after"}},
      {"no closing code, no link", line(LOCAL, "G", "#L5[Sword]"), {"[Local] ", "G", ": ", "#L5[Sword]"}},
      {"a face", line(LOCAL, "H", "a #12 b"), {"[Local] ", "H", ": ", "a ", "#10", " b"}},
  };
  // No sync runs in this test, so the reader's id is set by hand. It decides the whisper wording:
  // sender 42 is the reader and gives "You whisper to ", sender 0 is someone else.
  chat._my_id = 42;
  for (const auto& c : cases) EXPECT_EQ(texts(chat._segments(c.line)), c.runs) << c.what;

  const auto own = chat._segments(line(PM, "Bob", "psst", 42, 9));
  // In an own whisper the name run carries the recipient's id 9, not the sender's 42, so the name
  // leads to the other person.
  EXPECT_EQ(own[1].meta, Meta(NameMeta{"Bob", 9}));
  EXPECT_EQ(own[0].colour, channel_colour(PM));
  const auto unknown = chat._segments(line(12, "Di", "x"));
  EXPECT_EQ(unknown[0].colour, WHITE);
  const auto linked = chat._segments(line(LOCAL, "F", "#Yso #L5[Sword]#e after"));
  // Runs 3 to 5 are "so ", "[Sword]" and " after". The yellow does not resume behind the link: the
  // last run is white.
  EXPECT_EQ(linked[3].colour, (Colour{247, 243, 0}));
  EXPECT_EQ(linked[4].meta, Meta(LinkMeta{5}));
  EXPECT_EQ(linked[4].colour, LINK_INK);
  EXPECT_EQ(linked[5].colour, WHITE);
  const auto blink = chat._segments(line(LOCAL, "I", "#Sflash"));
  EXPECT_EQ(blink.back().kind, Kind::Blink);
  // A 41-character name is no link.
  const std::string long_name(41, 'n');
  const auto not_link = chat._segments(line(LOCAL, "J", "#L1[" + long_name + "]#e"));
  // rfind from position 0 is a prefix test: the code stays in the line as plain text and carries
  // no link meta.
  EXPECT_EQ(not_link.back().text.rfind("#L1[", 0), 0u);
  EXPECT_EQ(not_link.back().meta, Meta{});
}

TEST_F(Layout, RowsWrapAtBlanksAndBreakLongWords) {
  const int blank = RAW.text_width(" ");
  say({line(LOCAL, "Ann", "hello"), line(LOCAL, "Ann", std::string(80, 'w')),
       line(LOCAL, "Ann",
            "\xe4\xbd\xa0\xe5\xa5\xbd\xe4\xb8\x96\xe7\x95\x8c\xe4\xbd\xa0\xe5\xa5\xbd\xe4\xb8\x96\xe7\x95"
            "\x8c"),
       line(LOCAL, "Ann", "a #12 b")});
  // The name, ": " and a lone blank: every word carries its blank.
  const auto& one = chat._rows(0, 500);
  ASSERT_EQ(one.size(), 1u);
  std::vector<std::string> pieces;
  for (const Piece& p : one[0]) pieces.push_back(p.text);
  EXPECT_EQ(pieces, (std::vector<std::string>{"[Local] ", " ", "Ann ", ": ", " ", "hello "}));
  EXPECT_EQ(one[0][3].x, one[0][2].x + one[0][2].w);
  // 7 is the sender id that line() fills in by default.
  EXPECT_EQ(std::get<NameMeta>(one[0][2].meta).char_id, 7u);
  // Cached: the same rows again, and another width apart.
  EXPECT_EQ(&chat._rows(0, 500), &one);
  // The width is part of the cache key, so 60 adds an entry beside the one for 500.
  chat._rows(0, 60);
  EXPECT_EQ(chat._layout.size(), 2u);

  // A word wider than the pane breaks into slices that join back into the word.
  const auto& wide = chat._rows(1, 100);
  // Slices are cut at their blank, because a word carries one. Neither "[Local] " nor "Ann" holds
  // a w, so they stay out of the joined word.
  std::string joined;
  for (const Row& r : wide) {
    int x = 0;
    for (const Piece& p : r) {
      EXPECT_EQ(p.x, x);
      x += p.w;
      if (p.text.find('w') != std::string::npos) joined += p.text.substr(0, p.text.find(' '));
    }
  }
  EXPECT_EQ(joined, std::string(80, 'w'));
  EXPECT_GT(wide.size(), 2u);

  // Chinese text breaks between characters, never inside one.
  for (const Row& r : chat._rows(2, 40)) {
    for (const Piece& p : r) {
      const std::string& t = p.text;
      if (t.empty()) continue;
      // UTF-8 continuation bytes have the form 10xxxxxx and give 0x80 under this mask; a first
      // byte such as 0xE4 gives 0xC0.
      EXPECT_NE(static_cast<unsigned char>(t[0]) & 0xC0, 0x80u) << "a slice starts inside a character";
    }
  }
  // A face makes its row taller.
  const auto& faced = chat._rows(3, 500);
  EXPECT_EQ(row_height(faced[0]), face_row_h({test::faces::SIZED_FACE}));
  EXPECT_GE(row_height(faced[0]), 36);
  EXPECT_EQ(row_height(Row{}), LINE_H);
  (void)blank;
}

TEST_F(Layout, FaceMeasures) {
  EXPECT_EQ(face_w(999), 34);  // no box: a line icon and the gap
  EXPECT_EQ(face_row_h({}), 16);
  EXPECT_EQ(face_row_h({999}), 36);
  EXPECT_EQ(face_row_h({test::faces::SIZED_FACE}),
            std::max(36, emoticons::size_of(test::faces::SIZED_FACE).second + 4));
}

TEST_F(Layout, BreakLong) {
  EXPECT_EQ(_break_long("fits ", 200), std::vector<std::string>{"fits "});
  const std::string word(40, 'm');
  const auto parts = _break_long(word, 100);
  std::string back;
  for (const auto& p : parts) {
    EXPECT_LE(RAW.text_width(p), 100);
    back += p;
  }
  EXPECT_EQ(back, word);
  EXPECT_EQ(_break_long("W", 1), std::vector<std::string>{"W"});  // one character always stands
  // Bytes that are no UTF-8 never hang or throw.
  EXPECT_FALSE(_break_long("\xff\xfe\xc3", 1).empty());
}

TEST_F(Layout, ServerClock) {
  net::QKClient client;
  net::Session session(client);
  double now = 500.0;
  // The lambda holds now by reference, so assigning to now moves the session's clock without
  // waiting.
  session.clock = [&] { return now; };
  EXPECT_EQ(server_clock(&session), "");
  EXPECT_EQ(server_clock(nullptr), "");
  net::session::ServerTime st;
  st.epoch = 1 * 3600 + 17 * 60;  // 01:17 UTC
  st.abbrev = "EDT";
  // Elapsed time is the session's clock minus this value, so with now at 560.25 the server time
  // has moved on by 60.25 seconds.
  st.received = 500.0;
  struct Case {
    int offset;
    double later;
    std::string abbrev;
    std::string want;
  };
  // The offset is in minutes and the sum wraps around the day: 77 - 240 = -163, which is minute
  // 1277, 9:17 PM; 77 + 643 = 720 is noon. An offset of a whole day or more, either way, gives an
  // empty text.
  const Case cases[] = {
      {-240, 0, "EDT", "9:17 PM EDT"},
      {-240, 59.5, "EDT", "9:17 PM EDT"},
      {-240, 59.9999996, "EDT", "9:18 PM EDT"},  // rounded up into the next second
      {-240, 60.25, "EDT", "9:18 PM EDT"},
      {-240, 43 * 60, "EDT", "10:00 PM EDT"},
      {-72, 0, "", "12:05 AM"},
      {643, 0, "X", "12:00 PM X"},
      {1439, 0, "", "1:16 AM"},
      {-1439, 0, "", "1:18 AM"},
      {1440, 0, "", ""},
      {-1440, 0, "", ""},
      {100000, 0, "", ""},
  };
  for (const auto& c : cases) {
    st.offset_min = c.offset;
    st.abbrev = c.abbrev;
    session.server_time = st;
    now = 500.0 + c.later;
    EXPECT_EQ(server_clock(&session), c.want) << c.offset;
  }
  // The strip shows the title when there is no clock, and never throws.
  EXPECT_NO_THROW(chat.render(&session));
}

// Link names: a reader whose language names things sees them in that language; English
// and Spanish readers see the name the line carries.
class LinkNames : public test::I18nTest {};

TEST_F(LinkNames, TranslatedOnlyForReadersWhoseLanguageNamesThings) {
  using namespace std::chrono_literals;
  ChatWindow chat(nullptr);
  run_in("en");
  EXPECT_EQ(link_name(nullptr, 5, "Sword"), "Sword");
  run_in("zh");
  put_overlay(own("zh", "items"), R"({"by_id": {}, "by_text": {"Sword": "jian"}})", 10s);
  EXPECT_EQ(link_name(nullptr, 5, "Sword"), "jian");
  // The overlay has no entry for this text, so the name the line carries comes back unchanged.
  EXPECT_EQ(link_name(nullptr, 5, "Nickname"), "Nickname");
  EXPECT_EQ(chat._link_name(5, "Sword"), "jian");
  // In the line the bracketed name is the reader's.
  const auto runs = chat._segments(line(LOCAL, "A", "#L5[Sword]#e"));
  // The lookup uses the name without its brackets, and they go around the translated result.
  EXPECT_EQ(runs.back().text, "[jian]");
}

}  // namespace
}  // namespace ks2::client::ui::chatwindow
