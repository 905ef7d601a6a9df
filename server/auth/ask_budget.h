// A budget of answers that anyone may ask for before a log-in (that an e-mail address is
// another account's; a code mailed to an account): each ask takes one place of its
// address's, one of its network's (network_of: a /24 of IPv4, a /48 of IPv6) and one of the
// whole host's, and each table's places come back one every `every` seconds up to its
// `burst`. An ask refused by one of them takes nothing of the others. The host's last
// `reserve` places go only to a newcomer, an address and network that took none within
// NEWCOMER_SECONDS, so that a few addresses keeping the host's places spent never keep out
// one who asks from another place. In memory only, on the store's loop; at most `most`
// addresses and networks are kept (a full table forgets those whose places all came back
// and that are newcomers again, then the longest untouched).
#pragma once

#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/seam.h"

namespace ks2::server::auth {

class AskBudget {
 public:
  // `burst` places at once, then one back every `every` seconds.
  struct Pace {
    double burst = 1.0;
    double every = 1.0;
  };
  // Why an ask may not be answered now: the seconds until a place comes back, and whether
  // the whole host's places hold it (else its address's or network's).
  struct Wait {
    double seconds = 0.0;
    bool host = false;
  };
  static constexpr double NEWCOMER_SECONDS = 3600.0;
  static constexpr std::size_t MOST = 16'384;

  AskBudget(Pace address, Pace network, Pace host, double reserve = 0.0, std::size_t most = MOST);

  // Nothing when an ask from `address` may be answered at `now` (a place of its address's,
  // of its network's and of the host's taken), else the wait.
  std::optional<Wait> take(std::string_view address, double now);
  KS2_TEST_SEAM std::size_t kept() const { return table_.size(); }
  double reserve() const { return reserve_; }

 private:
  struct Entry {
    double places = 0.0;
    double at = 0.0;
    double took = 0.0;
    bool ever = false;  // it took a place since it was kept
  };
  Entry& entry(const std::string& key, const Pace& pace, double now);
  void trim(double now);

  Pace address_, network_, host_;
  double reserve_;
  std::size_t most_;
  std::optional<Entry> host_entry_;
  std::map<std::string, Entry> table_;
};

// The network of an address as the budgets count it: an IPv4 address's first three numbers,
// an IPv6 address's first three groups; any other text whole.
std::string network_of(std::string_view address);
// The places of a table's entry come back to `now`, one each `every` seconds (never above
// `burst`).
template <class Entry>
void refill(Entry& e, double burst, double every, double now) {
  e.places = std::min(burst, e.places + std::max(0.0, now - e.at) / every);
  e.at = now;
}
// Forgets the longest untouched entries of a table until two more fit in `most`.
template <class Table>
void drop_oldest(Table& table, std::size_t most) {
  while (!table.empty() && table.size() + 2 > most)
    table.erase(std::ranges::min_element(table, {}, [](const auto& kv) { return kv.second.at; }));
}

// The keys an address and its network are kept under: the address's first 64 bytes, and
// its network's after a slash (no address starts with one).
std::string address_key(std::string_view address);
std::string network_key(std::string_view address);

}  // namespace ks2::server::auth
