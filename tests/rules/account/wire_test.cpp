// The short strings of the account messages read back, whole or cut short.
#include "rules/account/wire.h"

#include <gtest/gtest.h>

namespace ks2::rules::account {
namespace {

TEST(AccountWire, UnpackStrs) {
  struct Case {
    core::Bytes body;
    std::size_t count;
    std::optional<std::vector<std::string>> want;
  };
  const Case cases[] = {
      {{}, 0, std::vector<std::string>{}},
      {{3, 'a', 'b', 'c'}, 1, std::vector<std::string>{"abc"}},
      {{3, 'a', 'b', 'c'}, 2, std::nullopt},
      {{5, 'a', 'b'}, 1, std::nullopt},
      {{2, 'a', 'b', 'c'}, 1, std::vector<std::string>{"ab"}},
      {{0}, 1, std::vector<std::string>{""}},
      {{}, 1, std::nullopt},
      {{1, 'x', 0, 2, 'y', 'z'}, 3, std::vector<std::string>{"x", "", "yz"}},
      {{1, 0xc3}, 1, std::vector<std::string>{"\xef\xbf\xbd"}},  // cut inside a character
      {{2, 0xc3, 0xa9}, 1, std::vector<std::string>{"\xc3\xa9"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(unpack_strs(c.body, c.count), c.want) << c.body.size() << "/" << c.count;
}

TEST(AccountWire, PackedStringsReadBack) {
  const std::string long_text(300, 'q');
  core::Bytes body = pack_str("Alice");
  const core::Bytes more = pack_str(long_text);
  body.insert(body.end(), more.begin(), more.end());
  const auto got = unpack_strs(body, 2);
  ASSERT_TRUE(got);
  EXPECT_EQ((*got)[0], "Alice");
  EXPECT_EQ((*got)[1], long_text.substr(0, 255));
}

}  // namespace
}  // namespace ks2::rules::account
