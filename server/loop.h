// The server's event loop, as the server-side rules see it: work posted to run on the loop
// thread, timers that can be cancelled, and the clock they run on. `ManualLoop` runs nothing
// by itself: a test posts, moves its fake clock and runs what is due, in order.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "core/seam.h"

namespace ks2::server {

// The wall clock: Unix seconds with their fraction.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual double now() const = 0;
  // Whole Unix seconds, the fraction dropped.
  std::int64_t seconds() const;
};

class SystemClock final : public Clock {
 public:
  double now() const override;
};

// A clock that only moves when told to.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(double start = 1'700'000'000.0) : now_(start) {}
  double now() const override { return now_; }
  KS2_TEST_SEAM void set(double t) { now_ = t; }
  KS2_TEST_SEAM void advance(double seconds) { now_ += seconds; }

 private:
  double now_;
};

// A pending timer. Cancelling one that fired or was cancelled already does nothing; the
// handle may outlive the loop.
class TimerHandle {
 public:
  TimerHandle() = default;
  void cancel();
  // True until the timer fires or is cancelled.
  bool pending() const;

 private:
  friend class EventLoop;
  struct State {
    std::mutex mutex;
    bool done = false;
  };
  explicit TimerHandle(std::shared_ptr<State> s) : state_(std::move(s)) {}
  std::shared_ptr<State> state_;
};

class EventLoop {
 public:
  virtual ~EventLoop() = default;
  // Runs `fn` on the loop thread, after what was posted before it. Safe from any thread.
  virtual void post(std::function<void()> fn) = 0;
  // Runs `fn` on the loop thread `delay` seconds from now (at once for 0 or less), unless
  // the handle is cancelled first. Safe from any thread.
  TimerHandle call_later(double delay, std::function<void()> fn);
  // True on the thread that runs the loop's work.
  virtual bool in_loop() const = 0;
  virtual const Clock& clock() const = 0;

  // The end of a wake-up: a loop that batches (`batches()`) runs what a piece of its work
  // leaves here once every piece that wake-up took is done, before it waits again; the
  // `Flush` work first (a store's one journal append for the whole batch), then the
  // `Answer` work (the answers the batch's work let go, so that none goes out before what
  // it answers for is written). Flush work left while the flushes run goes with them. A
  // loop that does not batch runs `fn` at once. Loop thread only.
  //
  // `Answer` work only lets waiting threads go (a promise kept): it may run on a thread
  // other than the loop's, in the order it was left, and touches nothing of the loop's.
  enum class AtEnd { Flush, Answer };
  virtual bool batches() const { return false; }
  virtual void at_batch_end(AtEnd, std::function<void()> fn) { fn(); }

 protected:
  struct Timer {
    std::shared_ptr<TimerHandle::State> state;
    std::function<void()> fn;
  };
  // Keeps `timer` to run at `when` (the clock's time).
  virtual void schedule(double when, Timer timer) = 0;
  // Runs `timer` unless it was cancelled; marks it done.
  static void fire(Timer& timer);
};

// The loop of the tests, on a fake clock: its work runs on the thread that made it, when
// that thread asks; other threads (the hashing workers) may post to it.
class ManualLoop final : public EventLoop {
 public:
  explicit ManualLoop(double start = 1'700'000'000.0) : clock_(start), owner_(std::this_thread::get_id()) {}
  void post(std::function<void()> fn) override;
  bool in_loop() const override { return std::this_thread::get_id() == owner_; }
  const Clock& clock() const override { return clock_; }
  KS2_TEST_SEAM FakeClock& fake_clock() { return clock_; }

  // Runs the posted work (and what that posts) until none is left; returns how many ran.
  KS2_TEST_SEAM std::size_t run_posted();
  // Waits up to `timeout_seconds` of real time for posted work, then runs it; returns how
  // many ran (0 when the wait ran out).
  KS2_TEST_SEAM std::size_t wait_posted(double timeout_seconds = 30.0);
  // Moves the clock forward by `seconds`, firing every timer that falls due on the way in
  // the order of their times, each with the clock set to its time, the posted work run
  // after each. Returns how many timers fired.
  KS2_TEST_SEAM std::size_t advance(double seconds);
  // Timers waiting (cancelled ones included until their time comes).
  KS2_TEST_SEAM std::size_t timers() const { return timers_.size(); }

 private:
  void schedule(double when, Timer timer) override;

  FakeClock clock_;
  std::thread::id owner_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<std::function<void()>> posted_;
  std::multimap<double, Timer> timers_;
};

// Raises the calling thread `steps` nice steps above the ordinary priority, so that the
// many threads that wait on it (a connection each, and the players of a load test in the
// same process) never keep it from running while they are busy; the threads it starts from
// then on (a store's writer, the hashing pool) start at the ordinary priority. False when
// the system does not allow it (no right to raise a priority): it runs as it was.
bool raise_thread_priority(int steps);

// The server's own loop on the system clock: `run` serves posted work and due timers on
// the calling thread until `stop`. A throw from one piece of work is logged and the loop
// goes on.
class ThreadLoop final : public EventLoop {
 public:
  void post(std::function<void()> fn) override;
  bool in_loop() const override { return runner_.load() == std::this_thread::get_id(); }
  const Clock& clock() const override { return clock_; }
  bool batches() const override { return true; }
  void at_batch_end(AtEnd phase, std::function<void()> fn) override;
  void run();
  // Makes `run` return once the work in hand is done. Safe from any thread.
  void stop();

 private:
  void schedule(double when, Timer timer) override;

  SystemClock clock_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<std::function<void()>> posted_;
  std::multimap<double, Timer> timers_;
  bool stopping_ = false;
  std::atomic<std::thread::id> runner_{};
  // The wake-up's end work (loop thread only).
  std::vector<std::function<void()>> flushes_, answers_;

  // Lets the answers go on a thread of its own while `run` runs: each one wakes a waiting
  // thread, and on a busy loop those wakes cost more than the work they answer for. One
  // hand-over a wake-up, and no wake at all while it is still busy with the last one's.
  class Releaser {
   public:
    // Starts its thread at the calling thread's priority.
    void start();
    void hand(std::vector<std::function<void()>> answers);
    // Lets what it holds go and ends its thread.
    void stop();

   private:
    void run();
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<std::function<void()>> held_;
    bool busy_ = false;  // its thread is letting answers go, and looks again before it waits
    bool stopping_ = false;
    std::thread thread_;
  };
  Releaser releaser_;
};

}  // namespace ks2::server
