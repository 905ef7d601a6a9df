// The Christmas pieces in a stored bag: the fourteen letter pieces of "MERRY CHRISTMAS"
// put together into the Treasure Map, and the five Xmas tokens handed in as one set.
// Pieces and tokens count in the bag alone and leave it largest stack first. A map short
// of letters is refused with the letters it lacks; its room is tested on the bag as it
// is, and only when that fails again on a thrown-away copy with the pieces taken out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "server/accounts/store.h"

namespace ks2::server::accounts {

inline constexpr std::string_view REFUSE_NO_SUCH_CHARACTER = "No such character.";
inline constexpr std::string_view REFUSE_LETTERS_PREFIX = "You still need the letters: ";

// The empty text when the map was made, else the refusal.
std::string combine_xmas_map(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id);
// True when one of each token was taken.
bool take_xmas_set(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id);

}  // namespace ks2::server::accounts
