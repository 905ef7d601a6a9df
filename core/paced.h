// The log lines of one peer's requests kept to a few KiB a minute, whatever it sends, those
// of every peer not logged in together to a few hundred KiB, and those of every player together
// to as much again (the log's own count beside the Pacer's, log.cpp): counted in lines and in
// bytes both, so that neither many short lines nor a few long ones pass the share.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/line_limit.h"
#include "core/seam.h"

namespace ks2::core::log {

// While a `Paced` lives on a thread, every line any logger writes on that thread is counted
// for its key (such as the player whose request is being served): at most PACED_LINES lines
// and PACED_BYTES bytes a minute for a key are written, the rest are held back and counted,
// and the next line let through for the key tells how many were. The first line of a key's
// minute always goes (no line passes LINE_BYTES, log.h), so a few lines of an honest peer are
// never held back for their size. A stranger's key (an address no account logged in from)
// also counts among every stranger's together: at most STRANGERS_LINES lines and
// STRANGERS_BYTES bytes a minute of all of them, so that many addresses together still write a
// few hundred KiB a minute; a player's key's lines count so among every player's together (as
// many a minute, in the log's sink). At most 4096 keys are remembered (then they share one
// count). No line made in a scope reaches the console above info (log.h).
// Scopes nest: the inner one's key counts while it lives. The lines of changes the server made
// are written through `audit` (log.h) and are never held back.
inline constexpr std::uint32_t PACED_LINES = 40;
inline constexpr std::uint64_t PACED_BYTES = 16 * 1024;
inline constexpr std::uint32_t STRANGERS_LINES = 600;
inline constexpr std::uint64_t STRANGERS_BYTES = 256 * 1024;

class Paced {
 public:
  using Clock = std::chrono::steady_clock;
  // What a scope counts by: its key, the moment its lines count at (nothing: each line's own
  // on the steady clock), such as the server's clock at the request, and whether the key is a
  // stranger's.
  struct Mark {
    std::string key;
    std::optional<Clock::time_point> at;
    bool stranger = false;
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

// The counts behind the scopes: which line of a mark is written and which held back.
class Pacer {
 public:
  using Clock = Paced::Clock;
  explicit Pacer(std::uint32_t per_key = PACED_LINES, std::uint32_t strangers = STRANGERS_LINES,
                 std::size_t keys = 4096, std::uint64_t per_key_bytes = PACED_BYTES,
                 std::uint64_t strangers_bytes = STRANGERS_BYTES);
  // What a line let through tells: the lines held back before it for its key and, for a
  // stranger's, for the strangers together.
  struct Told {
    std::uint64_t key = 0;
    std::uint64_t strangers = 0;
  };
  // Nothing while the mark's line of `size` bytes (none: counted in lines alone) is held back
  // (it is counted); else what it tells. Thread-safe.
  std::optional<Told> let(const Paced::Mark& mark, Clock::time_point now, std::uint64_t size = 0);
  // What is held back and not yet told, most first: each key's count ("" for the keys past
  // the remembered ones) and the strangers' own; forgotten once taken. Thread-safe.
  std::vector<std::pair<std::string, std::uint64_t>> take_held();
  // Forgets every count (tests that clear a log capture).
  KS2_TEST_SEAM void clear();
  // Sets the bytes a minute of every stranger's lines together. Thread-safe.
  void set_strangers_bytes(std::uint64_t bytes);
  // The name the strangers' count is told under.
  static constexpr std::string_view STRANGERS = "strangers";

 private:
  LineLimit keys_;
  std::uint32_t strangers_;
  std::uint64_t strangers_bytes_;
  std::mutex mu_;
  std::optional<Clock::time_point> strangers_began_;  // the start of the strangers' minute
  std::uint32_t strangers_used_ = 0;
  std::uint64_t strangers_bytes_used_ = 0;
  std::uint64_t strangers_held_ = 0;
};

// Forgets every key's count: a test's capture of the log starts afresh.
KS2_TEST_SEAM void reset_pacing();

// Writes one line for each count held back and not yet told (at most a few, the rest summed
// in one), outside any pace: what a stop writes, so that nothing held back goes untold.
void tell_held();

}  // namespace ks2::core::log
