/*
 * Exercises a list bounded both by entry count and by total bytes. A push drops entries from the
 * front until the new one fits and returns how many were lost, while fits answers beforehand
 * whether anything would be. The byte total has to follow every push, replacement and removal,
 * because later drops are decided from it.
 */
#include "core/capped_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ks2::core {
namespace {

struct Body {
  std::string text;
  friend bool operator==(const Body&, const Body&) = default;
};
// Gives Body its cost in the byte budget: the text length alone, so the sums in these tests can be
// done by hand.
std::size_t entry_bytes(const Body& b) {
  return b.text.size();
}

TEST(CappedList, DropsTheOldestPastTheCountCap) {
  CappedList<int, 3, 1000> list;
  std::size_t dropped = 0;
  // Pushing 4 drops 1 and pushing 5 drops 2, hence two dropped in total.
  for (int i = 1; i <= 5; ++i) dropped += list.push(i);
  EXPECT_EQ(dropped, 2u);
  EXPECT_EQ(list, (std::vector<int>{3, 4, 5}));
  EXPECT_EQ(list.front(), 3);
  EXPECT_EQ(list.back(), 5);
  EXPECT_EQ(list.bytes(), 3 * sizeof(int));
}

TEST(CappedList, FitsSaysWhetherMoreWouldBeHeldWithNothingDropped) {
  CappedList<Body, 3, 10> list;
  EXPECT_TRUE(list.fits(3, 10));
  EXPECT_FALSE(list.fits(4, 0));
  EXPECT_FALSE(list.fits(1, 11));
  list.push({"aaaa"});
  list.push({"bb"});
  // Six bytes are held, so four more reach the limit of 10 exactly and a fifth would pass it.
  EXPECT_TRUE(list.fits(1, 4));
  EXPECT_FALSE(list.fits(1, 5));  // past the bytes
  EXPECT_FALSE(list.fits(2, 0));  // past the count
  list.push({"cccc"});
  EXPECT_TRUE(list.fits(0, 0));
  EXPECT_FALSE(list.fits(1, 0));
  list.push({"d"});  // the oldest dropped: fits said so
  EXPECT_EQ(list, (std::vector<Body>{{"bb"}, {"cccc"}, {"d"}}));
}

TEST(CappedList, DropsTheOldestPastTheByteBudget) {
  CappedList<Body, 100, 10> list;
  EXPECT_EQ(list.push({"aaaa"}), 0u);
  EXPECT_EQ(list.push({"bbbb"}), 0u);
  EXPECT_EQ(list.push({"cc"}), 0u);  // exactly 10
  EXPECT_EQ(list.bytes(), 10u);
  // 10 + 3 is over the budget; losing "aaaa" brings it to 9, so one drop is enough.
  EXPECT_EQ(list.push({"ddd"}), 1u);  // the oldest goes first
  EXPECT_EQ(list, (std::vector<Body>{{"bbbb"}, {"cc"}, {"ddd"}}));
  // The returned 1 counts the refused entry itself; the three already held stay.
  EXPECT_EQ(list.push({"eeeeeeeeeee"}), 1u);  // larger than the whole budget: not kept
  EXPECT_EQ(list.size(), 3u);
  // Ten bytes fit only in an empty list, so all three entries, 9 bytes in total, have to go.
  EXPECT_EQ(list.push({"ffffffffff"}), 3u);  // the whole budget
  EXPECT_EQ(list, (std::vector<Body>{{"ffffffffff"}}));
  EXPECT_EQ(list.set(0, Body{"g"}), 0u);
  EXPECT_EQ(list.bytes(), 1u);
  EXPECT_EQ(list.take_all(), (std::vector<Body>{{"g"}}));
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(list.bytes(), 0u);
  // Taking the oldest gives its bytes back to the budget.
  list.push({"hhh"});
  list.push({"ii"});
  EXPECT_EQ(list.take_front(), (Body{"hhh"}));
  EXPECT_EQ(list.bytes(), 2u);
  EXPECT_EQ(list.take_front(), (Body{"ii"}));
  EXPECT_EQ(list.bytes(), 0u);
  EXPECT_EQ(list.take_front(), std::nullopt);
}

TEST(CappedList, TextsAndByteStringsCountTheirLength) {
  // A string costs its object size plus its length, so this budget holds exactly three strings of
  // 10 characters.
  CappedList<std::string, 10, 3 * sizeof(std::string) + 30> texts;
  for (int i = 0; i < 5; ++i) texts.push(std::string(10, 'x'));
  EXPECT_EQ(texts.size(), 3u);
  CappedList<std::vector<std::uint8_t>, 1000, 1 << 20> bodies;
  for (int i = 0; i < 1000; ++i) bodies.push(std::vector<std::uint8_t>(65000, 1));
  EXPECT_LE(bodies.bytes(), std::size_t{1} << 20);
  // Where a vector object takes 24 bytes, each entry costs 65024, and 16 of them fit in 1048576.
  EXPECT_EQ(bodies.size(), (std::size_t{1} << 20) / (65000 + sizeof(std::vector<std::uint8_t>)));
}

}  // namespace
}  // namespace ks2::core
