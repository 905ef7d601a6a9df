/*
 * Each call to let answers how many lines were held back before this one, or nothing to hold it.
 * It locks, then judges the key's entry, or the shared one when the table is full; let_entry and
 * forget_old rely on that lock. A held count is zeroed as it is handed out, so none is told twice.
 */
#include "core/line_limit.h"

#include <algorithm>

namespace ks2::core {

LineLimit::LineLimit(Clock::duration every, std::size_t keys, std::uint32_t burst, std::uint64_t bytes)
    : every_(every), keys_(keys == 0 ? 1 : keys), burst_(burst == 0 ? 1 : burst), bytes_(bytes) {}

std::optional<std::uint64_t> LineLimit::let_entry(Entry& e, Clock::time_point now, std::uint64_t size) {
  if (now - e.told < every_) {
    // With burst 3 and bytes 100, after a first line of 60, one of 50 is held (110) and a later 40
    // still goes (100).
    if (e.used < burst_ && (bytes_ == 0 || e.bytes + size <= bytes_)) {
      ++e.used;
      e.bytes += size;
      return std::uint64_t{0};
    }
    ++e.held;
    return std::nullopt;
  }
  const std::uint64_t held = e.held;
  e = Entry{now, 0, 1, size};
  return held;
}

void LineLimit::clear() {
  std::lock_guard lock(mu_);
  entries_.clear();
  crowd_ = Entry{};
  crowd_told_ = false;
}

std::vector<std::pair<std::string, std::uint64_t>> LineLimit::take_held() {
  std::lock_guard lock(mu_);
  std::vector<std::pair<std::string, std::uint64_t>> out;
  for (auto& [key, e] : entries_) {
    // The interval runs on; with held at zero, forget_old may drop the entry once it ends.
    if (e.held > 0) out.emplace_back(key, std::exchange(e.held, 0));
  }
  if (crowd_.held > 0) out.emplace_back("", std::exchange(crowd_.held, 0));
  std::ranges::sort(out, [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  });
  return out;
}

void LineLimit::forget_old(Clock::time_point now) {
  // A key whose interval has run out and that holds nothing back is as good as new.
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (now - it->second.told >= every_ && it->second.held == 0) {
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

std::optional<std::uint64_t> LineLimit::let(std::string_view key, Clock::time_point now, std::uint64_t size) {
  std::lock_guard lock(mu_);
  auto it = entries_.find(std::string(key));
  if (it == entries_.end()) {
    if (entries_.size() >= keys_) forget_old(now);
    if (entries_.size() >= keys_) {
      // A default told is the clock's epoch, possibly less than every_ ago, so let_entry could
      // hold the crowd's first line.
      if (!crowd_told_) {
        crowd_ = Entry{now, 0, 1, size};
        crowd_told_ = true;
        return std::uint64_t{0};
      }
      return let_entry(crowd_, now, size);
    }
    entries_.emplace(std::string(key), Entry{now, 0, 1, size});
    return std::uint64_t{0};
  }
  return let_entry(it->second, now, size);
}

}  // namespace ks2::core
