// A character's saved spot: the zone and the position it last stood at, so that it
// re-enters the world where it left.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "server/accounts/store/store.h"

namespace ks2::server::accounts {

// A copy of the saved spot {map, x, y}; nothing for no character or no spot saved.
std::optional<Json> location_for(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id);
// Saves {map, x, y} with x and y held to 0..MAX_COORD and answers the record as the store
// holds it (valid until the store next changes); null (and nothing written) for no
// character or a map of 0 or less, so a malformed report never erases a good spot. Every
// walking player reports its spot several times a second: the record is not copied.
const Json* set_location(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                         std::int64_t map_no, std::int64_t x, std::int64_t y);

}  // namespace ks2::server::accounts
