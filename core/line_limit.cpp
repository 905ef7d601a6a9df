#include "core/line_limit.h"

namespace ks2::core {

LineLimit::LineLimit(Clock::duration every, std::size_t keys) : every_(every), keys_(keys == 0 ? 1 : keys) {}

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

std::optional<std::uint64_t> LineLimit::let(std::string_view key, Clock::time_point now) {
  std::lock_guard lock(mu_);
  auto it = entries_.find(std::string(key));
  if (it == entries_.end()) {
    if (entries_.size() >= keys_) forget_old(now);
    if (entries_.size() >= keys_) {
      if (crowd_told_ && now - crowd_.told < every_) {
        ++crowd_.held;
        return std::nullopt;
      }
      const std::uint64_t held = crowd_.held;
      crowd_ = Entry{now, 0};
      crowd_told_ = true;
      return held;
    }
    entries_.emplace(std::string(key), Entry{now, 0});
    return std::uint64_t{0};
  }
  Entry& e = it->second;
  if (now - e.told < every_) {
    ++e.held;
    return std::nullopt;
  }
  const std::uint64_t held = e.held;
  e = Entry{now, 0};
  return held;
}

}  // namespace ks2::core
