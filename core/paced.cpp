#include "core/paced.h"

#include <algorithm>

namespace ks2::core::log {

Pacer::Pacer(std::uint32_t per_key, std::uint32_t strangers, std::size_t keys, std::uint64_t per_key_bytes,
             std::uint64_t strangers_bytes)
    : keys_(std::chrono::minutes(1), keys, per_key, per_key_bytes),
      strangers_(strangers == 0 ? 1 : strangers),
      strangers_bytes_(strangers_bytes) {}

std::optional<Pacer::Told> Pacer::let(const Paced::Mark& mark, Clock::time_point now, std::uint64_t size) {
  const auto held = keys_.let(mark.key, now, size);
  if (!held) return std::nullopt;
  Told told{.key = *held};
  if (!mark.stranger) return told;
  const std::lock_guard lock(mu_);
  // A new minute (or a clock set back) begins the strangers' count afresh.
  if (!strangers_began_ || now < *strangers_began_ || now - *strangers_began_ >= std::chrono::minutes(1)) {
    strangers_began_ = now;
    strangers_used_ = 0;
    strangers_bytes_used_ = 0;
    told.strangers = std::exchange(strangers_held_, 0);
  }
  // The minute's first line goes whatever its size; a later one while the bytes stay within.
  const bool too_many_bytes =
      strangers_bytes_ > 0 && strangers_used_ > 0 && strangers_bytes_used_ + size > strangers_bytes_;
  if (strangers_used_ >= strangers_ || too_many_bytes) {
    // The key's own count, which this line would have told, is told with the strangers'.
    strangers_held_ += 1 + told.key + told.strangers;
    return std::nullopt;
  }
  ++strangers_used_;
  strangers_bytes_used_ += size;
  return told;
}

void Pacer::set_strangers_bytes(std::uint64_t bytes) {
  const std::lock_guard lock(mu_);
  strangers_bytes_ = bytes;
}

std::vector<std::pair<std::string, std::uint64_t>> Pacer::take_held() {
  std::vector<std::pair<std::string, std::uint64_t>> out = keys_.take_held();
  const std::lock_guard lock(mu_);
  if (strangers_held_ > 0) {
    const auto at = std::ranges::find_if(out, [&](const auto& e) { return e.second < strangers_held_; });
    out.emplace(at, std::string(STRANGERS), std::exchange(strangers_held_, 0));
  }
  return out;
}

void Pacer::clear() {
  keys_.clear();
  const std::lock_guard lock(mu_);
  strangers_began_.reset();
  strangers_used_ = 0;
  strangers_bytes_used_ = 0;
  strangers_held_ = 0;
}

}  // namespace ks2::core::log
