// The Christmas pieces in a stored bag: the fourteen letter pieces of "MERRY CHRISTMAS"
// put together into the Treasure Map, and the five Xmas tokens handed in as one set.
// Pieces and tokens count in the bag alone and leave it largest stack first. A map short
// of letters is refused with the letters it lacks; its room is tested on the bag as it
// is, and only when that fails again on a thrown-away copy with the pieces taken out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rules/common/rng.h"
#include "server/accounts/store/store.h"

namespace ks2::server::accounts {

inline constexpr std::string_view REFUSE_NO_SUCH_CHARACTER = "No such character.";
inline constexpr std::string_view REFUSE_LETTERS_PREFIX = "You still need the letters: ";

// The empty text when the map was made, else the refusal.
std::string combine_xmas_map(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id);
// True when one of each token was taken.
bool take_xmas_set(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id);

inline constexpr std::string_view ONLY_AT_DODEZ = "Only Xmas Dodez takes the Xmas tokens.";
inline constexpr std::string_view NO_TOKEN_SET = "Xmas Dodez asks for one of each of the five Xmas tokens.";
inline constexpr std::string_view MAP_MADE =
    "The letters come together: the Christmas Treasure Map is yours.";
inline constexpr std::string_view LUCK_STARTED = "Christmas luck is with you for an hour.";

// What a Christmas piece's use or a won fight's Christmas roll came to: the lines the
// character is told, and those every character in play is told (a rare prize found).
struct XmasTold {
  std::vector<std::string> told;
  std::vector<std::string> announced;
  friend bool operator==(const XmasTold&, const XmasTold&) = default;
};

// Whether the item type is one of the Christmas pieces a use works: a letter piece, the
// Treasure Map, a token, Xmas Greetings.
bool is_xmas_piece(std::int64_t type);
// The use of the Christmas piece the bag holds in `slot`; nothing when it holds none.
// A letter piece puts the Treasure Map together (combine_xmas_map); the map is spent for
// one draw of its gift; a token, with the character talking to Xmas Dodez (`talking_to`,
// the NPC it talks to in reach), hands him the whole set for one draw of the set gift,
// and anywhere else, or short of the set, takes nothing; Xmas Greetings is spent for
// LUCK_SECONDS of luck written on the record (the field the wild drops read). Every prize
// lands in the bag or waits in the owed queue. Draws from `rng` or the store's source.
std::optional<XmasTold> use_xmas_piece(CharacterStore& store, std::string_view identity_hex,
                                       std::int64_t char_id, std::int64_t slot,
                                       std::optional<std::int64_t> talking_to,
                                       rules::rng::Source* rng = nullptr);
// A won wild fight: while the Christmas season runs at the store's clock, its token and
// letter rolls (doubled in luck) paid; nothing told out of the season or when nothing
// dropped.
XmasTold xmas_wild_win(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                       rules::rng::Source* rng = nullptr);

}  // namespace ks2::server::accounts
