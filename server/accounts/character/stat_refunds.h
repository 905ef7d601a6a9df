// Handing allocated attribute points back to the unspent pool: one attribute (a stat gem,
// a Mooncake) or every attribute (the Bloodstone Gem). The level, the experience and the
// points the character owns stay; the bars are held to the maxima the new allocation gives
// (HP at least 1, MP at least 0; a bar below its maximum is not refilled).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "server/accounts/store/store.h"

namespace ks2::server::accounts {

struct Refunded {
  std::optional<Json> record;
  std::int64_t moved = 0;
};
// Gives back `count` points of `stat` (all of them with no count). No record for no
// character or a key outside str, vit, dex, int. Moving nothing saves nothing.
Refunded refund_stat_points(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                            std::string_view stat, std::optional<std::int64_t> count);
// Gives back every allocated point; saves and logs even when nothing was allocated.
Refunded reset_stat_points(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id);

}  // namespace ks2::server::accounts
