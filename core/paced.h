// The log lines of one peer's requests kept to a few KiB a minute, whatever it sends.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "core/seam.h"

namespace ks2::core::log {

// While a `Paced` lives on a thread, every line any logger writes on that thread is counted
// for its key (such as the player whose request is being served): at most PACED_LINES lines
// a minute for a key are written, the rest are held back and counted, and the next line let
// through for the key tells how many were. So whatever a peer sends, the lines it makes stay
// a few KiB a minute. At most 4096 keys are remembered (then they share one count). Scopes
// nest: the inner one's key counts while it lives.
inline constexpr std::uint32_t PACED_LINES = 40;
class Paced {
 public:
  using Clock = std::chrono::steady_clock;
  // What a scope counts by: its key, and the moment its lines count at (nothing: each line's
  // own on the steady clock), such as the server's clock at the request.
  struct Mark {
    std::string key;
    std::optional<Clock::time_point> at;
  };
  explicit Paced(std::string key, std::optional<Clock::time_point> at = std::nullopt);
  // The scope `mark` carried on to another thread (a call on the loop's); none when its key
  // is empty.
  explicit Paced(Mark mark);
  ~Paced();
  Paced(const Paced&) = delete;
  Paced& operator=(const Paced&) = delete;
  // The scope living on this thread; an empty key for none.
  static Mark current();
  // `seconds` on a clock of seconds (the server's) as a moment a scope counts at.
  static Clock::time_point at_seconds(double seconds);

 private:
  Mark mark_;
  const Mark* outer_;
};

// Forgets every key's count: a test's capture of the log starts afresh.
KS2_TEST_SEAM void reset_pacing();

}  // namespace ks2::core::log
