/*
 * Checks the text helpers against literal results, with no state shared between tests. Lengths and
 * positions count code points, except in cut_bytes, whose limit is in bytes. Bytes that are not
 * valid UTF-8 are either replaced by U+FFFD or dropped, depending on the helper. Case, white space
 * and digits follow Unicode, while the ascii_ helpers leave other letters alone.
 */
#include "core/text.h"

#include <gtest/gtest.h>

namespace ks2::core::text {
namespace {

TEST(Utf8, CountsAndCutsCodePoints) {
  const std::string s = "a\u00e9\u4e2d\U0001F600";  // 1 + 2 + 3 + 4 bytes
  EXPECT_EQ(s.size(), 10u);
  EXPECT_EQ(length(s), 4u);
  EXPECT_EQ(prefix(s, 2), "a\u00e9");
  // A count past the end gives the whole text.
  EXPECT_EQ(prefix(s, 10), s);
  EXPECT_EQ(substr(s, 2, 1), "\u4e2d");
  EXPECT_EQ(substr(s, 3), "\U0001F600");
  EXPECT_EQ(drop_last(s), "a\u00e9\u4e2d");
  EXPECT_EQ(drop_last(""), "");
}

TEST(Utf8, CutBytesNeverSplitsACharacter) {
  const std::string s = "ab\u4e2d\u4e2d";  // 2 + 3 + 3 bytes
  EXPECT_EQ(cut_bytes(s, 8), s);
  // Seven bytes would end inside the second three-byte character, so the cut falls back to 2 + 3 =
  // 5.
  EXPECT_EQ(cut_bytes(s, 7), "ab\u4e2d");
  EXPECT_EQ(cut_bytes(s, 5), "ab\u4e2d");
  EXPECT_EQ(cut_bytes(s, 4), "ab");
  EXPECT_EQ(cut_bytes(s, 0), "");
}

TEST(Utf8, Validity) {
  EXPECT_TRUE(valid_utf8("plain \u00e9\U0001F600"));
  EXPECT_FALSE(valid_utf8("\xff"));
  EXPECT_FALSE(valid_utf8("\xc0\xaf"));      // overlong
  EXPECT_FALSE(valid_utf8("\xed\xa0\x80"));  // surrogate
  EXPECT_FALSE(valid_utf8("\xe4\xb8"));      // truncated
  // The literal is split because \x takes as many hex digits as follow, and the b would be read as
  // one of them.
  EXPECT_EQ(to_u32("a\xff"
                   "b"),
            U"a\uFFFDb");
  EXPECT_EQ(length("a\xff"
                   "b"),
            3u);
  EXPECT_EQ(from_u32(U"\u4e2d\U0001F600"), "\u4e2d\U0001F600");
  EXPECT_EQ(to_valid_utf8("ok \u4e2d"), "ok \u4e2d");
  // The two bytes of the truncated character become a single U+FFFD, not one each.
  EXPECT_EQ(to_valid_utf8("a\xff"
                          "b\xe4\xb8"),
            "a\uFFFDb\uFFFD");
  EXPECT_TRUE(valid_utf8(to_valid_utf8("\xc0\xaf\xed\xa0\x80")));
  EXPECT_EQ(drop_invalid_utf8("a\xff"
                              "b\xe4\xb8"),
            "ab");
  EXPECT_EQ(drop_invalid_utf8("\xc0\xaf\u4e2d\xed\xa0\x80!"), "\u4e2d!");
  // A U+FFFD already in the text is a valid character and stays, so dropping cannot mean replacing
  // first and then deleting each U+FFFD.
  EXPECT_EQ(drop_invalid_utf8("\uFFFD ok"), "\uFFFD ok");
}

TEST(WhiteSpace, UnicodeAware) {
  EXPECT_EQ(strip(" \t\u3000x y\u00a0\n"), "x y");
  EXPECT_EQ(lstrip("\u2003 a "), "a ");
  EXPECT_EQ(rstrip(" a \u2028"), " a");
  // The separators U+001C to U+001F are stripped too, though Unicode's White_Space property leaves
  // them out.
  EXPECT_EQ(strip("\x1c"
                  "a"
                  "\x1f"),
            "a");
  EXPECT_EQ(strip(""), "");
  EXPECT_TRUE(is_space(U'\u0085'));
  EXPECT_FALSE(is_space(U'\u200b'));  // zero-width space is not white space
  EXPECT_EQ(split_ws("  a\u3000b  c "), (std::vector<std::string>{"a", "b", "c"}));
  // Unlike split_ws, split keeps the empty piece between two adjacent separators.
  EXPECT_EQ(split("a..b", "."), (std::vector<std::string>{"a", "", "b"}));
}

TEST(Case, FullUnicodeMapping) {
  // Mapping can lengthen a text: U+0130 becomes an i and a combining dot, and in the next line one
  // sharp s becomes SS.
  EXPECT_EQ(lower("ALICE \u00c9\u0130"), "alice \u00e9i\u0307");
  EXPECT_EQ(upper("stra\u00dfe"), "STRASSE");
  EXPECT_EQ(ascii_lower("AbC\u00c9"), "abc\u00c9");
  const std::string every_ascii = [] {
    std::string s;
    for (int c = 0; c < 0x80; ++c) s += static_cast<char>(c);
    return s;
  }();
  const std::string small = ascii_lower(every_ascii);
  // For pure ASCII the full mapping and the ASCII one must agree on each of the 128 characters,
  // NUL included.
  EXPECT_EQ(lower(every_ascii), small);
  const std::string capital = upper(every_ascii);
  for (std::size_t i = 0; i < every_ascii.size(); ++i) {
    const char c = every_ascii[i];
    EXPECT_EQ(capital[i], c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  EXPECT_EQ(lower("Zed \u00c9"), "zed \u00e9");  // one letter beyond ASCII: the whole mapping
  EXPECT_TRUE(iequals_ascii("BIN", "bin"));
  EXPECT_FALSE(iequals_ascii("bin", "bins"));
}

TEST(Categories, FromIcu) {
  EXPECT_EQ(category(U'A'), "Lu");
  EXPECT_EQ(category(U'\u4e2d'), "Lo");
  EXPECT_EQ(category(U'5'), "Nd");
  EXPECT_EQ(category(U' '), "Zs");
  EXPECT_EQ(category(U'\u200b'), "Cf");
  EXPECT_TRUE(is_alpha(U'\u00e9'));
  EXPECT_TRUE(is_digit(U'\u0663'));  // Arabic-Indic three
  EXPECT_EQ(digit_value(U'\u0663'), 3);
  EXPECT_EQ(digit_value(U'\uff17'), 7);  // full-width seven
  EXPECT_EQ(digit_value(U'9'), 9);
  EXPECT_EQ(digit_value(U'\u00b2'), -1);  // a superscript two is no decimal digit
  EXPECT_EQ(digit_value(U'x'), -1);
  EXPECT_TRUE(is_printable(U' '));
  // The ideographic space is a space separator like the plain blank, yet does not count as
  // printable.
  EXPECT_FALSE(is_printable(U'\u3000'));
  EXPECT_FALSE(is_printable(U'\n'));
}

TEST(Helpers, ReplaceJoinHex) {
  EXPECT_EQ(replace_all("a:b:c", ":", "%3A"), "a%3Ab%3Ac");
  EXPECT_EQ(join({"a", "b"}, ", "), "a, b");
  // The length is passed because the bytes start with a NUL, where a plain C string would end.
  EXPECT_EQ(hex(std::string("\x00\xff\x10", 3)), "00ff10");
}

TEST(JoinWords, OneBlankUnlessBothSidesWriteWordsTogether) {
  struct Case {
    const char* a;
    const char* b;
    const char* want;
  };
  // The characters that meet at the join decide: two Chinese names touch, but one beside a Latin
  // word gets a blank. An empty side adds none.
  const Case cases[] = {
      {"Oakport", "Tannery", "Oakport Tannery"},
      {"Chêneport", "Tannerie", "Chêneport Tannerie"},
      {"橡港", "制革坊", "橡港制革坊"},
      {"ひがし", "カフェ", "ひがしカフェ"},
      {"กรุง", "เทพ", "กรุงเทพ"},
      {"橡港", "Inn", "橡港 Inn"},
      {"Oak", "港", "Oak 港"},
      {"서울", "역", "서울 역"},  // Korean writes words apart
      {"橡港」", "「坊", "橡港」「坊"},
      {"", "Tannery", "Tannery"},
      {"Oakport", "", "Oakport"},
  };
  for (const Case& c : cases) EXPECT_EQ(join_words(c.a, c.b), c.want) << c.a << " + " << c.b;
}

TEST(Helpers, UnhexReadsOnlyWholeHexText) {
  EXPECT_EQ(unhex("00ff10"), std::string("\x00\xff\x10", 3));
  EXPECT_EQ(unhex("ABcd"), std::string("\xab\xcd"));
  // Empty input succeeds with an empty text, which differs from the failure the bad inputs give.
  EXPECT_EQ(unhex(""), std::string());
  for (const char* bad : {"0", "abc", "0g", " 00", "00 ", "+0"}) EXPECT_FALSE(unhex(bad)) << bad;
}

TEST(Helpers, GroupedDigits) {
  // The sign takes no place in a group of three. INT64_MIN has no positive counterpart in 64 bits,
  // so negating it as a signed value would overflow.
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0"},
      {999, "999"},
      {1000, "1,000"},
      {50000, "50,000"},
      {1234567, "1,234,567"},
      {-1000, "-1,000"},
      {INT64_MIN, "-9,223,372,036,854,775,808"},
  };
  for (const auto& [n, text] : cases) EXPECT_EQ(grouped(n), text);
}

}  // namespace
}  // namespace ks2::core::text
