// The pet table push (0x05/0x11) as the client reads it after a change, shared by the pet,
// Vault, stone and item rows, and the pet-stone answer they share (0x05/0x25). The table is
// read from the stored record inside the loop, after every stored pet was brought to the
// present record shape and handed the unspent points its ladder owes it (so a change of the
// ladder reaches each pet the next time its owner's table is sent).
#pragma once

#include <cstdint>
#include <string_view>

#include "server/accounts/store/store.h"
#include "server/serve/context.h"

namespace ks2::server::serve {

// The pet table of the stored character: its pets in hatch order, its battle and follow
// pets. Inside `ctx.call`.
Answer stored_pets(accounts::CharacterStore& store, std::string_view identity, std::int64_t char_id);

// The pet-stone answer (0x05/0x25): done or refused, the action it answers, the pet and the
// line for the notice box.
Answer pet_ack(std::int64_t code, std::int64_t action, std::int64_t uid, std::string_view text);

}  // namespace ks2::server::serve
