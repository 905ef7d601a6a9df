// Who stands with whom before an NPC: with no party of two players formed yet, the wedding
// priest and the enlist officer take the players in play that talk to them at the same time
// as the asker's company (each player's `Player::talk`, which the program that owns the
// connections keeps as the character's talks in reach open and close). On the stores' loop
// thread, as the players are.
#pragma once

#include <cstdint>
#include <vector>

#include "server/world/players.h"

namespace ks2::server::world {

// The asker and then the other players in play that talk to the asker's NPC, lowest id
// first; only the asker when it talks to nobody (or is not in play).
std::vector<std::int64_t> company_of(const Players& players, std::int64_t character);

}  // namespace ks2::server::world
