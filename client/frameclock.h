// The frame clock: paces the main loop's passes and measures them.
#pragma once

#include <cstdint>
#include <functional>

namespace ks2::client {

class FrameClock {
 public:
  // A steadily rising time in microseconds, and a wait of so many microseconds.
  using NowUs = std::function<std::uint64_t()>;
  using SleepUs = std::function<void(std::uint64_t)>;

  // The monotonic clock of the machine.
  FrameClock();
  // Another time source (tests drive the loop with a clock of their own).
  FrameClock(NowUs now, SleepUs sleep);

  // Waits as long as needed for passes to come no faster than `fps` a second (1/fps
  // seconds after the previous tick), then answers the whole milliseconds since the
  // previous tick. The fractions are carried: the answers of a run add up to its time.
  int tick(int fps);

 private:
  NowUs now_;
  SleepUs sleep_;
  std::uint64_t last_us_;
};

}  // namespace ks2::client
