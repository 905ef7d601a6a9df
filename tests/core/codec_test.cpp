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
      {"abc", "abc"},
      {"\u4e2d\u6587", "\xd6\xd0\xce\xc4"},
      {"\u20ac", "\x80"},           // the euro sign has a one-byte code
      {"\u00b7", "\xa1\xa4"},       // middle dot
      {"\u3000", "\xa1\xa1"},       // ideographic space
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_gbk(c.utf8), c.gbk) << c.utf8;
    EXPECT_EQ(from_gbk(c.gbk), c.utf8) << c.utf8;
  }
}

TEST(Gbk, UnencodableCharacters) {
  EXPECT_THROW(to_gbk("a\U0001F600"), ValueError);
  EXPECT_FALSE(try_to_gbk("\U0001F600").has_value());
  EXPECT_EQ(to_gbk("a\U0001F600b", Errors::Replace), "a?b");
  EXPECT_EQ(to_gbk("a\U0001F600b", Errors::Ignore), "ab");
  EXPECT_THROW(to_gbk("a\xff"), ValueError);  // invalid UTF-8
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
