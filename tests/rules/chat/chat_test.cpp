/*
 * Checks the chat rules: the channel table, the settings paths, the binary bodies of said lines,
 * shown lines and links, the # codes inside text, the reach of local chat, and the announcing of
 * finds. Body tests pair a builder with its parser and also feed the parser bytes laid out by
 * hand, so a mistake shared by both would still show. Cleaning happens when a line is built or a
 * say is parsed, while parse_line takes text as it comes. The path test touches process-wide
 * settings and therefore has to reload them around its changes.
 */
#include "rules/chat/chat.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/error.h"
#include "rules/announcements.h"
#include "rules/common/data_dir.h"
#include "tests/support/temp_dir.h"

namespace ks2::rules::chat {
namespace {

core::Bytes bytes(std::string_view s) {
  return core::Bytes(s.begin(), s.end());
}
std::string str(const core::Bytes& b) {
  return std::string(b.begin(), b.end());
}
// Lays the number out low byte first, so 4 becomes 04 00 00 00. Doing it by hand keeps the
// expected bytes independent of the builders under test.
std::string u32le(std::uint32_t v) {
  return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                     static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
}
const std::string NUL16(16, '\0');

TEST(Vocabulary, ChannelsAndNames) {
  // Channel n sits at index n - 1, so the table must stay in channel order without gaps. The
  // numbers 0 and 9, just outside it, have no name.
  for (std::uint32_t channel = 1; channel <= 8; ++channel) EXPECT_EQ(NAMES[channel - 1].first, channel);
  const std::vector<std::uint32_t> expected = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(std::vector<std::uint32_t>(CHANNELS.begin(), CHANNELS.end()), expected);
  EXPECT_EQ(SUB_SAY, proto::SUB_CHAT_SAY);
  EXPECT_EQ(SUB_LINE, proto::SUB_CHAT_LINE);
  EXPECT_EQ(SUB_TIME, proto::SUB_CHAT_TIME);
  EXPECT_EQ(SUB_TICKER, proto::SUB_CHAT_TICKER);
  EXPECT_EQ(SUB_LINK, proto::SUB_CHAT_LINK);
  EXPECT_EQ(SUB_NOTICE, proto::SUB_CHAT_NOTICE);
  EXPECT_EQ(channel_name(6), "PM");
  EXPECT_EQ(channel_name(7), "GM");
  EXPECT_EQ(channel_name(8), "System");
  EXPECT_EQ(channel_name(0), std::nullopt);
  EXPECT_EQ(channel_name(9), std::nullopt);
  EXPECT_EQ(channel_seconds(WORLD), 3.0);
  EXPECT_EQ(channel_seconds(MARKET), 15.0);
  EXPECT_EQ(channel_seconds(LOCAL), 1.5);
  EXPECT_EQ(NO_GUILD.back(), 'd');  // the one line without a full stop
  EXPECT_EQ(GM_NO_SUCH, NOT_ONLINE);
}

TEST(Vocabulary, PathsFromTheEnvironment) {
  test::TempDir dir;
  data_dir::set(dir.path());
  {
    // An empty variable counts the same as an unset one: both fall back to the file in the data
    // directory.
    test::ScopedEnv gms("KS2_GMS_PATH", "");
    test::ScopedEnv slurs("KS2_SLURS_PATH", std::nullopt);
    test::ScopedEnv live("KS2_SLURS_LIVE_PATH", (dir / "elsewhere.json").string());
    // The reload must follow the data directory and all three overrides, because paths() keeps
    // what it finds at that point.
    testing::reload_settings();
    EXPECT_EQ(paths().gms, dir.path() / "gms.json");
    EXPECT_EQ(paths().slurs, dir.path() / "slurs.json");
    EXPECT_EQ(paths().slurs_live, dir.path() / "elsewhere.json");
  }
  // Settled once: a later change of the environment has no effect.
  test::ScopedEnv gms("KS2_GMS_PATH", "/x/y.json");
  EXPECT_EQ(paths().gms, dir.path() / "gms.json");
  data_dir::set("data");
  testing::reload_settings();
}

// Unprintable characters are removed, spaces at the ends are trimmed, and the rest is cut to 240
// bytes without splitting a character: after 239 letters a Chinese one no longer fits and is
// dropped whole. Since trimming comes before the cut, 239 letters with " b" keep the space as byte
// 240.
TEST(Bodies, Clean) {
  struct Case {
    std::string in;
    std::string out;
  };
  const std::string a239(239, 'a');
  const Case cases[] = {
      {"  Hi\tthere  ", "Hithere"},
      {std::string(300, 'a'), std::string(240, 'a')},
      {a239 + "\u4e2d", a239},
      {"\n\r\n", ""},
      {"a\u00a0b\u3000c\u200bd\u2028e", "abcde"},  // other spaces, zero width, separators
      {"a\ue000b", "ab"},                          // private use
      {"\xff"
       "ab",
       "\uFFFD"
       "ab"},  // a bad byte reads as U+FFFD, which is printable
      {std::string(239, 'a') + " b", std::string(239, 'a') + " "},  // the cut may leave a space
  };
  for (const auto& c : cases) EXPECT_EQ(clean(c.in), c.out) << c.in;
}

// A say body is a 4-byte channel, a 16-byte name field and the text to the end, so "Abc" makes 23
// bytes. The builder will lay out an empty text, but the parser refuses it, just as it refuses a
// body under 20 bytes or a channel outside 1 to 8.
TEST(Bodies, SayBuildsAndParses) {
  EXPECT_EQ(str(say_body(4, "Abc")), u32le(4) + NUL16 + "Abc");
  EXPECT_EQ(say_body(4, "Abc").size(), 23u);
  auto empty = say_body(1, "\n\n");
  EXPECT_EQ(empty.size(), 20u);
  EXPECT_EQ(parse_say(empty), std::nullopt);
  EXPECT_EQ(parse_say(bytes(std::string(19, '\0'))), std::nullopt);
  EXPECT_EQ(parse_say(bytes(u32le(0) + NUL16 + "Abc")), std::nullopt);
  EXPECT_EQ(parse_say(bytes(u32le(9) + NUL16 + "Abc")), std::nullopt);
  EXPECT_EQ(parse_say(bytes(u32le(1) + NUL16 + "Abc")), (Say{1, "", "Abc"}));
  // A whisper target in the name field; undecodable text bytes are dropped.
  auto whisper = say_body(PM, "hello",
                          "\u4e2d"
                          "ab");
  EXPECT_EQ(parse_say(whisper), (Say{PM,
                                     "\u4e2d"
                                     "ab",
                                     "hello"}));
  // The bytes dropped are one that is invalid anywhere, a lead byte followed by a letter, and a
  // character cut off by the end of the body. The letters around them stay.
  EXPECT_EQ(parse_say(bytes(u32le(1) + NUL16 +
                            "a\xff\xc3"
                            "b\xe4\xb8")),
            (Say{1, "", "ab"}));
  // Oversize text is cut to what a line may carry.
  auto big = parse_say(bytes(u32le(3) + NUL16 + std::string(5000, 'x')));
  ASSERT_TRUE(big);
  EXPECT_EQ(big->text.size(), MAX_BYTES);
  // The channel is passed in a wider type than the wire's unsigned 32 bits, so -1 and 2^32 must
  // throw instead of wrapping round to another channel.
  EXPECT_THROW(say_body(-1, "a"), core::ValueError);
  EXPECT_THROW(say_body(4294967296LL, "a"), core::ValueError);
}

// The fixed part is 36 bytes, a 16-byte name and 20 bytes of numbers, and "hi" after trimming
// brings the body to 38. Unlike parse_say, parse_line accepts an empty text, so exactly 36 bytes
// parse and 35 do not.
TEST(Bodies, LineBuildsAndParses) {
  auto body = line_body(PM, 77, "Tobren", " hi ", 12, 1700000000, FLAG_BUBBLE);
  ASSERT_EQ(body.size(), 38u);
  auto l = parse_line(body);
  ASSERT_TRUE(l);
  EXPECT_EQ(*l, (Line{PM, 77, "Tobren", 12, 1700000000, 1, "hi"}));
  auto exact = parse_line(bytes(std::string(36, '\0')));
  ASSERT_TRUE(exact);
  EXPECT_EQ(exact->text, "");
  EXPECT_EQ(parse_line(bytes(std::string(35, '\0'))), std::nullopt);
  // Any channel is accepted; the text is not cleaned again, bad bytes are dropped.
  auto odd = parse_line(bytes(u32le(99) + std::string(32, '\0') + "a\tb\xff"));
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->channel, 99u);
  EXPECT_EQ(odd->text, "a\tb");
  EXPECT_THROW(line_body(1, 1, "a", "b", -5), core::ValueError);
}

// A link body is a 4-byte id, a 4-byte kind and whatever follows as payload. Eight bytes are
// enough, giving an empty payload, and a kind without a known meaning is passed through as read.
TEST(Bodies, LinkBuildsAndParses) {
  auto body = link_body(7, LINK_ITEM, bytes(R"({"type": 1})"));
  auto l = parse_link(body);
  ASSERT_TRUE(l);
  EXPECT_EQ(l->link_id, 7u);
  EXPECT_EQ(l->kind, LINK_ITEM);
  EXPECT_EQ(str(l->payload), R"({"type": 1})");
  auto bare = parse_link(bytes(std::string(8, '\0')));
  ASSERT_TRUE(bare);
  EXPECT_TRUE(bare->payload.empty());
  EXPECT_EQ(parse_link(bytes(std::string(7, '\0'))), std::nullopt);
  EXPECT_EQ(parse_link(bytes(u32le(1) + u32le(99)))->kind, 99u);
}

TEST(Links, PlainLinks) {
  const std::string n41(41, 'n');
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"#L12[Hell Devil]#e", "[Hell Devil]"},
      {"#P[Hell Devil]#E", "[Hell Devil]"},
      {"#I[\u4e2d\u6587]#e", "[\u4e2d\u6587]"},
      {"#P[]#e", "[]"},
      {"see #L1[A]#e and #L2[B]#E!", "see [A] and [B]!"},
      {"#I5[Hell Devil]#e", "#I5[Hell Devil]#e"},
      {"#L[Hell Devil]#e", "#L[Hell Devil]#e"},
      {"#L1234567890[Hell Devil]#e", "#L1234567890[Hell Devil]#e"},
      {"#L1[" + n41 + "]#e", "#L1[" + n41 + "]#e"},
      {"#L1[a#b]#e", "#L1[a#b]#e"},
      {"#L1[a]b]#e", "#L1[a]b]#e"},
      {"#l12[Hell Devil]#e", "#l12[Hell Devil]#e"},
      {"bad \xff #L1[x]#e", "bad \xff [x]"},
  };
  for (const auto& c : cases) EXPECT_EQ(plain_links(c.in), c.out) << c.in;
}

TEST(Codes, StripCodes) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"#Yhello#E", "hello"},         {"a#ybc", "abc"},
      {"#P5[Dog]#e", "5[Dog]"},       {"#I5[Sword]#e", "#I5[Sword]"},
      {"#L5[Sword]#E", "#L5[Sword]"}, {"##Y", "#"},
      {"#12 face", "#12 face"},       {"#", "#"},
      {"#\u4e2d", "#\u4e2d"},
  };
  for (const auto& c : cases) EXPECT_EQ(strip_codes(c.in), c.out) << c.in;
}

// World and market lines lose their blink codes altogether. A local line keeps one blinking run of
// at most 20 characters; later #S codes are removed. A longer run is ended with #N, followed by
// the colour last in force so the rest keeps its look: with #G, ten letters, #R and fifteen more,
// the cut falls after ten of the fifteen and adds "#N#R".
TEST(Codes, LimitBlink) {
  const std::string l20(20, 'a'), l25 = std::string(20, 'a') + "bbbbb";
  struct Case {
    std::int64_t channel;
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {LOCAL, "#Yno blink#E", "#Yno blink#E"},
      {WORLD, "#Sab#sc#Ed", "abc#Ed"},
      {MARKET, "#sx", "x"},
      {LOCAL, "#Sab#Ecd#Sef", "#Sab#Ecdef"},
      {LOCAL, "#Sab#Scd", "#Sabcd"},
      {LOCAL, "#S" + l20, "#S" + l20},
      {LOCAL, "#S" + l20 + "#Ex", "#S" + l20 + "#Ex"},
      {LOCAL, "#Y#S" + l25, "#Y#S" + l20 + "#N#Ybbbbb"},
      {LOCAL, "#S" + l25, "#S" + l20 + "#Nbbbbb"},
      {LOCAL, "#y#s" + l25, "#y#s" + l20 + "#N#ybbbbb"},
      {LOCAL, "#S#G" + std::string(10, 'a') + "#R" + std::string(15, 'b'),
       "#S#G" + std::string(10, 'a') + "#R" + std::string(10, 'b') + "#N#R" + std::string(5, 'b')},
      {LOCAL, "#S#12 " + std::string(20, 'a'), "#S#12 " + std::string(16, 'a') + "#N" + std::string(4, 'a')},
      {LOCAL, "#Y#Sab#P1[x]#ecd" + l25, "#Y#Sab#P1[x]#ecd" + l25},
      {LOCAL, "#S" + std::string(25, 'x').replace(0, 0, "\u4e2d"),
       "#S\u4e2d" + std::string(19, 'x') + "#N" + std::string(6, 'x')},
  };
  for (const auto& c : cases) EXPECT_EQ(limit_blink(c.channel, c.in), c.out) << c.in;
}

// Reach is a box, 420 across and 320 down with both edges included, not a circle. Coordinates lose
// their fraction towards zero first: 420.9 counts as 420, and -0.9 as 0, where rounding down would
// give -1 and a distance of 421. A missing, NaN or huge position is out of range, even from
// itself.
TEST(Range, LocalReach) {
  using P = std::optional<Position>;
  struct Case {
    P a;
    P b;
    bool in;
  };
  const Case cases[] = {
      {Position{0, 0}, Position{420, 320}, true},      {Position{0, 0}, Position{421, 0}, false},
      {Position{0, 0}, Position{0, -321}, false},      {Position{420.9, 0}, Position{0, 0}, true},
      {Position{-0.9, 0}, Position{420, 0}, true},     {std::nullopt, Position{0, 0}, false},
      {Position{0, 0}, std::nullopt, false},           {Position{std::nan(""), 0}, Position{0, 0}, false},
      {Position{1e300, 0}, Position{1e300, 0}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(in_local_range(c.a, c.b), c.in);
    // Swapping the two sides must not change the answer, or one player would hear another who
    // cannot hear back.
    EXPECT_EQ(in_local_range(c.b, c.a), c.in);
  }
}

TEST(Finds, WorldFind) {
  struct Row {
    std::int64_t type;
    std::string_view name;
    bool told;
  };
  // Gems are told from grade 12 up. In the runs from 34001 and 35001 a grade spans 11 types, so
  // 34001 + 10 * 11 opens grade 11 and 35001 + 12 * 11 + 10 is the last of grade 13. In the run
  // from 36001 a grade spans two, so an offset of 21 is still grade 11 and 22 starts grade 12.
  const Row rows[] = {
      {49190, "Anything", false},               // a quiet find, whatever its name
      {1, "Super Mystical Fruit", false},       // the fruit, by its exact letters
      {1, "super mystical fruit", true},        // not in another case
      {1, "Sword", true},                       // no gem: told
      {34001 + 10 * 11, "Gem", false},          // a grade 11 gem
      {34001 + 11 * 11, "Gem", true},           // grade 12
      {35001 + 12 * 11 + 10, "Diamond", true},  // a grade 13 diamond
      {36001 + 2 * 10 + 1, "Diamond", false},   // grade 11 of the second run
      {36001 + 2 * 11, "Diamond", true},        // grade 12
  };
  for (const Row& r : rows) EXPECT_EQ(world_find(r.type, r.name), r.told) << r.type << " " << r.name;
}

TEST(Finds, CongratsLine) {
  test::TempDir dir;
  // The path names a file that is not created, so the built-in wording is tested whatever
  // announcements the machine has.
  test::ScopedEnv env("KS2_ANNOUNCEMENTS_PATH", (dir / "none.json").string());
  struct Case {
    std::string item;
    std::int64_t qty;
    std::string line;
  };
  // A quantity above 1 replaces the article with "2x"; 0 and -1 read as a single item. The article
  // follows the first letter and not the sound, hence "an Unicorn Horn", and a digit or "#" takes
  // "a".
  const Case cases[] = {
      {"Perfect Carnelian", 1, "Congrats to #YTobren#E for obtaining a #YPerfect Carnelian#E!"},
      {"Perfect Carnelian", 2, "Congrats to #YTobren#E for obtaining #Y2x Perfect Carnelian#E!"},
      {"Opal", 0, "Congrats to #YTobren#E for obtaining an #YOpal#E!"},
      {"Egg", 1, "Congrats to #YTobren#E for obtaining an #YEgg#E!"},
      {"Unicorn Horn", -1, "Congrats to #YTobren#E for obtaining an #YUnicorn Horn#E!"},
      {"9 Lives", 1, "Congrats to #YTobren#E for obtaining a #Y9 Lives#E!"},
      {"#Sign", 1, "Congrats to #YTobren#E for obtaining a #Y#Sign#E!"},
  };
  for (const auto& c : cases) EXPECT_EQ(congrats_line("Tobren", c.item, c.qty), c.line) << c.item;
}

}  // namespace
}  // namespace ks2::rules::chat
