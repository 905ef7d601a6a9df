// A character's chat mute on its record: starting one (one more offense) and lifting one,
// at a game master's word or at the character's own request, which pays the fee.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "server/accounts/character/growth.h"
#include "server/accounts/store/store.h"

namespace ks2::server::accounts {

// The record (as it was when already muted: nothing is counted twice); nothing when the
// identity has no such character.
std::optional<Json> mute_character(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                                   std::string_view reason);
// The record and the refusal (a System chat line), the refusal nothing when lifted.
Outcome unmute_character(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                         bool by_gm = false);

}  // namespace ks2::server::accounts
