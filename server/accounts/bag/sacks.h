// Sacks in a stored bag: a sack's entry holds its rows under "sack" (inner slot text ->
// a plain {"type", "qty"} stack, or a whole entry copied with every field for a piece or an
// entry with state). A sack in a stack of sacks is set apart into a free open slot before
// it is filled. Answers are the item rules' sack codes (rules/items/sacks.h).
//
// Counts are held to the stack or row: 0 or less moves one, more than there is moves all of
// it, never more; a stored stack or row of no count moves nothing. A refusal changes
// nothing, in memory too: a sack set apart for a put that is then refused goes back onto
// its stack.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "server/accounts/store/store.h"

namespace ks2::server::accounts {

// A copy of the entry's rows; {} for no entry or no rows.
Json sack_rows(const Json* entry);
// The bag slot whose sack is to be filled: `slot` itself for a lone sack, else a fresh
// single sack split off into the lowest free open slot; nothing when there is none.
// Changes the bag in memory only; the caller saves.
std::optional<std::int64_t> _split_sack(CharacterStore& store, Json& character, std::int64_t slot);

struct SackPut {
  std::int64_t code = 0;
  std::int64_t sack_slot = 0;       // the sack used
  std::vector<std::int64_t> slots;  // the bag slots changed
};
SackPut sack_put(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                 std::int64_t sack_slot, std::int64_t bag_slot, std::int64_t qty);

struct SackTake {
  std::int64_t code = 0;
  std::vector<std::int64_t> slots;
};
SackTake sack_take(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                   std::int64_t sack_slot, std::int64_t inner_slot, std::int64_t qty);

}  // namespace ks2::server::accounts
