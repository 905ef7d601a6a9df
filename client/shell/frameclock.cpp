#include "client/shell/frameclock.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <set>
#include <thread>
#include <utility>

#include "client/platform/paths.h"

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

// Sleeps until the window system has an event waiting (left in the queue for the pump)
// or the time is up, whichever comes first.
void wait_event_us(std::uint64_t us) {
  const std::uint64_t ms = std::min<std::uint64_t>((us + 999) / 1000, std::numeric_limits<int>::max());
  SDL_WaitEventTimeout(nullptr, static_cast<int>(ms));
}

}  // namespace

FrameClock::FrameClock() : FrameClock(steady_us, sleep_us, wait_event_us) {}

FrameClock::FrameClock(NowUs now, SleepUs sleep, SleepUs wait)
    : now_(std::move(now)),
      sleep_(std::move(sleep)),
      wait_(wait ? std::move(wait) : sleep_),
      last_us_(now_()) {}

int FrameClock::tick(int fps, double idle) {
  std::uint64_t period = 0;
  if (fps > 0) period = (1000000 + static_cast<std::uint64_t>(fps) - 1) / static_cast<std::uint64_t>(fps);
  // Nothing due before `idle`: one wait, which an event ends early; the pace then holds
  // what is left of the pass's period (one sleep a pass, not a sleep and a wait).
  if (std::isfinite(idle) && idle * 1e6 > static_cast<double>(period)) {
    const std::uint64_t until = last_us_ + static_cast<std::uint64_t>(std::min(idle, 3600.0) * 1e6);
    if (const std::uint64_t now = now_(); now < until) wait_(until - now);
  }
  const std::uint64_t due = last_us_ + period;
  for (std::uint64_t now = now_(); now < due; now = now_()) sleep_(due - now);
  const std::uint64_t now = now_();
  // Whole milliseconds between the two ticks' millisecond marks, so nothing is lost.
  const int ms = static_cast<int>(now / 1000 - last_us_ / 1000);
  last_us_ = now;
  return ms;
}

LoopWaker::LoopWaker() {
  const Uint32 type = SDL_RegisterEvents(1);
  if (type != static_cast<Uint32>(-1)) type_ = type;
}

void LoopWaker::wake() {
  if (type_ == 0 || pending_.exchange(true)) return;
  std::lock_guard lock(mu_);
  if (!up_) return;
  SDL_Event e{};
  e.type = type_;
  if (SDL_PushEvent(&e) != 1) pending_.store(false);  // refused or filtered: try again next time
}

void LoopWaker::stop() {
  std::lock_guard lock(mu_);
  up_ = false;
}

namespace testrun {

namespace {

struct Marks {
  bool read = false;
  std::optional<std::filesystem::path> folder;
  std::set<std::string, std::less<>> seen;
  std::map<std::string, double, std::less<>> peaks;
  std::vector<std::string> due;
};
Marks& marks() {
  static Marks m;
  return m;
}

void due(Marks& m, std::string_view name) {
  if (std::find(m.due.begin(), m.due.end(), name) == m.due.end()) m.due.emplace_back(name);
}

}  // namespace

const std::optional<std::filesystem::path>& folder() {
  Marks& m = marks();
  if (!m.read) {
    m.read = true;
    // A test run's switch: a player build keeps its own clock and random source.
    if (const char* v = std::getenv(ENV); v && *v && !paths::player_build())
      m.folder = std::filesystem::path(v);
  }
  return m.folder;
}

void mark(std::string_view name) {
  if (!on()) return;
  Marks& m = marks();
  if (!m.seen.insert(std::string(name)).second) return;
  due(m, name);
}

void peak(std::string_view name, double value) {
  if (!on()) return;
  Marks& m = marks();
  const auto it = m.peaks.find(name);
  if (it != m.peaks.end() && value <= it->second) return;
  m.peaks[std::string(name)] = value;
  due(m, name);
}

std::vector<std::string> take_marks() {
  return std::exchange(marks().due, {});
}

namespace testing {
void set_folder(std::optional<std::filesystem::path> folder) {
  Marks& m = marks();
  m = Marks{};
  m.read = true;
  m.folder = std::move(folder);
}
}  // namespace testing

}  // namespace testrun

}  // namespace ks2::client
