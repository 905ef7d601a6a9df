// The frame clock: paces the main loop's passes and measures them.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The test switch of a development run: with KS2_TEST_FRAMES naming a folder (read once,
// at start-up; unset, empty or a player build: off) every pass of the loop steps the
// program's time by exactly STEP and never idles, the shared random generator starts from
// SEED, and the frames the program marks (mark, peak) are saved in that folder as
// <name>.png, so that a run against a server that plays the same each time draws the same
// pictures.
namespace testrun {

inline constexpr const char* ENV = "KS2_TEST_FRAMES";
inline constexpr double STEP = 1.0 / 60.0;
inline constexpr std::uint64_t SEED = 20260117;

// Reads the switch (the first call only) and answers its folder; nothing when off.
const std::optional<std::filesystem::path>& folder();
inline bool on() {
  return folder().has_value();
}
// The frame being made is to be saved as <name>.png: the first time `name` is marked only.
void mark(std::string_view name);
// The same each time `value` is above every value `name` had before: the file left is the
// frame of the highest value.
void peak(std::string_view name, double value);
// The names marked since the last take, in order (each once).
std::vector<std::string> take_marks();

namespace testing {
// Turns the switch on (a folder) or off, and forgets the marks and peaks.
void set_folder(std::optional<std::filesystem::path> folder);
}  // namespace testing

}  // namespace testrun

}  // namespace ks2::client
