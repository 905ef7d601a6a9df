// The development character's pets: the two pets of the development pet table it starts
// with (the hare fights beside the character, the fox waits). The pets themselves live on
// the character store and are answered there (store_pets.h); the skills a pet is shown and
// casts in the practice fight are the server library's, from the skills its species gives
// it (server/accounts/pets' pet_skill_table).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace ks2::devserver {

inline constexpr std::uint32_t DEV_HARE_UID = 1;
inline constexpr std::uint32_t DEV_FOX_UID = 2;
class ServerCore;
struct DevSkill;
// The skills the stored pet `uid` of the character casts: the rows of its skill table
// (server/accounts/pets' pet_skill_table, 0 the battle pet); none for a pet not owned.
// Not on the core's loop thread (it calls there).
std::vector<DevSkill> stored_pet_skills(ServerCore& core, std::string_view identity_hex, std::int64_t char_id,
                                        std::uint32_t uid);

// The pet records a development character starts with: the hare (uid DEV_HARE_UID, the
// battle pet) and the fox (DEV_FOX_UID); the store's `hand_starting_pets` fills in their
// bars and brings them to today's shape.
std::vector<core::Json> dev_pet_records();

}  // namespace ks2::devserver
