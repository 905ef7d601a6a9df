// The development character's pets: the two pets of the development pet table it starts
// with (the hare fights beside the character, the fox waits) and the skills each casts in
// the practice fight. The pets themselves live on the character store and are answered
// there (store_pets.h); the skill table a pet is shown is the server library's, from the
// skills its species gives it (server/accounts/pets' pet_skill_table).
#pragma once

#include <cstdint>
#include <vector>

#include "core/json.h"

namespace ks2::devserver {

inline constexpr std::uint32_t DEV_HARE_UID = 1;
inline constexpr std::uint32_t DEV_FOX_UID = 2;
// The skill level every skill of a development pet stands at in the practice fight.
inline constexpr std::uint32_t DEV_PET_SKILL_LEVEL = 3;

struct DevSkill;
// The skills pet `uid` casts in the practice fight: both pets know Spark, the hare Mend
// and the fox Ward.
std::vector<DevSkill> dev_pet_skills(std::uint32_t uid);

// The pet records a development character starts with, as the store keeps them: the hare
// (uid DEV_HARE_UID, the battle pet) and the fox (DEV_FOX_UID), their figures not yet
// filled in.
std::vector<core::Json> dev_pet_records();

// The development pets as they are first stored (the copy Marlo's stall shows).
struct DevPets {
  std::vector<core::Json> pets = dev_pet_records();
};

}  // namespace ks2::devserver
