#include "server/auth/registrations.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

namespace ks2::server::auth {

std::optional<Registrations::Wait> Registrations::refused(std::string_view address, double now) {
  const std::string key(address.substr(0, 64));
  auto it = held_.find(key);
  if (it == held_.end()) {
    if (held_.size() >= ADDRESSES) {
      std::erase_if(
          held_, [&](const auto& kv) { return kv.second.places + (now - kv.second.at) / EVERY >= burst_; });
      if (held_.size() >= ADDRESSES)
        held_.erase(std::ranges::min_element(held_, {}, [](const auto& kv) { return kv.second.at; }));
    }
    it = held_.emplace(key, Held{burst_, now}).first;
  }
  Held& h = it->second;
  h.places = std::min(burst_, h.places + std::max(0.0, now - h.at) / EVERY);
  h.at = now;
  if (host_.places < 0.0) host_ = {host_burst_, now};
  host_.places = std::min(host_burst_, host_.places + std::max(0.0, now - host_.at) / HOST_EVERY);
  host_.at = now;
  if (h.places < 1.0) return Wait{(1.0 - h.places) * EVERY, false};
  if (host_.places < 1.0) return Wait{(1.0 - host_.places) * HOST_EVERY, true};
  h.places -= 1.0;
  host_.places -= 1.0;
  return std::nullopt;
}

void Registrations::give_back(std::string_view address) {
  if (const auto it = held_.find(std::string(address.substr(0, 64))); it != held_.end())
    it->second.places = std::min(burst_, it->second.places + 1.0);
  if (host_.places >= 0.0) host_.places = std::min(host_burst_, host_.places + 1.0);
}

std::string registration_wait_text(double seconds) {
  const auto whole = static_cast<std::int64_t>(std::max(1.0, std::ceil(seconds)));
  return fmt::format("Too many new accounts from here. Please try again in {} second{}.", whole,
                     whole == 1 ? "" : "s");
}

}  // namespace ks2::server::auth
