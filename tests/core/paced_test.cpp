#include "core/paced.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/log.h"

namespace ks2::core::log {
namespace {

using namespace std::chrono_literals;

// Lines of many keys in one minute: each key writes its share at most, every stranger's
// together a share of their own, in lines and in bytes (an honest player's few lines go
// whole, lines of the longest a line is write their share of bytes), and what is held back is
// told at the next minute's first line and, once taken at a stop, counted whole.
TEST(Pacer, EachKeyWritesItsShareAndTheStrangersTogetherTheirs) {
  const struct Case {
    const char* name;
    int keys, lines;
    bool stranger;
    std::uint64_t written;
    std::uint64_t size = 0;  // each line's bytes (none: counted in lines alone)
  } cases[] = {
      {"one account past its share", 1, 100, false, PACED_LINES},
      {"many accounts, each within its share", 50, 30, false, 50 * 30},
      {"one stranger past its share", 1, 100, true, PACED_LINES},
      {"many strangers, each within its share", 50, 30, true, STRANGERS_LINES},
      {"many strangers, each past its share", 100, 100, true, STRANGERS_LINES},
      {"a player's few short lines", 1, 30, false, 30, 200},
      {"a player's share of ordinary lines", 1, 100, false, PACED_LINES, 300},
      {"a player's lines of the longest", 1, 100, false, PACED_BYTES / LINE_BYTES, LINE_BYTES},
      {"a stranger's lines of the longest", 1, 100, true, PACED_BYTES / LINE_BYTES, LINE_BYTES},
      {"many strangers' lines of the longest", 300, 4, true, STRANGERS_BYTES / LINE_BYTES, LINE_BYTES},
      {"a first line longer than the share", 1, 3, false, 1, 2 * PACED_BYTES},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pacer pacer;
    const Pacer::Clock::time_point t0{};
    std::uint64_t written = 0;
    for (int k = 0; k < c.keys; ++k) {
      const Paced::Mark mark{.key = "key " + std::to_string(k), .at = t0, .stranger = c.stranger};
      for (int i = 0; i < c.lines; ++i)
        written += pacer.let(mark, t0 + std::chrono::milliseconds(i), c.size) ? 1 : 0;
    }
    EXPECT_EQ(written, c.written);
    std::uint64_t held = 0;
    for (const auto& [key, n] : pacer.take_held()) held += n;
    EXPECT_EQ(held + written, static_cast<std::uint64_t>(c.keys * c.lines))
        << "every line written or counted";
    EXPECT_TRUE(pacer.take_held().empty()) << "a count is told once";
  }
}

TEST(Pacer, TheStrangersHeldBackAreToldByTheNextMinutesFirstLineAndHoldBackNoAccount) {
  Pacer pacer;
  const Pacer::Clock::time_point t0{};
  for (std::uint32_t k = 0; k < STRANGERS_LINES + 10; ++k)
    pacer.let({.key = "address " + std::to_string(k), .at = t0, .stranger = true}, t0);
  EXPECT_TRUE(pacer.let({.key = "account 7", .at = t0}, t0)) << "a player's line is its own share's";
  EXPECT_FALSE(pacer.let({.key = "address new", .at = t0, .stranger = true}, t0));
  const auto told = pacer.let({.key = "address later", .at = t0, .stranger = true}, t0 + 61s);
  ASSERT_TRUE(told);
  EXPECT_EQ(told->strangers, 11u);
  EXPECT_TRUE(pacer.take_held().empty());
}

}  // namespace
}  // namespace ks2::core::log
