#include "client/ui/dialog/markup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ks2::client::world::dialog {
namespace {

constexpr Colour W{224, 228, 224}, Y{247, 243, 0}, G{0, 247, 0}, R{247, 0, 0}, B{0, 120, 247},
    P{208, 128, 255}, O{255, 160, 40};

TEST(Markup, StyledRunsTable) {
  struct Case {
    std::string in;
    std::vector<StyledRun> out;
  };
  const std::vector<Case> cases{
      {"", {}},
      {"plain", {{"plain", W, false}}},
      {"#", {{"#", W, false}}},
      {"abc#", {{"abc#", W, false}}},
      {"Hello #46", {{"Hello #46", W, false}}},
      {"#x1", {{"#x1", W, false}}},
      {"#ya#Gb", {{"a", Y, false}, {"b", G, false}}},
      {"##R!", {{"#", W, false}, {"!", R, false}}},
      {"#Sa#Rb#Ec", {{"a", W, true}, {"b", R, true}, {"c", W, false}}},
      {"#Ya#Yb", {{"a", Y, false}, {"b", Y, false}}},
      {"#Ga#Bb#Nc", {{"a", G, false}, {"b", B, false}, {"c", W, false}}},
      {"#E#S#E", {}},
      {"#pPurple#oOrange", {{"Purple", P, false}, {"Orange", O, false}}},
      {"#W#Yx#w", {{"x", Y, false}}},
      // Non-ASCII text keeps its characters; a code letter after a CJK character works.
      {"\xE4\xBD\xA0#G\xE5\xA5\xBD", {{"\xE4\xBD\xA0", W, false}, {"\xE5\xA5\xBD", G, false}}},
      // `#` before a multi-byte character is text with it.
      {"#\xE4\xBD\xA0", {{"#\xE4\xBD\xA0", W, false}}},
      // The long s upper-cases to S: a blink code.
      {"#\xC5\xBFx", {{"x", W, true}}},
      // Bytes that are not UTF-8 stay as text and never form a code.
      {"a\xFF#Rb\xC3", {{"a\xFF", W, false}, {"b\xC3", R, false}}},
      {"\xC3#Y", {{"\xC3", W, false}}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_styled(c.in), c.out) << c.in;
}

TEST(Markup, ColouredRunsAndStrippedText) {
  EXPECT_EQ(parse_markup("#Sx#Sy"), (std::vector<ColouredRun>{{"x", W}, {"y", W}}));
  EXPECT_EQ(parse_markup("#YClose#E"), (std::vector<ColouredRun>{{"Close", Y}}));
  EXPECT_EQ(strip_markup("#YClose#E"), "Close");
  EXPECT_EQ(strip_markup("#Ya#Zb"), "a#Zb");
  EXPECT_EQ(strip_markup(""), "");
  EXPECT_EQ(DEFAULT_COLOR, W);
  EXPECT_EQ(*code_colour('O'), O);
  EXPECT_EQ(code_colour('S'), nullptr);
}

}  // namespace
}  // namespace ks2::client::world::dialog
