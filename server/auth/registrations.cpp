/*
 * Each registration is charged to three paces at once: its address, its network and the whole
 * host. refused() brings them up to now, tests them in that order and takes places only after the
 * last test, so that a refusal costs none of them. give_back() undoes that charge, so it belongs
 * only after a refused() that returned nothing.
 */
#include "server/auth/registrations.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <utility>

namespace ks2::server::auth {

void Registrations::trim(double now) {
  std::erase_if(held_, [&](const auto& kv) {
    const Held& h = kv.second;
    const bool group = kv.first.starts_with('/');
    const double full = group ? group_burst_ : burst_;
    const double every = group ? GROUP_EVERY : EVERY;
    // Forgetting such an entry changes nothing, as a fresh one is also full and a newcomer. An
    // address at 60 of 64 places is full after 4 * 5 = 20 seconds, but stays until
    // NEWCOMER_SECONDS have passed since it last took a place.
    return h.places + (now - h.at) / every >= full && now - h.made >= NEWCOMER_SECONDS;
  });
  drop_oldest(held_, ADDRESSES);
}

Registrations::Held& Registrations::entry(const std::string& key, double burst, double every, double now) {
  auto it = held_.find(key);
  if (it == held_.end()) it = held_.emplace(key, Held{burst, now}).first;
  refill(it->second, burst, every, now);
  return it->second;
}

std::optional<Registrations::Wait> Registrations::refused(std::string_view address, double now) {
  const std::string k = address_key(address), g = network_key(address);
  // Room for both before either is taken: a trim never drops one already in hand.
  if (held_.size() + 2 > ADDRESSES && (!held_.contains(k) || !held_.contains(g))) trim(now);
  Held& h = entry(k, burst_, EVERY, now);
  Held& net = entry(g, group_burst_, GROUP_EVERY, now);
  if (host_.places < 0.0) host_ = {host_burst_, now};
  refill(host_, host_burst_, HOST_EVERY, now);
  // With 0.4 places left the wait is 0.6 * 5 = 3 seconds.
  if (h.places < 1.0) return Wait{(1.0 - h.places) * EVERY, false};
  if (net.places < 1.0) return Wait{(1.0 - net.places) * GROUP_EVERY, false};
  // The host's last places are a newcomer's.
  const bool newcomer = now - h.made >= NEWCOMER_SECONDS && now - net.made >= NEWCOMER_SECONDS;
  // One that is no newcomer needs 32 + 1 host places: at 30 it waits 3 seconds, while a newcomer
  // goes at once.
  const double floor = newcomer ? 0.0 : HOST_RESERVE;
  if (host_.places < floor + 1.0) return Wait{(floor + 1.0 - host_.places) * HOST_EVERY, true};
  for (Held* e : {&h, &net}) {
    e->places -= 1.0;
    // The earlier time is kept so that give_back() can restore the newcomer standing too.
    e->made_before = std::exchange(e->made, now);
  }
  host_.places -= 1.0;
  return std::nullopt;
}

std::optional<Registrations::Wait> Registrations::email_held_refused(std::string_view address, double now) {
  if (const auto wait = told_.take(address, now)) return Wait{wait->seconds, wait->host};
  return std::nullopt;
}

void Registrations::give_back(std::string_view address) {
  for (const auto& [k, full] :
       {std::pair{address_key(address), burst_}, std::pair{network_key(address), group_burst_}})
    if (const auto it = held_.find(k); it != held_.end()) {
      it->second.places = std::min(full, it->second.places + 1.0);
      it->second.made = it->second.made_before;
    }
  if (host_.places >= 0.0) host_.places = std::min(host_burst_, host_.places + 1.0);
}

std::string registration_wait_text(double seconds) {
  // Rounded up, so that nobody is told to return too early: 4.2 reads as 5 seconds, and 0 as 1
  // second.
  const auto whole = static_cast<std::int64_t>(std::max(1.0, std::ceil(seconds)));
  return fmt::format("Too many new accounts from here. Please try again in {} second{}.", whole,
                     whole == 1 ? "" : "s");
}

}  // namespace ks2::server::auth
