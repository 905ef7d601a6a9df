// The development character's pets: the two pets of the development pet table it starts
// with (the hare fights beside the character, the fox waits), handed once through the
// store's `hand_starting_pets`. The pets themselves live on the character store: the pet
// table and the battle pet's skills the entry and a won fight tell are the server
// library's (server/serve/entry.h), the requests the request layer's
// (server/serve/handlers/pets.cpp), and the skills a pet casts in the guard's staged fight
// are the server library's too (server/accounts/pets/pets' pet_skill_table,
// server/world/staged_show).
#pragma once

#include <cstdint>
#include <vector>

#include "core/json.h"
#include "server/accounts/store/store.h"
#include "tools/devserver/store_bag.h"

namespace ks2::devserver {

inline constexpr std::uint32_t DEV_HARE_UID = 1;
inline constexpr std::uint32_t DEV_FOX_UID = 2;
// The pet records a development character starts with: the hare (uid DEV_HARE_UID, the
// battle pet) and the fox (DEV_FOX_UID); the store's `hand_starting_pets` fills in their
// bars and brings them to today's shape.
std::vector<core::Json> dev_pet_records();

// Hands the development pets to `who` through the store's `hand_starting_pets`: at its
// first entry, or the first entry of a character stored before it had pets. A character
// whose page holds pets already keeps its own. False when there is no such character or it
// had them already. On the store's loop thread.
bool seed_pets(server::accounts::CharacterStore& store, const StoredCharacter& who);

}  // namespace ks2::devserver
