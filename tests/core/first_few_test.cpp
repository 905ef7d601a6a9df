// The list one log line names: the first few, each cut at a whole character, and a count
// of the rest.
#include "core/first_few.h"

#include <gtest/gtest.h>

namespace ks2::core {
namespace {

TEST(FirstFew, NamesTheFirstAndCountsTheRest) {
  const struct {
    std::vector<std::string> parts;
    std::size_t named, bytes;
    std::string out;
  } cases[] = {
      {{}, 5, 160, ""},
      {{"a", "b"}, 5, 160, "a; b"},
      {{"a", "b", "c"}, 2, 160, "a; b; and 1 more"},
      {{"abcdef", "x"}, 5, 3, "abc...; x"},
      {{"\xC3\xA9\xC3\xA9"}, 5, 3, "\xC3\xA9..."},
      {std::vector<std::string>(9, "r"), 5, 160, "r; r; r; r; r; and 4 more"},
  };
  for (const auto& c : cases) EXPECT_EQ(first_few(c.parts, c.named, c.bytes), c.out) << c.out;
}

}  // namespace
}  // namespace ks2::core
