/*
 * Holds the one clock that every PeerLog counts its lines by, behind a mutex so that it can be
 * swapped while other threads log.
 */
#include "core/peer_log.h"

#include <mutex>

namespace ks2::core::log {

namespace {

struct PeerClock {
  std::mutex mu;
  std::function<Paced::Clock::time_point()> clock;
};

PeerClock& peer_clock() {
  static PeerClock c;
  return c;
}

}  // namespace

PeerLog::PeerLog(const std::string& logger, std::string key) : logger_(get(logger)), key_(std::move(key)) {}

Paced::Clock::time_point PeerLog::now() {
  PeerClock& c = peer_clock();
  const std::lock_guard lock(c.mu);
  // The clock runs under the lock, so it must not itself call now() or set_peer_clock().
  return c.clock ? c.clock() : Paced::Clock::now();
}

void set_peer_clock(std::function<Paced::Clock::time_point()> clock) {
  PeerClock& c = peer_clock();
  const std::lock_guard lock(c.mu);
  c.clock = std::move(clock);
}

}  // namespace ks2::core::log
