// A character's Forging EXP balance and the two readers every forging operation uses. The
// forging level is never stored: it is always read off the balance through the forging
// rules' thresholds, and the forger's rank title follows it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "server/accounts/forging_title_sync.h"
#include "server/accounts/store.h"

namespace ks2::server::accounts {

// Adds `amount` (negative takes) to the balance, never below 0 and held at the top of the
// 64-bit range, re-syncs the rank title and saves. The new balance; nothing for no
// character (nothing written).
std::optional<std::int64_t> grant_forging_exp(CharacterStore& store, ForgingTitleSync& titles,
                                              std::string_view identity_hex, std::int64_t char_id,
                                              std::int64_t amount);
// The trade as text; "" for none or no record.
std::string forging_type_of(const Json* character);
// The forging level of the record's balance (no record or balance: 0).
std::int64_t forging_level_of(const Json* character);

}  // namespace ks2::server::accounts
