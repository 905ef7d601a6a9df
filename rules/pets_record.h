// The pet row and the pet list body: a pet as it travels to the client, one fixed
// little-endian row of PET_RECORD bytes (the one wire form of a pet: other bodies that
// carry pets carry rows of this layout), and the pet list body 0x05/0x11, the battle
// pet's uid, the number of pets and one row per pet.
//
// The Defiler's picks at the end of the row come from the Defiler rules through the hook
// below; until it is set every pet has no picks (bytes 255, 0, 255, 0).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/bytes.h"
#include "core/json.h"
#include "rules/petres.h"
#include "rules/pets.h"
#include "rules/pets_names.h"

namespace ks2::rules::pets {

inline constexpr std::size_t GROWTH_TAIL = 8;   // the Didori Daz and Dragon Bone counts
inline constexpr std::size_t BOND_TAIL = 4;     // the intimacy field
inline constexpr std::size_t DEFILER_TAIL = 4;  // the Defiler's two picks
inline constexpr std::size_t PET_RECORD = 120 + petres::STONES_TAIL + GROWTH_TAIL + BOND_TAIL + DEFILER_TAIL;
static_assert(PET_RECORD == 212);

inline constexpr std::uint32_t FLAG_ACTIVE = 1;
inline constexpr std::uint32_t FLAG_RETIRED = 2;
inline constexpr std::uint32_t FLAG_FOLLOW = 4;
inline constexpr std::uint32_t FLAG_LOCKED = 8;

// Whether the pet is locked behind its owner's bank PIN (null or an empty record: no).
bool is_locked(const Json* pet);
// Whether the pet's life span is used up.
bool is_retired(const Json& pet);

// The 212-byte row of a stored pet record. Throws core::ValueError for a figure that does
// not fit its field (only the u32 copies of exp and the next level's exp are clamped, and
// a negative life span is sent as 0) or a stored value that is not a number.
core::Bytes record(const Json& pet, bool active = false, bool following = false);

// The pet list body. A stored pet whose row cannot be built is logged and left out, so
// the player still gets the rest of the list; the count says how many rows follow.
core::Bytes list_body(const std::vector<Json>& pets, std::optional<Int> active_uid,
                      std::optional<Int> follow_uid = std::nullopt);

// The Defiler's picks of a pet: the Major pick's row and part, then the Minor's; an unset
// pick is row 255 and part 0.
using DefilerPack = std::function<std::array<std::uint8_t, 4>(const Json& pet)>;
void set_defiler_pack(DefilerPack pack);

}  // namespace ks2::rules::pets
