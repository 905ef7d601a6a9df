#include "core/line_limit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace ks2::core {
namespace {

using namespace std::chrono_literals;
using T = LineLimit::Clock::time_point;

TEST(LineLimit, OneLineAMinuteForAKeyWithTheCountHeldBack) {
  LineLimit limit(60s);
  const T t0{};
  EXPECT_EQ(limit.let("10.0.0.1", t0), std::optional<std::uint64_t>(0));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(limit.let("10.0.0.1", t0 + 10s), std::nullopt);
  // Another key is told at once, whatever the first holds back.
  EXPECT_EQ(limit.let("10.0.0.2", t0 + 10s), std::optional<std::uint64_t>(0));
  EXPECT_EQ(limit.let("10.0.0.1", t0 + 59s), std::nullopt);
  EXPECT_EQ(limit.let("10.0.0.1", t0 + 60s), std::optional<std::uint64_t>(6));
  EXPECT_EQ(limit.let("10.0.0.1", t0 + 121s), std::optional<std::uint64_t>(0));
}

// A burst of lines a minute for a key: the first `burst` at once, the rest held back and told
// by the first line of the next minute; the crowd past the bound keeps the same burst.
TEST(LineLimit, ABurstAMinuteForAKey) {
  LineLimit limit(60s, 1, 3);
  const T t0{};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(limit.let("a", t0 + 1s * i), std::optional<std::uint64_t>(0)) << i;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(limit.let("a", t0 + 10s), std::nullopt);
  EXPECT_EQ(limit.let("a", t0 + 60s), std::optional<std::uint64_t>(4));
  EXPECT_EQ(limit.let("a", t0 + 61s), std::optional<std::uint64_t>(0));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(limit.let("b", t0 + 62s)) << "the crowd's " << i;
  EXPECT_EQ(limit.let("c", t0 + 62s), std::nullopt);
}

TEST(LineLimit, KeysPastTheBoundShareOneCount) {
  LineLimit limit(60s, 2);
  const T t0{};
  EXPECT_TRUE(limit.let("a", t0));
  EXPECT_TRUE(limit.let("b", t0));
  EXPECT_EQ(limit.let("c", t0), std::optional<std::uint64_t>(0));  // the crowd's first line
  EXPECT_EQ(limit.let("d", t0 + 1s), std::nullopt);
  EXPECT_EQ(limit.let("e", t0 + 2s), std::nullopt);
  // Once a remembered key's minute is over and it holds nothing, a new key takes its place.
  EXPECT_EQ(limit.let("f", t0 + 61s), std::optional<std::uint64_t>(0));
}

// A budget of bytes beside the burst: a line goes while the minute's bytes with it stay within,
// the minute's first line goes whatever its size, and a short line may follow a long one held.
TEST(LineLimit, ABudgetOfBytesAMinuteForAKey) {
  LineLimit limit(60s, 4096, 40, 1000);
  const T t0{};
  EXPECT_EQ(limit.let("a", t0, 600), std::optional<std::uint64_t>(0));
  EXPECT_EQ(limit.let("a", t0 + 1s, 300), std::optional<std::uint64_t>(0));
  EXPECT_EQ(limit.let("a", t0 + 2s, 200), std::nullopt) << "1100 bytes in the minute";
  EXPECT_EQ(limit.let("a", t0 + 3s, 100), std::optional<std::uint64_t>(0)) << "1000 bytes: within";
  EXPECT_EQ(limit.let("a", t0 + 4s, 1), std::nullopt);
  EXPECT_EQ(limit.let("b", t0 + 4s, 5000), std::optional<std::uint64_t>(0)) << "a first line of any size";
  EXPECT_EQ(limit.let("b", t0 + 5s, 1), std::nullopt);
  EXPECT_EQ(limit.let("a", t0 + 60s, 5000), std::optional<std::uint64_t>(2)) << "the next minute tells";
  // Without a budget of bytes the size counts for nothing.
  LineLimit lines_only(60s, 4096, 3);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(lines_only.let("a", t0, 1u << 20)) << i;
  EXPECT_EQ(lines_only.let("a", t0, 1), std::nullopt);
}

}  // namespace
}  // namespace ks2::core
