// Log lines that a peer can make as often as it likes (a refused log-in, a refused connection)
// told at most once an interval for each key, such as the address they came from: the first at
// once, the rest counted and told with their count in the next line the key is let through.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/seam.h"

namespace ks2::core {

class LineLimit {
 public:
  using Clock = std::chrono::steady_clock;

  // At most `burst` lines (one by default) each `every` for a key, and with `bytes` (none by
  // default) at most that many bytes of them: the first line of an interval always, a later
  // one only while the interval's bytes with it stay within `bytes`. At most `keys` keys
  // remembered, beyond which every new key shares one count (so a peer spreading over many
  // keys gains no lines).
  explicit LineLimit(Clock::duration every = std::chrono::minutes(1), std::size_t keys = 4096,
                     std::uint32_t burst = 1, std::uint64_t bytes = 0);

  // Nothing while the key's line (of `size` bytes) is held back (it is counted); else how many
  // lines were held back for it since the last one told, and the line is to be written now.
  // Thread-safe.
  std::optional<std::uint64_t> let(std::string_view key, Clock::time_point now = Clock::now(),
                                   std::uint64_t size = 0);
  // Forgets every key's count (tests that clear a log capture). Thread-safe.
  KS2_TEST_SEAM void clear();
  // The count held back for each key since its last line told (the keys past `keys` as one,
  // under the empty key), most first (then by key); those counts are forgotten. Thread-safe.
  std::vector<std::pair<std::string, std::uint64_t>> take_held();

 private:
  struct Entry {
    Clock::time_point told;  // the start of the key's interval
    std::uint64_t held = 0;
    std::uint32_t used = 1;   // the lines let through in the interval
    std::uint64_t bytes = 0;  // their bytes
  };
  Clock::duration every_;
  std::size_t keys_;
  std::uint32_t burst_;
  std::uint64_t bytes_;  // 0: no bound on the bytes
  std::mutex mu_;
  std::unordered_map<std::string, Entry> entries_;
  Entry crowd_{};  // the keys past `keys_`
  bool crowd_told_ = false;
  void forget_old(Clock::time_point now);
  // `let` for the one entry `e` (a key's, or the crowd's).
  std::optional<std::uint64_t> let_entry(Entry& e, Clock::time_point now, std::uint64_t size);
};

}  // namespace ks2::core
