/*
 * Adds reported seconds to a character's banked time and turns the whole hours into reputation,
 * keeping the remainder on the record.
 */
#include "server/accounts/character/online.h"

#include <algorithm>
#include <limits>

#include "core/log.h"

namespace ks2::server::accounts {

std::int64_t tick_online(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                         std::int64_t seconds) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return 0;
  // The constructor refuses an hour below 1; the guard keeps the division sound regardless.
  const std::int64_t hour = std::max<std::int64_t>(1, store.settings().reputation_hour);
  // With an hour of 3600, 3000 banked and 5000 reported make 8000: 2 hours are paid and 800
  // seconds stay banked. A negative figure on either side counts as 0.
  const std::int64_t banked = saturating_add(std::max<std::int64_t>(0, int_field(*c, "online_seconds")),
                                             std::max<std::int64_t>(0, seconds));
  const std::int64_t held = int_field(*c, "reputation");  // read before anything is written
  const std::int64_t hours = banked / hour;
  (*c)["online_seconds"] = banked % hour;
  // The limit is divided before anything is multiplied, since a signed product that overflows is
  // undefined in C++.
  const std::int64_t gained = hours > std::numeric_limits<std::int64_t>::max() / REPUTATION_PER_HOUR
                                  ? std::numeric_limits<std::int64_t>::max()
                                  : hours * REPUTATION_PER_HOUR;
  if (gained != 0) {
    const std::int64_t reputation = std::clamp<std::int64_t>(saturating_add(held, gained), 0, REPUTATION_CAP);
    (*c)["reputation"] = reputation;
    core::log::get("ks2.accounts")
        ->info("reputation: id={} +{} for {} hour(s) online -> {}", char_id, gained, hours, reputation);
  }
  // Saved even when no hour was completed, because the banked seconds may still have changed.
  store.save(identity_hex);
  return gained;
}

}  // namespace ks2::server::accounts
