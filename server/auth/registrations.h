// The pace of new accounts. From one address: each registration that goes on to be hashed
// spends one of an address's BURST places, and a place comes back every EVERY seconds, so
// that a crowd starting together (every player of one host shares its address) is served,
// while one peer on many connections makes an account every few seconds, not hundreds a
// minute, each a full hash, an account and a mailed code. On the whole host beside it: a
// local user holds every loopback address (and a peer may hold many others), so all
// registrations together spend HOST_BURST places, one coming back every HOST_EVERY
// seconds, a rate no honest crowd of new players meets (3,600 an hour), and many addresses
// gain nothing over one. A registration refused by either spends nothing of the other, and
// one that makes no account (its name, address or password refused before the pace is
// asked, or its hash or write failing after) gives its places back, so that nobody holds
// the pace empty without making accounts.
// In memory only, on the store's loop; at most ADDRESSES addresses are kept (a full table
// forgets the ones whose places all came back, then the longest untouched).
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
  static constexpr double HOST_BURST = 2 * BURST;
  static constexpr double HOST_EVERY = 1.0;  // seconds
  static constexpr std::size_t ADDRESSES = 16'384;

  // `burst`: the places of an address (BURST at least; a host that admits a larger crowd
  // from one address, as a load test's, gives that); the host's are HOST_BURST, or `burst`
  // where that is more, or `host_burst` where that is given and more.
  explicit Registrations(double burst = BURST, double host_burst = 0.0)
      : burst_(std::max(burst, BURST)), host_burst_(std::max({burst_, HOST_BURST, host_burst})) {}

  // Why a registration may not go now: the seconds until a place comes back, and whether
  // the whole host's pace holds it (else its address's).
  struct Wait {
    double seconds = 0.0;
    bool host = false;
  };
  // Nothing when a registration from `address` may go at `now` (a place of its address and
  // one of the host's taken), else the wait.
  std::optional<Wait> refused(std::string_view address, double now);
  // The places a registration from `address` took and made no account with, back (never
  // above a full burst).
  void give_back(std::string_view address);
  KS2_TEST_SEAM std::size_t addresses() const { return held_.size(); }

 private:
  struct Held {
    double places = 0.0;
    double at = 0.0;
  };
  double burst_;
  double host_burst_;
  Held host_{-1.0, 0.0};  // places below 0: not yet counted
  std::map<std::string, Held> held_;
};

// "Too many new accounts from here. Please try again in 5 seconds." for `seconds` left.
std::string registration_wait_text(double seconds);

}  // namespace ks2::server::auth
