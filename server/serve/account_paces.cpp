/*
 * Refills the buckets without a timer: take() works out what came back since the bucket was last
 * touched, and trim(), which relies on its caller holding mu_, sweeps out full ones before a new
 * one is added to a grown map.
 */
#include "server/serve/account_paces.h"

#include <algorithm>
#include <iterator>

namespace ks2::server::serve {

namespace {

// The changes left of `left` taken at `at`, come back by `now`; a clock set back refills
// nothing.
double left_at(double left, double at, double now) {
  // An empty bucket touched at second 5 holds 30 changes at second 8 and is full from second 15
  // on.
  return std::min(CHANGE_BURST, left + std::max(0.0, now - at) * CHANGE_REFILL);
}

}  // namespace

void AccountPaces::trim(double now) {
  std::erase_if(buckets_,
                [&](const auto& kv) { return left_at(kv.second.left, kv.second.at, now) >= CHANGE_BURST; });
  while (buckets_.size() >= MOST)
    buckets_.erase(std::ranges::min_element(buckets_, {}, [](const auto& kv) { return kv.second.at; }));
  // With 3000 buckets left the next sweep waits for 6000, so that a busy map is not walked for
  // each new account.
  mark_ = std::max<std::size_t>(1024, 2 * buckets_.size());
}

bool AccountPaces::take(std::int64_t account, double now) {
  std::lock_guard lock(mu_);
  auto it = buckets_.find(account);
  if (it == buckets_.end()) {
    if (buckets_.size() >= mark_ || buckets_.size() >= MOST) trim(now);
    it = buckets_.emplace(account, Bucket{CHANGE_BURST, now}).first;
  }
  Bucket& b = it->second;
  b.left = left_at(b.left, b.at, now);
  // Moved on a refusal too: `left` already holds the fraction refilled so far, and the same
  // seconds must not count twice.
  b.at = now;
  if (b.left < 1) return false;
  b.left -= 1;
  return true;
}

std::size_t AccountPaces::kept() const {
  std::lock_guard lock(mu_);
  return buckets_.size();
}

void AccountPaces::forget(std::int64_t account) {
  std::lock_guard lock(mu_);
  buckets_.erase(account);
}

}  // namespace ks2::server::serve
