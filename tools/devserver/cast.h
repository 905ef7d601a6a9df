// The development world's scripted characters as the server library's actors: Sable the
// visitor, Marlo the stall keeper and Recruit Ada of the guard's watched bouts, and Tamsin
// and Grub of the friend lists, each filed under an identity of its own. The server stores
// them all as it starts (`ServerCore`), so that their names are taken before any player's.
#pragma once

#include <span>

#include "server/serve/actors.h"

namespace ks2::devserver {

const server::serve::Actor& sable_actor();
const server::serve::Actor& marlo_actor();
const server::serve::Actor& ada_actor();
// All of them: Sable, Marlo and Ada first, then Tamsin and Grub.
std::span<const server::serve::Actor> world_cast();

}  // namespace ks2::devserver
