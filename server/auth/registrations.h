// The pace of new accounts. From one address: each registration that goes on to be hashed
// spends one of an address's BURST places, and a place comes back every EVERY seconds, so
// that a crowd starting together (every player of one host shares its address) is served,
// while one peer on many connections makes an account every few seconds, not hundreds a
// minute, each a full hash, an account and a mailed code. From one network beside it (a
// /24 of IPv4, a /48 of IPv6: one peer's neighbouring addresses) twice an address's places,
// coming back four times as fast. On the whole host: a local user holds every loopback
// address (and a peer may hold many others), so all registrations together spend
// HOST_BURST places, one coming back every HOST_EVERY seconds, a rate no honest crowd of new
// players meets (3,600 an hour); and the last HOST_RESERVE of them go only to a newcomer, a
// registration from an address and network that made no account within NEWCOMER_SECONDS,
// so that a few addresses (or many, once each made one) keeping the host's pace spent never
// keep an honest newcomer from another place out. A registration refused by any of them
// spends nothing of the others, and one that makes no account (its name, address or
// password refused before the pace is asked, or its hash or write failing after) gives its
// places back, so that nobody holds the pace empty without making accounts.
// In memory only, on the store's loop; at most ADDRESSES addresses and networks are kept (a
// full table forgets the ones whose places all came back and that are newcomers again,
// then the longest untouched).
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
  static constexpr double EVERY = 5.0;              // seconds
  static constexpr double GROUP_EVERY = EVERY / 4;  // seconds; a network's places are 2 * BURST
  static constexpr double HOST_BURST = 2 * BURST;
  static constexpr double HOST_EVERY = 1.0;  // seconds
  static constexpr double HOST_RESERVE = HOST_BURST / 4;
  static constexpr double NEWCOMER_SECONDS = 3600.0;
  static constexpr std::size_t ADDRESSES = 16'384;

  // `burst`: the places of an address (BURST at least; a host that admits a larger crowd
  // from one address, as a load test's, gives that), a network's twice that; the host's
  // are HOST_BURST, or `burst` and the reserve where that is more, or `host_burst` where
  // that is given and more.
  explicit Registrations(double burst = BURST, double host_burst = 0.0)
      : burst_(std::max(burst, BURST)),
        group_burst_(2 * burst_),
        host_burst_(std::max({burst_ + HOST_RESERVE, HOST_BURST, host_burst})) {}

  // Why a registration may not go now: the seconds until a place comes back, and whether
  // the whole host's pace holds it (else its address's or network's).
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
    double made = -NEWCOMER_SECONDS;  // when it last took a place
    double made_before = -NEWCOMER_SECONDS;
  };
  // The entry of `key` (a full `burst` when new), its places come back to `now`.
  Held& entry(const std::string& key, double burst, double every, double now);
  void trim(double now);
  double burst_;
  double group_burst_;
  double host_burst_;
  Held host_{-1.0, 0.0};  // places below 0: not yet counted
  std::map<std::string, Held> held_;
};

// The network of an address as the pace counts it: an IPv4 address's first three numbers,
// an IPv6 address's first three groups; any other text whole.
std::string network_of(std::string_view address);

// "Too many new accounts from here. Please try again in 5 seconds." for `seconds` left.
std::string registration_wait_text(double seconds);

}  // namespace ks2::server::auth
