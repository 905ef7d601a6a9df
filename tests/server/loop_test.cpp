// The manual loop: posted work in order, timers on the fake clock, cancelling, and work
// posted from another thread; the served loop's wake-up and its end; the secure source's
// unbiased draws.
#include "server/loop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/audit.h"
#include "core/log.h"
#include "server/random.h"
#include "tests/support/temp_dir.h"

namespace ks2::server {
namespace {

TEST(ManualLoop, TimersFireInTimeOrderOnTheFakeClockAndCancelledOnesNever) {
  ManualLoop loop(1000.0);
  std::string seen;
  loop.call_later(3.0, [&] { seen += "c@" + std::to_string(loop.clock().seconds()) + " "; });
  TimerHandle b = loop.call_later(2.0, [&] { seen += "b "; });
  loop.call_later(1.0, [&] {
    seen += "a ";
    loop.post([&] { seen += "posted-by-a "; });
  });
  loop.call_later(0.0, [&] { seen += "now "; });
  EXPECT_TRUE(b.pending());
  b.cancel();
  b.cancel();  // twice is harmless
  EXPECT_FALSE(b.pending());
  EXPECT_EQ(loop.advance(0.5), 1u);
  EXPECT_EQ(seen, "now ");
  EXPECT_EQ(loop.advance(10.0), 2u);
  EXPECT_EQ(seen, "now a posted-by-a c@1003 ");
  EXPECT_DOUBLE_EQ(loop.clock().now(), 1010.5);
  EXPECT_EQ(loop.timers(), 0u);
}

TEST(ManualLoop, WorkPostedFromAnotherThreadRunsOnTheLoopThread) {
  ManualLoop loop;
  std::thread::id ran_on;
  bool in_loop_there = true;
  std::jthread other([&] {
    in_loop_there = loop.in_loop();
    loop.post([&] { ran_on = std::this_thread::get_id(); });
  });
  EXPECT_EQ(loop.wait_posted(), 1u);
  other.join();
  EXPECT_FALSE(in_loop_there);
  EXPECT_TRUE(loop.in_loop());
  EXPECT_EQ(ran_on, std::this_thread::get_id());
}

TEST(ThreadLoop, ServesPostsAndTimersUntilStopped) {
  ThreadLoop loop;
  std::mutex m;
  std::vector<std::string> seen;
  const auto note = [&](std::string s) {
    std::lock_guard lock(m);
    seen.push_back(std::move(s));
  };
  std::jthread runner([&] { loop.run(); });
  loop.post([&] { note(loop.in_loop() ? "posted on the loop" : "posted elsewhere"); });
  loop.post([] { throw std::runtime_error("one bad task"); });
  TimerHandle dropped = loop.call_later(0.02, [&] { note("cancelled"); });
  dropped.cancel();
  loop.call_later(0.05, [&] {
    note("timer");
    loop.stop();
  });
  runner.join();
  EXPECT_EQ(seen, (std::vector<std::string>{"posted on the loop", "timer"}));
  EXPECT_FALSE(loop.in_loop());
}

TEST(ThreadLoop, AWakeUpsWorkGoesFirstThenItsFlushesThenItsAnswers) {
  ThreadLoop loop;
  std::vector<std::string> seen;  // loop thread only until the runner is joined
  // Posted before the loop runs: its first wake-up takes them all.
  for (const char* name : {"a", "b"}) {
    loop.post([&, name] {
      seen.push_back(std::string("work ") + name);
      loop.at_batch_end(EventLoop::AtEnd::Answer,
                        [&, name] { seen.push_back(std::string("answer ") + name); });
      loop.at_batch_end(EventLoop::AtEnd::Flush, [&, name] {
        seen.push_back(std::string("flush ") + name);
        // A flush that leaves more is still flushed before any answer goes.
        loop.at_batch_end(EventLoop::AtEnd::Flush, [&] { seen.push_back("flush again"); });
      });
    });
  }
  loop.post([&] { loop.stop(); });  // the wake-up's end still runs
  std::jthread runner([&] { loop.run(); });
  runner.join();
  EXPECT_EQ(seen, (std::vector<std::string>{"work a", "work b", "flush a", "flush b", "flush again",
                                            "flush again", "answer a", "answer b"}));
  EXPECT_FALSE(ManualLoop().batches());  // the manual loop runs that work at once
}

// The audit lines a wake-up's work wrote (the lines of the changes it made) are on disk before
// its flushes write the changes, and so before any answer of that wake-up is let go.
TEST(ThreadLoop, AWakeUpsAuditLinesAreSyncedBeforeItsChangesAndItsAnswers) {
  test::TempDir tmp;
  core::log::audit_to_file(tmp / "audit.log", 0, 0);
  ThreadLoop loop;
  std::vector<core::log::AuditCounts> at_flushes;  // loop thread only until the runner is joined
  std::vector<core::log::AuditCounts> at_answers;
  std::mutex mu;
  for (int i = 0; i < 3; ++i) {
    loop.post([&, i] {
      core::log::audit("ks2.test")->info("change {} made", i);
      loop.at_batch_end(EventLoop::AtEnd::Flush, [&] { at_flushes.push_back(core::log::audit_counts()); });
      loop.at_batch_end(EventLoop::AtEnd::Answer, [&] {
        const std::lock_guard lock(mu);
        at_answers.push_back(core::log::audit_counts());
      });
    });
  }
  loop.post([&] { loop.stop(); });
  std::jthread runner([&] { loop.run(); });
  runner.join();
  core::log::stop_audit_file();
  ASSERT_EQ(at_flushes.size(), 3u);
  ASSERT_EQ(at_answers.size(), 3u);
  for (const core::log::AuditCounts& c : at_flushes) {
    EXPECT_EQ(c.written, 3u);
    EXPECT_EQ(c.synced, c.written) << "a change was written before its line was on disk";
  }
  for (const core::log::AuditCounts& c : at_answers) {
    EXPECT_EQ(c.written, 3u);
    EXPECT_EQ(c.synced, c.written) << "an answer went out before its change's line was on disk";
  }
}

TEST(ThreadLoop, AnAnswerLetGoNeverHoldsTheLoop) {
  // The answer waits for work of the loop's next wake-up: were the answers let go on the
  // loop's own thread, it would wait in vain.
  ThreadLoop loop;
  std::promise<void> later_ran;
  std::future<void> later = later_ran.get_future();
  bool waited = false;
  std::thread::id loop_thread, answer_thread;
  loop.post([&] {
    loop_thread = std::this_thread::get_id();
    loop.post([&] { later_ran.set_value(); });  // the next wake-up's
    loop.at_batch_end(EventLoop::AtEnd::Answer, [&] {
      answer_thread = std::this_thread::get_id();
      waited = later.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
      loop.post([&] { loop.stop(); });
    });
  });
  std::jthread runner([&] { loop.run(); });
  runner.join();  // every answer left is let go before `run` returns
  EXPECT_TRUE(waited);
  EXPECT_NE(answer_thread, loop_thread);
}

// Hands out the given 64-bit draws, little-endian.
class Draws final : public SecureRandom {
 public:
  explicit Draws(std::vector<std::uint64_t> v) : v_(std::move(v)) {}
  std::string bytes(std::size_t n) override {
    std::string out(n, '\0');
    const std::uint64_t x = v_.at(i_++);
    for (std::size_t k = 0; k < n && k < 8; ++k) out[k] = static_cast<char>(x >> (8 * k));
    return out;
  }
  std::size_t used() const { return i_; }

 private:
  std::vector<std::uint64_t> v_;
  std::size_t i_ = 0;
};

TEST(SecureRandom, DrawsAtTheBiasedTopOfTheRangeAreDrawnAgain) {
  // 2^64 mod 1,000,000 = 551,616: the top 551,616 values are refused.
  struct Case {
    std::vector<std::uint64_t> draws;
    std::uint64_t want;
    std::size_t used;
  };
  const Case cases[] = {
      {{1'234'567}, 234'567, 1},
      {{UINT64_MAX, UINT64_MAX - 551'615, 42}, 42, 3},
      {{UINT64_MAX - 551'616}, (UINT64_MAX - 551'616) % 1'000'000, 1},  // the last value kept
  };
  for (const Case& c : cases) {
    Draws r(c.draws);
    EXPECT_EQ(r.below(1'000'000), c.want);
    EXPECT_EQ(r.used(), c.used);
  }
  Draws pow2({UINT64_MAX});
  EXPECT_EQ(pow2.below(1024), 1023u) << "a power of two refuses nothing";
  SecureRandom real;
  EXPECT_LT(real.below(6), 6u);
  EXPECT_EQ(real.bytes(16).size(), 16u);
}

}  // namespace
}  // namespace ks2::server
