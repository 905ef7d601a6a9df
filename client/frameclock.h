// The frame clock: paces the main loop's passes and measures them.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

namespace ks2::client {

class FrameClock {
 public:
  // A steadily rising time in microseconds, and a wait of so many microseconds.
  using NowUs = std::function<std::uint64_t()>;
  using SleepUs = std::function<void(std::uint64_t)>;

  // The monotonic clock of the machine; idle waits end early on the window system's
  // next event (SDL_WaitEventTimeout).
  FrameClock();
  // Another time source (tests drive the loop with a clock of their own); `wait` is the
  // idle wait, which may end early (by default `sleep`, which never does).
  FrameClock(NowUs now, SleepUs sleep, SleepUs wait = nullptr);

  // Waits as long as needed for passes to come no faster than `fps` a second (1/fps
  // seconds after the previous tick); then, when nothing is due for `idle` seconds after
  // the previous tick, waits on until then or until an event comes. Answers the whole
  // milliseconds since the previous tick. The fractions are carried: the answers of a
  // run add up to its time.
  int tick(int fps, double idle = 0.0);

 private:
  NowUs now_;
  SleepUs sleep_;
  SleepUs wait_;
  std::uint64_t last_us_;
};

// Ends the loop's idle wait from another thread (the connection's reader and connect
// threads): it puts one event of a type of its own on the window system's queue, at most
// one at a time until the loop says it looked, and none once the queue is shut down.
// Every member is safe from any thread.
class LoopWaker {
 public:
  // Registers the event type; a waker without one (SDL has none left) never wakes.
  LoopWaker();
  // Something arrived for the main thread.
  void wake();
  // The loop is about to look at what arrived: the next wake posts again. Called before
  // the look, so that nothing arriving after it goes unannounced.
  void taken() { pending_.store(false); }
  // The window system's queue is going away: no event is posted from now on.
  void stop();
  // The event type the waker posts (0 for none), which the loop drops unseen.
  std::uint32_t type() const { return type_; }

 private:
  std::uint32_t type_ = 0;
  std::atomic<bool> pending_{false};
  std::mutex mu_;  // held while posting, so that stop() waits for a post under way
  bool up_ = true;
};

}  // namespace ks2::client
