// A firework used from the bag: it lights its effect bank (rules/items FIREWORKS) where the
// character stands, which the request layer shows on the map. A firework with charges
// (rules/items CHARGES) counts one on its entry and leaves the bag at the last; any other
// is spent whole. The spend is written before the answer. Runs on the store's loop.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "server/accounts/store/store.h"

namespace ks2::server::accounts {

// The effect bank `item_type` lights; nothing for an item that is no firework.
std::optional<std::int64_t> firework_bank(std::int64_t item_type);

struct Lit {
  std::optional<std::string> refusal;
  std::int64_t type = 0;  // the firework used
  std::int64_t bank = 0;  // the effect bank it lit
};
// Lights the firework in `slot` of the stored character. Refused, nothing changed: no such
// character, a slot that holds no firework (REFUSE_NOT_IN_BAG for an empty one), a spend that
// cannot be written (REFUSE_NOT_WRITTEN).
Lit light_firework(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                   std::int64_t slot);

}  // namespace ks2::server::accounts
