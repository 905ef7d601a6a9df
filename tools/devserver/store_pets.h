// The development character's pets on the character store: the pet table and the battle
// pet's skill table the entry and a won fight tell, read by the server library's pet
// operations (server/accounts/pets.h) from the stored record, so that they outlive the
// connection and the server. A wild fight reads the battle pet from the same record and its
// settlement writes the pet's growth back there. The table asked for, a pet's skill table
// asked for, the point buys, the commands, the renames and the Defiler's picks are the
// request layer's (server/serve/handlers/pets.cpp), and so is the lock behind the Vault's
// PIN (handlers/bank.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.h"
#include "server/accounts/store.h"
#include "tools/devserver/core.h"
#include "tools/devserver/reply.h"
#include "tools/devserver/store_bag.h"

namespace ks2::devserver {

// Hands the development pets (dev_pet_records, the hare in Battle) to `who` through the
// store's `hand_starting_pets`: at its first entry, or the first entry of a character
// stored before it had pets. A character whose page holds pets already keeps its own.
// False when there is no such character or it had them already. On the store's loop thread.
bool seed_pets(server::accounts::CharacterStore& store, const StoredCharacter& who);

class StoredPets {
 public:
  StoredPets(ServerCore& core, StoredCharacter who) : core_(core), who_(std::move(who)) {}

  // The pet table push (0x05/0x11) from the stored page.
  Reply list();
  // The pet table and the battle pet's skill table (0x05/0x1E), as the entry sends them
  // (server/serve/entry.h).
  std::vector<Reply> entry();
  // The name of pet `uid`; nothing for a pet the character does not own.
  std::optional<std::string> name_of(std::uint32_t uid);

 private:
  ServerCore& core_;
  StoredCharacter who_;
};

}  // namespace ks2::devserver
