/*
 * Paces asks with places that refill over time. An ask brings its address's, its network's and the
 * host's entry up to now, tests all three, and only then takes a place from each. Addresses and
 * networks share one table, told apart by the slash that starts a network's key; the host's entry
 * stands outside it and is never trimmed.
 */
#include "server/auth/ask_budget.h"

#include <algorithm>
#include <cmath>

namespace ks2::server::auth {

namespace {

// The longest subject kept of a key, in bytes.
constexpr std::size_t SUBJECT_MAX = 64;

}  // namespace

std::string address_key(std::string_view address) {
  return std::string(address.substr(0, SUBJECT_MAX));
}

std::string network_key(std::string_view address) {
  return "/" + network_of(address.substr(0, SUBJECT_MAX));
}

// "a:b:c:d::1" gives "a:b:c" and "w.x.y.z" gives "w.x.y". Text with both colons and dots is cut at
// its last dot, and one with fewer than three colons and no dot stays whole.
std::string network_of(std::string_view address) {
  if (address.find(':') != std::string_view::npos && address.find('.') == std::string_view::npos) {
    std::size_t at = 0;
    for (int groups = 0; groups < 3; ++groups) {
      at = address.find(':', at);
      if (at == std::string_view::npos) return std::string(address);
      ++at;
    }
    return std::string(address.substr(0, at - 1));
  }
  const std::size_t dot = address.rfind('.');
  return std::string(dot == std::string_view::npos ? address : address.substr(0, dot));
}

// `most` is at least 2 because a single ask keeps two entries, its address's and its network's.
AskBudget::AskBudget(Pace address, Pace network, Pace host, double reserve, std::size_t most)
    : address_(address),
      network_(network),
      host_(host),
      reserve_(reserve),
      most_(std::max<std::size_t>(most, 2)) {}

// A new entry starts with all its places. The reference outlasts later insertions, as a std::map
// does not move its elements; take relies on this when it holds two.
AskBudget::Entry& AskBudget::entry(const std::string& key, const Pace& pace, double now) {
  auto it = table_.find(key);
  if (it == table_.end()) it = table_.emplace(key, Entry{.places = pace.burst, .at = now}).first;
  refill(it->second, pace.burst, pace.every, now);
  return it->second;
}

void AskBudget::trim(double now) {
  // Such an entry equals a newly made one, so forgetting it changes no answer. The refill is only
  // worked out, not stored, because drop_oldest needs the untouched `at`.
  std::erase_if(table_, [&](const auto& kv) {
    const Entry& e = kv.second;
    const Pace& pace = kv.first.starts_with('/') ? network_ : address_;
    return e.places + std::max(0.0, now - e.at) / pace.every >= pace.burst &&
           (!e.ever || now - e.took >= NEWCOMER_SECONDS);
  });
  drop_oldest(table_, most_);
}

std::optional<AskBudget::Wait> AskBudget::take(std::string_view address, double now) {
  const std::string k = address_key(address), g = network_key(address);
  // Room for both before either is taken: a trim never drops one already in hand.
  if (table_.size() + 2 > most_ && (!table_.contains(k) || !table_.contains(g))) trim(now);
  Entry& own = entry(k, address_, now);
  Entry& net = entry(g, network_, now);
  if (!host_entry_) host_entry_ = Entry{.places = host_.burst, .at = now};
  Entry& host = *host_entry_;
  refill(host, host_.burst, host_.every, now);
  // With 0.25 places left and one back every 60 seconds, the wait is 0.75 * 60 = 45 seconds.
  if (own.places < 1.0) return Wait{(1.0 - own.places) * address_.every, false};
  if (net.places < 1.0) return Wait{(1.0 - net.places) * network_.every, false};
  // The host's last places are a newcomer's.
  const auto fresh = [&](const Entry& e) { return !e.ever || now - e.took >= NEWCOMER_SECONDS; };
  // With a reserve of 5 and 5.5 host places left, a newcomer passes, while another ask needs 6 and
  // waits half of `every`.
  const double floor = fresh(own) && fresh(net) ? 0.0 : reserve_;
  if (host.places < floor + 1.0) return Wait{(floor + 1.0 - host.places) * host_.every, true};
  for (Entry* e : {&own, &net, &host}) {
    e->places -= 1.0;
    e->took = now;
    e->ever = true;
  }
  return std::nullopt;
}

}  // namespace ks2::server::auth
