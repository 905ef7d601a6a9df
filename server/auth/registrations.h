// The pace of new accounts from one address: each registration that goes on to be hashed
// spends one of an address's BURST places, and a place comes back every EVERY seconds, so
// that a crowd starting together (every player of one host shares its address) is served,
// while one peer on many connections makes an account every few seconds, not hundreds a
// minute, each a full hash, an account and a mailed code. In memory only, on the store's
// loop; at most ADDRESSES addresses are kept (a full table forgets the ones whose places
// all came back, then the longest untouched).
#pragma once

#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/seam.h"

namespace ks2::server::auth {

class Registrations {
 public:
  static constexpr double BURST = 64.0;
  static constexpr double EVERY = 5.0;  // seconds
  static constexpr std::size_t ADDRESSES = 16'384;

  // `burst`: the places of an address (BURST at least; a host that admits a larger crowd
  // from one address, as a load test's, gives that).
  explicit Registrations(double burst = BURST) : burst_(std::max(burst, BURST)) {}

  // Nothing when a registration from `address` may go at `now` (its place taken), else the
  // seconds until a place comes back.
  std::optional<double> refused(std::string_view address, double now);
  KS2_TEST_SEAM std::size_t addresses() const { return held_.size(); }

 private:
  struct Held {
    double places = 0.0;
    double at = 0.0;
  };
  double burst_;
  std::map<std::string, Held> held_;
};

// "Too many new accounts from here. Please try again in 5 seconds." for `seconds` left.
std::string registration_wait_text(double seconds);

}  // namespace ks2::server::auth
