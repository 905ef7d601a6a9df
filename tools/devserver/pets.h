// The development character's pets: the two pets of the development pet table it starts
// with (the hare fights beside the character, the fox waits). The pets themselves live on
// the character store and are answered there (store_pets.h); the skills a pet is shown and
// casts in the guard's staged fight are the server library's, from the skills its species
// gives it (server/accounts/pets' pet_skill_table, server/world/staged_show).
#pragma once

#include <cstdint>
#include <vector>

#include "core/json.h"

namespace ks2::devserver {

inline constexpr std::uint32_t DEV_HARE_UID = 1;
inline constexpr std::uint32_t DEV_FOX_UID = 2;
// The pet records a development character starts with: the hare (uid DEV_HARE_UID, the
// battle pet) and the fox (DEV_FOX_UID); the store's `hand_starting_pets` fills in their
// bars and brings them to today's shape.
std::vector<core::Json> dev_pet_records();

}  // namespace ks2::devserver
