/*
 * Paces a loop by sleeping until the next pass is due and reports the whole milliseconds between
 * passes, over a replaceable time source and sleep.
 */
#include "client/frameclock.h"

#include <chrono>
#include <thread>

namespace ks2::client {

namespace {

std::uint64_t steady_us() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

void sleep_us(std::uint64_t us) {
  std::this_thread::sleep_for(std::chrono::microseconds(us));
}

}  // namespace

FrameClock::FrameClock() : FrameClock(steady_us, sleep_us) {}

// The first reading calls the member now_, which must therefore stay declared before last_us_.
FrameClock::FrameClock(NowUs now, SleepUs sleep)
    : now_(std::move(now)), sleep_(std::move(sleep)), last_us_(now_()) {}

int FrameClock::tick(int fps) {
  if (fps > 0) {
    // Rounded up, so 60 fps waits 16667 microseconds, never slightly less.
    const std::uint64_t due =
        last_us_ + (1000000 + static_cast<std::uint64_t>(fps) - 1) / static_cast<std::uint64_t>(fps);
    // Reads the time again after each sleep, in case one ends early.
    for (std::uint64_t now = now_(); now < due; now = now_()) sleep_(due - now);
  }
  const std::uint64_t now = now_();
  // Whole milliseconds between the two ticks' millisecond marks, so nothing is lost.
  const int ms = static_cast<int>(now / 1000 - last_us_ / 1000);
  last_us_ = now;
  return ms;
}

}  // namespace ks2::client
