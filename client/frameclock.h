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

}  // namespace ks2::client
