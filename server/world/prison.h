// The prison sentence of a player in play, served while it is in the world: looked at on
// every tick of its connection. A sentence is told as what is left when it is found at the
// entry, and as handed down (a kill's or a moderator's) when it comes while the player is
// in the world; the whole seconds the player has been in the world since the last look are
// counted off the stored sentence; a prisoner that stands outside its cell is set down in
// it; a served sentence is ended on the stored record, and a sentence ended (served, or by
// a moderator's release) sets the player down outside its cell with the line that says so.
//
// What is counted is kept on the player's record in play (`Player::serving`), so a new
// entry starts counting afresh: time out of the world never counts. On the stores' loop
// thread.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "rules/prison/cells.h"
#include "server/accounts/store/store.h"
#include "server/world/players.h"

namespace ks2::server::world {

// What the character's connection sends this look, in order: the System lines and the
// set-downs (0x03/0x41). `now` is a steady clock in seconds, the same at every look.
// `prison` holds its cells (null: the prison map's, rules/prison); the cells' spots are the
// store's (`Services::prison_cell`). Nothing for a character out of play or not stored.
std::vector<Push> serve_sentence(accounts::CharacterStore& store, Players& players,
                                 std::string_view identity_hex, std::int64_t character, double now,
                                 const rules::prison::Prison* prison = nullptr);

}  // namespace ks2::server::world
