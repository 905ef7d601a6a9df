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
// The answer that an e-mail address is another account's tells whether that address has an
// account, and it costs nothing of the pace: it goes on a small budget of its own
// (ask_budget.h), an address told it EMAIL_BURST times and then once every EMAIL_EVERY
// seconds, its network twice that, and the whole host EMAIL_HOST_BURST times and then once
// every EMAIL_HOST_EVERY seconds, its last EMAIL_HOST_RESERVE a newcomer's, so that a
// newcomer who mistypes his address once or twice is told so plainly while a stranger
// asking about many addresses, from however many networks, is told about a few an hour;
// past the budget the registration is refused as the pace refuses one, and that spends
// nothing either. A registration with an address no account holds never meets it.
// In memory only, on the store's loop; at most ADDRESSES addresses and networks are kept in
// each table (a full table forgets the ones whose places all came back and that are
// newcomers again, then the longest untouched).
#pragma once

#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/seam.h"
#include "server/auth/ask_budget.h"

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
  static constexpr double EMAIL_BURST = 3.0;
  static constexpr double EMAIL_EVERY = 1200.0;                 // seconds: three an hour
  static constexpr double EMAIL_GROUP_EVERY = EMAIL_EVERY / 2;  // seconds; a network's are 2 * EMAIL_BURST
  static constexpr double EMAIL_HOST_BURST = 4 * EMAIL_BURST;
  static constexpr double EMAIL_HOST_EVERY = 300.0;  // seconds: twelve an hour
  static constexpr double EMAIL_HOST_RESERVE = EMAIL_HOST_BURST / 4;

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
  // Nothing when a registration from `address` may be told at `now` that its e-mail address
  // is another account's (one of the address's and of its network's answers taken), else
  // the wait until one comes back, which the registration is refused with instead.
  std::optional<Wait> email_held_refused(std::string_view address, double now);
  KS2_TEST_SEAM std::size_t addresses() const { return held_.size(); }
  KS2_TEST_SEAM std::size_t told_addresses() const { return told_.kept(); }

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
  // The answers that an e-mail address is held.
  AskBudget told_{{EMAIL_BURST, EMAIL_EVERY},
                  {2 * EMAIL_BURST, EMAIL_GROUP_EVERY},
                  {EMAIL_HOST_BURST, EMAIL_HOST_EVERY},
                  EMAIL_HOST_RESERVE,
                  ADDRESSES};
};

// "Too many new accounts from here. Please try again in 5 seconds." for `seconds` left.
std::string registration_wait_text(double seconds);

}  // namespace ks2::server::auth
