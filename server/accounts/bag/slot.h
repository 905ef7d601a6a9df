// What a bag slot a client names holds, read before a use of it is worked (the Hero Medal,
// the fireworks, the packs): its item type, or why there is none. The use's own spend
// checks the slot again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "server/accounts/store/store.h"

namespace ks2::server::accounts {

struct SlotHeld {
  std::int64_t type = 0;
  std::optional<std::string> refusal;  // no such character (NO_CHARACTER), an empty slot (REFUSE_NOT_IN_BAG)
};
SlotHeld held_in_slot(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                      std::int64_t slot);

}  // namespace ks2::server::accounts
