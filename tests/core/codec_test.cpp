#include "core/codec.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "core/text.h"

namespace ks2::core::codec {
namespace {

TEST(Gbk, RoundTripsNamesAndOddCorners) {
  struct Case {
    const char* utf8;
    std::string gbk;
  };
  const Case cases[] = {
      {"abc", "abc"},         {"\u4e2d\u6587", "\xd6\xd0\xce\xc4"},
      {"\u00b7", "\xa1\xa4"},  // middle dot (GBK, not GB2312's katakana dot)
      {"\u2014", "\xa1\xaa"},  // em dash
      {"\u2015", "\xa8\x44"},  // horizontal bar
      {"\u9fa5", "\xfd\x9b"},  // the last unified ideograph a name may hold
      {"\u4e02", "\x81\x40"},  // the first GBK code
      {"\u3000", "\xa1\xa1"},  // ideographic space
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_gbk(c.utf8), c.gbk) << c.utf8;
    EXPECT_EQ(from_gbk(c.gbk), c.utf8) << c.utf8;
  }
}

TEST(Gbk, UnencodableCharacters) {
  EXPECT_THROW(to_gbk("a\U0001F600"), ValueError);
  EXPECT_THROW(to_gbk("\U0001F600"), ValueError);
  EXPECT_EQ(to_gbk("a\U0001F600b", Errors::Replace), "a?b");
  EXPECT_EQ(to_gbk("a\U0001F600b", Errors::Ignore), "ab");
  EXPECT_THROW(to_gbk("a\xff"), ValueError);  // invalid UTF-8
}

TEST(Gbk, CodePage936ExtrasAreNotGbk) {
  // The euro sign, U+F8F5 and the user-defined areas are code page 936's, not GBK's.
  for (const char* c : {"\u20ac", "\uf8f5", "\ue000", "\ue4c5", "\u30fb"}) {
    EXPECT_THROW(to_gbk(c), ValueError) << c;
    EXPECT_EQ(to_gbk(std::string("a") + c + "b", Errors::Replace), "a?b") << c;
  }
  struct Case {
    std::string gbk;
    const char* utf8;
  };
  const Case cases[] = {
      {"\x80", "\uFFFD"},  // the single byte 0x80 is no character
      {"\xff", "\uFFFD"},
      {"a\x80"
       "b",
       "a\uFFFD"
       "b"},
      {"\xaa\xa1", "\uFFFD\uFFFD"},  // a user-defined code: each byte bad on its own
      {"\xa2\xe3", "\uFFFD\uFFFD"},  // GB18030's euro is not GBK either
      {"\xd6"
       "1",
       "\uFFFD"
       "1"},  // a lead byte before an ASCII byte that is no trail byte
      {"\xd6"
       "a",
       "\u8b05"},                        // ... while 0x40-0x7E are trail bytes
      {"\x81\x7f", "\uFFFD\x7f"},        // 0x7F is no trail byte
      {"\xa1\x81\x40", "\uFFFD\u4e02"},  // a user-defined pair: resumes at its trail byte
  };
  for (const auto& c : cases) EXPECT_EQ(from_gbk(c.gbk), c.utf8) << text::hex(c.gbk);
  EXPECT_THROW(from_gbk("\x80", Errors::Strict), DecodeError);
  EXPECT_EQ(from_gbk("a\x80\xd6\xd0", Errors::Ignore), "a\u4e2d");
}

TEST(Gbk, BadBytesDecode) {
  EXPECT_EQ(from_gbk("a\xd6"), "a\uFFFD");  // a lead byte cut off
  EXPECT_THROW(from_gbk("a\xd6", Errors::Strict), DecodeError);
  EXPECT_EQ(from_gbk("a\xd6", Errors::Ignore), "a");
}

TEST(Latin1, BothWays) {
  EXPECT_EQ(from_latin1("caf\xe9"), "caf\u00e9");
  EXPECT_EQ(to_latin1("caf\u00e9"), "caf\xe9");
  EXPECT_THROW(to_latin1("\u4e2d"), ValueError);
  EXPECT_EQ(to_latin1("a\u4e2d", Errors::Replace), "a?");
}

TEST(Ascii, OneQuestionMarkPerCharacter) {
  EXPECT_EQ(to_ascii("Fl\u00e4mme \u706b!"), "Fl?mme ?!");
  EXPECT_EQ(to_ascii("a\xff"
                     "b"),
            "a?b");  // a bad byte is one character too
  EXPECT_EQ(to_ascii("a\u00e4", Errors::Ignore), "a");
  EXPECT_THROW(to_ascii("a\u00e4", Errors::Strict), ValueError);
  EXPECT_THROW(to_ascii("a\xff", Errors::Strict), ValueError);
  EXPECT_EQ(to_ascii("plain"), "plain");
}

TEST(Cp437, EveryByteConverts) {
  EXPECT_EQ(from_cp437("npc/a.mda"), "npc/a.mda");
  EXPECT_EQ(from_cp437("caf\x82"), "caf\u00e9");  // 0x82 is e acute
  EXPECT_EQ(from_cp437("\xe1\xff"), "\u00df\u00a0");
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(text::length(from_cp437(all)), 256u);
}

}  // namespace
}  // namespace ks2::core::codec
