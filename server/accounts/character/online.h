// Online time and the reputation it pays: the server reports the seconds a character has
// been online since its last report; the store banks them on the record
// ("online_seconds", below one paying hour after every report, so part-hours carry over
// logoffs and restarts) and pays REPUTATION_PER_HOUR for each whole hour completed. The
// hour is the store's `reputation_hour` setting, refused at start-up unless it is 1 second
// or more.
#pragma once

#include <cstdint>
#include <string_view>

#include "server/accounts/store/store.h"

namespace ks2::server::accounts {

// The reputation gained by this report (0 or more; 0 for no such character). A negative
// report banks nothing, and the record is still saved. Sums are held at their caps.
std::int64_t tick_online(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                         std::int64_t seconds);

}  // namespace ks2::server::accounts
