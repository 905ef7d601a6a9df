/*
 * Runs posted functions and timers one at a time on a loop, driven either by hand with a settable
 * clock or by a thread that sleeps until work is due. Both loops take work out under their mutex
 * and run it unlocked, so a task may post or schedule more. A timer shares its done flag with its
 * handle, and that flag alone decides whether it fires. The threaded loop ends each batch with its
 * flushes and then passes the answers to a second thread.
 */
#include "server/loop.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iterator>

#include "core/audit.h"
#include "core/log.h"

namespace ks2::server {

std::int64_t Clock::seconds() const {
  // Floor, not a bare cast, which rounds toward zero: -0.5 gives -1 here, not 0.
  return static_cast<std::int64_t>(std::floor(now()));
}

double SystemClock::now() const {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

// The sign of `steps` is dropped: 5 and -5 both ask for nice -5.
bool raise_thread_priority(int steps) {
  // Reset on fork: a thread started from this one does not inherit the raise.
  const sched_param ordinary{};
  if (sched_setscheduler(0, SCHED_OTHER | SCHED_RESET_ON_FORK, &ordinary) != 0) return false;
  const auto self = static_cast<id_t>(syscall(SYS_gettid));
  return setpriority(PRIO_PROCESS, self, -std::abs(steps)) == 0;
}

// Only marks the timer: its entry stays queued until its time comes, when `fire` drops it. A
// function already started is neither stopped nor waited for.
void TimerHandle::cancel() {
  if (!state_) return;
  std::lock_guard lock(state_->mutex);
  state_->done = true;
}

bool TimerHandle::pending() const {
  if (!state_) return false;
  std::lock_guard lock(state_->mutex);
  return !state_->done;
}

TimerHandle EventLoop::call_later(double delay, std::function<void()> fn) {
  auto state = std::make_shared<TimerHandle::State>();
  schedule(clock().now() + std::max(0.0, delay), Timer{state, std::move(fn)});
  return TimerHandle(state);
}

void EventLoop::fire(Timer& timer) {
  {
    std::lock_guard lock(timer.state->mutex);
    if (timer.state->done) return;
    // Marked before the call, so a racing `cancel` either wins whole or comes too late, and
    // `pending` is already false inside the function.
    timer.state->done = true;
  }
  timer.fn();
}

void ManualLoop::post(std::function<void()> fn) {
  {
    std::lock_guard lock(mutex_);
    posted_.push_back(std::move(fn));
  }
  wake_.notify_all();
}

std::size_t ManualLoop::wait_posted(double timeout_seconds) {
  {
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, std::chrono::duration<double>(timeout_seconds), [this] { return !posted_.empty(); });
  }
  return run_posted();
}

// Repeats until nothing is posted, so what a function posts runs in the same call, and is counted.
std::size_t ManualLoop::run_posted() {
  std::size_t ran = 0;
  for (;;) {
    std::vector<std::function<void()>> batch;
    {
      std::lock_guard lock(mutex_);
      batch.swap(posted_);
    }
    if (batch.empty()) break;
    for (auto& fn : batch) {
      fn();
      ++ran;
    }
  }
  return ran;
}

void ManualLoop::schedule(double when, Timer timer) {
  timers_.emplace(when, std::move(timer));
}

// From 10, advance(5) fires a timer due at 12 with the clock reading 12; if that one calls
// call_later(1), the new timer fires at 13 in the same call. The clock ends at 15.
std::size_t ManualLoop::advance(double seconds) {
  const double end = clock_.now() + seconds;
  std::size_t fired = 0;
  run_posted();
  while (!timers_.empty() && timers_.begin()->first <= end) {
    auto node = timers_.extract(timers_.begin());
    // A timer already overdue must not turn the clock back.
    clock_.set(std::max(clock_.now(), node.key()));
    // Looked up before `fire`, which sets done either way; a cancelled timer is not counted.
    const bool live = node.mapped().state && [&] {
      std::lock_guard lock(node.mapped().state->mutex);
      return !node.mapped().state->done;
    }();
    fire(node.mapped());
    if (live) ++fired;
    run_posted();
  }
  clock_.set(end);
  return fired;
}

void ThreadLoop::post(std::function<void()> fn) {
  {
    std::lock_guard lock(mutex_);
    posted_.push_back(std::move(fn));
  }
  wake_.notify_all();
}

void ThreadLoop::schedule(double when, Timer timer) {
  {
    std::lock_guard lock(mutex_);
    timers_.emplace(when, std::move(timer));
  }
  wake_.notify_all();
}

void ThreadLoop::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
}

// The lists have no lock: `run` empties them on the loop's thread, so add to them from there.
void ThreadLoop::at_batch_end(AtEnd phase, std::function<void()> fn) {
  (phase == AtEnd::Flush ? flushes_ : answers_).push_back(std::move(fn));
}

namespace {

void guarded(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    core::log::get("ks2.loop")->error("a task of the event loop failed: {}", e.what());
  }
}

}  // namespace

void ThreadLoop::Releaser::start() {
  stopping_ = false;
  // Raised as the loop's thread is (raise_thread_priority), so that the threads it lets go
  // never wait on it longer than on the loop.
  errno = 0;
  // -1 is also a valid nice value, so errno tells a failure apart. Nice -5 gives 5 steps.
  const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
  const int raised = errno == 0 && nice < 0 ? -nice : 0;
  thread_ = std::thread([this, raised] {
    pthread_setname_np(pthread_self(), "loop-answers");
    if (raised > 0) raise_thread_priority(raised);
    run();
  });
}

void ThreadLoop::Releaser::hand(std::vector<std::function<void()>> answers) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    if (held_.empty()) {
      held_ = std::move(answers);
    } else {
      std::ranges::move(answers, std::back_inserter(held_));
    }
    // A busy thread looks at `held_` again under the mutex before it sleeps, so it needs no
    // wake-up.
    wake = !busy_;
  }
  if (wake) wake_.notify_one();
}

void ThreadLoop::Releaser::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void ThreadLoop::Releaser::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (held_.empty()) {
      // Reached only with `held_` empty, so answers handed over before the stop still run.
      if (stopping_) return;
      busy_ = false;
      wake_.wait(lock, [&] { return !held_.empty() || stopping_; });
      busy_ = true;
      continue;
    }
    std::vector<std::function<void()>> going = std::exchange(held_, {});
    lock.unlock();
    for (auto& fn : going) guarded(fn);
    going.clear();  // what the answers held goes here, off the loop
    lock.lock();
  }
}

void ThreadLoop::run() {
  runner_ = std::this_thread::get_id();
  releaser_.start();
  // The audit lines of the wake-up's changes put on disk before the changes are (an audit line
  // is never later on disk than the change it records), then the flushes, until none is left,
  // the lines they wrote, and then the answers, handed on.
  const auto batch_end = [&] {
    core::log::sync_audit();
    while (!flushes_.empty()) {
      // The list is taken out first, since a flush may add another while this one is walked.
      for (auto& fn : std::exchange(flushes_, {})) guarded(fn);
    }
    core::log::sync_audit();
    if (!answers_.empty()) releaser_.hand(std::exchange(answers_, {}));
  };
  std::unique_lock lock(mutex_);
  for (;;) {
    // Checked before taking work: what is still posted at a stop stays queued.
    if (stopping_) break;
    std::vector<std::function<void()>> batch;
    batch.swap(posted_);
    std::vector<Timer> due;
    const double now = clock_.now();
    while (!timers_.empty() && timers_.begin()->first <= now)
      due.push_back(timers_.extract(timers_.begin()).mapped());
    if (batch.empty() && due.empty()) {
      if (timers_.empty())
        wake_.wait(lock);
      else
        wake_.wait_for(lock, std::chrono::duration<double>(timers_.begin()->first - now));
      continue;
    }
    lock.unlock();
    for (auto& fn : batch) guarded(fn);
    // Posted functions ran first, so one that cancels a due timer still keeps it from firing.
    for (auto& t : due) guarded([&] { fire(t); });
    batch_end();
    lock.lock();
  }
  lock.unlock();
  batch_end();  // work the last batch left goes out before `run` returns
  // After the last `batch_end`, which may still hand it answers.
  releaser_.stop();
  lock.lock();
  // Cleared on the way out, not at the start, so a `stop` that comes before `run` still ends it.
  stopping_ = false;
  runner_ = std::thread::id{};
}

}  // namespace ks2::server
