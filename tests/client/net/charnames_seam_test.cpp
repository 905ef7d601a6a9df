#include "client/net/charnames_seam.h"

#include <gtest/gtest.h>

namespace ks2::client::net::charnames_seam {
namespace {

using core::Bytes;

Bytes field(std::string_view text, std::size_t width) {
  Bytes b(text.begin(), text.end());
  b.resize(width, 0);
  return b;
}

TEST(NameField, EncodesGbkPaddedAndNeverCutsACharacter) {
  EXPECT_EQ(encode("Bob", 16), field("Bob", 16));
  EXPECT_EQ(encode("", 15, false), field("", 15));
  // Fifteen letters fill a 15-byte field without a NUL, but a 16-byte field with one.
  const std::string fifteen(15, 'q');
  EXPECT_EQ(encode(fifteen, 15, false), field(fifteen, 15));
  EXPECT_EQ(encode(fifteen + "r", 16, true), field(fifteen, 16));
  // "中" is D6 D0 in GBK; eight of them need 16 bytes: seven fit before the closing NUL.
  std::string zh;
  for (int i = 0; i < 8; ++i) zh += "\xe4\xb8\xad";
  const Bytes enc = encode(zh, 16, true);
  ASSERT_EQ(enc.size(), 16u);
  EXPECT_EQ(enc[0], 0xD6);
  EXPECT_EQ(enc[1], 0xD0);
  EXPECT_EQ(enc[14], 0);
  EXPECT_EQ(enc[15], 0);
  // A character GBK cannot hold becomes "?".
  EXPECT_EQ(encode("a\xf0\x9f\x98\x80"
                   "b",
                   8),
            field("a?b", 8));
}

TEST(NameField, DecodesUpToTheFirstNul) {
  EXPECT_EQ(decode(field("Bob", 12)), "Bob");
  const Bytes full = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l'};
  EXPECT_EQ(decode(full), "abcdefghijkl");
  const Bytes zh = {0xD6, 0xD0, 0x00, 'x'};
  EXPECT_EQ(decode(zh), "\xe4\xb8\xad");
  // A two-byte character cut by the field's end decodes as U+FFFD.
  const Bytes cut = {'a', 0xD6};
  EXPECT_EQ(decode(cut), "a\xef\xbf\xbd");
  EXPECT_EQ(decode(Bytes{}), "");
}

}  // namespace
}  // namespace ks2::client::net::charnames_seam
